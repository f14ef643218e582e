// One CoaXPress board's control channel shared by four processes against one opener alone, in
// real time: the board's time per register access (all accesses over the wall time from the
// start to the last process's end) and the CPU time per access (every process's own), each
// as the ratio of four processes to one, in alternating rounds of the same run.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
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

struct tTally {
	double cpu = 0;
	int accesses = 0, failed = 0;
};

// One process: opens the board and makes a first access (what a process's first call costs
// once, its pages touched, is no access's), says so on `ready`, waits for `go`, then writes
// and reads its own word `count` times between them and reports its CPU time on `ready`.
tTally accessor(unsigned index, int count, int ready, int go)
{
	tTally t;
	tCIp h = nullptr;
	tCIU32 first = 0;
	const bool opened = CiVFGopen(kNode, 1, &h) == kCIEnoErr &&
	                    CiCXPreadReg(h, 0, kWordAt + 4 * index, &first) == kCIEnoErr;
	(void)!write(ready, opened ? "r" : "x", 1);
	char c = 0;
	if (read(go, &c, 1) != 1 || c != 'g' || !opened) {
		t.failed = 1;
		return t;
	}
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
	CiVFGclose(h);
	return t;
}

struct tRound {
	double wallPerAccess = 0, cpuPerAccess = 0;
	bool ok = false;
};

// `processes` processes share kAccesses; the wall time from "go" to the last one's report.
tRound round(unsigned processes)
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
			const tTally t = accessor(i, kAccesses / int(processes), up[1], down[0]);
			(void)!write(up[1], &t, sizeof t);
			_exit(0);
		}
		close(up[1]);
		close(down[0]);
		children.push_back(pid);
		readies.push_back(up[0]);
		goes.push_back(down[1]);
	}
	bool ok = children.size() == processes;
	for (int fd : readies) {
		char c = 0;
		ok = read(fd, &c, 1) == 1 && c == 'r' && ok;
	}
	const double start = seconds(CLOCK_MONOTONIC);
	for (int fd : goes)
		(void)!write(fd, ok ? "g" : "x", 1);
	tTally sum;
	for (int fd : readies) {
		tTally t;
		if (read(fd, &t, sizeof t) != ssize_t(sizeof t))
			t.failed = 1;
		sum.cpu += t.cpu;
		sum.accesses += t.accesses;
		sum.failed += t.failed;
		close(fd);
	}
	const double wall = seconds(CLOCK_MONOTONIC) - start;
	for (int fd : goes)
		close(fd);
	for (pid_t pid : children)
		waitpid(pid, nullptr, 0);
	tRound r;
	r.ok = ok && sum.failed == 0 && sum.accesses > 0;
	if (r.ok) {
		r.wallPerAccess = wall / sum.accesses;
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
