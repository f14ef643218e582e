// The Orvik Camera Link boards (board-type codes 6 to 10): active registers, read-only inputs,
// engine run levels and states, conditions on capture, interrupt masks, tap tables and the
// placement of a multi-tap camera's pixels by them.
#include "ZTsim.h"

#include "sim/ZTsimDriver.h"
#include "sim/ZTsimRegisterModel.h"
#include "sim/models/ZTsimOrvikFlash.h"
#include "sim/models/ZTsimOrvikLink.h"
#include "sim/models/ZTsimOrvikUart.h"
#include "sim/models/ZTsimSequencerTable.h"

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

// CON583 bit 31 (USE_SYNTHETIC_FRAME): the board makes its own picture, camera or not.
constexpr uint32_t kRegStreamSel = 583, kUseSynthetic = 1u << 31;

// The window fields the DMA record must agree with, in 16-byte units and lines.
constexpr uint32_t kRegXdim = 597, kRegXdimExt = 598, kRegYdim = 593, kRegYdimExt = 594;

// Tap tables: CON461 selects an element, a CON462 write stores it. Types 2 and 3 (tap starts
// and steps) hold one element per tap.
constexpr uint32_t kRegTapSelect = 461, kRegTapData = 462;
constexpr uint32_t kTapTypes = 5, kTapIndices = 10, kTapGroups = 8, kTapOffsets = 8;
constexpr uint32_t kTapStart = 2, kTapStep = 3;

// A 64-bit time kept as two words: the node's model words are only word-aligned.
struct tWordPair {
	uint32_t lo, hi;
	operator uint64_t() const { return uint64_t(hi) << 32 | lo; }
	tWordPair &operator=(uint64_t v)
	{
		lo = uint32_t(v);
		hi = uint32_t(v >> 32);
		return *this;
	}
};

struct tOrvikState {
	uint32_t remaining[kEngines]; // reads until a stopping engine reads 0
	uint32_t stopReads[kEngines];
	uint32_t holding[kEngines];
	uint32_t held[kEngines];
	uint32_t reads[kEngines];
	int32_t taps[kTapTypes][kTapIndices][kTapGroups][kTapOffsets];
	tTapLayout camera; // how the camera on the node sends its lines
	uint32_t noCamera; // 0 at reset: a camera is on the connector
	tSequencerTables sequencer;
	uint32_t triggerLevel; // of the selected trigger source, as last seen
	uint32_t triggerCredits; // one-shot: rising edges not yet answered by a frame
	uint32_t windowOpen;     // start-stop: between an opening and a closing edge
	uint32_t sequencerRunning; // the main sequencer at run level 1 since sequencerStart
	tWordPair sequencerStart;
	tWordPair edgesSeen; // TSCT0 as the trigger: its edges up to this time are counted
};
static_assert(sizeof(tOrvikState) <= kModelWords * sizeof(uint32_t));
static_assert(alignof(tOrvikState) == alignof(uint32_t));

tOrvikState &state(cRegisterContext &c)
{
	return *reinterpret_cast<tOrvikState *>(c.modelWords());
}

// Which registers are active and which of their bits are read-only, one slot per register:
// every register request asks both. (A register past the table fails the build.)
constexpr uint32_t kTableRegisters = 1024;
struct tRegisterTable {
	bool active[kTableRegisters];
	uint32_t readOnly[kTableRegisters];
};
constexpr tRegisterTable kRegisterTable = [] {
	tRegisterTable t{};
	for (const auto &range : kActive)
		for (uint32_t reg = range[0]; reg <= range[1]; ++reg)
			t.active[reg] = true;
	for (const tReadOnly &r : kReadOnly)
		t.readOnly[r.reg] |= r.mask;
	for (const tEngineRegs &e : kEngineRegs)
		t.readOnly[e.stateReg] |= kStateBits; // the engine's state follows its run level
	return t;
}();

bool active(uint32_t reg)
{
	return reg < kTableRegisters && kRegisterTable.active[reg];
}

