// The first-generation DMA set-up end to end: a camera file applied to the board, the window in
// ALPF, ACPL and the CTAB tables, the memory kinds, the camera-file inquiry, and frames.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "ZTgen1Fixture.h"
#include "tools/ztm52/ZTgen1Samples.h"

namespace
{

using tTrace = std::vector<std::string>;

class Gen1Dma : public cGen1Test
{
protected:
	// The camera file as the board configuration of every default-set board names it, the
	// firmware it asks for, and the board opened (exclusive by default) and initialised.
	tCIRC bringUp(const tZTm52File &camera, unsigned node = 0, unsigned flags = 3)
	{
		node_ = node;
		write("cam.m52", camera);
		for (const char *config : {"cfgPilar.0.0", "cfgPilarDIF.1.0", "cfgTessel.2.0"})
			write(config, "CameraFile cam.m52\nFrameBuffers 4\n");
		for (const auto &[name, bytes] : ZTgen1Samples::firmwareFiles())
			write(name, bytes);
		h_ = open(node, flags);
		if (!h_)
			return kCIEfailureErr;
		ZTSimSetFramePeriod(node, 0);
		return CiVFGinitialize(h_, nullptr);
	}
	cZTVFGDMAQ1 *acq() { return acq_(h_); }
	cZTVFGDMAQ1 *acq_(tCIp h) { return dynamic_cast<cZTVFGDMAQ1 *>(board(h)); }
	tTrace trace(std::initializer_list<uint32_t> reads = {})
	{
		return ZTgen1Trace(node_, reads);
	}
	tTrace writes()
	{
		tTrace out;
		for (const std::string &line : trace())
			if (line.starts_with("W("))
				out.push_back(line);
		return out;
	}
	bool wrote(const std::string &line)
	{
		const tTrace all = trace();
		return std::find(all.begin(), all.end(), line) != all.end();
	}

	// Closes the board and starts the simulator afresh, for the next row of a table.
	void restart()
	{
		if (h_) {
			CiVFGclose(h_);
			opened_.erase(std::remove(opened_.begin(), opened_.end(), h_),
			              opened_.end());
			h_ = nullptr;
		}
		ASSERT_EQ(ZTSimReset(), 0);
		ZTSimRequestLogClear();
	}
	tZTsimDMASetup setup()
	{
		tZTsimDMASetup s{};
		EXPECT_EQ(ZTSimDMASetupPeek(node_, &s, nullptr, nullptr, 0), 0);
		return s;
	}
	// A CTAB table of the driver's store: 0 horizontal, 256 vertical.
	std::vector<uint32_t> table(uint32_t offset)
	{
		std::vector<uint32_t> words(16);
		EXPECT_EQ(ZTSimCtabPeek(node_, offset, words.data(), 16), 0);
		return words;
	}
	// Positions of the words with the start pulse (control bit 0), and whether every word has
	// the window bit (control bit 2).
	static std::vector<uint32_t> pulses(const std::vector<uint32_t> &words)
	{
		std::vector<uint32_t> out;
		for (uint32_t w : words)
			if (w & 1)
				out.push_back(w >> 8);
		return out;
	}
	static bool windowBitEverywhere(const std::vector<uint32_t> &words)
	{
		return std::all_of(words.begin(), words.end(), [](uint32_t w) { return w & 4; });
	}
	static bool windowBitNowhere(const std::vector<uint32_t> &words)
	{
		return std::none_of(words.begin(), words.end(), [](uint32_t w) { return w & 4; });
	}
	uint32_t eofCount()
	{
		board(h_)->SetGSD(0);
		return board(h_)->DynamicStatus().counters[kZTicEOF];
	}
	uint32_t stateWord()
	{
		board(h_)->SetGSD(0);
		return board(h_)->DynamicStatus().stateWord;
	}

	unsigned node_ = 0;
	tCIp h_ = nullptr;
};

// A camera of FORMAT 0, 1, 3 or 5 (1, 2, 2 or 4 pixels per clock), CON4's window-start bits
// and VCNT_LD.
tZTm52File camera(uint32_t format = 0, uint32_t con4 = 0, uint32_t vcntLd = 0)
{
	tZTm52File f = ZTgen1Camera();
	static constexpr uint32_t kPPC[6] = {1, 2, 1, 2, 2, 4};
	f.format = format;
	f.con[10] = {0x7C3FFFFFu, 640 / (format < 6 ? kPPC[format] : 1) | format << 17};
	f.con[4] = {0xFFFFFFFFu, con4};
	f.con[1] = {0xFFFFFFFFu, vcntLd << 6};
	return f;
}

constexpr uint32_t kVAW = 0x80000000u, kHAW = 0x40000000u;
constexpr uint64_t kFrame = 640 * 480; // bytes of the camera's frame

// ---- Pixels per clock and the window checks ----

TEST_F(Gen1Dma, PixelsPerClockFollowTheFormatTable)
{
	// GetHSTARTOFF(0, 960) counts units of 8 x ppc pixels: 120 / ppc.
	auto ppc = [&](tCIp h) { return 120 / acq_(h)->GetHSTARTOFF(0, 960); };
	constexpr uint32_t kTable[26] = {1, 2, 1, 2, 2, 4, 4, 4, 3, 4, 4, 4,  4,
	                                 8, 1, 2, 2, 4, 2, 1, 8, 2, 4, 8, 10, 5};
	tCIp pilar = open(0), dif = open(1), tessel = open(2);
	ASSERT_TRUE(pilar && dif && tessel);
	for (uint32_t format = 0; format < 32; ++format) {
		SCOPED_TRACE(format);
		if (format < 26) {
			EXPECT_EQ(acq_(pilar)->DealWithFormat(format), kCIEnoErr);
			EXPECT_EQ(ppc(pilar), kTable[format]);
		} else {
			// Unknown: refused, the pixels per clock stay as they were.
			ASSERT_EQ(acq_(pilar)->DealWithFormat(13), kCIEnoErr);
			EXPECT_EQ(acq_(pilar)->DealWithFormat(format), kCIEfailureErr);
			EXPECT_EQ(ppc(pilar), 8u);
			EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::DealWithFormat: FORMAT " +
			                         std::to_string(format) + " unknown"));
		}
	}
	// FORMAT 8 depends on the board: 3 on the Tessel (0x3000) and Pilar (0x4000), 2 else.
	EXPECT_EQ(acq_(tessel)->DealWithFormat(8), kCIEnoErr);
	EXPECT_EQ(ppc(tessel), 3u);
	EXPECT_EQ(acq_(dif)->DealWithFormat(8), kCIEnoErr);
	EXPECT_EQ(ppc(dif), 2u);
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::DealWithFormat: unexpected devID 0x00004001"));
}

TEST_F(Gen1Dma, TheOverrideGivesEveryFormatItsPixelsPerClock)
{
	tScopedEnv override("ZENTREL_FORMAT_PPC", "4");
	tCIp h = open(0);
	ASSERT_NE(h, nullptr);
	for (uint32_t format : {0u, 8u, 13u, 24u, 26u, 31u}) {
		SCOPED_TRACE(format);
		EXPECT_EQ(acq_(h)->DealWithFormat(format), kCIEnoErr);
		EXPECT_EQ(acq_(h)->GetHSTARTOFF(0, 960), 30u);
	}
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::DealWithFormat: override to 4 ppc"));
}

