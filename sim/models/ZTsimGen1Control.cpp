// The controls of the simulated first-generation boards: connector inputs, interrupt events
// and named faults.
#include "sim/models/ZTsimGen1.h"

#include <cstring>

namespace ZTsim::gen1
{

namespace
{

// A name's position is its fault kind, the slot of the node's faults that ZTSimGen1InjectFault
// sets, so reordering the names redirects the faults.
const char *const kFaultNames[kFaultKinds] = {"AQSTAT stuck", "DMA busy stuck", "not RLE",
                                              "FORMAT read-only"};

// One named input; `bit` is a mask, not a bit number.
struct tInput {
	const char *name;
	uint32_t word; // 0 CON3, 1 CON5
	uint32_t bit;
};
constexpr tInput kInputs[] = {
    {"GPIN0", 0, 1u << 25},   {"GPIN1", 0, 1u << 26},     {"GPIN2", 0, 1u << 27},
    {"GPIN3", 0, 1u << 28},   {"GPIN4", 0, 1u << 29},     {"TRIG_DIFF", 1, 1u << 8},
    {"TRIG_TTL", 1, 1u << 9}, {"TRIG_OPTO", 1, 1u << 10}, {"ENC_DIFF", 1, 1u << 11},
    {"ENC_TTL", 1, 1u << 12}, {"ENC_OPTO", 1, 1u << 13},  {"FEN", 1, 1u << 26},
};

} // namespace

} // namespace ZTsim::gen1

using namespace ZTsim;
using namespace ZTsim::gen1;

extern "C" {

int ZTSimGen1SetInput(unsigned node, const char *name, int level)
{
	if (!name)
		return EINVAL;
	// The name is matched before the node is looked up, so an unknown one gives EINVAL whatever
	// the node.
	for (const tInput &input : kInputs) {
		if (std::strcmp(input.name, name) != 0)
			continue;
		return onGen1Node(node, [&](cRegisterContext &c) {
			uint32_t &word = state(c).inputs[input.word];
			// Other inputs keep their level: TRIG_TTL at any nonzero level ORs 0x200 into
			// inputs[1], at 0 it clears just that bit.
			word = level ? word | input.bit : word & ~input.bit;
			return 0;
		});
	}
	return EINVAL;
}

int ZTSimGen1RaiseEvent(unsigned node, const char *name)
{
	if (!name)
		return EINVAL;
	// Only null is refused here; other names go to raiseEvent as they are.
	return onGen1Node(node, [&](cRegisterContext &c) { return raiseEvent(c, name); });
}

// Callers can list the names by counting up from 0 until nullptr.
const char *ZTSimGen1FaultName(unsigned index)
{
	return index < kFaultKinds ? kFaultNames[index] : nullptr;
}

int ZTSimGen1InjectFault(unsigned node, const char *name, int count)
{
	if (!name || count < -1)
		return EINVAL;
	for (uint32_t kind = 0; kind < kFaultKinds; ++kind)
		if (std::strcmp(kFaultNames[kind], name) == 0)
			return onGen1Node(node, [&](cRegisterContext &c) {
				// Replaces the count left from an earlier call, so 0 withdraws the fault.
				state(c).faults[kind] = count;
				return 0;
			});
	return EINVAL;
}

} // extern "C"
