// Frames per second of a split pair on the simulator: two Pilar boards each filling one half of
// 1280 x 480 frames through per-line lists, against one board acquiring the whole frame into a
// contiguous user buffer, in the same run.
#include "ZTbenchRatio.h"
#include "ZTci.h"
#include "ZTciIface.h"
#include "ZTsim.h"
#include "board/core/ZTciLibBase.h"
#include "board/core/ZTciLibBasePriv.h"
#include "tools/ztm52/ZTgen1Samples.h"

#include <stdlib.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

constexpr unsigned kReal = 0, kA = 1, kB = 2;
constexpr uint32_t kBuffers = 4, kWidth = 1280, kHeight = 480, kHalf = kWidth / 2;

int quiet(unsigned, unsigned, const char *, const char *)
{
	return 0;
}

// The three-board set attached for one benchmark, with its install directory: the real board
// with a 1280 x 480 camera, A and B with 640 x 480 ones.
class cSplitSet
{
public:
	explicit cSplitSet(benchmark::State &state)
	    : mName("/ztsim-bench-split-" + std::to_string(getpid()))
	{
		ZTsetLogPush(quiet); // diagnostics are not what is measured
		char pattern[] = "/tmp/zt-bench-split-XXXXXX";
		if (mkdtemp(pattern)) {
			mDir = pattern;
			write("whole.m52", kWidth);
			write("half.m52", kHalf);
			std::ofstream(mDir + "/cfgPilar.0.0") << "CameraFile whole.m52\n";
			std::ofstream(mDir + "/cfgPilar.1.0") << "CameraFile half.m52\n";
			std::ofstream(mDir + "/cfgPilar.2.0") << "CameraFile half.m52\n";
			for (const auto &[name, text] : ZTgen1Samples::firmwareFiles())
				std::ofstream(mDir + "/" + name, std::ios::binary) << text;
			setenv("ZENTREL_INSTALL_DIRS", mDir.c_str(), 1);
		}
		ok = !mDir.empty() && ZTSimActivate("gen1-split", mName.c_str()) == 0 &&
		     ZTSimReset() == 0;
		const uint32_t widths[3] = {kWidth, kHalf, kHalf};
		for (unsigned node = 0; ok && node < 3; ++node) {
			ZTSimGen1SetCamera(node, widths[node], kHeight, 8, 0);
			ok = CiVFGopen(node, 3, &handles[node]) == kCIEnoErr &&
			     CiVFGinitialize(handles[node], nullptr) == kCIEnoErr;
		}
		if (!ok)
			state.SkipWithError("cannot set up the three boards");
	}
	~cSplitSet()
	{
		for (tCIp h : handles)
			if (h) {
				CiAqAbort(h);
				CiVFGclose(h);
			}
		ZTSimDeactivate();
		ZTSimDestroy(mName.c_str());
		ZTsetLogPush(nullptr);
		unsetenv("ZENTREL_INSTALL_DIRS");
		if (!mDir.empty())
			std::filesystem::remove_all(mDir);
	}
	bool ok = false;
	tCIp handles[3] = {};

private:
	void write(const char *file, uint32_t width)
	{
		const std::vector<uint8_t> bytes =
		    ZTgen1Samples::cameraFile(
		        {file, "Zentrel", "bench", width, kHeight, 8, 0, 1, false})
		        .Build();
		std::ofstream(mDir + "/" + file, std::ios::binary)
		    .write(reinterpret_cast<const char *>(bytes.data()),
		           std::streamsize(bytes.size()));
	}
	std::string mName, mDir;
};

// One frame from each of `boards`: emitted, waited for, taken.
bool nextFrames(std::initializer_list<std::pair<unsigned, tCIp>> boards, tCIU8 **frame)
{
	for (const auto &[node, h] : boards)
		if (ZTSimEmitFrames(node, 1) != 0)
			return false;
	tCIU32 id = 0;
	for (const auto &[node, h] : boards)
		if (CiWaitNextUndeliveredFrame(h, -1) != kCIEnoErr ||
		    CiGetOldestNotDeliveredFrame(h, &id, frame) != kCIEnoErr)
			return false;
	return true;
}

template <typename tNext> void run(benchmark::State &state, tNext next)
{
	tCIU8 *frame = nullptr;
	// Every buffer once before timing: first-touch page faults are no part of a frame.
	for (uint32_t b = 0; b < kBuffers; b++)
		if (!next(&frame)) {
			state.SkipWithError("no frame");
			return;
		}
	for (auto _ : state) {
		if (!next(&frame)) {
			state.SkipWithError("delivery failed");
			break;
		}
		benchmark::DoNotOptimize(frame[0]);
	}
	state.counters["frames/s"] =
	    benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SplitPair(benchmark::State &state)
{
	cSplitSet set(state);
	if (!set.ok)
		return;
	tCIp real = set.handles[kReal], a = set.handles[kA], b = set.handles[kB];
	if (CiSetupSplitDMA(real, a, 0, kHalf, 0, kHeight, b, 0, kHalf, 0, kHeight, kBuffers, 1) !=
	        kCIEnoErr ||
	    CiAqStart(a, 0) != kCIEnoErr || CiAqStart(b, 0) != kCIEnoErr) {
		state.SkipWithError("cannot set up the split pair");
		return;
	}
	run(state, [&](tCIU8 **frame) { return nextFrames({{kA, a}, {kB, b}}, frame); });
	CiSetupSplitDMA(real, a, 0, 0, 0, 0, b, 0, 0, 0, 0, 0, 1);
}
BENCHMARK(BM_SplitPair);

void BM_OneBoardWholeFrame(benchmark::State &state)
{
	cSplitSet set(state);
	if (!set.ok)
		return;
	tCIp real = set.handles[kReal];
	std::vector<uint8_t> memory(uint64_t(kBuffers) * kWidth * kHeight + 4096);
	tCIU8 *aligned = memory.data() + (4096 - uintptr_t(memory.data()) % 4096) % 4096;
	tCIU32 count = 0;
	tCIU8 **frames = nullptr;
	if (CiUserBuffConfigure(real, kBuffers, aligned, uint64_t(kBuffers) * kWidth * kHeight, 0,
	                        0, 0, 0) != kCIEnoErr ||
	    CiMapFrameBuffers(real, 0, &count, &frames) != kCIEnoErr ||
	    CiAqStart(real, 0) != kCIEnoErr) {
		state.SkipWithError("cannot set up the whole-frame board");
		return;
	}
	run(state, [&](tCIU8 **frame) { return nextFrames({{kReal, real}}, frame); });
}
BENCHMARK(BM_OneBoardWholeFrame);

} // namespace

int main(int argc, char **argv)
{
	// At least half the whole-frame board's frames per second: at most twice its time.
	return ZTbenchMain(argc, argv, {{"BM_SplitPair", "BM_OneBoardWholeFrame", 2.0}}, 9);
}
