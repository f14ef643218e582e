// N processes, each acquiring 1 MiB frames from its own node of an all-Orvik board set:
// free-running, the time per frame of each against one process alone, beside N processes that
// only write 1 MiB frames into a ring of their own, past the caches as the acquisition writes
// them (how far this machine's memory lets frame writing scale); paced at 1 kHz per node, the
// frames lost and the errors, and how late the first frame after the start is in hand against
// the later ones, beside N plain writers paced alike (how long this machine keeps a process
// from its frames).
#include "ZTsim.h"
#include "board/core/ZTciLibBase.h"
#include "board/core/ZTciLibBasePriv.h"
#include "board/core/ZTciLibBaseTools.h"
#include "base/ZTclock.h"
#include "ZTbenchRatio.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{

// Paced, a ring must outlast what the machine does: on a virtual machine eight plain writers
// paced at 1 kHz (BM_PlainPaced) are at times kept from their frames for more than 100 ms, and
// a run of shorter spells piles up as much, so a paced ring holds 256 ms (256 MiB a process).
// Free-running, frames are taken as they are made, and 64 buffers are as far past the caches.
constexpr uint32_t kNodes = 16, kFreeBuffers = 64, kPacedBuffers = 256;
constexpr uint32_t kWidth = 1024, kHeight = 1024;
constexpr uint64_t kPeriodNs = 1000000; // 1 kHz
constexpr uint64_t kFreeRunNs = 500000000, kPacedRunNs = 3000000000;
constexpr int kRounds = 3;

int quiet(unsigned, unsigned, const char *, const char *)
{
	return 0;
}

// The core's bodies on one node, set up as a second-generation DMA engine.
class cScaleVFG : public cZTVFGtool
{
public:
	explicit cScaleVFG(unsigned node) : cZTVFGtool(node, 1)
	{
		mIntOpt[kZTioDMAgen] = 2;
		mIntOpt[kZTioGen2] = 1;
	}
};

// What one process counted.
struct tTally {
	uint64_t frames = 0, lost = 0, errors = 0;
	// How late frames are in hand after they were due (paced): the first after the start, the
	// median of the others.
	uint64_t firstLateNs = 0, laterLateNs = 0;
	uint64_t longestGapNs = 0; // the longest time with no frame in hand (paced)
	uint64_t busyNs = 0;       // from the start of the acquisition (or the writes) to its end
	int failed = 0;            // set-up failed
};

// Sixteen nodes, two frame grabbers on each of eight Orvik boards, under a private name.
class cScaleSet
{
public:
	cScaleSet() : mName("/ztsim-bench-scale-" + std::to_string(getpid()))
	{
		mFile = "/tmp/zt-bench-scale-" + std::to_string(getpid()) + ".set";
		std::ofstream set(mFile);
		for (uint32_t i = 0; i < kNodes; i++)
			set << "video" << i << " zentrel board=" << i / 2 << " switch=" << i / 2
			    << " type=7 pci=0x802E config=0x0 fgbits=0x0 fg=" << i % 2
			    << " master=" << (i % 2 ? 0 : 1) << " bus=\"0000:" << 16 + i / 2
			    << ":00.0\" name=\"ORV-PC2-2xE, VFG" << i % 2 << "\"\n";
		set.close();
		ok = ZTSimActivate(mFile.c_str(), mName.c_str()) == 0 && ZTSimReset() == 0;
	}
	~cScaleSet()
	{
		ZTSimDeactivate();
		ZTSimDestroy(mName.c_str());
		std::remove(mFile.c_str());
	}
	bool ok = false;

private:
	std::string mName, mFile;
};

uint64_t now()
{
	return ZTclock::monotonicNs();
}

uint32_t ringOf(bool paced)
{
	return paced ? kPacedBuffers : kFreeBuffers;
}

