// The parts of the first-generation board model: the acquisition and DMA engines, the interrupt
// enables and the CTAB store, each node's state of them, and the controls a test drives.
#pragma once

#include "ZTsim.h"
#include "sim/ZTsimDriver.h"
#include "sim/ZTsimRegisterModel.h"
#include "sim/ZTsimState.h"

#include <cerrno>

namespace ZTsim::gen1
{

constexpr uint32_t kPilar = 1, kPilarDIF = 2, kTessel = 3;

enum tFault : uint32_t { kAqStatStuck, kDMAbusyStuck, kNotRLE, kFormatReadOnly, kFaultKinds };
constexpr uint32_t kCtabLog = 64;

// A node's state of the engines, in the model words the driver keeps for it (zero at reset).
struct tNodeState {
	uint32_t engine;     // AQSTAT: 0 after a reset, 1 stopped, 2 or 3 running
	uint32_t stopReads;  // reads of CON3 that still show the engine running after a stop
	uint32_t dmaArmed;   // DMA_AUTO_START set and DMA_ABORT clear after the DMA advice
	uint32_t dmaRunning; // the DMA engine follows the acquisition engine
	uint32_t busyReads;  // reads of CON34 that still show DMA_PLDA_BUSY after an abort
	uint32_t frames;     // camera frames since the software reset (FCOUNT)
	uint32_t started;    // camera frames since the start command
	uint32_t bounded;    // the start asked for `limit` camera frames
	uint32_t limit;
	uint32_t inputs[2];          // the connector inputs of CON3 and CON5
	int32_t faults[kFaultKinds]; // uses left, -1 without end
	uint32_t lax;                // table writes need no CTABHOLD
	uint32_t ctabTotal;
	tZTsimGen1CtabWrite ctab[kCtabLog];
	uint32_t ctabLoaded;                   // both tables stored under CTABHOLD since the reset
	uint32_t camWidth, camHeight, camBits; // the camera preset; 0 for the board's default
	uint32_t refusal;                      // why the last frame was refused (tRefusal)
};
static_assert(sizeof(tNodeState) <= kModelWords * sizeof(uint32_t));

inline tNodeState &state(cRegisterContext &c)
{
	return *reinterpret_cast<tNodeState *>(c.modelWords());
}

// Whether a fault acts on this read; `take` counts the use.
bool fault(cRegisterContext &c, tFault kind, bool take);

// Register behaviour of the engines: the bits a write leaves alone, what a read shows (`take`
// false for the back door: no side effects), and what a write set going.
uint32_t readOnlyBits(uint32_t r);
uint32_t present(cRegisterContext &c, uint32_t r, uint32_t stored, bool take);
void written(cRegisterContext &c, uint32_t r, uint32_t value, uint32_t mask);
// New firmware: the engines start afresh.
void restart(cRegisterContext &c);

// Why the board refused to capture a frame into the set-up buffers.
enum tRefusal : uint32_t {
	kRefusedNone,
	kRefusedWidth,  // ACPL times pixels per clock is not the record's width
	kRefusedLines,  // ALPF (twice for an interlaced format) is not the record's height
	kRefusedCamera, // the record's window does not lie inside the camera's image
	kRefusedCtab,   // no CTAB was loaded under CTABHOLD since the reset
	kRefusalKinds
};

// The camera preset of a node, the board's default where none was set.
void camera(cRegisterContext &c, uint32_t &width, uint32_t &height, uint32_t &bits);

// What keeps the board from capturing into the record's window, or kRefusedNone.
tRefusal captureRefusal(cRegisterContext &c, const tZTbufferSetup &setup);

// The DMA buffer due now, checked against the record, and the interrupts at its end.
cRegisterModel::tFrameGate frameGate(cRegisterContext &c, const tZTbufferSetup &setup);
bool frameInterrupt(cRegisterContext &c);

// The CTAB store: its rules for a table write, and the record of its writes.
int ctabWrite(cRegisterContext &c, uint32_t offset, uint32_t count);
void recordCtab(cRegisterContext &c, uint32_t rleLoad, uint32_t offset, uint32_t value);

// One event of an interrupt source, counted and signalled only while enabled: 0, EAGAIN when
// masked, EINVAL for a name the board has no source of.
int raiseEvent(cRegisterContext &c, const char *name);

// Runs fn(context) on first-generation node `node` under the set's lock (EINVAL for a node of
// another board type).
template <typename F> int onGen1Node(unsigned node, F fn)
{
	return onZentrelNode(node, [&](tHeader &h, tNode &n) {
		const uint32_t type = n.cfg.statics.boardType;
		if (type != kPilar && type != kPilarDIF && type != kTessel)
			return EINVAL;
		cRegisterContext c(h, node);
		return fn(c);
	});
}

} // namespace ZTsim::gen1
