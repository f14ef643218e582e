// The CRC step through its C entry, which builds a device-less Hollis for each call, against
// building that object directly and against the step on a kept object, in the same run.
#include <sys/stat.h>

#include <benchmark/benchmark.h>

#include "ZTbenchRatio.h"

#include <string>

#include "ZTciTools.h"
#include "board/cxp/ZTciLibHlsCXP.h"
#include "logio/ZTLogIOSyncClass.h"

namespace
{

constexpr unsigned kNoDevice = 0xFFFFFFFFu;

// The entry's diagnostics go to the log client as they would in use: no push hook, and no
// server may be listening, or the run measures the server.
bool serverListening()
{
	struct stat st {
	};
	const std::string pipe =
	    std::string(ZTLogIOSyncClass::LocalServerDir) + ZTLogIOSyncClass::PipeName;
	return stat(pipe.c_str(), &st) == 0;
}

tCIU32 nextWord(tCIU32 &x)
{
	x ^= x << 13;
	x ^= x >> 17;
	x ^= x << 5;
	return x;
}

void BM_CRCentry(benchmark::State &state)
{
	if (serverListening()) {
		state.SkipWithError("a log server is listening");
		return;
	}
	tCIU32 crc = 0xFFFFFFFFu, x = 0x2545F491u;
	for (auto _ : state)
		benchmark::DoNotOptimize(crc = ZTCXPCRC(crc, nextWord(x)));
	if (ZTCXPCRC(0, 1) != 0x96300777u)
		state.SkipWithError("the entry's step is wrong");
}
BENCHMARK(BM_CRCentry);

// What the entry cannot do without: the object it builds, one step, the object gone.
void BM_DeviceLessHollis(benchmark::State &state)
{
	tCIU32 crc = 0xFFFFFFFFu, x = 0x2545F491u;
	for (auto _ : state) {
		cZTVFGHlsCXP *board = new cZTVFGHlsCXP(kNoDevice, 0);
		benchmark::DoNotOptimize(crc = tCIU32(board->ZTCXPCRC(crc, nextWord(x))));
		delete board;
	}
}
BENCHMARK(BM_DeviceLessHollis);

void BM_StepOnAKeptHollis(benchmark::State &state)
{
	cZTVFGHlsCXP board(kNoDevice, 0);
	tCIU32 crc = 0xFFFFFFFFu, x = 0x2545F491u;
	for (auto _ : state)
		benchmark::DoNotOptimize(crc = tCIU32(board.ZTCXPCRC(crc, nextWord(x))));
}
BENCHMARK(BM_StepOnAKeptHollis);

} // namespace

int main(int argc, char **argv)
{
	return ZTbenchMain(argc, argv,
	                   {
	                       // One call costs under 20 us: the object's field names
	                       // resolve through indexes built once per table.
	                       {"BM_CRCentry", nullptr, 0.00002},
	                       // The entry adds little to the object it has to build.
	                       {"BM_CRCentry", "BM_DeviceLessHollis", 1.5},
	                       // What the object costs against the step itself.
	                       {"BM_CRCentry", "BM_StepOnAKeptHollis", 0},
	                   });
}