TEST_F(Gen1Dma, WindowLimitsAreInclusive)
{
	const struct {
		const char *name;
		uint32_t format, bits, hOffset, hSize, vOffset, vSize;
		tCIRC rc;
	} cases[] = {
	    {"2 ppc: offset of 8 x 2 pixels", 1, 8, 16, 64, 0, 8, kCIEnoErr},
	    {"2 ppc: offset of 8 pixels", 1, 8, 8, 64, 0, 8, kCIEinvalidArg},
	    {"2 ppc: odd width", 1, 8, 0, 63, 0, 8, kCIEinvalidArg},
	    {"2 ppc: 0x40000 pixels, 0x20000 clocks", 1, 8, 0, 0x40000, 0, 8, kCIEnoErr},
	    {"4 ppc: 0x40000 pixels", 5, 8, 0, 0x40000, 0, 8, kCIEnoErr},
	    {"4 ppc: 0x40004 pixels", 5, 8, 0, 0x40004, 0, 8, kCIEinvalidArg},
	    {"1 ppc: 0x20000 clocks", 0, 8, 0, 0x20000, 0, 8, kCIEnoErr},
	    {"1 ppc: 0x20008 clocks", 0, 8, 0, 0x20008, 0, 8, kCIEinvalidArg},
	    {"0x20000 lines", 0, 8, 0, 8, 0, 0x20000, kCIEnoErr},
	    {"0x20001 lines", 0, 8, 0, 8, 0, 0x20001, kCIEinvalidArg},
	    {"beyond the camera's lines", 0, 8, 0, 8, 2, 0x20000, kCIEinvalidArg},
	    {"beyond the camera's width", 0, 8, 8, 0x40008, 0, 8, kCIEinvalidArg},
	    {"an offset that wraps past 2^32", 1, 8, 0xFFFFFFF0u, 32, 0, 8, kCIEinvalidArg},
	    {"8 bits: 2 x 3 bytes", 1, 8, 0, 2, 0, 3, kCIEinvalidArg},
	    {"8 bits: 2 x 4 bytes", 1, 8, 0, 2, 0, 4, kCIEnoErr},
	    {"12 bits: 2 x 1 x 2 bytes", 1, 12, 0, 2, 0, 1, kCIEinvalidArg},
	    {"12 bits: 2 x 2 x 2 bytes", 1, 12, 0, 2, 0, 2, kCIEnoErr},
	    {"no width", 0, 8, 0, 0, 0, 8, kCIEinvalidArg},
	    {"no lines", 0, 8, 0, 8, 0, 0, kCIEinvalidArg},
	};
	tCIp h = open(0);
	ASSERT_NE(h, nullptr);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		tCItypedData *list = nullptr;
		auto u32 = [&](const char *name, tCIU32 value) {
			EXPECT_EQ(board(h)->AddTDP(&list, kCItdpU32, 0, name, &value), kCIEnoErr);
		};
		auto pair = [&](const char *name, tCIU32 value) {
			const tCIU32 words[2] = {0xFFFFFFFFu, value};
			EXPECT_EQ(board(h)->AddTDP(&list, kCItdpU32pair, 0, name, words),
			          kCIEnoErr);
		};
		u32("PIXBITDEPTH", c.bits);
		u32("XSIZE", 0x40008);
		u32("YSIZE", 0x20001);
		pair("CON18", 0);
		pair("CON10", 0);
		pair("CON4", 0);
		pair("CON1", 0);
		u32("FORMAT", c.format);
		ASSERT_EQ(acq_(h)->DoGetCamInfo(list), kCIEnoErr);
		cZTVFG::FreeTDP(list);
		EXPECT_EQ(acq_(h)->RestrictLineXfer(c.hOffset, c.hSize, c.vOffset, c.vSize), c.rc);
	}
}

// ---- The window: ALPF, ACPL, the counter loads and the CTAB start pulses ----

TEST_F(Gen1Dma, TheWindowStartMovesIntoTheCtabTables)
{
	const struct {
		const char *name;
		tZTm52File camera;
		uint32_t hOffset, hSize, vOffset, vSize;
		tTrace wrote, notWrote;
		std::vector<uint32_t> hPulse, vPulse;
		bool hWindow, vWindow; // control bit 2 in every word (else in none)
	} cases[] = {
	    {"no start bits, offsets 0",
	     camera(),
	     0,
	     320,
	     0,
	     240,
	     {"W(18,0xF0,0x1FFFF)", "W(1,0x0,0x1C0)", "W(10,0x140,0x1FFFF)", "W(2,0x0,0x1C0)"},
	     {"W(4,0x80000000,0x80000000)", "W(4,0x40000000,0x40000000)"},
	     {0},
	     {0},
	     false,
	     false},
	    {"no start bits, line 10",
	     camera(),
	     0,
	     320,
	     10,
	     240,
	     {"W(4,0x80000000,0x80000000)", "W(1,0x40,0x1C0)", "W(2,0x0,0x1C0)"},
	     {"W(1,0x0,0x1C0)"},
	     {0},
	     {0x800A},
	     false,
	     true},
	    {"no start bits, 2 ppc, pixel 64",
	     camera(1),
	     64,
	     320,
	     0,
	     240,
	     {"W(10,0xA0,0x1FFFF)", "W(4,0x40000000,0x40000000)", "W(2,0x40,0x1C0)",
	      "W(1,0x0,0x1C0)"},
	     {"W(2,0x0,0x1C0)"},
	     {0x2004},
	     {0},
	     true,
	     false},
	    {"VAW_START, line 10",
	     camera(0, kVAW, 1),
	     0,
	     320,
	     10,
	     240,
	     {"W(18,0xF0,0x1FFFF)"},
	     {"W(1,0x40,0x1C0)", "W(1,0x0,0x1C0)", "W(4,0x80000000,0x80000000)"},
	     {0},
	     {10},
	     false,
	     true},
	    {"VAW_START, line 0",
	     camera(0, kVAW, 1),
	     0,
	     320,
	     0,
	     240,
	     {"W(18,0xF0,0x1FFFF)"},
	     {"W(1,0x40,0x1C0)", "W(1,0x0,0x1C0)"},
	     {0},
	     {0},
	     false,
	     true},
	    {"HAW_START, pixel 0",
	     camera(1, kHAW),
	     0,
	     320,
	     0,
	     240,
	     {"W(10,0xA0,0x1FFFF)"},
	     {"W(2,0x40,0x1C0)", "W(2,0x0,0x1C0)"},
	     {0},
	     {0},
	     true,
	     false},
	    {"HAW_START, 2 ppc, pixel 64",
	     camera(1, kHAW),
	     64,
	     320,
	     0,
	     240,
	     {"W(1,0x0,0x1C0)"},
	     {"W(2,0x40,0x1C0)", "W(2,0x0,0x1C0)", "W(4,0x40000000,0x40000000)"},
	     {4},
	     {0},
	     true,
	     false},
	    {"line scan, line 10",
	     camera(0, kVAW, 0),
	     0,
	     320,
	     10,
	     240,
	     {"W(2,0x0,0x1C0)"},
	     {"W(1,0x40,0x1C0)", "W(1,0x0,0x1C0)"},
	     {0},
	     {10},
	     false,
	     true},
	    {"line scan, line 0",
	     camera(0, kVAW, 0),
	     0,
	     320,
	     0,
	     240,
	     {"W(18,0xF0,0x1FFFF)"},
	     {"W(1,0x40,0x1C0)", "W(1,0x0,0x1C0)"},
	     {0},
	     {0},
	     false,
	     true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		restart();
		ASSERT_EQ(bringUp(c.camera), kCIEnoErr);
		ZTSimRequestLogClear();
		ASSERT_EQ(CiDrvrBuffConfigure(h_, 2, c.hOffset, c.hSize, c.vOffset, c.vSize),
		          kCIEnoErr);
		for (const std::string &line : c.wrote)
			EXPECT_TRUE(wrote(line)) << line;
		for (const std::string &line : c.notWrote)
			EXPECT_FALSE(wrote(line)) << line;
		EXPECT_EQ(pulses(table(0)), c.hPulse);
		EXPECT_EQ(pulses(table(256)), c.vPulse);
		EXPECT_TRUE(c.hWindow ? windowBitEverywhere(table(0)) : windowBitNowhere(table(0)));
		EXPECT_TRUE(c.vWindow ? windowBitEverywhere(table(256))
		                      : windowBitNowhere(table(256)));
		// The board agrees with the record: a frame comes.
		ASSERT_EQ(CiAqStart(h_, 0), kCIEnoErr);
		ASSERT_EQ(ZTSimEmitFrames(node_, 1), 0);
		EXPECT_EQ(eofCount(), 1u) << ZTSimGen1LastRefusal(node_);
	}
}

TEST_F(Gen1Dma, AnInterlacedFormatCountsTheLinesOfOneField)
{
	tZTm52File f = camera();
	f.format = 2;
	f.con[10] = {0x7C3FFFFFu, 640 | 2u << 17};
	ASSERT_EQ(bringUp(f), kCIEnoErr);
	ZTSimRequestLogClear();
	ASSERT_EQ(CiDrvrBuffConfigure(h_, 2, 0, 320, 0, 480), kCIEnoErr);
	EXPECT_TRUE(wrote("W(18,0xF0,0x1FFFF)"));
	ASSERT_EQ(CiAqStart(h_, 0), kCIEnoErr);
	ASSERT_EQ(ZTSimEmitFrames(node_, 1), 0);
	EXPECT_EQ(eofCount(), 1u) << ZTSimGen1LastRefusal(node_);
}

TEST_F(Gen1Dma, TheCameraFilesOwnWindowIsWrittenBack)
{
	ASSERT_EQ(bringUp(camera()), kCIEnoErr);
	ZTSimRequestLogClear();
	ASSERT_EQ(CiDrvrBuffConfigure(h_, 2, 0, 0, 0, 0), kCIEnoErr);
	const tTrace all = writes();
	EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 2),
	          (tTrace{"W(18,0x1E0,0x1FFFF)", "W(10,0x280,0x1FFFF)"}));
	EXPECT_EQ(pulses(table(0)), std::vector<uint32_t>{0});
	EXPECT_EQ(pulses(table(256)), std::vector<uint32_t>{0});
	const tZTsimDMASetup s = setup();
	EXPECT_EQ(std::vector<uint32_t>(s.record, s.record + 9),
	          (std::vector<uint32_t>{2, 8, 1, 640, 480, 0, 0, 1, 0}));
}

