// Handles that end while they are still used: signal handles after their clean-up, and a board
// closed from another thread under a running call (a status loop, a frame wait, a signal
// wait). Every such call answers kCIEbadToken or its own result, never touches freed memory.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

#include "ZTci.h"
#include "ZTciIface.h"
#include "ZTframesFixture.h"
#include "board/core/ZTboardCall.h"
#include "base/ZTclock.h"
#include "board/core/ZThandleRegistry.h"

namespace
{

class HandleEnd : public FramesSim
{
protected:
	// The test board's handle, as a bare board object of kind 1.
	static tCIp handleOf(cFramesVFG &board)
	{
		*board.GetCIP() = {1, static_cast<cZTVFG *>(&board)};
		return board.GetCIP();
	}
	// A board the C interface owns: its close destroys it.
	tCIp OpenOwned() { return handleOf(*Open().release()); }
	// Waits, bounded, until `done` holds.
	template <typename tDone> static bool eventually(tDone done)
	{
		const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (!done()) {
			if (std::chrono::steady_clock::now() > until)
				return false;
			std::this_thread::yield();
		}
		return true;
	}
};

TEST_F(HandleEnd, EverySignalEntryOnACleanedUpHandleAnswersBadToken)
{
	auto board = Open();
	auto other = Open();
	tCIp h = handleOf(*board);
	tCIsignalHandle gone = nullptr, live = nullptr, foreign = nullptr;
	ASSERT_EQ(CiSignalSetup(h, 5, 0, &gone), kCIEnoErr);
	ASSERT_EQ(CiSignalSetup(h, 6, 0, &live), kCIEnoErr);
	ASSERT_EQ(CiSignalSetup(handleOf(*other), 5, 0, &foreign), kCIEnoErr);
	ASSERT_EQ(CiSignalCleanup(h, gone, 3, nullptr), kCIEnoErr);
	// A handle set up afterwards is not reached through the old one.
	tCIsignalHandle next = nullptr;
	ASSERT_EQ(CiSignalSetup(h, 7, 0, &next), kCIEnoErr);
	EXPECT_NE(next, gone);

	for (tCIsignalHandle bad : {gone, foreign}) {
		SCOPED_TRACE(bad == gone ? "cleaned up" : "another board's");
		tCIsignalEventData event{};
		tCIU32 count = 77, wakes = 77;
		EXPECT_EQ(CiSignalWait(h, bad, sizeof event, &event, 0), kCIEbadToken);
		EXPECT_EQ(CiSignalWait(h, bad, 0, nullptr, -1), kCIEbadToken);
		for (tCIU32 op = 0; op < 4; ++op)
			EXPECT_EQ(CiSignalQueueOp(h, bad, op, &count), kCIEbadToken) << op;
		EXPECT_EQ(count, 77u);
		EXPECT_EQ(CiSignalWaitCancel(h, bad), kCIEbadToken);
		tCIsignalHandle list[] = {live, bad};
		EXPECT_EQ(CiSignalExec(h, 1, &list[1], 0, &wakes, 0), kCIEbadToken);
		EXPECT_EQ(CiSignalExec(h, 2, list, 0, &wakes, -1), kCIEbadToken);
		EXPECT_EQ(CiSignalCleanup(h, bad, 3, &count), kCIEbadToken);
		EXPECT_EQ(CiSignalCleanup(h, bad, 0, nullptr), kCIEbadToken);
		EXPECT_EQ(board->SignalWait(bad, 0, nullptr, 0), kCIEbadToken);
	}
	// The live handles are untouched by all that.
	EXPECT_EQ(CiSignalQueueOp(h, live, 0, nullptr), kCIEnoErr);
	EXPECT_EQ(CiSignalWait(h, live, 0, nullptr, 0), kCIEtimeoutErr);
	EXPECT_EQ(CiSignalQueueOp(other->GetCIP(), foreign, 0, nullptr), kCIEnoErr);
	// Handles never cleaned up go with their board.
	other.reset();
	EXPECT_EQ(CiSignalCleanup(h, live, 3, nullptr), kCIEnoErr);
}

// The calls another thread may be in when the board is closed; each runs until it answers
// something other than its own result.
struct tRunningCall {
	const char *name;
	bool acquiring; // the board acquires without frames coming
	bool loops;     // called again and again, else once (a wait that blocks)
};

TEST_F(HandleEnd, ACloseFromAnotherThreadEndsTheCallsInProgressWithBadToken)
{
	const tRunningCall calls[] = {
	    {"status loop", false, true},
	    {"frame wait", true, false},
	    {"signal wait", false, false},
	};
	for (const tRunningCall &c : calls) {
		SCOPED_TRACE(c.name);
		tCIp h = OpenOwned();
		cFramesVFG *board = static_cast<cFramesVFG *>(cZTVFG::FromHandle(h));
		ASSERT_NE(board, nullptr);
		if (c.acquiring) {
			ASSERT_NE(Running(*board, 4), nullptr);
		}
		tCIsignalHandle signal = nullptr;
		ASSERT_EQ(CiSignalSetup(h, 5, 0, &signal), kCIEnoErr);

		std::atomic<int> rounds{0};
		std::atomic<bool> started{false};
		std::set<tCIRC> answers;
		tCIRC last = kCIEnoErr;
		uint64_t lastMs = 0;
		std::thread caller([&] {
			for (;;) {
				tCIRC rc;
				gSpy.polls = 0;
				started = true;
				if (c.loops) {
					tCIU32 a = 0, b = 0, d = 0;
					rc = CiAqGetStatus(h, &a, &b, &d);
				} else if (c.acquiring) {
					rc = CiWaitNextUndeliveredFrame(h, 60000);
				} else {
					rc = CiSignalWait(h, signal, 0, nullptr, 60000);
				}
				lastMs = ZTclock::monotonicMs();
				answers.insert(rc);
				last = rc;
				++rounds;
				if (rc == kCIEbadToken || !c.loops)
					return;
			}
		});
		// Closed while the loop runs, or while the wait has reached its poll.
		ASSERT_TRUE(eventually([&] {
			return c.loops ? rounds.load() > 50 : started.load() && gSpy.polls.load() > 0;
		}));
		const uint64_t closedMs = ZTclock::monotonicMs();
		EXPECT_EQ(CiVFGclose(h), kCIEnoErr);
		caller.join();
		EXPECT_EQ(last, kCIEbadToken);
		EXPECT_LE(answers.size(), 2u);
		if (!c.loops) {
			EXPECT_LT(lastMs - closedMs, 20000u) << "the wait was woken, not timed out";
		}
		// Closed for every later call, also a second close.
		EXPECT_EQ(CiVerifyCIP(h), kCIEbadToken);
		EXPECT_EQ(CiVFGclose(h), kCIEbadToken);
		EXPECT_EQ(CiSignalWait(h, signal, 0, nullptr, 0), kCIEbadToken);
		EXPECT_EQ(cZTVFG::FromHandle(h), nullptr) << "the object went with the last call";
	}
}

// Calls keep arriving from several threads while one closes: each answers its own result or
// kCIEbadToken, and the object goes exactly once, after the last of them.
TEST_F(HandleEnd, ManyCallersAndOneCloseEndCleanly)
{
	for (int round = 0; round < 20; ++round) {
		tCIp h = OpenOwned();
		std::atomic<int> calls{0};
		std::atomic<int> wrong{0};
		std::vector<std::thread> callers;
		for (int t = 0; t < 4; ++t)
			callers.emplace_back([&] {
				for (;;) {
					tCIU32 v = 0;
					const tCIRC rc = CiRegPeek(h, 5, &v);
					++calls;
					if (rc == kCIEbadToken)
						return;
					if (rc != kCIEnoErr)
						++wrong;
				}
			});
		ASSERT_TRUE(eventually([&] { return calls.load() > 100; }));
		EXPECT_EQ(CiVFGclose(h), kCIEnoErr);
		for (std::thread &t : callers)
			t.join();
		EXPECT_EQ(wrong.load(), 0);
		EXPECT_EQ(cZTVFG::FromHandle(h), nullptr);
	}
}

// Calls nested on one thread, beyond its table of calls in use (those are counted in the
// cell), with the close among them: the object stays until the outermost leaves, then goes.
TEST_F(HandleEnd, NestedCallsKeepTheObjectUntilTheOutermostLeaves)
{
	// Either ordering mode keeps these rules; which one ran is in the test's record.
	RecordProperty("asymmetric", cZThandleRegistry::Asymmetric() ? "yes" : "no");
	const unsigned full = cZThandleRegistry::kCallsPerThread;
	for (unsigned depth : {1u, full - 1, full, full + 1, 2 * full + 3}) {
		SCOPED_TRACE(depth);
		tCIp h = OpenOwned();
		std::vector<std::unique_ptr<cZTboardCall>> calls;
		for (unsigned i = 0; i < depth; ++i) {
			calls.push_back(std::make_unique<cZTboardCall>(h));
			ASSERT_EQ(calls.back()->Status(), kCIEnoErr);
		}
		tCIU32 v = 0;
		EXPECT_EQ(CiRegPeek(h, 5, &v), kCIEnoErr);
		EXPECT_EQ(CiVFGclose(h), kCIEnoErr);
		EXPECT_EQ(CiVerifyCIP(h), kCIEbadToken);
		EXPECT_EQ(CiRegPeek(h, 5, &v), kCIEbadToken);
		EXPECT_EQ(cZTboardCall(h).Status(), kCIEbadToken);
		while (!calls.empty()) {
			EXPECT_NE(cZTVFG::FromHandle(h), nullptr) << calls.size() << " calls still in";
			calls.pop_back();
		}
		EXPECT_EQ(cZTVFG::FromHandle(h), nullptr) << "the outermost call took the object";
	}
}

// Calls refused on another thread while a call holds a closed board: they answer kCIEbadToken
// and leave the object to the call that holds it.
TEST_F(HandleEnd, CallsRefusedOnAClosedBoardLeaveItToTheCallInProgress)
{
	tCIp h = OpenOwned();
	auto held = std::make_unique<cZTboardCall>(h);
	ASSERT_EQ(held->Status(), kCIEnoErr);
	ASSERT_EQ(CiVFGclose(h), kCIEnoErr);
	std::vector<std::thread> refused;
	std::atomic<int> wrong{0};
	for (int t = 0; t < 3; ++t)
		refused.emplace_back([&] {
			for (int i = 0; i < 20; ++i) {
				tCIU32 v = 0;
				if (CiRegPeek(h, 5, &v) != kCIEbadToken)
					++wrong;
			}
		});
	for (std::thread &t : refused)
		t.join();
	EXPECT_EQ(wrong.load(), 0);
	EXPECT_NE(cZTVFG::FromHandle(h), nullptr);
	held.reset();
	EXPECT_EQ(cZTVFG::FromHandle(h), nullptr);
}

// Many short-lived threads make calls: their tables are given back and taken over, and a
// board opened and closed among them goes each time.
TEST_F(HandleEnd, ThreadsThatEndGiveTheirTablesBack)
{
	for (int round = 0; round < 10; ++round) {
		tCIp h = OpenOwned();
		std::atomic<int> wrong{0};
		std::vector<std::thread> threads;
		for (int t = 0; t < 8; ++t)
			threads.emplace_back([&] {
				tCIU32 v = 0;
				for (int i = 0; i < 10; ++i)
					if (CiRegPeek(h, 5, &v) != kCIEnoErr)
						++wrong;
			});
		for (std::thread &t : threads)
			t.join();
		EXPECT_EQ(wrong.load(), 0);
		EXPECT_EQ(CiVFGclose(h), kCIEnoErr);
		EXPECT_EQ(cZTVFG::FromHandle(h), nullptr);
	}
}

} // namespace
