// Simulated poll and signals through the seam: edges per open, sticky errors, blocking waits.
#include "board/core/ZTdriverRequests.h"
#include "sim/ZTsimRegisterModel.h"
#include "support/ZTsimFixture.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace
{

constexpr unsigned kNode = 10; // the Ulo frame grabber of the default set

class SimEvents : public cZTsimTest
{
protected:
	void SetUp() override
	{
		cZTsimTest::SetUp();
		fd_ = openNode(kNode, O_RDWR);
		ASSERT_GT(fd_, 0);
		ASSERT_EQ(ZTSimSetFramePeriod(kNode, 0), 0);
		// The driver's own machinery: frames without a camera or a running engine.
		ASSERT_EQ(ZTSimUsePlainRegisters(kNode, 1), 0);
		tZTbufferSetup s{2, 8, 1, 64, 4, 0, 0, 1, 0};
		ASSERT_EQ(request(fd_, ZT_SET_DMA_FRAME_COUNT, &s), 0);
	}
	void TearDown() override
	{
		ZTdevice().close(fd_);
		cZTsimTest::TearDown();
	}
	void start() { ASSERT_EQ(transition(fd_, 4, 0), 0); }
	// Poll bits reported now (time-out 0).
	int pollNow(int fd, short events)
	{
		pollfd p{fd, events, 0};
		int n = ZTdevice().poll(&p, 1, 0);
		return n > 0 ? p.revents : n;
	}
	uint32_t waitCount()
	{
		uint32_t v = 0;
		ZTSimGetStatusField(kNode, 1, 44, &v);
		return v;
	}
	// Waits (bounded) until `n` callers are inside poll, then checks that the thread sleeps in
	// the kernel rather than polls in a loop: asleep at both ends of a stretch and not run once
	// in between. A busy machine delays a thread that runs, it never wakes one that sleeps.
	void expectBlocked(pid_t tid, uint32_t n)
	{
		for (int i = 0; i < 30000 && waitCount() < n; i++)
			usleep(1000);
		ASSERT_EQ(waitCount(), n);
		const std::string task = "/proc/self/task/" + std::to_string(tid);
		struct tLook {
			char state = 0;
			unsigned long long runs = 0; // the times the scheduler ran it
		};
		auto look = [&]() {
			tLook t;
			std::ifstream stat(task + "/stat");
			std::string all;
			std::getline(stat, all);
			t.state = all[all.rfind(')') + 2];
			std::ifstream sched(task + "/schedstat");
			unsigned long long onCpu = 0, queued = 0;
			sched >> onCpu >> queued >> t.runs;
			return t;
		};
		// It may take a while to fall asleep on a busy machine; once asleep it stays asleep:
		// nothing wakes a wait that has nothing to report.
		bool slept = false;
		for (int i = 0; i < 300 && !slept; i++) {
			const tLook before = look();
			usleep(100000);
			const tLook after = look();
			slept = before.state == 'S' && after.state == 'S' && before.runs == after.runs;
		}
		EXPECT_TRUE(slept) << "the waiting thread must sleep";
	}
	int fd_ = -1;
};

TEST_F(SimEvents, CountingEventsAreReportedOncePerOpen)
{
	int other = openNode(kNode, O_RDONLY);
	start();
	ASSERT_EQ(ZTSimEmitFrames(kNode, 1), 0);
	EXPECT_EQ(pollNow(fd_, 0x0001), 0x0001);
	EXPECT_EQ(pollNow(fd_, 0x0001), 0) << "the same frame is not reported twice";
	EXPECT_EQ(pollNow(other, 0x0101), 0x0101) << "every open sees its own edge";
	ASSERT_EQ(ZTSimEmitFrames(kNode, 2), 0);
	EXPECT_EQ(pollNow(fd_, 0x0100), 0x0100);
	EXPECT_EQ(pollNow(fd_, 0x0001), 0x0001) << "an edge not asked for is kept";
	// Clearing the end-of-frame event drops the edges not yet reported.
	ASSERT_EQ(ZTSimEmitFrames(kNode, 1), 0);
	uint32_t bits = 0x40;
	ASSERT_EQ(request(fd_, ZT_CLEAR_EVENTS, &bits), 0);
	EXPECT_EQ(pollNow(other, 0x0001), 0);
	ZTdevice().close(other);
}

TEST_F(SimEvents, ErrorConditionsStayReportedUntilCleared)
{
	ASSERT_EQ(ZTSimInjectHardwareError(kNode, 1), 0);
	ASSERT_EQ(ZTSimInjectOverstep(kNode, 1), 0);
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(pollNow(fd_, 0x0202), 0x0202);
	uint32_t bits = 0x4;
	ASSERT_EQ(request(fd_, ZT_CLEAR_EVENTS, &bits), 0);
	EXPECT_EQ(pollNow(fd_, 0x0202), 0x0200);
	bits = 0x18000202u;
	ASSERT_EQ(request(fd_, ZT_CLEAR_EVENTS, &bits), 0);
	EXPECT_EQ(pollNow(fd_, 0x0202), 0);
	// Driver errors and missing firmware are reported even when not asked for.
	ASSERT_EQ(ZTSimRaiseCondition(kNode, 0x0010), 0);
	EXPECT_EQ(pollNow(fd_, 0x0001), 0x0010);
	bits = 0x40000000u;
	ASSERT_EQ(request(fd_, ZT_CLEAR_EVENTS, &bits), 0);
	EXPECT_EQ(pollNow(fd_, 0x0001), 0);
}

TEST_F(SimEvents, BlockedPollSleepsAndWakesOnAFrame)
{
	start();
	std::atomic<pid_t> tid{0};
	std::atomic<int> revents{-1};
	std::thread waiter([&] {
		tid = pid_t(syscall(SYS_gettid));
		pollfd p{fd_, 0x0001, 0};
		int n = ZTdevice().poll(&p, 1, -1);
		revents = n == 1 ? p.revents : -n - 100;
	});
	while (!tid)
		usleep(100);
	expectBlocked(tid, 1);
	EXPECT_EQ(revents.load(), -1);
	ASSERT_EQ(ZTSimEmitFrames(kNode, 1), 0);
	waiter.join();
	EXPECT_EQ(revents.load(), 0x0001);
	EXPECT_EQ(waitCount(), 0u);
}

TEST_F(SimEvents, FiredSignalWakesPollAndIsPendingOnce)
{
	ASSERT_EQ(ZTSimSetSignalPollBits(kNode, 5, 0x1000), 0);
	std::atomic<pid_t> tid{0};
	std::atomic<int> revents{-1};
	std::thread waiter([&] {
		tid = pid_t(syscall(SYS_gettid));
		pollfd p{fd_, 0x1000, 0};
		int n = ZTdevice().poll(&p, 1, 60000);
		revents = n == 1 ? p.revents : -n - 100;
	});
	while (!tid)
		usleep(100);
	expectBlocked(tid, 1);
	ASSERT_EQ(ZTSimFireSignal(kNode, 5), 0);
	waiter.join();
	EXPECT_EQ(revents.load(), 0x1000);
	tZTreqSignalPending p{};
	p.count = 2;
	p.signals[0] = 4;
	p.signals[1] = 5;
	ASSERT_EQ(request(fd_, ZT_SIGNAL_PENDING, &p), 0);
	EXPECT_EQ(p.count, 1u);
	EXPECT_EQ(p.signals[0], 5);
	p.count = 1;
	p.signals[0] = 5;
	ASSERT_EQ(request(fd_, ZT_SIGNAL_PENDING, &p), 0);
	EXPECT_EQ(p.count, 0u) << "answered once since the last question";
	p.count = 105;
	EXPECT_EQ(request(fd_, ZT_SIGNAL_PENDING, &p), EINVAL);
}

// A wake crosses processes: the child sleeps in poll on its own open of the board.
TEST_F(SimEvents, SignalFiredInOneProcessWakesAPollInAnother)
{
	int ready[2];
	ASSERT_EQ(pipe(ready), 0);
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		int fd = openNode(kNode, O_RDWR);
		(void)!write(ready[1], "r", 1);
		pollfd p{fd, 0x1000, 0};
		int n = ZTdevice().poll(&p, 1, 60000);
		_exit(n == 1 && p.revents == 0x1000 ? 0 : 1);
	}
	char r;
	ASSERT_EQ(read(ready[0], &r, 1), 1);
	for (int i = 0; i < 5000 && waitCount() < 1; i++)
		usleep(1000);
	ASSERT_EQ(waitCount(), 1u);
	ASSERT_EQ(ZTSimFireSignal(kNode, 9), 0);
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	close(ready[0]);
	close(ready[1]);
}

