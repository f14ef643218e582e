// The poll map, interrupt counters and the signal operations, with real threads on one board object.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "ZTframesFixture.h"

namespace {

class Signals : public FramesSim {
protected:
	void Fire(uint32_t signal)
	{
		ASSERT_EQ(ZTSimSetSignalPollBits(kNode, signal, 0x1000), 0);
		ASSERT_EQ(ZTSimFireSignal(kNode, signal), 0);
	}
	// The caller owns the handle and ends it with SignalCleanup, which also disables its signal.
	tCIsignalHandle Handle(cFramesVFG &board, tCIU32 type)
	{
		tCIsignalHandle h = nullptr;
		EXPECT_EQ(board.SignalSetup(type, 0, &h), 0);
		return h;
	}
	// Bytes waiting in a handle's wake or cancel pipe.
	std::string Pending(tCIsignalHandle h, bool wake)
	{
		// Drains the pipe, so a second call sees only newer bytes. The loop ends when read has
		// nothing to give, which works only because the read ends do not block.
		std::string bytes;
		char c;
		while (::read(wake ? h->wakePipe[0] : h->cancelPipe[0], &c, 1) == 1)
			bytes += c;
		return bytes;
	}
	uint32_t FirstWord(const tZTsimRequestEntry &e) const
	{
		uint32_t w;
		std::memcpy(&w, e.in, 4);
		return w;
	}
};

TEST(PollMap, ConfigureAndResultFollowTheTable)
{
	struct tCase {
		tCIU32 flags;
		tCIU32 bits;
	};
	for (const tCase &c : {tCase{0x3E1, 0x061B}, tCase{0x200, 0x0400}, tCase{0, 0}, tCase{0x7FF, 0x17DF},
		     tCase{kCIPEintError, 0x021A}})
		EXPECT_EQ(cZTVFG::PollConfigure(c.flags), c.bits) << std::hex << c.flags;
	struct tBack {
		int16_t bits;
		tCIU32 flags;
	};
	// -1 sets all 16 bits and gives just the eleven flags of 0x7FF, so bits without a flag, such
	// as 0x0020, drop out.
	for (const tBack &c : {tBack{0x0101, 0x0028}, tBack{0x0020, 0}, tBack{0x1000, 0x0400}, tBack{-1, 0x7FF},
		     tBack{0x0018, 0x0180}})
		EXPECT_EQ(cZTVFG::PollResult(c.bits), c.flags) << std::hex << c.bits;
}

TEST_F(Signals, PollClearSendsTheClearBitsEvenWhenNone)
{
	auto board = Open();
	struct tCase {
		tCIU32 flags;
		uint32_t clear;
	};
	// Flags and clear bits are not one to one: the two flags of 0x180 give the single bit
	// 0x40000000. An empty set still sends its request, with a word of 0.
	for (const tCase &c : {tCase{0x180, 0x40000000}, tCase{0, 0}, tCase{0x21, 0x44}, tCase{0x600, 0x180}}) {
		ASSERT_EQ(ZTSimRequestLogClear(), 0);
		ASSERT_EQ(board->PollClear(c.flags), 0);
		auto sent = Requests(ZT_CLEAR_EVENTS);
		ASSERT_EQ(sent.size(), 1u);
		EXPECT_EQ(FirstWord(sent[0]), c.clear) << std::hex << c.flags;
	}
}

TEST_F(Signals, IntCountsComeInEnumOrderAndFrameCountersScaleWithDecimation)
{
	auto board = Open();
	// Each counter gets its own value, 100 plus its index, so a count in the wrong position cannot
	// pass.
	for (uint32_t c = 0; c < kZTicCount; ++c)
		ASSERT_EQ(ZTSimSetCounter(kNode, c, 100 + c), 0);
	// Dynamic-status counter behind each position of the array.
	const uint32_t order[kCINinterruptCounters] = {kZTicHardware, kZTicTrigger, kZTicSerial, kZTicQuad,
		kZTicCTAB, kZTicEOF, kZTicOverstep, kZTicCXP, kZTicTotal, kZTicCXPbits, kZTicGen2bits};
	tCIU32 counts[kCINinterruptCounters] = {};
	ASSERT_EQ(board->GetIntCounts(counts), 0);
	for (int i = 0; i < kCINinterruptCounters; ++i)
		EXPECT_EQ(counts[i], 100 + order[i]) << i;

	board->SetIntOpt(kZTioDMAgen, 1);
	board->SetIntOpt(kZTioDecimateGuard, 0);
	board->decimation = 16;
	ASSERT_EQ(board->GetIntCounts(counts), 0);
	for (int i = 0; i < kCINinterruptCounters; ++i) {
		// With these options and a decimation of 16, only the QUAD and EOF counts are multiplied:
		// a raw 105 there would be reported as 1680.
		const bool scaled = i == kCIintCountQUAD || i == kCIintCountEOF;
		EXPECT_EQ(counts[i], (100 + order[i]) * (scaled ? 16 : 1)) << i;
	}
	EXPECT_EQ(board->GetIntCounts(nullptr), kCIEnullArg);
}

TEST_F(Signals, SetupRefusalsLeaveNothingBehind)
{
	auto board = Open();
	const int64_t outstanding = cZTVFG::Outstanding();
	struct tCase {
		tCIU32 type, link;
		tCIRC enable;
		tCIRC expected;
		const char *text;
	};
	// The rows fail at the link mask, at the signal lookup and at the enable. The last gets
	// furthest, so whatever was made for the handle by then must be released, which the
	// Outstanding count shows.
	const tCase cases[] = {
		{1, 2, 0, kCIErangeErr, "cZTVFG::SignalSetup(ERR:): bad link mask for signal 1/2"},
		{200, 0, 0, kCIEnotSupported, "cZTVFG::SignalSetup(ERR:): found no signal 200/0"},
		{3, 0, kCIEnotImplemented, kCIEnotImplemented,
			"cZTVFG::SignalSetup(ERR:): unexpected err 'function not available' (-29954) enabling signal 3/0"},
	};
	for (const tCase &c : cases) {
		board->enableResult = c.enable;
		// A non-null value that points at nothing: SignalSetup must not follow what the output
		// held on entry.
		tCIsignalHandle h = reinterpret_cast<tCIsignalHandle>(1);
		EXPECT_EQ(board->SignalSetup(c.type, c.link, &h), c.expected);
		EXPECT_TRUE(Logged(c.text)) << c.text;
		EXPECT_EQ(cZTVFG::Outstanding(), outstanding);
	}
	EXPECT_EQ(board->SignalSetup(1, 0, nullptr), kCIEnullArg);
}

TEST_F(Signals, QueueOperationsAndCleanup)
{
	auto board = Open();
	tCIsignalHandle h = Handle(*board, 7);
	ASSERT_TRUE(h);
	EXPECT_EQ(h->driverSignal, 7u);
	for (int i = 0; i < 3; ++i)
		Fire(7);
	tCIU32 count = 0;
	ASSERT_EQ(board->SignalQueueOp(h, 0, &count), 0);
	EXPECT_EQ(count, 3u);
	EXPECT_EQ(board->SignalQueueOp(h, 4, &count), kCIErangeErr) << "taking one belongs to the wait";
	ASSERT_EQ(ZTSimRequestLogClear(), 0);
	ASSERT_EQ(board->SignalQueueOp(nullptr, 3, nullptr), 0);
	auto sent = Requests(ZT_SIGNAL_QUEUE);
	ASSERT_EQ(sent.size(), 1u);
	uint32_t words[2];
	std::memcpy(words, sent[0].in, sizeof words);
	EXPECT_EQ(words[0], 3u);
	EXPECT_EQ(words[1], 0x80000000u) << "no handle: every signal";
	board->queueOpResult = kCIEresourceBusy;
	EXPECT_EQ(board->SignalQueueOp(h, 0, &count), kCIEresourceBusy);
	// Must go back to 0 before the clean-ups below, since a clean-up can send a queue operation
	// too.
	board->queueOpResult = 0;

	tCIsignalHandle quiet = Handle(*board, 8);
	ASSERT_EQ(ZTSimRequestLogClear(), 0);
	EXPECT_EQ(board->SignalCleanup(quiet, 0, nullptr), 0);
	EXPECT_TRUE(Requests(ZT_SIGNAL_QUEUE).empty()) << "operation 0 without a count output sends nothing";
	EXPECT_EQ(board->SignalCleanup(h, 3, nullptr), 0);
	EXPECT_EQ(Requests(ZT_SIGNAL_QUEUE).size(), 1u) << "a flush goes out without a count output";
	// Setup enables a signal and clean-up disables it. The quiet handle was cleaned up first, so 8
	// goes off before 7.
	const std::vector<std::pair<tCIU32, tCIU8>> enables = {{7, 1}, {8, 1}, {8, 0}, {7, 0}};
	EXPECT_EQ(board->enables, enables);
}

TEST_F(Signals, WaitTakesAQueuedEventWithoutPolling)
{
	auto board = Open();
	tCIsignalHandle h = Handle(*board, 4);
	Fire(4);
	tCIsignalEventData event;
	std::memset(&event, 0x77, sizeof event);
	// Size and pointer have to agree: 24 needs an event and 0 needs null, as the later waits
	// without an event show.
	EXPECT_EQ(board->SignalWait(h, 0, &event, 0), kCIErangeErr);
	EXPECT_EQ(board->SignalWait(h, 24, nullptr, 0), kCIErangeErr);
	gSpy.polls = 0;
	// The queue is looked at before poll is called, so even a wait without a time limit returns at
	// once here.
	ASSERT_EQ(board->SignalWait(h, 24, &event, -1), 0);
	EXPECT_EQ(gSpy.polls.load(), 0);
	EXPECT_EQ(event.signal, 4u);
	EXPECT_EQ(event.count, 1u);
	EXPECT_NE(event.time, 0x7777777777777777u);
	EXPECT_EQ(event.pad, 0x77777777u) << "only the three fields are written";

	EXPECT_EQ(board->SignalWait(h, 0, nullptr, 0), kCIEtimeoutErr);
	// A cancel written while no one waits ends the next wait at its first peek, once.
	ASSERT_EQ(board->SignalWaitCancel(h), 0);
	gSpy.polls = 0;
	// The cancel byte stays in the pipe until a wait reads it, so a cancel is not lost when it
	// comes early. Reading it uses it up, which is why the next wait times out.
	EXPECT_EQ(board->SignalWait(h, 0, nullptr, -1), kCIEcanceledErr);
	EXPECT_EQ(gSpy.polls.load(), 0);
	EXPECT_EQ(board->SignalWait(h, 0, nullptr, 0), kCIEtimeoutErr);
	EXPECT_EQ(board->SignalCleanup(h, 3, nullptr), 0);
}

TEST_F(Signals, DispatcherChecksItsHandleCount)
{
	auto board = Open();
	tCIsignalHandle h = Handle(*board, 1);
	// 104 is the highest accepted count. One handle may be repeated in the list, so a single one
	// is enough to fill it.
	std::vector<tCIsignalHandle> many(105, h);
	tCIU32 wakes = 9;
	EXPECT_EQ(board->SignalExec(0, many.data(), 0, &wakes, 0), kCIErangeErr);
	EXPECT_EQ(wakes, 0u);
	EXPECT_EQ(board->SignalExec(105, many.data(), 0, &wakes, 0), kCIErangeErr);
	EXPECT_EQ(board->SignalExec(104, many.data(), 0, &wakes, 0), kCIEtimeoutErr);
	many[3] = nullptr;
	EXPECT_EQ(board->SignalExec(4, many.data(), 0, &wakes, 0), kCIEnullArg);
	EXPECT_EQ(board->SignalExec(1, nullptr, 0, &wakes, 0), kCIEnullArg);
	board->SignalCleanup(h, 0, nullptr);
}

TEST_F(Signals, DispatcherWakesEveryFiredHandleOfABatchPastTheLimit)
{
	auto board = Open();
	tCIsignalHandle hs[3] = {Handle(*board, 1), Handle(*board, 2), Handle(*board, 3)};
	Fire(1);
	Fire(2);
	Fire(3);
	tCIU32 wakes = 0;
	// The limit is checked after a whole batch, not after each handle: three events are already
	// pending, so wakes ends at 3 with a limit of 2.
	EXPECT_EQ(board->SignalExec(3, hs, 2, &wakes, 1000), 0);
	EXPECT_EQ(wakes, 3u);
	for (tCIsignalHandle h : hs) {
		EXPECT_EQ(Pending(h, true), "W");
		EXPECT_EQ(board->SignalCleanup(h, 3, nullptr), 0);
	}
}

TEST_F(Signals, DuplicateDriverSignalWakesOnlyTheFirstHandle)
{
	auto board = Open();
	// The second and third handles share driver signal 5. An event goes to the first handle in
	// list order that matches, and the search stops there.
	tCIsignalHandle hs[3] = {Handle(*board, 6), Handle(*board, 5), Handle(*board, 5)};
	Fire(5);
	tCIU32 wakes = 0;
	EXPECT_EQ(board->SignalExec(3, hs, 1, &wakes, 1000), 0);
	EXPECT_EQ(wakes, 1u);
	EXPECT_EQ(Pending(hs[0], true), "");
	EXPECT_EQ(Pending(hs[1], true), "W");
	EXPECT_EQ(Pending(hs[2], true), "");
	for (tCIsignalHandle h : hs)
		board->SignalCleanup(h, 3, nullptr);
}

TEST_F(Signals, OnlyACancelOfTheFirstHandleEndsTheDispatcher)
{
	auto board = Open();
	tCIsignalHandle hs[3] = {Handle(*board, 1), Handle(*board, 2), Handle(*board, 3)};
	ASSERT_EQ(board->SignalWaitCancel(hs[1]), 0);
	tCIU32 wakes = 0;
	EXPECT_EQ(board->SignalExec(3, hs, 0, &wakes, 0), kCIEtimeoutErr);
	EXPECT_EQ(Pending(hs[1], false), "C") << "left for a wait on that handle";
	ASSERT_EQ(board->SignalWaitCancel(hs[0]), 0);
	// Without a time limit it is the cancel that ends this call, and its byte is used up on the
	// way.
	EXPECT_EQ(board->SignalExec(3, hs, 0, &wakes, -1), kCIEcanceledErr);
	EXPECT_EQ(Pending(hs[0], false), "");
	for (tCIsignalHandle h : hs)
		board->SignalCleanup(h, 0, nullptr);
}

// The pending record holds 104 signal numbers; a larger answered count must not read past it.
TEST_F(Signals, DispatcherClampsThePendingCount)
{
	auto board = Open();
	tCIsignalHandle h = Handle(*board, 2);
	Fire(2);
	bool edited = false;
	// The hook changes the first pending answer only: it claims 200 signals and fills the slots
	// with number 2. Later answers stay as they are, so the loop can run into its zero time limit.
	gSpy.answered = [&edited](uint32_t code, void *record) {
		if (code != ZT_SIGNAL_PENDING || edited)
			return;
		auto *pending = static_cast<tZTreqSignalPending *>(record);
		pending->count = 200;
		std::memset(pending->signals, 2, sizeof pending->signals);
		edited = true;
	};
	tCIU32 wakes = 0;
	EXPECT_EQ(board->SignalExec(1, &h, 0, &wakes, 0), kCIEtimeoutErr);
	// 200 is cut to the 104 slots, each of which names this handle's signal, so one handle gets
	// 104 wake bytes.
	EXPECT_EQ(wakes, 104u);
	EXPECT_EQ(Pending(h, true).size(), 104u);
	// The hook refers to the local variable edited, so it must be gone before the test returns.
	gSpy.answered = nullptr;
	board->SignalCleanup(h, 3, nullptr);
}

TEST_F(Signals, FailingPollEndsDispatcherAndWaitUnlessInterrupted)
{
	auto board = Open();
	tCIsignalHandle h = Handle(*board, 2);
	// Relies on polls being counted before the hook runs: the first call sees 1 and gives EINTR,
	// the next gives EBADF. The counter is therefore set back to 0 before each of the two loops
	// under test.
	gSpy.poll = [](pollfd *, nfds_t, int) {
		errno = gSpy.polls == 1 ? EINTR : EBADF;
		return -1;
	};
	gSpy.polls = 0;
	EXPECT_EQ(board->SignalExec(1, &h, 0, nullptr, -1), kCIEfailureErr);
	EXPECT_EQ(gSpy.polls.load(), 2) << "EINTR once, then a failure";
	gSpy.polls = 0;
	EXPECT_EQ(board->SignalWait(h, 0, nullptr, -1), kCIEfailureErr);
	EXPECT_EQ(gSpy.polls.load(), 2);
	gSpy.poll = nullptr;
	board->SignalCleanup(h, 0, nullptr);
}

// One dispatcher, two waiters and a canceller on one board object at the same time: every
// fired event reaches its waiter, and the cancels end the waiter and the dispatcher.
TEST_F(Signals, DispatcherWaitersAndCancellerShareOneBoard)
{
	auto board = Open();
	tCIsignalHandle hs[3] = {Handle(*board, 1), Handle(*board, 2), Handle(*board, 3)};
	constexpr int kEvents = 20;
	constexpr int kLimitMs = 60000;  // bounds a broken run; a passing run never waits for it

	tCIRC dispatched = 1;
	tCIU32 wakes = 0;
	// A wake limit of 0 means none, so this call runs on until hs[0] is cancelled or the time is
	// up.
	std::thread dispatcher([&] { dispatched = board->SignalExec(3, hs, 0, &wakes, kLimitMs); });
	auto waiter = [&](tCIsignalHandle h, std::vector<tCIRC> &rcs, std::vector<tCIsignalEventData> &events) {
		for (int i = 0; i < kEvents; ++i)
			rcs[i] = board->SignalWait(h, 24, &events[i], kLimitMs);
	};
	std::vector<tCIRC> rc2(kEvents, 1), rc3(kEvents, 1);
	std::vector<tCIsignalEventData> ev2(kEvents), ev3(kEvents);
	std::thread w2(waiter, hs[1], std::ref(rc2), std::ref(ev2));
	std::thread w3(waiter, hs[2], std::ref(rc3), std::ref(ev3));
	for (int i = 0; i < kEvents; ++i) {
		Fire(2);
		Fire(3);
	}
	w2.join();
	w3.join();
	for (int i = 0; i < kEvents; ++i) {
		EXPECT_EQ(rc2[i], 0) << i;
		EXPECT_EQ(rc3[i], 0) << i;
		EXPECT_EQ(ev2[i].signal, 2u);
		EXPECT_EQ(ev3[i].signal, 3u);
	}

	tCIRC lastWait = 1;
	std::thread w3again([&] { lastWait = board->SignalWait(hs[2], 0, nullptr, kLimitMs); });
	// The cancel may come before or after w3again starts to wait, since its byte stays in the
	// pipe. hs[0] is the dispatcher's first handle, the one whose cancel ends it.
	std::thread canceller([&] {
		EXPECT_EQ(board->SignalWaitCancel(hs[2]), 0);
		EXPECT_EQ(board->SignalWaitCancel(hs[0]), 0);
	});
	canceller.join();
	w3again.join();
	dispatcher.join();
	EXPECT_EQ(lastWait, kCIEcanceledErr);
	EXPECT_EQ(dispatched, kCIEcanceledErr);
	// The dispatcher and the waiters race for each fired event: any share of them may be the
	// dispatcher's, none included, but it never wakes more than were fired.
	EXPECT_LE(wakes, 2u * kEvents);
	for (tCIsignalHandle h : hs)
		EXPECT_EQ(board->SignalCleanup(h, 3, nullptr), 0);
}

} // namespace

