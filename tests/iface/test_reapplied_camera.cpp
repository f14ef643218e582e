// A camera file applied again over a buffer set-up, on every family through the C interface: the
// calls after it either deliver intact frames or refuse; none answers success for a start that
// brings nothing. A set-up made after it delivers, whatever kind of buffers the first one had.
#include <cstdint>

#include "ZTfamilyBoards.h"

namespace
{

constexpr tCIU32 kReadWrite = 1, kExclusive = 2;
constexpr tCIU32 kBuffers = 8, kFrames = 2;
constexpr int kWaitMs = 1000; // virtual time

// What the calls after a set-up answered: the first refusal, else the intact frames that came.
struct tRun {
	tCIRC refusal = kCIEnoErr;
	tCIU32 intact = 0;
	bool mapped = false;
};

class ReappliedCamera : public cFamilyBoardsTest
{
protected:
	// The family's camera file or configuration applied once more on an open board.
	static tCIRC applyAgain(const tFamily &f, tCIp h)
	{
		std::string file = f.cameraFile ? f.cameraFile : "";
		return f.cameraFile ? CiVFGapplyCameraFile(h, file.data()) : CiVFGinitialize(h, nullptr);
	}

	// Interrogate, map, start, then frames emitted and each waited for and checked, in the
	// driver's buffers or in `memory`; the acquisition is aborted and the map removed after.
	static tRun run(const tFamily &f, tCIp h, const tUserMemory *memory = nullptr)
	{
		tRun r;
		tCIU32 count = 0, bits = 0, x = 0, width = 0, y = 0, height = 0, stride = 0;
		r.refusal = CiBufferInterrogate(h, &count, &bits, &x, &width, &y, &height, &stride);
		tCIU32 mapped = 0;
		tCIU8 **buffers = nullptr;
		if (r.refusal == kCIEnoErr)
			r.refusal = CiMapFrameBuffers(h, 0, &mapped, &buffers);
		r.mapped = r.refusal == kCIEnoErr;
		if (r.refusal == kCIEnoErr)
			r.refusal = CiAqStart(h, 0);
		if (r.refusal == kCIEnoErr && ZTSimEmitFrames(f.node, kFrames) == 0) {
			for (tCIU32 k = 0; k < kFrames; ++k) {
				tCIU32 id = 99, pattern = 99;
				tCIU8 *frame = nullptr;
				const bool intact =
				    CiWaitNextUndeliveredFrame(h, kWaitMs) == kCIEnoErr &&
				    CiGetOldestNotDeliveredFrame(h, &id, &frame) == kCIEnoErr &&
				    id == k &&
				    ZTSimCheckFrame(memory ? memory->frame(k) : frame,
				                    uint64_t(stride) * height, &pattern) == 0 &&
				    pattern == k;
				if (!intact)
					break;
				++r.intact;
			}
			EXPECT_EQ(CiAqAbort(h), kCIEnoErr);
		}
		if (r.mapped) {
			EXPECT_EQ(CiUnmapFrameBuffers(h), kCIEnoErr) << "the map is the caller's to remove";
		}
		return r;
	}

	// Either a refusal or every frame intact: a start that answers success brings frames.
	static void expectDeliveredOrRefused(const tRun &r)
	{
		if (r.refusal == kCIEnoErr) {
			EXPECT_EQ(r.intact, kFrames) << "answered success and brought no frames";
		}
	}
	static void expectDelivered(const tRun &r)
	{
		EXPECT_EQ(r.refusal, kCIEnoErr) << CiErrStr(r.refusal);
		EXPECT_EQ(r.intact, kFrames);
	}

	// Brought up with eight driver buffers, mapped when `map`; false when a step fails, with
	// the handle left open or null.
	static bool withBuffers(const tFamily &f, tCIp *h, bool map)
	{
		tCIU32 count = 0;
		tCIU8 **buffers = nullptr;
		return bringUp(f, kReadWrite, h) &&
		       CiDrvrBuffConfigure(*h, kBuffers, 0, 0, 0, 0) == kCIEnoErr &&
		       (!map || CiMapFrameBuffers(*h, 0, &count, &buffers) == kCIEnoErr);
	}

	// Eight driver buffers set up anew deliver; the board is closed after.
	static void newSetUpDeliversThenClose(const tFamily &f, tCIp h)
	{
		EXPECT_EQ(CiDrvrBuffConfigure(h, kBuffers, 0, 0, 0, 0), kCIEnoErr);
		expectDelivered(run(f, h));
		EXPECT_EQ(CiVFGclose(h), kCIEnoErr);
	}
};

} // namespace

