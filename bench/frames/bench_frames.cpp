// Frame delivery through the board object on the simulator: per frame, end to end, and what to compare with.
#include "ZTsim.h"
#include "board/core/ZTciLibBase.h"
#include "board/core/ZTciLibBasePriv.h"
#include "board/core/ZTciLibBaseTools.h"
#include "board/core/ZTdeviceSeam.h"
#include "ZTbenchRatio.h"

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr unsigned kNode = 8;  // Orvik: second-generation DMA
constexpr uint32_t kBuffers = 4;
constexpr uint32_t kWidth = 1024;

// The core's bodies on one node, set up as a second-generation DMA engine.
class cBenchVFG : public cZTVFGtool {
public:
	cBenchVFG() : cZTVFGtool(kNode, 1)
	{
		mIntOpt[kZTioDMAgen] = 2;
		mIntOpt[kZTioGen2] = 1;
	}
};

int quiet(unsigned, unsigned, const char *, const char *) { return 0; }

// A simulated board set attached for one benchmark, with a board whose buffers are mapped.
class cBench {
public:
	explicit cBench(benchmark::State &state, uint32_t height)
		: mName("/ztsim-bench-frames-" + std::to_string(getpid()))
	{
		ZTsetLogPush(quiet);  // diagnostics are not what is measured
		if (ZTSimActivate("default", mName.c_str()) != 0 || ZTSimReset() != 0) {
			state.SkipWithError("cannot attach the default board set");
			return;
		}
		ZTSimSetFramePeriod(kNode, 0);
		ZTSimUsePlainRegisters(kNode, 1);  // the core's bodies start no engine
		board = std::make_unique<cBenchVFG>();
		tZTbufferSetup s{kBuffers, 8, 1, kWidth, height, 0, 0, 1, 0};
		tCIU32 count = 0;
		if (board->VFGcirc() != 0 || board->ZTioctl(int(ZT_SET_DMA_FRAME_COUNT), &s) != 0 ||
		    board->MapFrameBuffers(0, &count, &frames) != 0 || board->SetDriverState(4, 0) != 0) {
			state.SkipWithError("cannot set up the simulated board");
			board.reset();
		}
	}
	~cBench()
	{
		board.reset();
		ZTSimDeactivate();
		ZTSimDestroy(mName.c_str());
		ZTsetLogPush(nullptr);
	}
	std::unique_ptr<cBenchVFG> board;
	tCIU8 **frames = nullptr;

private:
	std::string mName;
};

// Wait plus oldest-frame hand-out, with the frames already captured (idle, so none is overrun).
void BM_DeliverCapturedFrame(benchmark::State &state)
{
	cBench bench(state, 16);
	if (!bench.board)
		return;
	ZTSimSetStateBits(kNode, 1, 0xF);
	ZTSimSetCounter(kNode, kZTicEOF, 0x7FFFFFFF);
	bench.board->ResetDelivered(0);
	tCIU32 id = 0;
	tCIU8 *frame = nullptr;
	for (auto _ : state) {
		if (bench.board->WaitNextUndeliveredFrame(-1) != 0 || bench.board->GetOldestNotDeliveredFrame(&id, &frame) != 0) {
			state.SkipWithError("delivery failed");
			break;
		}
		benchmark::DoNotOptimize(frame);
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeliverCapturedFrame);

// One dynamic-status request through the board's request layer and the seam.
void BM_StatusRequest(benchmark::State &state)
{
	cBench bench(state, 16);
	if (!bench.board)
		return;
	tZTstatusDynamic status{};
	for (auto _ : state) {
		bench.board->ZTioctl(int(ZT_GET_STATUS_DYNAMIC), &status);
		benchmark::DoNotOptimize(status.stateWord);
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StatusRequest);

// End to end: the simulator captures a frame, the board waits for it and hands it out.
void BM_EndToEnd(benchmark::State &state)
{
	const uint32_t height = uint32_t(state.range(0)) / kWidth;
	cBench bench(state, height);
	if (!bench.board)
		return;
	tCIU32 id = 0;
	tCIU8 *frame = nullptr;
	// Every buffer once before timing, through both maps: first-touch page faults are no
	// part of delivering a frame.
	for (uint32_t b = 0; b < kBuffers; b++) {
		ZTSimEmitFrames(kNode, 1);
		if (bench.board->WaitNextUndeliveredFrame(-1) != 0 || bench.board->GetOldestNotDeliveredFrame(&id, &frame) != 0) {
			state.SkipWithError("delivery failed");
			return;
		}
		for (uint64_t at = 0; at < uint64_t(state.range(0)); at += 4096)
			benchmark::DoNotOptimize(frame[at]);
	}
	for (auto _ : state) {
		ZTSimEmitFrames(kNode, 1);
		if (bench.board->WaitNextUndeliveredFrame(-1) != 0 || bench.board->GetOldestNotDeliveredFrame(&id, &frame) != 0) {
			state.SkipWithError("delivery failed");
			break;
		}
		benchmark::DoNotOptimize(frame[0]);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
	state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EndToEnd)->Arg(1 << 20)->Arg(16 << 20);

// A copy of the same bytes into a ring of the same number of buffers.
void BM_Memcpy(benchmark::State &state)
{
	const size_t bytes = size_t(state.range(0));
	std::vector<uint8_t> source(bytes, 0x5A), ring(bytes * kBuffers);
	uint32_t i = 0;
	for (auto _ : state) {
		std::memcpy(ring.data() + size_t(i++ % kBuffers) * bytes, source.data(), bytes);
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
	state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Memcpy)->Arg(1 << 20)->Arg(16 << 20);

} // namespace

int main(int argc, char **argv)
{
	return ZTbenchMain(argc, argv,
	                   {{"BM_EndToEnd/1048576", "BM_Memcpy/1048576", 0},
	                    {"BM_EndToEnd/16777216", "BM_Memcpy/16777216", 0}});
}
