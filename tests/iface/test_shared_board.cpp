// Two handles on one board, through the C interface, on every family: the DMA set-up is the
// board's, shared by every open. A refused unmap leaves the whole map, memory an open let go is
// never written by a start of another, and frames are delivered only from the buffers the driver
// wrote them into; without the driver's generations an open's own start counts from frame 0.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ZTfamilyBoards.h"
#include "board/core/ZTdriverRequests.h"

namespace
{

constexpr tCIU32 kReadWrite = 1, kExclusive = 2;
constexpr uint64_t kUnit = 4096; // the default set's mapping unit

// Closes the handle it holds when it goes.
struct tHandle {
	tCIp h = nullptr;
	tHandle() = default;
	tHandle(const tHandle &) = delete;
	tHandle &operator=(const tHandle &) = delete;
	~tHandle() { close(); }
	void close()
	{
		if (h)
			CiVFGclose(h);
		h = nullptr;
	}
};

// The bytes of one frame as the board lays it out; 0 without a set-up.
uint64_t frameBytes(tCIp h)
{
	tCIU32 count = 0, bits = 0, x = 0, width = 0, y = 0, height = 0, stride = 0;
	if (CiBufferInterrogate(h, &count, &bits, &x, &width, &y, &height, &stride) != kCIEnoErr)
		return 0;
	return uint64_t(stride) * height;
}

// A frame handed out: after an abort the answer says so.
bool handed(tCIRC rc)
{
	return rc == kCIEnoErr || rc == kCIEaqAbortedErr;
}

// The frame ID the simulator's picture at `frame` names, -1 for none.
int64_t frameIn(const tCIU8 *frame, uint64_t bytes)
{
	tCIU32 id = 0;
	return frame && ZTSimCheckFrame(frame, bytes, &id) == 0 ? int64_t(id) : -1;
}

// Memory for `frames` frames of `bytes` as the board places them in user memory: each rounded
// up to the mapping unit, the first on a unit.
struct tUserMemory {
	std::vector<uint8_t> block;
	uint8_t *data = nullptr;
	uint64_t size = 0;
	tUserMemory(uint32_t frames, uint64_t bytes)
	    : block(frames * ((bytes + kUnit - 1) / kUnit * kUnit) + kUnit)
	{
		data = block.data() + (kUnit - uintptr_t(block.data()) % kUnit) % kUnit;
		size = block.size() - kUnit;
	}
	void fill(uint8_t value) { std::fill(block.begin(), block.end(), value); }
	bool holds(uint8_t value) const
	{
		return std::all_of(block.begin(), block.end(),
		                   [value](uint8_t b) { return b == value; });
	}
};

class SharedBoard : public cFamilyBoardsTest
{
protected:
	// Driver buffers set up and mapped with write access; false when a step fails.
	static bool mapped(tCIp h, tCIU32 buffers, tCIU8 ***frames)
	{
		tCIU32 count = 0;
		return CiDrvrBuffConfigure(h, buffers, 0, 0, 0, 0) == kCIEnoErr &&
		       CiMapFrameBuffers(h, 1, &count, frames) == kCIEnoErr && count == buffers;
	}
	// An acquisition of `emitted` frames into four buffers, aborted, then `buffers` set up anew
	// and mapped: the driver still counts the frames of the buffers before.
	static bool setUpAnewAfter(const tFamily &f, tCIp h, tCIU32 emitted, tCIU32 buffers,
	                           tCIU8 ***frames)
	{
		return mapped(h, 4, frames) && CiAqStart(h, 0) == kCIEnoErr &&
		       ZTSimEmitFrames(f.node, emitted) == 0 && CiAqAbort(h) == kCIEnoErr &&
		       CiUnmapFrameBuffers(h) == kCIEnoErr && mapped(h, buffers, frames);
	}
	// Two opens of the family's board, the first brought up and set up anew so.
	static bool twoOpensSetUpAnew(const tFamily &f, tHandle &a, tHandle &b, tCIU32 emitted,
	                              tCIU32 buffers, tCIU8 ***frames)
	{
		return bringUp(f, kReadWrite, &a.h) &&
		       CiVFGopen(f.node, kReadWrite, &b.h) == kCIEnoErr &&
		       setUpAnewAfter(f, a.h, emitted, buffers, frames);
	}
};

} // namespace

