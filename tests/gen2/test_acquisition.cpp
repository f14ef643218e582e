// Acquisition control of the engine: the requests of every start and stop, the engine waits,
// interrupt masks, and frames delivered from a start.
#include <gtest/gtest.h>

#include "ZTorvikFixture.h"
#include "base/ZTclock.h"

using Acquisition = cOrvikTest;

namespace
{

// The abort inside every start, from an idle board.
const std::string kReset = "S S S W580 5/F R581 EOF 0 W486 2/F R528 S S";
// The end of a start: the engines run, the status registers and counts cleared.
const std::string kGo = "ADVISE W528 0/FFFFFFFF W520 0/FFFFFFFF W581 0/FFFFFFFF "
                        "W526 0/FFFFFFFF W522 0/FFFFFFFF W527 0/FFFFFFFF W518 0/FFFFFFFF "
                        "W521 0/FFFFFFFF CLR 50000F43";
// Pieces shared by the start rows, in the notation of sequence(). They follow the state transition
// in this order: kClears, the frame count writes, kSync, kEnable, then kGo. The SIP row puts one
// more write between kSync and kEnable. The pieces carry no outer spaces, so the rows add them.
const std::string kClears = "W581 0/FFFFFFFF W526 0/FFFFFFFF W527 0/FFFFFFFF";
const std::string kSync = "W592 1000000/F000000 W588 1000000/F000000";
// The same two writes that InterruptEnable(0x8020) makes, followed by the clearing of events.
const std::string kEnable = "W548 1/1 W490 100/100 CLR 50000F43";

} // namespace

TEST_F(Acquisition, EveryStartSendsItsRequestsInOrder)
{
	// The frame count is split over two registers: 589 takes the low 16 bits and 590 the next 8. A
	// count of 5 gives 5 and 0, while 0x10000 gives 0 and 1. A continuous start writes FFFF to
	// 585, 1 to 589 and leaves 590 alone. The high frame rate row differs from the continuous one
	// only in its last "EOF 2". The SIP row reads 591 first and has 0x40000000 added to the
	// snapshot state 2.
	const struct {
		const char *what;
		tCIRC (*start)(tCIp, tCIU32);
		tCIU32 frames;
		std::string expected;
		tCIU32 state;
	} rows[] = {
	    {"snapshot of 5", CiAqStart, 5,
	     kReset + " S T2 5 " + kClears + " W585 1/FFFF W589 5/FFFF W590 0/FF " + kSync + " " +
	         kEnable + " " + kGo + " EOF 0 W486 1/F W580 1/F",
	     2},
	    {"snapshot of 0x10000", CiAqStart, 0x10000,
	     kReset + " S T2 65536 " + kClears + " W585 1/FFFF W589 0/FFFF W590 1/FF " + kSync +
	         " " + kEnable + " " + kGo + " EOF 0 W486 1/F W580 1/F",
	     2},
	    {"continuous", CiAqStart, 0,
	     kReset + " S T4 0 " + kClears + " W585 FFFF/FFFF W589 1/FFFF " + kSync + " " +
	         kEnable + " " + kGo + " EOF 0 W486 1/F W580 1/F",
	     4},
	    {"high frame rate", CiAqStartHiFrameRate, 0,
	     kReset + " S T4 0 " + kClears + " W585 FFFF/FFFF W589 1/FFFF " + kSync + " " +
	         kEnable + " " + kGo + " EOF 2 W486 1/F W580 1/F",
	     4},
	    {"SIP snapshot of 3", CiAqStartSIP, 3,
	     "R591 " + kReset + " S T40000002 3 " + kClears +
	         " W585 1/FFFF W589 3/FFFF W590 0/FF " + kSync + " W602 A0000000/F0000000 " +
	         kEnable + " " + kGo + " EOF 0 W486 1/F W580 1/F",
	     0x40000002},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		// Each row gets a freshly opened board, because kReset describes the abort as it runs from
		// idle; a board still running from the row before would send other requests.
		cTestOrvik *board = configured();
		ASSERT_NE(board, nullptr);
		// Leaves the requests of the opening and the set-up out of the comparison.
		mark();
		EXPECT_EQ(r.start(handle(board), r.frames), kCIEnoErr);
		EXPECT_EQ(sequence(), r.expected);
		tCIU32 state = 0;
		ASSERT_EQ(ZTSimGetStatusField(kNode, 1, 20, &state), 0);
		// The simulator must have taken the same state as the "T" entry of the row asks for.
		EXPECT_EQ(state, r.state);
		EXPECT_EQ(board->NextFrame(), 0u);
		close(board);
	}
}