uint32_t readOnlyMask(uint32_t reg)
{
	return reg < kTableRegisters ? kRegisterTable.readOnly[reg] : 0;
}

// Triggers: EN_TRIG (CON62 bit 25) and SEL_TRIG (CON63 bits 0-5) choose the source; the
// window registers say what its edges do.
constexpr uint32_t kRegSoftware = 60, kSWtrig = 1u << 29;
constexpr uint32_t kRegInputs = 62, kEnTrig = 1u << 25;
constexpr uint32_t kRegTrigSelect = 63, kSelTrigBits = 0x3F;
constexpr uint32_t kRegYwin = 592, kRegZwin = 588;
enum tWindowMode { kFreeRun, kOneShot, kStartStop, kBothEdges };

uint32_t nibble(uint32_t word, uint32_t shift)
{
	return (word >> shift) & 0xF;
}

tWindowMode windowMode(cRegisterContext &c)
{
	const uint32_t y = c.reg(kRegYwin), z = c.reg(kRegZwin);
	const bool yOpen = nibble(y, 20) == 1, yClose = nibble(y, 8) == 1;
	if (yOpen && yClose)
		return nibble(y, 12) == 2 && nibble(y, 0) == 2 ? kBothEdges : kStartStop;
	if (yOpen || nibble(z, 20) == 1)
		return kOneShot;
	return kFreeRun;
}

uint32_t cameraTimingStates(cRegisterContext &c);
void countTimedEdges(cRegisterContext &c);
constexpr uint32_t kSourceTSCT0 = 5;

// The level of the selected source: the constants, the trigger inputs, the button, the
// software line and the box's TTL inputs; sources the model lacks stay low.
uint32_t triggerLevel(cRegisterContext &c)
{
	if (!(c.reg(kRegInputs) & kEnTrig))
		return 0;
	const uint32_t source = c.reg(kRegTrigSelect) & kSelTrigBits;
	const uint32_t inputs = c.reg(kRegInputs), software = c.reg(kRegSoftware);
	switch (source) {
	case 0:
		return 0;
	case 1:
		return 1;
	case 2:
		return (inputs >> 1) & 1; // RD_TRIG_DIF
	case 3:
		return inputs & 1; // RD_TRIG_TTL
	case 5:
		return cameraTimingStates(c) & 1; // TSCT0
	case 6:
		return (inputs >> 13) & 1; // RD_BUTTON
	case 8:
		return (software & kSWtrig) ? 1 : 0;
	default:
		return source >= 9 && source <= 20 ? (software >> (source - 9)) & 1 : 0;
	}
}

// Looks at the trigger after anything that may move it: a rising edge is one frame in
// one-shot mode and opens or closes the window in start-stop mode.
void followTrigger(cRegisterContext &c)
{
	tOrvikState &st = state(c);
	const uint32_t level = triggerLevel(c);
	if ((c.reg(kRegTrigSelect) & kSelTrigBits) == kSourceTSCT0) {
		countTimedEdges(c); // the sequencer's edges come with time, not with writes
		st.triggerLevel = level;
		return;
	}
	if (level && !st.triggerLevel) {
		const tWindowMode mode = windowMode(c);
		if (mode == kOneShot)
			st.triggerCredits++;
		else if (mode == kStartStop)
			st.windowOpen = !st.windowOpen;
	}
	st.triggerLevel = level;
}

// The main sequencer drives CT0-3: at run level 1 it steps through its words from index 0,
// each lasting its count of its resolution's unit, from the end mark back to the first; at
// any other run level the control register's default states hold. Wait conditions are not
// modelled: a word that waits starts at once.
constexpr uint32_t kRegSequencerControl = 604, kSequencerLevelBits = 0x7;
constexpr uint64_t kUnitNs[] = {100, 100000, 100000000, 100000000000};

