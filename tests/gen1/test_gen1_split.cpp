// Split and even-odd buffers: two simulated Pilar boards filling one frame through per-line
// lists, checked against the lists the driver received and the frames the boards wrote, and the
// composite set-up on a third board's driver buffers.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "ZTci.h"
#include "ZTciIface.h"
#include "ZTgen1Fixture.h"
#include "tools/ztm52/ZTgen1Samples.h"

namespace
{

// Checks split and even-odd set-ups from both ends: what the callers get back and what the
// simulated driver holds. Each Gen1Split test goes through bringUp, which opens three boards into
// real_, a_ and b_; restart repeats that on a reset simulator when a case needs another pixel
// depth or a fresh start. The tests then configure the pair and read the driver's record and line
// list through setup and list, and the callers' geometry through view. Readings of
// cZTVFG::Outstanding taken before and after show what a release, refusal or failure freed or
// kept.
constexpr unsigned kReal = 0, kA = 1, kB = 2;
// Values of tZTsimDMASetup::kind. An even-odd pair reports kSplitKind too, and a released board
// reports kNoKind.
constexpr uint32_t kSplitKind = 3, kDriverKind = 1, kNoKind = 0;

// What BufferInterrogate tells of a view: pixels per row, rows, stride.
struct tView {
	// The defaulted comparison lets EXPECT_EQ check all three numbers at once.
	tCIU32 width, height, stride;
	bool operator==(const tView &) const = default;
};

// The handles are members because restart closes all three boards and opens new ones; a copy taken
// before a restart would name a closed board.
class Gen1Split : public cGen1Test
{
protected:
	std::string boardSet() const override { return "gen1-split"; }

	// The three boards opened exclusively and initialised: the real board with a 2048 x 1024
	// camera, A and B with 640 x 512 cameras of `bits` bits.
	void bringUp(uint32_t bits = 8)
	{
		using ZTgen1Samples::cameraFile;
		write("real.m52",
		      cameraFile({"real.m52", "Zentrel", "real", 2048, 1024, 8, 0, 1, false}));
		write("pair.m52",
		      cameraFile({"pair.m52", "Zentrel", "pair", 640, 512, bits, 0, 1, false}));
		// One configuration file for each board in node order. Boards 1 and 2 share pair.m52, so A
		// and B have equal cameras.
		write("cfgPilar.0.0", "CameraFile real.m52\n");
		write("cfgPilar.1.0", "CameraFile pair.m52\n");
		write("cfgPilar.2.0", "CameraFile pair.m52\n");
		for (const auto &[name, text] : ZTgen1Samples::firmwareFiles())
			write(name, text);
		// Indexed by node and kept equal to the camera files above: the simulated camera must send
		// what the files describe.
		const uint32_t size[3][3] = {{2048, 1024, 8}, {640, 512, bits}, {640, 512, bits}};
		tCIp *handles[3] = {&real_, &a_, &b_};
		for (unsigned node = 0; node < 3; ++node) {
			// The camera is set before the board is opened. A failing ASSERT here leaves only
			// bringUp, not the test that called it.
			ASSERT_EQ(ZTSimGen1SetCamera(node, size[node][0], size[node][1],
			                             size[node][2], 0),
			          0);
			*handles[node] = open(node, 3);
			ASSERT_NE(*handles[node], nullptr);
			ASSERT_EQ(CiVFGinitialize(*handles[node], nullptr), kCIEnoErr);
		}
		// Recorded last, so a test can compare a case's depth with it and restart only when the
		// depth changes.
		bits_ = bits;
	}
	// Starts over on a reset simulator with cameras of the given depth. The boards are closed
	// before the reset, and the list is emptied so that the next restart does not close the same
	// handles twice.
	void restart(uint32_t bits = 8)
	{
		for (tCIp h : opened_)
			CiVFGclose(h);
		opened_.clear();
		ASSERT_EQ(ZTSimReset(), 0);
		bringUp(bits);
	}
	static tZTsimDMASetup setup(unsigned node)
	{
		// Starts zeroed, so a failed peek returns kind 0, the same as kNoKind; the EXPECT is then
		// what reports the failure. ASSERT cannot be used in a function that returns a value.
		tZTsimDMASetup s{};
		EXPECT_EQ(ZTSimDMASetupPeek(node, &s, nullptr, nullptr, 0), 0);
		return s;
	}
	// The list a node received: offsets from `base` and lengths.
	static std::vector<std::pair<uint64_t, uint64_t>> list(unsigned node, const void *base)
	{
		// Asked twice: the first call has no arrays and only learns the number of entries, the
		// second fills arrays of that size. If the first call is refused the list comes back
		// empty, which expectPlacement reports as a wrong size.
		uint32_t entries = 0;
		if (ZTSimDMAListPeek(node, uint64_t(uintptr_t(base)), nullptr, nullptr, 0,
		                     &entries))
			return {};
		std::vector<uint64_t> offsets(entries), lengths(entries);
		EXPECT_EQ(ZTSimDMAListPeek(node, uint64_t(uintptr_t(base)), offsets.data(),
		                           lengths.data(), entries, &entries),
		          0);
		std::vector<std::pair<uint64_t, uint64_t>> out;
		for (uint32_t i = 0; i < entries; ++i)
			out.emplace_back(offsets[i], lengths[i]);
		return out;
	}
	static tView view(tCIp h)
	{
		// The call fills seven values; the count, depth and two offsets are read only because it
		// takes them all.
		tCIU32 n = 0, bits = 0, x = 0, w = 0, y = 0, rows = 0, stride = 0;
		EXPECT_EQ(CiBufferInterrogate(h, &n, &bits, &x, &w, &y, &rows, &stride), kCIEnoErr);
		return {w, rows, stride};
	}

