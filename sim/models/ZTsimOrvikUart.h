// The Orvik boards' camera serial port in CON112 and the camera behind it, for the Orvik model.
// Its state lives in the board's shared model area, one UART and camera per frame grabber.
#pragma once

#include <cstdint>

#include "sim/ZTsimRegisterModel.h"

namespace ZTsim::orvik::uart
{

// A read: adjusts `value` (the stored register) for the bits the UART and camera drive.
void read(cRegisterContext &c, uint32_t reg, uint32_t &value);
// Bits of `reg` that the UART side drives and writes leave alone.
uint32_t readOnlyBits(uint32_t reg);
// After a masked write was stored: a byte to send, a FIFO to clear, an interrupt enabled.
void written(cRegisterContext &c, uint32_t reg, uint32_t value, uint32_t mask);
// A reset: a board set that gives cameras gives this one its own supply, so that it talks
// whatever the PoCL switch.
void reset(cRegisterContext &c);
// Time passes: the byte in flight arrives, the camera's bytes come in.
void advance(cRegisterContext &c, cNow &now);

} // namespace ZTsim::orvik::uart