TEST_F(Acquisition, StopAbortAndResetSendTheirRequests)
{
	// A stop moves only register 580, to 3, and ends in state 1. Abort and reset send identical
	// requests: they write 5 to 580 and 2 to 486, pass through state 1 and end in 0x20000001.
	const struct {
		const char *what;
		tCIRC (*call)(tCIp);
		std::string expected;
		tCIU32 state;
	} rows[] = {
	    {"stop", CiAqStop, "W580 3/F R581 S T1 0", 1},
	    {"abort", CiAqAbort, "S S W580 5/F R581 EOF 0 W486 2/F R528 S T1 0 S T20000001 0",
	     0x20000001},
	    {"reset", CiAqSWreset, "S S W580 5/F R581 EOF 0 W486 2/F R528 S T1 0 S T20000001 0",
	     0x20000001},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		cTestOrvik *board = configured();
		ASSERT_NE(board, nullptr);
		// Started continuously, so each call finds the board running in state 4.
		ASSERT_EQ(CiAqStart(handle(board), 0), kCIEnoErr);
		mark();
		EXPECT_EQ(r.call(handle(board)), kCIEnoErr);
		EXPECT_EQ(sequence(), r.expected);
		tCIU32 state = 0;
		ASSERT_EQ(ZTSimGetStatusField(kNode, 1, 20, &state), 0);
		EXPECT_EQ(state, r.state);
		close(board);
	}
}

TEST_F(Acquisition, AbortOfASIPAcquisitionKeepsItsFlag)
{
	cTestOrvik *board = configured();
	ASSERT_NE(board, nullptr);
	ASSERT_EQ(CiAqStartSIP(handle(board), 0), kCIEnoErr);
	EXPECT_EQ(CiAqAbort(handle(board)), kCIEnoErr);
	tCIU32 state = 0;
	ASSERT_EQ(ZTSimGetStatusField(kNode, 1, 20, &state), 0);
	// The sum of 0x20000001, the state an abort leaves, and 0x40000000, the flag that the SIP
	// start had set.
	EXPECT_EQ(state, 0x60000001u);
}

// A held acquisition engine ends the stop after its bounded wait, and the driver keeps running.
TEST_F(Acquisition, HeldEngineStateEndsTheStopAfterAHundredReads)
{
	cTestOrvik *board = configured();
	ASSERT_NE(board, nullptr);
	ASSERT_EQ(CiAqStart(handle(board), 0), kCIEnoErr);
	// With the state pinned at 3 the engine cannot come to rest, whatever the stop writes.
	ASSERT_EQ(ZTSimOrvikHoldState(kNode, "AE_STATE", 3), 0);
	uint32_t before = 0, after = 0;
	ASSERT_EQ(ZTSimOrvikStateReads(kNode, "AE_STATE", &before), 0);
	const uint64_t start = ZTclock::monotonicNs();
	EXPECT_EQ(CiAqStop(handle(board)), kCIEfailureErr);
	EXPECT_EQ(reg(580) & 0xF, 3u) << "AE_RUN_LEVEL: the engine was told to stop";
	ASSERT_EQ(ZTSimOrvikStateReads(kNode, "AE_STATE", &after), 0);
	// Counted as a difference, because the start has already read the state before the stop does.
	EXPECT_EQ(after - before, 100u);
	// There is no pause after the last read, hence 99 and not 100. The narrow tolerance relies on
	// the virtual time that SetUp() switches on.
	EXPECT_NEAR(double(ZTclock::monotonicNs() - start) / 1e6, 99.0, 1.0)
	    << "99 pauses of 1 ms between the reads";
	EXPECT_TRUE(pushed("cZTVFGDMAQ2::AqStop(ERR:): AE_STATE still 3"));
	tCIU32 state = 0;
	ASSERT_EQ(ZTSimGetStatusField(kNode, 1, 20, &state), 0);
	// Still the continuous state: a stop that fails does not send the transition to state 1.
	EXPECT_EQ(state, 4u);
	// The value 1 was written by the start; only an abort or a reset would have changed it to 2.
	EXPECT_EQ(reg(486) & 0xF, 1u) << "the buffer manager is left running";
}

