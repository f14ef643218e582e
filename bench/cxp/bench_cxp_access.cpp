// Camera register and block reads over the simulated control channel, against a raw register
// request on the same node in the same run.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ZTsim.h"
#include "board/core/ZTciLibBasePriv.h"
#include "board/cxp/ZTciLibCXP1.h"

namespace
{

constexpr unsigned kNode = 6; // the default set's Hollis board, its camera on host link 0
constexpr tCIU32 kVendor = 0x6000;
constexpr tCIU32 kBlock = 64 * 1024;
// A register read may cost this many raw register requests (virtual time: waits are free).
constexpr double kMaxRequestsPerRead = 40;
// A 64 KiB block read in real time may take this long.
constexpr double kMaxBlockSeconds = 0.5;

using tClock = std::chrono::steady_clock;

class cBenchCXP : public virtual cZTVFG, public cZTVFGCXP1
{
public:
	cBenchCXP(unsigned index, unsigned flags) : cZTVFG(index, flags), cZTVFGCXP1(index, flags)
	{
	}
	tCIRC DoParseCamFile(char *, tCItypedData **) override { return kCIEnotImplemented; }
};

int quiet(unsigned, unsigned, const char *, const char *)
{
	return 0;
}

// The default board set with the built-in camera on the Hollis board's host link 0, and a
// board object with write access on it; taken down at the end of each benchmark.
struct tBench {
	std::string name = "/ztsim-bench-cxp-" + std::to_string(getpid());
	std::unique_ptr<cBenchCXP> board;
	const char *error = nullptr;

	explicit tBench(bool virtualTime)
	{
		ZTsetLogPush(quiet); // diagnostics are not measured
		const int wiring[4] = {0, -1, -1, -1};
		if (ZTSimActivate("default", name.c_str()) != 0 || ZTSimReset() != 0 ||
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

// Seconds per call of `op`, the best of five rounds of `calls` calls.
template <typename tOp> double bestSeconds(int calls, tOp op)
{
	double best = 1e9;
	for (int round = 0; round < 5; ++round) {
		const tClock::time_point start = tClock::now();
		for (int k = 0; k < calls; ++k)
			op();
		best = std::min(best, std::chrono::duration<double>(tClock::now() - start).count() /
		                          calls);
	}
	return best;
}

// A raw register request: CXP_VER of host link 0.
double rawRequestSeconds(cZTVFG &b)
{
	tCIU32 v = 0;
	const double s = bestSeconds(2000, [&] { b.RegPeek(119, &v); });
	benchmark::DoNotOptimize(v);
	return s;
}

void BM_RawRegisterRequest(benchmark::State &state)
{
	tBench bench(true);
	if (bench.error) {
		state.SkipWithError(bench.error);
		return;
	}
	tCIU32 v = 0;
	for (auto _ : state)
		bench.board->RegPeek(119, &v);
	benchmark::DoNotOptimize(v);
}
BENCHMARK(BM_RawRegisterRequest);

// In virtual time the waits cost nothing: what is left is the requests and the work around them.
void BM_CXPreadRegVirtualTime(benchmark::State &state)
{
	tBench bench(true);
	if (bench.error) {
		state.SkipWithError(bench.error);
		return;
	}
	cBenchCXP &b = *bench.board;
	const double raw = rawRequestSeconds(b);
	tCIU32 v = 0;
	if (b.CXPreadReg(0, kVendor, &v) != kCIEnoErr) {
		state.SkipWithError("the register read fails");
		return;
	}
	ZTSimRequestLogClear();
	b.CXPreadReg(0, kVendor, &v);
	const int requests = ZTSimRequestLogCount();
	const double perRead = bestSeconds(200, [&] { b.CXPreadReg(0, kVendor, &v); });

	for (auto _ : state)
		b.CXPreadReg(0, kVendor, &v);
	benchmark::DoNotOptimize(v);
	const double ratio = perRead / raw;
	state.counters["raw_requests_per_read"] = ratio;
	state.counters["driver_requests_per_read"] = requests;
	if (ratio > kMaxRequestsPerRead)
		state.SkipWithError("a register read costs more than 40 raw requests");
}
BENCHMARK(BM_CXPreadRegVirtualTime);

// In real time, with the camera's 20 us latency and every wait of the channel slept for.
void BM_CXPreadData64KiBRealTime(benchmark::State &state)
{
	tBench bench(false);
	if (bench.error) {
		state.SkipWithError(bench.error);
		return;
	}
	cBenchCXP &b = *bench.board;
	const double raw = rawRequestSeconds(b);
	std::vector<tCIU8> buffer(kBlock);
	tCIU32 n = 0;
	double worst = 0;
	for (auto _ : state) {
		const tClock::time_point start = tClock::now();
		const tCIRC rc = b.CXPreadData(0, kVendor, buffer.data(), kBlock, &n);
		worst =
		    std::max(worst, std::chrono::duration<double>(tClock::now() - start).count());
		if (rc != kCIEnoErr || n != kBlock) {
			state.SkipWithError("the block read fails");
			return;
		}
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
	state.counters["worst_seconds"] = worst;
	state.counters["raw_requests_per_block"] = worst / raw;
	if (worst > kMaxBlockSeconds)
		state.SkipWithError("a 64 KiB block read takes longer than 0.5 s");
}
BENCHMARK(BM_CXPreadData64KiBRealTime)->Unit(benchmark::kMillisecond);

} // namespace
