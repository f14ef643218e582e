// The first-generation acquisition and DMA engines in the simulator: AQCMD and AQSTAT in CON3,
// the DMA controls and busy bit in CON34, the software reset in CON14, the connector inputs,
// frames only after the whole start sequence, and interrupts only while they are enabled.
#include "sim/models/ZTsimGen1.h"

#include <cerrno>
#include <cstring>

namespace ZTsim::gen1
{

namespace
{

constexpr uint32_t kCON1 = 1, kCON2 = 2, kCON3 = 3, kCON4 = 4, kCON5 = 5, kCON7 = 7, kCON8 = 8,
                   kCON14 = 14, kCON34 = 34;

// CON3: AQCMD 0-1, AQSTAT 2-3, FACTIVE 4, FCOUNT 5-7, GPIN0-4 25-29.
constexpr uint32_t kAqCmd = 0x3, kAqStatus = 0xFC, kGPIN = 0x3E000000;
constexpr uint32_t kStop = 1, kOneFrame = 2, kStart = 3;
// CON5: the trigger and encoder input states 8-13 and the frame-enable input 26.
constexpr uint32_t kTriggerInputs = 0x04003F00;
// CON34: DMA_AUTO_START 0, DMA_ABORT 1, DMA_PLDA_BUSY 15.
constexpr uint32_t kAutoStart = 0x1, kAbort = 0x2, kBusy = 0x8000;
constexpr uint32_t kSWReset = 0x1;
constexpr uint32_t kCtabRLE = 0x8000;
constexpr uint32_t kRleLoad = 0xFF000000;

// After a stop the engine shows itself running for this many more reads; after an abort the
// DMA engine is busy for this many.
constexpr uint32_t kStopReads = 1, kAbortReads = 2;

constexpr uint32_t kEnableAll = 0x100; // CON4 ENINT_ALL

// The interrupt sources: their interrupt counter (none for the frame events, which the frames
// themselves count), driver signal and enable bit.
struct tSource {
	const char *name;
	uint32_t counter;
	uint32_t signal;
	uint32_t reg, bit;
};
constexpr uint32_t kNoCounter = kZTicCount;
constexpr tSource kSources[] = {
    {"HW", kZTicHardware, 0, kCON4, 0x4},     {"TRIG", kZTicTrigger, 1, kCON4, 0x8},
    {"SERIAL", kZTicSerial, 2, kCON4, 0x10},  {"QUAD", kNoCounter, 3, kCON4, 0x20},
    {"CTAB", kZTicCTAB, 4, kCON4, 0x1},       {"EOF", kNoCounter, 5, kCON5, 0x01000000},
    {"OVSTEP", kZTicOverstep, 6, kCON4, 0x2},
};
constexpr uint32_t kQuadSource = 3, kEOFSource = 5;

bool running(const tNodeState &s)
{
	return s.engine == kOneFrame || s.engine == kStart;
}

bool enabled(cRegisterContext &c, const tSource &source)
{
	return (c.reg(kCON4) & kEnableAll) && (c.reg(source.reg) & source.bit);
}

// Camera frames in one DMA buffer, by AFPDF (CON8 bits 21-22).
uint32_t framesPerBuffer(cRegisterContext &c)
{
	static constexpr uint32_t kFactors[4] = {1, 16, 128, 1024};
	return kFactors[(c.reg(kCON8) >> 21) & 3];
}

uint32_t aqStatus(cRegisterContext &c, bool take)
{
	tNodeState &s = state(c);
	if (fault(c, kAqStatStuck, take))
		return 2;
	if (running(s))
		return s.engine;
	if (s.stopReads) {
		if (take)
			--s.stopReads;
		return kStart;
	}
	return s.engine;
}

bool dmaBusy(cRegisterContext &c, bool take)
{
	tNodeState &s = state(c);
	if (fault(c, kDMAbusyStuck, take) || s.dmaRunning)
		return true;
	if (!s.busyReads)
		return false;
	if (take)
		--s.busyReads;
	return true;
}

void command(cRegisterContext &c, uint32_t aqCmd)
{
	tNodeState &s = state(c);
	if (aqCmd == kStop) {
		s.stopReads = running(s) ? kStopReads : 0;
		s.engine = kStop;
	} else if (aqCmd == kOneFrame || aqCmd == kStart) {
		// The DMA engine runs along only when the whole start sequence came before.
		s.engine = aqCmd;
		s.stopReads = 0;
		s.started = 0;
		s.dmaRunning = s.dmaArmed && c.startAdvised();
		const bool freeze = ((c.reg(kCON1) >> 19) & 7) == 1;
		s.bounded = aqCmd == kOneFrame || freeze;
		s.limit = aqCmd == kOneFrame ? framesPerBuffer(c) : c.reg(kCON7) & 0xFFFFF;
	}
}

void dmaControl(cRegisterContext &c, uint32_t value, uint32_t mask)
{
	tNodeState &s = state(c);
	if (value & mask & kAbort) {
		s.busyReads = s.dmaRunning ? kAbortReads : 0;
		s.dmaRunning = 0;
	}
	// Armed by DMA_AUTO_START with DMA_ABORT clear, and only after the advice of the start.
	if (mask & (kAutoStart | kAbort))
		s.dmaArmed =
		    (c.reg(kCON34) & (kAutoStart | kAbort)) == kAutoStart && c.startAdvised();
}

} // namespace

bool fault(cRegisterContext &c, tFault kind, bool take)
{
	int32_t &left = state(c).faults[kind];
	if (left == 0)
		return false;
	if (take && left > 0)
		--left;
	return true;
}

uint32_t readOnlyBits(uint32_t r)
{
	switch (r) {
	case kCON2:
		return kCtabRLE;
	case kCON3:
		return kAqStatus | kGPIN;
	case kCON5:
		return kTriggerInputs;
	case kCON14:
		return kSWReset;
	case kCON34:
		return kBusy;
	default:
		return 0;
	}
}

uint32_t present(cRegisterContext &c, uint32_t r, uint32_t stored, bool take)
{
	tNodeState &s = state(c);
	stored &= ~readOnlyBits(r);
	switch (r) {
	case kCON2:
		return stored | (fault(c, kNotRLE, take) ? 0 : kCtabRLE);
	case kCON3:
		return stored | aqStatus(c, take) << 2 | (running(s) ? 1u : 0u) << 4 |
		       (s.frames & 7) << 5 | s.inputs[0];
	case kCON5:
		return stored | s.inputs[1];
	case kCON34:
		return stored | (dmaBusy(c, take) ? kBusy : 0);
	default:
		return stored;
	}
}

void written(cRegisterContext &c, uint32_t r, uint32_t value, uint32_t mask)
{
	tNodeState &s = state(c);
	switch (r) {
	case kCON3:
		if (mask & kAqCmd)
			command(c, c.reg(kCON3) & kAqCmd);
		break;
	case kCON8:
		if (mask & kRleLoad)
			recordCtab(c, 1, 0, c.reg(kCON8) >> 24);
		break;
	case kCON14:
		if (value & mask & kSWReset) {
			s.engine = s.stopReads = s.frames = s.started = s.bounded = s.limit = 0;
		}
		break;
	case kCON34:
		dmaControl(c, value, mask);
		break;
	default:
		break;
	}
}

void restart(cRegisterContext &c)
{
	tNodeState &s = state(c);
	s.engine = s.stopReads = s.dmaArmed = s.dmaRunning = s.busyReads = 0;
	s.frames = s.started = s.bounded = s.limit = 0;
	s.ctabLoaded = 0; // new firmware holds no tables
}

cRegisterModel::tFrameGate frameGate(cRegisterContext &c, const tZTbufferSetup &setup)
{
	tNodeState &s = state(c);
	if (!running(s) || !s.dmaRunning || !c.startAdvised() ||
	    (s.bounded && s.started >= s.limit))
		return cRegisterModel::kNoFrame;
	// The board moves the window its registers describe; a record that says otherwise
	// ends in a DMA error, never in a frame that only looks right.
	s.refusal = captureRefusal(c, setup);
	if (s.refusal != kRefusedNone)
		return cRegisterModel::kDMAError;
	const uint32_t frames = framesPerBuffer(c);
	s.started += frames;
	s.frames += frames;
	// A snapshot ends with the buffer that holds its last frame.
	if (s.bounded && s.started >= s.limit) {
		s.engine = kStop;
		s.dmaRunning = 0;
	}
	return cRegisterModel::kCapture;
}

bool frameInterrupt(cRegisterContext &c)
{
	if (enabled(c, kSources[kQuadSource]))
		c.fireSignal(kSources[kQuadSource].signal);
	if (!enabled(c, kSources[kEOFSource]))
		return false;
	c.fireSignal(kSources[kEOFSource].signal);
	return true;
}

int raiseEvent(cRegisterContext &c, const char *name)
{
	for (const tSource &source : kSources) {
		if (std::strcmp(source.name, name) != 0)
			continue;
		if (!enabled(c, source))
			return EAGAIN;
		if (source.counter != kNoCounter)
			c.countEvent(source.counter);
		c.fireSignal(source.signal);
		return 0;
	}
	return EINVAL;
}

} // namespace ZTsim::gen1