	tCIp real_ = nullptr, a_ = nullptr, b_ = nullptr;
	uint32_t bits_ = 8;
};

// Googletest finds this through the argument's type, so it has to stay in tView's namespace. A
// failed comparison then prints as 1280 x 480 / 1280.
void PrintTo(const tView &v, std::ostream *out)
{
	*out << v.width << " x " << v.height << " / " << v.stride;
}

// Where a board's lines go: entry j x perFrame + k at first + j x frame + k x line.
struct tPlacement {
	// Counts the lines of all frames together: 480 lines in 2 frames are 960 entries.
	uint32_t entries;
	uint64_t length;
	// Byte distances, signed because a bottom-up board steps backwards through the frame.
	int64_t first, line, frame;
	bool dummy; // every entry on one line outside the caller's memory
};

void expectPlacement(const std::vector<std::pair<uint64_t, uint64_t>> &got, const tPlacement &want,
                     uint32_t frames, uint64_t memoryBytes)
{
	// Stops here on a wrong size, because the loop below indexes got up to want.entries.
	ASSERT_EQ(got.size(), want.entries);
	const uint32_t perFrame = want.entries / frames;
	for (uint32_t e = 0; e < want.entries; ++e) {
		SCOPED_TRACE(e);
		ASSERT_EQ(got[e].second, want.length);
		if (want.dummy) {
			// All entries have to repeat the first address; first, line and frame of the placement
			// are not used.
			ASSERT_EQ(got[e].first, got[0].first);
			continue;
		}
		const int64_t at = want.first + int64_t(e / perFrame) * want.frame +
		                   int64_t(e % perFrame) * want.line;
		ASSERT_EQ(got[e].first, uint64_t(at));
	}
	if (want.dummy) {
		// Outside the caller's memory (an address below it reads as ~0).
		EXPECT_TRUE(got[0].first >= memoryBytes);
	}
}

// Configures each layout over the caller's own memory, compares the driver's lists and records
// with the table, checks both views and releases the pair again.
TEST_F(Gen1Split, EachLineGoesWhereTheLayoutPutsIt)
{
	enum tLayout { kSplit, kEvenOdd };
	const struct {
		const char *name;
		uint32_t bits;
		tLayout layout;
		// The even-odd case leaves the B columns at 0, since that call takes one region for both
		// boards. In the flags, 0x01 goes with side by side and 0 with stacked; adding 0x10
		// reverses A's lines, and 0x20 on top of that reverses B's as well.
		tCIU32 xA, wA, yA, hA, xB, wB, yB, hB, frames, flags;
		// Stride x rows x frames: 1280 x 480 x 2 = 1228800. Pixels of 12 bits take two bytes, so
		// 640 of them make a stride of 1280 and 100 rows in 2 frames need 256000.
		uint64_t needed;
		tPlacement a, b;
		tCIU32 regionA[4], regionB[4]; // x offset, width, y offset, height in each record
		tView view;
	} cases[] = {
	    {"side by side",
	     8,
	     kSplit,
	     0,
	     640,
	     0,
	     480,
	     0,
	     640,
	     0,
	     480,
	     2,
	     0x01,
	     1228800,
	     {960, 640, 0, 1280, 614400, false},
	     {960, 640, 640, 1280, 614400, false},
	     {0, 640, 0, 480},
	     {0, 640, 0, 480},
	     {1280, 480, 1280}},
	    {"stacked, B with its own offsets",
	     8,
	     kSplit,
	     0,
	     640,
	     0,
	     100,
	     0,
	     640,
	     20,
	     380,
	     1,
	     0x00,
	     307200,
	     {100, 640, 0, 640, 307200, false},
	     {380, 640, 100 * 640, 640, 307200, false},
	     {0, 640, 0, 100},
	     {0, 640, 20, 380},
	     {640, 480, 640}},
	    {"A bottom-up",
	     8,
	     kSplit,
	     0,
	     640,
	     0,
	     480,
	     0,
	     640,
	     0,
	     480,
	     1,
	     0x11,
	     614400,
	     {480, 640, 479 * 1280, -1280, 0, false},
	     {480, 640, 640, 1280, 0, false},
	     {0, 640, 0, 480},
	     {0, 640, 0, 480},
	     {1280, 480, 1280}},
	    {"both bottom-up",
	     8,
	     kSplit,
	     0,
	     640,
	     0,
	     480,
	     0,
	     640,
	     0,
	     480,
	     1,
	     0x31,
	     614400,
	     {480, 640, 479 * 1280, -1280, 0, false},
	     {480, 640, 640 + 479 * 1280, -1280, 0, false},
	     {0, 640, 0, 480},
	     {0, 640, 0, 480},
	     {1280, 480, 1280}},
	    {"A empty",
	     8,
	     kSplit,
	     0,
	     0,
	     0,
	     0,
	     0,
	     512,
	     0,
	     512,
	     2,
	     0x00,
	     524288,
	     {1024, 512, 0, 0, 0, true},
	     {1024, 512, 0, 512, 262144, false},
	     {0, 512, 0, 512},
	     {0, 512, 0, 512},
	     {512, 512, 512}},
	    {"B empty",
	     8,
	     kSplit,
	     0,
	     512,
	     0,
	     512,
	     0,
	     0,
	     0,
	     0,
	     1,
	     0x01,
	     262144,
	     {512, 512, 0, 512, 0, false},
	     {512, 512, 0, 0, 0, true},
	     {0, 512, 0, 512},
	     {0, 512, 0, 512},
	     {512, 512, 512}},
	    {"even-odd",
	     8,
	     kEvenOdd,
	     0,
	     640,
	     0,
	     240,
	     0,
	     0,
	     0,
	     0,
	     1,
	     0,
	     307200,
	     {240, 640, 0, 1280, 0, false},
	     {240, 640, 640, 1280, 0, false},
	     {0, 640, 0, 240},
	     {0, 640, 0, 240},
	     {640, 480, 640}},
	    {"12-bit pixels side by side",
	     12,
	     kSplit,
	     0,
	     320,
	     0,
	     100,
	     0,
	     320,
	     0,
	     100,
	     2,
	     0x01,
	     256000,
	     {200, 640, 0, 1280, 128000, false},
	     {200, 640, 640, 1280, 128000, false},
	     {0, 320, 0, 100},
	     {0, 320, 0, 100},
	     {640, 100, 1280}},
	};
	bringUp();
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		if (c.bits != bits_)
			restart(c.bits);
		// Exactly the needed size, so a successful call proves that no byte more is asked for. The
		// refusal test covers one byte less.
		std::vector<uint8_t> memory(c.needed);
		tCIU8 *base = memory.data();
		const tCIRC rc =
		    c.layout == kSplit
		        ? CiUserBuffConfigureSplit(a_, c.xA, c.wA, c.yA, c.hA, b_, c.xB, c.wB, c.yB,
		                                   c.hB, c.frames, base, c.needed, c.flags)
		        : CiUserBuffConfigureEvenOdd(a_, b_, c.xA, c.wA, c.yA, c.hA, c.frames, base,
		                                     c.needed);
		ASSERT_EQ(rc, kCIEnoErr);
		expectPlacement(list(kA, base), c.a, c.frames, c.needed);
		expectPlacement(list(kB, base), c.b, c.frames, c.needed);
		// Node numbers A and B are 1 and 2, so node - kA picks the entry.
		const tCIU32 *regions[2] = {c.regionA, c.regionB};
		for (unsigned node : {kA, kB}) {
			const tZTsimDMASetup s = setup(node);
			const tCIU32 *r = regions[node - kA];
			EXPECT_EQ(s.kind, kSplitKind);
			EXPECT_EQ(s.record[0], c.frames);
			// The record stores width, height, x offset and y offset in words 3 to 6; they are put
			// into the table's order before comparing.
			EXPECT_EQ((std::vector<uint32_t>{s.record[5], s.record[3], s.record[6],
			                                 s.record[4]}),
			          (std::vector<uint32_t>(r, r + 4)));
		}
		// Both views: the shared geometry and the same frame pointers.
		const uint64_t frameBytes = c.needed / c.frames;
		// Each view must list every frame of the shared buffer, not only its board's part: with
		// 1228800 bytes in 2 frames, frame 1 starts at base + 614400 for A and B alike.
		for (tCIp h : {a_, b_}) {
			EXPECT_EQ(view(h), c.view);
			tCIU32 count = 0;
			tCIU8 **frames = nullptr;
			ASSERT_EQ(CiMapFrameBuffers(h, 0, &count, &frames), kCIEnoErr);
			ASSERT_EQ(count, c.frames);
			for (tCIU32 j = 0; j < count; ++j)
				EXPECT_EQ(frames[j], base + j * frameBytes);
			// Unmapping a view keeps its pointers.
			EXPECT_EQ(CiUnmapFrameBuffers(h), kCIEnoErr);
			ASSERT_EQ(CiMapFrameBuffers(h, 0, &count, &frames), kCIEnoErr);
			EXPECT_EQ(frames[0], base);
		}
		// A frame count of 0 with no memory releases the pair. That has to happen inside the loop,
		// because the buffer the boards point to ends with this iteration.
		const tCIRC released =
		    c.layout == kSplit
		        ? CiUserBuffConfigureSplit(a_, 0, 0, 0, 0, b_, 0, 0, 0, 0, 0, nullptr, 0,
		                                   c.flags)
		        : CiUserBuffConfigureEvenOdd(a_, b_, 0, 0, 0, 0, 0, nullptr, 0);
		EXPECT_EQ(released, kCIEnoErr);
	}
}

