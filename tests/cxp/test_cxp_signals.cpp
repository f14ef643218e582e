// CoaXPress signals: arming and disarming on the board's registers, waking and flushing.
#include <cerrno>
#include <cstring>

#include "ZTci.h"
#include "ZTcxpFourLinks.h"

namespace
{

using CXPsignals = cZTcxpFourLinks;

// Links lie 32 registers apart from link 0's mask at 117, so link 2's is 117 + 2 * 32 = 181, the
// number the first test reads directly.
constexpr uint32_t kMask = 117, kEnableCXP = 1u << 24, kEnableAll = 1u << 8;
// A signal's bit in its link's mask is its id less 0x11: 0x1F gives bit 14, 0x16 gives bit 5
// (0x20) and 0x15 gives bit 4.
constexpr tCIU32 kHbRcvd = 0x1F, kEventRcvd = 0x16, kDownTrigRcvd = 0x1A, kCtlAckRcvd = 0x15;

// What arming wrote: the link's mask, ENINT_CXP (CON60 bit 24), ENINT_ALL (CON490 bit 8).
struct tArmed {
	uint32_t mask[4];
	bool enableCXP, enableAll;
};

class CXPsignalsBoard : public CXPsignals
{
protected:
	// Reads the masks of all four links, so that a bit set on a link other than the one asked for
	// shows up too. The node has to be named when the board under test is not the master, or the
	// master's registers are read.
	tArmed armed(unsigned node = kMaster)
	{
		tArmed a{};
		for (uint32_t link = 0; link < 4; ++link)
			a.mask[link] = peek(linkReg(link, kMask), node);
		a.enableCXP = (peek(60, node) & kEnableCXP) != 0;
		a.enableAll = (peek(490, node) & kEnableAll) != 0;
		return a;
	}
	// Goes through the C interface, which turns naked I/O on around the call; that is why a named
	// link is kept as named. A failure is only recorded and returns null, so a caller that
	// dereferences the handle asserts on it first.
	tCIsignalHandle setup(cZTtestCXP *b, tCIU32 id, tCIU32 link)
	{
		tCIsignalHandle s = nullptr;
		EXPECT_EQ(CiSignalSetup(b->GetCIP(), id, link, &s), kCIEnoErr) << id << "/" << link;
		return s;
	}
	void cleanup(cZTtestCXP *b, tCIsignalHandle s)
	{
		EXPECT_EQ(CiSignalCleanup(b->GetCIP(), s, 0, nullptr), kCIEnoErr);
	}
	// Counts what the simulator's request log holds at the moment; a test clears the log first to
	// count only its own writes.
	size_t writes() { return ZTsimRequestsOf(ZT_REGISTER_WRITE).size(); }
};

TEST_F(CXPsignalsBoard, ArmingANamedLinkSetsItsMaskAndTheBoardsEnables)
{
	cZTtestCXP *b = open(kMaster);
	ASSERT_NE(b, nullptr);
	tCIsignalHandle s = setup(b, kHbRcvd, 2);
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(peek(181), 1u << 14) << "CON181 is link 2's mask";
	const tArmed a = armed();
	EXPECT_TRUE(a.enableCXP);
	EXPECT_TRUE(a.enableAll);
	EXPECT_EQ(s->link, 2u);
	// Each link has 22 driver signals, so link 2's heartbeat is 22 * 2 + 31 = 75. The message
	// looked for below shows this number and the poll bits in decimal, 0x400 being 1024.
	EXPECT_EQ(s->driverSignal, 75u);
	EXPECT_EQ(s->pollBits, 0x400u);
	EXPECT_EQ(b->nakedIO, 0) << "the interface puts naked I/O back";
	const std::vector<tPushed> said =
	    pushed("cZTVFGCXP1::SetSignalEnabled: set 1 on CXPhbRcvd/2 75/1024");
	ASSERT_EQ(said.size(), 1u);
	EXPECT_EQ(said[0].source, 4u);
	cleanup(b, s);
	EXPECT_EQ(pushed("cZTVFGCXP1::SetSignalEnabled: set 0 on CXPhbRcvd/2 75/1024").size(), 1u);
}

TEST_F(CXPsignalsBoard, OutsideNakedIOASignalGoesToTheMasterLink)
{
	cZTtestCXP *b = open(kMaster);
	ASSERT_NE(b, nullptr);
	// Set by hand, and to a link other than the one named below, so that a signal sent to the
	// master can be told from one left on link 2.
	b->masterLink = 3;
	tCIsignalHandle viaMaster = setup(b, kHbRcvd, 255);
	ASSERT_NE(viaMaster, nullptr);
	EXPECT_EQ(viaMaster->link, 3u) << "255 is stored as the master link";
	EXPECT_EQ(viaMaster->driverSignal, 22u * 3 + 31);
	// The board object asked without the interface's wrap: link 2 is the master's too.
	tCIsignalHandle named = nullptr;
	// The link is replaced by the master's because naked I/O is off here; the same call through
	// the interface would keep link 2. The handle holds the link really used, which its later
	// cleanup needs.
	ASSERT_EQ(b->SignalSetup(kHbRcvd, 2, &named), kCIEnoErr);
	EXPECT_EQ(named->link, 3u);
	EXPECT_EQ(peek(linkReg(3, kMask)), 1u << 14);
	EXPECT_EQ(peek(linkReg(2, kMask)), 0u);
	cleanup(b, named);
	cleanup(b, viaMaster);
	// No master known: 255 names no host link (and none is found: no link is aligned).
	b->masterLink = -1;
	// Without this the board could find a master by itself and the setup would succeed.
	ASSERT_EQ(ZTSimCXPInjectFault(kMaster, 255, "dropLink", 0, 0, -1), 0);
	tCIsignalHandle none = nullptr;
	EXPECT_EQ(CiSignalSetup(b->GetCIP(), kHbRcvd, 255, &none), kCIErangeErr);
	// A refused setup leaves the caller's pointer null, so there is nothing to clean up.
	EXPECT_EQ(none, nullptr);
	EXPECT_EQ(
	    pushed("virtual tCIRC cZTVFGCXP1::SetSignalEnabled(tPSigHP, tCIU8)(ERR:): BAD link "
	           "255")
	        .size(),
	    1u);
}

// Each row of the table: its status bit in the link's mask, its driver signal and poll bits.
TEST_F(CXPsignalsBoard, EverySignalOfALinkHasItsBitNumberAndPollBits)
{
	cZTtestCXP *b = open(kMaster);
	ASSERT_NE(b, nullptr);
	// The 22 ids run from 0x11 to 0x26 and fill bits 0 to 21 of the mask. Each one is cleaned up
	// before the next is armed, so the mask can be compared as a whole and a stray second bit
	// would show.
	for (tCIU32 id = 0x11; id <= 0x26; ++id) {
		SCOPED_TRACE(id);
		tCIsignalHandle s = setup(b, id, 1);
		ASSERT_NE(s, nullptr);
		EXPECT_EQ(peek(linkReg(1, kMask)), 1u << (id - 0x11));
		EXPECT_EQ(s->driverSignal, 22u + id);
		// The received down trigger alone polls with 0x100; the other ids share 0x400.
		EXPECT_EQ(s->pollBits, id == kDownTrigRcvd ? 0x100u : 0x400u);
		cleanup(b, s);
		EXPECT_EQ(peek(linkReg(1, kMask)), 0u);
	}
	// 0x10 and 0x27 are the ids just outside the two ends of the range. They have to be refused
	// before anything is written, which the cleared log proves.
	for (tCIU32 id : {0x10u, 0x27u, 0u, 1u}) {
		SCOPED_TRACE(id);
		ASSERT_EQ(ZTSimRequestLogClear(), 0);
		tCIsignalHandle s = nullptr;
		EXPECT_EQ(CiSignalSetup(b->GetCIP(), id, 1, &s), kCIEnotSupported);
		EXPECT_EQ(writes(), 0u);
	}
}

// One row: what is armed, which entry is then disarmed, and what the registers hold after it. The
// index refers to the order of the arm list, and the handles are kept in that same order.
struct tDisarm {
	const char *what;
	std::vector<std::pair<tCIU32, tCIU32>> arm; // signal, link
	size_t disarm;                              // the one disarmed
	uint32_t maskLeft[4];
	bool enableCXP;
};

TEST_F(CXPsignalsBoard, DisarmingKeepsTheCoaXPressEnableWhileAnyLinkIsArmed)
{
	// In the second row the heartbeat's bit 14 goes and the event's bit 5 stays, leaving 0x20 on
	// link 2. In the third, link 0's mask becomes empty while link 1 still holds 0x20, so looking
	// at the disarmed link alone would wrongly drop the shared enable.
	const tDisarm cases[] = {
	    {"the only signal of a link", {{kHbRcvd, 2}}, 0, {0, 0, 0, 0}, false},
	    {"one of two of a link", {{kHbRcvd, 2}, {kEventRcvd, 2}}, 0, {0, 0, 0x20, 0}, true},
	    {"the last of link 0 while link 1 is armed",
	     {{kEventRcvd, 1}, {kCtlAckRcvd, 0}},
	     1,
	     {0, 0x20, 0, 0},
	     true},
	};
	for (const tDisarm &c : cases) {
		SCOPED_TRACE(c.what);
		cZTtestCXP *b = open(kMaster);
		ASSERT_NE(b, nullptr);
		std::vector<tCIsignalHandle> handles;
		for (auto [id, link] : c.arm)
			handles.push_back(setup(b, id, link));
		cleanup(b, handles[c.disarm]);
		const tArmed a = armed();
		for (int link = 0; link < 4; ++link)
			EXPECT_EQ(a.mask[link], c.maskLeft[link]) << link;
		EXPECT_EQ(a.enableCXP, c.enableCXP);
		EXPECT_TRUE(a.enableAll) << "ENINT_ALL is never cleared here";
		// The handle disarmed above was already given back by its cleanup and must not be cleaned
		// up twice.
		for (size_t k = 0; k < handles.size(); ++k)
			if (k != c.disarm)
				cleanup(b, handles[k]);
		EXPECT_FALSE(armed().enableCXP) << "nothing armed any more";
		close(b);
	}
}

TEST_F(CXPsignalsBoard, AReadOnlyBoardArmsNothingButFillsTheHandle)
{
	// The second argument 0 opens the board without write permission.
	cZTtestCXP *b = open(kSlave, 0);
	ASSERT_NE(b, nullptr);
	ASSERT_EQ(ZTSimRequestLogClear(), 0);
	tCIsignalHandle s = setup(b, kDownTrigRcvd, 3);
	ASSERT_NE(s, nullptr);
	// 22 * 3 + 26 = 92. The numbers are filled in although no mask is written, so the handle still
	// names its driver signal.
	EXPECT_EQ(s->driverSignal, 22u * 3 + 0x1A);
	EXPECT_EQ(s->pollBits, 0x100u);
	EXPECT_EQ(writes(), 0u);
	const tArmed a = armed(kSlave);
	EXPECT_EQ(a.mask[3], 0u);
	EXPECT_FALSE(a.enableCXP);
	EXPECT_FALSE(a.enableAll);
	const std::vector<tPushed> said = pushed(
	    "cZTVFGCXP1::SetSignalEnabled(WARN:): no write permission. int masks unmodified.");
	ASSERT_EQ(said.size(), 1u);
	EXPECT_EQ(said[0].type, 1u);
	EXPECT_EQ(said[0].source, 1u);
	EXPECT_EQ(said[0].title, "LDB Message");
	// Disarming has to respect the missing permission as arming does; the write count stays at
	// zero after it.
	cleanup(b, s);
	EXPECT_EQ(writes(), 0u);
}

// Caught: arming reported as done while the board refused the mask.
TEST_F(CXPsignalsBoard, AFailedRegisterWriteIsTheAnswerWithTheHandleFilled)
{
	cZTtestCXP *b = open(kMaster);
	ASSERT_NE(b, nullptr);
	// It also keeps the injected failure for the mask write, the first write that arming makes.
	b->nakedIO = 1; // link 1 as named: no master-link discovery takes the failure
	tPrivateSignalHandle h{};
	h.signal = kHbRcvd;
	h.link = 1;
	// Only the next write fails. The later ones go through, which is how the test sees that arming
	// carries on to the enables and still returns the first error.
	ASSERT_EQ(ZTSimFailRequest(kMaster, ZT_REGISTER_WRITE, EIO, 1), 0);
	EXPECT_EQ(b->SetSignalEnabled(&h, 1), EIO);
	EXPECT_EQ(h.driverSignal, 22u + kHbRcvd);
	EXPECT_EQ(h.pollBits, 0x400u);
	EXPECT_EQ(peek(linkReg(1, kMask)), 0u) << "the mask write failed";
	EXPECT_TRUE(armed().enableCXP) << "the steps after it were made";
	// Disarming whose read of the masks fails leaves ENINT_CXP alone.
	ASSERT_EQ(ZTSimFailRequest(kMaster, ZT_REGISTER_READ, EIO, 1), 0);
	// Without the masks it can't be known whether another link is still armed, so the shared
	// enable has to stay.
	EXPECT_EQ(b->SetSignalEnabled(&h, 0), EIO);
	EXPECT_TRUE(armed().enableCXP);
	tPrivateSignalHandle bad{};
	bad.signal = kHbRcvd;
	// 4 is the first number past the host links 0 to 3. The range is checked before the handle is
	// filled, hence the driver signal of 0 below.
	bad.link = 4;
	EXPECT_EQ(b->SetSignalEnabled(&bad, 1), kCIErangeErr);
	EXPECT_EQ(bad.link, 4u) << "a bad link leaves the handle alone";
	EXPECT_EQ(bad.driverSignal, 0u);
	EXPECT_EQ(b->SetSignalEnabled(nullptr, 1), kCIEnullArg);
}

TEST_F(CXPsignalsBoard, AnEventWakesItsSignalAndItsFlushEmptiesOnlyItsLink)
{
	cZTtestCXP *b = open(kMaster);
	ASSERT_NE(b, nullptr);
	tCIp h = b->GetCIP();
	tCIsignalHandle event = setup(b, kEventRcvd, 1);
	tCIsignalHandle heartbeat = setup(b, kHbRcvd, 1);
	ASSERT_NE(event, nullptr);
	ASSERT_NE(heartbeat, nullptr);
	tCIU32 wakes = 0;
	// Shows that no wake is pending beforehand, so the one seen later comes from the injected
	// event.
	EXPECT_EQ(CiSignalExec(h, 1, &event, 1, &wakes, 50), kCIEtimeoutErr) << "nothing yet";

	const uint32_t data[] = {ZTcxpEventMessage(0, 1, 1, {})[0], 0, 1};
	// Link 0 gets the same data although the signal is armed on link 1 only; its packet is there
	// to show that the flush leaves other links alone.
	ASSERT_EQ(ZTSimCXPInjectEvent(kMaster, 0, 1, data, 3, nullptr, 0, 0), 0);
	ASSERT_EQ(ZTSimCXPInjectEvent(kMaster, 1, 2, data, 3, nullptr, 0, 0), 0);
	ASSERT_EQ(CiSignalExec(h, 1, &event, 1, &wakes, 1000), kCIEnoErr);
	EXPECT_EQ(wakes, 1u);
	tCIsignalEventData got{};
	// Takes the event out of the driver's queue without waiting, as the wake-up alone doesn't.
	// This is why the flush further down finds 0 entries to drop.
	ASSERT_EQ(CiSignalWait(h, event, sizeof got, &got, 0), kCIEnoErr);
	EXPECT_EQ(got.signal, kEventRcvd);
	EXPECT_EQ(got.count, 1u);

	// A flush of another signal leaves the FIFOs alone.
	ASSERT_EQ(CiSignalQueueOp(h, heartbeat, 3, nullptr), kCIEnoErr);
	// The three data words take 11 words in the FIFO with their framing. The heartbeat is armed on
	// this very link, so it is the signal's kind and not its link that decides whether the FIFO is
	// emptied.
	EXPECT_EQ(eventWords(1), 11u);
	// Starts at a value the flush can't give, so that the 0 checked below must have been written
	// by it.
	tCIU32 flushed = 99;
	ASSERT_EQ(CiSignalQueueOp(h, event, 3, &flushed), kCIEnoErr);
	EXPECT_EQ(eventWords(1), 0u);
	EXPECT_EQ(eventWords(0), 11u) << "link 0's packet stays";
	EXPECT_EQ(flushed, 0u) << "the driver's queue had been taken already";
	// A failed clear ends the flush before the driver is asked.
	ASSERT_EQ(ZTSimRequestLogClear(), 0);
	ASSERT_EQ(ZTSimFailRequest(kMaster, ZT_REGISTER_WRITE, EIO, 1), 0);
	EXPECT_EQ(CiSignalQueueOp(h, event, 3, nullptr), EIO);
	// The FIFO is cleared first and the driver's queue second; after a failed clear no queue
	// request may reach the driver.
	EXPECT_TRUE(ZTsimRequestsOf(ZT_SIGNAL_QUEUE).empty());
	cleanup(b, heartbeat);
	cleanup(b, event);
}

// Without a handle the flush clears links 0 to 3 as numbered, even with a master link known.
TEST_F(CXPsignalsBoard, AFlushOfAllSignalsClearsEveryLinksFifo)
{
	cZTtestCXP *b = open(kMaster);
	ASSERT_NE(b, nullptr);
	// With naked I/O off, all four clears would go to link 2 and leave the other three FIFOs full.
	b->masterLink = 2;
	const uint32_t data[] = {ZTcxpEventMessage(0, 1, 1, {})[0], 0, 1};
	for (unsigned link = 0; link < 4; ++link)
		ASSERT_EQ(ZTSimCXPInjectEvent(kMaster, link, link, data, 3, nullptr, 0, 0), 0);
	ASSERT_EQ(CiSignalQueueOp(b->GetCIP(), nullptr, 3, nullptr), kCIEnoErr);
	for (unsigned link = 0; link < 4; ++link)
		EXPECT_EQ(eventWords(link), 0u) << link;
	EXPECT_EQ(b->nakedIO, 0);
	// The clears stop at the first that fails.
	for (unsigned link = 0; link < 4; ++link)
		ASSERT_EQ(ZTSimCXPInjectEvent(kMaster, link, 9, data, 3, "backToBack", 0, 0), 0);
	ASSERT_EQ(ZTSimRequestLogClear(), 0);
	ASSERT_EQ(ZTSimFailRequest(kMaster, ZT_REGISTER_WRITE, EIO, 1), 0);
	EXPECT_EQ(CiSignalQueueOp(b->GetCIP(), nullptr, 3, nullptr), EIO);
	// Just one write was set to fail, so a flush that went on after it would have emptied links 1
	// to 3. All four still hold their packet.
	for (unsigned link = 0; link < 4; ++link)
		EXPECT_EQ(eventWords(link), 11u) << link;
}

} // namespace
