// Named faults of the simulated CoaXPress cameras, board FIFOs and event packets.
#include "sim/models/ZTsimCXP.h"

#include <cstring>

namespace ZTsim::cxp
{

namespace
{

// A name's position is its fault kind, so the order must follow the kind constants.
const char *const kNames[kFaultKinds] = {
    "noAnswer", "lateAnswer",     "tentative",    "waitOnce",      "waitForever",
    "ackCode",  "replyCrc",       "replySize",    "fewerData",     "moreData",
    "cutReply", "corruptCommand", "sendCountOff", "rcvCountStuck", "neverAlign",
    "dropLink", "powerFault",     "speedIgnored", "linkConfigOff",
};

const char *const kEventNames[kEventFaults] = {"badHeader", "badCrc", "truncate", "count",
                                               "backToBack"};

template <uint32_t N> bool kindOf(const char *const (&names)[N], const char *name, uint32_t &kind)
{
	// Without a match `kind` keeps its value. `name` must not be null, as strcmp reads it.
	for (uint32_t k = 0; k < N; k++)
		if (std::strcmp(names[k], name) == 0) {
			kind = k;
			return true;
		}
	return false;
}

} // namespace

const char *faultName(uint32_t kind)
{
	return kind < kFaultKinds ? kNames[kind] : nullptr;
}

bool faultKind(const char *name, uint32_t &kind)
{
	return kindOf(kNames, name, kind);
}

const char *eventFaultName(uint32_t kind)
{
	return kind < kEventFaults ? kEventNames[kind] : nullptr;
}

bool eventFaultKind(const char *name, uint32_t &kind)
{
	return kindOf(kEventNames, name, kind);
}

// Finds the first slot for this kind that names the link or, with kLinks, all links. `take` uses
// up one strike; without it the fault is only looked at.
bool fault(tArea &a, uint32_t kind, uint32_t hostLink, tFaultSlot &out, bool take)
{
	for (tFaultSlot &f : a.faults) {
		if (!f.inUse || f.kind != kind || (f.hostLink != hostLink && f.hostLink != kLinks))
			continue;
		// Copied before counting down, so the caller gets the values even when the last strike
		// frees the slot. A count of 2 survives one take; -1 is not counted.
		out = f;
		if (take && f.count > 0 && --f.count == 0)
			f = tFaultSlot{};
		return true;
	}
	return false;
}

} // namespace ZTsim::cxp