TEST_F(Gen1Split, RefusalsComeAfterThePreviousPairWasReleased)
{
	enum tLayout { kSplit, kEvenOdd };
	// An address with no storage behind it. It serves only the case that must be refused over its
	// list size, before any frame is written.
	tCIU8 *const far = reinterpret_cast<tCIU8 *>(uintptr_t(0x10000));
	const struct {
		const char *name;
		uint32_t bits;
		tLayout layout;
		bool sameBoard;
		// Some rows turn on one number. B at 0 x 480 counts as empty because its width is 0. Three
		// 12-bit pixels are 6 bytes and 100 8-bit pixels are 100 bytes, neither a multiple of 8.
		tCIU32 xA, wA, yA, hA, xB, wB, yB, hB, frames, flags;
		tCIU8 *memory; // null: a buffer of `bytes`
		// The size handed to the call. For the oversized list it is 8 x 4096 x 65536 = 2^31, just
		// what the frames need, so the refusal comes from the 268435456 entries and not from a
		// short buffer.
		uint64_t bytes;
		tCIRC rc;
		// Null where the table expects no particular message.
		const char *logged;
	} cases[] = {
	    {"both regions empty", 8, kSplit, false, 0, 0, 0, 0, 5, 0, 7, 480, 1, 1, nullptr,
	     614400, kCIEinvalidArg, "cZTVFGDMAQ1::UserBufferConfigureSplit: both ROI empty"},
	    {"side by side, unequal heights", 8, kSplit, false, 0, 640, 0, 480, 0, 640, 0, 240, 1,
	     1, nullptr, 614400, kCIEinvalidArg, nullptr},
	    {"stacked, unequal widths", 8, kSplit, false, 0, 640, 0, 100, 0, 320, 0, 380, 1, 0,
	     nullptr, 614400, kCIEinvalidArg, nullptr},
	    {"12 bits, 3 x 3", 12, kSplit, false, 0, 3, 0, 3, 0, 3, 0, 3, 1, 1, nullptr, 36,
	     kCIEinvalidArg, "cZTVFGDMAQ1::UserBuffConfigureSplit: not 64b chunks (12 12)"},
	    {"even-odd, w 100", 8, kEvenOdd, false, 0, 100, 0, 240, 0, 0, 0, 0, 1, 0, nullptr,
	     48000, kCIEinvalidArg, "cZTVFGDMAQ1::UserBuffConfigureEvenOdd: not 64b chunks"},
	    {"one byte short", 8, kSplit, false, 0, 640, 0, 480, 0, 640, 0, 480, 2, 1, nullptr,
	     1228799, kCIEmemoryErr,
	     "cZTVFGDMAQ1::UserBuffConfigureSplit: 1228799 not enough buff (need 1228800)"},
	    {"even-odd, one byte short", 8, kEvenOdd, false, 0, 640, 0, 240, 0, 0, 0, 0, 1, 0,
	     nullptr, 307199, kCIEmemoryErr,
	     "cZTVFGDMAQ1::UserBuffConfigureEvenOdd: 307199 not enough buff (need 307200)"},
	    // 4096 lines x 65536 frames x 16 bytes is 2^32: a 32-bit list size would be 0.
	    {"a list beyond 32 bits", 8, kSplit, false, 0, 8, 0, 2048, 0, 8, 0, 2048, 65536, 0, far,
	     1ull << 31, kCIEmemoryErr,
	     "cZTVFGDMAQ1::UserBuffConfigureSplit: could not get 268435456 s-g entries"},
	    {"A is B", 8, kSplit, true, 0, 640, 0, 480, 0, 640, 0, 480, 1, 1, nullptr, 614400,
	     kCIEinvalidArg, "cZTVFGDMAQ1::UserBuffConfigureSplit(ERR:): A and B are one board"},
	    {"even is odd", 8, kEvenOdd, true, 0, 640, 0, 240, 0, 0, 0, 0, 1, 0, nullptr, 307200,
	     kCIEinvalidArg,
	     "cZTVFGDMAQ1::UserBuffConfigureEvenOdd(ERR:): even and odd are one board"},
	};
	bringUp();
	// Declared outside the loop because the two same-board cases leave the pair configured on it
	// when their iteration ends.
	std::vector<uint8_t> previous(2 * 1228800); // room for 12-bit pixels
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		if (c.bits != bits_)
			restart(c.bits);
		// A working pair first: the refused call releases it before it refuses.
		ASSERT_EQ(CiUserBuffConfigureSplit(a_, 0, 640, 0, 480, b_, 0, 640, 0, 480, 2,
		                                   previous.data(), previous.size(), 1),
		          kCIEnoErr);
		// Read while the working pair holds its two frame-pointer arrays, so a refusal that
		// released the pair shows up as 2 fewer.
		const int64_t outstanding = cZTVFG::Outstanding();
		std::vector<uint8_t> memory(c.memory ? 0 : c.bytes);
		tCIU8 *base = c.memory ? c.memory : memory.data();
		tCIp b = c.sameBoard ? a_ : b_;
		// Emptied after the working set-up, so a matching message can only come from the refused
		// call.
		gGen1Logged.clear();
		const tCIRC rc =
		    c.layout == kSplit
		        ? CiUserBuffConfigureSplit(a_, c.xA, c.wA, c.yA, c.hA, b, c.xB, c.wB, c.yB,
		                                   c.hB, c.frames, base, c.bytes, c.flags)
		        : CiUserBuffConfigureEvenOdd(a_, b, c.xA, c.wA, c.yA, c.hA, c.frames, base,
		                                     c.bytes);
		EXPECT_EQ(rc, c.rc);
		if (c.logged) {
			EXPECT_TRUE(ZTgen1Logged(c.logged)) << c.logged;
		}
		// The same board twice is refused before anything is released.
		const uint32_t kind = c.sameBoard ? kSplitKind : kNoKind;
		EXPECT_EQ(setup(kA).kind, kind);
		EXPECT_EQ(setup(kB).kind, kind);
		EXPECT_EQ(cZTVFG::Outstanding(), outstanding - (c.sameBoard ? 0 : 2));
		// With one board named twice, B must still show the geometry of the working split.
		if (c.sameBoard) {
			EXPECT_EQ(view(b_), (tView{1280, 480, 1280}));
		}
	}
	// The even-odd line of 104 bytes is whole 64-bit chunks.
	std::vector<uint8_t> memory(104 * 480);
	EXPECT_EQ(
	    CiUserBuffConfigureEvenOdd(a_, b_, 0, 104, 0, 240, 1, memory.data(), memory.size()),
	    kCIEnoErr);
}

