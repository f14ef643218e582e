// Video format of the engine: format codes and names, the tap checks, and the Camera Link mode,
// channels and tap tables the pixel router loads into the simulated board.
#include <gtest/gtest.h>

#include <cerrno>

#include "ZTorvikFixture.h"

namespace
{

// Checks what applying a camera's format list leaves on a simulated board: the return code, the
// stored format code, the pushed messages, the fields of registers 452 and 460, and the tap
// tables. The tests fill the global camera, open a board on it, read the camera info, build a list
// and hand it to DoApplyCamFmt. The results are then read back from the simulator rather than from
// the board object alone. The last tests go one step further and capture frames, so that the
// tables are judged by the picture they produce.
constexpr uint32_t kWidth = 640;

// A camera list with a format name and, for "Custom", its manual taps.
struct tListItem {
	const char *name;
	// Selects which of the next two fields is used: true passes value as a string, false passes
	// number as a 32-bit integer. The other one is ignored, so rows leave it 0 or nullptr.
	bool text;
	const char *value;
	int32_t number;
};

} // namespace

class VideoFormat : public cOrvikTest
{
protected:
	// The camera is filled in before the board opens and reads its info, since later steps depend
	// on width, depth and option. The result is null if opening fails, so callers assert on it
	// before use.
	cTestOrvik *withCamera(uint32_t bits, uint32_t option, int32_t packed = 0)
	{
		gCamera.width = kWidth;
		gCamera.bits = bits;
		gCamera.option = option;
		gCamera.packed = packed;
		cTestOrvik *board = open(kNode, 1);
		if (board) {
			EXPECT_EQ(board->DoGetCamInfo(nullptr), kCIEnoErr);
		}
		return board;
	}
	// Starts from a null list that AddTDP extends through the pointer, with ids counting up from 0
	// in item order. The caller owns the result and releases it with FreeTDP.
	tCItypedData *list(cTestOrvik *board, const std::vector<tListItem> &items)
	{
		tCItypedData *l = nullptr;
		tCIU32 id = 0;
		for (const tListItem &i : items) {
			const void *value = i.text ? static_cast<const void *>(i.value) : &i.number;
			EXPECT_EQ(
			    board->AddTDP(&l, i.text ? kCItdpStrz : kCItdpU32, id++, i.name, value),
			    0);
		}
		return l;
	}
	// Reads one element per tap from the simulator; the tests use type 2 for the starts and type 3
	// for the steps. A failed read is recorded but does not end the loop, so the vector still has
	// the requested length.
	std::vector<int32_t> tapTable(uint32_t type, int32_t taps)
	{
		std::vector<int32_t> out;
		for (int32_t t = 0; t < taps; ++t) {
			int32_t v = 0;
			EXPECT_EQ(ZTSimOrvikTapElement(kNode, type, uint32_t(t), 0, 0, &v), 0);
			out.push_back(v);
		}
		return out;
	}
	// The mode is in bits 12 to 14 of register 452 and the channels in bits 4 to 6: a value of
	// 0x4070 gives mode 4 and channels 7.
	uint32_t clMode() { return (reg(452) >> 12) & 0x7; }
	uint32_t clChannels() { return (reg(452) >> 4) & 0x7; }
	uint32_t tapOutput16() { return reg(460) >> 31; }
	// Defined after zoneStarts, which its rows need, and shared with the Mark II fixture derived
	// from this class.
	void expectFramesThroughTheLoadedTables();
};

