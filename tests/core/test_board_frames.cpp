// The frame-buffer map and frame delivery of the board object on a simulated frame grabber.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "ZTframesFixture.h"
#include "board/core/ZTdmaRecords.h"

namespace {

// 1000 x 100 one-byte pixels rounded up to the simulator's 4096-byte mapping unit.
constexpr uint64_t kFrameBytes = 100000;
constexpr uint64_t kSpacing = 102400;

// Every dynamic status the board reads from now on reports `frames` driver buffers.
void ReportFrameCount(uint32_t frames)
{
	gSpy.answered = [frames](uint32_t code, void *record) {
		if (code == ZT_GET_STATUS_DYNAMIC)
			static_cast<tZTstatusDynamic *>(record)->setup.frameCount = frames;
	};
}

int64_t frameIn(const uint8_t *frame)
{
	uint32_t id = 0;
	return ZTSimCheckFrame(frame, kFrameBytes, &id) == 0 ? int64_t(id) : -1;
}

TEST_F(FramesSim, MapLaysBuffersOutByTheMappingUnitAndHoldsFrameKAtKModBuffers)
{
	auto board = Open();
	Configure(*board, 4);
	tCIU32 count = 0;
	tCIU8 **frames = nullptr;
	ASSERT_EQ(board->MapFrameBuffers(1, &count, &frames), 0);
	ASSERT_EQ(count, 4u);
	EXPECT_EQ(board->MapLength(), 4 * kSpacing);
	for (uint32_t i = 1; i < count; ++i)
		EXPECT_EQ(frames[i] - frames[i - 1], ptrdiff_t(kSpacing));
	Start(*board);
	Emit(7);
	for (uint32_t k = 3; k < 7; ++k)
		EXPECT_EQ(frameIn(frames[k % 4]), int64_t(k)) << "frame " << k;

	// The oldest-frame hand-out walks the same pointers.
	ASSERT_EQ(board->ResetDelivered(4), 0);
	for (uint32_t k = 4; k < 7; ++k) {
		tCIU32 id = 0;
		tCIU8 *frame = nullptr;
		ASSERT_EQ(board->GetOldestNotDeliveredFrame(&id, &frame), 0);
		EXPECT_EQ(id, k);
		EXPECT_EQ(frame, frames[k % 4]);
		EXPECT_EQ(frameIn(frame), int64_t(k));
	}
	EXPECT_EQ(board->UnmapFrameBuffers(), 0);
}

TEST_F(FramesSim, SecondMapHandsOutTheSameArrayAndCountsEarlierFramesDelivered)
{
	auto board = Open();
	Configure(*board, 4);
	Start(*board);
	Emit(2);
	tCIU32 count = 0, count2 = 0;
	tCIU8 **frames = nullptr, **frames2 = nullptr;
	ASSERT_EQ(board->MapFrameBuffers(0, &count, &frames), 0);
	EXPECT_EQ(board->NextFrame(), 2u) << "frames before the map count as delivered";
	Emit(3);
	ASSERT_EQ(board->MapFrameBuffers(0, &count2, &frames2), 0);
	EXPECT_EQ(frames2, frames);
	EXPECT_EQ(count2, 4u);
	EXPECT_EQ(board->NextFrame(), 5u);
	EXPECT_TRUE(Logged("cZTVFG::MapFrameBuffers: not remapping same buffer!"));
}

// The driver keeps counting the frames of the acquisition before a new set-up, into buffers
// that are gone: none of them is delivered from the new buffers, by any delivery operation,
// until an acquisition starts into them.
TEST_F(FramesSim, NewSetupDeliversNothingBeforeAStart)
{
	auto board = Open();
	ASSERT_TRUE(Running(*board, 4));
	Emit(3);
	ASSERT_EQ(board->UnmapFrameBuffers(), 0);
	ASSERT_EQ(board->SetDriverState(1, 0), 0);
	tZTbufferSetup setup{3, 8, 1, 1000, 100, 16, 2, 7, 0};
	ASSERT_EQ(ZTsendDMASetup(*board, setup), 0);
	tCIU32 count = 0, id = 99, undelivered = 99;
	tCIU8 **frames = nullptr, *frame = nullptr;
	ASSERT_EQ(board->MapFrameBuffers(1, &count, &frames), 0);
	ASSERT_EQ(board->ResetDelivered(0), 0);  // not even a caller's reset brings them back
	EXPECT_EQ(board->GetMostRecentFrame(&id, &frame), kCIEnoNewData);
	EXPECT_EQ(frame, nullptr);
	EXPECT_EQ(board->GetOldestNotDeliveredFrame(&id, &frame), kCIEnoNewData);
	EXPECT_EQ(board->WaitNextUndeliveredFrame(0), kCIEtimeoutErr);
	EXPECT_EQ(board->GetUndeliveredCount(&undelivered), 0);
	EXPECT_EQ(undelivered, 0u);
	tCIextraFrameInfo info{};
	info.frameID = 2;
	EXPECT_EQ(board->GetExtraFrameInfo(sizeof info, &info), kCIEbadID);

	// A start, as the engines make it: the counts begin anew, into the new buffers.
	uint32_t clear = 0x400;
	ASSERT_EQ(board->ZTioctl(int(ZT_CLEAR_EVENTS), &clear), 0);
	board->DeliveryFromStart();
	Start(*board);
	Emit(1);
	EXPECT_EQ(board->WaitNextUndeliveredFrame(0), 0);
	ASSERT_EQ(board->GetMostRecentFrame(&id, &frame), 0);
	EXPECT_EQ(id, 0u);
	EXPECT_EQ(frame, frames[0]);
	EXPECT_EQ(frameIn(frame), 0);
	EXPECT_EQ(board->UnmapFrameBuffers(), 0);
}

// A board whose snapshot is done takes a set-up in that state: the state it stays in is no start.
TEST_F(FramesSim, NewSetupAfterASnapshotWaitsForAStartToo)
{
	auto board = Open();
	Configure(*board, 4);
	tCIU32 count = 0, id = 99;
	tCIU8 **frames = nullptr, *frame = nullptr;
	ASSERT_EQ(board->MapFrameBuffers(1, &count, &frames), 0);
	ASSERT_EQ(board->SetDriverState(2, 2), 0);
	Emit(2);
	ASSERT_EQ(board->GetMostRecentFrame(&id, &frame), 0);
	ASSERT_EQ(board->UnmapFrameBuffers(), 0);
	tZTbufferSetup setup{3, 8, 1, 1000, 100, 16, 2, 7, 0};
	ASSERT_EQ(ZTsendDMASetup(*board, setup), 0);
	ASSERT_EQ(board->MapFrameBuffers(1, &count, &frames), 0);
	ASSERT_EQ(board->AqGetStatus(&id, &count, &count), 0);
	EXPECT_EQ(id & 0xF, 3u) << "snapshot done";
	EXPECT_EQ(board->GetMostRecentFrame(&id, &frame), kCIEnoNewData);
	EXPECT_EQ(board->UnmapFrameBuffers(), 0);
}

// A start made by another object (a region-of-interest entry, another process) delivers the
// frames it brings into the buffers this object set up.
TEST_F(FramesSim, NewSetupDeliversAfterAnotherObjectsStart)
{
	auto board = Open();
	ASSERT_TRUE(Running(*board, 4));
	Emit(3);
	ASSERT_EQ(board->UnmapFrameBuffers(), 0);
	ASSERT_EQ(board->SetDriverState(1, 0), 0);
	tZTbufferSetup setup{3, 8, 1, 1000, 100, 16, 2, 7, 0};
	ASSERT_EQ(ZTsendDMASetup(*board, setup), 0);
	tCIU32 count = 0, id = 99;
	tCIU8 **frames = nullptr, *frame = nullptr;
	ASSERT_EQ(board->MapFrameBuffers(1, &count, &frames), 0);
	auto other = Open();
	ASSERT_EQ(other->SetDriverState(1, 0), 0) << "an idle move is no start";
	EXPECT_EQ(board->GetMostRecentFrame(&id, &frame), kCIEnoNewData);
	uint32_t clear = 0x400;
	ASSERT_EQ(other->ZTioctl(int(ZT_CLEAR_EVENTS), &clear), 0);
	Start(*other);
	Emit(2);
	ASSERT_EQ(board->GetMostRecentFrame(&id, &frame), 0);
	EXPECT_EQ(id, 1u);
	EXPECT_EQ(frame, frames[1]);
	EXPECT_EQ(frameIn(frame), 1);
	EXPECT_EQ(board->UnmapFrameBuffers(), 0);
}

// A map made again over the buffers set up leaves their frames deliverable: only a set-up
// that the driver took makes them stale.
TEST_F(FramesSim, RemapOfTheSameSetupKeepsItsFrames)
{
	auto board = Open();
	ASSERT_TRUE(Running(*board, 4));
	Emit(3);
	ASSERT_EQ(board->UnmapFrameBuffers(), 0);
	tZTbufferSetup refused{3, 8, 1, 1000, 100, 16, 2, 7, 0};
	EXPECT_NE(ZTsendDMASetup(*board, refused), 0) << "no set-up while acquiring";
	tCIU32 count = 0, id = 99;
	tCIU8 **frames = nullptr, *frame = nullptr;
	ASSERT_EQ(board->MapFrameBuffers(1, &count, &frames), 0);
	ASSERT_EQ(board->GetMostRecentFrame(&id, &frame), 0);
	EXPECT_EQ(id, 2u);
	EXPECT_EQ(frameIn(frame), 2);
	EXPECT_EQ(board->UnmapFrameBuffers(), 0);
}

TEST_F(FramesSim, WriteMapIsRefusedOnAReadOnlyBoardAlsoOverAnExistingMap)
{
	auto writer = Open(1);
	Configure(*writer, 2);
	auto reader = Open(0);
	tCIU32 count = 7;
	tCIU8 **frames = reinterpret_cast<tCIU8 **>(1);
	EXPECT_EQ(reader->MapFrameBuffers(1, &count, &frames), kCIEnoWrPermission);
	EXPECT_EQ(count, 0u);
	EXPECT_EQ(frames, nullptr);
	ASSERT_EQ(reader->MapFrameBuffers(0, &count, &frames), 0);
	EXPECT_EQ(reader->MapFrameBuffers(1, &count, &frames), kCIEnoWrPermission);
}

TEST_F(FramesSim, DriverWithoutBuffersToMapGivesOneDummyFrameAndNoMunmap)
{
	auto board = Open();
	Configure(*board, 3);
	ASSERT_EQ(ZTSimInjectFault(kNode, "mmap", EIO, 1), 0);
	tCIU32 count = 0;
	tCIU8 **frames = nullptr;
	ASSERT_EQ(board->MapFrameBuffers(1, &count, &frames), 0);
	ASSERT_EQ(count, 3u);
	// The dummy frame sits right after the array, for every buffer.
	for (uint32_t i = 0; i < count; ++i)
		EXPECT_EQ(frames[i], reinterpret_cast<tCIU8 *>(frames + 3));
	std::memset(frames[0], 0xA5, kFrameBytes);  // the whole frame is ours to write
	EXPECT_TRUE(Logged("cZTVFG::MapFrameBuffers: returning dummy frame ptrs"));
	ASSERT_EQ(ZTSimRequestLogClear(), 0);
	EXPECT_EQ(board->UnmapFrameBuffers(), 0);
	EXPECT_TRUE(Logged("cZTVFG::UnmapFrameBuffers: unmapping dummy"));
	auto clears = Requests(ZT_CLEAR_EVENTS);
	ASSERT_EQ(clears.size(), 1u);
	uint32_t bits = 0;
	std::memcpy(&bits, clears[0].in, 4);
	EXPECT_EQ(bits, 0x20000000u);
}

TEST_F(FramesSim, FailedMapAnswersByTheErrorAndKeepsNoArray)
{
	auto board = Open();
	Configure(*board, 2);
	struct tCase {
		int error;
		tCIRC expected;
	};
	for (const tCase &c : {tCase{ENOMEM, kCIEmemoryErr}, tCase{EACCES, EACCES}}) {
		ASSERT_EQ(ZTSimInjectFault(kNode, "mmap", c.error, 1), 0);
		tCIU32 count = 0;
		tCIU8 **frames = nullptr;
		EXPECT_EQ(board->MapFrameBuffers(1, &count, &frames), c.expected);
		EXPECT_EQ(board->VFGcirc(), c.expected);
		EXPECT_EQ(frames, nullptr);
		EXPECT_EQ(board->UnmapFrameBuffers(), kCIEnotConfigured) << "nothing is mapped";
	}
}

// Buffers the driver let go while mapped (a camera file applied since): nothing is delivered
// from the map, and it is still the caller's to remove, after which a new set-up maps.
// Before, the unmap answered kCIEnotConfigured and kept the map, and with it every later
// set-up was refused as long as the board stayed open.
TEST_F(FramesSim, AMapOfBuffersTheDriverLetGoIsStillRemoved)
{
	auto board = Open();
	Configure(*board, 3);
	tCIU32 count = 0, id = 0;
	tCIU8 **frames = nullptr, *frame = nullptr;
	ASSERT_EQ(board->MapFrameBuffers(1, &count, &frames), 0);
	ASSERT_EQ(ZTsendDMASetup(*board, tZTbufferSetup{}), 0);
	EXPECT_EQ(board->GetOldestNotDeliveredFrame(&id, &frame), kCIEnotConfigured);
	ASSERT_EQ(ZTSimRequestLogClear(), 0);
	EXPECT_EQ(board->UnmapFrameBuffers(), 0);
	EXPECT_EQ(board->MapLength(), 0u);
	EXPECT_EQ(Requests(ZT_CLEAR_EVENTS).size(), 1u) << "the driver hears of it";
	EXPECT_EQ(board->UnmapFrameBuffers(), kCIEnotConfigured) << "nothing is mapped";
	Configure(*board, 2);
	ASSERT_EQ(board->MapFrameBuffers(1, &count, &frames), 0);
	EXPECT_EQ(count, 2u);
	EXPECT_EQ(board->UnmapFrameBuffers(), 0);
}

// A driver reporting a mapping unit or a frame count of 0 must not divide by zero.
TEST_F(FramesSim, ZeroMappingUnitOrFrameCountIsNotConfigured)
{
	ASSERT_EQ(ZTSimSetStatusField(kNode, 0, 184, 0), 0);
	auto board = Open();
	Configure(*board, 2);
	tCIU32 count = 0;
	tCIU8 **frames = nullptr;
	EXPECT_EQ(board->MapFrameBuffers(1, &count, &frames), kCIEnotConfigured);
	EXPECT_EQ(frames, nullptr);

	ASSERT_EQ(ZTSimSetStatusField(kNode, 0, 184, 4096), 0);
	auto second = Open();
	// A driver at setup level 6 that reports no buffers.
	ReportFrameCount(0);
	EXPECT_EQ(second->MapFrameBuffers(1, &count, &frames), kCIEnotConfigured);
	EXPECT_EQ(frames, nullptr);
}

// The driver's frame count can grow after the map; the array cannot.
TEST_F(FramesSim, BufferIndexBeyondTheMappedArrayIsRefused)
{
	auto board = Open();
	tCIU8 **frames = Running(*board, 4);
	ASSERT_TRUE(frames);
	Emit(6);
	ReportFrameCount(8);
	tCIU32 id = 0;
	tCIU8 *frame = nullptr;
	EXPECT_EQ(board->GetMostRecentFrame(&id, &frame), kCIEbadID);  // frame 5 in buffer 5 of 8
	EXPECT_EQ(frame, nullptr);
	ASSERT_EQ(board->ResetDelivered(3), 0);
	EXPECT_EQ(board->GetOldestNotDeliveredFrame(&id, &frame), 0);  // buffer 3 is mapped
	EXPECT_EQ(frame, frames[3]);
	EXPECT_EQ(board->GetOldestNotDeliveredFrame(&id, &frame), kCIEbadID);
	EXPECT_EQ(board->NextFrame(), 4u) << "a refused frame is not counted delivered";
	gSpy.answered = nullptr;
}

TEST_F(FramesSim, OverrunDependsOnTheStateAndHowFarDeliveryLags)
{
	struct tCase {
		uint32_t state;
		uint32_t behind;
		tCIRC expected;
	};
	const tCase cases[] = {
		{4, 3, 0}, {4, 4, kCIEdmaOverrunErr},
		{3, 4, 0}, {3, 5, kCIEdmaOverrunErr},
		// Stopped, idle or failed: the DMA writes no more, so only frames the ring has wrapped
		// onto are lost; handing them out would name a buffer that holds a later frame.
		{1, 4, 0}, {1, 5, kCIEdmaOverrunErr}, {1, 20, kCIEdmaOverrunErr},
		{5, 4, 0}, {5, 5, kCIEdmaOverrunErr}, {7, 4, 0}, {7, 8, kCIEdmaOverrunErr},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(testing::Message() << "state " << c.state << ", " << c.behind << " behind");
		ASSERT_EQ(ZTSimReset(), 0);
		ASSERT_EQ(ZTSimSetFramePeriod(kNode, 0), 0);
		ASSERT_EQ(ZTSimUsePlainRegisters(kNode, 1), 0);
		auto board = Open();
		Configure(*board, 4);
		tCIU32 count = 0;
		tCIU8 **frames = nullptr;
		ASSERT_EQ(board->MapFrameBuffers(1, &count, &frames), 0);
		Start(*board);
		Emit(20);
		ASSERT_EQ(ZTSimSetStateBits(kNode, c.state, 0xF), 0);
		ASSERT_EQ(board->ResetDelivered(20 - c.behind), 0);
		EXPECT_EQ(board->WaitNextUndeliveredFrame(0), c.expected);
		tCIU32 id = 0;
		tCIU8 *frame = nullptr;
		EXPECT_EQ(board->GetOldestNotDeliveredFrame(&id, &frame), c.expected);
		EXPECT_EQ(board->NextFrame(), 20 - c.behind + (c.expected == 0 ? 1 : 0));
		if (c.expected == 0) {
			EXPECT_EQ(id, 20 - c.behind);
		}
	}
}

// A delivery ahead of the driver is frames still to come: no overrun, nothing undelivered,
// and the frame it names is handed out once it comes.
TEST_F(FramesSim, DeliveryAheadOfTheDriverIsNoOverrunAndNothingUndelivered)
{
	auto board = Open();
	tCIU8 **frames = Running(*board, 4);
	ASSERT_TRUE(frames);
	Emit(2);
	ASSERT_EQ(board->ResetDelivered(10), 0);
	tCIU32 undelivered = 99, id = 0;
	tCIU8 *frame = nullptr;
	EXPECT_EQ(board->GetUndeliveredCount(&undelivered), 0);
	EXPECT_EQ(undelivered, 0u);
	EXPECT_EQ(board->WaitNextUndeliveredFrame(0), kCIEtimeoutErr);
	EXPECT_EQ(board->GetOldestNotDeliveredFrame(&id, &frame), kCIEnoNewData);
	Emit(9);
	EXPECT_EQ(board->WaitNextUndeliveredFrame(0), 0);
	ASSERT_EQ(board->GetOldestNotDeliveredFrame(&id, &frame), 0);
	EXPECT_EQ(id, 10u);
	EXPECT_EQ(frameIn(frame), 10);
}

TEST_F(FramesSim, WaitReturnsAPendingFrameWithoutPolling)
{
	auto board = Open();
	tCIU8 **frames = Running(*board, 4);
	ASSERT_TRUE(frames);
	Emit(1);
	gSpy.polls = 0;
	EXPECT_EQ(board->WaitNextUndeliveredFrame(-1), 0);
	EXPECT_EQ(gSpy.polls.load(), 0);
	tCIU32 id = 9;
	tCIU8 *frame = nullptr;
	ASSERT_EQ(board->GetOldestNotDeliveredFrame(&id, &frame), 0);
	EXPECT_EQ(id, 0u);
	EXPECT_EQ(frameIn(frame), 0);
	EXPECT_EQ(board->GetOldestNotDeliveredFrame(&id, &frame), kCIEnoNewData);
}

TEST_F(FramesSim, ZeroTimeoutWithoutAFrameTimesOutAfterOnePoll)
{
	auto board = Open();
	tCIU8 **frames = Running(*board, 4);
	ASSERT_TRUE(frames);
	gSpy.polls = 0;
	EXPECT_EQ(board->WaitNextUndeliveredFrame(0), kCIEtimeoutErr);
	EXPECT_EQ(gSpy.polls.load(), 1);
}

// A device that keeps reporting events without a frame cannot stretch a bounded wait.
TEST_F(FramesSim, EventsWithoutAFrameDoNotOutlastTheTimeout)
{
	auto board = Open();
	tCIU8 **frames = Running(*board, 4);
	ASSERT_TRUE(frames);
	gSpy.poll = [](pollfd *fds, nfds_t, int) {
		fds[0].revents = 0x0004;
		return 1;
	};
	gSpy.polls = 0;
	EXPECT_EQ(board->WaitNextUndeliveredFrame(0), kCIEtimeoutErr);
	EXPECT_EQ(gSpy.polls.load(), 1);
}

// Only EINTR and EAGAIN are worth another poll; any other failure would spin for ever.
TEST_F(FramesSim, FailingPollIsRetriedOnlyForInterruptions)
{
	auto board = Open();
	tCIU8 **frames = Running(*board, 4);
	ASSERT_TRUE(frames);
	for (int error : {EINTR, EAGAIN}) {
		gSpy.polls = 0;
		gSpy.poll = [error](pollfd *, nfds_t, int) {
			if (gSpy.polls == 1) {
				errno = error;
				return -1;
			}
			return 0;
		};
		EXPECT_EQ(board->WaitNextUndeliveredFrame(1000), kCIEtimeoutErr);
		EXPECT_EQ(gSpy.polls.load(), 2);
	}
	gSpy.polls = 0;
	gSpy.poll = [](pollfd *, nfds_t, int) {
		errno = EBADF;
		return -1;
	};
	EXPECT_EQ(board->WaitNextUndeliveredFrame(-1), kCIEfailureErr);
	EXPECT_EQ(gSpy.polls.load(), 1);
}

TEST_F(FramesSim, AbortedBitComesFirstInTheWaitAndLastInTheHandOut)
{
	auto board = Open();
	tCIU8 **frames = Running(*board, 4);
	ASSERT_TRUE(frames);
	Emit(2);
	ASSERT_EQ(ZTSimSetStateBits(kNode, kZTstateAborted, 0), 0);
	ASSERT_EQ(board->ResetDelivered(2 - 2), 0);
	EXPECT_EQ(board->WaitNextUndeliveredFrame(0), kCIEaqAbortedErr);
	tCIU32 id = 9;
	tCIU8 *frame = nullptr;
	EXPECT_EQ(board->GetOldestNotDeliveredFrame(&id, &frame), kCIEaqAbortedErr);
	EXPECT_EQ(id, 0u);
	EXPECT_EQ(frame, frames[0]);
	EXPECT_EQ(board->NextFrame(), 1u);
	EXPECT_EQ(board->GetMostRecentFrame(&id, &frame), kCIEaqAbortedErr);
	EXPECT_EQ(id, 1u);
	EXPECT_EQ(frame, frames[1]);
	ASSERT_EQ(ZTSimInjectOverstep(kNode, 1), 0);
	EXPECT_EQ(board->WaitNextUndeliveredFrame(0), kCIEaqAbortedErr) << "before the data checks";
}

TEST_F(FramesSim, DataErrorsStayUntilResetHWOVSTEP)
{
	auto board = Open();
	tCIU8 **frames = Running(*board, 4);
	ASSERT_TRUE(frames);
	Emit(1);
	tCIU32 id = 0;
	tCIU8 *frame = nullptr;
	ASSERT_EQ(ZTSimInjectOverstep(kNode, 1), 0);
	EXPECT_EQ(board->GetMostRecentFrame(&id, &frame), kCIEdataOVSTEPerr);
	ASSERT_EQ(ZTSimInjectHardwareError(kNode, 1), 0);
	for (int i = 0; i < 2; ++i) {
		EXPECT_EQ(board->WaitNextUndeliveredFrame(0), kCIEdataErr);
		EXPECT_EQ(board->GetOldestNotDeliveredFrame(&id, &frame), kCIEdataErr);
		EXPECT_EQ(board->GetMostRecentFrame(&id, &frame), kCIEdataErr);
	}
	ASSERT_EQ(board->ResetHWOVSTEP(), 0);
	ASSERT_EQ(board->ResetDelivered(0), 0);
	EXPECT_EQ(board->GetOldestNotDeliveredFrame(&id, &frame), 0);
	ASSERT_EQ(ZTSimInjectDMAError(kNode), 0);
	EXPECT_EQ(board->GetMostRecentFrame(&id, &frame), kCIEdmaErr);
	auto reader = Open(0);
	EXPECT_EQ(reader->ResetHWOVSTEP(), kCIEnoWrPermission);
}

TEST_F(FramesSim, ExtraFrameInformationNeedsFortyBytesAndKnowsBothMarkers)
{
	auto board = Open();
	tCIU8 **frames = Running(*board, 4);
	ASSERT_TRUE(frames);
	Emit(6);

	tCIextraFrameInfo info;
	std::memset(&info, 0x5C, sizeof info);
	info.frameID = 5;
	tCIextraFrameInfo before = info;
	ASSERT_EQ(ZTSimRequestLogClear(), 0);
	EXPECT_EQ(board->GetExtraFrameInfo(39, &info), kCIErangeErr);
	EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0) << "a short record is not touched";
	EXPECT_EQ(Requests(ZT_GET_XINFO).size(), 1u) << "the size is tested after the request";

