// The Orvik Camera Link receiver controls: PLL_RST zeroes a channel's phase, each ADJUST write
// steps it by one in PLL_PLL_PHASE_DIR's direction and holds PLL_CONFIG_BUSY for some reads,
// IOBUF_WRITE latches IOBUF_SETTING for the channel and lane and holds IOBUF_BUSY likewise; the
// alignment bits and the front-end reset's falling edges are recorded. A fault holds a busy bit.
#include "sim/models/ZTsimOrvikLink.h"

#include "ZTsim.h"
#include "sim/ZTsimDriver.h"

#include <cerrno>
#include <cstring>

namespace ZTsim::orvik::link
{

namespace
{

constexpr uint32_t kCON452 = 452, kCON612 = 612, kCON613 = 613;
constexpr uint32_t kFeReset = 1u << 7;
constexpr uint32_t kIobufWrite = 1u << 30, kIobufBusy = 1u << 31;
constexpr uint32_t kPhaseDir = 1u << 0, kAdjust = 1u << 1, kPllReset = 1u << 3,
                   kAlignLock = 1u << 6, kAlignEnable = 1u << 7, kPllBusy = 1u << 31;
constexpr uint32_t kChannels = 6, kLanes = 5;
constexpr uint32_t kPoclRegs[4] = {104, 136, 168, 200};
constexpr uint32_t kPoclPower = 1u << 15;

struct tLink {
	uint32_t configured;
	uint32_t busyReads; // reads a busy bit stays up after a step or a load
	uint32_t pllBusy, iobufBusy;
	// Zero is a real channel, so "none" has to be -1, and linkOf sets it before first use.
	int32_t holdPll, holdIobuf; // the channel whose busy bit stays up, -1 none
	tZTsimOrvikLink seen;
};

// The area lies in the model memory that the whole board shares. The UART model's area starts at
// 768 KiB, so the two must not grow into each other.
constexpr size_t kAreaOffset = 960u << 10;
static_assert(kAreaOffset + sizeof(tLink) <= kBoardModelBytes);

tLink &linkOf(cRegisterContext &c)
{
	auto *base = static_cast<uint8_t *>(c.boardModel(kAreaOffset + sizeof(tLink)));
	tLink &l = *reinterpret_cast<tLink *>(base + kAreaOffset);
	// The first caller on a board sets the defaults. Later callers, also from its other frame
	// grabbers, find the same state.
	if (!l.configured) {
		l.configured = 1;
		l.busyReads = 2;
		l.holdPll = l.holdIobuf = -1;
	}
	return l;
}

} // namespace

void read(cRegisterContext &c, uint32_t reg, uint32_t &value)
{
	if (reg != kCON612 && reg != kCON613)
		return;
	tLink &l = linkOf(c);
	// Each register has one countdown for all its channels. With busyReads at 2, the two reads
	// after a step show busy and the third shows ready.
	uint32_t &left = reg == kCON613 ? l.pllBusy : l.iobufBusy;
	const uint32_t chan = reg == kCON613 ? (c.reg(reg) >> 28) & 0x7 : (c.reg(reg) >> 12) & 0xF;
	const int32_t hold = reg == kCON613 ? l.holdPll : l.holdIobuf;
	// A hold applies only while the stored register selects that channel. The countdown runs on
	// underneath it.
	const bool held = hold >= 0 && uint32_t(hold) == chan;
	const uint32_t bit = reg == kCON613 ? kPllBusy : kIobufBusy;
	const bool busy = held || left;
	if (left)
		left--;
	value = (value & ~bit) | (busy ? bit : 0);
}

uint32_t readOnlyBits(uint32_t reg)
{
	return reg == kCON612 ? kIobufBusy : reg == kCON613 ? kPllBusy : 0;
}

void written(cRegisterContext &c, uint32_t reg, uint32_t before, uint32_t value, uint32_t mask)
{
	// Only bits carried by this write trigger an action; a bit that was merely stored earlier does
	// not.
	const uint32_t set = value & mask;
	if (reg == kCON452) {
		// Counts a reset only when bit 7 goes from 1 to 0, so writing 0 again adds nothing.
		if ((before & kFeReset) && !(c.reg(reg) & kFeReset))
			linkOf(c).seen.frontEndResets++;
		return;
	}
	if (reg != kCON612 && reg != kCON613)
		return;
	tLink &l = linkOf(c);
	tZTsimOrvikLink &s = l.seen;
	// Channel, direction and setting come from the whole stored register, so they may have been
	// set by an earlier masked write.
	const uint32_t now = c.reg(reg);
	if (reg == kCON613) {
		const uint32_t chan = (now >> 28) & 0x7;
		if (chan < kChannels) {
			// The reset comes before the step, so a write with both bits leaves the phase at 1 or
			// -1.
			if (set & kPllReset) {
				s.phase[chan] = 0;
				s.pllResets[chan]++;
			}
			if (set & kAdjust) {
				s.phase[chan] += (now & kPhaseDir) ? 1 : -1;
				s.pllSteps++;
				l.pllBusy = l.busyReads;
			}
			// The alignment marks stay set once seen. On channel 6 or 7 these bits are ignored,
			// while a step or reset there counts as a bad write.
			if (set & kAlignEnable)
				s.alignEnabled[chan] = 1;
			if (set & kAlignLock)
				s.alignLocked[chan] = 1;
		} else if (set & (kAdjust | kPllReset)) {
			s.badWrites++;
		}
		// The step bit clears itself even after a bad write; the PLL reset bit stays as stored.
		c.reg(reg) &= ~kAdjust;
		return;
	}
	if (set & kIobufWrite) {
		// For example, 0x40002310 selects channel 2 and lane 3 and loads delay 16.
		const uint32_t chan = (now >> 12) & 0xF, lane = (now >> 8) & 0x7;
		if (chan < kChannels && lane < kLanes) {
			s.delay[chan][lane] = now & 0x1F;
			s.delayLoads++;
			l.iobufBusy = l.busyReads;
		} else {
			s.badWrites++;
		}
		c.reg(reg) &= ~kIobufWrite;
	}
}

} // namespace ZTsim::orvik::link