// Makes one register write on B fail during a release. The split then keeps its geometry and
// memory so that the release can be tried again, while the even-odd gives up both at once.
TEST_F(Gen1Split, AReleaseThatFailsKeepsTheSplitButNotTheEvenOdd)
{
	bringUp();
	std::vector<uint8_t> memory(1228800);
	const int64_t before = cZTVFG::Outstanding();

	// A empty: two frame-pointer arrays and A's dummy line.
	ASSERT_EQ(CiUserBuffConfigureSplit(a_, 0, 0, 0, 0, b_, 0, 512, 0, 512, 2, memory.data(),
	                                   memory.size(), 0),
	          kCIEnoErr);
	EXPECT_EQ(cZTVFG::Outstanding(), before + 3);
	ASSERT_EQ(ZTSimFailRequest(kB, ZT_REGISTER_WRITE, EIO, 1), 0);
	// Both boards are tried even though B answers with an error, and that error is what the caller
	// gets.
	EXPECT_NE(CiUserBuffConfigureSplit(a_, 0, 0, 0, 0, b_, 0, 0, 0, 0, 0, nullptr, 0, 0),
	          kCIEnoErr);
	EXPECT_EQ(setup(kA).kind, kNoKind); // A was released all the same
	EXPECT_EQ(setup(kB).kind, kSplitKind);
	EXPECT_EQ(view(b_), (tView{512, 512, 512}));
	// Nothing is freed yet, not even for A, whose driver set-up is already gone.
	EXPECT_EQ(cZTVFG::Outstanding(), before + 3);
	// The injected failure is used up, so the second try succeeds and frees all three allocations.
	EXPECT_EQ(CiUserBuffConfigureSplit(a_, 0, 0, 0, 0, b_, 0, 0, 0, 0, 0, nullptr, 0, 0),
	          kCIEnoErr);
	EXPECT_EQ(cZTVFG::Outstanding(), before);
	// A count of 0 on released boards: nothing left to free.
	EXPECT_EQ(CiUserBuffConfigureSplit(a_, 0, 0, 0, 0, b_, 0, 0, 0, 0, 0, nullptr, 0, 0),
	          kCIEnoErr);
	EXPECT_EQ(cZTVFG::Outstanding(), before);

	// The even-odd clears its geometry whatever the releases answer.
	ASSERT_EQ(
	    CiUserBuffConfigureEvenOdd(a_, b_, 0, 640, 0, 240, 2, memory.data(), memory.size()),
	    kCIEnoErr);
	EXPECT_EQ(view(b_), (tView{640, 480, 640}));
	ASSERT_EQ(ZTSimFailRequest(kB, ZT_REGISTER_WRITE, EIO, 1), 0);
	EXPECT_NE(CiUserBuffConfigureEvenOdd(a_, b_, 0, 0, 0, 0, 0, nullptr, 0), kCIEnoErr);
	EXPECT_EQ(view(b_), (tView{640, 240, 640})); // the board's own set-up again
	// Unlike the split above, no second release is needed to get back to the starting count.
	EXPECT_EQ(cZTVFG::Outstanding(), before);

	// B's set-up fails after A's worked: both are released, nothing is kept.
	ASSERT_EQ(ZTSimFailRequest(kB, ZT_USER_DMA_SETUP, EIO, 1), 0);
	// B's set-up is the second of the two, so at the failure A is already configured and has to be
	// taken back.
	gGen1Logged.clear();
	EXPECT_NE(CiUserBuffConfigureSplit(a_, 0, 640, 0, 480, b_, 0, 640, 0, 480, 2, memory.data(),
	                                   memory.size(), 1),
	          kCIEnoErr);
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::UserBuffConfigureSplit(ERR:): could not setup B"));
	EXPECT_EQ(setup(kA).kind, kNoKind);
	EXPECT_EQ(setup(kB).kind, kNoKind);
	EXPECT_EQ(cZTVFG::Outstanding(), before);
}