// Another open's exclusive write makes the driver refuse the unmap's note: the answer is the
// refusal, and the map and its table are whole, as they were, until an unmap the driver takes.
// Before, the table was freed and the map gone under the refusal.
TEST_F(SharedBoard, ARefusedUnmapLeavesTheWholeMap)
{
	for (const tFamily &f : kFamilies) {
		SCOPED_TRACE(f.name);
		tHandle a, b;
		ASSERT_TRUE(bringUp(f, kReadWrite, &a.h));
		tCIU8 **frames = nullptr;
		ASSERT_TRUE(mapped(a.h, 4, &frames));
		const std::vector<tCIU8 *> pointers(frames, frames + 4);
		ASSERT_EQ(CiVFGopen(f.node, kExclusive, &b.h), kCIEnoErr);
		EXPECT_EQ(CiUnmapFrameBuffers(a.h), kCIEnoWrPermission);
		for (tCIU32 i = 0; i < 4; ++i) {
			ASSERT_EQ(frames[i], pointers[i]);
			frames[i][0] = 0x11; // the map is still there, and writable
		}
		tCIU32 count = 0;
		tCIU8 **again = nullptr;
		EXPECT_EQ(CiMapFrameBuffers(a.h, 1, &count, &again), kCIEnoErr);
		EXPECT_EQ(again, frames) << "the map it kept";
		EXPECT_EQ(count, 4u);
		b.close();
		EXPECT_EQ(CiUnmapFrameBuffers(a.h), kCIEnoErr);
	}
}

// The open that gave user memory lets it go (its close, or its unmap): the board's set-up no
// longer points there, so another open's start, which would write there, is refused with the
// board's own code, and frames emitted land nowhere in it. Before, the other open's start wrote
// its frames into the memory let go.
TEST_F(SharedBoard, AStartByAnotherOpenNeverWritesIntoMemoryLetGo)
{
	for (const tFamily &f : kFamilies) {
		for (const bool close : {true, false}) {
			SCOPED_TRACE(std::string(f.name) + (close ? ", closed" : ", unmapped"));
			tHandle a, b;
			ASSERT_TRUE(bringUp(f, kReadWrite, &b.h));
			ASSERT_EQ(CiDrvrBuffConfigure(b.h, 2, 0, 0, 0, 0), kCIEnoErr);
			const uint64_t bytes = frameBytes(b.h);
			ASSERT_GT(bytes, 0u);
			ASSERT_TRUE(bringUp(f, kExclusive, &a.h));
			tUserMemory memory(2, bytes);
			ASSERT_EQ(CiUserBuffConfigure(a.h, 2, memory.data, memory.size, 0, 0, 0, 0),
			          kCIEnoErr);
			tCIU32 count = 0;
			tCIU8 **frames = nullptr;
			ASSERT_EQ(CiMapFrameBuffers(a.h, 1, &count, &frames), kCIEnoErr);
			if (close)
				a.close();
			else
				ASSERT_EQ(CiUnmapFrameBuffers(a.h), kCIEnoErr);
			memory.fill(0x5A);
			EXPECT_EQ(CiAqStart(b.h, 0), kCIEuserDMAerr);
			ZTSimEmitFrames(f.node, 2);
			EXPECT_TRUE(memory.holds(0x5A));
			if (!close)
				a.close();
			// The board is the next set-up's.
			tCIU8 **own = nullptr;
			ASSERT_TRUE(mapped(b.h, 2, &own));
			ASSERT_EQ(CiAqStart(b.h, 0), kCIEnoErr);
			ASSERT_EQ(ZTSimEmitFrames(f.node, 1), 0);
			tCIU32 id = 99;
			tCIU8 *frame = nullptr;
			ASSERT_EQ(CiGetOldestNotDeliveredFrame(b.h, &id, &frame), kCIEnoErr);
			EXPECT_EQ(frameIn(frame, bytes), 0);
			EXPECT_TRUE(memory.holds(0x5A));
			EXPECT_EQ(CiAqAbort(b.h), kCIEnoErr);
		}
	}
}