TEST_F(SimEvents, MixedPollSetsReportPipesAndDevices)
{
	int p[2];
	ASSERT_EQ(pipe(p), 0);
	std::thread writer([&] {
		usleep(20000);
		(void)!write(p[1], "x", 1);
	});
	pollfd set[2] = {{fd_, 0x0001, 0}, {p[0], POLLIN, 0}};
	ASSERT_EQ(ZTdevice().poll(set, 2, 60000), 1);
	EXPECT_EQ(set[0].revents, 0);
	EXPECT_EQ(set[1].revents, POLLIN);
	writer.join();
	start();
	ASSERT_EQ(ZTSimEmitFrames(kNode, 1), 0);
	ASSERT_EQ(ZTdevice().poll(set, 2, 60000), 2);
	EXPECT_EQ(set[0].revents, 0x0001);
	close(p[0]);
	close(p[1]);
}

TEST_F(SimEvents, SignalQueuesCountTakeFlushAndDrop)
{
	for (int i = 0; i < 3; i++)
		ASSERT_EQ(ZTSimFireSignal(kNode, 7), 0);
	tZTreqSignalQueue q{0, 7, 0, 0, 0};
	ASSERT_EQ(request(fd_, ZT_SIGNAL_QUEUE, &q), 0);
	EXPECT_EQ(q.count, 3u);
	q = {4, 7, 0, 0, 0};
	ASSERT_EQ(request(fd_, ZT_SIGNAL_QUEUE, &q), 0);
	EXPECT_EQ(q.count, 1u) << "the first event of the signal";
	EXPECT_NE(q.time, 0u);
	q = {1, 7, 0, 0, 0};
	ASSERT_EQ(request(fd_, ZT_SIGNAL_QUEUE, &q), 0);
	EXPECT_EQ(q.count, 1u);
	q = {3, 7, 0, 0, 0};
	ASSERT_EQ(request(fd_, ZT_SIGNAL_QUEUE, &q), 0);
	EXPECT_EQ(q.count, 2u);
	q = {4, 7, 0, 0, 0};
	ASSERT_EQ(request(fd_, ZT_SIGNAL_QUEUE, &q), 0);
	EXPECT_EQ(q.count, 0u);
	for (int i = 0; i < 70; i++)
		ASSERT_EQ(ZTSimFireSignal(kNode, 8), 0);
	q = {2, 8, 0, 0, 0};
	ASSERT_EQ(request(fd_, ZT_SIGNAL_QUEUE, &q), 0);
	EXPECT_EQ(q.count, 6u) << "a queue holds 64 events";
	q = {0, 0x80000000u, 0, 0, 0};
	ASSERT_EQ(request(fd_, ZT_SIGNAL_QUEUE, &q), 0);
	EXPECT_EQ(q.count, 64u);
	q = {5, 7, 0, 0, 0};
	EXPECT_EQ(request(fd_, ZT_SIGNAL_QUEUE, &q), EINVAL);
	q = {0, 200, 0, 0, 0};
	EXPECT_EQ(request(fd_, ZT_SIGNAL_QUEUE, &q), EINVAL);
}

