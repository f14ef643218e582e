// Firmware load of a 1 MiB image into the serial flash of a simulated Orvik board, against the
// same register writes sent bare through the seam in the same run: what a load costs beyond
// its requests (the file, the bit reversal, the library's calls) is to stay small.
#include "ZTci.h"
#include "ZTsim.h"
#include "board/core/ZTciLibBase.h"
#include "board/core/ZTdeviceSeam.h"
#include "board/core/ZTdriverRequests.h"
#include "core/ZTfirmwareWriter.h"

#include <unistd.h>

#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "ZTbenchRatio.h"

namespace
{

constexpr unsigned kNode = 0;
constexpr uint32_t kImageBytes = 1u << 20;

const char kBoardSet[] = "defaults registers=2048 unit=4096 version=0x90921C84 setup=5\n"
                         "video0 zentrel board=0 type=7 pci=0x802E fg=0 master=1\n";

class cBench
{
public:
	explicit cBench(benchmark::State &state)
	    : mName("/ztsim-bench-flash-" + std::to_string(getpid())),
	      mPath("/tmp/ztbench-flash-" + std::to_string(getpid()) + ".fw"),
	      mSet("/tmp/ztbench-flash-" + std::to_string(getpid()) + ".set")
	{
		std::ofstream(mSet) << kBoardSet;
		if (ZTSimActivate(mSet.c_str(), mName.c_str()) != 0 || ZTSimReset() != 0 ||
		    ZTSimUseVirtualTime(1) != 0) {
			state.SkipWithError("cannot attach the board set");
			return;
		}
		tFirmwareText text;
		text.header = {";FileFormat: 1", ";Product: Orvik-CL", ";Selector: ORV-PC2-CL-2xE"};
		text.bytes.resize(kImageBytes);
		uint32_t seed = 7;
		for (uint8_t &b : text.bytes) {
			seed = seed * 1103515245u + 12345u;
			b = uint8_t(seed >> 16);
		}
		std::ofstream(mPath, std::ios::binary) << text.Build();
		if (CiVFGopen(kNode, 2, &handle) != kCIEnoErr) {
			state.SkipWithError("cannot open the simulated board");
			handle = nullptr;
			return;
		}
		fd = cZTVFG::FromHandle(handle)->VFGfileDescriptor();
	}
	~cBench()
	{
		if (handle)
			CiVFGclose(handle);
		std::remove(mPath.c_str());
		std::remove(mSet.c_str());
		ZTSimDeactivate();
		ZTSimDestroy(mName.c_str());
	}
	char *path() { return mPath.data(); }

	tCIp handle = nullptr;
	int fd = -1;

private:
	std::string mName, mPath, mSet;
};

void BM_LoadFirmware(benchmark::State &state)
{
	cBench b(state);
	for (auto _ : state)
		if (b.handle && CiLoadFirmware(b.handle, b.path()) != kCIEnoErr)
			state.SkipWithError("the load failed");
}

// The register requests of the erase and the programming, sent bare: the address, data and
// shift command per byte, the program command and its busy wait per page.
void BM_PlainWrites(benchmark::State &state)
{
	cBench b(state);
	const uint32_t guard = kZTflashGuardCode;
	auto write = [&](uint32_t reg, uint32_t value) {
		tZTreqRegWrite w{reg, value, 0xFFFFFFFFu};
		benchmark::DoNotOptimize(ZTdevice().ioctl(b.fd, ZT_REGISTER_WRITE, &w));
	};
	auto waitFree = [&]() {
		tZTreqRegRead r{456, 0};
		do
			ZTdevice().ioctl(b.fd, ZT_REGISTER_READ, &r);
		while (r.value & 0x80000000u);
		ZTdevice().ioctl(b.fd, ZT_REGISTER_READ, &r); // the status after the command
	};
	for (auto _ : state) {
		if (!b.handle)
			break;
		for (uint32_t a = 0; a < kImageBytes; a += 0x10000) {
			write(457, a);
			write(456, guard | 1u << 13);
			waitFree();
		}
		for (uint32_t p = 0; p < kImageBytes; p += 256) {
			for (uint32_t i = 0; i < 256; ++i) {
				write(457, p);
				write(458, ((p + i) & 0xFF) << 8);
				write(456, guard | 1u << 9);
			}
			write(456, guard | 1u << 8);
			waitFree();
		}
	}
}

BENCHMARK(BM_LoadFirmware)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainWrites)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
	return ZTbenchMain(
	    argc, argv, {{"BM_LoadFirmware/min_time:2.000", "BM_PlainWrites/min_time:2.000", 1.5}});
}
