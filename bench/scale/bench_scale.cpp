// N processes, each acquiring 1 MiB frames from its own node of an all-Orvik board set:
// free-running, the time per frame of each against one process alone; paced at 1 kHz per
// node, the frames lost and the errors, and the first wait after the start against the others.
#include "ZTsim.h"
#include "board/core/ZTciLibBase.h"
#include "board/core/ZTciLibBasePriv.h"
#include "board/core/ZTciLibBaseTools.h"
#include "board/core/ZTclock.h"
#include "ZTbenchRatio.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t kNodes = 16, kBuffers = 16, kWidth = 1024, kHeight = 1024;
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
	uint64_t firstWaitNs = 0, laterWaitNs = 0; // the first wait after the start, the median of the others
	int failed = 0;                            // set-up failed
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

// One process on `node`: sets up, says so on `ready`, starts when `go` says, acquires for
// `runNs` (emitting each frame itself when free-running) and reports on `ready`.
tTally acquire(unsigned node, bool paced, uint64_t runNs, int ready, int go)
{
	tTally t;
	ZTSimUsePlainRegisters(node, 1); // the core's bodies start no engine
	ZTSimSetFramePeriod(node, paced ? kPeriodNs : 0);
	cScaleVFG board(node);
	tZTbufferSetup s{kBuffers, 8, 1, kWidth, kHeight, 0, 0, 1, 0};
	tCIU32 count = 0;
	tCIU8 **frames = nullptr;
	if (board.VFGcirc() != 0 || board.ZTioctl(int(ZT_SET_DMA_FRAME_COUNT), &s) != 0 ||
	    board.MapFrameBuffers(0, &count, &frames) != 0 || count != kBuffers) {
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
	std::vector<uint64_t> waits;
	const uint64_t begin = now();
	uint32_t expected = 0;
	while (now() - begin < runNs) {
		if (!paced)
			ZTSimEmitFrames(node, 1);
		const uint64_t before = now();
		tCIRC rc = board.WaitNextUndeliveredFrame(1000);
		if (rc == 0)
			waits.push_back(now() - before);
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
		if (id > expected)
			t.lost += id - expected;
		expected = id + 1;
		t.frames++;
	}
	board.SetDriverState(1, 0);
	if (!waits.empty()) {
		t.firstWaitNs = waits.front();
		std::vector<uint64_t> later(waits.begin() + 1, waits.end());
		if (!later.empty()) {
			std::nth_element(later.begin(), later.begin() + later.size() / 2, later.end());
			t.laterWaitNs = later[later.size() / 2];
		}
	}
	return t;
}

// One round of `processes` processes on nodes 0, 1, ...: their tallies summed (waits as the
// worst first wait and the median of the medians), and the time it took.
tTally round(unsigned processes, bool paced, uint64_t runNs, double &seconds)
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
			const tTally t = acquire(i, paced, runNs, up[1], down[0]);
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
	const uint64_t begin = now();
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
		sum.failed |= t.failed;
		sum.firstWaitNs = std::max(sum.firstWaitNs, t.firstWaitNs);
		medians.push_back(t.laterWaitNs);
		close(fd);
	}
	seconds = double(now() - begin) / 1e9;
	for (int fd : goes)
		close(fd);
	for (pid_t pid : children)
		waitpid(pid, nullptr, 0);
	if (!medians.empty()) {
		std::nth_element(medians.begin(), medians.begin() + medians.size() / 2, medians.end());
		sum.laterWaitNs = medians[medians.size() / 2];
	}
	sum.failed |= !allReady;
	return sum;
}

struct tPacedResult {
	uint64_t lost = 0, errors = 0;
	double firstOverLater = 0;
};
std::map<unsigned, tPacedResult> gPaced;

// Free-running: the time per frame of each process (the run's time over its frames per
// process), the median of the rounds.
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
			double seconds = 0;
			const tTally t = round(processes, false, kFreeRunNs, seconds);
			if (t.failed || !t.frames) {
				state.SkipWithError("a process could not acquire");
				return;
			}
			errors += t.errors;
			perFrame.push_back(seconds * processes / double(t.frames));
		}
		std::sort(perFrame.begin(), perFrame.end());
		state.SetIterationTime(perFrame[perFrame.size() / 2]);
		state.counters["frames/s"] = double(processes) / perFrame[perFrame.size() / 2];
		state.counters["errors"] = double(errors);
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
			double seconds = 0;
			const tTally t = round(processes, true, kPacedRunNs, seconds);
			if (t.failed || !t.frames) {
				state.SkipWithError("a process could not acquire");
				return;
			}
			result.lost += t.lost;
			result.errors += t.errors;
			if (t.laterWaitNs)
				result.firstOverLater = std::max(
				    result.firstOverLater, double(t.firstWaitNs) / double(t.laterWaitNs));
			perFrame.push_back(seconds * processes / double(t.frames));
		}
		std::sort(perFrame.begin(), perFrame.end());
		state.SetIterationTime(perFrame[perFrame.size() / 2]);
		state.counters["lost"] = double(result.lost);
		state.counters["errors"] = double(result.errors);
		state.counters["first/later wait"] = result.firstOverLater;
		gPaced[processes] = result;
	}
}
BENCHMARK(BM_Paced)
    ->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
	ZTsetLogPush(quiet); // diagnostics are not what is measured
	// N processes deliver at least 0.8 x N x one process: each one's time per frame at most
	// 1.25 x that of one process alone. The others are the curve.
	const int rc =
	    ZTbenchMain(argc, argv,
	                {{"BM_FreeRunning/2/iterations:1/manual_time",
	                  "BM_FreeRunning/1/iterations:1/manual_time", 0},
	                 {"BM_FreeRunning/4/iterations:1/manual_time",
	                  "BM_FreeRunning/1/iterations:1/manual_time", 0},
	                 {"BM_FreeRunning/8/iterations:1/manual_time",
	                  "BM_FreeRunning/1/iterations:1/manual_time", 1.25},
	                 {"BM_FreeRunning/16/iterations:1/manual_time",
	                  "BM_FreeRunning/1/iterations:1/manual_time", 0}});
	for (const auto &[processes, r] : gPaced) {
		std::printf("paced %u x 1 kHz: %llu lost, %llu errors", processes,
		            (unsigned long long)r.lost, (unsigned long long)r.errors);
		if (processes == 8)
			std::printf(" (goal 0 and 0): %s", r.lost == 0 && r.errors == 0 ? "met" : "MISSED");
		std::printf("\n");
		std::printf("paced %u: first wait after the start / later wait = %.2f", processes,
		            r.firstOverLater);
		if (processes == 1)
			std::printf(" (goal <= 2.00): %s", r.firstOverLater <= 2.0 ? "met" : "MISSED");
		std::printf("\n");
	}
	ZTsetLogPush(nullptr);
	return rc;
}
