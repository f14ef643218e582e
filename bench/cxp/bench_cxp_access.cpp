// Camera register and block reads over the simulated control channel, against a raw register
// request on the same node in the same run.
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "ZTbenchRatio.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ZTsim.h"
#include "board/core/ZTciLibBasePriv.h"
#include "board/cxp/ZTciCXPfieldTables.h"
#include "board/cxp/ZTciLibCXP1.h"

namespace
{

constexpr unsigned kNode = 6; // the default set's Hollis board, its camera on host link 0
constexpr tCIU32 kVendor = 0x6000;
constexpr tCIU32 kBlock = 64 * 1024;

using tClock = std::chrono::steady_clock;

class cBenchCXP : public virtual cZTVFG, public cZTVFGCXP1
{
public:
	// As a family leaves it: the Hollis map in place and the feature's fields resolved.
	cBenchCXP(unsigned index, unsigned flags) : cZTVFG(index, flags), cZTVFGCXP1(index, flags)
	{
		FieldInitCXP1();
	}
	tCIRC DoParseCamFile(char *, tCItypedData **) override { return kCIEnotImplemented; }
	const tRegFieldStruct *GetRegFieldStruct() override { return sHlsCXP_map().fieldStruct; }
	int GetRegFieldCount() override { return sHlsCXP_map().fieldCount; }
	tCIU32 *GetActiveRegList() override { return sHlsCXP_map().activeReg; }
};

int quiet(unsigned, unsigned, const char *, const char *)
{
	return 0;
}

// The default board set without its cameras, the built-in camera attached on the Hollis board's
// host link 0, and a board object with write access on it; taken down at the end of each
// benchmark.
struct tBench {
	std::string name = "/ztsim-bench-cxp-" + std::to_string(getpid());
	std::unique_ptr<cBenchCXP> board;
	const char *error = nullptr;

	explicit tBench(bool virtualTime)
	{
		ZTsetLogPush(quiet); // diagnostics are not measured
		const int wiring[4] = {0, -1, -1, -1};
		if (ZTSimActivate("default-nocamera", name.c_str()) != 0 || ZTSimReset() != 0 ||
		    ZTSimCXPAttachCamera(kNode, nullptr, wiring) != 0 ||
		    ZTSimUseVirtualTime(virtualTime) != 0) {
			error = "cannot set up the simulated camera";
			return;
		}
		board = std::make_unique<cBenchCXP>(kNode, 1);
		if (board->VFGcirc() != kCIEnoErr)
			error = "cannot open the board";
	}
	~tBench()
	{
		board.reset();
		ZTSimUseVirtualTime(0);
		ZTSimDeactivate();
		ZTSimDestroy(name.c_str());
		ZTsetLogPush(nullptr);
	}
};

// Thread CPU seconds: in virtual time the cost of a call is its work, whatever else the
// machine runs.
double cpuSeconds()
{
	timespec t{};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
	return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Each iteration runs `op` kBatch times and counts the CPU time of one call, so a run's
// minimum time counts kBatch times over: kMinTime of it is a second of calls.
constexpr int kBatch = 50;
constexpr double kMinTime = 1.0 / kBatch;
template <typename tOp> void perCallCpu(benchmark::State &state, tOp op)
{
	for (auto _ : state) {
		const double start = cpuSeconds();
		for (int k = 0; k < kBatch; ++k)
			op();
		state.SetIterationTime((cpuSeconds() - start) / kBatch);
	}
}

// The baseline: one raw register request, CXP_VER of host link 0.
void BM_RawRegisterRequest(benchmark::State &state)
{
	tBench bench(true);
	if (bench.error) {
		state.SkipWithError(bench.error);
		return;
	}
	tCIU32 v = 0;
	perCallCpu(state, [&] { bench.board->RegPeek(119, &v); });
	benchmark::DoNotOptimize(v);
}
BENCHMARK(BM_RawRegisterRequest)->UseManualTime()->MinTime(kMinTime);

// The same request in real time, the baseline of the real-time block read.
void BM_RawRegisterRequestRealTime(benchmark::State &state)
{
	tBench bench(false);
	if (bench.error) {
		state.SkipWithError(bench.error);
		return;
	}
	tCIU32 v = 0;
	for (auto _ : state)
		bench.board->RegPeek(119, &v);
	benchmark::DoNotOptimize(v);
}
BENCHMARK(BM_RawRegisterRequestRealTime);

// In virtual time the waits cost nothing: what is left is the requests and the work around them.
void BM_CXPreadRegVirtualTime(benchmark::State &state)
{
	tBench bench(true);
	if (bench.error) {
		state.SkipWithError(bench.error);
		return;
	}
	cBenchCXP &b = *bench.board;
	tCIU32 v = 0;
	if (b.CXPreadReg(0, kVendor, &v) != kCIEnoErr) {
		state.SkipWithError("the register read fails");
		return;
	}
	ZTSimRequestLogClear();
	b.CXPreadReg(0, kVendor, &v);
	state.counters["driver_requests_per_read"] = ZTSimRequestLogCount();
	perCallCpu(state, [&] { b.CXPreadReg(0, kVendor, &v); });
	benchmark::DoNotOptimize(v);
}
BENCHMARK(BM_CXPreadRegVirtualTime)->UseManualTime()->MinTime(kMinTime);

// In real time, with the camera's 20 us latency and every wait of the channel slept for.
void BM_CXPreadData64KiBRealTime(benchmark::State &state)
{
	tBench bench(false);
	if (bench.error) {
		state.SkipWithError(bench.error);
		return;
	}
	cBenchCXP &b = *bench.board;
	std::vector<tCIU8> buffer(kBlock);
	tCIU32 n = 0;
	double worst = 0;
	for (auto _ : state) {
		const tClock::time_point start = tClock::now();
		const tCIRC rc = b.CXPreadData(0, kVendor, buffer.data(), kBlock, &n);
		const double took = std::chrono::duration<double>(tClock::now() - start).count();
		state.SetIterationTime(took);
		worst = std::max(worst, took);
		if (rc != kCIEnoErr || n != kBlock) {
			state.SkipWithError("the block read fails");
			return;
		}
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
	state.counters["worst_seconds"] = worst;
}
BENCHMARK(BM_CXPreadData64KiBRealTime)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
	return ZTbenchMain(
	    argc, argv,
	    {
	        // A register read costs at most 40 raw requests (virtual time).
	        {"BM_CXPreadRegVirtualTime/min_time:0.020/manual_time",
	         "BM_RawRegisterRequest/min_time:0.020/manual_time", 40},
	        // A 64 KiB block read takes at most 0.5 s (real time).
	        {"BM_CXPreadData64KiBRealTime/iterations:8/manual_time", nullptr, 0.5},
	        {"BM_CXPreadData64KiBRealTime/iterations:8/manual_time",
	         "BM_RawRegisterRequestRealTime", 0},
	    });
}
