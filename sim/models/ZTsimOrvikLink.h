// The Orvik boards' Camera Link receiver controls, for the Orvik model: per input channel the
// PLL phase (CON613) and the input-buffer lane delays (CON612), the alignment bits and the
// front-end reset (CON452). Shared by the frame grabbers of a board.
#pragma once

#include <cstdint>

#include "sim/ZTsimRegisterModel.h"

namespace ZTsim::orvik::link
{

// A read: the busy bits.
void read(cRegisterContext &c, uint32_t reg, uint32_t &value);
uint32_t readOnlyBits(uint32_t reg);
// After a masked write was stored (`before` the register's old value).
void written(cRegisterContext &c, uint32_t reg, uint32_t before, uint32_t value, uint32_t mask);

} // namespace ZTsim::orvik::link