	ASSERT_EQ(board->GetExtraFrameInfo(40, &info), 0);
	EXPECT_EQ(info.frameID, 5u);
	EXPECT_EQ(info.buffNdx, 1u);
	EXPECT_EQ(info.linesLastFrame, 100u);
	EXPECT_EQ(info.fill, 0u);
	EXPECT_NE(info.timestamp, 0x5C5C5C5C5C5C5C5Cu);
	EXPECT_EQ(info.CXPxOffset, 16u);
	EXPECT_EQ(info.CXPyOffset, 2u);
	EXPECT_EQ(info.reserved, 0x5C5C5C5Cu) << "the reserved word is not copied";

	info.frameID = 6;
	EXPECT_EQ(board->GetExtraFrameInfo(40, &info), kCIEbadID) << "not captured yet";

	// Marker -3: the driver does not know the frame (its counter lags the quad counter here).
	board->SetIntOpt(kZTioGen2, 0);
	ASSERT_EQ(ZTSimSetCounter(kNode, kZTicQuad, 9), 0);
	info.frameID = 7;
	EXPECT_EQ(board->GetExtraFrameInfo(40, &info), kCIEbadID);
	EXPECT_TRUE(Logged("cZTVFG::GetExtraFrameInfo: -3 buffNdx"));
	board->SetIntOpt(kZTioGen2, 1);