TEST_F(Gen1Dma, FormatsWithoutAHorizontalWindowTakeTheWholeLine)
{
	tZTm52File f = camera(3);
	f.con[10] = {0x7C3FFFFFu, 320 | 3u << 17};
	ASSERT_EQ(bringUp(f), kCIEnoErr);
	EXPECT_EQ(CiDrvrBuffConfigure(h_, 2, 0, 640, 0, 240), kCIEnoErr);
	EXPECT_EQ(CiDrvrBuffConfigure(h_, 2, 16, 320, 0, 240), kCIEnotSupported);
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::DoSetupDMA: camera cannot support horiz resize"));
}

TEST_F(Gen1Dma, AnUnknownBoardFormatIsProbed)
{
	// A board FORMAT no table knows: the probe writes it complemented; a field that takes
	// the write runs the camera file's FORMAT 1 (2 ppc) and keeps the complemented value.
	tZTm52File f = camera(1);
	f.con[10] = {0x7C3FFFFFu, 320 | 31u << 17};
	ZTSimRequestLogClear();
	ASSERT_EQ(bringUp(f), kCIEnoErr);
	EXPECT_TRUE(wrote("W(10,0x0,0x3E0000)"));
	EXPECT_EQ((peek(node_, 10) >> 17) & 31, 0u);
	EXPECT_TRUE(
	    ZTgen1Logged("cZTVFGDMAQ1::DoSetupDMA: override format from 31 to 1 (isSpecial)"));
	poke(node_, 10, 31u << 17, 0x3E0000);
	ZTSimRequestLogClear();
	EXPECT_EQ(CiDrvrBuffConfigure(h_, 0, 64, 320, 0, 240), kCIEnoErr);
	EXPECT_TRUE(wrote("W(10,0xA0,0x1FFFF)")) << "ACPL of 2 ppc";
	EXPECT_EQ(pulses(table(0)), std::vector<uint32_t>{0x2004});
	// A field that keeps its value: the board's format stays unknown.
	poke(node_, 10, 31u << 17, 0x3E0000);
	ASSERT_EQ(ZTSimGen1InjectFault(node_, "FORMAT read-only", -1), 0);
	gGen1Logged.clear();
	EXPECT_EQ(CiDrvrBuffConfigure(h_, 0, 0, 320, 0, 240), kCIEfailureErr);
	EXPECT_EQ((peek(node_, 10) >> 17) & 31, 31u);
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::DealWithFormat: FORMAT 31 unknown"));
}

// ---- Memory kinds ----

