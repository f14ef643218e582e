// Named faults of the simulated CoaXPress cameras and board FIFOs.
#include "sim/models/ZTsimCXP.h"

#include <cstring>

namespace ZTsim::cxp
{

namespace
{

const char *const kNames[kFaultKinds] = {
    "noAnswer", "lateAnswer",     "tentative",    "waitOnce",      "waitForever",
    "ackCode",  "replyCrc",       "replySize",    "fewerData",     "moreData",
    "cutReply", "corruptCommand", "sendCountOff", "rcvCountStuck",
};

} // namespace

const char *faultName(uint32_t kind)
{
	return kind < kFaultKinds ? kNames[kind] : nullptr;
}

bool faultKind(const char *name, uint32_t &kind)
{
	for (uint32_t k = 0; k < kFaultKinds; k++)
		if (std::strcmp(kNames[k], name) == 0) {
			kind = k;
			return true;
		}
	return false;
}

bool fault(tArea &a, uint32_t kind, uint32_t hostLink, tFaultSlot &out, bool take)
{
	for (tFaultSlot &f : a.faults) {
		if (!f.inUse || f.kind != kind || (f.hostLink != hostLink && f.hostLink != kLinks))
			continue;
		out = f;
		if (take && f.count > 0 && --f.count == 0)
			f = tFaultSlot{};
		return true;
	}
	return false;
}

} // namespace ZTsim::cxp
