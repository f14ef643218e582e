// The Orvik Camera Link boards (board-type codes 6 to 10): active registers, read-only inputs,
// engine run levels and states, conditions on capture, interrupt masks, tap tables and the
// placement of a multi-tap camera's pixels by them.
#include "ZTsim.h"

#include "sim/ZTsimDriver.h"
#include "sim/ZTsimRegisterModel.h"
#include "sim/models/ZTsimOrvikFlash.h"
#include "sim/models/ZTsimOrvikLink.h"
#include "sim/models/ZTsimOrvikUart.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ZTsim
{

namespace
{

// The registers the Orvik firmware implements (first, last); every other one is a hole.
constexpr uint32_t kActive[][2] = {
    {60, 72},   {74, 81},   {83, 90},   {96, 98},   {104, 106},   {112, 113},
    {136, 138}, {168, 170}, {200, 202}, {356, 357}, {452, 452},   {454, 454},
    {456, 458}, {460, 463}, {484, 492}, {500, 501}, {518, 518},   {520, 522},
    {526, 528}, {548, 549}, {552, 553}, {578, 581}, {583, 595},   {597, 598},
    {600, 604}, {606, 608}, {610, 613}, {618, 621}, {1001, 1003},
};

// Bits the board drives itself: the inputs, the board revision, the tap-table option.
struct tReadOnly {
	uint32_t reg, mask;
};
constexpr uint32_t kRegRevision = 357, kRevisionBits = 0x00FF0000u, kRevisionShift = 16;
constexpr uint32_t kRegTapControl = 460, kHasExtTable = 1u << 21;
constexpr tReadOnly kReadOnly[] = {
    {60, 0x00FFFFFFu},
    {61, 0x00800FFFu},
    {62, 0xE1003FFFu},
    {kRegRevision, kRevisionBits},
    {356, 0xFFFFFFFFu}, // firmware build date
    {357, 0x0000FFFFu}, // firmware build time
    {kRegTapControl, kHasExtTable},
};

// The two engines: the acquisition engine and the buffer manager that feeds the host.
enum tEngine : uint32_t { kAE, kBM, kEngines };
struct tEngineRegs {
	const char *name;
	uint32_t runLevelReg, stateReg;
};
constexpr tEngineRegs kEngineRegs[kEngines] = {{"AE_STATE", 580, 581}, {"BM_STATE", 486, 528}};
constexpr uint32_t kRunLevelBits = 0xF, kStateBits = 0x7;
constexpr uint32_t kRun = 1, kRunningState = 1;

// Interrupt masks: end of frame in CON548 bit 0, every interrupt under ENINT_ALL.
constexpr uint32_t kRegIntMask = 548, kEOFmask = 1u << 0;
constexpr uint32_t kRegEnable = 490, kEnintAll = 1u << 8;

// The window fields the DMA record must agree with, in 16-byte units and lines.
constexpr uint32_t kRegXdim = 597, kRegXdimExt = 598, kRegYdim = 593, kRegYdimExt = 594;

// Tap tables: CON461 selects an element, a CON462 write stores it. Types 2 and 3 (tap starts
// and steps) hold one element per tap.
constexpr uint32_t kRegTapSelect = 461, kRegTapData = 462;
constexpr uint32_t kTapTypes = 5, kTapIndices = 10, kTapGroups = 8, kTapOffsets = 8;
constexpr uint32_t kTapStart = 2, kTapStep = 3;

struct tOrvikState {
	uint32_t remaining[kEngines]; // reads until a stopping engine reads 0
	uint32_t stopReads[kEngines];
	uint32_t holding[kEngines];
	uint32_t held[kEngines];
	uint32_t reads[kEngines];
	int32_t taps[kTapTypes][kTapIndices][kTapGroups][kTapOffsets];
	tTapLayout camera; // how the camera on the node sends its lines
};
static_assert(sizeof(tOrvikState) <= kModelWords * sizeof(uint32_t));

tOrvikState &state(cRegisterContext &c)
{
	return *reinterpret_cast<tOrvikState *>(c.modelWords());
}

bool active(uint32_t reg)
{
	for (const auto &range : kActive)
		if (reg >= range[0] && reg <= range[1])
			return true;
	return false;
}

uint32_t readOnlyMask(uint32_t reg)
{
	uint32_t mask = 0;
	for (const tReadOnly &r : kReadOnly)
		if (r.reg == reg)
			mask |= r.mask;
	for (const tEngineRegs &e : kEngineRegs)
		if (e.stateReg == reg)
			mask |= kStateBits; // the engine's state follows its run level
	return mask;
}

// The element CON461 selects; nullptr outside the tables.
int32_t *tapElement(cRegisterContext &c)
{
	const uint32_t select = c.reg(kRegTapSelect);
	const uint32_t offset = select & 0xF, group = (select >> 8) & 0xF;
	const uint32_t index = (select >> 16) & 0xF, type = (select >> 24) & 0x7;
	if (type >= kTapTypes || index >= kTapIndices)
		return nullptr;
	if (type == kTapStart || type == kTapStep)
		return &state(c).taps[type][index][0][0];
	if (group >= kTapGroups || offset >= kTapOffsets)
		return nullptr;
	return &state(c).taps[type][index][group][offset];
}

uint32_t field16(uint32_t low, uint32_t ext, uint32_t shift)
{
	return ((low >> shift) & 0xFFFF) | (((ext >> shift) & 0xFF) << 16);
}

class cOrvikModel : public cRegisterModel
{
public:
	bool isHole(cRegisterContext &, uint32_t reg) const override { return !active(reg); }

	uint32_t read(cRegisterContext &c, uint32_t reg) const override
	{
		if (uint32_t value = 0; orvikFlashRead(c, reg, value))
			return value;
		for (uint32_t e = 0; e < kEngines; ++e)
			if (reg == kEngineRegs[e].stateReg) {
				state(c).reads[e]++;
				return engineState(c, tEngine(e), true);
			}
		if (reg == kRegTapData) {
			const int32_t *element = tapElement(c);
			return element ? uint32_t(*element) : 0;
		}
		uint32_t value = c.reg(reg);
		orvik::uart::read(c, reg, value);
		orvik::link::read(c, reg, value);
		return value;
	}

	void write(cRegisterContext &c, uint32_t reg, uint32_t value, uint32_t mask) const override
	{
		if (orvikFlashWrite(c, reg, value, mask))
			return;
		const uint32_t writable = mask & ~readOnlyMask(reg) &
		                          ~orvik::uart::readOnlyBits(reg) &
		                          ~orvik::link::readOnlyBits(reg);
		const uint32_t before = c.reg(reg);
		c.reg(reg) = (before & ~writable) | (value & writable);
		orvik::uart::written(c, reg, value, writable);
		orvik::link::written(c, reg, before, value, writable);
		for (uint32_t e = 0; e < kEngines; ++e) {
			if (reg != kEngineRegs[e].runLevelReg)
				continue;
			// A running engine asked to stop takes its reads to reach 0.
			const uint32_t was = before & kRunLevelBits,
			               now = c.reg(reg) & kRunLevelBits;
			if (now == kRun)
				state(c).remaining[e] = 0;
			else if (was == kRun)
				state(c).remaining[e] = state(c).stopReads[e];
			engineState(c, tEngine(e), false);
		}
		if (reg == kRegTapData && writable)
			if (int32_t *element = tapElement(c))
				*element = int32_t(c.reg(reg));
	}

	void reset(cRegisterContext &c) const override
	{
		for (uint32_t e = 0; e < kEngines; ++e)
			state(c).stopReads[e] = 1;
		setMark(c, 1);
		orvikFlashReset(c);
	}

	void advance(cRegisterContext &c, uint64_t nowNs) const override
	{
		orvik::uart::advance(c, nowNs);
	}

	tFrameGate frameGate(cRegisterContext &c, const tZTbufferSetup &s) const override
	{
		if (!c.startAdvised() || (c.reg(580) & kRunLevelBits) != kRun ||
		    (c.reg(486) & kRunLevelBits) != kRun)
			return kNoFrame;
		auto bytes = [&](uint32_t pixels) {
			return s.bytesPerPixel ? uint64_t(s.bytesPerPixel) * pixels
			                       : uint64_t(s.bitsPerPixel) * pixels / 8;
		};
		const uint32_t xd = c.reg(kRegXdim), xe = c.reg(kRegXdimExt);
		const uint32_t yd = c.reg(kRegYdim), ye = c.reg(kRegYdimExt);
		const bool agree = uint64_t(field16(xd, xe, 0)) * 16 == bytes(s.hSize) &&
		                   uint64_t(field16(xd, xe, 16)) * 16 == bytes(s.hOffset) &&
		                   field16(yd, ye, 0) == s.vSize &&
		                   field16(yd, ye, 16) == s.vOffset;
		return agree ? kCapture : kDMAError;
	}

	bool frameInterrupt(cRegisterContext &c) const override
	{
		return (c.reg(kRegIntMask) & kEOFmask) && (c.reg(kRegEnable) & kEnintAll);
	}

	// The tap-reordering hardware puts tap t's clock k where the loaded start and step say,
	// whatever the camera meant by it.
	tTapPlacement tapPlacement(cRegisterContext &c) const override
	{
		tTapPlacement p{};
		p.camera = state(c).camera;
		p.board.taps = kMaxCameraTaps;
		for (uint32_t t = 0; t < kMaxCameraTaps; ++t) {
			p.board.start[t] = state(c).taps[kTapStart][t][0][0];
			p.board.step[t] = state(c).taps[kTapStep][t][0][0];
		}
		return p;
	}

	// Mark I boards have revision 1 and no extended tap tables, Mark II revision 2 and one.
	static void setMark(cRegisterContext &c, uint32_t mark)
	{
		uint32_t &revision = c.reg(kRegRevision);
		revision = (revision & ~kRevisionBits) | (mark << kRevisionShift);
		uint32_t &tap = c.reg(kRegTapControl);
		tap = mark > 1 ? (tap | kHasExtTable) : (tap & ~kHasExtTable);
	}

private:
	// The state an engine reads as (a read counts a stop down); kept in its register.
	static uint32_t engineState(cRegisterContext &c, tEngine e, bool reading)
	{
		tOrvikState &st = state(c);
		uint32_t value = 0;
		if (st.holding[e]) {
			value = st.held[e];
		} else if ((c.reg(kEngineRegs[e].runLevelReg) & kRunLevelBits) == kRun) {
			value = kRunningState;
		} else if (st.remaining[e] > 0) {
			if (reading)
				st.remaining[e]--;
			value = (reading && st.remaining[e] == 0) ? 0 : kRunningState;
		}
		uint32_t &r = c.reg(kEngineRegs[e].stateReg);
		r = (r & ~kStateBits) | (value & kStateBits);
		return r;
	}
};

const cOrvikModel sOrvik;
const cRegisterModelRegistration sOrvik6(6, sOrvik), sOrvik7(7, sOrvik), sOrvik8(8, sOrvik),
    sOrvik9(9, sOrvik), sOrvik10(10, sOrvik);

bool orvik(const tNode &n)
{
	return n.cfg.statics.boardType >= 6 && n.cfg.statics.boardType <= 10;
}

int engineOf(const char *name, uint32_t &engine)
{
	for (uint32_t e = 0; e < kEngines; ++e)
		if (name && std::strcmp(name, kEngineRegs[e].name) == 0) {
			engine = e;
			return 0;
		}
	return EINVAL;
}

// Runs fn(context) on an Orvik node; EINVAL for another board.
template <typename tFn> int onOrvik(unsigned node, tFn fn)
{
	return onZentrelNode(node, [&](tHeader &h, tNode &n) {
		if (!orvik(n))
			return EINVAL;
		cRegisterContext c(h, node);
		return fn(c);
	});
}

} // namespace

} // namespace ZTsim

