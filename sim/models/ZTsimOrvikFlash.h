// The serial configuration flash of the Orvik boards behind CON456-458, for the Orvik model.
#pragma once

#include <cstdint>

#include "sim/ZTsimRegisterModel.h"

namespace ZTsim
{

// A read of a flash register: true with the value when the flash model answers `reg`.
bool orvikFlashRead(cRegisterContext &c, uint32_t reg, uint32_t &value);
// A masked write of a flash register: true when the flash model took it.
bool orvikFlashWrite(cRegisterContext &c, uint32_t reg, uint32_t value, uint32_t mask);
// After a reset: the build stamp, and the flash back to its preload on its next use.
void orvikFlashReset(cRegisterContext &c);

} // namespace ZTsim
