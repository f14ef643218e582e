// DMA set-up of the engine: the records and window fields of every buffer kind, and the
// refusals in their order, with nothing sent after a refusal.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "ZTorvikFixture.h"

namespace
{

// Fields not named here keep the defaults of tCameraRow.
tCameraRow camera(uint32_t width, uint32_t height, uint32_t bits, int32_t packed = 0)
{
	tCameraRow c;
	c.width = width;
	c.height = height;
	c.bits = bits;
	c.packed = packed;
	return c;
}

// Page-aligned memory that the test frees.
struct tPages {
	// aligned_alloc wants a size that is a multiple of the alignment, so the bytes are rounded up:
	// 618596 become 152 pages, 622592 bytes.
	explicit tPages(size_t bytes)
	    : data(static_cast<uint8_t *>(std::aligned_alloc(4096, (bytes + 4095) / 4096 * 4096)))
	{
		std::memset(data, 0, bytes);
	}
	~tPages() { std::free(data); }
	uint8_t *data;
};

} // namespace

class DMASetup : public cOrvikTest
{
protected:
	// The set-up the driver holds (dynamic status 112 to 144).
	tZTbufferSetup held()
	{
		tZTbufferSetup s{};
		// The nine 32-bit fields follow one another from frameCount on, so they are filled as an
		// array, from offset 112 to 112 + 4 * 8 = 144.
		uint32_t *w = &s.frameCount;
		for (unsigned k = 0; k < 9; ++k)
			EXPECT_EQ(ZTSimGetStatusField(kNode, 1, 112 + 4 * k, &w[k]), 0);
		return s;
	}
	// The X and Y window fields: size and offset in 16-byte units, then in lines.
	std::vector<uint32_t> window()
	{
		// Each value is split: 16 low bits in the first register and 8 high bits in the second,
		// with the size in the lower half and the offset in the upper. An X register of 0x0001003F
		// reads as size 63 and offset 1.
		const uint32_t x = reg(597), xe = reg(598), y = reg(593), ye = reg(594);
		return {(x & 0xFFFF) | ((xe & 0xFF) << 16), (x >> 16) | (((xe >> 16) & 0xFF) << 16),
		        (y & 0xFFFF) | ((ye & 0xFF) << 16),
		        (y >> 16) | (((ye >> 16) & 0xFF) << 16)};
	}
	// Both bits are needed: bit 0 of register 548 and bit 8 of register 490.
	bool endOfFrameEnabled() { return (reg(548) & 1) && (reg(490) & 0x100); }
	tZTreqUserDMA lastUserRecord()
	{
		// All zeros when no such request was sent; otherwise the latest one.
		tZTreqUserDMA r{};
		std::vector<tZTsimRequestEntry> log = requests(ZT_USER_DMA_SETUP);
		if (!log.empty())
			std::memcpy(&r, log.back().in, sizeof r);
		return r;
	}
	// A fresh board each time: what an earlier set-up enabled stays in the registers.
	cTestOrvik *applied(const tCameraRow &row, unsigned flags = 2)
	{
		EXPECT_EQ(ZTSimReset(), 0);
		// Must be set before open(), which loads the camera from it.
		gCamera = row;
		cTestOrvik *board = open(kNode, flags);
		// Without this mark a set-up with frames is refused, whatever its region.
		if (board)
			markApplied(board);
		// Requests made while opening are left out of what the test examines.
		mark();
		return board;
	}
};