// Open, apply, eight driver buffers, apply again: the calls after it refuse (the application
// drops the buffer set-up on every family), a set-up after it delivers, and so does the board
// closed and opened again.
// Before, on the second generation the application cleared the window registers while the
// driver kept its buffers: interrogate, map and start answered 0 and no frame ever came.
TEST_F(ReappliedCamera, AStartAfterTheApplicationIsRefusedAndANewSetUpDelivers)
{
	for (const tFamily &f : kFamilies) {
		SCOPED_TRACE(f.name);
		tCIp h = nullptr;
		ASSERT_TRUE(withBuffers(f, &h, false));
		ASSERT_EQ(applyAgain(f, h), kCIEnoErr);
		const tRun after = run(f, h);
		expectDeliveredOrRefused(after);
		EXPECT_EQ(after.refusal, kCIEnotConfigured) << CiErrStr(after.refusal);
		newSetUpDeliversThenClose(f, h);

		ASSERT_TRUE(bringUp(f, kReadWrite, &h));
		newSetUpDeliversThenClose(f, h);
	}
}

// Buffers mapped when the file is applied again: the map stays the caller's to remove, after
// which buffers set up anew are mapped and deliver.
TEST_F(ReappliedCamera, AMapMadeBeforeTheApplicationIsRemovedAndTheNextSetUpDelivers)
{
	for (const tFamily &f : kFamilies) {
		SCOPED_TRACE(f.name);
		tCIp h = nullptr;
		ASSERT_TRUE(withBuffers(f, &h, true));
		ASSERT_EQ(applyAgain(f, h), kCIEnoErr);
		tCIU32 id = 0;
		tCIU8 *frame = nullptr;
		EXPECT_NE(CiGetOldestNotDeliveredFrame(h, &id, &frame), kCIEnoErr);
		EXPECT_EQ(CiUnmapFrameBuffers(h), kCIEnoErr);
		newSetUpDeliversThenClose(f, h);
	}
}

// The caller's memory set up, the file applied again: nothing is written into that memory from
// then on, and the memory set up anew receives intact frames.
TEST_F(ReappliedCamera, UserMemoryIsLeftAloneAfterTheApplicationUntilSetUpAnew)
{
	for (const tFamily &f : kFamilies) {
		SCOPED_TRACE(f.name);
		tCIp h = nullptr;
		ASSERT_TRUE(bringUp(f, kReadWrite | kExclusive, &h));
		ASSERT_EQ(CiDrvrBuffConfigure(h, 1, 0, 0, 0, 0), kCIEnoErr);
		const uint64_t bytes = ZTframeBytes(h);
		ASSERT_NE(bytes, 0u);
		tUserMemory memory(kBuffers, bytes);
		ASSERT_EQ(CiUserBuffConfigure(h, kBuffers, memory.data, memory.size, 0, 0, 0, 0),
		          kCIEnoErr);
		ASSERT_EQ(applyAgain(f, h), kCIEnoErr);
		memory.fill(0xA5);
		const tRun after = run(f, h, &memory);
		expectDeliveredOrRefused(after);
		EXPECT_EQ(after.refusal, kCIEnotConfigured) << CiErrStr(after.refusal);
		EXPECT_TRUE(memory.holds(0xA5));

		EXPECT_EQ(CiUserBuffConfigure(h, kBuffers, memory.data, memory.size, 0, 0, 0, 0),
		          kCIEnoErr);
		expectDelivered(run(f, h, &memory));
		ASSERT_EQ(CiVFGclose(h), kCIEnoErr);
	}
}

// The file applied again while the board acquires: refused (the first generation's driver is
// busy) or the acquisition ended with its buffers; either way the calls after deliver or refuse,
// and a set-up after it delivers.
TEST_F(ReappliedCamera, AnApplicationDuringAnAcquisitionLeavesNoStartThatBringsNothing)
{
	for (const tFamily &f : kFamilies) {
		SCOPED_TRACE(f.name);
		tCIp h = nullptr;
		ASSERT_TRUE(withBuffers(f, &h, true));
		ASSERT_EQ(CiAqStart(h, 0), kCIEnoErr);
		ASSERT_EQ(ZTSimEmitFrames(f.node, 1), 0);
		const tCIRC applied = applyAgain(f, h);
		CiAqAbort(h);
		EXPECT_EQ(CiUnmapFrameBuffers(h), kCIEnoErr);
		const tRun after = run(f, h);
		expectDeliveredOrRefused(after);
		if (applied == kCIEnoErr) {
			EXPECT_EQ(after.refusal, kCIEnotConfigured) << CiErrStr(after.refusal);
		} else {
			// Refused: the file is applied again once the board is idle.
			EXPECT_EQ(applyAgain(f, h), kCIEnoErr);
		}
		newSetUpDeliversThenClose(f, h);
	}
}