TEST_F(SimEvents, FrameSignalFiresWithEveryFrame)
{
	ASSERT_EQ(ZTSimSetFrameSignal(kNode, 3), 0);
	start();
	ASSERT_EQ(ZTSimEmitFrames(kNode, 2), 0);
	tZTreqSignalQueue q{0, 3, 0, 0, 0};
	ASSERT_EQ(request(fd_, ZT_SIGNAL_QUEUE, &q), 0);
	EXPECT_EQ(q.count, 2u);
}

// A family adds register behaviour in its own file; here a model with a self-clearing
// start bit and a read-only status field.
class SelfClearing : public ZTsim::cRegisterModel
{
public:
	bool isHole(ZTsim::cRegisterContext &, uint32_t r) const override { return r == 13; }
	void write(ZTsim::cRegisterContext &c, uint32_t r, uint32_t value,
	           uint32_t mask) const override
	{
		uint32_t keep = r == 12 ? 0xFF000000u : 0; // read-only byte
		c.reg(r) = (c.reg(r) & (~mask | keep)) | (value & mask & ~keep);
		if (r == 12 && (value & mask & 1)) {
			c.reg(r) &= ~1u; // the start bit clears itself
			c.countEvent(kZTicTrigger);
		}
	}
	void reset(ZTsim::cRegisterContext &c) const override { c.reg(12) = 0xA5000000u; }
};

