// CiVFGopen + CiVFGclose: one open enumerates the board set and makes one simulated device open
// per node it looks at. Each simulated open holds a byte of the set's lock segment, by which
// other processes tell that its opener lives; the baseline is the same open and close on a set
// whose lock segment this process may not use, so that its device opens hold no byte and cost
// what they did before those checks were made. Goal: the checks add at most a fifth.
#include "ZTci.h"
#include "ZTsim.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "ZTbenchRatio.h"

namespace
{

const std::string kSet = "/ztbench-open-" + std::to_string(getpid());
const std::string kSetWithoutBytes = kSet + "-nobytes";

// range(0): the node opened (8 an Orvik, 6 a Hollis, 0 a Pilar of the default set).
void openAndClose(benchmark::State &state, const std::string &set)
{
	if (ZTSimActivate("default", set.c_str()) != 0) {
		state.SkipWithError("cannot attach the board set");
		return;
	}
	const tCIU32 node = tCIU32(state.range(0));
	for (auto _ : state) {
		tCIp h = nullptr;
		if (CiVFGopen(node, 0, &h) != kCIEnoErr) {
			state.SkipWithError("CiVFGopen failed");
			break;
		}
		CiVFGclose(h);
	}
	ZTSimDeactivate();
}

void BM_OpenClose(benchmark::State &state)
{
	openAndClose(state, kSet);
}
BENCHMARK(BM_OpenClose)->Arg(8)->Arg(6)->Arg(0)->MinTime(0.1);

void BM_OpenCloseWithoutLockBytes(benchmark::State &state)
{
	openAndClose(state, kSetWithoutBytes);
}
BENCHMARK(BM_OpenCloseWithoutLockBytes)->Arg(8)->Arg(6)->Arg(0)->MinTime(0.1);

// The baseline's set, made by a child so that this process first meets it with its lock
// segment already refused (mode 0644): its opens are told by their process ids alone.
bool makeSetWithoutBytes()
{
	const pid_t child = fork();
	if (child == 0)
		_exit(ZTSimActivate("default", kSetWithoutBytes.c_str()) == 0 ? 0 : 1);
	int status = 0;
	if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
	    WEXITSTATUS(status) != 0)
		return false;
	return chmod(("/dev/shm" + kSetWithoutBytes + "-l").c_str(), 0644) == 0;
}

} // namespace

int main(int argc, char **argv)
{
	if (!makeSetWithoutBytes()) {
		std::fprintf(stderr, "bench_open: cannot make the baseline's board set\n");
		return 1;
	}
	// Each case runs a tenth of a second a round, in enough rounds that a busy machine's swings
	// fall out of the median.
	const int rc = ZTbenchMain(
	    argc, argv,
	    {{"BM_OpenClose/8/min_time:0.100", "BM_OpenCloseWithoutLockBytes/8/min_time:0.100", 1.2, 1.0},
	     {"BM_OpenClose/6/min_time:0.100", "BM_OpenCloseWithoutLockBytes/6/min_time:0.100", 1.2, 1.0},
	     {"BM_OpenClose/0/min_time:0.100", "BM_OpenCloseWithoutLockBytes/0/min_time:0.100", 1.2,
	      1.0}},
	    15);
	ZTSimDestroy(kSet.c_str());
	ZTSimDestroy(kSetWithoutBytes.c_str());
	return rc;
}
