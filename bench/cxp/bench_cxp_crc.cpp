// The CoaXPress CRC over packets and a block, against zlib's crc32 of the same bytes in the same
// run.
#include <zlib.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "board/core/ZTciLibBasePriv.h"
#include "board/cxp/ZTciLibCXP1.h"

namespace
{

constexpr size_t kPacket = 256;
constexpr size_t kBlock = size_t(1) << 20;
// Below these the run fails: the word span over a block, the chained one-word step.
constexpr double kSpanFloor = 0.3;
constexpr double kStepFloor = 0.15;

// The words of a buffer and the big-endian bytes that carry them on the link.
struct tData {
	explicit tData(size_t bytes) : words(bytes / 4), wire(bytes)
	{
		uint32_t x = 0x2545F491u;
		for (size_t k = 0; k < words.size(); ++k) {
			x ^= x << 13;
			x ^= x >> 17;
			x ^= x << 5;
			words[k] = x;
			for (int b = 0; b < 4; ++b)
				wire[4 * k + size_t(b)] =
				    static_cast<unsigned char>(x >> (24 - 8 * b));
		}
	}
	std::vector<tCIU32> words;
	std::vector<unsigned char> wire;
};

// A device-less board object with the feature, for the step through its board slot.
class cBenchCXP : public virtual cZTVFG, public cZTVFGCXP1
{
public:
	cBenchCXP() : cZTVFG(0xFFFFFFFFu, 0), cZTVFGCXP1(0xFFFFFFFFu, 0) {}
	tCIRC DoParseCamFile(char *, tCItypedData **) override { return kCIEnotImplemented; }
};

int quiet(unsigned, unsigned, const char *, const char *)
{
	return 0;
}

cZTVFG &board()
{
	static const bool quieted = (ZTsetLogPush(quiet), true); // diagnostics are not measured
	static cBenchCXP made;
	(void)quieted;
	return made;
}

tCIU32 zlibPass(const tData &d)
{
	return tCIU32(crc32(0L, d.wire.data(), uInt(d.wire.size())));
}

tCIU32 spanPass(const tData &d)
{
	return cZTVFGCXP1::CXPCRCwords(0xFFFFFFFFu, d.words.data(), d.words.size());
}

// Each word waits for the register of the one before: the latency of the call.
tCIU32 stepPass(const tData &d)
{
	cZTVFG &b = board();
	tCIU32 crc = 0xFFFFFFFFu;
	for (tCIU32 w : d.words)
		crc = tCIU32(b.ZTCXPCRC(crc, w));
	return crc;
}

// Bytes per second of one pass, the best of seven timings of at least 5 ms each.
double rate(const tData &d, tCIU32 (*pass)(const tData &))
{
	using tClock = std::chrono::steady_clock;
	double best = 0;
	for (int round = 0; round < 7; ++round) {
		size_t passes = 0;
		const tClock::time_point start = tClock::now();
		double seconds = 0;
		do {
			benchmark::DoNotOptimize(pass(d));
			++passes;
			seconds = std::chrono::duration<double>(tClock::now() - start).count();
		} while (seconds < 0.005);
		best = std::max(best, double(passes * d.wire.size()) / seconds);
	}
	return best;
}

void run(benchmark::State &state, tCIU32 (*pass)(const tData &), double floor)
{
	const tData d(size_t(state.range(0)));
	for (auto _ : state)
		benchmark::DoNotOptimize(pass(d));
	state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
	if (pass != zlibPass && pass(d) != __builtin_bswap32(zlibPass(d) ^ 0xFFFFFFFFu)) {
		state.SkipWithError("the CRC differs from zlib's");
		return;
	}
	const double ratio = rate(d, pass) / rate(d, zlibPass);
	state.counters["ratio_to_zlib"] = ratio;
	if (d.wire.size() == kBlock && ratio < floor)
		state.SkipWithError("below its floor against zlib");
}

void BM_ZlibCrc32(benchmark::State &state)
{
	run(state, zlibPass, 0);
}
BENCHMARK(BM_ZlibCrc32)->Arg(kPacket)->Arg(kBlock);

void BM_CXPwordSpan(benchmark::State &state)
{
	run(state, spanPass, kSpanFloor);
}
BENCHMARK(BM_CXPwordSpan)->Arg(kPacket)->Arg(kBlock);

void BM_CXPchainedStep(benchmark::State &state)
{
	run(state, stepPass, kStepFloor);
}
BENCHMARK(BM_CXPchainedStep)->Arg(kPacket)->Arg(kBlock);

} // namespace
