// The first-generation CTAB store in the simulator: 16 run-length words per direction, taken
// only while CTABHOLD is set, and a record of CTABHOLD and CL_DISABLE at each of its writes.
#include "sim/models/ZTsimGen1.h"

namespace ZTsim::gen1
{

namespace
{

constexpr uint32_t kCON2 = 2, kCON4 = 4;
constexpr uint32_t kCtabHold = 0x4000, kClDisable = 0x100000;
constexpr uint32_t kTableWords = 16;
constexpr uint32_t kHorizontalLoaded = 1, kVerticalLoaded = 2;

} // namespace

void recordCtab(cRegisterContext &c, uint32_t rleLoad, uint32_t offset, uint32_t value)
{
	tNodeState &s = state(c);
	s.ctab[s.ctabTotal++ % kCtabLog] =
	    tZTsimGen1CtabWrite{rleLoad, offset, value, (c.reg(kCON2) & kCtabHold) ? 1u : 0u,
	                        (c.reg(kCON4) & kClDisable) ? 1u : 0u};
}

int ctabWrite(cRegisterContext &c, uint32_t offset, uint32_t count)
{
	if (count != kTableWords)
		return EINVAL;
	if (!state(c).lax && !(c.reg(kCON2) & kCtabHold))
		return EBUSY;
	// A table counts as loaded only when it went in under CTABHOLD.
	if (c.reg(kCON2) & kCtabHold)
		state(c).ctabLoaded |= offset == 0 ? kHorizontalLoaded : kVerticalLoaded;
	recordCtab(c, 0, offset, 0);
	return 0;
}

} // namespace ZTsim::gen1

using namespace ZTsim;
using namespace ZTsim::gen1;

extern "C" {

int ZTSimGen1SetStrictCtab(unsigned node, int on)
{
	return onGen1Node(node, [&](cRegisterContext &c) {
		state(c).lax = on ? 0 : 1;
		return 0;
	});
}

int ZTSimGen1CtabLogCount(unsigned node)
{
	uint32_t kept = 0;
	const int e = onGen1Node(node, [&](cRegisterContext &c) {
		const uint32_t total = state(c).ctabTotal;
		kept = total < kCtabLog ? total : kCtabLog;
		return 0;
	});
	return e ? 0 : int(kept);
}

int ZTSimGen1CtabLogEntry(unsigned node, unsigned index, tZTsimGen1CtabWrite *entry)
{
	if (!entry)
		return EINVAL;
	return onGen1Node(node, [&](cRegisterContext &c) {
		const tNodeState &s = state(c);
		const uint32_t kept = s.ctabTotal < kCtabLog ? s.ctabTotal : kCtabLog;
		if (index >= kept)
			return ENOENT;
		*entry = s.ctab[(s.ctabTotal - kept + index) % kCtabLog];
		return 0;
	});
}

} // extern "C"
