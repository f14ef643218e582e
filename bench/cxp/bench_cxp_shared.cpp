// One CoaXPress board's control channel shared by four processes against one opener alone, in
// real time: the board's time per register access (all accesses over the wall time from the
// start to the last process's end) and the CPU time per access (every process's own), each
// as the ratio of four processes to one, in alternating rounds of the same run.
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "ZTbenchRatio.h"
#include "ZTci.h"
#include "ZTsim.h"
#include "board/core/ZTciLibBasePriv.h"

namespace
{

constexpr unsigned kNode = 6;    // the default set's Hollis board, its camera on host link 0
constexpr int kAccesses = 3000;  // a round's, split among its processes
constexpr int kRounds = 7;       // of each side, alternating
constexpr tCIU32 kWordAt = 0x6000;
// Accesses a process makes before it is counted: enough that its requests have gone once round
// the simulated driver's request log, whose pages each new process touches for the first time.
constexpr int kWarmAccesses = 400;

double seconds(clockid_t clock)
{
	timespec t{};
	clock_gettime(clock, &t);
	return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

int quiet(unsigned, unsigned, const char *, const char *)
{
	return 0;
}

// What each process of a round counts, in memory the parent shares with them.
struct tTally {
	double cpu = 0, endSeconds = 0;
	int accesses = 0, failed = 0;
};
struct tShared {
	std::atomic<int> ready{0}, go{0};
	tTally tallies[4]; // a round has at most four processes
};

// One process: opens the board and makes its first accesses (what a process's first calls cost
// once, its pages touched, is no access's), says it is ready, waits for the go, then writes and
// reads its own word `count` times and counts its CPU time and when it ended.
void accessor(tShared &shared, unsigned index, int count)
{
	tTally &t = shared.tallies[index];
	tCIp h = nullptr;
	tCIU32 first = 0;
	if (CiVFGopen(kNode, 1, &h) != kCIEnoErr)
		t.failed = 1;
	for (int k = 0; k < kWarmAccesses && !t.failed; ++k)
		if (CiCXPreadReg(h, 0, kWordAt + 4 * index, &first) != kCIEnoErr)
			t.failed = 1;
	++shared.ready;
	while (!shared.go)
		usleep(100);
	if (t.failed || shared.go < 0)
		return;
	const double start = seconds(CLOCK_PROCESS_CPUTIME_ID);
	const tCIU32 at = kWordAt + 4 * index;
	for (int k = 0; k < count; k += 2) {
		tCIU32 v = 0;
		if (CiCXPwriteReg(h, 0, at, tCIU32(k)) != kCIEnoErr ||
		    CiCXPreadReg(h, 0, at, &v) != kCIEnoErr || v != tCIU32(k))
			++t.failed;
		t.accesses += 2;
	}
	t.cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) - start;
	t.endSeconds = seconds(CLOCK_MONOTONIC);
	CiVFGclose(h);
}

struct tRound {
	double wallPerAccess = 0, cpuPerAccess = 0;
	bool ok = false;
};

// `processes` processes share kAccesses: the wall time from the go to the last one's end.
tRound round(unsigned processes)
{
	tRound r;
	void *memory = mmap(nullptr, sizeof(tShared), PROT_READ | PROT_WRITE,
	                    MAP_SHARED | MAP_ANONYMOUS, -1, 0);
	if (memory == MAP_FAILED)
		return r;
	tShared &shared = *new (memory) tShared;
	std::vector<pid_t> children;
	for (unsigned i = 0; i < processes; i++) {
		const pid_t pid = fork();
		if (pid == 0) {
			accessor(shared, i, kAccesses / int(processes));
			_exit(0);
		}
		if (pid > 0)
			children.push_back(pid);
	}
	bool ok = children.size() == processes;
	for (int k = 0; ok && shared.ready < int(processes) && k < 60000; ++k)
		usleep(1000);
	ok = ok && shared.ready == int(processes);
	const double start = seconds(CLOCK_MONOTONIC);
	shared.go = ok ? 1 : -1;
	for (pid_t pid : children)
		waitpid(pid, nullptr, 0);
	tTally sum;
	double end = start;
	for (unsigned i = 0; i < processes; i++) {
		const tTally &t = shared.tallies[i];
		sum.cpu += t.cpu;
		sum.accesses += t.accesses;
		sum.failed += t.failed;
		end = std::max(end, t.endSeconds);
	}
	munmap(memory, sizeof(tShared));
	r.ok = ok && sum.failed == 0 && sum.accesses > 0;
	if (r.ok) {
		r.wallPerAccess = (end - start) / sum.accesses;
		r.cpuPerAccess = sum.cpu / sum.accesses;
	}
	return r;
}

double median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v[v.size() / 2];
}

} // namespace

int main()
{
	ZTsetLogPush(quiet); // diagnostics are not measured
	const std::string name = "/ztsim-bench-cxp-shared-" + std::to_string(getpid());
	const int wiring[4] = {0, -1, -1, -1};
	if (ZTSimActivate("default-nocamera", name.c_str()) != 0 || ZTSimReset() != 0 ||
	    ZTSimCXPAttachCamera(kNode, nullptr, wiring) != 0) {
		std::fprintf(stderr, "bench_cxp_shared: cannot set up the simulated camera\n");
		return 1;
	}
	std::vector<double> walls, cpus, oneWall, fourWall, oneCpu, fourCpu;
	bool ok = true;
	for (int k = 0; k < kRounds && ok; ++k) {
		const tRound one = round(1), four = round(4);
		ok = one.ok && four.ok;
		if (!ok)
			break;
		oneWall.push_back(one.wallPerAccess);
		fourWall.push_back(four.wallPerAccess);
		oneCpu.push_back(one.cpuPerAccess);
		fourCpu.push_back(four.cpuPerAccess);
		walls.push_back(four.wallPerAccess / one.wallPerAccess);
		cpus.push_back(four.cpuPerAccess / one.cpuPerAccess);
	}
	ZTSimDeactivate();
	ZTSimDestroy(name.c_str());
	if (!ok) {
		std::fprintf(stderr, "bench_cxp_shared: an access failed\n");
		return 1;
	}
	// Four processes take turns on one channel: the board carries their accesses about as
	// fast as one opener's, at about its CPU time each.
	const tZTbenchRatio wallGoal{"board time per access", nullptr, 1.15, 0},
	                    cpuGoal{"CPU per access", nullptr, 1.3, 0};
	const double wall = median(walls), cpu = median(cpus);
	std::printf("board time per access, 4 processes / 1 = %.3f (%.1f / %.1f us, median of %d "
	            "rounds; goal <= 1.15): %s\n",
	            wall, median(fourWall) * 1e6, median(oneWall) * 1e6, kRounds,
	            ZTbenchVerdict(wall, wallGoal).c_str());
	std::printf("CPU per access, 4 processes / 1 = %.3f (%.1f / %.1f us, median of %d rounds; "
	            "goal <= 1.3): %s\n",
	            cpu, median(fourCpu) * 1e6, median(oneCpu) * 1e6, kRounds,
	            ZTbenchVerdict(cpu, cpuGoal).c_str());
	return wall <= wallGoal.limit && cpu <= cpuGoal.limit ? 0 : 1;
}
