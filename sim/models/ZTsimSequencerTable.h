// The second-generation engine's two timing sequencers as its boards hold them: a 256-word
// table each behind an indirect word register, the index in bits 0-7 of the table-control
// register. The Orvik and the CoaXPress boards share the engine, and so this table.
#pragma once

#include "sim/ZTsimRegisterModel.h"

namespace ZTsim
{

struct tSequencerRegs {
	uint32_t index, word;
};
constexpr tSequencerRegs kSequencers[] = {{606, 607}, {610, 611}};
constexpr uint32_t kSequencerCount = 2, kSequencerWords = 256;
using tSequencerTables = uint32_t[kSequencerCount][kSequencerWords];

// The table word a word register stands for; nullptr for another register.
uint32_t *sequencerWord(cRegisterContext &c, tSequencerTables &tables, uint32_t reg);

// A masked write changes only its bits of the selected word (the end mark does).
inline void writeSequencerWord(uint32_t &word, uint32_t value, uint32_t writable)
{
	word = (word & ~writable) | (value & writable);
}

} // namespace ZTsim