// Each accepted row is checked in two places, the board's window registers and the record in the
// driver, because both must describe the same region.
TEST_F(DMASetup, DriverBuffersGetTheRecordAndTheWindowOfTheRegion)
{
	const struct {
		const char *what;
		tCameraRow camera;
		// A size of 0 stands for the camera's own, so a region of zeros is the whole image. Offset
		// plus size may not pass the camera: 32 + 1008 = 1040 is beyond 1024, and 1 + 768 beyond
		// 768.
		tCIU32 frames, xoff, xsize, yoff, ysize;
		tCIRC expected;
		// X size and offset in units of 16 bytes, then Y size and offset in lines. 1024 pixels of
		// one byte are 64 units, and 64 packed 10-bit pixels are 80 bytes, so 5. A line of 1000
		// bytes would make 62.5 units and is refused.
		std::vector<uint32_t> window;
		// Frames, bits, bytes per pixel, width, height, both offsets, format and flags. Sizes and
		// offsets are in pixels here, unlike in the window, and packed data has 0 bytes per pixel.
		tZTbufferSetup record;
	} rows[] = {
	    {"camera file's region",
	     camera(1024, 768, 8),
	     4,
	     0,
	     0,
	     0,
	     0,
	     kCIEnoErr,
	     {64, 0, 768, 0},
	     {4, 8, 1, 1024, 768, 0, 0, 1, 0}},
	    {"no frames",
	     camera(1024, 768, 8),
	     0,
	     0,
	     0,
	     0,
	     0,
	     kCIEnoErr,
	     {64, 0, 768, 0},
	     {0, 8, 1, 1024, 768, 0, 0, 1, 0}},
	    {"1008 pixels",
	     camera(1024, 768, 8),
	     2,
	     16,
	     1008,
	     8,
	     700,
	     kCIEnoErr,
	     {63, 1, 700, 8},
	     {2, 8, 1, 1008, 700, 16, 8, 1, 0}},
	    {"12 bits in two bytes",
	     camera(1024, 768, 12),
	     2,
	     0,
	     8,
	     0,
	     1,
	     kCIEnoErr,
	     {1, 0, 1, 0},
	     {2, 12, 2, 8, 1, 0, 0, 1, 0}},
	    {"packed 10 bits",
	     camera(1024, 16, 10, 1),
	     2,
	     0,
	     64,
	     0,
	     0,
	     kCIEnoErr,
	     {5, 0, 16, 0},
	     {2, 10, 0, 64, 16, 0, 0, 1, 0}},
	    // 36-bit lines are checked at 5 bytes a pixel, the window counts 6.
	    {"36 bits",
	     camera(64, 4, 36),
	     2,
	     0,
	     16,
	     0,
	     0,
	     kCIEnoErr,
	     {6, 0, 4, 0},
	     {2, 36, 6, 16, 4, 0, 0, 1, 0}},
	    {"36 bits, 8 pixels", camera(64, 4, 36), 2, 0, 8, 0, 0, kCIEinvalidArg, {}, {}},
	    {"1000 pixels", camera(1024, 768, 8), 2, 0, 1000, 0, 0, kCIEinvalidArg, {}, {}},
	    {"beyond the width", camera(1024, 768, 8), 2, 32, 1008, 0, 0, kCIEinvalidArg, {}, {}},
	    {"beyond the height", camera(1024, 768, 8), 2, 0, 0, 1, 768, kCIEinvalidArg, {}, {}},
	    {"offset not 16 bytes", camera(1024, 768, 8), 2, 8, 512, 0, 0, kCIEinvalidArg, {}, {}},
	    // A 32-bit sum of offset and size would wrap back inside the image.
	    {"offset near 2^32",
	     camera(1024, 768, 8),
	     2,
	     0xFFFFFFF0u,
	     32,
	     0,
	     0,
	     kCIEinvalidArg,
	     {},
	     {}},
	    {"packed 12 bits", camera(1024, 16, 12, 1), 2, 0, 0, 0, 0, kCIEbadFileFormat, {}, {}},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		cTestOrvik *board = applied(r.camera);
		ASSERT_NE(board, nullptr);
		EXPECT_EQ(
		    CiDrvrBuffConfigure(handle(board), r.frames, r.xoff, r.xsize, r.yoff, r.ysize),
		    r.expected);
		if (r.expected == kCIEnoErr) {
			EXPECT_EQ(window(), r.window);
			const tZTbufferSetup s = held();
			// The record is nine words without gaps, so the bytes can be compared at once; on a
			// difference the fields are printed.
			EXPECT_EQ(std::memcmp(&s, &r.record, sizeof s), 0)
			    << s.frameCount << " " << s.bitsPerPixel << " " << s.bytesPerPixel
			    << " " << s.hSize << " " << s.vSize << " " << s.hOffset << " "
			    << s.vOffset << " " << s.formatCode << " " << s.flags;
			tCIU32 state = 0;
			ASSERT_EQ(ZTSimGetStatusField(kNode, 1, 20, &state), 0);
			EXPECT_EQ(state, 1u);
			// No frames means no end-of-frame interrupt, although the region is still set and the
			// driver still gets its record.
			EXPECT_EQ(endOfFrameEnabled(), r.frames != 0);
		} else {
			// Refused before anything reaches the window or the driver.
			for (const tRegWrite &w : registerWrites())
				EXPECT_TRUE(w.reg != 597 && w.reg != 598 && w.reg != 593 &&
				            w.reg != 594)
				    << w;
			// The driver's frame count must stay untouched as well, so that a refused call leaves
			// an earlier set-up standing.
			EXPECT_TRUE(requests(ZT_SET_DMA_FRAME_COUNT).empty());
		}
		close(board);
	}
}