using namespace ZTsim;
using namespace ZTsim::orvik::link;

extern "C" {

int ZTSimOrvikLinkState(unsigned node, tZTsimOrvikLink *state)
{
	if (!state)
		return EINVAL;
	return onZentrelNode(node, [&](tHeader &h, tNode &n) {
		if (n.cfg.statics.boardType < 6 || n.cfg.statics.boardType > 10)
			return EINVAL;
		cRegisterContext c(h, node);
		*state = linkOf(c).seen;
		// The power switches are gathered afresh into the caller's copy. Each frame grabber of the
		// board may hold some, so their bits are joined: connectors 0 and 2 powered give 5.
		state->pocl = 0;
		for (uint32_t k = 0; k < c.nodeCount(); ++k)
			if (c.sameBoard(k))
				for (uint32_t conn = 0; conn < 4; ++conn)
					if (c.at(k).reg(kPoclRegs[conn]) & kPoclPower)
						state->pocl |= 1u << conn;
		return 0;
	});
}

int ZTSimOrvikLinkSetBusy(unsigned node, uint32_t reads, int32_t pllChannel, int32_t iobufChannel)
{
	return onZentrelNode(node, [&](tHeader &h, tNode &n) {
		if (n.cfg.statics.boardType < 6 || n.cfg.statics.boardType > 10)
			return EINVAL;
		cRegisterContext c(h, node);
		tLink &l = linkOf(c);
		// The new count applies from the next step or load and leaves a running countdown alone; 0
		// means no busy time.
		l.busyReads = reads;
		// Any negative channel releases the hold.
		l.holdPll = pllChannel < 0 ? -1 : pllChannel;
		l.holdIobuf = iobufChannel < 0 ? -1 : iobufChannel;
		return 0;
	});
}

} // extern "C"