	// Marker -2: the history has moved on.
	Emit(1100);
	info.frameID = 0;
	EXPECT_EQ(board->GetExtraFrameInfo(40, &info), kCIEinfoAgedOut);
	EXPECT_TRUE(Logged("cZTVFG::GetExtraFrameInfo: -2 buffNdx"));
}

TEST_F(FramesSim, AqGetStatusSumsStateFlagsAndErrors)
{
	auto board = Open();
	Configure(*board, 4);
	Start(*board);
	Emit(3);
	tCIU32 state = 0, frames = 0, errors = 0;
	ASSERT_EQ(board->AqGetStatus(&state, &frames, &errors), 0);
	EXPECT_EQ(state, 4u);
	EXPECT_EQ(frames, 3u);
	EXPECT_EQ(errors, 0u);
	ASSERT_EQ(ZTSimSetStateBits(kNode, kZTstateAborted | kZTstateSIP, 0), 0);
	ASSERT_EQ(ZTSimInjectOverstep(kNode, 2), 0);
	ASSERT_EQ(board->AqGetStatus(&state, &frames, &errors), 0);
	EXPECT_EQ(state, 4u | kZTstateAborted | kZTstateSIP | kCIAQSaqAbort | kCIAQSaqIsSIP);
	EXPECT_EQ(errors, 2u);
	ASSERT_EQ(ZTSimSetStateBits(kNode, 0, 0xFFFFFFFFu), 0);
	EXPECT_EQ(board->AqGetStatus(&state, &frames, &errors), kCIEfailureErr);
	EXPECT_EQ(errors, 1u);
}