TEST_F(DMASetup, FramesNeedCameraDataMarkedApplied)
{
	// applied() is not used here, because it would set the mark whose absence is tested.
	gCamera = camera(640, 480, 8);
	cTestOrvik *board = open(kNode, 2);
	ASSERT_NE(board, nullptr);
	tCIp h = handle(board);
	// Before any mark the answer is not loaded. A mark made with 0 below changes it to not
	// applied.
	EXPECT_EQ(CiDrvrBuffConfigure(h, 2, 0, 0, 0, 0), kCIEcfgNotLoaded);
	char source[] = "not yet";
	ASSERT_EQ(board->SetCameraDataApplied(source, 0), kCIEnoErr);
	EXPECT_EQ(CiDrvrBuffConfigure(h, 2, 0, 0, 0, 0), kCIEcfgNotApplied);
	EXPECT_TRUE(pushed("cZTVFGDMAQ2::DoSetupDMA(ERR:): camera data not applied"));
	EXPECT_EQ(CiDrvrBuffConfigure(h, 0, 0, 0, 0, 0), kCIEnoErr) << "a region needs no camera";
	// A camera list without its geometry: the camera data cannot be refreshed.
	tCItypedData *broken = nullptr;
	// A list with only a scan type, sent to the driver in place of the camera's own list.
	ASSERT_EQ(board->AddTDP(&broken, kCItdpStrz, 0, "scan_type", "Area Scan"), kCIEnoErr);
	ASSERT_EQ(board->TDPtoDriver(broken, 3, 0), kCIEnoErr);
	cZTVFG::FreeTDP(broken);
	// No frames are asked for, yet the call fails: the camera data is read again first, also for a
	// mere region.
	EXPECT_EQ(CiDrvrBuffConfigure(h, 0, 0, 0, 0, 0), kCIEfailureErr);
	EXPECT_TRUE(pushed("cZTVFGDMAQ2::DoGetCamInfo(ERR:): cannot get xsize"));
	// A complete list is put back, so that the next refusal can only come from the bit depth.
	ASSERT_TRUE(loadCamera(board));
	// The caller's 16 bits per pixel do not fit the camera's 8.
	EXPECT_EQ(board->DoSetupDMA(0, 16, 0, 0, 0, 0, nullptr, 0, nullptr, 0), kCIEinvalidArg);
	EXPECT_TRUE(pushed("cZTVFGDMAQ2::DoSetupDMA(ERR:): 16 bpp not 8"));
}