TEST_F(Gen1Dma, EachMemoryKindIsCheckedBeforeTheDriverHasIt)
{
	// Frames of 640 x 480 bytes are 75 mapping units of 4096 bytes.
	static std::vector<uint8_t> memory(8 * kFrame + 8192);
	uint8_t *aligned = memory.data() + (4096 - uintptr_t(memory.data()) % 4096) % 4096;
	auto entries = [](std::vector<uint64_t> lengths, bool process) {
		std::vector<tCISGentry> list;
		uint64_t at = 0;
		for (uint64_t length : lengths) {
			const uint64_t address =
			    process ? uint64_t(uintptr_t(memory.data() + at)) : 0x10000000u + at;
			list.push_back({address, length});
			at += length;
		}
		return list;
	};
	static std::vector<tCISGentry> halves = entries(
	    {kFrame / 2, kFrame / 2, kFrame / 2, kFrame / 2, kFrame / 2}, true); // 2.5 frames
	static std::vector<tCISGentry> straddle =
	    entries({300000, 7200, 400000, 214400}, true); // 3 frames, the third entry across
	static std::vector<tCISGentry> busStraddle = entries({300000, 7200, 400000, 214400}, false);
	static std::vector<tCISGentry> odd = entries({kFrame - 4, 4}, true);
	static std::vector<tCISGentry> whole = entries({kFrame / 2, kFrame / 2, kFrame}, true);
	static tCIU64 bus[2] = {0x100000, 0x200000}, busOdd[2] = {0x100000, 0x200004};
	static tCIU8 *gpu[2] = {aligned, aligned + kFrame};

	enum tKind { kUser, kSG, kDGMA, kGPU };
	const struct {
		const char *name;
		tKind kind;
		tCIU32 frames; // of the user and GPU kinds; the count word of a list
		const void *memory;
		tCIU64 size;
		tCIU32 hSize, vSize;
		tCIRC rc;
		uint32_t simKind = 0, recordFrames = 0, recordFlags = 0, entries = 0;
	} cases[] = {
	    {"contiguous, exact and aligned", kUser, 2, aligned, 2 * kFrame, 0, 0, kCIEnoErr, 2, 2,
	     0, 0},
	    {"contiguous, 8 bytes into a unit", kUser, 2, aligned + 8, 2 * kFrame, 0, 0,
	     kCIEinvalidArg},
	    {"contiguous, one byte short", kUser, 2, aligned, 2 * kFrame - 1, 0, 0, kCIEinvalidArg},
	    {"contiguous without memory", kUser, 2, nullptr, 2 * kFrame, 0, 0, kCIEnullArg},
	    {"list of 2.5 frames", kSG, 5, halves.data(), 0, 0, 0, kCIEinvalidArg},
	    {"list entry across a frame", kSG, 4, straddle.data(), 0, 0, 0, kCIEinvalidArg},
	    {"bus list entry across a frame", kSG, 0x80000004u, busStraddle.data(), 0, 0, 0,
	     kCIEnoErr, 4, 3, 3, 4},
	    {"list entry not a multiple of 8", kSG, 2, odd.data(), 0, 0, 0, kCIEinvalidArg},
	    {"list of whole frames", kSG, 3, whole.data(), 0, 0, 0, kCIEnoErr, 3, 2, 1, 3},
	    {"DGMA", kDGMA, 2, bus, kFrame, 0, 0, kCIEnoErr, 6, 2, 8, 0},
	    {"DGMA address not 8-byte aligned", kDGMA, 2, busOdd, kFrame, 0, 0, kCIEinvalidArg},
	    {"DGMA buffers for the caller's window", kDGMA, 2, bus, 320 * 240, 320, 240, kCIEnoErr,
	     6, 2, 8, 0},
	    {"DGMA buffers smaller than the caller's window", kDGMA, 2, bus, 320 * 240 - 1, 320,
	     240, kCIEinvalidArg},
	    {"DGMA buffers smaller than the camera's window", kDGMA, 2, bus, 1000, 0, 0,
	     kCIEinvalidArg},
	    {"DGMA without addresses", kDGMA, 2, nullptr, kFrame, 0, 0, kCIEnullArg},
	    {"GPU", kGPU, 2, gpu, kFrame, 0, 0, kCIEnoErr, 5, 2, 4, 0},
	    {"GPU buffers one byte short", kGPU, 2, gpu, kFrame - 1, 0, 0, kCIEinvalidArg},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		restart();
		ASSERT_EQ(bringUp(camera()), kCIEnoErr);
		tCIRC rc = kCIEnoErr;
		switch (c.kind) {
		case kUser:
			rc = CiUserBuffConfigure(h_, c.frames,
			                         static_cast<tCIU8 *>(const_cast<void *>(c.memory)),
			                         c.size, 0, c.hSize, 0, c.vSize);
			break;
		case kSG:
			rc = CiUserBuffConfigureSG(
			    h_, c.frames, static_cast<tCISGentry *>(const_cast<void *>(c.memory)),
			    0, c.hSize, 0, c.vSize);
			break;
		case kDGMA:
			rc = CiDGMAbuffConfigure(
			    h_, c.frames, static_cast<tCIU64 *>(const_cast<void *>(c.memory)),
			    tCIU32(c.size), 0, c.hSize, 0, c.vSize);
			break;
		case kGPU:
			rc = CiGPUDbuffConfigure(
			    h_, c.frames, static_cast<tCIU8 **>(const_cast<void *>(c.memory)),
			    tCIU32(c.size), 0, c.hSize, 0, c.vSize);
			break;
		}
		EXPECT_EQ(rc, c.rc);
		if (c.rc != kCIEnoErr) {
			EXPECT_EQ(setup().kind, 0u) << "no buffers after a refused set-up";
			continue;
		}
		tZTsimDMASetup s{};
		uint64_t lengths[8] = {};
		ASSERT_EQ(ZTSimDMASetupPeek(node_, &s, nullptr, lengths, 8), 0);
		EXPECT_EQ(s.kind, c.simKind);
		EXPECT_EQ(s.record[0], c.recordFrames);
		EXPECT_EQ(s.record[8], c.recordFlags);
		EXPECT_EQ(s.entries, c.entries);
		EXPECT_EQ(s.memory, uint64_t(uintptr_t(c.memory)));
		if (c.kind == kSG) {
			EXPECT_EQ(lengths[0],
			          static_cast<const tCISGentry *>(c.memory)[0].byteCount);
		}
	}
}

TEST_F(Gen1Dma, TheWholeUserBufferIsTouchedBeforeItsSizeIsChecked)
{
	ASSERT_EQ(bringUp(camera()), kCIEnoErr);
	std::vector<uint8_t> memory(2 * kFrame, 0xAB);
	EXPECT_EQ(CiUserBuffConfigure(h_, 3, memory.data(), memory.size(), 0, 0, 0, 0),
	          kCIEinvalidArg);
	EXPECT_EQ(memory[1], 1u);
	EXPECT_EQ(memory.back(), uint8_t(memory.size() - 1));
}

TEST_F(Gen1Dma, BufferMode1ScalesTheLineLimitByTheDecimation)
{
	ASSERT_EQ(bringUp(camera()), kCIEnoErr);
	ASSERT_EQ(CiSetBufferMode(h_, 1), kCIEnoErr); // before any buffers are set up
	poke(node_, 8, 2u << 21, 0x600000);           // AFPDF 2: 128 camera frames a buffer
	EXPECT_EQ(acq()->RestrictLineXfer(0, 640, 0, 128 * 480), kCIEnoErr);
	EXPECT_EQ(acq()->RestrictLineXfer(0, 640, 8, 128 * 480), kCIEinvalidArg);
	ASSERT_EQ(CiSetBufferMode(h_, 0), kCIEnoErr);
	EXPECT_EQ(acq()->RestrictLineXfer(0, 640, 0, 481), kCIEinvalidArg);
}

TEST_F(Gen1Dma, CallerMemoryNeedsTheExclusiveOpen)
{
	ASSERT_EQ(bringUp(camera(), 0, 1), kCIEnoErr);
	std::vector<uint8_t> memory(2 * kFrame);
	tCISGentry list[1] = {{uint64_t(uintptr_t(memory.data())), kFrame}};
	tCIU64 bus[1] = {0x100000};
	tCIU8 *gpu[1] = {memory.data()};
	ZTSimRequestLogClear();
	EXPECT_EQ(CiUserBuffConfigure(h_, 1, memory.data(), memory.size(), 0, 0, 0, 0),
	          kCIEexclusiveFail);
	EXPECT_EQ(CiUserBuffConfigureSG(h_, 1, list, 0, 0, 0, 0), kCIEexclusiveFail);
	EXPECT_EQ(CiDGMAbuffConfigure(h_, 1, bus, kFrame, 0, 0, 0, 0), kCIEexclusiveFail);
	EXPECT_EQ(CiGPUDbuffConfigure(h_, 1, gpu, kFrame, 0, 0, 0, 0), kCIEexclusiveFail);
	EXPECT_EQ(ZTSimRequestLogCount(), 0);
	// Driver buffers need no more than a write open.
	EXPECT_EQ(CiDrvrBuffConfigure(h_, 2, 0, 0, 0, 0), kCIEnoErr);
}

TEST_F(Gen1Dma, NoFramesReleaseTheBuffersOfEveryKind)
{
	ASSERT_EQ(bringUp(camera()), kCIEnoErr);
	tCIU64 bus[2] = {0x100000, 0x200000};
	std::vector<uint8_t> memory(kFrame);
	tCIU8 *gpu[2] = {memory.data(), memory.data()};
	const struct {
		const char *name;
		std::function<tCIRC()> setUp, release;
	} cases[] = {
	    {"DGMA, whatever the other arguments say",
	     [&] { return CiDGMAbuffConfigure(h_, 2, bus, kFrame, 0, 0, 0, 0); },
	     [&] { return CiDGMAbuffConfigure(h_, 0, bus, 1, 8, 8, 8, 8); }},
	    {"GPU", [&] { return CiGPUDbuffConfigure(h_, 2, gpu, kFrame, 0, 0, 0, 0); },
	     [&] { return CiGPUDbuffConfigure(h_, 0, nullptr, 0, 0, 0, 0, 0); }},
	    {"driver buffers", [&] { return CiDrvrBuffConfigure(h_, 2, 0, 0, 0, 0); },
	     [&] { return CiDrvrBuffConfigure(h_, 0, 0, 0, 0, 0); }},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_EQ(c.setUp(), kCIEnoErr);
		EXPECT_NE(setup().kind, 0u);
		EXPECT_EQ(c.release(), kCIEnoErr);
		EXPECT_EQ(setup().kind, 0u);
		EXPECT_EQ(setup().record[0], 0u);
	}
}

