// Frames the simulator produces into mapped driver buffers, against a memset of the same bytes.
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

#include "ZTbenchRatio.h"

namespace
{

// Times how long the simulator takes to emit one frame into a driver buffer mapped by this
// process, and sets that against a plain memset of about as many bytes. The frame case opens the
// simulated device, sizes four buffers, maps them, starts the transfer and checks one frame before
// the timed loop. The memset case cycles through four slots of its own. main pairs the two by
// their reported names, and ZTbenchMain prints the ratios.
constexpr unsigned kNode = 8;
constexpr uint32_t kFrames = 4, kWidth = 1024;

// range(0): frame bytes; range(1): bytes per pixel (1 mono 8, 2 mono 12, 3 RGB 24).
void BM_SimulatorFrames(benchmark::State &state)
{
	const uint32_t bytesPerPixel = uint32_t(state.range(1));
	// Integer division drops the remainder: 16777216 / 1024 / 3 gives 5461 lines, so an RGB frame
	// holds 16776192 bytes, 1024 fewer than its memset baseline.
	const uint32_t height = uint32_t(state.range(0)) / kWidth / bytesPerPixel;
	// Indexed by bytes per pixel, so entry 0 is only a filler and 2 selects 12 bits.
	const uint32_t bits[] = {0, 8, 12, 24};
	std::string name = "/ztsim-bench-" + std::to_string(getpid());
	if (ZTSimActivate("default", name.c_str()) != 0) {
		state.SkipWithError("cannot attach the default board set");
		return;
	}
	ZTSimReset();
	int fd = ZTdevice().open("/dev/video8", O_RDWR);
	tZTbufferSetup s{kFrames, bits[bytesPerPixel], bytesPerPixel, kWidth, height, 0, 0, 1, 0};
	ZTdevice().ioctl(fd, ZT_SET_DMA_FRAME_COUNT, &s);
	const size_t frameBytes = size_t(kWidth) * height * bytesPerPixel;
	size_t length = size_t(kFrames) * frameBytes;
	void *map = ZTdevice().mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
	ZTSimSetFramePeriod(kNode, 0);
	ZTSimUsePlainRegisters(kNode, 1); // no engine runs: the driver's machinery alone
	tZTstatusDynamic d{};
	ZTdevice().ioctl(fd, ZT_GET_STATUS_DYNAMIC, &d);
	// The request carries the sequence number just read, so the status query has to come first.
	tZTreqStateTransition t{d.transitionSeq, 4, 0};
	ZTdevice().ioctl(fd, ZT_STATE_TRANSITION, &t);
	// Every buffer once before timing: first-touch page faults are not frame production.
	ZTSimEmitFrames(kNode, kFrames);
	uint32_t id = 0;
	// The map is tested before the check reads through it. An error set here also keeps the timed
	// loop from running, so a failed map is never dereferenced there.
	if (map == MAP_FAILED || ZTSimCheckFrame(map, frameBytes, &id) != 0)
		state.SkipWithError("the frames are not intact");
	for (auto _ : state) {
		ZTSimEmitFrames(kNode, 1);
		benchmark::DoNotOptimize(static_cast<const uint8_t *>(map)[0]);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frameBytes));
	ZTdevice().munmap(map, length);
	ZTdevice().close(fd);
	ZTSimDeactivate();
	ZTSimDestroy(name.c_str());
}
BENCHMARK(BM_SimulatorFrames)
    ->Args({1 << 20, 1})
    ->Args({16 << 20, 1})
    ->Args({16 << 20, 2})
    ->Args({16 << 20, 3});

void BM_Memset(benchmark::State &state)
{
	const size_t bytes = size_t(state.range(0));
	std::vector<uint8_t> buffer(size_t(kFrames) * bytes, 1);
	uint32_t i = 0;
	for (auto _ : state) {
		// The slot changes with each pass, 0 to 3 and round again, as does the fill value.
		std::memset(buffer.data() + size_t(i % kFrames) * bytes, int(i), bytes);
		i++;
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_Memset)->Arg(1 << 20)->Arg(16 << 20);

} // namespace

int main(int argc, char **argv)
{
	// The names must match the registered arguments, 1 << 20 being 1048576; a goal whose name
	// matches no run prints nothing.
	return ZTbenchMain(argc, argv,
	                   {{"BM_SimulatorFrames/1048576/1", "BM_Memset/1048576", 4.0},
	                    {"BM_SimulatorFrames/16777216/1", "BM_Memset/16777216", 4.0},
	                    {"BM_SimulatorFrames/16777216/2", "BM_Memset/16777216", 4.0},
	                    {"BM_SimulatorFrames/16777216/3", "BM_Memset/16777216", 4.0}});
}
