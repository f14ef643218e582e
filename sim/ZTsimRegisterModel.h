// Per-family register behaviour of the simulated boards, registered by board-type code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "board/core/ZTdriverRequests.h"
#include "sim/ZTsimTapPlacement.h"

namespace ZTsim
{

struct tHeader;
class cNow;

// What a register model may touch while its board's lock is held: the node's register file,
// the words its physical board shares, and the driver's event paths.
class cRegisterContext
{
public:
	cRegisterContext(tHeader &h, uint32_t nodeIndex) : h_(h), index_(nodeIndex) {}

	uint32_t nodeIndex() const { return index_; }
	uint32_t boardNumber() const; // the physical board, as the board set numbers it
	uint32_t boardType() const;
	bool isMaster() const;           // the master node of its board
	uint32_t fgNumber() const;       // the frame grabber's number on its board (VFG number)
	bool cameraAtReset() const;      // the board set gives the node its camera at a reset
	uint32_t registerCount() const;
	uint32_t &reg(uint32_t n);       // plain storage of this node
	uint32_t *modelWords();          // kModelWords words the node's model keeps, zero at reset
	bool startAdvised() const;       // ZT_ADVISE_START_DMA came since the acquisition started
	const class cRegisterModel &model() const; // this node's model (plain when asked to be)
	uint32_t &boardWord(uint32_t n); // storage shared by the nodes of one board
	// The model's own state of this physical board (cameras, FIFOs), `bytes` long and zero
	// after a reset; nullptr when `bytes` exceeds the area.
	void *boardModel(size_t bytes);
	void pushSerial(const uint8_t *bytes, uint32_t count); // the camera answers
	void fireSignal(uint32_t signal);
	void setSignalPollBits(uint32_t signal, uint32_t pollBits); // what the signal raises
	// The other nodes of the set, for what one physical board raises on all of its nodes.
	uint32_t nodeCount() const;
	bool sameBoard(uint32_t node) const; // a zentrel node of this node's board
	uint32_t boardSlot() const;          // the zentrel nodes of this node's board before it
	cRegisterContext at(uint32_t node) const { return cRegisterContext(h_, node); }
	void countEvent(uint32_t counter); // raises an interrupt counter (and its poll bit)

private:
	tHeader &h_;
	uint32_t index_;
};

// Default behaviour: every register in range is plain storage without holes.
class cRegisterModel
{
public:
	// Not virtual, and so trivial for every model: a model is never destroyed, and serves the
	// process to its very end (a thread still in the driver while it exits, a destructor that
	// runs after the others).
	~cRegisterModel() = default;
	virtual bool isHole(cRegisterContext &, uint32_t) const { return false; }
	virtual uint32_t read(cRegisterContext &c, uint32_t r) const { return c.reg(r); }
	// Stores the masked merge; a model may clear, keep read-only bits or act on the write.
	virtual void write(cRegisterContext &c, uint32_t r, uint32_t value, uint32_t mask) const
	{
		c.reg(r) = (c.reg(r) & ~mask) | (value & mask);
	}
	// Register values after a reset of the set.
	virtual void reset(cRegisterContext &) const {}

	// Whether a frame that is due is captured into the set-up buffers: the board may not be
	// running, or may disagree with the DMA record (a DMA error, never a silently right frame).
	enum tFrameGate { kCapture, kNoFrame, kDMAError };
	virtual tFrameGate frameGate(cRegisterContext &, const tZTbufferSetup &) const
	{
		return kCapture;
	}
	// A scatter-gather list of process addresses a ZT_USER_DMA_SETUP hands the board (entry
	// lengths, in order) for frames of `frameBytes`: 0 takes it, an errno refuses it as the
	// board's DMA engine would.
	virtual int listRule(cRegisterContext &, const uint64_t * /*lengths*/, size_t /*count*/,
	                     uint64_t /*frameBytes*/) const
	{
		return 0;
	}
	// Whether the end of a captured frame reaches the driver as its interrupt (the
	// end-of-frame poll bit and frame signal).
	virtual bool frameInterrupt(cRegisterContext &) const { return true; }
	// How a captured frame's lines come through the camera's taps and where the board puts
	// each tap's pixels; no camera taps: the lines arrive as made.
	virtual tTapPlacement tapPlacement(cRegisterContext &) const { return {}; }
	// Time has come to `now` (every request and control looks first): what the board's
	// peers did meanwhile, such as a camera's bytes arriving, takes effect.
	virtual void advance(cRegisterContext &, cNow & /*now*/) const {}
	// A ZT_FLASH_WRITE has put new firmware on the board.
	virtual void firmwareWritten(cRegisterContext &) const {}
	// A ZT_CTAB_WRITE whose offset and memory the driver checked: 0 stores the words, an
	// errno refuses them.
	virtual int ctabWrite(cRegisterContext &, uint32_t /*offset*/, uint32_t /*count*/) const
	{
		return 0;
	}
	// The back door of the control entries: what a read would give, without its side effects,
	// and the stored value of a register.
	virtual uint32_t peek(cRegisterContext &c, uint32_t r) const { return c.reg(r); }
	virtual void poke(cRegisterContext &c, uint32_t r, uint32_t value) const
	{
		c.reg(r) = value;
	}
};

// The model of a board-type code (the default model when none is registered).
const cRegisterModel &registerModel(uint32_t boardType);

// Registers `model` for `boardType` (below 64; nullptr takes it back); a family file does
// this from a static object:
//   static const ZTsim::cRegisterModelRegistration reg(11, myModel);
void registerModelFor(uint32_t boardType, const cRegisterModel *model);
struct cRegisterModelRegistration {
	template <typename tModel>
	cRegisterModelRegistration(uint32_t boardType, const tModel &model)
	{
		static_assert(std::is_trivially_destructible_v<tModel>, "a model is never destroyed");
		registerModelFor(boardType, &model);
	}
};

// Named board sets that a model offers beside the built-in "default", registered the same way:
//   static const ZTsim::cBoardSetPreset preset("my-set", "video0 zentrel type=11 ...\n");
// boardSetPreset answers the text of a name, or nullptr.
const char *boardSetPreset(const std::string &name);
struct cBoardSetPreset {
	cBoardSetPreset(const char *name, const char *text);
};

} // namespace ZTsim