// A stop takes the reads the engine needs to come to rest.
TEST_F(Acquisition, StopWaitsForTheEngineToComeToRest)
{
	cTestOrvik *board = configured();
	ASSERT_NE(board, nullptr);
	ASSERT_EQ(CiAqStart(handle(board), 0), kCIEnoErr);
	// The engine reports rest at the fifth read, well inside the limit of 100, so the stop must
	// succeed and must not read a sixth time.
	ASSERT_EQ(ZTSimOrvikSetStopReads(kNode, "AE_STATE", 5), 0);
	uint32_t before = 0, after = 0;
	ASSERT_EQ(ZTSimOrvikStateReads(kNode, "AE_STATE", &before), 0);
	EXPECT_EQ(CiAqStop(handle(board)), kCIEnoErr);
	ASSERT_EQ(ZTSimOrvikStateReads(kNode, "AE_STATE", &after), 0);
	EXPECT_EQ(after - before, 5u);
}

TEST_F(Acquisition, HeldBufferManagerOnlyLogsAndTheAbortGoesOn)
{
	cTestOrvik *board = configured();
	ASSERT_NE(board, nullptr);
	ASSERT_EQ(CiAqStart(handle(board), 0), kCIEnoErr);
	// The two engines are treated differently: a buffer manager that does not come to rest is
	// logged and the abort still succeeds, while a held acquisition engine makes it fail.
	ASSERT_EQ(ZTSimOrvikHoldState(kNode, "BM_STATE", 2), 0);
	EXPECT_EQ(CiAqAbort(handle(board)), kCIEnoErr);
	EXPECT_TRUE(pushed("cZTVFGDMAQ2::ClearAqAndDMA(ERR:): BM_STATE still 2"));
	// A state of -1 releases the hold, so the second abort is held up by AE_STATE alone.
	ASSERT_EQ(ZTSimOrvikHoldState(kNode, "BM_STATE", -1), 0);
	ASSERT_EQ(ZTSimOrvikHoldState(kNode, "AE_STATE", 1), 0);
	EXPECT_EQ(CiAqAbort(handle(board)), kCIEfailureErr);
	EXPECT_TRUE(pushed("cZTVFGDMAQ2::ClearAqAndDMA(ERR:): AE_STATE still 1"));
}

// The count is refused before the driver is moved: the board stays idle and stopped.
TEST_F(Acquisition, FrameCountOutOfRangeLeavesNoStartState)
{
	cTestOrvik *board = configured();
	ASSERT_NE(board, nullptr);
	mark();
	// 0xFFFFFE is 16777214, the first count refused; the last line of the test shows that 0xFFFFFD
	// is still accepted.
	EXPECT_EQ(CiAqStart(handle(board), 0xFFFFFE), kCIErangeErr);
	EXPECT_TRUE(pushed("cZTVFGDMAQ2::AllButStartAq(ERR:): 16777214 nFrames not supported"));
	EXPECT_EQ(requests(ZT_STATE_TRANSITION).size(), 0u);
	EXPECT_EQ(requests(ZT_ADVISE_START_DMA).size(), 0u);
	tCIU32 state = 0;
	ASSERT_EQ(ZTSimGetStatusField(kNode, 1, 20, &state), 0);
	EXPECT_EQ(state, 1u);
	// Also shows that the refusal left the board able to start.
	EXPECT_EQ(CiAqStart(handle(board), 0xFFFFFD), kCIEnoErr);
}

TEST_F(Acquisition, SIPStartIsRefusedWithInterruptDecimation)
{
	cTestOrvik *board = configured();
	ASSERT_NE(board, nullptr);
	tCIp h = handle(board);
	// The top two bits of register 591 hold the mode, here 1, and the low 16 bits the count, here
	// 4. The mask covers just these two fields.
	ASSERT_EQ(CiRegPoke(h, 591, 0x40000004u, 0xC000FFFFu), kCIEnoErr);
	mark();
	EXPECT_EQ(CiAqStartSIP(h, 1), kCIEnotSupported);
	// The refusal comes before the abort that opens a start, so nothing but reads of 591 is
	// logged.
	EXPECT_EQ(sequence(), "R591 R591");
	EXPECT_TRUE(pushed("cZTVFGDMAQ2::AqStartSIP(ERR:): not with decimation"));
	EXPECT_EQ(board->GetISRdecimate(), 4u);
	// Mode 0 means no decimation, whatever the count holds.
	ASSERT_EQ(CiRegPoke(h, 591, 0, 0xC0000000u), kCIEnoErr);
	// The mask of the second poke left the count of 4 in place, so the 1 comes from the mode
	// alone.
	EXPECT_EQ(board->GetISRdecimate(), 1u);
}

