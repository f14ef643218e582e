// Threads of one process making frames (their pixels are written after the board's lock is let
// go) while another thread of it releases the memory they go to, in random order: a reset, the
// close of its last open, a set-up in place of the old one, the user buffer gone, a new set-up
// started (which maps the new buffers in place of the old). After each release the releasing
// thread unmaps the user memory at once, as a program frees it. A frame writer that went on
// writing into memory its process let go would end the process (SIGSEGV). For a longer run:
// ZT_SIM_RELEASE_ROUNDS=5000 ctest -R ReleaseRace --output-on-failure
#include "board/core/ZTdriverRequests.h"
#include "support/ZTsimFixture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr unsigned kNode = 1; // the PilarDIF, its registers plain
constexpr uint32_t kFrames = 16, kWidth = 1024, kHeight = 256; // 4 MiB written per visit
constexpr uint32_t kUnit = 4096;
constexpr uint64_t kFrameBytes = uint64_t(kWidth) * kHeight;
constexpr size_t kUserBytes = size_t(kFrames) * kFrameBytes; // a multiple of the unit

// Exit codes of the racing process.
enum : int { kRaced = 0, kNoSetup = 2, kBadFrame = 3 };

unsigned rounds()
{
	const char *text = std::getenv("ZT_SIM_RELEASE_ROUNDS");
	const long n = text ? std::strtol(text, nullptr, 10) : 0;
	return n > 0 ? unsigned(n) : 120;
}

enum tMemory { kDriver, kUser, kList };
enum tRelease { kReset, kCloseLast, kReplace, kUserGone, kRestart, kReleases };

class ReleaseRace : public cZTsimTest
{
protected:
	int setupDriver(int fd, uint32_t frames)
	{
		tZTbufferSetup s{frames, 8, 1, kWidth, kHeight, 0, 0, 7, 0};
		return request(fd, ZT_SET_DMA_FRAME_COUNT, &s);
	}
	// The memory itself, or a list of its pages in reverse order.
	int setupUser(int fd, uint8_t *memory, bool list)
	{
		tZTreqUserDMA r{};
		r.setup = tZTbufferSetup{kFrames, 8, 1, kWidth, kHeight, 0, 0, 7, list ? 1u : 0u};
		if (!list) {
			r.pointer = uint64_t(uintptr_t(memory));
			r.size = kUserBytes;
			return request(fd, ZT_USER_DMA_SETUP, &r);
		}
		std::vector<tZTsgEntry> pages(kUserBytes / kUnit);
		for (size_t i = 0; i < pages.size(); i++)
			pages[i] = tZTsgEntry{uint64_t(uintptr_t(memory + kUserBytes - (i + 1) * kUnit)), kUnit};
		r.pointer = uint64_t(uintptr_t(pages.data()));
		r.size = pages.size();
		return request(fd, ZT_USER_DMA_SETUP, &r);
	}
	static void gap(std::mt19937 &random, unsigned maxUs)
	{
		const timespec pause{0, long(random() % (maxUs + 1)) * 1000};
		nanosleep(&pause, nullptr);
	}

	// The process the race runs in: two threads make frames without end (one emits them, one
	// only visits the board, and so writes what it finds due), this one sets up and releases.
	[[noreturn]] void race(unsigned seed)
	{
		std::atomic<bool> stop{false};
		std::thread emitter([&] {
			while (!stop.load())
				ZTSimEmitFrames(kNode, kFrames);
		});
		std::thread visitor([&] {
			tZTsimDMASetup peek{};
			while (!stop.load())
				ZTSimDMASetupPeek(kNode, &peek, nullptr, nullptr, 0);
		});
		std::mt19937 random(seed);
		int fd = -1;
		uint8_t *memory = nullptr;
		auto freshMemory = [&] {
			void *p = mmap(nullptr, kUserBytes, PROT_READ | PROT_WRITE,
			               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
			memory = p == MAP_FAILED ? nullptr : static_cast<uint8_t *>(p);
		};
		auto freeMemory = [&] {
			if (memory)
				munmap(memory, kUserBytes);
			memory = nullptr;
		};
		auto afresh = [&] {
			ZTSimUsePlainRegisters(kNode, 1);
			ZTSimSetFramePeriod(kNode, 0); // frames only as the emitter makes them
		};
		afresh();
		for (unsigned r = 0, n = rounds(); r < n; r++) {
			if (fd < 0)
				fd = openNode(kNode, O_RDWR);
			const tMemory kind = tMemory(random() % 3);
			if (kind != kDriver && !memory)
				freshMemory();
			const int e = kind == kDriver ? setupDriver(fd, kFrames)
			                              : setupUser(fd, memory, kind == kList);
			if (e == 0 && transition(fd, 4, 0) == 0)
				gap(random, 3000); // frames go into the memory meanwhile
			switch (tRelease(random() % kReleases)) {
			case kReset:
				ZTSimReset();
				ZTdevice().close(fd); // a reset ended it
				fd = -1;
				afresh();
				freeMemory();
				break;
			case kCloseLast:
				ZTdevice().close(fd);
				fd = -1;
				freeMemory();
				break;
			case kReplace:
				transition(fd, 1, 0);
				setupDriver(fd, 1 + random() % kFrames);
				freeMemory();
				break;
			case kUserGone:
				ZTSimUserBufferGone(kNode);
				freeMemory();
				transition(fd, 1, 0); // it leaves the acquisition running
				break;
			case kRestart:
				// New buffers, mapped in place of the old ones at the start.
				transition(fd, 1, 0);
				if (setupDriver(fd, 1 + random() % kFrames) == 0)
					transition(fd, 4, 0);
				transition(fd, 1, 0);
				freeMemory();
				break;
			default:
				break;
			}
		}
		stop.store(true);
		emitter.join();
		visitor.join();
		// Nothing races any more: the frames in the driver buffers are whole.
		if (fd >= 0)
			ZTdevice().close(fd);
		fd = openNode(kNode, O_RDWR);
		int result = kRaced;
		if (fd < 0 || transition(fd, 1, 0) != 0 || setupDriver(fd, 4) != 0 ||
		    transition(fd, 4, 0) != 0 || ZTSimEmitFrames(kNode, 4) != 0) {
			result = kNoSetup;
		} else {
			const uint64_t spacing = (kFrameBytes + kUnit - 1) / kUnit * kUnit;
			void *map = ZTdevice().mmap(nullptr, 4 * spacing, PROT_READ, MAP_SHARED, fd, 0);
			for (uint32_t b = 0; b < 4 && result == kRaced; b++) {
				uint32_t id = 0;
				if (map == MAP_FAILED ||
				    ZTSimCheckFrame(static_cast<uint8_t *>(map) + b * spacing, kFrameBytes,
				                    &id) != 0)
					result = kBadFrame;
			}
			if (map != MAP_FAILED)
				ZTdevice().munmap(map, 4 * spacing);
		}
		_exit(result);
	}
};

TEST_F(ReleaseRace, AFrameWriterNeverOutlivesTheMemoryAReleaseLetsGo)
{
	const unsigned seed = 80; // fixed: a failure shows again
	SCOPED_TRACE("seed " + std::to_string(seed));
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0)
		race(seed);
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_FALSE(WIFSIGNALED(status)) << "the process died of " << strsignal(WTERMSIG(status));
	EXPECT_EQ(WEXITSTATUS(status), kRaced) << "2: no set-up at the end, 3: a frame not as made";
}

} // namespace