// A release that answers kCIEnotConfigured (B's camera list gone from the driver) keeps B's
// dummy line; the next split must free it before it takes a new one.
TEST_F(Gen1Split, ADummyLineLeftByAnUnconfiguredReleaseIsNotLost)
{
	bringUp();
	std::vector<uint8_t> memory(512 * 512);
	const int64_t before = cZTVFG::Outstanding();
	// B is the empty side here, so the three allocations checked next are two frame-pointer arrays
	// and B's dummy line.
	ASSERT_EQ(CiUserBuffConfigureSplit(a_, 0, 512, 0, 512, b_, 0, 0, 0, 0, 1, memory.data(),
	                                   memory.size(), 0),
	          kCIEnoErr);
	ASSERT_EQ(cZTVFG::Outstanding(), before + 3);
	ASSERT_EQ(board(b_)->TDPtoDriver(nullptr, 3, 0), kCIEnoErr);
	const tCIRC rc = CiUserBuffConfigureSplit(a_, 0, 0, 0, 0, b_, 0, 0, 0, 0, 0, nullptr, 0, 0);
	ASSERT_EQ(rc, kCIEnotConfigured);
	EXPECT_EQ(view(b_), (tView{512, 512, 512})); // the split stays
	// Taken after the unfinished release, so it counts what that release left behind.
	const int64_t held = cZTVFG::Outstanding();
	// The release inside this call answers kCIEnotConfigured too and goes on; B's set-up
	// then fails, but its old dummy line was freed before the new one was taken.
	EXPECT_NE(CiUserBuffConfigureSplit(a_, 0, 512, 0, 512, b_, 0, 0, 0, 0, 1, memory.data(),
	                                   memory.size(), 0),
	          kCIEnoErr);
	// A dummy line replaced without being freed would leave the count above held.
	EXPECT_EQ(cZTVFG::Outstanding(), held);
}

