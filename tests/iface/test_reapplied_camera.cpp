// A camera file applied again over a buffer set-up, on every family through the C interface: the
// calls after it either deliver intact frames or refuse; none answers success for a start that
// brings nothing. A set-up made after it delivers, whatever kind of buffers the first one had.
#include <algorithm>
#include <cstdint>
#include <vector>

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

// The bytes of one frame as the board lays it out; 0 without a set-up.
uint64_t frameBytes(tCIp h)
{
	tCIU32 count = 0, bits = 0, x = 0, width = 0, y = 0, height = 0, stride = 0;
	if (CiBufferInterrogate(h, &count, &bits, &x, &width, &y, &height, &stride) != kCIEnoErr)
		return 0;
	return uint64_t(stride) * height;
}

// Memory for `frames` frames of `bytes`, each rounded up to the mapping unit, the first on one:
// frame k of an acquisition lands at `frame(k)`.
struct tUserMemory {
	static constexpr uint64_t kUnit = 4096; // the default set's mapping unit
	uint64_t spacing;
	std::vector<uint8_t> block;
	uint8_t *data = nullptr;
	uint64_t size = 0;
	tUserMemory(uint32_t frames, uint64_t bytes)
	    : spacing((bytes + kUnit - 1) / kUnit * kUnit), block(frames * spacing + kUnit)
	{
		data = block.data() + (kUnit - uintptr_t(block.data()) % kUnit) % kUnit;
		size = block.size() - kUnit;
	}
	const uint8_t *frame(tCIU32 k) const { return data + (k % kBuffers) * spacing; }
	void fill(uint8_t value) { std::fill(block.begin(), block.end(), value); }
	bool holds(uint8_t value) const
	{
		return std::all_of(block.begin(), block.end(),
		                   [value](uint8_t b) { return b == value; });
	}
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
		ASSERT_TRUE(bringUp(f, kReadWrite, &h));
		ASSERT_EQ(CiDrvrBuffConfigure(h, kBuffers, 0, 0, 0, 0), kCIEnoErr);
		ASSERT_EQ(applyAgain(f, h), kCIEnoErr);
		const tRun after = run(f, h);
		expectDeliveredOrRefused(after);
		EXPECT_EQ(after.refusal, kCIEnotConfigured) << CiErrStr(after.refusal);

		ASSERT_EQ(CiDrvrBuffConfigure(h, kBuffers, 0, 0, 0, 0), kCIEnoErr);
		expectDelivered(run(f, h));
		ASSERT_EQ(CiVFGclose(h), kCIEnoErr);

		ASSERT_TRUE(bringUp(f, kReadWrite, &h));
		ASSERT_EQ(CiDrvrBuffConfigure(h, kBuffers, 0, 0, 0, 0), kCIEnoErr);
		expectDelivered(run(f, h));
		ASSERT_EQ(CiVFGclose(h), kCIEnoErr);
	}
}

// Buffers mapped when the file is applied again: the map stays the caller's to remove, after
// which buffers set up anew are mapped and deliver.
TEST_F(ReappliedCamera, AMapMadeBeforeTheApplicationIsRemovedAndTheNextSetUpDelivers)
{
	for (const tFamily &f : kFamilies) {
		SCOPED_TRACE(f.name);
		tCIp h = nullptr;
		ASSERT_TRUE(bringUp(f, kReadWrite, &h));
		ASSERT_EQ(CiDrvrBuffConfigure(h, kBuffers, 0, 0, 0, 0), kCIEnoErr);
		tCIU32 count = 0;
		tCIU8 **buffers = nullptr;
		ASSERT_EQ(CiMapFrameBuffers(h, 0, &count, &buffers), kCIEnoErr);
		ASSERT_EQ(applyAgain(f, h), kCIEnoErr);
		tCIU32 id = 0;
		tCIU8 *frame = nullptr;
		EXPECT_NE(CiGetOldestNotDeliveredFrame(h, &id, &frame), kCIEnoErr);
		EXPECT_EQ(CiUnmapFrameBuffers(h), kCIEnoErr);
		ASSERT_EQ(CiDrvrBuffConfigure(h, kBuffers, 0, 0, 0, 0), kCIEnoErr);
		expectDelivered(run(f, h));
		ASSERT_EQ(CiVFGclose(h), kCIEnoErr);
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
		const uint64_t bytes = frameBytes(h);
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

		ASSERT_EQ(CiUserBuffConfigure(h, kBuffers, memory.data, memory.size, 0, 0, 0, 0),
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
		ASSERT_TRUE(bringUp(f, kReadWrite, &h));
		ASSERT_EQ(CiDrvrBuffConfigure(h, kBuffers, 0, 0, 0, 0), kCIEnoErr);
		tCIU32 count = 0;
		tCIU8 **buffers = nullptr;
		ASSERT_EQ(CiMapFrameBuffers(h, 0, &count, &buffers), kCIEnoErr);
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
			ASSERT_EQ(applyAgain(f, h), kCIEnoErr);
		}

		ASSERT_EQ(CiDrvrBuffConfigure(h, kBuffers, 0, 0, 0, 0), kCIEnoErr);
		expectDelivered(run(f, h));
		ASSERT_EQ(CiVFGclose(h), kCIEnoErr);
	}
}
