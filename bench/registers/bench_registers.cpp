// Register access per call: board object and C entry on its handle, against the bare request
// through the seam; without a log server (range 0) and with one reading (range 1). The C entries
// run on a bare board object and on the node's own family (an Orvik opened by the open
// factory, whose named field is one of its table's), both on plain registers.
#include "ZTci.h"
#include "ZTciIface.h"
#include "ZTsim.h"
#include "board/core/ZTciLibBaseTools.h"
#include "board/core/ZTdeviceSeam.h"
#include "logio/ZTLogIOMessageClass.h"
#include "logio/ZTLogIOSyncClass.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "ZTbenchRatio.h"

namespace
{

constexpr unsigned kNode = 8;
constexpr tCIU32 kReg = 5;

const tRegFieldStruct kFields[] = {
    {0, kReg, 8, 4, "BENCH_FIELD"},
    {-1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr},
};

class cBenchBoard : public cZTVFGtool
{
public:
	cBenchBoard() : cZTVFGtool(kNode, 1) {}
	const tRegFieldStruct *GetRegFieldStruct() override { return kFields; }
	int GetRegFieldCount() override { return 1; }
};

// A log server in /tmp that keeps reading, when none other holds it.
class cReadingServer
{
public:
	cReadingServer() : mReader(std::make_unique<ZTLogIOSyncClass>())
	{
		if (!mReader->isGood())
			return;
		mThread = std::thread([this] {
			while (!mStop) {
				ZTLogIOMessageClass m;
				mReader->waitNextMessage(m, 20);
			}
		});
	}
	~cReadingServer()
	{
		mStop = true;
		if (mThread.joinable())
			mThread.join();
	}

private:
	std::unique_ptr<ZTLogIOSyncClass> mReader;
	std::atomic<bool> mStop{false};
	std::thread mThread;
};

// A field of the Orvik's table, 8 bits wide at bit 0 of register 88.
constexpr char kFamilyField[] = "BOX_OUT_DYN_SEL_0";

class cBench
{
public:
	// `family`: the node's board opened through the C interface instead of a bare object.
	explicit cBench(benchmark::State &state, bool family = false)
	    : mName("/ztsim-bench-regs-" + std::to_string(getpid()))
	{
		if (state.range(0))
			mServer = std::make_unique<cReadingServer>();
		if (ZTSimActivate("default", mName.c_str()) != 0 || ZTSimReset() != 0) {
			state.SkipWithError("cannot attach the default board set");
			return;
		}
		if (family) {
			if (CiVFGopen(kNode, 1, &handle) != 0) {
				state.SkipWithError("cannot open the board");
				handle = nullptr;
				return;
			}
			ZTSimUsePlainRegisters(kNode, 1);
			char name[sizeof kFamilyField];
			std::snprintf(name, sizeof name, "%s", kFamilyField);
			field = CiFieldNdxFromStr(handle, name);
			if (field < 0 || CiFieldWidth(handle, field) != 8 ||
			    CiVFGfileDescriptor(handle, &fd) != 0) {
				state.SkipWithError("no such field");
				return;
			}
			reg = 88;
			return;
		}
		ZTSimUsePlainRegisters(kNode, 1); // a register of no board's firmware
		board = std::make_unique<cBenchBoard>();
		if (board->VFGcirc() != 0) {
			state.SkipWithError("cannot open the simulated board");
			board.reset();
			return;
		}
		fd = board->VFGfileDescriptor();
		handle = board->GetCIP();
	}
	~cBench()
	{
		if (!board && handle)
			CiVFGclose(handle);
		board.reset();
		ZTSimDeactivate();
		ZTSimDestroy(mName.c_str());
	}
	std::unique_ptr<cBenchBoard> board;
	int fd = -1;
	tCIp handle = nullptr;
	int field = 0;
	tCIU32 reg = kReg;

private:
	std::string mName;
	std::unique_ptr<cReadingServer> mServer;
};

void BM_SeamRead(benchmark::State &state)
{
	cBench b(state);
	tZTreqRegRead r{kReg, 0};
	for (auto _ : state)
		benchmark::DoNotOptimize(ZTdevice().ioctl(b.fd, ZT_REGISTER_READ, &r));
}

void BM_SeamWrite(benchmark::State &state)
{
	cBench b(state);
	tZTreqRegWrite w{kReg, 0, 0xFF};
	for (auto _ : state) {
		w.value++;
		benchmark::DoNotOptimize(ZTdevice().ioctl(b.fd, ZT_REGISTER_WRITE, &w));
	}
}

void BM_BoardRead(benchmark::State &state)
{
	cBench b(state);
	tCIU32 v = 0;
	for (auto _ : state)
		benchmark::DoNotOptimize(b.board && b.board->RegPeek(kReg, &v));
}

void BM_BoardWrite(benchmark::State &state)
{
	cBench b(state);
	tCIU32 v = 0;
	for (auto _ : state)
		benchmark::DoNotOptimize(b.board && b.board->RegPoke(kReg, ++v, 0xFF));
}

void BM_BoardFieldWrite(benchmark::State &state)
{
	cBench b(state);
	tCIU32 v = 0;
	for (auto _ : state)
		benchmark::DoNotOptimize(b.board && b.board->FieldPoke(0, ++v & 0xFF));
}

void BM_EntryRead(benchmark::State &state)
{
	cBench b(state);
	tCIU32 v = 0;
	for (auto _ : state)
		benchmark::DoNotOptimize(CiRegPeek(b.handle, kReg, &v));
}

void BM_EntryWrite(benchmark::State &state)
{
	cBench b(state);
	tCIU32 v = 0;
	for (auto _ : state)
		benchmark::DoNotOptimize(CiRegPoke(b.handle, kReg, ++v, 0xFF));
}

void BM_EntryFieldWrite(benchmark::State &state)
{
	cBench b(state);
	tCIU32 v = 0;
	for (auto _ : state)
		benchmark::DoNotOptimize(CiFieldPoke(b.handle, 0, ++v & 0xFF));
}

// The family's baselines: the same requests on the family board's own descriptor.
void BM_FamilySeamRead(benchmark::State &state)
{
	cBench b(state, true);
	tZTreqRegRead r{b.reg, 0};
	for (auto _ : state)
		benchmark::DoNotOptimize(ZTdevice().ioctl(b.fd, ZT_REGISTER_READ, &r));
}

void BM_FamilySeamWrite(benchmark::State &state)
{
	cBench b(state, true);
	tZTreqRegWrite w{b.reg, 0, 0xFF};
	for (auto _ : state) {
		w.value++;
		benchmark::DoNotOptimize(ZTdevice().ioctl(b.fd, ZT_REGISTER_WRITE, &w));
	}
}

void BM_FamilyEntryRead(benchmark::State &state)
{
	cBench b(state, true);
	tCIU32 v = 0;
	for (auto _ : state)
		benchmark::DoNotOptimize(CiRegPeek(b.handle, b.reg, &v));
}

void BM_FamilyEntryWrite(benchmark::State &state)
{
	cBench b(state, true);
	tCIU32 v = 0;
	for (auto _ : state)
		benchmark::DoNotOptimize(CiRegPoke(b.handle, b.reg, ++v, 0xFF));
}

void BM_FamilyEntryFieldWrite(benchmark::State &state)
{
	cBench b(state, true);
	tCIU32 v = 0;
	for (auto _ : state)
		benchmark::DoNotOptimize(CiFieldPoke(b.handle, tCIU32(b.field), ++v & 0xFF));
}

BENCHMARK(BM_SeamRead)->Arg(0)->Arg(1);
BENCHMARK(BM_SeamWrite)->Arg(0)->Arg(1);
BENCHMARK(BM_BoardRead)->Arg(0)->Arg(1);
BENCHMARK(BM_BoardWrite)->Arg(0)->Arg(1);
BENCHMARK(BM_BoardFieldWrite)->Arg(0)->Arg(1);
BENCHMARK(BM_EntryRead)->Arg(0)->Arg(1);
BENCHMARK(BM_EntryWrite)->Arg(0)->Arg(1);
BENCHMARK(BM_EntryFieldWrite)->Arg(0)->Arg(1);
BENCHMARK(BM_FamilySeamRead)->Arg(0)->Arg(1);
BENCHMARK(BM_FamilySeamWrite)->Arg(0)->Arg(1);
BENCHMARK(BM_FamilyEntryRead)->Arg(0)->Arg(1);
BENCHMARK(BM_FamilyEntryWrite)->Arg(0)->Arg(1);
BENCHMARK(BM_FamilyEntryFieldWrite)->Arg(0)->Arg(1);

} // namespace