// Runs real acquisitions: the real board owns the frames, A and B write into them, and each
// board's lines are gathered again and checked as a picture of its own.
TEST_F(Gen1Split, BothViewsAcquireAndTheirLinesMakeWholeFrames)
{
	enum tLayout { kSideBySide, kStacked, kEvenOdd };
	const struct {
		const char *name;
		tLayout layout;
		// The even-odd case repeats A's size for B, so the gathering loop below needs no special
		// case.
		tCIU32 wA, hA, wB, hB;
		tView view;
	} cases[] = {
	    {"side by side", kSideBySide, 640, 480, 640, 480, {1280, 480, 1280}},
	    {"stacked", kStacked, 640, 100, 640, 380, {640, 480, 640}},
	    {"even-odd", kEvenOdd, 640, 240, 640, 240, {640, 480, 640}},
	};
	constexpr tCIU32 kFrames = 2;
	bringUp();
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// Every case starts on a reset simulator, so the frame numbers begin at 0 and can be
		// compared with n.
		restart();
		// Different seeds tell the boards' pixels apart: a line written by the wrong board cannot
		// pass for the right one.
		ASSERT_EQ(ZTSimSetPatternSeed(kA, 11), 0);
		ASSERT_EQ(ZTSimSetPatternSeed(kB, 22), 0);
		const tCIRC rc =
		    c.layout == kEvenOdd
		        ? CiSetupEvenOddDMA(real_, a_, b_, 0, c.wA, 0, c.hA, kFrames)
		        : CiSetupSplitDMA(real_, a_, 0, c.wA, 0, c.hA, b_, 0, c.wB, 0, c.hB,
		                          kFrames, c.layout == kSideBySide ? 1 : 0);
		ASSERT_EQ(rc, kCIEnoErr);
		tCIU32 count = 0;
		tCIU8 **shared = nullptr;
		ASSERT_EQ(CiMapFrameBuffers(real_, 0, &count, &shared), kCIEnoErr);
		ASSERT_EQ(count, kFrames);
		EXPECT_EQ(view(a_), c.view);
		EXPECT_EQ(view(b_), c.view);
		ASSERT_EQ(CiAqStart(a_, 0), kCIEnoErr);
		ASSERT_EQ(CiAqStart(b_, 0), kCIEnoErr);
		const uint64_t stride = c.view.stride;
		for (tCIU32 n = 0; n < kFrames; ++n) {
			SCOPED_TRACE(n);
			// One frame from each board per turn, so frame n of both belongs in shared[n].
			ASSERT_EQ(ZTSimEmitFrames(kA, 1), 0);
			ASSERT_EQ(ZTSimEmitFrames(kB, 1), 0);
			for (unsigned node : {kA, kB}) {
				tCIp h = node == kA ? a_ : b_;
				ASSERT_EQ(CiWaitNextUndeliveredFrame(h, 1000), kCIEnoErr)
				    << ZTSimGen1LastRefusal(node);
				// 99 is no valid frame number here, so an output left unwritten fails the
				// comparison.
				tCIU32 id = 99;
				tCIU8 *frame = nullptr;
				ASSERT_EQ(CiGetOldestNotDeliveredFrame(h, &id, &frame), kCIEnoErr);
				EXPECT_EQ(id, n);
				// A and B hand out the real board's own mapping, not a copy of the frame.
				EXPECT_EQ(frame, shared[n]);
				// The board's own lines, read out of the real board's memory.
				const bool isA = node == kA;
				const tCIU32 w = isA ? c.wA : c.wB, lines = isA ? c.hA : c.hB;
				std::vector<uint8_t> picture;
				for (tCIU32 k = 0; k < lines; ++k) {
					uint64_t at = 0;
					switch (c.layout) {
					case kSideBySide:
						at = k * stride + (isA ? 0 : c.wA);
						break;
					case kStacked:
						at = (k + (isA ? 0 : c.hA)) * stride;
						break;
					case kEvenOdd:
						at = (2 * k + (isA ? 0 : 1)) * stride;
						break;
					}
					// Copies w bytes, which equals w pixels because the cameras run at 8 bits.
					picture.insert(picture.end(), shared[n] + at,
					               shared[n] + at + w);
				}
				tCIU32 checked = 99, who = 99;
				EXPECT_EQ(ZTSimCheckFrameNode(picture.data(), picture.size(),
				                              &checked, &who),
				          0);
				EXPECT_EQ(checked, n);
				EXPECT_EQ(who, node);
				uint32_t seed = 0;
				// The simulator's pattern carries the seed at byte 36 of the picture; memcpy reads
				// it without relying on alignment.
				std::memcpy(&seed, picture.data() + 36, 4);
				EXPECT_EQ(seed, isA ? 11u : 22u);
			}
		}
		// Both acquisitions stop before the next case closes the boards.
		CiAqAbort(a_);
		CiAqAbort(b_);
	}
}