// One process on `node`: sets up, says so on `ready`, starts when `go` says, acquires for
// `runNs` (emitting each frame itself when free-running) and reports on `ready`.
tTally acquire(unsigned node, bool paced, uint64_t runNs, int ready, int go)
{
	tTally t;
	ZTSimUsePlainRegisters(node, 1); // the core's bodies start no engine
	ZTSimSetFramePeriod(node, paced ? kPeriodNs : 0);
	cScaleVFG board(node);
	const uint32_t buffers = ringOf(paced);
	tZTbufferSetup s{buffers, 8, 1, kWidth, kHeight, 0, 0, 1, 0};
	tCIU32 count = 0;
	tCIU8 **frames = nullptr;
	if (board.VFGcirc() != 0 || board.ZTioctl(int(ZT_SET_DMA_FRAME_COUNT), &s) != 0 ||
	    board.MapFrameBuffers(0, &count, &frames) != 0 || count != buffers) {
		t.failed = 1;
		(void)!write(ready, "n", 1);
		return t;
	}
	// The ring is touched before timing, as a program that uses its buffers would have.
	for (uint32_t b = 0; b < count; b++)
		for (uint64_t at = 0; at < uint64_t(kWidth) * kHeight; at += 4096)
			benchmark::DoNotOptimize(frames[b][at]);
	(void)!write(ready, "r", 1);
	char start = 0;
	if (read(go, &start, 1) != 1) {
		t.failed = 1;
		return t;
	}
	// Each round counts its frames from 0.
	uint32_t clear = 0x400;
	if (board.ZTioctl(int(ZT_CLEAR_EVENTS), &clear) != 0 || board.ResetDelivered(0) != 0 ||
	    board.SetDriverState(4, 0) != 0) {
		t.failed = 1;
		return t;
	}
	std::vector<uint64_t> lates;
	bool firstSeen = false;
	const uint64_t begin = now();
	uint64_t lastInHand = begin;
	uint32_t expected = 0;
	while (now() - begin < runNs) {
		if (!paced)
			ZTSimEmitFrames(node, 1);
		tCIRC rc = board.WaitNextUndeliveredFrame(1000);
		tCIU32 id = 0;
		tCIU8 *frame = nullptr;
		if (rc == 0)
			rc = board.GetOldestNotDeliveredFrame(&id, &frame);
		if (rc != 0) {
			t.errors++;
			// Past an overrun, on from the newest frame (the gap counts as lost).
			tZTstatusDynamic d{};
			if (rc == kCIEdmaOverrunErr && board.ZTioctl(int(ZT_GET_STATUS_DYNAMIC), &d) == 0)
				board.ResetDelivered(d.counters[kZTicEOF]);
			continue;
		}
		benchmark::DoNotOptimize(frame[0]);
		if (paced) {
			// Frame f is due a period after frame f - 1, the first one a period after the start.
			const uint64_t due = begin + (uint64_t(id) + 1) * kPeriodNs, have = now();
			const uint64_t late = have > due ? have - due : 0;
			t.longestGapNs = std::max(t.longestGapNs, have - lastInHand);
			lastInHand = have;
			if (!firstSeen && id == 0)
				t.firstLateNs = late;
			else
				lates.push_back(late);
			firstSeen = true;
		}
		if (id > expected)
			t.lost += id - expected;
		expected = id + 1;
		t.frames++;
	}
	t.busyNs = now() - begin;
	board.SetDriverState(1, 0);
	if (!lates.empty()) {
		std::nth_element(lates.begin(), lates.begin() + lates.size() / 2, lates.end());
		t.laterLateNs = lates[lates.size() / 2];
	}
	return t;
}

