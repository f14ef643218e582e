// The control-channel lock of a physical board's host links (ZT_CHANNEL_LOCK): one holder a
// link, whichever node of the board; the longest waiter next; a take bounded by its time-out;
// a holder that died or closed lets go; a transaction left unfinished is told to the next one.
#include "ZTci.h"
#include "board/core/ZTdriverRequests.h"
#include "support/ZTsimFixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

constexpr unsigned kHollis = 6, kHollisSlave = 7, kUlo = 10;

class SimChannelLock : public cZTsimTest
{
protected:
	void SetUp() override
	{
		cZTsimTest::SetUp();
		// The simulator's clock stands still: the time an unfinished answer may still take is
		// the one it was given.
		ASSERT_EQ(ZTSimUseVirtualTime(1), 0);
	}
	int channel(int fd, uint32_t operation, uint32_t link = 0, uint32_t flags = 0,
	            uint32_t ms = 300, tZTreqChannelLock *out = nullptr)
	{
		tZTreqChannelLock r{link, operation, operation == kZTchannelTake ? 20000u : 0u, ms,
		                    flags, 0};
		const int e = request(fd, ZT_CHANNEL_LOCK, &r);
		if (out)
			*out = r;
		return e;
	}
	int take(int fd, uint32_t link = 0, tZTreqChannelLock *out = nullptr)
	{
		return channel(fd, kZTchannelTake, link, 0, 300, out);
	}
	int give(int fd, bool finished = true, uint32_t link = 0)
	{
		return channel(fd, kZTchannelGive, link, finished ? kZTchannelFinished : 0);
	}
	// Takes waiting in line now.
	static int waiting()
	{
		int n = 0;
		for (const tZTsimRequestEntry &e : ZTsimRequestsOf(ZT_CHANNEL_LOCK))
			n += e.error == EINPROGRESS;
		return n;
	}
	static bool awaitWaiting(int count)
	{
		for (int k = 0; k < 20000; ++k) {
			if (waiting() >= count)
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return false;
	}
};

// Waiters have the channel in the order they came, each once its predecessor gave it.
TEST_F(SimChannelLock, TheLongestWaiterHasTheChannelNext)
{
	const int holder = openNode(kHollis, O_RDWR);
	ASSERT_GT(holder, 0);
	ASSERT_EQ(take(holder), 0);
	ASSERT_EQ(ZTSimRequestLogClear(), 0);
	std::vector<int> fds;
	std::vector<std::thread> waiters;
	std::atomic<int> next{0};
	int order[3] = {-1, -1, -1};
	for (int k = 0; k < 3; ++k) {
		// The slave node's opens wait in the same line: one board.
		fds.push_back(openNode(k == 1 ? kHollisSlave : kHollis, O_RDWR));
		ASSERT_GT(fds.back(), 0);
		waiters.emplace_back([&, k] {
			if (take(fds[size_t(k)]) == 0) {
				order[k] = next++;
				give(fds[size_t(k)]);
			}
		});
		ASSERT_TRUE(awaitWaiting(k + 1));
	}
	ASSERT_EQ(give(holder), 0);
	for (std::thread &t : waiters)
		t.join();
	EXPECT_EQ(order[0], 0);
	EXPECT_EQ(order[1], 1);
	EXPECT_EQ(order[2], 2);
	for (int fd : fds)
		ZTdevice().close(fd);
	ZTdevice().close(holder);
}

// A take ends with ETIMEDOUT after its time-out and leaves the line: the channel goes to the
// next waiter. The holder's own second take, a give or mark of another open, a link past the
// board's four and an unknown operation are refused.
TEST_F(SimChannelLock, BoundsAndRefusals)
{
	const int holder = openNode(kHollis, O_RDWR), other = openNode(kHollis, O_RDWR),
	          third = openNode(kHollis, O_RDWR);
	ASSERT_GT(holder, 0);
	ASSERT_GT(other, 0);
	ASSERT_GT(third, 0);
	ASSERT_EQ(take(holder), 0);
	tZTreqChannelLock r{0, kZTchannelTake, 30, 300, 0, 0};
	const auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(request(other, ZT_CHANNEL_LOCK, &r), ETIMEDOUT);
	EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
	std::atomic<int> thirdTook{-1};
	std::thread waiter([&] { thirdTook = take(third); });
	ASSERT_EQ(ZTSimRequestLogClear(), 0);
	ASSERT_TRUE(awaitWaiting(1));
	EXPECT_EQ(take(holder), EDEADLK);
	EXPECT_EQ(give(other), EPERM);
	EXPECT_EQ(channel(other, kZTchannelMark), EPERM);
	EXPECT_EQ(take(other, 4), EINVAL);
	EXPECT_EQ(channel(holder, 7), EINVAL);
	EXPECT_EQ(give(holder), 0);
	waiter.join();
	EXPECT_EQ(thirdTook.load(), 0) << "the timed-out take left the line";
	EXPECT_EQ(give(third), 0);
	for (int fd : {holder, other, third})
		ZTdevice().close(fd);
}

// The lock is the board's, per host link: the slave node's open waits for link 1 the master's
// holds, while another link of the board and another board are free.
TEST_F(SimChannelLock, OneLockPerHostLinkOfAPhysicalBoard)
{
	const int master = openNode(kHollis, O_RDWR), slave = openNode(kHollisSlave, O_RDWR),
	          ulo = openNode(kUlo, O_RDWR);
	ASSERT_GT(master, 0);
	ASSERT_GT(slave, 0);
	ASSERT_GT(ulo, 0);
	ASSERT_EQ(take(master, 1), 0);
	tZTreqChannelLock r{1, kZTchannelTake, 30, 300, 0, 0};
	EXPECT_EQ(request(slave, ZT_CHANNEL_LOCK, &r), ETIMEDOUT);
	EXPECT_EQ(take(slave, 0), 0);
	EXPECT_EQ(take(ulo, 1), 0);
	EXPECT_EQ(give(slave, true, 0), 0);
	EXPECT_EQ(give(ulo, true, 1), 0);
	EXPECT_EQ(give(master, true, 1), 0);
	EXPECT_EQ(take(slave, 1), 0);
	EXPECT_EQ(give(slave, true, 1), 0);
	for (int fd : {master, slave, ulo})
		ZTdevice().close(fd);
}

// A holder that closes its descriptor or dies lets the channel go to the waiter, which is told
// that the holder's transaction was left unfinished; a close with the channel given finished
// leaves nothing to tell.
TEST_F(SimChannelLock, AClosedOrDeadHolderLetsGoUnfinished)
{
	for (bool dies : {false, true}) {
		SCOPED_TRACE(dies ? "killed" : "closed");
		const int waiter = openNode(kHollis, O_RDWR);
		ASSERT_GT(waiter, 0);
		int holder = -1;
		pid_t child = -1;
		if (dies) {
			int ready[2];
			ASSERT_EQ(pipe(ready), 0);
			child = fork();
			if (child == 0) {
				const int fd = openNode(kHollis, O_RDWR);
				const char ok = fd > 0 && take(fd) == 0 ? 1 : 0;
				(void)!write(ready[1], &ok, 1);
				pause();
				_exit(0);
			}
			char ok = 0;
			ASSERT_EQ(read(ready[0], &ok, 1), 1);
			ASSERT_EQ(ok, 1);
			close(ready[0]);
			close(ready[1]);
		} else {
			holder = openNode(kHollis, O_RDWR);
			ASSERT_GT(holder, 0);
			ASSERT_EQ(take(holder), 0);
		}
		std::atomic<int> took{-1};
		tZTreqChannelLock got{};
		std::thread waits([&] { took = take(waiter, 0, &got); });
		ASSERT_EQ(ZTSimRequestLogClear(), 0);
		ASSERT_TRUE(awaitWaiting(1));
		if (dies) {
			kill(child, SIGKILL);
			waitpid(child, nullptr, 0);
		} else {
			ZTdevice().close(holder);
		}
		waits.join();
		EXPECT_EQ(took.load(), 0);
		EXPECT_EQ(got.flags, kZTchannelUnfinished);
		EXPECT_EQ(got.waitOutMs, 300u) << "the holder's answer time, the clock standing";
		EXPECT_EQ(give(waiter), 0);
		const int next = openNode(kHollis, O_RDWR);
		ASSERT_GT(next, 0);
		EXPECT_EQ(take(next, 0, &got), 0);
		EXPECT_EQ(got.flags, 0u) << "the waiter finished";
		ZTdevice().close(next);
		ZTdevice().close(waiter);
	}
}

// A waiter killed in line is passed over: the channel comes to the next one, with nothing left
// unfinished, as the dead one never had it.
TEST_F(SimChannelLock, AWaiterKilledInLineIsPassedOver)
{
	const int holder = openNode(kHollis, O_RDWR), waiter = openNode(kHollis, O_RDWR);
	ASSERT_GT(holder, 0);
	ASSERT_GT(waiter, 0);
	ASSERT_EQ(take(holder), 0);
	ASSERT_EQ(ZTSimRequestLogClear(), 0);
	const pid_t child = fork();
	if (child == 0) {
		const int fd = openNode(kHollis, O_RDWR);
		_exit(fd > 0 && take(fd) == 0 ? 0 : 1);
	}
	ASSERT_TRUE(awaitWaiting(1));
	kill(child, SIGKILL);
	waitpid(child, nullptr, 0);
	std::atomic<int> took{-1};
	tZTreqChannelLock got{};
	std::thread waits([&] { took = take(waiter, 0, &got); });
	ASSERT_TRUE(awaitWaiting(2));
	ASSERT_EQ(give(holder), 0);
	waits.join();
	EXPECT_EQ(took.load(), 0);
	EXPECT_EQ(got.flags, 0u);
	EXPECT_EQ(give(waiter), 0);
	ZTdevice().close(waiter);
	ZTdevice().close(holder);
}

// A give without "finished" leaves the transaction unfinished: the next holder of another open
// is told so with the longest time the answer may take (a mark makes it longer), the same open
// that it left its own unfinished, until a holder gives finished.
TEST_F(SimChannelLock, AnUnfinishedTransactionIsToldToTheNextHolder)
{
	const int a = openNode(kHollis, O_RDWR), b = openNode(kHollisSlave, O_RDWR);
	ASSERT_GT(a, 0);
	ASSERT_GT(b, 0);
	tZTreqChannelLock got{};
	ASSERT_EQ(take(a, 0, &got), 0);
	EXPECT_EQ(got.flags, 0u);
	EXPECT_EQ(channel(a, kZTchannelMark, 0, 0, 10300), 0);
	EXPECT_EQ(give(a, false), 0);
	ASSERT_EQ(take(b, 0, &got), 0);
	EXPECT_EQ(got.flags, kZTchannelUnfinished);
	EXPECT_EQ(got.waitOutMs, 10300u);
	EXPECT_EQ(give(b, false), 0) << "b too leaves it unfinished: the older answer stays due";
	ASSERT_EQ(take(b, 0, &got), 0);
	EXPECT_EQ(got.flags, kZTchannelOwnUnfinished);
	EXPECT_EQ(got.waitOutMs, 10300u);
	EXPECT_EQ(give(b), 0);
	ASSERT_EQ(take(a, 0, &got), 0);
	EXPECT_EQ(got.flags, 0u);
	EXPECT_EQ(got.waitOutMs, 0u);
	EXPECT_EQ(give(a), 0);
	ZTdevice().close(b);
	ZTdevice().close(a);
}

// A reset of the set lets every channel go, held or left unfinished.
TEST_F(SimChannelLock, AResetLetsEveryChannelGo)
{
	const int a = openNode(kHollis, O_RDWR), b = openNode(kHollis, O_RDWR);
	ASSERT_GT(a, 0);
	ASSERT_GT(b, 0);
	ASSERT_EQ(take(a, 3), 0);
	ASSERT_EQ(take(b, 2), 0);
	ASSERT_EQ(give(b, false, 2), 0);
	ASSERT_EQ(ZTSimReset(), 0);
	const int c = openNode(kHollis, O_RDWR);
	ASSERT_GT(c, 0);
	for (uint32_t link : {2u, 3u}) {
		tZTreqChannelLock r{link, kZTchannelTake, 30, 300, 0, 0};
		EXPECT_EQ(request(c, ZT_CHANNEL_LOCK, &r), 0) << link;
		EXPECT_EQ(r.flags, 0u) << link;
	}
	for (int fd : {a, b, c})
		ZTdevice().close(fd);
}

} // namespace