TEST_F(Gen1Split, TheRealBoardGetsTheWholeFrame)
{
	enum tLayout { kSideBySide, kStacked, kEvenOdd };
	const struct {
		const char *name;
		tLayout layout;
		tCIU32 wA, hA, wB, hB;
		// Widths add up side by side (640 + 320 = 960) and heights when stacked (480 + 240 = 720).
		// Even-odd doubles the field height, and an empty A leaves just B's size.
		tCIU32 width, height; // of the real board's frames
	} cases[] = {
	    {"side by side", kSideBySide, 640, 480, 320, 480, 960, 480},
	    {"stacked", kStacked, 640, 480, 640, 240, 640, 720},
	    {"A empty", kSideBySide, 0, 0, 640, 480, 640, 480},
	    {"even-odd fields", kEvenOdd, 640, 240, 0, 0, 640, 480},
	};
	bringUp();
	const int64_t before = cZTVFG::Outstanding();
	// Fresh boards answer the release steps with kCIEnotConfigured, which counts as done.
	EXPECT_EQ(CiUnmapFrameBuffers(real_), kCIEnotConfigured);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// Each set-up first releases the one before it.
		const tCIRC rc = c.layout == kEvenOdd
		                     ? CiSetupEvenOddDMA(real_, a_, b_, 0, c.wA, 0, c.hA, 3)
		                     : CiSetupSplitDMA(real_, a_, 0, c.wA, 0, c.hA, b_, 0, c.wB, 0,
		                                       c.hB, 3, c.layout == kSideBySide ? 1 : 0);
		ASSERT_EQ(rc, kCIEnoErr);
		// The real board's buffers belong to the driver, hence the other kind. Words 0, 3 and 4 of
		// its record hold the frame count, width and height.
		const tZTsimDMASetup s = setup(kReal);
		EXPECT_EQ(s.kind, kDriverKind);
		EXPECT_EQ((std::vector<uint32_t>{s.record[0], s.record[3], s.record[4]}),
		          (std::vector<uint32_t>{3, c.width, c.height}));
		EXPECT_EQ(setup(kA).kind, kSplitKind);
		EXPECT_EQ(setup(kB).kind, kSplitKind);
	}
	// A count of 0 releases the pair and the real board, map included.
	EXPECT_EQ(CiSetupEvenOddDMA(real_, a_, b_, 0, 640, 0, 240, 0), kCIEnoErr);
	for (unsigned node : {kReal, kA, kB})
		EXPECT_EQ(setup(node).kind, kNoKind);
	EXPECT_EQ(cZTVFG::Outstanding(), before);
	// Releasing once more succeeds too: the geometry is given, but with 0 frames there is nothing
	// to set up.
	EXPECT_EQ(CiSetupSplitDMA(real_, a_, 0, 640, 0, 480, b_, 0, 640, 0, 480, 0, 1), kCIEnoErr);

	// Refused geometries come after the releases.
	ASSERT_EQ(CiSetupSplitDMA(real_, a_, 0, 640, 0, 480, b_, 0, 640, 0, 480, 2, 1), kCIEnoErr);
	EXPECT_EQ(CiSetupSplitDMA(real_, a_, 0, 640, 0, 480, b_, 0, 640, 0, 240, 2, 1),
	          kCIEinvalidArg);
	// The good set-up made just before is gone from all three boards, although the new one was
	// refused.
	for (unsigned node : {kReal, kA, kB})
		EXPECT_EQ(setup(node).kind, kNoKind);
	// Stacked boards must have equal widths; 640 and 320 are refused.
	EXPECT_EQ(CiSetupSplitDMA(real_, a_, 0, 640, 0, 480, b_, 0, 320, 0, 480, 2, 0),
	          kCIEinvalidArg);
	EXPECT_EQ(CiSetupSplitDMA(real_, a_, 0, 0, 0, 0, b_, 0, 0, 0, 480, 2, 0), kCIEinvalidArg);
	EXPECT_EQ(cZTVFG::Outstanding(), before);
}