class SimRegisterModel : public cZTsimTest
{
protected:
	std::string boardSet() const override
	{
		return "video0 zentrel type=17 pci=0xB02A master=1\n";
	}
	void SetUp() override
	{
		ZTsim::registerModelFor(17, &model_);
		cZTsimTest::SetUp();
	}
	void TearDown() override
	{
		cZTsimTest::TearDown();
		ZTsim::registerModelFor(17, nullptr);
	}
	SelfClearing model_;
};

TEST_F(SimRegisterModel, FamilyModelShapesRegisterBehaviour)
{
	int fd = openNode(0, O_RDWR);
	tZTreqRegRead r{12, 0};
	ASSERT_EQ(request(fd, ZT_REGISTER_READ, &r), 0);
	EXPECT_EQ(r.value, 0xA5000000u);
	tZTreqRegWrite w{12, 0xFFFFFFFFu, 0xFFFFFFFFu};
	ASSERT_EQ(request(fd, ZT_REGISTER_WRITE, &w), 0);
	ASSERT_EQ(request(fd, ZT_REGISTER_READ, &r), 0);
	EXPECT_EQ(r.value, 0xA5FFFFFEu);
	pollfd p{fd, 0x0004, 0};
	ASSERT_EQ(ZTdevice().poll(&p, 1, 0), 1);
	EXPECT_EQ(p.revents, 0x0004) << "the write raised a trigger event";
	tZTreqRegRead hole{13, 0};
	EXPECT_EQ(request(fd, ZT_REGISTER_READ, &hole), EFAULT);
	ZTdevice().close(fd);
}

} // namespace

namespace
{

TEST_F(SimEvents, EndOfFramePollingAddsItsPollBit)
{
	tZTreqEOFPolling on{0, 2}, bad{0, 1};
	EXPECT_EQ(request(fd_, ZT_EOF_POLLING, &bad), EINVAL);
	ASSERT_EQ(request(fd_, ZT_EOF_POLLING, &on), 0);
	start();
	ASSERT_EQ(ZTSimEmitFrames(kNode, 1), 0);
	EXPECT_EQ(pollNow(fd_, 0x0021), 0x0021);
	EXPECT_EQ(pollNow(fd_, 0x0021), 0) << "one frame, one report";
	tZTreqEOFPolling off{0, 0};
	ASSERT_EQ(request(fd_, ZT_EOF_POLLING, &off), 0);
	ASSERT_EQ(ZTSimEmitFrames(kNode, 1), 0);
	EXPECT_EQ(pollNow(fd_, 0x0021), 0x0001);
}

} // namespace
