// First-generation frames end to end on the simulator: a Pilar initialised from its camera file,
// driver buffers, CiAqStart, then per frame the wait and the oldest frame, against the board
// core's own delivery path (no family) over frames of the same size in the same run.
#include "ZTbenchRatio.h"
#include "ZTci.h"
#include "ZTsim.h"
#include "board/core/ZTciLibBase.h"
#include "board/core/ZTciLibBasePriv.h"
#include "board/core/ZTciLibBaseTools.h"
#include "board/core/ZTdeviceSeam.h"
#include "tools/ztm52/ZTgen1Samples.h"

#include <stdlib.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace
{

constexpr unsigned kPilar = 0, kOrvik = 8;
constexpr uint32_t kBuffers = 4, kWidth = 1024, kHeight = 1024; // 1 MB frames

int quiet(unsigned, unsigned, const char *, const char *)
{
	return 0;
}

// The default board set attached for one benchmark.
class cSimSet
{
public:
	explicit cSimSet(benchmark::State &state)
	    : mName("/ztsim-bench-gen1-" + std::to_string(getpid()))
	{
		ZTsetLogPush(quiet); // diagnostics are not what is measured
		ok = ZTSimActivate("default", mName.c_str()) == 0 && ZTSimReset() == 0;
		if (!ok)
			state.SkipWithError("cannot attach the default board set");
	}
	~cSimSet()
	{
		ZTSimDeactivate();
		ZTSimDestroy(mName.c_str());
		ZTsetLogPush(nullptr);
	}
	bool ok = false;

private:
	std::string mName;
};

// An install directory with a 1024 x 1024 x 8 camera file, the Pilar's configuration and its
// firmware.
class cInstallDir
{
public:
	cInstallDir()
	{
		char pattern[] = "/tmp/zt-bench-gen1-XXXXXX";
		if (!mkdtemp(pattern))
			return;
		path = pattern;
		ZTgen1Samples::tCamera c = {"cam.m52", "Zentrel", "bench area", kWidth, kHeight, 8,
		                            0,         1,         false};
		const std::vector<uint8_t> camera = ZTgen1Samples::cameraFile(c).Build();
		std::ofstream(path + "/cam.m52", std::ios::binary)
		    .write(reinterpret_cast<const char *>(camera.data()),
		           std::streamsize(camera.size()));
		std::ofstream(path + "/cfgPilar.0.0") << "CameraFile cam.m52\nFrameBuffers 4\n";
		for (const auto &[name, text] : ZTgen1Samples::firmwareFiles())
			std::ofstream(path + "/" + name, std::ios::binary) << text;
		setenv("ZENTREL_INSTALL_DIRS", path.c_str(), 1);
	}
	~cInstallDir()
	{
		unsetenv("ZENTREL_INSTALL_DIRS");
		if (!path.empty())
			std::filesystem::remove_all(path);
	}
	std::string path;
};

// Every buffer taken once before timing: first-touch page faults are no part of delivering.
template <typename tNext> bool warm(tNext next)
{
	for (uint32_t b = 0; b < kBuffers; b++) {
		tCIU8 *frame = nullptr;
		if (!next(&frame))
			return false;
		for (uint64_t at = 0; at < uint64_t(kWidth) * kHeight; at += 4096)
			benchmark::DoNotOptimize(frame[at]);
	}
	return true;
}

void BM_Gen1EndToEnd(benchmark::State &state)
{
	cSimSet sim(state);
	cInstallDir install;
	if (!sim.ok)
		return;
	ZTSimSetFramePeriod(kPilar, 0);
	ZTSimGen1SetCamera(kPilar, kWidth, kHeight, 8, 0);
	tCIp h = nullptr;
	tCIU32 count = 0;
	tCIU8 **buffers = nullptr;
	if (CiVFGopen(kPilar, 3, &h) != kCIEnoErr || CiVFGinitialize(h, nullptr) != kCIEnoErr ||
	    CiDrvrBuffConfigure(h, kBuffers, 0, 0, 0, 0) != kCIEnoErr ||
	    CiMapFrameBuffers(h, 0, &count, &buffers) != kCIEnoErr ||
	    CiAqStart(h, 0) != kCIEnoErr) {
		state.SkipWithError("cannot set up the Pilar");
		if (h)
			CiVFGclose(h);
		return;
	}
	tCIU32 id = 0;
	auto next = [&](tCIU8 **frame) {
		ZTSimEmitFrames(kPilar, 1);
		return CiWaitNextUndeliveredFrame(h, -1) == kCIEnoErr &&
		       CiGetOldestNotDeliveredFrame(h, &id, frame) == kCIEnoErr;
	};
	if (!warm(next)) {
		state.SkipWithError("no frame from the Pilar");
	} else {
		tCIU8 *frame = nullptr;
		for (auto _ : state) {
			if (!next(&frame)) {
				state.SkipWithError("delivery failed");
				break;
			}
			benchmark::DoNotOptimize(frame[0]);
		}
	}
	state.counters["frames/s"] =
	    benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
	CiAqAbort(h);
	CiUnmapFrameBuffers(h);
	CiVFGclose(h);
}
BENCHMARK(BM_Gen1EndToEnd);

// The core's bodies on a node of plain registers: the delivery path without any family.
class cCoreVFG : public cZTVFGtool
{
public:
	cCoreVFG() : cZTVFGtool(kOrvik, 1)
	{
		mIntOpt[kZTioDMAgen] = 2;
		mIntOpt[kZTioGen2] = 1;
	}
};

void BM_CoreEndToEnd(benchmark::State &state)
{
	cSimSet sim(state);
	if (!sim.ok)
		return;
	ZTSimSetFramePeriod(kOrvik, 0);
	ZTSimUsePlainRegisters(kOrvik, 1);
	auto board = std::make_unique<cCoreVFG>();
	tZTbufferSetup s{kBuffers, 8, 1, kWidth, kHeight, 0, 0, 1, 0};
	tCIU32 count = 0;
	tCIU8 **buffers = nullptr;
	if (board->VFGcirc() != 0 || board->ZTioctl(int(ZT_SET_DMA_FRAME_COUNT), &s) != 0 ||
	    board->MapFrameBuffers(0, &count, &buffers) != 0 || board->SetDriverState(4, 0) != 0) {
		state.SkipWithError("cannot set up the core's board");
		return;
	}
	tCIU32 id = 0;
	auto next = [&](tCIU8 **frame) {
		ZTSimEmitFrames(kOrvik, 1);
		return board->WaitNextUndeliveredFrame(-1) == 0 &&
		       board->GetOldestNotDeliveredFrame(&id, frame) == 0;
	};
	if (!warm(next)) {
		state.SkipWithError("no frame from the core's board");
		return;
	}
	tCIU8 *frame = nullptr;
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
BENCHMARK(BM_CoreEndToEnd);

} // namespace

int main(int argc, char **argv)
{
	// At least 0.9 of the core's frames per second: at most 1 / 0.9 of its time per frame.
	// The family's frames run the core's path and more, so the margin is kept on the more.
	return ZTbenchMain(argc, argv, {{"BM_Gen1EndToEnd", "BM_CoreEndToEnd", 1.0 / 0.9, 1.0}}, 9);
}