TEST_F(Gen1Dma, DecimatedFramesAreWholeDMABuffers)
{
	ASSERT_EQ(bringUp(camera()), kCIEnoErr);
	poke(node_, 8, 1u << 21, 0x600000); // AFPDF 1: 16 camera frames a buffer
	EXPECT_EQ(CiDrvrBuffConfigure(h_, 32, 0, 0, 0, 0), kCIEnoErr);
	EXPECT_EQ(setup().record[0], 2u);
	EXPECT_EQ(setup().record[7], 16u) << "the DMA format carries the decimation factor";
	EXPECT_EQ(CiDrvrBuffConfigure(h_, 20, 0, 0, 0, 0), kCIEinvalidArg);
	EXPECT_TRUE(
	    ZTgen1Logged("cZTVIFGDMAQ1::DoSetupDMA(ERR:): 20 nFrames not multiple of AFPDF (16)"));
}

TEST_F(Gen1Dma, NoFramesNeedNoAppliedCameraData)
{
	// The camera list is stored but never applied: frames are refused, none are not.
	write("cam.m52", camera());
	h_ = open(0, 3);
	ASSERT_NE(h_, nullptr);
	tCItypedData *list = nullptr;
	ASSERT_EQ(board(h_)->VFGloadCameraFile(dir_.file("cam.m52").data(), 0, &list), kCIEnoErr);
	cZTVFG::FreeTDP(list);
	EXPECT_EQ(CiDrvrBuffConfigure(h_, 2, 0, 0, 0, 0), kCIEcfgNotApplied);
	ZTSimRequestLogClear();
	EXPECT_EQ(CiDrvrBuffConfigure(h_, 0, 0, 0, 0, 0), kCIEnoErr);
	EXPECT_EQ(setup().record[0], 0u);
	EXPECT_FALSE(wrote("W(35,0x0,0xFFFFFFFF)")) << "no AfterDMAsetup without frames";
}

// ---- The camera file applied, and the inquiry ----

TEST_F(Gen1Dma, OneApplicationWritesTheCameraFileAndKeepsTheSerialBits)
{
	ZTSimRequestLogClear();
	ASSERT_EQ(bringUp(ZTgen1Camera()), kCIEnoErr);
	tTrace expected = {"W(8,0x0,0x600000)", "W(26,0x40000000,0x40000000)",
	                   // outputs low
	                   "W(2,0xDB60000,0xFFF0000)", "W(4,0x0,0x1FC00)", "W(8,0x0,0x1FFFFF)"};
	for (uint32_t r = 0; r < 28; ++r) {
		char line[48];
		const uint32_t value = r == 10 ? 640 : r == 18 ? 480 : 0x100 + r;
		const uint32_t mask = r == 4    ? 0xFFFFFEEFu
		                      : r == 10 ? 0x7C3FFFFFu
		                      : r == 11 ? 0x7FFFFFFFu
		                      : r == 18 ? 0x1FFFFu
		                      : r == 19 ? 0x00FFFFFFu
		                                : 0xFFFFFFFFu;
		std::snprintf(line, sizeof line, "W(%u,0x%X,0x%X)", r, value, mask);
		expected.push_back(line);
	}
	const tTrace tail = {
	    // the engines stopped
	    "W(3,0x1,0x3)", "W(34,0x0,0x1)", "W(34,0x2,0x2)",
	    // the camera file's window and tables, with the outputs low while they load
	    "W(18,0x1E0,0x1FFFF)", "W(10,0x280,0x1FFFF)", "W(2,0xDB60000,0xFFF0000)",
	    "W(4,0x0,0x1FC00)", "W(8,0x0,0x1FFFFF)", "W(4,0x100000,0x100000)", "W(2,0x4000,0x4000)",
	    "CTAB(16,0)", "CTAB(16,256)", "W(8,0x22000000,0xFF000000)", "W(4,0x4,0x100000)",
	    "W(2,0x0,0x4000)", "W(2,0x102,0xFFF0000)", "W(4,0x104,0x1FC00)", "W(8,0x108,0x1FFFFF)",
	    // InterruptEnable(0x8079)
	    "W(5,0xFFFFFFFF,0x1000000)", "W(4,0xFFFFFFFF,0x167)"};
	expected.insert(expected.end(), tail.begin(), tail.end());
	tTrace got;
	for (const std::string &line : trace())
		if (line.starts_with("W(") || line.starts_with("CTAB("))
			got.push_back(line);
	EXPECT_EQ(got, expected);
	EXPECT_TRUE(
	    ZTgen1Logged("cZTVFGDMAQ1::DoApplyCamFile: not master or serial intrpt (0xFFFFFEEF)"));

	// An open serial port's interrupt enable and the overall enable survive the next one.
	tZTm52File cleared = ZTgen1Camera();
	cleared.con[4] = {0xFFFFFFFFu, 0};
	write("cam.m52", cleared);
	ASSERT_EQ(CiCLinit(h_, 8, 0, 0, 1), kCIEnoErr);
	ASSERT_EQ(peek(node_, 4) & 0x110, 0x110u);
	ASSERT_EQ(CiVFGinitialize(h_, nullptr), kCIEnoErr);
	EXPECT_EQ(peek(node_, 4) & 0x110, 0x110u);
	EXPECT_EQ(CiCLterm(h_), kCIEnoErr);
}

TEST_F(Gen1Dma, AnApplicationStopsAtItsFirstFailure)
{
	ASSERT_EQ(bringUp(ZTgen1Camera()), kCIEnoErr);
	tCItypedData *parsed = nullptr;
	ASSERT_EQ(board(h_)->DoParseCamFile(dir_.file("cam.m52").data(), &parsed), kCIEnoErr);
	// Unknown flags: nothing is touched.
	ZTSimRequestLogClear();
	EXPECT_EQ(acq()->DoApplyCamFile(parsed, 1), kCIEinvalidArg);
	EXPECT_EQ(ZTSimRequestLogCount(), 0);
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::DoApplyCamFile(ERR:): unknown init flags 00000001"));
	// A list without CON13 ends after CON12.
	tCItypedData *list = nullptr;
	for (const tCItdpEntry &e : parsed->entry) {
		if (!e.name)
			break;
		if (std::strcmp(e.name, "CON13") != 0) {
			ASSERT_EQ(board(h_)->AddTDP(&list, e.type, e.id, e.name, e.value),
			          kCIEnoErr);
		}
	}
	ZTSimRequestLogClear();
	EXPECT_EQ(acq()->DoApplyCamFile(list, 0), kCIEfailureErr);
	const tTrace all = writes();
	EXPECT_EQ(all.back(), "W(12,0x10C,0xFFFFFFFF)");
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::DoApplyCamFile(ERR:): cannot find 'CON13'"));
	cZTVFG::FreeTDP(list);
	cZTVFG::FreeTDP(parsed);
}