TEST_F(FramesSim, InterrogateReportsGeometryAndTheDecimatedView)
{
	auto board = Open();
	Configure(*board, 2, 100, 64);
	tCIU32 v[7] = {};
	ASSERT_EQ(board->BufferInterrogate(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]), 0);
	const tCIU32 plain[7] = {2, 8, 16, 100, 2, 64, 100};
	EXPECT_EQ(std::memcmp(v, plain, sizeof v), 0);

	// First-generation DMA with 16 frames per driver buffer: the caller sees single frames.
	board->SetIntOpt(kZTioDMAgen, 1);
	board->SetIntOpt(kZTioDecimateGuard, 0);
	board->decimation = 16;
	ASSERT_EQ(board->BufferInterrogate(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]), 0);
	const tCIU32 decimated[7] = {32, 8, 16, 100, 2, 4, 100};
	EXPECT_EQ(std::memcmp(v, decimated, sizeof v), 0);
	std::vector<tCIU8> buffer(6400);
	tCIU8 *frame = buffer.data();
	board->AdjustFramePtr(35, &frame);
	EXPECT_EQ(frame - buffer.data(), 1200) << "3 frames of 4 rows of 100 bytes into the buffer";

	board->SetSplitView(nullptr, 50, 10, 64);
	ASSERT_EQ(board->BufferInterrogate(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]), 0);
	EXPECT_EQ(v[6], 64u);
	EXPECT_EQ(v[3], 50u);
	EXPECT_EQ(v[2], 16u) << "offsets stay without a split block";
	board->SetSplitView(nullptr, 0, 0, 0);
}