int main(int argc, char **argv)
{
	// Each call makes the bare request and more: the margin is kept on the more. Short runs in
	// many rounds: a run's nearest baseline run is a moment away, whatever the load on the
	// machine does meanwhile.
	return ZTbenchMain(argc, argv,
	                   {
	                       {"BM_BoardRead/0", "BM_SeamRead/0", 1.5, 1.0},
	                       {"BM_BoardWrite/0", "BM_SeamWrite/0", 1.5, 1.0},
	                       {"BM_BoardFieldWrite/0", "BM_SeamWrite/0", 1.5, 1.0},
	                       {"BM_EntryRead/0", "BM_SeamRead/0", 1.3, 1.0},
	                       {"BM_EntryWrite/0", "BM_SeamWrite/0", 1.3, 1.0},
	                       {"BM_EntryFieldWrite/0", "BM_SeamWrite/0", 1.3, 1.0},
	                       {"BM_FamilyEntryRead/0", "BM_FamilySeamRead/0", 1.3, 1.0},
	                       {"BM_FamilyEntryWrite/0", "BM_FamilySeamWrite/0", 1.3, 1.0},
	                       {"BM_FamilyEntryFieldWrite/0", "BM_FamilySeamWrite/0", 1.3, 1.0},
	                       {"BM_BoardRead/1", "BM_SeamRead/1", 1.5, 1.0},
	                       {"BM_BoardWrite/1", "BM_SeamWrite/1", 1.5, 1.0},
	                       {"BM_BoardFieldWrite/1", "BM_SeamWrite/1", 1.5, 1.0},
	                       {"BM_EntryRead/1", "BM_SeamRead/1", 1.3, 1.0},
	                       {"BM_EntryWrite/1", "BM_SeamWrite/1", 1.3, 1.0},
	                       {"BM_EntryFieldWrite/1", "BM_SeamWrite/1", 1.3, 1.0},
	                       {"BM_FamilyEntryRead/1", "BM_FamilySeamRead/1", 1.3, 1.0},
	                       {"BM_FamilyEntryWrite/1", "BM_FamilySeamWrite/1", 1.3, 1.0},
	                       {"BM_FamilyEntryFieldWrite/1", "BM_FamilySeamWrite/1", 1.3, 1.0},
	                   },
	                   21, "0.05");
}
