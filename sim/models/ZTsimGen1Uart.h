// The first-generation boards' 16550-style UART at CON52 to CON63 and its camera: one per node
// on Pilar and PilarDIF, one per physical board on Tessel. Its state lives in the board's
// shared model area.
#pragma once

#include "sim/ZTsimRegisterModel.h"

namespace ZTsim::gen1::uart
{

// A read of a register the UART answers (`take` false for the back door): true with `value`.
// CON4 is answered by the board, with PCOUNT moving while the camera clock runs.
bool read(cRegisterContext &c, uint32_t r, bool take, uint32_t &value);
// Bits of a board register that the UART side drives and writes leave alone.
uint32_t readOnlyBits(uint32_t r);
// A write: true when the UART took it.
bool write(cRegisterContext &c, uint32_t r, uint32_t value, uint32_t mask);
// The back door's store: true when the UART took it.
bool poke(cRegisterContext &c, uint32_t r, uint32_t value);
// Time passes: bytes shift out and in.
void advance(cRegisterContext &c, uint64_t nowNs);
// Reset or new firmware: the UART starts afresh (its camera stays).
void restart(cRegisterContext &c);

} // namespace ZTsim::gen1::uart