TEST_F(Gen1Split, AFailedMapLeavesTheRealBoardWithNothing)
{
	bringUp();
	const int64_t before = cZTVFG::Outstanding();
	// The mapping fails once, after the real board's buffers have been requested, so the call must
	// give those back.
	ASSERT_EQ(ZTSimInjectFault(kReal, "mmap", ENOMEM, 1), 0);
	EXPECT_EQ(CiSetupSplitDMA(real_, a_, 0, 640, 0, 480, b_, 0, 640, 0, 480, 2, 1),
	          kCIEmemoryErr);
	for (unsigned node : {kReal, kA, kB})
		EXPECT_EQ(setup(node).kind, kNoKind);
	tCIU32 count = 0;
	tCIU8 **frames = nullptr;
	// Asking for the map afterwards shows that no half-finished set-up stayed on the real board.
	EXPECT_EQ(CiMapFrameBuffers(real_, 0, &count, &frames), kCIEnotConfigured);
	EXPECT_EQ(cZTVFG::Outstanding(), before);

	// A failing pair set-up undoes the real board's buffers and map as well.
	ASSERT_EQ(ZTSimFailRequest(kB, ZT_USER_DMA_SETUP, EIO, 1), 0);
	EXPECT_NE(CiSetupEvenOddDMA(real_, a_, b_, 0, 640, 0, 240, 2), kCIEnoErr);
	for (unsigned node : {kReal, kA, kB})
		EXPECT_EQ(setup(node).kind, kNoKind);
	EXPECT_EQ(cZTVFG::Outstanding(), before);
}

// Handles are checked before the first release, so a wrong one leaves the running set-up as it
// was, on the valid boards too.
TEST_F(Gen1Split, ABadHandleReleasesNothing)
{
	bringUp();
	ASSERT_EQ(CiSetupSplitDMA(real_, a_, 0, 640, 0, 480, b_, 0, 640, 0, 480, 2, 1), kCIEnoErr);
	tCIinterface bogus{99, 0};
	// The expected code is taken from CiVerifyCIP itself, so the table holds for whatever code it
	// gives to a bad handle.
	const tCIRC bad = CiVerifyCIP(&bogus);
	ASSERT_NE(bad, kCIEnoErr);
	const struct {
		const char *name;
		tCIp real, a, b;
		tCIRC rc;
	} cases[] = {
	    {"real", &bogus, a_, b_, bad},
	    {"A", real_, &bogus, b_, bad},
	    {"B", real_, a_, &bogus, bad},
	    {"null B", real_, a_, nullptr, CiVerifyCIP(nullptr)},
	    {"the real board is A", real_, real_, b_, kCIEinvalidArg},
	    {"the real board is B", real_, a_, real_, kCIEinvalidArg},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(CiSetupSplitDMA(c.real, c.a, 0, 640, 0, 480, c.b, 0, 640, 0, 480, 2, 1),
		          c.rc);
		EXPECT_EQ(CiSetupEvenOddDMA(c.real, c.a, c.b, 0, 640, 0, 240, 2), c.rc);
		EXPECT_EQ(setup(kReal).kind, kDriverKind);
		EXPECT_EQ(setup(kA).kind, kSplitKind);
		EXPECT_EQ(setup(kB).kind, kSplitKind);
	}
}

// Global because the debug callback is a plain function with no argument to carry a test's own
// list.
std::vector<std::string> gTraced;
// Keeps the format string alone and ignores the values, so the test does not depend on the numbers
// printed.
int traceFormat(const char *format, ...)
{
	gTraced.emplace_back(format);
	return 0;
}

TEST_F(Gen1Split, ProgressGoesToTheProcessWideCallback)
{
	std::vector<std::string> &traced = gTraced;
	traced.clear();
	bringUp();
	// The previous callback is put back below. The checked call in between uses EXPECT, so a
	// failure there does not skip that step.
	const tCIdebugFn old = cZTVFG::GetStaticDB();
	ASSERT_EQ(CiSetDebug(nullptr, 0, traceFormat), kCIEnoErr);
	EXPECT_EQ(CiSetupSplitDMA(real_, a_, 0, 640, 0, 480, b_, 0, 640, 0, 480, 2, 1), kCIEnoErr);
	CiSetDebug(nullptr, 0, old);
	for (const char *text : {"CiSetupSplitDMA: %d frames (%d) (%d %d %d %d), (%d %d %d %d)",
	                         "CiSetupSplitDMA: (%d vh) want %d frames of %d by %d",
	                         "CiSetupSplitDMA: real %d f, %d bpp, %d/%d h, %d/%d v, %d str",
	                         "CiSetupSplitDMA: all set"})
		EXPECT_NE(std::find(traced.begin(), traced.end(), text), traced.end()) << text;
}

// The second generation has no split: both entries stop at their first release.
class Gen2Split : public cGen1Test
{
};

TEST_F(Gen2Split, SecondGenerationBoardsRefuseAtTheFirstRelease)
{
	constexpr unsigned kPilar = 0, kOrvik0 = 8, kOrvik1 = 9;
	tCIp real = open(kPilar, 3), a = open(kOrvik0, 3), b = open(kOrvik1, 3);
	ASSERT_TRUE(real && a && b);
	// Clears what opening the boards logged, so the checks below see just the requests of the two
	// set-up calls.
	ZTSimRequestLogClear();
	EXPECT_EQ(CiSetupSplitDMA(real, a, 0, 640, 0, 480, b, 0, 640, 0, 480, 2, 1),
	          kCIEnotSupported);
	EXPECT_EQ(CiSetupEvenOddDMA(real, a, b, 0, 640, 0, 240, 2), kCIEnotSupported);
	// Nothing reached the real board.
	EXPECT_TRUE(ZTgen1Trace(kPilar).empty());
	EXPECT_TRUE(ZTsimRequestsOf(ZT_SET_DMA_FRAME_COUNT).empty());
}

} // namespace
