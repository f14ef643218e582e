// CiVFGopen + CiVFGclose: one open enumerates the board set and makes one simulated device open
// per node it looks at. Each simulated open holds a byte of the set's lock segment, by which
// other processes tell that its opener lives; the baseline is the same open and close on a set
// whose lock segment this process may not use, so that its device opens hold no byte and cost
// what they did before those checks were made. Goals: the checks add at most a fifth, and at
// most two system calls to each device open (counted by tracing a child that opens and closes).
#include "ZTci.h"
#include "ZTsim.h"
#include "board/core/ZTdeviceSeam.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "ZTbenchRatio.h"
#include "ZTsystemCalls.h"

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

// The device opens the simulator made for the library, counted on their way back from its seam
// (those of nodes the set has not cost it nothing).
const tZTdeviceSeam *gSimSeam = nullptr;
tZTdeviceSeam gCountingSeam{};
long long gDeviceOpens = 0;

int countedOpen(const char *path, int flags)
{
	const int fd = gSimSeam->open(path, flags);
	if (fd >= 0)
		gDeviceOpens++;
	return fd;
}

// The system calls of an open and close of `node` on `set`, per device open they make: 0 when
// they could not be counted (`why` says why).
double callsPerDeviceOpen(const std::string &set, tCIU32 node, std::string &why)
{
	constexpr int kWarm = 2, kCounted = 10; // the set's attach and first opens are not counted
	auto openAndClose = [node] {
		tCIp h = nullptr;
		if (CiVFGopen(node, 0, &h) != kCIEnoErr)
			return false;
		CiVFGclose(h);
		return true;
	};
	const tZTcountedCalls counted = ZTcountSystemCalls(
	    [&] {
		    if (ZTSimActivate("default", set.c_str()) != 0)
			    return false;
		    gSimSeam = &ZTdevice();
		    gCountingSeam = *gSimSeam;
		    gCountingSeam.open = countedOpen;
		    ZTinstallDeviceSeam(&gCountingSeam);
		    for (int i = 0; i < kWarm; i++)
			    if (!openAndClose())
				    return false;
		    gDeviceOpens = 0;
		    return true;
	    },
	    [&] {
		    for (int i = 0; i < kCounted; i++)
			    if (!openAndClose())
				    return 0LL;
		    return gDeviceOpens;
	    });
	if (counted.calls < 0 || counted.answer <= 0) {
		why = counted.calls < 0 ? counted.why : "the opens failed";
		return 0;
	}
	return double(counted.calls) / double(counted.answer);
}

// Per node, the system calls each device open of an open and close makes: at most two more than
// the same on the baseline's set, and than the two a device open made before the lock bytes
// (eventfd2 and close), whichever is less, so that a cost the baseline's opens pay as well
// still shows.
void systemCallGoals()
{
	constexpr double kBefore = 2;
	for (const tCIU32 node : {8u, 6u, 0u}) {
		std::string why;
		const double calls = callsPerDeviceOpen(kSet, node, why);
		const double without = calls > 0 ? callsPerDeviceOpen(kSetWithoutBytes, node, why) : 0;
		const std::string name = "system calls per device open, BM_OpenClose/" + std::to_string(node);
		if (calls <= 0 || without <= 0) {
			std::printf("%s: not counted (%s; goal <= 2 more): MISSED\n", name.c_str(), why.c_str());
			continue;
		}
		const double base = std::min(without, kBefore);
		std::printf("%s = %.2f (without lock bytes %.2f, before them %.0f; goal <= 2 more than %.2f): %s\n",
		            name.c_str(), calls, without, kBefore, base,
		            ZTbenchVerdict(calls - base, {"", nullptr, 2}).c_str());
	}
}

} // namespace

int main(int argc, char **argv)
{
	if (!makeSetWithoutBytes()) {
		std::fprintf(stderr, "bench_open: cannot make the baseline's board set\n");
		return 1;
	}
	systemCallGoals();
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