TEST_F(DMASetup, UserMemoryNeedsTheExclusiveOpenMemoryAndRoomForEveryFrame)
{
	// 640 x 480 bytes are exactly 75 pages; the buffer begins 100 bytes into a page.
	const uint64_t frame = 640 * 480, need = 2 * frame + 100;
	// One page more than needed leaves room for the 100 bytes in front of the buffer.
	tPages pages(need + 4096);
	uint8_t *memory = pages.data + 100;
	const struct {
		const char *what;
		unsigned flags;
		tCIU8 *memory;
		tCIU64 size;
		tCIRC expected;
		// Empty means refused before anything was sent. A buffer that is too short is found later,
		// after the frame count was set to 0, so that request remains.
		std::string sequence; // of the set-up's own requests, after the abort
	} rows[] = {
	    {"not exclusive", 1, memory, need, kCIEexclusiveFail, ""},
	    {"no memory", 2, nullptr, need, kCIEnullArg, ""},
	    {"one byte short", 2, memory, need - 1, kCIEinvalidArg, "FC 0"},
	    {"room for both", 2, memory, need, kCIEnoErr, "FC 0 USER 2"},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		cTestOrvik *board = applied(camera(640, 480, 8), r.flags);
		ASSERT_NE(board, nullptr);
		// Zero region values take the camera's 640 x 480, so two frames need 2 * 307200 bytes. The
		// need holds 100 bytes more, yet one byte less than it is refused.
		EXPECT_EQ(CiUserBuffConfigure(handle(board), 2, r.memory, r.size, 0, 0, 0, 0),
		          r.expected);
		std::string records;
		for (const tZTsimRequestEntry &e : requests())
			if (e.code == ZT_SET_DMA_FRAME_COUNT || e.code == ZT_USER_DMA_SETUP) {
				uint32_t frames = 0;
				// Both kinds of request begin with the frame count, so the first four bytes serve
				// for either.
				std::memcpy(&frames, e.in, 4);
				records += std::string(records.empty() ? "" : " ") +
				           (e.code == ZT_USER_DMA_SETUP ? "USER " : "FC ") +
				           std::to_string(frames);
			}
		EXPECT_EQ(records, r.sequence);
		if (r.sequence.empty()) {
			// Checked over all requests, so not even an abort may have gone out.
			EXPECT_TRUE(requests().empty());
		}
		if (r.expected == kCIEnoErr) {
			const tZTreqUserDMA u = lastUserRecord();
			// The driver gets the address as given, not rounded down to its page.
			EXPECT_EQ(u.pointer, uint64_t(uintptr_t(memory)));
			EXPECT_EQ(u.size, need);
			EXPECT_EQ(u.setup.flags, 0u);
			EXPECT_EQ(u.setup.bytesPerPixel, 1u);
			EXPECT_FALSE(board->NoTouch());
			EXPECT_TRUE(endOfFrameEnabled());
			// tPages cleared the memory, so a value here was written by the set-up. The offset
			// 4097 is cut to one byte and gives 1.
			EXPECT_EQ(memory[4097], uint8_t(4097)) << "every page touched before use";
		}
		close(board);
	}
}

