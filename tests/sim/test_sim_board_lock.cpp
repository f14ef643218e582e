// The boards' process-shared locks when their holders are killed: every CiVFGopen enumerates,
// so it takes each board's lock in turn, and a process may die anywhere inside one, its unlock
// included. No survivor may then be left waiting on a lock for good.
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
// An opener that finishes no call for this long waits on a lock it will never get: a busy
// machine makes calls slow, it never stops them, and a call takes milliseconds alone.
constexpr uint64_t kStuckNs = 30'000'000'000;
constexpr int kKillWithinUs = 1000; // a victim dies this soon after its round begins, at random
constexpr unsigned kNodes[] = {2, 8}; // the Tessel's first frame grabber, the Orvik's

uint64_t monotonicNs()
{
	timespec t{};
	clock_gettime(CLOCK_MONOTONIC, &t);
	return uint64_t(t.tv_sec) * 1'000'000'000u + uint64_t(t.tv_nsec);
}

// Whether the kernel shows a process (or thread) asleep now.
bool sleeping(pid_t pid)
{
	std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
	std::string all;
	std::getline(stat, all);
	const size_t close = all.rfind(')');
	return close != std::string::npos && all.compare(close, 3, ") S") == 0;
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
		return sleeping(tid) &&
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

TEST_F(BoardLock, OpenersKilledAtRandomMomentsLeaveNoSurvivorStuckOnALock)
{
	auto *done = static_cast<std::atomic<uint64_t> *>(mmap(nullptr, sizeof(uint64_t) * kOpeners,
	                                                       PROT_READ | PROT_WRITE,
	                                                       MAP_SHARED | MAP_ANONYMOUS, -1, 0));
	ASSERT_NE(done, MAP_FAILED);
	// Each opener with its count of finished calls when it last went on, and when that was.
	struct {
		pid_t pid;
		uint64_t calls;
		uint64_t wentOnAt;
	} openers[kOpeners] = {};
	auto start = [&](int k) {
		done[k].store(0);
		openers[k].pid = fork();
		if (openers[k].pid == 0)
			openForEver(kNodes[k % std::size(kNodes)], &done[k]);
		openers[k].calls = 0;
		openers[k].wentOnAt = monotonicNs();
		return openers[k].pid > 0;
	};
	// The watchdog: an opener that has finished no call for kStuckNs waits for good.
	auto watch = [&](int round) {
		for (int k = 0; k < kOpeners; ++k) {
			auto &o = openers[k];
			const uint64_t calls = done[k].load(), now = monotonicNs();
			if (calls != o.calls) {
				o.calls = calls;
				o.wentOnAt = now;
				continue;
			}
			EXPECT_LT(now - o.wentOnAt, kStuckNs)
			    << "round " << round << ": process " << o.pid
			    << " has finished no CiVFGopen or CiVFGclose for so long";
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
	// The watchdog ends this too; the deadline only makes that plain.
	const uint64_t endBy = monotonicNs() + 2 * kStuckNs;
	while (!HasFailure() && !allWentOn() && monotonicNs() < endBy) {
		watch(kRounds);
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	EXPECT_TRUE(HasFailure() || allWentOn()) << "an opener did not go on after the last death";
	for (auto &o : openers) {
		kill(o.pid, SIGKILL);
		waitpid(o.pid, nullptr, 0);
	}
	munmap(done, sizeof(uint64_t) * kOpeners);
}

} // namespace
