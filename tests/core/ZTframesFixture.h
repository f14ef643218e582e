// Fixture of the frame-map, delivery and signal tests: a board object on a simulated Orvik frame grabber.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ZTboardFixture.h"
#include "support/ZTsimFixture.h"

// The test board: signal types 0 to 127 are driver signals of the same number announced by
// poll bit 0x1000 on link 0; decimation and the frame-map state are reachable.
class cFramesVFG : public cTestVFG {
public:
	using cTestVFG::cTestVFG;
	tCIRC SetSignalEnabled(tPrivateSignalHandle *handle, tCIU8 enable) override;
	tCIRC DoSignalQueueOp(tPrivateSignalHandle *, tCIU32) override { return queueOpResult; }
	void DoTouchAllPages(tCIU8 *buffer, tCIU64 length) override { cZTVFG::DoTouchAllPages(buffer, length); }
	tCIU32 GetISRdecimate() override { return decimation; }

	uint64_t MapLength() const { return mMapLength; }
	uint32_t NextFrame() const { return mNextFrame; }
	void SetNoTouch(uint32_t v) { mNoTouch = v; }
	void SetSplitView(void *block, uint32_t ppr, uint32_t rpf, uint32_t stride)
	{
		mSplitBlock = block;
		mSplitPPR = ppr;
		mSplitRPF = rpf;
		mSplitStride = stride;
	}

	tCIU32 decimation = 1;
	tCIRC queueOpResult = 0;
	tCIRC enableResult = 0;
	std::vector<std::pair<tCIU32, tCIU8>> enables;  // signal type, enable
};

// What the device seam saw beyond the simulator: poll calls, and hooks that replace a poll's
// outcome or edit a request's answer.
struct tSeamSpy {
	std::atomic<int> polls{0};
	std::function<int(pollfd *, nfds_t, int)> poll;        // empty: the simulator's
	std::function<void(uint32_t code, void *record)> answered;  // after a request succeeded
};
extern tSeamSpy gSpy;

class FramesSim : public cZTsimTest {
protected:
	static constexpr unsigned kNode = 8;  // Orvik, second-generation DMA

	void SetUp() override;
	void TearDown() override;

	// A board object on kNode (second-generation DMA and interface flags set).
	std::unique_ptr<cFramesVFG> Open(unsigned flags = 1);
	// Driver buffers: `frames` of h x v one-byte pixels, through `board`'s descriptor.
	void Configure(cFramesVFG &board, uint32_t frames, uint32_t h = 1000, uint32_t v = 100);
	void Start(cFramesVFG &board);
	// Configure, a read-write map and a continuous start: the frame pointers, or nullptr.
	tCIU8 **Running(cFramesVFG &board, uint32_t buffers);
	void Emit(uint32_t frames);

	// Texts of the diagnostics pushed so far (thread-safe capture).
	std::vector<std::string> Texts() const;
	bool Logged(const std::string &text) const;
	// Records of the requests of `code` in the simulator's log, newest last.
	std::vector<tZTsimRequestEntry> Requests(uint32_t code) const;
};