// One round of `processes` processes, each running body(i, ready, go) for i = 0, 1, ...
// (acquire's protocol on the two pipes): their tallies summed (how late as the
// worst first frame and the median of the medians).
template <typename tBody> tTally round(unsigned processes, tBody body)
{
	std::vector<pid_t> children;
	std::vector<int> readies, goes;
	for (unsigned i = 0; i < processes; i++) {
		int up[2], down[2];
		if (pipe(up) != 0 || pipe(down) != 0)
			break;
		const pid_t pid = fork();
		if (pid == 0) {
			close(up[0]);
			close(down[1]);
			const tTally t = body(i, up[1], down[0]);
			(void)!write(up[1], &t, sizeof t);
			_exit(0);
		}
		close(up[1]);
		close(down[0]);
		children.push_back(pid);
		readies.push_back(up[0]);
		goes.push_back(down[1]);
	}
	tTally sum;
	bool allReady = children.size() == processes;
	for (int fd : readies) {
		char c = 0;
		allReady = read(fd, &c, 1) == 1 && c == 'r' && allReady;
	}
	for (int fd : goes)
		(void)!write(fd, allReady ? "g" : "x", 1);
	std::vector<uint64_t> medians;
	for (int fd : readies) {
		tTally t;
		if (read(fd, &t, sizeof t) != ssize_t(sizeof t))
			t.failed = 1;
		sum.frames += t.frames;
		sum.lost += t.lost;
		sum.errors += t.errors;
		sum.busyNs += t.busyNs;
		sum.failed |= t.failed;
		sum.firstLateNs = std::max(sum.firstLateNs, t.firstLateNs);
		sum.longestGapNs = std::max(sum.longestGapNs, t.longestGapNs);
		medians.push_back(t.laterLateNs);
		close(fd);
	}
	for (int fd : goes)
		close(fd);
	for (pid_t pid : children)
		waitpid(pid, nullptr, 0);
	if (!medians.empty()) {
		std::nth_element(medians.begin(), medians.begin() + medians.size() / 2, medians.end());
		sum.laterLateNs = medians[medians.size() / 2];
	}
	sum.failed |= !allReady;
	return sum;
}

struct tPacedResult {
	uint64_t lost = 0, errors = 0, longestGapNs = 0;
	double firstOverLater = 0;
	uint64_t firstLateNs = 0, laterLateNs = 0; // of the round that gave firstOverLater
};
std::map<unsigned, std::vector<tPacedResult>> gPaced, gPlainPaced; // every repetition's

// Per-frame times of every repetition, by process count.
std::map<unsigned, std::vector<double>> gFreeRunning, gPlainWrites;

double median(std::vector<double> v)
{
	if (v.empty())
		return 0;
	std::sort(v.begin(), v.end());
	return v[v.size() / 2];
}

// A frame of a plain writer, stored as the acquisition stores a frame into a ring this large:
// past the caches, which spares the reads of every line before its write. The ring comes from
// new, aligned for 16-byte stores, and a frame is whole 16-byte lines.
void plainFrame(uint8_t *dst, size_t bytes, uint8_t value)
{
#if defined(__SSE2__)
	const __m128i v = _mm_set1_epi8(char(value));
	auto *line = reinterpret_cast<__m128i *>(dst);
	for (size_t i = 0; i < bytes / 16; i++)
		_mm_stream_si128(line + i, v);
	_mm_sfence();
#else
	std::memset(dst, value, bytes);
#endif
}