TEST_F(FramesSim, BufferModeOneHandsOutTheDriversBuffers)
{
	auto board = Open();
	EXPECT_EQ(board->SetBufferMode(2), kCIEinvalidArg);
	ASSERT_EQ(board->SetBufferMode(1), 0);
	Configure(*board, 4);
	EXPECT_EQ(board->SetBufferMode(0), kCIEresourceBusy);
	tCIU32 count = 0, mode = 9, buffer = 0, status = 0;
	tCIU8 **frames = nullptr;
	ASSERT_EQ(board->MapFrameBuffers(1, &count, &frames), 0);
	ASSERT_EQ(board->GetBufferMode(&mode), 0);
	EXPECT_EQ(mode, 1u);
	Start(*board);
	Emit(2);
	ASSERT_EQ(board->GetBufferID(1, &buffer), 0);
	EXPECT_LT(buffer, 4u);
	ASSERT_EQ(board->GetBufferStatus(buffer, &status), 0);
	EXPECT_EQ(board->GetBufferStatus(4, &status), kCIEbadID);
	EXPECT_EQ(status, 10u);
	tCIU32 id = 0;
	tCIU8 *frame = nullptr;
	ASSERT_EQ(board->ResetDelivered(1), 0);
	ASSERT_EQ(board->GetOldestNotDeliveredFrame(&id, &frame), 0);
	EXPECT_EQ(frame, frames[buffer]);
	EXPECT_EQ(frameIn(frame), 1);
	EXPECT_EQ(board->ReleaseBuffer(buffer), 0);
	EXPECT_EQ(board->ReleaseBuffer(4), kCIEbadID);
	EXPECT_EQ(board->GetBufferID(3, &buffer), kCIEbadID);
}

