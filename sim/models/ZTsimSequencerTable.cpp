/*
 * Finds the table word behind an indirect register: with 0x105 in register 606, register 607 gives
 * word 5 of table 0.
 */
#include "sim/models/ZTsimSequencerTable.h"

#include <iterator>

namespace ZTsim
{

static_assert(std::size(kSequencers) == kSequencerCount);

uint32_t *sequencerWord(cRegisterContext &c, tSequencerTables &tables, uint32_t reg)
{
	for (uint32_t s = 0; s < kSequencerCount; ++s)
		if (reg == kSequencers[s].word)
			return &tables[s][c.reg(kSequencers[s].index) & 0xFF];
	return nullptr;
}

} // namespace ZTsim