// The machine's part, one process of it: 1 MiB frames written in turn into a ring of its own
// (as many buffers as the acquisition's), on acquire's pipes. Free-running, one after the other
// for a round's time; paced, a loop that sleeps to each 1 kHz tick and then writes every frame
// due by then, as a driver's ring fills: the longest time between two frames written, and the
// frames due more than a ring before they could be written (lost as the acquisition's would be).
tTally plainWrites(bool paced, int ready, int go)
{
	tTally t;
	const size_t frame = size_t(kWidth) * kHeight;
	static_assert(kWidth * kHeight % 16 == 0, "a frame is whole 16-byte lines");
	const uint32_t buffers = ringOf(paced);
	std::vector<uint8_t> ring(frame * buffers, 1);
	(void)!write(ready, "r", 1);
	char start = 0;
	if (read(go, &start, 1) != 1) {
		t.failed = 1;
		return t;
	}
	const uint64_t begin = now(), runNs = paced ? kPacedRunNs : kFreeRunNs;
	uint64_t last = begin, f = 0;
	for (uint64_t at = begin; at - begin < runNs; at = now()) {
		// Paced, frame f is due a period after frame f - 1; free-running, the next one at once.
		const uint64_t due = paced ? (at - begin) / kPeriodNs : f + 1;
		if (due - f > buffers) {
			t.lost += due - buffers - f;
			f = due - buffers;
		}
		for (; f < due; f++, t.frames++) {
			plainFrame(ring.data() + (f % buffers) * frame, frame, uint8_t(f & 0xFF));
			benchmark::ClobberMemory();
			if (paced) {
				const uint64_t done = now();
				t.longestGapNs = std::max(t.longestGapNs, done - last);
				last = done;
			}
		}
		if (paced) {
			const uint64_t next = begin + (due + 1) * kPeriodNs;
			const struct timespec until = {time_t(next / 1000000000u),
			                               long(next % 1000000000u)};
			clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
		}
	}
	t.busyNs = now() - begin;
	return t;
}