// A process killed while it acquires leaves the board to the next one: the driver stops the
// dead process's acquisition and releases its buffers when it reaps it, so the next process
// initialises (no EBUSY) and acquires.
TEST_F(Gen1Dma, AProcessKilledWhileAcquiringLeavesTheBoardToTheNext)
{
	// Shared opens: this process keeps its first one throughout.
	ASSERT_EQ(bringUp(ZTgen1Camera(), 0, 1), kCIEnoErr);
	int ready[2];
	ASSERT_EQ(pipe(ready), 0);
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		tCIp h = nullptr;
		const bool ok = CiVFGopen(0, 1, &h) == kCIEnoErr &&
		                CiVFGinitialize(h, nullptr) == kCIEnoErr &&
		                CiDrvrBuffConfigure(h, 4, 0, 640, 0, 480) == kCIEnoErr &&
		                CiAqStart(h, 0) == kCIEnoErr && ZTSimEmitFrames(0, 1) == 0;
		(void)!::write(ready[1], ok ? "y" : "n", 1);
		pause(); // killed while acquiring, its descriptors never closed
		_exit(0);
	}
	char ok = 0;
	ASSERT_EQ(read(ready[0], &ok, 1), 1);
	close(ready[0]);
	close(ready[1]);
	ASSERT_EQ(kill(child, SIGKILL), 0);
	ASSERT_EQ(waitpid(child, nullptr, 0), child);
	ASSERT_EQ(ok, 'y');

	tCIp next = open(0, 1);
	ASSERT_NE(next, nullptr);
	ASSERT_EQ(CiVFGinitialize(next, nullptr), kCIEnoErr);
	ASSERT_EQ(CiDrvrBuffConfigure(next, 4, 0, 640, 0, 480), kCIEnoErr);
	tCIU32 count = 0;
	tCIU8 **frames = nullptr;
	ASSERT_EQ(CiMapFrameBuffers(next, 0, &count, &frames), kCIEnoErr);
	ASSERT_EQ(CiAqStart(next, 0), kCIEnoErr);
	ASSERT_EQ(ZTSimEmitFrames(0, 2), 0);
	for (tCIU32 expected = 0; expected < 2; ++expected) {
		tCIU32 id = 99;
		tCIU8 *frame = nullptr;
		ASSERT_EQ(CiGetOldestNotDeliveredFrame(next, &id, &frame), kCIEnoErr);
		EXPECT_EQ(id, expected);
		EXPECT_EQ(ZTSimCheckFrame(frame, 640 * 480, nullptr), 0);
	}
	EXPECT_EQ(CiAqAbort(next), kCIEnoErr);
}

// The recovery an application makes after an overrun (the most recent frame, then delivery from
// the one after it) takes wherever the driver's count stands: past the ring, or below the next
// frame to deliver, as a driver count that ran backwards left it. A count below the next frame
// is frames still to come, never an overrun; before, it read as a backlog of 2^32 frames and
// every wait after the recovery answered an overrun again.
TEST_F(Gen1Dma, TheRecoveryFromAnOverrunTakesWhereverTheCountStands)
{
	ASSERT_EQ(bringUp(ZTgen1Camera()), kCIEnoErr);
	ASSERT_EQ(CiDrvrBuffConfigure(h_, 4, 0, 640, 0, 480), kCIEnoErr);
	tCIU32 count = 0;
	tCIU8 **frames = nullptr;
	ASSERT_EQ(CiMapFrameBuffers(h_, 0, &count, &frames), kCIEnoErr);
	ASSERT_EQ(CiAqStart(h_, 0), kCIEnoErr);
	auto recover = [&]() {
		tCIU32 id = 0;
		tCIU8 *frame = nullptr;
		ASSERT_EQ(CiGetMostRecentFrame(h_, &id, &frame), kCIEnoErr);
		ASSERT_EQ(CiResetDelivered(h_, id + 1), kCIEnoErr);
		EXPECT_EQ(CiWaitNextUndeliveredFrame(h_, 0), kCIEtimeoutErr) << "nothing new yet";
		ASSERT_EQ(ZTSimEmitFrames(0, 1), 0);
		ASSERT_EQ(CiWaitNextUndeliveredFrame(h_, 0), kCIEnoErr);
		tCIU32 next = 0, pattern = 0;
		ASSERT_EQ(CiGetOldestNotDeliveredFrame(h_, &next, &frame), kCIEnoErr);
		EXPECT_EQ(next, id + 1);
		EXPECT_EQ(ZTSimCheckFrame(frame, kFrame, &pattern), 0);
		EXPECT_EQ(pattern, next);
	};
	ASSERT_EQ(ZTSimEmitFrames(0, 6), 0); // six frames into four buffers
	EXPECT_EQ(CiWaitNextUndeliveredFrame(h_, 0), kCIEdmaOverrunErr);
	recover();
	// The driver's count falls three below the next frame.
	for (unsigned counter : {kZTicQuad, kZTicEOF})
		ASSERT_EQ(ZTSimSetCounter(0, counter, 4), 0);
	EXPECT_EQ(CiWaitNextUndeliveredFrame(h_, 0), kCIEtimeoutErr);
	tCIU32 id = 0;
	tCIU8 *frame = nullptr;
	EXPECT_EQ(CiGetOldestNotDeliveredFrame(h_, &id, &frame), kCIEnoNewData);
	recover();
	EXPECT_EQ(CiAqAbort(h_), kCIEnoErr);
}

// The user buffer gone while a board acquires (the driver's setup level 3): the abort still
// ends the acquisition and reports the lost buffers once; a later abort, the set-up after it,
// from the same handle or from a new open, and its frames go as on a board that never lost
// them. Before, every abort answered kCIEuserDMAerr and left the driver acquiring, so every
// set-up answered EBUSY.
TEST_F(Gen1Dma, AnAbortEndsAnAcquisitionWhoseBuffersAreGone)
{
	const std::vector<ZTgen1Samples::tCamera> &cameras = ZTgen1Samples::cameras();
	for (unsigned node = 0; node < 3; ++node) { // Pilar, PilarDIF, Tessel
		SCOPED_TRACE(cameras[node].file);
		restart();
		ASSERT_EQ(bringUp(ZTgen1Samples::cameraFile(cameras[node]), node), kCIEnoErr);
		auto acquire = [&]() {
			ASSERT_EQ(CiDrvrBuffConfigure(h_, 4, 0, 0, 0, 0), kCIEnoErr);
			tCIU32 count = 0, bits = 0, x = 0, width = 0, y = 0, height = 0, stride = 0;
			ASSERT_EQ(CiBufferInterrogate(h_, &count, &bits, &x, &width, &y, &height,
			                              &stride),
			          kCIEnoErr);
			tCIU8 **frames = nullptr;
			ASSERT_EQ(CiMapFrameBuffers(h_, 0, &count, &frames), kCIEnoErr);
			ASSERT_EQ(CiAqStart(h_, 0), kCIEnoErr);
			ASSERT_EQ(ZTSimEmitFrames(node, 2), 0);
			for (tCIU32 expected = 0; expected < 2; ++expected) {
				tCIU32 id = 99, pattern = 99;
				tCIU8 *frame = nullptr;
				ASSERT_EQ(CiGetOldestNotDeliveredFrame(h_, &id, &frame), kCIEnoErr);
				EXPECT_EQ(id, expected);
				EXPECT_EQ(
				    ZTSimCheckFrame(frame, uint64_t(stride) * height, &pattern), 0);
				EXPECT_EQ(pattern, expected);
			}
		};
		acquire();
		ASSERT_EQ(ZTSimUserBufferGone(node), 0);
		EXPECT_EQ(CiAqAbort(h_), kCIEuserDMAerr);
		EXPECT_EQ(stateWord() & kZTstateMask, 1u);
		EXPECT_EQ(CiAqAbort(h_), kCIEnoErr); // reported once
		EXPECT_EQ(CiUnmapFrameBuffers(h_), kCIEnoErr);
		acquire();
		EXPECT_EQ(CiAqAbort(h_), kCIEnoErr);
		EXPECT_EQ(CiUnmapFrameBuffers(h_), kCIEnoErr);

		// Again, and the next set-up from a new open.
		acquire();
		ASSERT_EQ(ZTSimUserBufferGone(node), 0);
		EXPECT_EQ(CiAqAbort(h_), kCIEuserDMAerr);
		EXPECT_EQ(CiVFGclose(h_), kCIEnoErr);
		opened_.erase(std::remove(opened_.begin(), opened_.end(), h_), opened_.end());
		h_ = open(node, 3);
		ASSERT_NE(h_, nullptr);
		ZTSimSetFramePeriod(node, 0);
		ASSERT_EQ(CiVFGinitialize(h_, nullptr), kCIEnoErr);
		acquire();
		EXPECT_EQ(CiAqAbort(h_), kCIEnoErr);
		EXPECT_EQ(CiUnmapFrameBuffers(h_), kCIEnoErr);
	}
}