// The frame one past the last counted may be in by the time the driver answers: its ID is asked
// for; one more is refused here.
TEST_F(FramesSim, BufferIDsAreAskedUpToTheFrameCount)
{
	auto board = Open();
	ASSERT_EQ(board->SetBufferMode(1), 0);
	Configure(*board, 4);
	tCIU32 count = 0;
	tCIU8 **frames = nullptr;
	ASSERT_EQ(board->MapFrameBuffers(1, &count, &frames), 0);
	Start(*board);
	Emit(2);
	const struct {
		tCIU32 frameID;
		tCIRC rc;
		size_t asked;
	} cases[] = {{2, kCIEinfoAgedOut, 1}, {3, kCIEbadID, 0}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.frameID);
		ASSERT_EQ(ZTSimRequestLogClear(), 0);
		tCIU32 buffer = 0;
		EXPECT_EQ(board->GetBufferID(c.frameID, &buffer), c.rc);
		EXPECT_EQ(buffer, 0xFFFFFFFFu);
		const std::vector<tZTsimRequestEntry> asked = Requests(ZT_GET_BUFF_ID);
		ASSERT_EQ(asked.size(), c.asked);
		if (c.asked) {
			tZTreqBuffIndex sent{};
			std::memcpy(&sent, asked[0].in, sizeof sent);
			EXPECT_EQ(sent.index, c.frameID);
		}
	}
	EXPECT_EQ(board->UnmapFrameBuffers(), 0);
}