// Three conditions hold for entries of user memory: 8-byte addresses, 16-byte sizes and no page or
// frame crossed. Bus addresses may cross frames but must still make whole ones.
TEST_F(DMASetup, ScatterGatherListMustMakeWholeFramesOfWholeEntries)
{
	tPages pages(8 * 4096);
	// Makes an entry from an offset into the pages, so that the offsets in the rows show the
	// alignment under test. Offset 4000 with 192 bytes ends at 4192, beyond the page of 4096.
	auto entry = [&](uint64_t offset, uint64_t bytes) {
		return tCISGentry{uint64_t(uintptr_t(pages.data + offset)), bytes};
	};
	// A bus address with no memory behind it in the test, so the set-up must not touch it.
	const uint64_t physical = 0x200000000ull;
	const struct {
		const char *what;
		tCameraRow camera;
		std::vector<tCISGentry> list;
		bool physicalAddresses;
		tCIRC expected;
		const char *message;
		// Frames follow from the bytes: three pages are 12288 bytes, 3 frames of 64 x 64 or 2 of
		// 96 x 64. In the latter a frame ends at 6144, inside entry 1, which covers 4096 to 8192.
		tCIU32 frames;
	} rows[] = {
	    {"three frames of one page",
	     camera(64, 64, 8),
	     {entry(0, 4096), entry(4096, 4096), entry(8192, 4096)},
	     false,
	     kCIEnoErr,
	     "",
	     3},
	    {"two and a half frames",
	     camera(64, 64, 8),
	     {entry(0, 4096), entry(4096, 4096), entry(8192, 2048)},
	     false,
	     kCIEinvalidArg,
	     "sgList bytes 10240 not multiple of frame size 4096 (2 64 64 3)",
	     0},
	    {"entry across frames",
	     camera(96, 64, 8),
	     {entry(0, 4096), entry(4096, 4096), entry(8192, 4096)},
	     false,
	     kCIEinvalidArg,
	     "scatter-gather entry 1 straddles frame 0 boundary (8192 6144)",
	     0},
	    {"bus addresses across frames",
	     camera(96, 64, 8),
	     {{physical, 4096}, {physical + 4096, 4096}, {physical + 8192, 4096}},
	     true,
	     kCIEnoErr,
	     "observe hard PCI addr flag",
	     2},
	    {"address off 8 bytes",
	     camera(64, 64, 8),
	     {entry(4, 4096)},
	     false,
	     kCIEinvalidArg,
	     "not 8byte boundary",
	     0},
	    {"size off 16 bytes",
	     camera(64, 64, 8),
	     {entry(0, 4088)},
	     false,
	     kCIEinvalidArg,
	     "bSz is 4088, not multiple of 16",
	     0},
	    {"across a page",
	     camera(64, 64, 8),
	     {entry(4000, 192)},
	     false,
	     kCIEinvalidArg,
	     "crosses page",
	     0},
	    // A camera of no pixels makes frames of no bytes: refused before any division.
	    {"frames of no bytes",
	     camera(0, 0, 8),
	     {entry(0, 4096)},
	     false,
	     kCIEinvalidArg,
	     "sgList for frames of 0 bytes",
	     0},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		gCamera = r.camera;
		cTestOrvik *board = open(kNode, 2); // not marked applied: a list sets frames later
		ASSERT_NE(board, nullptr);
		mark();
		// A copy that can be changed, as the rows are const. It has to live until the record's
		// pointer has been compared below.
		std::vector<tCISGentry> list = r.list;
		// Bit 31 of the count marks the entries as bus addresses; the lower bits hold their
		// number.
		tCIU32 count = tCIU32(list.size()) | (r.physicalAddresses ? 0x80000000u : 0);
		EXPECT_EQ(CiUserBuffConfigureSG(handle(board), count, list.data(), 0, 0, 0, 0),
		          r.expected);
		EXPECT_TRUE(pushed(r.message));
		if (r.expected == kCIEnoErr) {
			const tZTreqUserDMA u = lastUserRecord();
			EXPECT_EQ(u.setup.frameCount, r.frames);
			// Bit 0 stands for a list and bit 1 for bus addresses, so the two together give 3.
			EXPECT_EQ(u.setup.flags, r.physicalAddresses ? 3u : 1u);
			// For a list the size is the number of entries, not of bytes.
			EXPECT_EQ(u.size, list.size());
			EXPECT_EQ(u.pointer, uint64_t(uintptr_t(list.data())));
			// Bus addresses are not memory of this process, so the board must leave them
			// untouched.
			EXPECT_EQ(board->NoTouch(), r.physicalAddresses);
			EXPECT_TRUE(endOfFrameEnabled());
		} else {
			EXPECT_TRUE(requests(ZT_USER_DMA_SETUP).empty());
		}
		close(board);
	}
	// A null handle is refused before the list is looked at.
	EXPECT_EQ(CiUserBuffConfigureSG(nullptr, 1, nullptr, 0, 0, 0, 0), kCIEnullArg);
}

