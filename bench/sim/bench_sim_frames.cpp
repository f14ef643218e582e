// Frames per second the simulator produces into mapped 1 MB driver buffers, beside a memset.
#include "ZTsim.h"
#include "board/core/ZTdeviceSeam.h"
#include "board/core/ZTdriverRequests.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr unsigned kNode = 8;
constexpr uint32_t kFrames = 4, kWidth = 1024, kHeight = 1024; // 1 MB of 8-bit pixels

void BM_SimulatorFrames1MB(benchmark::State &state)
{
	std::string name = "/ztsim-bench-" + std::to_string(getpid());
	if (ZTSimActivate("default", name.c_str()) != 0) {
		state.SkipWithError("cannot attach the default board set");
		return;
	}
	ZTSimReset();
	int fd = ZTdevice().open("/dev/video8", O_RDWR);
	tZTbufferSetup s{kFrames, 8, 1, kWidth, kHeight, 0, 0, 1, 0};
	ZTdevice().ioctl(fd, ZT_SET_DMA_FRAME_COUNT, &s);
	size_t length = size_t(kFrames) * kWidth * kHeight;
	void *map = ZTdevice().mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
	ZTSimSetFramePeriod(kNode, 0);
	ZTSimUsePlainRegisters(kNode, 1); // no engine runs: the driver's machinery alone
	tZTstatusDynamic d{};
	ZTdevice().ioctl(fd, ZT_GET_STATUS_DYNAMIC, &d);
	tZTreqStateTransition t{d.transitionSeq, 4, 0};
	ZTdevice().ioctl(fd, ZT_STATE_TRANSITION, &t);
	for (auto _ : state) {
		ZTSimEmitFrames(kNode, 1);
		benchmark::DoNotOptimize(static_cast<const uint8_t *>(map)[0]);
	}
	state.SetItemsProcessed(state.iterations());
	state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight);
	state.counters["frames/s"] =
	    benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
	ZTdevice().munmap(map, length);
	ZTdevice().close(fd);
	ZTSimDeactivate();
	ZTSimDestroy(name.c_str());
}
BENCHMARK(BM_SimulatorFrames1MB);

void BM_Memset1MB(benchmark::State &state)
{
	std::vector<uint8_t> buffer(size_t(kFrames) * kWidth * kHeight);
	uint32_t i = 0;
	for (auto _ : state) {
		std::memset(buffer.data() + size_t(i % kFrames) * kWidth * kHeight, int(i),
		            kWidth * kHeight);
		i++;
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight);
	state.counters["frames/s"] =
	    benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Memset1MB);

} // namespace