// One open set up anew after an acquisition, then another open set up buffers of its own and
// started into them: the first open's buffers are the board's no more, and it is handed no frame
// of the other's. Before, its wait ended and it named frames its buffers did not hold.
TEST_F(SharedBoard, AnotherOpensSetupAndStartHandsTheFirstNoFrame)
{
	for (const tFamily &f : kFamilies) {
		SCOPED_TRACE(f.name);
		tHandle a, b;
		tCIU8 **frames = nullptr;
		ASSERT_TRUE(twoOpensSetUpAnew(f, a, b, 2, 3, &frames));
		tCIU32 id = 99, undelivered = 99;
		tCIU8 *frame = nullptr;
		tCIU8 **theirs = nullptr;
		ASSERT_TRUE(mapped(b.h, 2, &theirs));
		ASSERT_EQ(CiAqStart(b.h, 0), kCIEnoErr);
		ASSERT_EQ(ZTSimEmitFrames(f.node, 4), 0);
		EXPECT_EQ(CiWaitNextUndeliveredFrame(a.h, 0), kCIEtimeoutErr);
		EXPECT_EQ(CiGetOldestNotDeliveredFrame(a.h, &id, &frame), kCIEnoNewData);
		EXPECT_EQ(CiGetMostRecentFrame(a.h, &id, &frame), kCIEnoNewData);
		EXPECT_EQ(CiGetUndeliveredCount(a.h, &undelivered), kCIEnoErr);
		EXPECT_EQ(undelivered, 0u);
		// The other open is handed its own.
		ASSERT_EQ(CiGetMostRecentFrame(b.h, &id, &frame), kCIEnoErr);
		EXPECT_EQ(id, 3u);
		EXPECT_EQ(frameIn(frame, frameBytes(b.h)), 3);
		EXPECT_EQ(CiAqAbort(b.h), kCIEnoErr);
	}
}

// Another open starts and aborts between two looks of the first at the driver: the frames went
// into the first open's buffers, and it is handed them, from frame 0. Before, the first open,
// still waiting for a start of its own, delivered none of them.
TEST_F(SharedBoard, AnotherOpensStartAndAbortDeliversIntoTheBuffersItFilled)
{
	for (const tFamily &f : kFamilies) {
		SCOPED_TRACE(f.name);
		tHandle a, b;
		tCIU8 **frames = nullptr;
		ASSERT_TRUE(twoOpensSetUpAnew(f, a, b, 3, 4, &frames));

		ASSERT_EQ(CiAqStart(b.h, 0), kCIEnoErr);
		ASSERT_EQ(ZTSimEmitFrames(f.node, 3), 0);
		ASSERT_EQ(CiAqAbort(b.h), kCIEnoErr);

		const uint64_t bytes = frameBytes(a.h);
		tCIU32 id = 99, undelivered = 99;
		tCIU8 *frame = nullptr;
		ASSERT_TRUE(handed(CiGetMostRecentFrame(a.h, &id, &frame)));
		EXPECT_EQ(id, 2u);
		EXPECT_EQ(frame, frames[2]);
		EXPECT_EQ(frameIn(frame, bytes), 2);
		EXPECT_EQ(CiGetUndeliveredCount(a.h, &undelivered), kCIEnoErr);
		EXPECT_EQ(undelivered, 3u);
		tCIextraFrameInfo info{};
		info.frameID = 2;
		EXPECT_EQ(CiGetExtraFrameInfo(a.h, sizeof info, &info), kCIEnoErr);
		EXPECT_EQ(info.buffNdx, 2u);
		for (tCIU32 expected = 0; expected < 3; ++expected) {
			ASSERT_TRUE(handed(CiGetOldestNotDeliveredFrame(a.h, &id, &frame)));
			EXPECT_EQ(id, expected);
			EXPECT_EQ(frameIn(frame, bytes), int64_t(expected));
		}
	}
}