TEST_F(DMASetup, ScatterGatherEntriesOfTheRowanUnit)
{
	// The 32-byte unit belongs to the Rowan kind; the object answers it as one for a moment.
	tPages pages(4096);
	gCamera = camera(16, 4, 8);
	cTestOrvik *board = open(kNode, 2);
	ASSERT_NE(board, nullptr);
	// Four entries of 16 bytes make the 64 bytes of one 16 x 4 frame.
	tCISGentry list[4];
	for (int k = 0; k < 4; ++k)
		list[k] = {uint64_t(uintptr_t(pages.data + 16 * k)), 16};
	ASSERT_EQ(board->DoGetCamInfo(nullptr), kCIEnoErr);
	// Kind 9 asks for entries in multiples of 32 bytes, so the first one of 16 is refused.
	board->GetCIP()->kind = 9;
	EXPECT_EQ(board->DoSetupDMA(0, 8, 0, 0, 0, 0, nullptr, 4, list, 1), kCIEinvalidArg);
	EXPECT_TRUE(pushed("sgList[0] bSz is 16, not multiple of 32"));
	// With kind 10 the same list passes, which shows that the unit alone caused the refusal.
	board->GetCIP()->kind = 10;
	EXPECT_EQ(board->DoSetupDMA(0, 8, 0, 0, 0, 0, nullptr, 4, list, 1), kCIEnoErr);
	EXPECT_EQ(lastUserRecord().setup.frameCount, 1u);
}

TEST_F(DMASetup, BusAndGPUBuffersNeedTheExclusiveOpenAndFrameSizedBuffers)
{
	const uint64_t frame = 640 * 480;
	// The buffers lie 0x100000 bytes apart, more than the 307200 of a frame, and both begin on 16
	// bytes.
	tCIU64 addresses[2] = {0x300000000ull, 0x300100000ull};
	// A frame is 75 whole pages, so the second buffer begins on a page as well.
	tPages gpuFrames(2 * 307200);
	tCIU8 *gpu[2] = {gpuFrames.data, gpuFrames.data + 307200};
	const struct {
		const char *what;
		bool gpuKind;
		unsigned flags;
		bool withArray;
		// Bytes of one buffer, not of both: each must hold a whole frame, and 307199 is one too
		// few.
		tCIU32 bytes;
		tCIRC expected;
		const char *message;
	} rows[] = {
	    {"bus, not exclusive", false, 1, true, tCIU32(frame), kCIEexclusiveFail, ""},
	    {"bus, no addresses", false, 2, false, tCIU32(frame), kCIEnullArg, ""},
	    // The camera's size stands for the zero width and height the call gives.
	    {"bus, buffers a byte short", false, 2, true, tCIU32(frame - 1), kCIEinvalidArg,
	     "307199/buff is too small (307200)"},
	    {"bus", false, 2, true, tCIU32(frame), kCIEnoErr, ""},
	    {"gpu, not exclusive", true, 1, true, tCIU32(frame), kCIEexclusiveFail, ""},
	    {"gpu, no buffers", true, 2, false, tCIU32(frame), kCIEnullArg, ""},
	    {"gpu, buffers a byte short", true, 2, true, tCIU32(frame - 1), kCIEinvalidArg,
	     "CUDA has 307199 bytes, not 307200"},
	    {"gpu", true, 2, true, tCIU32(frame), kCIEnoErr, ""},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		cTestOrvik *board = applied(camera(640, 480, 8), r.flags);
		ASSERT_NE(board, nullptr);
		tCIp h = handle(board);
		const tCIRC rc = r.gpuKind
		                     ? CiGPUDbuffConfigure(h, 2, r.withArray ? gpu : nullptr,
		                                           r.bytes, 0, 0, 0, 0)
		                     : CiDGMAbuffConfigure(h, 2, r.withArray ? addresses : nullptr,
		                                           r.bytes, 0, 0, 0, 0);
		EXPECT_EQ(rc, r.expected);
		EXPECT_TRUE(pushed(r.message));
		if (r.expected == kCIEnoErr) {
			const tZTreqUserDMA u = lastUserRecord();
			EXPECT_EQ(u.setup.frameCount, 2u);
			// Bit 2 marks GPU buffers and bit 3 bus addresses. The list bit stays off, although an
			// array is passed.
			EXPECT_EQ(u.setup.flags, r.gpuKind ? 4u : 8u);
			EXPECT_EQ(u.size, frame);
			// The record points to the array of addresses, not to the first buffer.
			EXPECT_EQ(u.pointer, r.gpuKind ? uint64_t(uintptr_t(gpu))
			                               : uint64_t(uintptr_t(addresses)));
			EXPECT_EQ(board->GPUbuffers(), r.gpuKind);
			EXPECT_EQ(board->DGMAbuffers(), !r.gpuKind);
			// Bus buffers may not be touched by the program, while GPU buffers do not set this.
			EXPECT_EQ(board->NoTouch(), !r.gpuKind);
		} else if (r.message[0] == '\0') {
			// Only the rows without a message are held to this; a short buffer is found later,
			// once the frame size is known.
			EXPECT_TRUE(requests(ZT_SET_DMA_FRAME_COUNT).empty());
			EXPECT_TRUE(requests(ZT_REGISTER_WRITE).empty())
			    << "no abort before the refusal";
		}
		close(board);
	}
}

