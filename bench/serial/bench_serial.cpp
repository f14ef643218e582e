// CLwriteBytes of 4 KiB to the camera of a simulated Orvik board at 115200 bit/s, timed on the
// virtual clock, against the line time of the same bytes (11 bit times each): the library's
// pacing may add at most a tenth to what the line itself takes.
#include "ZTci.h"
#include "ZTciIface.h"
#include "ZTsim.h"
#include "base/ZTclock.h"

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ZTbenchRatio.h"

namespace
{

constexpr unsigned kNode = 0;
constexpr uint32_t kBytes = 4096;
constexpr uint32_t kBaud = 115200;

const char kBoardSet[] = "defaults registers=2048 unit=4096 version=0x90921C84 setup=5\n"
                         "video0 zentrel board=0 type=7 pci=0x802E fg=0 master=1\n";

class cBench
{
public:
	explicit cBench(benchmark::State &state)
	    : mName("/ztsim-bench-serial-" + std::to_string(getpid())),
	      mSet("/tmp/ztbench-serial-" + std::to_string(getpid()) + ".set")
	{
		std::ofstream(mSet) << kBoardSet;
		if (ZTSimActivate(mSet.c_str(), mName.c_str()) != 0 || ZTSimReset() != 0 ||
		    ZTSimUseVirtualTime(1) != 0) {
			state.SkipWithError("cannot attach the board set");
			return;
		}
		if (CiVFGopen(kNode, 2, &handle) != kCIEnoErr ||
		    CiCLinit(handle, 8, 0, 1, kBaud / 9600) != kCIEnoErr) {
			state.SkipWithError("cannot open the simulated board's serial port");
			if (handle)
				CiVFGclose(handle);
			handle = nullptr;
		}
	}
	~cBench()
	{
		if (handle) {
			CiCLterm(handle);
			CiVFGclose(handle);
		}
		std::remove(mSet.c_str());
		ZTSimDeactivate();
		ZTSimDestroy(mName.c_str());
	}

	tCIp handle = nullptr;

private:
	std::string mName, mSet;
};

void BM_WriteBytes(benchmark::State &state)
{
	cBench b(state);
	std::vector<tCIU8> bytes(kBytes, 0x55);
	for (auto _ : state) {
		if (!b.handle)
			break;
		const uint64_t start = ZTclock::monotonicNs();
		if (CiCLwriteBytes(b.handle, kBytes, bytes.data()) != kCIEnoErr)
			state.SkipWithError("the write failed");
		state.SetIterationTime(double(ZTclock::monotonicNs() - start) * 1e-9);
	}
}

// The bytes' own time on the line.
void BM_LineTime(benchmark::State &state)
{
	for (auto _ : state)
		state.SetIterationTime(double(kBytes) * 11.0 / kBaud);
}

BENCHMARK(BM_WriteBytes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LineTime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
	// No write beats the line itself: the margin is kept on the tenth the pacing may add.
	return ZTbenchMain(argc, argv,
	                   {{"BM_WriteBytes/iterations:5/manual_time",
	                     "BM_LineTime/iterations:5/manual_time", 1.1, 1.0}});
}