namespace {

// Waits (bounded) until a dispatcher or waiter runs on the handle.
bool InUse(tCIsignalHandle h)
{
	// Gives up after 2000 sleeps of 1 ms, so after at least two seconds. The load is atomic
	// because other threads change users meanwhile.
	for (int i = 0; i < 2000; ++i) {
		if (__atomic_load_n(&h->users, __ATOMIC_ACQUIRE))
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return false;
}

// A clean-up under a running dispatcher used to leave it spinning on a freed handle.
TEST_F(Signals, CleanupUnderADispatcherAndAWaiterEndsTheirLoops)
{
	// Cleaning up either handle must end the dispatcher, unlike a cancel, which does so only for
	// the first.
	for (int cleaned : {0, 1}) {
		SCOPED_TRACE(cleaned);
		auto board = Open();
		tCIsignalHandle hs[2] = {Handle(*board, 1), Handle(*board, 2)};
		tCIRC dispatched = 1, waited = 1;
		std::thread dispatcher([&] { dispatched = board->SignalExec(2, hs, 0, nullptr, 60000); });
		std::thread waiter([&] { waited = board->SignalWait(hs[cleaned], 0, nullptr, 60000); });
		ASSERT_TRUE(InUse(hs[cleaned]));
		// Both must have entered before the clean-up: the handle counts its users.
		for (int i = 0; i < 2000 && __atomic_load_n(&hs[cleaned]->users, __ATOMIC_ACQUIRE) < 2; ++i)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		EXPECT_EQ(board->SignalCleanup(hs[cleaned], 3, nullptr), 0);
		dispatcher.join();
		waiter.join();
		EXPECT_EQ(dispatched, kCIEcanceledErr);
		EXPECT_EQ(waited, kCIEcanceledErr);
		EXPECT_EQ(board->SignalCleanup(hs[1 - cleaned], 3, nullptr), 0);
	}
}

// A waiter that never reads its wake pipe used to block the dispatcher once the pipe was full.
TEST_F(Signals, DispatcherKeepsGoingWhenAWakePipeIsFull)
{
	auto board = Open();
	tCIsignalHandle h = Handle(*board, 2);
	char block[4096];
	std::memset(block, 'W', sizeof block);
	// These writes stop once fewer than 4096 bytes fit, as a Linux pipe takes a write of that size
	// whole or not at all.
	while (::write(h->wakePipe[1], block, sizeof block) > 0) {
	}
	// Single bytes then fill whatever room is left, down to the last byte.
	while (::write(h->wakePipe[1], block, 1) > 0) {
	}
	ASSERT_EQ(errno, EAGAIN) << "the wake pipe's write end does not block";
	Fire(2);
	tCIU32 wakes = 0;
	EXPECT_EQ(board->SignalExec(1, &h, 1, &wakes, 1000), 0);
	// The wake counts although its byte does not fit; the full pipe already holds bytes that would
	// wake a waiter.
	EXPECT_EQ(wakes, 1u);
	EXPECT_EQ(board->SignalCleanup(h, 3, nullptr), 0);
}

} // namespace