TEST_F(Acquisition, WithoutBuffersStartAndAbortAreRefusedButResetRuns)
{
	// open() loads the camera but sets up no buffers, which is the condition tested here.
	cTestOrvik *board = open(kNode, 2);
	ASSERT_NE(board, nullptr);
	tCIp h = handle(board);
	mark();
	EXPECT_EQ(CiAqStart(h, 0), kCIEnotConfigured);
	EXPECT_EQ(CiAqAbort(h), kCIEnotConfigured);
	// One status read for each refused call, and no register touched.
	EXPECT_EQ(sequence(), "S S");
	EXPECT_EQ(CiAqSWreset(h), kCIEnoErr);
	// A reset needs no buffers, but it does depend on the setup level: with the level forced to 4
	// it is refused too.
	ASSERT_EQ(ZTSimSetSetupLevel(kNode, 4), 0);
	EXPECT_EQ(CiAqSWreset(h), kCIEnotInitialized);
}

TEST_F(Acquisition, InterruptMasksSetAndClearTheirBits)
{
	cTestOrvik *board = open(kNode, 1);
	ASSERT_NE(board, nullptr);
	tCIp h = handle(board);
	mark();
	EXPECT_EQ(board->InterruptEnable(0x8020), kCIEnoErr);
	EXPECT_EQ(board->InterruptDisable(0x20), kCIEnoErr);
	EXPECT_EQ(board->InterruptEnable(0x30040), kCIEnoErr);
	EXPECT_EQ(CiTrigInterruptEnable(h), kCIEnoErr);
	EXPECT_EQ(CiTrigInterruptDisable(h), kCIEnoErr);
	// Read against the calls: 0x20 is bit 0 of register 548 and 0x8000 is the global enable, bit 8
	// of register 490. Disabling 0x20 clears only its own bit. 0x30040 turns into the bits
	// 1C000030 and, lacking 0x8000, leaves 490 alone. The trigger pair uses bit 0x40 of 548, and
	// its enable sets the global bit as well.
	EXPECT_EQ(sequence(), "W548 1/1 W490 100/100 W548 0/1 W548 1C000030/1C000030 W548 40/40 "
	                      "W490 100/100 W548 0/40");
	EXPECT_EQ(reg(490) & 0x100, 0x100u) << "disabling a source leaves the global enable";
	EXPECT_EQ(board->InterruptDisable(0x8000), kCIEnoErr);
	EXPECT_EQ(reg(490) & 0x100, 0u);
	mark();
	EXPECT_EQ(board->InterruptEnable(0x4), kCIEnoErr);
	// Source 0x4 has its bit in register 112. The write to 548 is still sent, but with an empty
	// mask it changes nothing.
	EXPECT_EQ(sequence(), "W112 200/200 W548 0/0");
}

TEST_F(Acquisition, ContinuousStartDeliversAHundredFramesOfTheProgrammedGeometry)
{
	gCamera.width = 640;
	gCamera.height = 480;
	cTestOrvik *board = open(kNode, 2);
	ASSERT_NE(board, nullptr);
	markApplied(board);
	tCIp h = handle(board);
	ASSERT_EQ(CiDrvrBuffConfigure(h, 8, 0, 0, 0, 0), kCIEnoErr);
	tCIU32 count = 0;
	tCIU8 **frames = nullptr;
	ASSERT_EQ(CiMapFrameBuffers(h, 0, &count, &frames), kCIEnoErr);
	ASSERT_EQ(count, 8u);
	// The offsets start at 9 so that the zero expected below proves the call has written them.
	tCIU32 n = 0, bits = 0, xoff = 9, ppr = 0, yoff = 9, rpf = 0, stride = 0;
	ASSERT_EQ(CiBufferInterrogate(h, &n, &bits, &xoff, &ppr, &yoff, &rpf, &stride), kCIEnoErr);
	EXPECT_EQ(n, 8u);
	EXPECT_EQ(bits, 8u);
	EXPECT_EQ(ppr, 640u);
	EXPECT_EQ(rpf, 480u);
	EXPECT_EQ(xoff + yoff, 0u);
	ASSERT_EQ(CiAqStart(h, 0), kCIEnoErr);
	// A hundred frames go through 8 buffers, so the ring wraps twelve times. Frame 10, for
	// example, must be in frames[2].
	for (tCIU32 k = 0; k < 100; ++k) {
		SCOPED_TRACE(k);
		ASSERT_EQ(CiWaitNextUndeliveredFrame(h, 1000), kCIEnoErr);
		// Starting values that no expected frame number equals, so a call that leaves them
		// unwritten is noticed.
		tCIU32 id = 0xFFFFFFFFu, stamped = 0xFFFFFFFFu;
		tCIU8 *frame = nullptr;
		ASSERT_EQ(CiGetOldestNotDeliveredFrame(h, &id, &frame), kCIEnoErr);
		EXPECT_EQ(id, k);
		EXPECT_EQ(frame, frames[k % 8]);
		// The stamp is read from the image itself, so a right number on an old picture would fail.
		ASSERT_EQ(ZTSimCheckFrame(frame, 640 * 480, &stamped), 0);
		EXPECT_EQ(stamped, k);
	}
	EXPECT_EQ(CiAqAbort(h), kCIEnoErr);
}