// Fresh starts of a Tessel at its camera's own rate (1280 x 1024 x 12 at 100 frames a second):
// the first frames come one by one from frame 0, none overrun. In virtual time, so that a busy
// machine keeping the test from its frames for longer than the ring holds (80 ms) is no
// overrun. That the buffers are backed before the first frame is due is the simulator's test
// (SimFrames.TheBuffersAreBackedBeforeTheFirstFrame); what the first frames cost in real time
// beside the later ones, bench/scale's.
TEST_F(Gen1Dma, FreshTesselStartsTakeTheirFirstFramesWithoutAnOverrun)
{
	tZTm52File tessel;
	for (const ZTgen1Samples::tCamera &c : ZTgen1Samples::cameras())
		if (std::strcmp(c.file, "Tessel1280x1024x12.m52") == 0)
			tessel = ZTgen1Samples::cameraFile(c);
	for (int start = 0; start < 20; ++start) {
		SCOPED_TRACE("start " + std::to_string(start));
		restart();
		ASSERT_EQ(ZTSimUseVirtualTime(1), 0);
		ASSERT_EQ(bringUp(tessel, 2), kCIEnoErr);
		ASSERT_EQ(ZTSimSetFramePeriod(2, 10000000), 0);
		ASSERT_EQ(CiDrvrBuffConfigure(h_, 8, 0, 0, 0, 0), kCIEnoErr);
		tCIU32 count = 0;
		tCIU8 **frames = nullptr;
		ASSERT_EQ(CiMapFrameBuffers(h_, 0, &count, &frames), kCIEnoErr);
		ASSERT_EQ(CiAqStart(h_, 0), kCIEnoErr);
		for (tCIU32 expected = 0; expected < 3; ++expected) {
			ASSERT_EQ(CiWaitNextUndeliveredFrame(h_, 2000), kCIEnoErr);
			tCIU32 id = 99;
			tCIU8 *frame = nullptr;
			ASSERT_EQ(CiGetOldestNotDeliveredFrame(h_, &id, &frame), kCIEnoErr);
			EXPECT_EQ(id, expected);
		}
		EXPECT_EQ(CiAqAbort(h_), kCIEnoErr);
		EXPECT_EQ(CiUnmapFrameBuffers(h_), kCIEnoErr);
	}
	ZTSimUseVirtualTime(0);
}

TEST_F(Gen1Dma, TheLineScanFlagFollowsTheCurrentCameraFile)
{
	// A line-scan file, then an area-scan file: the area-scan window start.
	ASSERT_EQ(bringUp(camera(0, kVAW, 0)), kCIEnoErr);
	write("cam.m52", camera());
	ASSERT_EQ(CiVFGinitialize(h_, nullptr), kCIEnoErr);
	ZTSimRequestLogClear();
	ASSERT_EQ(CiDrvrBuffConfigure(h_, 2, 0, 320, 10, 240), kCIEnoErr);
	EXPECT_TRUE(wrote("W(1,0x40,0x1C0)"));
	EXPECT_EQ(pulses(table(256)), std::vector<uint32_t>{0x800A});
}

TEST_F(Gen1Dma, TheInquiryAnswersFromTheCameraFile)
{
	tZTm52File f = camera();
	f.format = 19;
	f.con[10] = {0x7C3FFFFFu, 640 | 19u << 17};
	h_ = open(0, 3);
	ASSERT_NE(h_, nullptr);
	// Nothing loaded: the applied-state keys need no camera list.
	tCIU32 answer = 7;
	EXPECT_EQ(CiCamFileInquire(h_, 4096, &answer), kCIEnoErr);
	EXPECT_EQ(answer, 0u);
	EXPECT_EQ(CiCamFileInquire(h_, 4097, &answer), kCIEcfgNotLoaded);
	EXPECT_EQ(CiCamFileInquire(h_, 0, &answer), kCIEnotConfigured);
	restart();
	ASSERT_EQ(bringUp(f), kCIEnoErr);
	const struct {
		tCIU32 key, answer, defaultAnswer;
	} keys[] = {
	    {0, 8, 0},   {1, 0, 0},  {2, 0, 0},    {3, 640, 0},  {4, 0, 0},
	    {5, 480, 0}, {6, 19, 0}, {7, 1000, 0}, {8, 0, 0},    {9, 0xFFFFFFFFu, 0xFFFFFFFFu},
	    {10, 0, 0},  {11, 0, 0}, {4096, 1, 0}, {4097, 1, 0},
	};
	for (const auto &k : keys) {
		SCOPED_TRACE(k.key);
		answer = 7;
		EXPECT_EQ(CiCamFileInquire(h_, k.key, &answer), kCIEnoErr);
		EXPECT_EQ(answer, k.answer);
		answer = 7;
		EXPECT_EQ(CiCamFileInquire(h_, k.key | 0x80000000u, &answer), kCIEnoErr);
		EXPECT_EQ(answer, k.defaultAnswer);
	}
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::CamFileInquire: 0x00000003 (XSIZE) is 0x00000280"));
	EXPECT_EQ(CiCamFileInquire(h_, 12, &answer), kCIErangeErr);
	EXPECT_EQ(CiCamFileInquire(h_, 0, nullptr), kCIEnullArg);
	// A list given without an entry the key needs.
	tCItypedData *list = nullptr;
	const tCIU32 bits = 8;
	ASSERT_EQ(board(h_)->AddTDP(&list, kCItdpU32, 0, "PIXBITDEPTH", &bits), kCIEnoErr);
	EXPECT_EQ(acq()->CamFileInquire(list, 3, &answer, 0), kCIEfailureErr);
	EXPECT_EQ(acq()->CamFileInquire(list, 0, &answer, 0), kCIEnoErr);
	cZTVFG::FreeTDP(list);
}

// ---- Frames end to end ----