// A driver that keeps no set-up generations (its field reads 0): an open's own start counts the
// frames it delivers from 0 again, after an earlier acquisition delivered some, on every
// generation of board.
TEST_F(SharedBoard, WithoutGenerationsAStartOfItsOwnDeliversFromFrameZero)
{
	for (const tFamily &f : kFamilies) {
		SCOPED_TRACE(f.name);
		tHandle a;
		ASSERT_TRUE(bringUp(f, kReadWrite, &a.h));
		tCIU8 **frames = nullptr;
		ASSERT_TRUE(mapped(a.h, 4, &frames));
		ASSERT_EQ(
		    ZTSimSetStatusField(f.node, 1, offsetof(tZTstatusDynamic, setupGeneration), 0),
		    0);
		const uint64_t bytes = frameBytes(a.h);
		tCIU32 id = 99;
		tCIU8 *frame = nullptr;
		for (int start = 0; start < 2; ++start) {
			ASSERT_EQ(CiAqStart(a.h, 0), kCIEnoErr);
			ASSERT_EQ(ZTSimEmitFrames(f.node, 3 - start), 0);
			for (tCIU32 expected = 0; expected < tCIU32(3 - start); ++expected) {
				ASSERT_EQ(CiGetOldestNotDeliveredFrame(a.h, &id, &frame),
				          kCIEnoErr);
				EXPECT_EQ(id, expected) << "start " << start;
				EXPECT_EQ(frameIn(frame, bytes), int64_t(expected));
			}
			EXPECT_EQ(CiGetOldestNotDeliveredFrame(a.h, &id, &frame), kCIEnoNewData);
			ASSERT_EQ(CiAqAbort(a.h), kCIEnoErr);
		}
	}
}

// Random runs of two opens on one board, round after round: one of them may set up anew, one may
// start, the board emits frames, both take frames, one may abort or unmap. Every frame an open is
// handed lies in the buffer it names and is the frame it names. Fixed seed and budget;
// ZT_SHARED_BOARD_ROUNDS runs longer (e.g. 5000).
TEST_F(SharedBoard, RandomRunsOfTwoOpensNameOnlyFramesTheirBuffersHold)
{
	const char *rounds = std::getenv("ZT_SHARED_BOARD_ROUNDS");
	const int budget = rounds ? std::atoi(rounds) : 60;
	std::mt19937 random(78);
	auto chance = [&](unsigned percent) { return random() % 100 < percent; };
	for (const tFamily &f : kFamilies) {
		SCOPED_TRACE(f.name);
		struct tOpen {
			tHandle handle;
			tCIU8 **frames = nullptr;
			tCIU32 buffers = 0;
			uint64_t bytes = 0;
		} opens[2];
		ASSERT_TRUE(bringUp(f, kReadWrite, &opens[0].handle.h));
		ASSERT_EQ(CiVFGopen(f.node, kReadWrite, &opens[1].handle.h), kCIEnoErr);
		auto any = [&]() -> tOpen & { return opens[random() % 2]; };
		int handedOut = 0;
		for (int round = 0; round < budget; ++round) {
			if (chance(60)) { // a set-up of its own, its buffers mapped
				tOpen &o = any();
				if (!o.frames || CiUnmapFrameBuffers(o.handle.h) == kCIEnoErr) {
					CiAqAbort(o.handle.h);
					o.buffers = 2 + random() % 3;
					if (!mapped(o.handle.h, o.buffers, &o.frames))
						o.frames = nullptr;
					o.bytes = frameBytes(o.handle.h);
				}
			}
			if (chance(70))
				CiAqStart(any().handle.h, 0);
			ZTSimEmitFrames(f.node, random() % 6);
			for (unsigned take = random() % 4; take > 0; --take) {
				tOpen &o = any();
				if (!o.frames)
					continue;
				tCIp h = o.handle.h;
				tCIU32 state = 0, captured = 0, errors = 0, id = 0;
				tCIU8 *frame = nullptr;
				CiAqGetStatus(h, &state, &captured, &errors);
				const tCIRC rc = chance(50)
				                     ? CiGetMostRecentFrame(h, &id, &frame)
				                     : CiGetOldestNotDeliveredFrame(h, &id, &frame);
				// The caller catches up, as a program does after an overrun.
				if (rc == kCIEdmaOverrunErr)
					CiResetDelivered(h, captured - 1);
				// A frame the ring wrapped over since is the caller's lag, not a
				// fault.
				if (!handed(rc) || !frame || uint64_t(id) + o.buffers < captured)
					continue;
				handedOut++;
				EXPECT_EQ(frame, o.frames[id % o.buffers]) << "round " << round;
				EXPECT_EQ(frameIn(frame, o.bytes), int64_t(id))
				    << "round " << round;
			}
			if (chance(30))
				CiAqAbort(any().handle.h);
			if (chance(15)) {
				tOpen &o = any();
				if (o.frames && CiUnmapFrameBuffers(o.handle.h) == kCIEnoErr)
					o.frames = nullptr;
			}
		}
		EXPECT_GT(handedOut, budget / 4);
	}
}