// A new set-up would let go of the buffers a map still shows: it is refused until the map is
// removed, and the map keeps showing the frames the board writes.
TEST_F(Acquisition, ANewSetUpWaitsForTheMapOfTheOldBuffers)
{
	gCamera.width = 640;
	gCamera.height = 480;
	cTestOrvik *board = open(kNode, 2);
	ASSERT_NE(board, nullptr);
	markApplied(board);
	tCIp h = handle(board);
	ASSERT_EQ(CiDrvrBuffConfigure(h, 4, 0, 0, 0, 0), kCIEnoErr);
	tCIU32 count = 0;
	tCIU8 **frames = nullptr;
	ASSERT_EQ(CiMapFrameBuffers(h, 0, &count, &frames), kCIEnoErr);
	tCIU8 user[4096];
	// Both ways of setting up buffers are refused while the map exists, the driver's own and the
	// user's.
	EXPECT_EQ(CiDrvrBuffConfigure(h, 2, 0, 320, 0, 240), kCIEresourceBusy);
	EXPECT_EQ(CiUserBuffConfigure(h, 1, user, sizeof user, 0, 0, 0, 0), kCIEresourceBusy);
	tCIU32 n = 0, bits = 0, xoff = 0, ppr = 0, yoff = 0, rpf = 0, stride = 0;
	ASSERT_EQ(CiBufferInterrogate(h, &n, &bits, &xoff, &ppr, &yoff, &rpf, &stride), kCIEnoErr);
	// Packs three values into one comparison: 4 buffers of 640 by 480 give 4640480, while the
	// refused set-up would have given 2320240.
	EXPECT_EQ(n * 1000000 + ppr * 1000 + rpf, 4u * 1000000 + 640 * 1000 + 480);
	ASSERT_EQ(CiAqStart(h, 0), kCIEnoErr);
	ASSERT_EQ(CiWaitNextUndeliveredFrame(h, 1000), kCIEnoErr);
	tCIU32 id = 0;
	tCIU8 *frame = nullptr;
	ASSERT_EQ(CiGetOldestNotDeliveredFrame(h, &id, &frame), kCIEnoErr);
	// The pointers come from the map made before the refused calls, so this shows that the map
	// still follows the board.
	EXPECT_EQ(frame, frames[0]);
	EXPECT_EQ(ZTSimCheckFrame(frame, 640 * 480, nullptr), 0);
	ASSERT_EQ(CiAqAbort(h), kCIEnoErr);

	// Removing the map lifts the refusal: the same driver set-up as above now succeeds.
	ASSERT_EQ(CiUnmapFrameBuffers(h), kCIEnoErr);
	ASSERT_EQ(CiDrvrBuffConfigure(h, 2, 0, 320, 0, 240), kCIEnoErr);
	// The old pointers ended with the old map, so frames is fetched again before it is used.
	ASSERT_EQ(CiMapFrameBuffers(h, 0, &count, &frames), kCIEnoErr);
	EXPECT_EQ(count, 2u);
	ASSERT_EQ(CiAqStart(h, 0), kCIEnoErr);
	ASSERT_EQ(CiWaitNextUndeliveredFrame(h, 1000), kCIEnoErr);
	ASSERT_EQ(CiGetOldestNotDeliveredFrame(h, &id, &frame), kCIEnoErr);
	EXPECT_EQ(frame, frames[0]);
	// At 8 bits a pixel the smaller frame is 320 * 240 = 76800 bytes, so the new geometry reached
	// the board as well as the buffers.
	EXPECT_EQ(ZTSimCheckFrame(frame, 320 * 240, nullptr), 0);
	EXPECT_EQ(CiAqAbort(h), kCIEnoErr);
}