// The words of the main program in the order they run, up to its end mark.
struct tProgram {
	uint32_t words = 0;
	uint64_t length[kSequencerWords];
	uint32_t cts[kSequencerWords];
	uint64_t total = 0;
};

void programOf(const tOrvikState &st, tProgram &p)
{
	for (uint32_t i = 0; p.words < kSequencerWords - 1; i = st.sequencer[0][i] & 0xFF) {
		const uint32_t w = st.sequencer[0][i];
		p.length[p.words] = ((w >> 17) & 0x3FF) * kUnitNs[(w >> 10) & 3];
		p.cts[p.words] = (w >> 12) & 0xF;
		p.total += p.length[p.words++];
		if (w & 0x80000000u)
			break;
	}
}

uint32_t cameraTimingStates(cRegisterContext &c)
{
	const tOrvikState &st = state(c);
	const uint32_t defaults = (c.reg(kRegSequencerControl) >> 4) & 0xF;
	if (!st.sequencerRunning)
		return defaults;
	tProgram p;
	programOf(st, p);
	if (p.total == 0)
		return defaults;
	uint64_t at = (nowNs() - st.sequencerStart) % p.total;
	for (uint32_t k = 0; k < p.words; ++k) {
		if (at < p.length[k])
			return p.cts[k];
		at -= p.length[k];
	}
	return defaults;
}

// Rising edges of CT0 in (from, to], in ns from the sequencer's start: at the start of each
// word whose CT0 is high after a low one; before the first word come the default states in
// the first round and the last word in every later one.
uint64_t risingEdgesOfCT0(cRegisterContext &c, int64_t from, int64_t to)
{
	tProgram p;
	programOf(state(c), p);
	if (p.total == 0 || to <= from)
		return 0;
	const int64_t round = int64_t(p.total);
	// Edges at first, first + round, ... up to time x.
	auto upTo = [&](int64_t x, int64_t first) -> uint64_t {
		return x < first ? 0 : uint64_t((x - first) / round + 1);
	};
	auto within = [&](int64_t first) { return upTo(to, first) - upTo(from, first); };
	const bool defaultLow = !((c.reg(kRegSequencerControl) >> 4) & 1);
	uint64_t edges = 0;
	int64_t offset = 0;
	for (uint32_t k = 0; k < p.words; offset += int64_t(p.length[k++])) {
		if (!(p.cts[k] & 1))
			continue;
		if (k > 0) {
			if (!(p.cts[k - 1] & 1))
				edges += within(offset);
			continue;
		}
		if (defaultLow && from < 0 && to >= 0)
			edges++;
		if (!(p.cts[p.words - 1] & 1))
			edges += within(round);
	}
	return edges;
}

// TSCT0 as the trigger: the edges the sequencer made since they were last counted.
void countTimedEdges(cRegisterContext &c)
{
	tOrvikState &st = state(c);
	const uint64_t now = nowNs();
	if (st.sequencerRunning && (c.reg(kRegInputs) & kEnTrig) &&
	    (c.reg(kRegTrigSelect) & kSelTrigBits) == kSourceTSCT0) {
		const int64_t start = int64_t(st.sequencerStart);
		const uint64_t edges =
		    risingEdgesOfCT0(c, int64_t(st.edgesSeen) - start, int64_t(now) - start);
		const tWindowMode mode = windowMode(c);
		if (mode == kOneShot)
			st.triggerCredits += uint32_t(edges);
		else if (mode == kStartStop && (edges & 1))
			st.windowOpen = !st.windowOpen;
	}
	st.edgesSeen = now;
}