TEST_F(FramesSim, TouchingPagesWritesACountingPatternUnlessTold)
{
	auto board = Open();
	std::vector<tCIU8> buffer(300, 0xEE);
	board->DoTouchAllPages(buffer.data(), buffer.size());
	for (size_t i = 0; i < buffer.size(); ++i)
		ASSERT_EQ(buffer[i], tCIU8(i % 256)) << i;
	board->SetIntOpt(kZTioCustomUser, 0x4);
	board->DoTouchAllPages(buffer.data(), buffer.size());
	EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 300);
	std::fill(buffer.begin(), buffer.end(), 0xEE);
	board->SetIntOpt(kZTioCustomUser, 0x5);
	board->DoTouchAllPages(buffer.data(), buffer.size());
	board->SetIntOpt(kZTioCustomUser, -1);
	board->SetNoTouch(1);
	board->DoTouchAllPages(buffer.data(), buffer.size());
	EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xEE), 300);
	EXPECT_TRUE(Logged("DoTouchAllPages: recognize kZTnoTouchAllPges"));
}

// The destructor removes a map that is still there.
TEST_F(FramesSim, DestroyingTheBoardUnmapsAndTellsTheDriver)
{
	auto board = Open();
	Configure(*board, 2);
	tCIU32 count = 0;
	tCIU8 **frames = nullptr;
	ASSERT_EQ(board->MapFrameBuffers(1, &count, &frames), 0);
	ASSERT_EQ(ZTSimRequestLogClear(), 0);
	const int64_t outstanding = cZTVFG::Outstanding();
	board.reset();
	EXPECT_EQ(cZTVFG::Outstanding(), outstanding - 1);
	ASSERT_EQ(Requests(ZT_CLEAR_EVENTS).size(), 1u);
}

} // namespace