TEST_F(VideoFormat, FormatsLoadTheirModeChannelsAndTapTables)
{
	const int32_t w = int32_t(kWidth);
	// Starts and steps count components, not pixels. At 24 bits "1X-1Y" becomes three taps
	// starting at 0, 1 and 2 with step 3. At width 640 the second tap of "2XE-1Y" starts at 639
	// and runs backwards, and the pairs of "4X2-1Y" start 3 * 640 / 4 = 480 apart. The lower-case
	// row must give the same result as its upper-case twin.
	const struct {
		const char *format;
		uint32_t bits, option;
		int32_t code;
		// Of these rows, those with 10 and 12 bits expect output16 to be 1, those with 8 and 24
		// bits expect 0.
		uint32_t mode, channels, output16;
		std::vector<int32_t> start, step;
	} rows[] = {
	    {"2XE-1Y", 8, 0, 6, 0, 1, 0, {0, w - 1}, {1, -1}},
	    {"2xe-1y", 8, 0, 6, 0, 1, 0, {0, w - 1}, {1, -1}},
	    {"1X-1Y", 24, 0, 1, 0, 1, 0, {0, 1, 2}, {3, 3, 3}},
	    {"10X-1Y",
	     8,
	     0,
	     33,
	     3,
	     7,
	     0,
	     {0, w / 10, 2 * w / 10, 3 * w / 10, 4 * w / 10, 5 * w / 10, 6 * w / 10, 7 * w / 10,
	      8 * w / 10, 9 * w / 10},
	     {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
	    {"1X8-1Y", 10, 0, 25, 4, 7, 1, {0, 1, 2, 3, 4, 5, 6, 7}, {8, 8, 8, 8, 8, 8, 8, 8}},
	    // Components are not multiplied in with FormatIgnore; the router's width still is.
	    {"4X2-1Y",
	     24,
	     4,
	     27,
	     0,
	     7,
	     0,
	     {0, 1, 3 * w / 4, 3 * w / 4 + 1, 6 * w / 4, 6 * w / 4 + 1, 9 * w / 4, 9 * w / 4 + 1},
	     {2, 2, 2, 2, 2, 2, 2, 2}},
	    {"2X2-1Y", 8, 0, 13, 0, 3, 0, {0, 1, w / 2, w / 2 + 1}, {2, 2, 2, 2}},
	    {"1X2-1Y", 12, 0, 4, 1, 1, 1, {0, 1}, {2, 2}},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(testing::Message() << r.format << " at " << r.bits);
		cTestOrvik *board = withCamera(r.bits, r.option);
		ASSERT_NE(board, nullptr);
		tCItypedData *l = list(board, {{"format", true, r.format, 0}});
		EXPECT_EQ(board->DoApplyCamFmt(l), kCIEnoErr);
		EXPECT_EQ(board->FormatCode(), r.code);
		EXPECT_EQ(clMode(), r.mode);
		EXPECT_EQ(clChannels(), r.channels);
		EXPECT_EQ(tapOutput16(), r.output16);
		// The expected vector's size sets how many taps are read, so entries beyond it are not
		// compared here.
		EXPECT_EQ(tapTable(2, int32_t(r.start.size())), r.start);
		EXPECT_EQ(tapTable(3, int32_t(r.step.size())), r.step);
		EXPECT_EQ(reg(460) & (1u << 20), 0u) << "Mark I boards have no extended tables";
		cZTVFG::FreeTDP(l);
		close(board);
	}
}

TEST_F(VideoFormat, RefusedFormatsKeepTheCodeAndLoadNothing)
{
	// The code column tells how far each list got. A format that was recognised stays stored
	// although it is refused, such as 27 for "4X2-1Y", while a missing or unknown name leaves 1.
	// In the first row 8 taps times 3 components make the 24 of the message.
	const struct {
		const char *what;
		std::vector<tListItem> items;
		uint32_t bits, option;
		int32_t packed;
		tCIRC expected;
		int32_t code;
		const char *message;
	} rows[] = {
	    {"too many taps",
	     {{"format", true, "4X2-1Y", 0}},
	     24,
	     0,
	     0,
	     kCIEfailureErr,
	     27,
	     "cZTVFGDMAQ2::DoApplyCamFmt(ERR:): 24 ntaps is too much"},
	    {"no mode for 9 bits",
	     {{"format", true, "1X-1Y", 0}},
	     9,
	     0,
	     0,
	     kCIEfailureErr,
	     1,
	     "cZTVFGDMAQ2::DoApplyCamFmt(ERR:): no 9 bpp, 1 ntaps"},
	    {"packed",
	     {{"format", true, "2XE-1Y", 0}},
	     10,
	     0,
	     1,
	     kCIEnotSupported,
	     6,
	     "cZTVFGDMAQ2::DoApplyCamFmt(ERR:): no packed here"},
	    {"no format",
	     {{"model", true, "x", 0}},
	     8,
	     0,
	     0,
	     kCIEfailureErr,
	     1,
	     "cZTVFGDMAQ2::DoApplyCamFmt(ERR:): cannot get format"},
	    {"unknown name",
	     {{"format", true, "5X-1Y", 0}},
	     8,
	     0,
	     0,
	     kCIEfailureErr,
	     1,
	     "cZTVFGDMAQ2::FspFromFmtStr(ERR:): no 5X-1Y"},
	    {"custom without taps",
	     {{"mode_format", true, "Custom", 0}},
	     8,
	     0,
	     0,
	     kCIEfailureErr,
	     34,
	     "cZTVFGDMAQ2::DoApplyCamFmt(ERR:): custom fmt and no manTap"},
	    // Eleven taps do not fit the ten of the board: refused before any is read.
	    {"eleven manual taps",
	     {{"mode_format", true, "Custom", 0}, {"MANUAL_TAP_COUNT", false, nullptr, 11}},
	     8,
	     0,
	     0,
	     kCIEfailureErr,
	     34,
	     "cZTVFGDMAQ2::DoApplyCamFmt(ERR:): 11 manTap is too much"},
	    {"a step missing",
	     {{"mode_format", true, "Custom", 0},
	      {"MANUAL_TAP_COUNT", false, nullptr, 2},
	      {"MT_START_0000", false, nullptr, 0},
	      {"MT_STEP_0000", false, nullptr, 2},
	      {"MT_START_0001", false, nullptr, 1}},
	     8,
	     0,
	     0,
	     kCIEfailureErr,
	     34,
	     "cZTVFGDMAQ2::DoApplyCamFmt(ERR:): no 1 step of 2"},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		cTestOrvik *board = withCamera(r.bits, r.option, r.packed);
		ASSERT_NE(board, nullptr);
		tCItypedData *l = list(board, r.items);
		// Marked right before the call, so that the messages and register writes checked below are
		// those of DoApplyCamFmt and not of opening the board.
		mark();
		EXPECT_EQ(board->DoApplyCamFmt(l), r.expected);
		EXPECT_EQ(board->FormatCode(), r.code);
		EXPECT_TRUE(pushed(r.message));
		EXPECT_TRUE(registerWrites().empty()) << "no table written";
		cZTVFG::FreeTDP(l);
		close(board);
	}
}

TEST_F(VideoFormat, CustomTapsOfTheAppliedListReachTheRouterAsGiven)
{
	cTestOrvik *board = withCamera(8, 0);
	ASSERT_NE(board, nullptr);
	// Both format keys are present on purpose: "mode_format" must win over "format", and its value
	// is accepted in lower case.
	tCItypedData *l = list(board, {{"format", true, "2XE-1Y", 0},
	                               {"mode_format", true, "custom", 0},
	                               {"MANUAL_TAP_COUNT", false, nullptr, 2},
	                               {"MT_START_0000", false, nullptr, 0},
	                               {"MT_STEP_0000", false, nullptr, 2},
	                               {"MT_START_0001", false, nullptr, 1},
	                               {"MT_STEP_0001", false, nullptr, 2}});
	EXPECT_EQ(board->DoApplyCamFmt(l), kCIEnoErr);
	EXPECT_EQ(board->FormatCode(), 34) << "the mode's format wins";
	EXPECT_EQ(board->BitDepthOption(), 2u);
	// Three elements are read for two taps; the third must be 0 in both tables.
	EXPECT_EQ(tapTable(2, 3), (std::vector<int32_t>{0, 1, 0}));
	EXPECT_EQ(tapTable(3, 3), (std::vector<int32_t>{2, 2, 0}));
	cZTVFG::FreeTDP(l);
}

TEST_F(VideoFormat, MarkTwoBoardsGetTheExtendedTables)
{
	ASSERT_EQ(ZTSimOrvikSetMark(kNode, 2), 0);
	cTestOrvik *board = withCamera(8, 0);
	ASSERT_NE(board, nullptr);
	tCItypedData *l = list(board, {{"format", true, "2X-1Y", 0}});
	EXPECT_EQ(board->DoApplyCamFmt(l), kCIEnoErr);
	EXPECT_EQ(reg(460) & (1u << 20), 1u << 20);
	// Two equal zones of 640 pixels start at 0 and 320.
	EXPECT_EQ(tapTable(2, 2), (std::vector<int32_t>{0, int32_t(kWidth / 2)}));
	// Every route group has its clock count.
	for (uint32_t group = 0; group < 8; ++group) {
		// Starts at 0, so a group whose count was not delivered fails the comparison as well.
		int32_t clocks = 0;
		EXPECT_EQ(ZTSimOrvikTapElement(kNode, 4, 0, group, 0, &clocks), 0);
		EXPECT_GT(clocks, 0) << group;
	}
	cZTVFG::FreeTDP(l);
}

TEST_F(VideoFormat, CoaXPressKindsStopAfterTheChecks)
{
	cTestOrvik *board = withCamera(8, 0);
	ASSERT_NE(board, nullptr);
	tCItypedData *l = list(board, {{"format", true, "2XE-1Y", 0}});
	mark();
	// The kind is changed on the handle of an already open board, so only DoApplyCamFmt sees the
	// difference. Kind 7 still stores the format code and succeeds without a router, while kind 4
	// is refused.
	board->GetCIP()->kind = 7;
	EXPECT_EQ(board->DoApplyCamFmt(l), kCIEnoErr);
	EXPECT_EQ(board->FormatCode(), 6);
	EXPECT_TRUE(pushed("cZTVFGDMAQ2::DoApplyCamFmt: no pixel router here"));
	board->GetCIP()->kind = 4;
	EXPECT_EQ(board->DoApplyCamFmt(l), kCIEbadFileFormat);
	EXPECT_TRUE(pushed("cZTVFGDMAQ2::DoApplyCamFmt(ERR:): 4 classIndex"));
	board->GetCIP()->kind = 10;
	// The mark was set before the first call, so this covers both kinds.
	EXPECT_TRUE(registerWrites().empty());
	cZTVFG::FreeTDP(l);
}

TEST(FormatNames, CodesNameTheFirstRowOfTheirCode)
{
	// Code 1 belongs to "1X-1Y" too, as the first test shows, but the lookup returns the earlier
	// row. Codes without a row, and those out of range, give null rather than an empty string.
	EXPECT_STREQ(CiFmtStr(1), "Standard");
	EXPECT_EQ(CiFmtStr(2), nullptr);
	EXPECT_EQ(CiFmtStr(3), nullptr);
	EXPECT_STREQ(CiFmtStr(6), "2XE-1Y");
	EXPECT_STREQ(CiFmtStr(31), "2X2E-2YE");
	EXPECT_STREQ(CiFmtStr(34), "Custom");
	EXPECT_EQ(CiFmtStr(35), nullptr);
	EXPECT_EQ(CiFmtStr(-1), nullptr);
	int rows = 0;
	// The table ends at a row with a null name, which is not counted. Adding a format changes the
	// total expected below.
	for (const tFmtSpec *row = cZTVFGDMAQ2::sGn2FmtMap; row->name; ++row)
		++rows;
	EXPECT_EQ(rows, 34);
}

namespace
{

// The starts of `taps` taps over equal zones of `width` components read left to right.
std::vector<int32_t> zoneStarts(int32_t width, int32_t taps)
{
	std::vector<int32_t> out;
	// Multiplies before dividing, so a remainder is spread over the zones. Ten taps over 1280 give
	// 0, 128, 256 and so on up to 1152.
	for (int32_t t = 0; t < taps; ++t)
		out.push_back(t * width / taps);
	return out;
}

} // namespace

// The board stores each tap's pixels where its loaded tables say: the tables the format gives
// rebuild the camera's picture, and those of another format do not.
void VideoFormat::expectFramesThroughTheLoadedTables()
{
	const int32_t w = int32_t(kWidth);
	// Items and option describe the board's side, start and step the camera's, and the two must
	// agree. The wrong pair must not: where the colour rows keep the format "1X-1Y", only the
	// option differs, which exchanges the component order.
	const struct {
		const char *what;
		uint32_t bits, width, option;
		std::vector<tListItem> items;
		std::vector<int32_t> start, step; // how the camera sends its lines
		uint32_t wrongOption;
		const char *wrongFormat;
	} rows[] = {
	    {"one tap", 8, kWidth, 0, {{"format", true, "1X-1Y", 0}}, {0}, {1}, 0, "2XM-1Y"},
	    {"two taps from the ends",
	     8,
	     kWidth,
	     0,
	     {{"format", true, "2XE-1Y", 0}},
	     {0, w - 1},
	     {1, -1},
	     0,
	     "2X-1Y"},
	    {"ten zones",
	     8,
	     2 * kWidth,
	     0,
	     {{"format", true, "10X-1Y", 0}},
	     zoneStarts(2 * w, 10),
	     std::vector<int32_t>(10, 1),
	     0,
	     "1X10-1Y"},
	    {"12 bits", 12, kWidth, 0, {{"format", true, "1X-1Y", 0}}, {0}, {1}, 0, "2XM-1Y"},
	    {"RGB", 24, kWidth, 0, {{"format", true, "1X-1Y", 0}}, {0, 1, 2}, {3, 3, 3}, 1, "1X-1Y"},
	    {"BGR camera, RGBSwap",
	     24,
	     kWidth,
	     1,
	     {{"format", true, "1X-1Y", 0}},
	     {2, 1, 0},
	     {3, 3, 3},
	     0,
	     "1X-1Y"},
	    {"32 bits",
	     32,
	     kWidth,
	     0,
	     {{"format", true, "1X-1Y", 0}},
	     {0, 1, 2, 3},
	     {4, 4, 4, 4},
	     1,
	     "1X-1Y"},
	    {"36 bits", 36, kWidth, 0, {{"format", true, "1X-1Y", 0}}, {0, 1, 2}, {3, 3, 3}, 1,
	     "1X-1Y"},
	    {"custom taps",
	     8,
	     kWidth,
	     0,
	     {{"mode_format", true, "Custom", 0},
	      {"MANUAL_TAP_COUNT", false, nullptr, 4},
	      {"MT_START_0000", false, nullptr, 0},
	      {"MT_STEP_0000", false, nullptr, 4},
	      {"MT_START_0001", false, nullptr, 1},
	      {"MT_STEP_0001", false, nullptr, 4},
	      {"MT_START_0002", false, nullptr, 2},
	      {"MT_STEP_0002", false, nullptr, 4},
	      {"MT_START_0003", false, nullptr, 3},
	      {"MT_STEP_0003", false, nullptr, 4}},
	     {0, 1, 2, 3},
	     {4, 4, 4, 4},
	     0,
	     "4X-1Y"},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		gCamera.height = 24;
		cTestOrvik *board = withCamera(r.bits, r.option);
		ASSERT_NE(board, nullptr);
		// withCamera always sets kWidth, so the row's own width goes in afterwards and the camera
		// is loaded and read again. This matters for the ten zones, which use 1280.
		gCamera.width = r.width;
		ASSERT_TRUE(loadCamera(board));
		ASSERT_EQ(board->DoGetCamInfo(nullptr), kCIEnoErr);
		ASSERT_EQ(ZTSimOrvikSetCameraTaps(kNode, uint32_t(r.start.size()), r.start.data(),
		                                  r.step.data()),
		          0);
		tCIp h = handle(board);
		markApplied(board);
		ASSERT_EQ(CiDrvrBuffConfigure(h, 2, 0, 0, 0, 0), kCIEnoErr);
		tCIU32 count = 0, n = 0, bits = 0, xoff = 0, ppr = 0, yoff = 0, rpf = 0, stride = 0;
		tCIU8 **frames = nullptr;
		ASSERT_EQ(CiMapFrameBuffers(h, 0, &count, &frames), kCIEnoErr);
		// Stride and rows per frame are fetched once per row and give the frame size for all three
		// captures below.
		ASSERT_EQ(CiBufferInterrogate(h, &n, &bits, &xoff, &ppr, &yoff, &rpf, &stride),
		          kCIEnoErr);
		// One frame through the tables of the list applied: 0 or the check's verdict.
		auto captured = [&](const std::vector<tListItem> &items, uint32_t option) {
			// The option must be set before the camera is reloaded and its info read, because the
			// format is applied on top of that.
			gCamera.option = option;
			EXPECT_TRUE(loadCamera(board));
			markApplied(board);
			EXPECT_EQ(board->DoGetCamInfo(nullptr), kCIEnoErr);
			tCItypedData *l = list(board, items);
			EXPECT_EQ(board->DoApplyCamFmt(l), kCIEnoErr);
			cZTVFG::FreeTDP(l);
			EXPECT_EQ(CiAqStart(h, 0), kCIEnoErr);
			EXPECT_EQ(CiWaitNextUndeliveredFrame(h, 1000), kCIEnoErr);
			tCIU32 id = 0;
			tCIU8 *frame = nullptr;
			EXPECT_EQ(CiGetOldestNotDeliveredFrame(h, &id, &frame), kCIEnoErr);
			// A missing frame yields -1, which matches neither 0 nor EILSEQ and so fails either
			// expectation.
			const int verdict =
			    frame ? ZTSimCheckFrame(frame, uint64_t(stride) * rpf, nullptr) : -1;
			// Stops the acquisition so that the next capture loads its tables on an idle board.
			EXPECT_EQ(CiAqAbort(h), kCIEnoErr);
			return verdict;
		};
		EXPECT_EQ(captured(r.items, r.option), 0);
		// Shows that the check can fail at all; the run after it shows that applying the right
		// list replaces the wrong tables completely.
		EXPECT_EQ(captured({{"format", true, r.wrongFormat, 0}}, r.wrongOption), EILSEQ);
		EXPECT_EQ(captured(r.items, r.option), 0) << "the right tables again";
		close(board);
	}
}

TEST_F(VideoFormat, FramesThroughTheLoadedTablesAreTheCamerasPicture)
{
	expectFramesThroughTheLoadedTables();
}

// A Mark II single-link board: the extended tables are enabled, starts and steps still place.
class VideoFormatMarkTwo : public VideoFormat
{
protected:
	std::string boardSet() const override
	{
		return "video8 zentrel board=0 type=6 pci=0x801E fg=0 master=1 "
		       "name=\"ORV-PC2-CL-1xE\"\n";
	}
};

TEST_F(VideoFormatMarkTwo, FramesThroughTheLoadedTablesAreTheCamerasPicture)
{
	// Set once for all rows, since the helper opens and closes a board for each of them.
	ASSERT_EQ(ZTSimOrvikSetMark(kNode, 2), 0);
	expectFramesThroughTheLoadedTables();
	// The helper has closed its last board by now, so this reads what the last applied list left
	// in the simulated register.
	EXPECT_EQ(reg(460) & (1u << 20), 1u << 20);
}
