// The boards' process-shared locks when their holders are killed: every CiVFGopen enumerates,
// so it takes each board's lock in turn, and a process may die anywhere inside one, its unlock
// included. No survivor may then sleep for long on a lock.
#include "ZTLogIOSourceApi.h"
#include "ZTci.h"
#include "sim/ZTsimState.h"
#include "support/ZTsimFixture.h"

#include <linux/futex.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>

namespace
{

class BoardLock : public cZTsimTest
{
};

constexpr int kOpeners = 6; // the first kVictims die at random, the others live throughout
constexpr int kVictims = 3;
constexpr int kRounds = 1000;
// A survivor asleep this long on end is hung on a lock.
constexpr uint64_t kLongestSleepNs = 1'000'000'000;
constexpr int kKillWithinUs = 1000; // a victim dies this soon after its round begins, at random
constexpr unsigned kNodes[] = {2, 8}; // the Tessel's first frame grabber, the Orvik's

uint64_t monotonicNs()
{
	timespec t{};
	clock_gettime(CLOCK_MONOTONIC, &t);
	return uint64_t(t.tv_sec) * 1'000'000'000u + uint64_t(t.tv_nsec);
}

// What the kernel shows of a process: the CPU time it had so far and whether it sleeps now. One
// that slept at every look and had no CPU time in between slept all that time on end; a busy
// machine that keeps a runnable process waiting never counts, nor do many short waits.
struct tLook {
	uint64_t wall = 0, ran = 0;
	bool sleeping = false;
};

tLook lookAt(pid_t pid)
{
	tLook t;
	t.wall = monotonicNs();
	const std::string proc = "/proc/" + std::to_string(pid);
	if (FILE *f = std::fopen((proc + "/schedstat").c_str(), "r")) {
		unsigned long long ran = 0;
		if (std::fscanf(f, "%llu", &ran) == 1)
			t.ran = ran;
		std::fclose(f);
	}
	std::ifstream stat(proc + "/stat");
	std::string all;
	std::getline(stat, all);
	const size_t close = all.rfind(')');
	t.sleeping = close != std::string::npos && all.compare(close, 3, ") S") == 0;
	return t;
}

// Opens and closes its node without end, counting every call that returned.
[[noreturn]] void openForEver(unsigned node, std::atomic<uint64_t> *done)
{
	// A log reader elsewhere on the machine that stalls would make it sleep in its pushes.
	ZTLogIOBlockAllSources(true, nullptr);
	for (;;) {
		tCIp h = nullptr;
		if (CiVFGopen(node, 0, &h) == kCIEnoErr)
			CiVFGclose(h);
		done->fetch_add(1, std::memory_order_relaxed);
	}
}

// The state such deaths leave: the lock's word free, a waiter asleep on it, and nobody left to
// wake it. The waiter must find the free lock on its own.
TEST_F(BoardLock, AWaiterFindsALockFreedWithoutAWakeUp)
{
	pthread_mutex_t *m = &ZTsim::active()->boards[0].lock;
	int toHolder[2], toTest[2];
	ASSERT_EQ(pipe(toHolder), 0);
	ASSERT_EQ(pipe(toTest), 0);
	const pid_t holder = fork();
	ASSERT_GE(holder, 0);
	if (holder == 0) {
		char go = 0;
		pthread_mutex_lock(m);
		(void)!write(toTest[1], "h", 1);
		(void)!read(toHolder[0], &go, 1);
		__atomic_store_n(&m->__data.__lock, 0, __ATOMIC_RELEASE); // and no wake
		_exit(0);
	}
	char held = 0;
	ASSERT_EQ(read(toTest[0], &held, 1), 1);

	std::atomic<pid_t> tid{0};
	std::atomic<bool> locked{false};
	std::thread waiter([&] {
		tid = pid_t(syscall(SYS_gettid));
		ZTsim::cBoardLock lock(ZTsim::active(), 0);
		locked = true;
	});
	// Asleep in the kernel on the lock's word, waiters marked.
	auto asleep = [&] {
		return lookAt(tid).sleeping &&
		       (__atomic_load_n(&m->__data.__lock, __ATOMIC_ACQUIRE) & FUTEX_WAITERS);
	};
	bool sawAsleep = false; // once: its timed waits wake it now and then
	for (int k = 0; k < 10000 && !sawAsleep; ++k) {
		sawAsleep = tid && asleep();
		if (!sawAsleep)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	EXPECT_TRUE(sawAsleep);
	ASSERT_EQ(write(toHolder[1], "g", 1), 1);
	ASSERT_EQ(waitpid(holder, nullptr, 0), holder);

	for (int k = 0; k < 5000 && !locked; ++k)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	EXPECT_TRUE(locked) << "the waiter still sleeps on a free lock";
	if (!locked) // let it go, to end the test
		syscall(SYS_futex, &m->__data.__lock, FUTEX_WAKE, 1, nullptr, nullptr, 0);
	waiter.join();
	for (int fd : {toHolder[0], toHolder[1], toTest[0], toTest[1]})
		close(fd);
}

TEST_F(BoardLock, OpenersKilledAtRandomMomentsLeaveNoSurvivorAsleepOnALock)
{
	auto *done = static_cast<std::atomic<uint64_t> *>(mmap(nullptr, sizeof(uint64_t) * kOpeners,
	                                                       PROT_READ | PROT_WRITE,
	                                                       MAP_SHARED | MAP_ANONYMOUS, -1, 0));
	ASSERT_NE(done, MAP_FAILED);
	// Each opener with the kernel's look at it when it last ran or was awake.
	struct {
		pid_t pid;
		tLook since;
	} openers[kOpeners] = {};
	auto start = [&](int k) {
		done[k].store(0);
		openers[k].pid = fork();
		if (openers[k].pid == 0)
			openForEver(kNodes[k % std::size(kNodes)], &done[k]);
		openers[k].since = tLook{monotonicNs(), 0, false};
		return openers[k].pid > 0;
	};
	// The watchdog: an opener asleep for a second on end is hung on a lock.
	auto watch = [&](int round) {
		for (auto &o : openers) {
			const tLook now = lookAt(o.pid);
			if (!now.sleeping || now.ran != o.since.ran) {
				o.since = now;
				continue;
			}
			EXPECT_LT(now.wall - o.since.wall, kLongestSleepNs)
			    << "round " << round << ": process " << o.pid
			    << " sleeps on end inside CiVFGopen";
		}
	};
	for (int k = 0; k < kOpeners; ++k)
		ASSERT_TRUE(start(k));

	const unsigned seed = std::random_device{}();
	SCOPED_TRACE("seed " + std::to_string(seed));
	std::mt19937 random(seed);
	for (int round = 0; round < kRounds && !HasFailure(); ++round) {
		std::this_thread::sleep_for(std::chrono::microseconds(random() % kKillWithinUs));
		const int victim = int(random() % kVictims);
		// The dead are reaped later: a dying process wants a CPU of a busy machine too.
		ASSERT_EQ(kill(openers[victim].pid, SIGKILL), 0);
		ASSERT_TRUE(start(victim));
		while (waitpid(-1, nullptr, WNOHANG) > 0) {
		}
		watch(round);
	}
	// After the last death too, every opener finishes a call it began afterwards.
	uint64_t atEnd[kOpeners];
	for (int k = 0; k < kOpeners; ++k)
		atEnd[k] = done[k].load();
	auto allWentOn = [&] {
		for (int k = 0; k < kOpeners; ++k)
			if (done[k].load() < atEnd[k] + 2)
				return false;
		return true;
	};
	while (!HasFailure() && !allWentOn()) {
		watch(kRounds);
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	for (auto &o : openers) {
		kill(o.pid, SIGKILL);
		waitpid(o.pid, nullptr, 0);
	}
	munmap(done, sizeof(uint64_t) * kOpeners);
}

} // namespace