uint32_t *sequencerWord(cRegisterContext &c, uint32_t reg)
{
	return ZTsim::sequencerWord(c, state(c).sequencer, reg);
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
		if (const uint32_t *word = sequencerWord(c, reg))
			return *word;
		uint32_t value = c.reg(reg);
		orvik::uart::read(c, reg, value);
		orvik::link::read(c, reg, value);
		return value;
	}

	uint32_t peek(cRegisterContext &c, uint32_t reg) const override
	{
		if (const uint32_t *word = sequencerWord(c, reg))
			return *word;
		return c.reg(reg);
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
		if (uint32_t *word = sequencerWord(c, reg))
			writeSequencerWord(*word, value, writable);
		if (reg == kRegSequencerControl) {
			const bool running = (c.reg(reg) & kSequencerLevelBits) == 1;
			if (running && !state(c).sequencerRunning)
				state(c).sequencerStart = nowNs();
			state(c).sequencerRunning = running;
		}
		if (reg == kEngineRegs[kAE].runLevelReg && (c.reg(reg) & kRunLevelBits) == kRun) {
			state(c).triggerCredits = 0; // edges before the start open nothing
			state(c).windowOpen = 0;
			state(c).edgesSeen = nowNs();
		}
		if (reg == kRegSoftware || reg == kRegInputs || reg == kRegTrigSelect ||
		    reg == kRegYwin || reg == kRegZwin)
			followTrigger(c);
	}

	void reset(cRegisterContext &c) const override
	{
		for (uint32_t e = 0; e < kEngines; ++e)
			state(c).stopReads[e] = 1;
		setMark(c, 1);
		orvikFlashReset(c);
		orvik::uart::reset(c);
	}

	void advance(cRegisterContext &c, cNow &now) const override
	{
		orvik::uart::advance(c, now);
	}

	tFrameGate frameGate(cRegisterContext &c, const tZTbufferSetup &s) const override
	{
		if (!c.startAdvised() || (c.reg(580) & kRunLevelBits) != kRun ||
		    (c.reg(486) & kRunLevelBits) != kRun)
			return kNoFrame;
		// Without a camera only the synthetic picture makes frames.
		if (state(c).noCamera && !(c.reg(kRegStreamSel) & kUseSynthetic))
			return kNoFrame;
		// The window opens only as the trigger mode says.
		tOrvikState &st = state(c);
		countTimedEdges(c);
		switch (windowMode(c)) {
		case kFreeRun:
			break;
		case kOneShot:
			if (!st.triggerCredits)
				return kNoFrame;
			st.triggerCredits--;
			break;
		case kStartStop:
			if (!st.windowOpen)
				return kNoFrame;
			break;
		case kBothEdges:
			if (!triggerLevel(c))
				return kNoFrame;
			break;
		}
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
		followTrigger(c);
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

int ZTSimOrvikSetCamera(unsigned node, int connected)
{
	return onOrvik(node, [&](cRegisterContext &c) {
		state(c).noCamera = connected ? 0 : 1;
		return 0;
	});
}

int ZTSimOrvikCameraControls(unsigned node, uint32_t *levels)
{
	if (!levels)
		return EINVAL;
	return onOrvik(node, [&](cRegisterContext &c) {
		// CC1 and CC2 in CON63 bits 18-21 and 22-25, CC3 and CC4 in CON64 bits 0-3 and 4-7.
		const uint32_t sources[4] = {(c.reg(63) >> 18) & 0xF, (c.reg(63) >> 22) & 0xF,
		                             c.reg(64) & 0xF, (c.reg(64) >> 4) & 0xF};
		const uint32_t ct = cameraTimingStates(c);
		*levels = 0;
		for (uint32_t k = 0; k < 4; ++k) {
			uint32_t level = 0;
			if (sources[k] == 1)
				level = 1;
			else if (sources[k] >= 2 && sources[k] <= 5)
				level = (ct >> (sources[k] - 2)) & 1;
			else if (sources[k] == 6)
				level = triggerLevel(c);
			*levels |= level << k;
		}
		return 0;
	});
}

int ZTSimOrvikSequencerWord(unsigned node, uint32_t sequencer, uint32_t index, uint32_t *word)
{
	if (!word || sequencer >= kSequencerCount || index >= kSequencerWords)
		return EINVAL;
	return onOrvik(node, [&](cRegisterContext &c) {
		*word = state(c).sequencer[sequencer][index];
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