TEST_F(Gen1Dma, FramesOfEachMemoryKindArriveInTheProgrammedWindow)
{
	constexpr tCIU32 kX = 64, kW = 320, kY = 10, kH = 240, kFrames = 4;
	constexpr uint64_t kBytes = uint64_t(kW) * kH;
	constexpr uint64_t kSpacing = (kBytes + 4095) / 4096 * 4096; // user frames by mapping unit
	std::vector<uint8_t> memory(kFrames * kSpacing + 8192);
	uint8_t *aligned = memory.data() + (4096 - uintptr_t(memory.data()) % 4096) % 4096;
	std::vector<tCISGentry> list;
	for (tCIU32 k = 0; k < 2 * kFrames; ++k)
		list.push_back({uint64_t(uintptr_t(aligned + k * kBytes / 2)), kBytes / 2});

	enum tKind { kDriver, kUser, kSG };
	for (tKind kind : {kDriver, kUser, kSG}) {
		SCOPED_TRACE(kind);
		restart();
		ASSERT_EQ(bringUp(camera()), kCIEnoErr);
		std::fill(memory.begin(), memory.end(), 0);
		tCIU8 **frames = nullptr;
		tCIU32 count = 0;
		switch (kind) {
		case kDriver:
			ASSERT_EQ(CiDrvrBuffConfigure(h_, kFrames, kX, kW, kY, kH), kCIEnoErr);
			break;
		case kUser:
			ASSERT_EQ(CiUserBuffConfigure(h_, kFrames, aligned, kFrames * kSpacing, kX,
			                              kW, kY, kH),
			          kCIEnoErr);
			break;
		case kSG:
			ASSERT_EQ(CiUserBuffConfigureSG(h_, tCIU32(list.size()), list.data(), kX,
			                                kW, kY, kH),
			          kCIEnoErr);
			break;
		}
		ASSERT_EQ(CiMapFrameBuffers(h_, 0, &count, &frames), kCIEnoErr);
		ASSERT_EQ(CiAqStart(h_, 0), kCIEnoErr);
		ASSERT_EQ(ZTSimEmitFrames(node_, 3), 0);
		for (tCIU32 n = 0; n < 3; ++n) {
			ASSERT_EQ(CiWaitNextUndeliveredFrame(h_, 1000), kCIEnoErr);
			tCIU32 id = 99;
			tCIU8 *frame = nullptr;
			ASSERT_EQ(CiGetOldestNotDeliveredFrame(h_, &id, &frame), kCIEnoErr);
			EXPECT_EQ(id, n);
			const uint8_t *pixels = kind == kDriver ? frame
			                        : kind == kUser
			                            ? aligned + (id % kFrames) * kSpacing
			                            : aligned + (id % kFrames) * kBytes;
			tCIU32 checked = 99;
			EXPECT_EQ(ZTSimCheckFrame(pixels, kBytes, &checked), 0);
			EXPECT_EQ(checked, id);
		}
		// A wrong ALPF written behind the library's back: the board refuses the next frame.
		poke(node_, 18, kH - 1, 0x1FFFF);
		ASSERT_EQ(ZTSimEmitFrames(node_, 1), 0);
		EXPECT_EQ(eofCount(), 3u);
		EXPECT_EQ(stateWord() & 0xF, 5u);
		EXPECT_STREQ(ZTSimGen1LastRefusal(node_), "lines");
		CiAqAbort(h_);
	}
}

TEST_F(Gen1Dma, TheBoardRefusesARecordItsRegistersDoNotDescribe)
{
	const struct {
		const char *name;
		uint32_t reg, value, mask;
		const char *refusal;
	} cases[] = {
	    {"ACPL", 10, 319, 0x1FFFF, "width"},
	    {"FORMAT of 2 ppc", 10, 1u << 17, 0x3E0000, "width"},
	    {"ALPF", 18, 241, 0x1FFFF, "lines"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		restart();
		ASSERT_EQ(bringUp(camera()), kCIEnoErr);
		ASSERT_EQ(CiDrvrBuffConfigure(h_, 2, 0, 320, 0, 240), kCIEnoErr);
		ASSERT_EQ(CiAqStart(h_, 0), kCIEnoErr);
		poke(node_, c.reg, c.value, c.mask);
		ASSERT_EQ(ZTSimEmitFrames(node_, 1), 0);
		EXPECT_EQ(eofCount(), 0u);
		EXPECT_EQ(stateWord() & 0xF, 5u);
		EXPECT_STREQ(ZTSimGen1LastRefusal(node_), c.refusal);
	}
	// A camera smaller than the window.
	restart();
	ASSERT_EQ(bringUp(camera()), kCIEnoErr);
	ASSERT_EQ(ZTSimGen1SetCamera(node_, 320, 240, 8, 0), 0);
	ASSERT_EQ(CiDrvrBuffConfigure(h_, 2, 0, 320, 10, 240), kCIEnoErr);
	ASSERT_EQ(CiAqStart(h_, 0), kCIEnoErr);
	ASSERT_EQ(ZTSimEmitFrames(node_, 1), 0);
	EXPECT_STREQ(ZTSimGen1LastRefusal(node_), "camera");
}

// The region-of-interest entries write through an open of their own: the application's open
// holds no exclusive write, which would refuse them.
TEST_F(Gen1Dma, TheRegionOfInterestOperationsMoveTheWindow)
{
	ASSERT_EQ(bringUp(camera(), 0, 1), kCIEnoErr);
	ASSERT_EQ(CiConfigROI(node_, 64, 320, 10, 240), kCIEnoErr);
	EXPECT_EQ(pulses(table(0)), std::vector<uint32_t>{0x2008});
	EXPECT_EQ(pulses(table(256)), std::vector<uint32_t>{0x800A});
	tZTsimDMASetup s = setup();
	EXPECT_EQ(std::vector<uint32_t>(s.record, s.record + 7),
	          (std::vector<uint32_t>{2, 8, 1, 320, 240, 64, 10}));
	tCIU32 count = 0;
	tCIU8 **frames = nullptr;
	ASSERT_EQ(CiMapFrameBuffers(h_, 0, &count, &frames), kCIEnoErr);
	ASSERT_EQ(ZTSimEmitFrames(node_, 1), 0);
	ASSERT_EQ(CiWaitNextUndeliveredFrame(h_, 1000), kCIEnoErr);
	tCIU32 id = 99;
	tCIU8 *frame = nullptr;
	ASSERT_EQ(CiGetOldestNotDeliveredFrame(h_, &id, &frame), kCIEnoErr);
	EXPECT_EQ(ZTSimCheckFrame(frame, 320 * 240, &id), 0);
	ASSERT_EQ(CiUnmapFrameBuffers(h_), kCIEnoErr);

	// ConfigROI2: its frame count, buffer mode 1, and a start prepared but not given.
	ASSERT_EQ(CiConfigROI2(node_, 6, 0, 640, 100, 200), kCIEnoErr);
	s = setup();
	EXPECT_EQ(std::vector<uint32_t>(s.record, s.record + 7),
	          (std::vector<uint32_t>{6, 8, 1, 640, 200, 0, 100}));
	EXPECT_EQ(pulses(table(0)), std::vector<uint32_t>{0});
	EXPECT_EQ(pulses(table(256)), std::vector<uint32_t>{0x8064});
	tCIU32 mode = 9;
	EXPECT_EQ(CiGetBufferMode(h_, &mode), kCIEnoErr);
	EXPECT_EQ(mode, 1u);
	EXPECT_LE((peek(node_, 3) >> 2) & 3, 1u) << "AQSTAT: not started";
}

TEST_F(Gen1Dma, WiderPixelsAreShiftedToEightBitsForARegion)
{
	tZTm52File f = camera();
	f.pixBitDepth = 10;
	ASSERT_EQ(bringUp(f, 0, 1), kCIEnoErr);
	ZTSimRequestLogClear();
	ASSERT_EQ(CiConfigROI(node_, 0, 320, 0, 240), kCIEnoErr);
	EXPECT_TRUE(wrote("W(14,0x20000,0x1F0000)"));
	EXPECT_TRUE(wrote("W(10,0x80000000,0x80000000)"));
}

} // namespace