// `processes` processes of plain frame writes: the time per frame of each, the median of the
// rounds.
void BM_PlainFrameWrites(benchmark::State &state)
{
	const unsigned processes = unsigned(state.range(0));
	for (auto _ : state) {
		std::vector<double> perFrame;
		for (int r = 0; r < kRounds; r++) {
			const tTally t = round(
			    processes, [](unsigned, int ready, int go) { return plainWrites(false, ready, go); });
			if (t.failed || !t.frames) {
				state.SkipWithError("a process could not write");
				return;
			}
			perFrame.push_back(double(t.busyNs) / 1e9 / double(t.frames));
		}
		const double t = median(perFrame);
		state.SetIterationTime(t);
		gPlainWrites[processes].push_back(t);
	}
}
BENCHMARK(BM_PlainFrameWrites)
    ->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Free-running: the time per frame of each process (the time from its start over its frames,
// as the plain writes time theirs), the median of the rounds.
void BM_FreeRunning(benchmark::State &state)
{
	const unsigned processes = unsigned(state.range(0));
	cScaleSet set;
	if (!set.ok) {
		state.SkipWithError("cannot attach the board set");
		return;
	}
	for (auto _ : state) {
		std::vector<double> perFrame;
		uint64_t errors = 0;
		for (int r = 0; r < kRounds; r++) {
			const tTally t = round(processes, [](unsigned i, int ready, int go) {
				return acquire(i, false, kFreeRunNs, ready, go);
			});
			if (t.failed || !t.frames) {
				state.SkipWithError("a process could not acquire");
				return;
			}
			errors += t.errors;
			// Each process's own acquisition or writes, not their set-up or their start.
			perFrame.push_back(double(t.busyNs) / 1e9 / double(t.frames));
		}
		const double t = median(perFrame);
		state.SetIterationTime(t);
		state.counters["frames/s"] = double(processes) / t;
		state.counters["errors"] = double(errors);
		gFreeRunning[processes].push_back(t);
	}
}
BENCHMARK(BM_FreeRunning)
    ->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Paced at 1 kHz per node: frames lost and errors over the rounds, and the first wait after
// a start against the later ones (the worst of the rounds).
void BM_Paced(benchmark::State &state)
{
	const unsigned processes = unsigned(state.range(0));
	cScaleSet set;
	if (!set.ok) {
		state.SkipWithError("cannot attach the board set");
		return;
	}
	for (auto _ : state) {
		tPacedResult result;
		std::vector<double> perFrame;
		for (int r = 0; r < kRounds; r++) {
			const tTally t = round(processes, [](unsigned i, int ready, int go) {
				return acquire(i, true, kPacedRunNs, ready, go);
			});
			if (t.failed || !t.frames) {
				state.SkipWithError("a process could not acquire");
				return;
			}
			result.lost += t.lost;
			result.errors += t.errors;
			result.longestGapNs = std::max(result.longestGapNs, t.longestGapNs);
			if (t.laterLateNs &&
			    double(t.firstLateNs) / double(t.laterLateNs) >= result.firstOverLater) {
				result.firstOverLater = double(t.firstLateNs) / double(t.laterLateNs);
				result.firstLateNs = t.firstLateNs;
				result.laterLateNs = t.laterLateNs;
			}
			perFrame.push_back(double(t.busyNs) / 1e9 / double(t.frames));
		}
		state.SetIterationTime(median(perFrame));
		state.counters["lost"] = double(result.lost);
		state.counters["errors"] = double(result.errors);
		state.counters["first/later late"] = result.firstOverLater;
		gPaced[processes].push_back(result);
	}
}
BENCHMARK(BM_Paced)
    ->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// `processes` processes of plain paced writes: their frames lost and their longest time without
// a frame, over the rounds.
void BM_PlainPaced(benchmark::State &state)
{
	const unsigned processes = unsigned(state.range(0));
	for (auto _ : state) {
		tPacedResult result;
		std::vector<double> perFrame;
		for (int r = 0; r < kRounds; r++) {
			const tTally t = round(
			    processes, [](unsigned, int ready, int go) { return plainWrites(true, ready, go); });
			if (t.failed || !t.frames) {
				state.SkipWithError("a process could not write");
				return;
			}
			result.lost += t.lost;
			result.longestGapNs = std::max(result.longestGapNs, t.longestGapNs);
			perFrame.push_back(double(t.busyNs) / 1e9 / double(t.frames));
		}
		state.SetIterationTime(median(perFrame));
		state.counters["lost"] = double(result.lost);
		gPlainPaced[processes].push_back(result);
	}
}
BENCHMARK(BM_PlainPaced)
    ->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
	ZTsetLogPush(quiet); // diagnostics are not what is measured
	// The curves: each process's time per frame at N processes over one process alone, for the
	// acquisitions and for plain frame writes.
	int rc = ZTbenchMain(
	    argc, argv,
	    {{"BM_FreeRunning/2/iterations:1/manual_time", "BM_FreeRunning/1/iterations:1/manual_time", 0},
	     {"BM_FreeRunning/4/iterations:1/manual_time", "BM_FreeRunning/1/iterations:1/manual_time", 0},
	     {"BM_FreeRunning/8/iterations:1/manual_time", "BM_FreeRunning/1/iterations:1/manual_time", 0},
	     {"BM_FreeRunning/16/iterations:1/manual_time", "BM_FreeRunning/1/iterations:1/manual_time", 0},
	     {"BM_PlainFrameWrites/2/iterations:1/manual_time",
	      "BM_PlainFrameWrites/1/iterations:1/manual_time", 0},
	     {"BM_PlainFrameWrites/4/iterations:1/manual_time",
	      "BM_PlainFrameWrites/1/iterations:1/manual_time", 0},
	     {"BM_PlainFrameWrites/8/iterations:1/manual_time",
	      "BM_PlainFrameWrites/1/iterations:1/manual_time", 0},
	     {"BM_PlainFrameWrites/16/iterations:1/manual_time",
	      "BM_PlainFrameWrites/1/iterations:1/manual_time", 0}});
	// N processes deliver at least 0.8 x N x one process: each one's slow-down at N at most 1.25
	// (N = 8). Beside it, how far the machine lets N processes write frames at all: the
	// slow-down over that of plain frame writes, at most 1.25 too. The figures of a round have
	// their cases from that round (each ran once per round, in a shuffled order), and the
	// median of the rounds is judged.
	const std::vector<double> &one = gFreeRunning[1], &plainOne = gPlainWrites[1];
	for (const auto &[processes, times] : gFreeRunning) {
		if (processes == 1 || !gPlainWrites.count(processes))
			continue;
		const std::vector<double> &plain = gPlainWrites[processes];
		std::vector<double> slowDowns, plainSlowDowns, ratios;
		for (size_t r = 0; r < std::min({times.size(), one.size(), plain.size(), plainOne.size()});
		     r++) {
			if (one[r] <= 0 || plainOne[r] <= 0 || plain[r] <= 0)
				continue;
			slowDowns.push_back(times[r] / one[r]);
			plainSlowDowns.push_back(plain[r] / plainOne[r]);
			ratios.push_back(slowDowns.back() / plainSlowDowns.back());
		}
		if (ratios.empty())
			continue;
		const double slowDown = median(slowDowns), plainSlowDown = median(plainSlowDowns);
		const double ratio = median(ratios);
		// A line's end: its goal at N = 8, at most 1.25.
		const auto judge = [&](double figure) {
			if (processes == 8) {
				std::printf("; goal <= 1.25): %s\n",
				            ZTbenchVerdict(figure, {"free-running", nullptr, 1.25}).c_str());
				rc |= figure <= 1.25 ? 0 : 1;
			} else {
				std::printf(")\n");
			}
		};
		std::printf("free-running %u against one process: slow-down %.2f, so %.2f x N x one "
		            "process (median of the rounds",
		            processes, slowDown, 1 / slowDown);
		judge(slowDown);
		std::printf("free-running %u: slow-down %.2f, plain frame writes %.2f, acquisition over "
		            "the machine = %.2f (medians of the rounds",
		            processes, slowDown, plainSlowDown, ratio);
		judge(ratio);
	}
	// Paced: the frames lost and the errors of all repetitions, the median of their first over
	// later lateness.
	for (const auto &[processes, results] : gPaced) {
		tPacedResult r;
		std::vector<double> ratios, firsts, laters;
		for (const tPacedResult &one : results) {
			r.lost += one.lost;
			r.errors += one.errors;
			r.longestGapNs = std::max(r.longestGapNs, one.longestGapNs);
			ratios.push_back(one.firstOverLater);
			firsts.push_back(double(one.firstLateNs));
			laters.push_back(double(one.laterLateNs));
		}
		r.firstOverLater = median(ratios);
		// A ring holds kPacedBuffers periods: a process kept from its frames longer loses some.
		// The machine's own part: plain writers paced alike, as many side by side.
		const auto plainRuns = gPlainPaced.find(processes);
		tPacedResult plain;
		if (plainRuns != gPlainPaced.end())
			for (const tPacedResult &one : plainRuns->second) {
				plain.lost += one.lost;
				plain.longestGapNs = std::max(plain.longestGapNs, one.longestGapNs);
			}
		std::printf("paced %u x 1 kHz: %llu lost, %llu errors, at most %.1f ms without a frame",
		            processes, (unsigned long long)r.lost, (unsigned long long)r.errors,
		            double(r.longestGapNs) / 1e6);
		if (plainRuns != gPlainPaced.end())
			std::printf("; plain writers %llu lost, at most %.1f ms", (unsigned long long)plain.lost,
			            double(plain.longestGapNs) / 1e6);
		std::printf(" (the ring holds %u ms)", unsigned(kPacedBuffers * kPeriodNs / 1000000));
		if (processes == 8) {
			const bool met = r.lost == 0 && r.errors == 0;
			std::printf(" (goal 0 and 0): %s", met ? "met" : "MISSED");
			rc |= met ? 0 : 1;
		}
		std::printf("\n");
		std::printf("paced %u: how late the first frame is in hand / a later frame = %.2f "
		            "(%.0f us / %.0f us)",
		            processes, r.firstOverLater, median(firsts) / 1e3, median(laters) / 1e3);
		if (processes == 1) {
			std::printf(" (goal <= 2.00): %s",
			            ZTbenchVerdict(r.firstOverLater, {"first frame", nullptr, 2.0}).c_str());
			rc |= r.firstOverLater <= 2.0 ? 0 : 1;
		}
		std::printf("\n");
	}
	ZTsetLogPush(nullptr);
	return rc;
}