TEST_F(DMASetup, BusAddressesMustBeAlignedToTheUnit)
{
	cTestOrvik *board = applied(camera(640, 480, 8));
	ASSERT_NE(board, nullptr);
	// The second address is a multiple of 8 but not of 16. The message must name entry 1, so the
	// first was accepted.
	tCIU64 addresses[2] = {0x300000000ull, 0x300100008ull};
	EXPECT_EQ(CiDGMAbuffConfigure(handle(board), 2, addresses, 640 * 480, 0, 0, 0, 0),
	          kCIEinvalidArg);
	EXPECT_TRUE(pushed("cZTVFGDMAW2::DoSetupDMA(ERR:): DGMA entry 1/0x300100008 is not 16 byte "
	                   "aligned"));
	EXPECT_TRUE(requests(ZT_USER_DMA_SETUP).empty());
	// No frames: a region without buffers, as a list of none.
	mark();
	EXPECT_EQ(CiDGMAbuffConfigure(handle(board), 0, nullptr, 0, 0, 0, 0, 0), kCIEnoErr);
	const tZTbufferSetup s = held();
	EXPECT_EQ(s.frameCount, 0u);
	// The flags are those of a list and not the 8 of bus buffers.
	EXPECT_EQ(s.flags, 1u);
}

TEST_F(DMASetup, RegionAndSplitOperationsAreNotSupported)
{
	cTestOrvik *board = open(kNode, 2);
	ASSERT_NE(board, nullptr);
	// Leaves out the requests of the opening, so the last check covers the four calls alone.
	mark();
	EXPECT_EQ(board->ConfigROI(0, 0, 0, 0), kCIEnotSupported);
	EXPECT_EQ(board->ConfigROI2(0, 0, 0, 0, 0), kCIEnotSupported);
	EXPECT_EQ(board->UserBuffConfigureSplit(nullptr, 0, 0, 0, 0, nullptr, 0, 0, 0, 0, 0,
	                                        nullptr, 0, 0),
	          kCIEnotSupported);
	EXPECT_EQ(board->UserBuffConfigureEvenOdd(nullptr, nullptr, 0, 0, 0, 0, 0, nullptr, 0),
	          kCIEnotSupported);
	// The refusals come before any request, so the driver and the registers keep their state.
	EXPECT_TRUE(requests().empty());
}