using namespace ZTsim;

extern "C" {

int ZTSimOrvikSetMark(unsigned node, uint32_t mark)
{
	if (mark < 1 || mark > 2)
		return EINVAL;
	return onOrvik(node, [&](cRegisterContext &c) {
		cOrvikModel::setMark(c, mark);
		return 0;
	});
}

int ZTSimOrvikSetInputs(unsigned node, uint32_t reg, uint32_t value, uint32_t mask)
{
	uint32_t allowed = 0;
	for (const tReadOnly &r : kReadOnly)
		if (r.reg == reg)
			allowed |= r.mask;
	if (mask & ~allowed)
		return EINVAL;
	return onOrvik(node, [&](cRegisterContext &c) {
		c.reg(reg) = (c.reg(reg) & ~mask) | (value & mask);
		return 0;
	});
}

int ZTSimOrvikSetStopReads(unsigned node, const char *engine, uint32_t reads)
{
	uint32_t e = 0;
	if (int error = engineOf(engine, e))
		return error;
	return onOrvik(node, [&](cRegisterContext &c) {
		state(c).stopReads[e] = reads;
		return 0;
	});
}

int ZTSimOrvikHoldState(unsigned node, const char *engine, int32_t value)
{
	uint32_t e = 0;
	if (int error = engineOf(engine, e))
		return error;
	if (value > int32_t(kStateBits))
		return EINVAL;
	return onOrvik(node, [&](cRegisterContext &c) {
		state(c).holding[e] = value >= 0 ? 1 : 0;
		state(c).held[e] = value >= 0 ? uint32_t(value) : 0;
		return 0;
	});
}

int ZTSimOrvikStateReads(unsigned node, const char *engine, uint32_t *reads)
{
	uint32_t e = 0;
	if (!reads)
		return EINVAL;
	if (int error = engineOf(engine, e))
		return error;
	return onOrvik(node, [&](cRegisterContext &c) {
		*reads = state(c).reads[e];
		return 0;
	});
}

int ZTSimOrvikSetCameraTaps(unsigned node, uint32_t taps, const int32_t *start,
                            const int32_t *step)
{
	if (taps > kMaxCameraTaps || (taps && (!start || !step)))
		return EINVAL;
	return onOrvik(node, [&](cRegisterContext &c) {
		tTapLayout &camera = state(c).camera;
		camera = tTapLayout{};
		camera.taps = taps;
		std::copy(start, start + taps, camera.start);
		std::copy(step, step + taps, camera.step);
		return 0;
	});
}

int ZTSimOrvikTapElement(unsigned node, uint32_t type, uint32_t index, uint32_t group,
                         uint32_t offset, int32_t *value)
{
	if (!value || type >= kTapTypes || index >= kTapIndices)
		return EINVAL;
	if (type == kTapStart || type == kTapStep)
		group = offset = 0;
	if (group >= kTapGroups || offset >= kTapOffsets)
		return EINVAL;
	return onOrvik(node, [&](cRegisterContext &c) {
		*value = state(c).taps[type][index][group][offset];
		return 0;
	});
}

} // extern "C"
