// Processes killed inside buffer set-ups and starts, beside a process that acquires on the same
// node: the driver's buffers stay whole whoever dies, so the survivor never dies of a half-made
// set-up (a map of a segment not yet sized ends its process with SIGBUS) and takes intact frames
// once the killing stops. ZT_SIM_KILL_ROUNDS sets the rounds per node (default 32); for a long
// run: ZT_SIM_KILL_ROUNDS=2000 ctest -R SetupKills --output-on-failure
#include "board/core/ZTdriverRequests.h"
#include "support/ZTsimFixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

struct tKillCase {
	const char *name;
	unsigned node;
};

// A frame grabber of each generation: the first (its PilarDIF and Tessel), CoaXPress, the second.
const tKillCase kCases[] = {
    {"PilarDIF", 1}, {"Tessel", 2}, {"Hollis", 6}, {"Orvik", 8}};

constexpr unsigned kSteps = 16; // a killed process dies at one of its first points
constexpr unsigned kKillWithinUs = 4000; // else it is killed this soon, wherever it is
constexpr uint64_t kFramePeriodNs = 1'000'000;
constexpr uint32_t kUnit = 4096;

// Exit codes of the survivor.
enum : int { kSurvived = 0, kNoFrames = 2, kBadFrame = 3, kSetupRefused = 4 };

unsigned rounds()
{
	const char *text = std::getenv("ZT_SIM_KILL_ROUNDS");
	const long n = text ? std::strtol(text, nullptr, 10) : 0;
	return n > 0 ? unsigned(n) : 2 * kSteps;
}

class SetupKills : public cZTsimTest, public ::testing::WithParamInterface<tKillCase>
{
protected:
	int openRW(unsigned node) { return openNode(node, O_RDWR); }
	int setup(int fd, uint32_t frames, uint32_t h, uint32_t v)
	{
		tZTbufferSetup s{frames, 8, 1, h, v, 0, 0, 7, 0};
		return request(fd, ZT_SET_DMA_FRAME_COUNT, &s);
	}
	int userSetup(int fd, uint8_t *memory, uint32_t frames, uint32_t h, uint32_t v)
	{
		tZTreqUserDMA r{};
		r.setup = tZTbufferSetup{frames, 8, 1, h, v, 0, 0, 7, 0};
		r.pointer = uint64_t(uintptr_t(memory));
		r.size = uint64_t(frames) * ((uint64_t(h) * v + kUnit - 1) / kUnit * kUnit);
		return request(fd, ZT_USER_DMA_SETUP, &r);
	}
	// Waits up to `ms` for an end of frame on fd.
	bool waitFrame(int fd, int ms)
	{
		pollfd p{fd, short(0x0001), 0};
		return ZTdevice().poll(&p, 1, ms) > 0;
	}

	// Sets up, starts and stops without end, in random shapes, in driver buffers and in its
	// own memory; ends itself at point `dieAt` of those changes (0: only the kill ends it).
	[[noreturn]] void setUpForEver(unsigned node, unsigned dieAt, unsigned seed)
	{
		std::mt19937 random(seed);
		const int fd = openRW(node);
		// Room for the largest set-up below, never touched here.
		void *memory = mmap(nullptr, 32u << 20, PROT_READ | PROT_WRITE,
		                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		ZTSimDieAtStep(dieAt);
		for (;;) {
			const uint32_t frames = 1 + random() % 16;
			const uint32_t h = 64 * (1 + random() % 32), v = 16 * (1 + random() % 64);
			if (random() % 4 == 0 && memory != MAP_FAILED)
				userSetup(fd, static_cast<uint8_t *>(memory), frames, h, v);
			else
				setup(fd, frames, h, v);
			if (random() % 2 == 0 && transition(fd, 4, 0) == 0)
				transition(fd, 1, 0);
		}
	}

	// Acquires again and again, mostly on whatever set-up the node has, until `stop` has a
	// byte; then sets up once more and checks every frame.
	[[noreturn]] void acquireUntilTold(unsigned node, int stop, std::atomic<uint32_t> *rounds)
	{
		int fd = openRW(node);
		std::mt19937 random(node);
		auto round = [&](bool check) -> int {
			if (check || random() % 4 == 0 || dynamic(fd).setupLevel != 6)
				if (setup(fd, 4, 512, 64) != 0)
					return kSetupRefused;
			// The buffers as the driver describes them now, read as a reader of frames
			// does: each page of the map that a frame lands in.
			const tZTbufferSetup s = dynamic(fd).setup;
			const uint64_t bytes = uint64_t(s.hSize) * s.vSize * s.bytesPerPixel;
			const uint64_t spacing = (bytes + kUnit - 1) / kUnit * kUnit;
			const size_t length = size_t(s.frameCount * spacing);
			void *map = length ? ZTdevice().mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0)
			                   : MAP_FAILED;
			int result = kSurvived;
			if (transition(fd, 4, 0) == 0) {
				// Between two rounds the killed processes find the node idle.
				for (uint32_t k = 0; k < (check ? 2 * s.frameCount : 1) && result == kSurvived;
				     k++) {
					if (!waitFrame(fd, check ? 20000 : 50)) {
						result = kNoFrames;
						break;
					}
					const uint32_t last = dynamic(fd).counters[kZTicEOF] - 1;
					if (map == MAP_FAILED || !s.frameCount)
						continue;
					const uint8_t *frame =
					    static_cast<const uint8_t *>(map) + (last % s.frameCount) * spacing;
					uint32_t id = 0;
					for (uint64_t at = 0; at < bytes; at += kUnit)
						(void)*static_cast<const volatile uint8_t *>(frame + at);
					if (check && (ZTSimCheckFrame(frame, bytes, &id) != 0 || id < last))
						result = kBadFrame;
				}
				transition(fd, 1, 0);
			} else {
				result = kSetupRefused;
			}
			if (map != MAP_FAILED)
				ZTdevice().munmap(map, length);
			if (check && map == MAP_FAILED)
				result = kSetupRefused;
			return result;
		};
		for (;;) {
			pollfd p{stop, POLLIN, 0};
			if (poll(&p, 1, 0) > 0)
				break;
			round(false); // the killed process may replace or stop anything here
			rounds->fetch_add(1);
		}
		// Nobody else is left: the set-up, the map and every frame are as asked. The open
		// after the last death ends what the dead left running, as a driver's release would.
		ZTdevice().close(fd);
		fd = openRW(node);
		int result = round(true);
		ZTdevice().close(fd);
		_exit(result);
	}
};

// Driver-buffer segments of this set left in /dev/shm.
unsigned segmentsLeft(const std::string &shmName)
{
	const std::string prefix = shmName.substr(1) + "-b";
	unsigned count = 0;
	if (DIR *d = opendir("/dev/shm")) {
		while (dirent *e = readdir(d))
			count += std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0;
		closedir(d);
	}
	return count;
}

TEST_P(SetupKills, ASurvivorBesideKilledSetUpsNeverDiesAndTakesWholeFrames)
{
	const unsigned node = GetParam().node;
	ASSERT_EQ(ZTSimUsePlainRegisters(node, 1), 0);
	ASSERT_EQ(ZTSimSetFramePeriod(node, kFramePeriodNs), 0);
	int stop[2];
	ASSERT_EQ(pipe(stop), 0);
	// The survivor's finished rounds.
	auto *done = static_cast<std::atomic<uint32_t> *>(mmap(nullptr, sizeof(uint32_t),
	                                                       PROT_READ | PROT_WRITE,
	                                                       MAP_SHARED | MAP_ANONYMOUS, -1, 0));
	ASSERT_NE(done, MAP_FAILED);
	const pid_t survivor = fork();
	ASSERT_GE(survivor, 0);
	if (survivor == 0)
		acquireUntilTold(node, stop[0], done);

	const unsigned seed = 80 + node; // fixed: a failure shows again
	SCOPED_TRACE("seed " + std::to_string(seed));
	std::mt19937 random(seed);
	for (unsigned r = 0, n = rounds(); r < n; r++) {
		// Every other victim dies at the next point of its changes in turn, the others when
		// killed at random.
		const unsigned dieAt = r % 2 ? 1 + (r / 2) % kSteps : 0;
		const unsigned childSeed = random();
		const pid_t victim = fork();
		ASSERT_GE(victim, 0);
		if (victim == 0)
			setUpForEver(node, dieAt, childSeed);
		// One that dies at a point is given the time to reach it (bounded).
		const long pauseUs = dieAt ? 2'000'000 : long(random() % kKillWithinUs);
		for (long waited = 0; waited < pauseUs; waited += 100) {
			const timespec pause{0, 100'000};
			nanosleep(&pause, nullptr);
			if (dieAt && waitpid(victim, nullptr, WNOHANG) == victim)
				break;
		}
		kill(victim, SIGKILL);
		waitpid(victim, nullptr, 0);
		// A whole round of the survivor's on what the victim left, before the next victim's
		// set-up replaces it (bounded: a survivor that died or hangs shows below).
		const uint32_t before = done->load();
		for (int k = 0; k < 20000 && done->load() < before + 2; k++) {
			const timespec gap{0, 100000};
			nanosleep(&gap, nullptr);
		}
		int status = 0;
		ASSERT_EQ(waitpid(survivor, &status, WNOHANG), 0)
		    << "the survivor ended in round " << r << ", "
		    << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "exit");
	}
	ASSERT_EQ(write(stop[1], "s", 1), 1);
	int status = 0;
	ASSERT_EQ(waitpid(survivor, &status, 0), survivor);
	EXPECT_TRUE(WIFEXITED(status))
	    << "the survivor died: " << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "?");
	if (WIFEXITED(status)) {
		EXPECT_EQ(WEXITSTATUS(status), kSurvived)
		    << "2: no frames, 3: a frame not as made, 4: the set-up refused";
	}
	// No segment of a set-up cut short stays behind: the node's one set-up holds one.
	EXPECT_LE(segmentsLeft(shmName_), 1u);
	close(stop[0]);
	close(stop[1]);
	munmap(done, sizeof(uint32_t));
}

INSTANTIATE_TEST_SUITE_P(EveryGeneration, SetupKills, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
