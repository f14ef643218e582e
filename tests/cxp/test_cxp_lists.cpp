// Camera register lists and the camera's answers to automatic camera-file values.
#include "ZTcxpCameraFixture.h"

#include <set>
#include <string>

#include "board/cxp/ZTciCXPtoPFNC.h"

namespace
{

// These stand in the address half of a pair. A pause takes its value as milliseconds; the other
// two are replaced by an address the camera holds in a pointer register.
constexpr tCIU32 kPause = 0xDEADDEADu, kAutoStart = 0xCEADCEADu, kAutoStop = 0xBEADBEADu;
// Row 14 sits here and each row takes four bytes, so row 17 is at 0x300C and row 20 at 0x3018.
constexpr tCIU32 kPointerBase = 0x3000;

class CXPlists : public cZTcxpCameraTest
{
protected:
	// Keeps log order and drops packets with other commands, so register reads made while a list
	// runs do not disturb the counts and indexes below.
	std::vector<tZTsimCXPPacket> writes()
	{
		std::vector<tZTsimCXPPacket> out;
		for (const tZTsimCXPPacket &p : packets())
			if (p.command == 1)
				out.push_back(p);
		return out;
	}
	// Packet data is big-endian: bytes 00 00 00 03 give 3.
	static uint32_t valueOf(const tZTsimCXPPacket &p)
	{
		return uint32_t(p.data[0]) << 24 | uint32_t(p.data[1]) << 16 |
		       uint32_t(p.data[2]) << 8 | p.data[3];
	}
	// Returns the address stored in the pointer register, not the value behind it; reaching that
	// takes a second access.
	uint32_t pointer(unsigned row)
	{
		uint32_t v = 0;
		EXPECT_EQ(ZTSimCXPPeekRegister(kNode, 0, kPointerBase + 4 * (row - 14), &v), 0);
		return v;
	}
};

TEST_F(CXPlists, PausesAreCappedAtTenSecondsAndWriteNothing)
{
	struct tCase {
		tCIU32 ms;
		// The cap applies to whole seconds and the millisecond remainder is added back: 15000
		// gives 10 + 0, 10500 gives 10 + 0.5, and 0x7FFFFFFF is 2147483647 ms, hence 10 + 0.647.
		double seconds;
	} cases[] = {{250, 0.25}, {15000, 10.0}, {10500, 10.5}, {0x7FFFFFFF, 10.0 + 0.647}};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.ms);
		tCIU32 pairs[] = {kPause, c.ms};
		const double start = now();
		EXPECT_EQ(board_->CXPwriteRegList(0, 1, pairs), kCIEnoErr);
		// A value whose microseconds overflow 32 bits keeps its true fraction.
		EXPECT_NEAR(now() - start, c.seconds, 0.01);
		EXPECT_TRUE(packets().empty());
	}
}

TEST_F(CXPlists, WritesMarkersAndSkippedPairsInOrder)
{
	// Five pairs yield four writes: the pair with address 0 is skipped along with its value 99,
	// and the markers keep their place among the ordinary writes.
	tCIU32 pairs[] = {0x6000, 1, 0, 99, kAutoStart, 1, 0x6004, 2, kAutoStop, 0};
	ASSERT_EQ(board_->CXPwriteRegList(0, 5, pairs), kCIEnoErr);
	const std::vector<tZTsimCXPPacket> w = writes();
	const uint32_t start = pointer(17), stop = pointer(18);
	ASSERT_EQ(w.size(), 4u);
	const uint32_t want[4][2] = {{0x6000, 1}, {start, 1}, {0x6004, 2}, {stop, 0}};
	for (size_t k = 0; k < 4; ++k) {
		EXPECT_EQ(w[k].address, want[k][0]) << k;
		EXPECT_EQ(valueOf(w[k]), want[k][1]) << k;
	}
	// The camera's own registers behind the pointers took the values.
	uint32_t v = 9;
	// Starting v at 9 shows that the 1 came from the camera and not from the initial value.
	EXPECT_EQ(ZTSimCXPPeekRegister(kNode, 0, start, &v), 0);
	EXPECT_EQ(v, 1u);
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPwriteRegList: camera AutoStart").size(), 1u);
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPwriteRegList: camera AutoStop").size(), 1u);
}

TEST_F(CXPlists, AFailedWriteDoesNotEndTheList)
{
	// 0x10 is read-only on the camera: its write is refused, the next one still goes.
	tCIU32 pairs[] = {0x0010, 1, 0x6008, 3};
	// The list reports success even though its first write was refused, so a caller cannot learn
	// of a refused register from this result.
	EXPECT_EQ(board_->CXPwriteRegList(0, 2, pairs), kCIEnoErr);
	const std::vector<tZTsimCXPPacket> w = writes();
	ASSERT_FALSE(w.empty());
	// Only the last write is checked, which leaves open how often the refused one appears in the
	// log.
	EXPECT_EQ(w.back().address, 0x6008u);
	EXPECT_EQ(valueOf(w.back()), 3u);
}

TEST_F(CXPlists, OptionFifteenWaitsAfterOrdinaryWritesOnly)
{
	tCIU32 pairs[] = {0x6000, 1, 0x6004, 2, kPause, 20, 0x6008, 3};
	// The run without the option gives the time to subtract, so that the packets' own duration and
	// the 20 ms pause cancel out.
	const double plain0 = now();
	ASSERT_EQ(board_->CXPwriteRegList(0, 4, pairs), kCIEnoErr);
	const double plain = now() - plain0;
	board_->option(15) = 5;
	ASSERT_EQ(ZTSimCXPPacketLogClear(kNode), 0);
	const double slow0 = now();
	ASSERT_EQ(board_->CXPwriteRegList(0, 4, pairs), kCIEnoErr);
	// Three ordinary writes at 5 ms each add 15 ms; the pause pair adds no wait of its own.
	EXPECT_NEAR(now() - slow0 - plain, 0.015, 0.002);
	// Each wait follows its write: the gaps between the three writes are 5 ms longer.
	const std::vector<tZTsimCXPPacket> w = writes();
	ASSERT_EQ(w.size(), 3u);
	EXPECT_GE(w[1].time - w[0].time, 5000000u);
	// The pause lies between these two writes: 20 ms for it plus 5 ms after the second write.
	EXPECT_GE(w[2].time - w[1].time, 25000000u);
}

TEST_F(CXPlists, WithoutUsualInitOnlyEmptyListsPass)
{
	board_->usualInit = 0;
	tCIU32 pairs[] = {0x6000, 1};
	struct tCase {
		tCIU32 count;
		tCIRC result;
	} cases[] = {{0, kCIEnoErr}, {1, kCIEfailureErr}, {0x80000001u, kCIEnoErr}};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.count);
		EXPECT_EQ(board_->CXPwriteRegList(0, c.count, pairs), c.result);
	}
	EXPECT_TRUE(packets().empty());
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPwriteRegList: 0 usualInit so ignore 1 CXP reg").size(), 1u);
}

TEST_F(CXPlists, NullPairsAreRefusedUnlessEmpty)
{
	EXPECT_EQ(board_->CXPwriteRegList(0, 0, nullptr), kCIEnoErr);
	EXPECT_EQ(board_->CXPwriteRegList(0, 3, nullptr), kCIEnullArg);
	EXPECT_TRUE(packets().empty());
}

class CXPautoInquiry : public CXPlists
{
protected:
	// The value the camera holds behind a pointer register (row 14 to 20).
	void cameraHolds(unsigned row, uint32_t value)
	{
		// Writes through the pointer, so the value lands where the inquiry will look after reading
		// the same pointer register.
		ASSERT_EQ(ZTSimCXPPokeRegister(kNode, 0, pointer(row), value), 0);
	}
};

TEST_F(CXPautoInquiry, PixelFormatsGiveTheirBitDepth)
{
	struct tCase {
		uint32_t format;
		tCIRC result;
		tCIU32 depth; // 77: untouched
		const char *said;
	} cases[] = {
	    {0x01080001, kCIEnoErr, 8, "cZTVFGCXP1::CXPautoInquire: bit-depth 8 from PFNC 0x01080001"},
	    {0x0101, kCIEnoErr, 8,
	     "cZTVFGCXP1::CXPautoInquire: bit-depth 8 from CXP pixel format 0x00000101"},
	    {0x0501, kCIEnoErr, 32, nullptr},
	    {0x0405, kCIEnoErr, 16, nullptr},
	    {0x02400064, kCIEnoErr, 56, nullptr},
	    {0x01080067, kCIEnoErr, 65535, nullptr},
	    // Rows without a 1.x code hold 0xFFFF there, which no camera value matches.
	    {0x0000FFFF, kCIEnotSupported, 77,
	     "cZTVFGCXP1::CXPautoInquire(ERR:): unknown CXP pixel format 0x0000FFFF"},
	    {0x12345678, kCIEnotSupported, 77,
	     "cZTVFGCXP1::CXPautoInquire(ERR:): unknown CXP pixel format 0x12345678"},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.format);
		cameraHolds(19, c.format);
		// Cleared for each format, so that a message counted below belongs to this case alone.
		pushes_.clear();
		tCIU32 depth = 77;
		EXPECT_EQ(board_->CXPautoInquire(255, 0, &depth), c.result);
		EXPECT_EQ(depth, c.depth);
		if (c.said) {
			EXPECT_EQ(pushed(c.said).size(), 1u);
		}
	}
}

TEST_F(CXPautoInquiry, SizesAndTapGeometries)
{
	cameraHolds(14, 1920);
	cameraHolds(15, 1080);
	struct tCase {
		tCIU32 query;
		uint32_t geometry; // for query 6
		tCIRC result;
		tCIU32 answer;
	} cases[] = {
	    {3, 0, kCIEnoErr, 1920},     {5, 0, kCIEnoErr, 1080},
	    {6, 0x41, kCIEnoErr, 9},     {6, 0, kCIEnoErr, 1},
	    {6, 4, kCIEnotSupported, 77}, {6, 0x42, kCIEnotSupported, 77},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.query * 1000 + c.geometry);
		cameraHolds(20, c.geometry);
		tCIU32 answer = 77;
		// Geometry 4 is known but unsupported and 0x42 is unknown. Both return the same code, so
		// only the two messages checked after the loop tell them apart.
		EXPECT_EQ(board_->CXPautoInquire(255, c.query, &answer), c.result);
		EXPECT_EQ(answer, c.answer);
	}
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPautoInquire(ERR:): unsupported tap geometry 1X-1Y2").size(),
	          1u);
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPautoInquire(ERR:): unknown TapG code 0x00000042").size(),
	          1u);
}

TEST_F(CXPautoInquiry, QueriesTheCameraIsNotAskedFor)
{
	struct tCase {
		tCIU32 query;
		tCIRC result;
		tCIU32 answer;
	} cases[] = {{1, kCIEnoErr, 0},        {2, kCIEnoErr, 0},        {4, kCIEnoErr, 0},
	             {7, kCIEnotSupported, 77}, {8, kCIErangeErr, 77},    {0xFFFFFFFF, kCIErangeErr, 77}};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.query);
		tCIU32 answer = 77;
		EXPECT_EQ(board_->CXPautoInquire(255, c.query, &answer), c.result);
		EXPECT_EQ(answer, c.answer);
		if (c.result) {
			// A refusal is also kept in the board object's status, not just returned.
			EXPECT_EQ(board_->VFGcirc(), c.result);
		}
	}
	EXPECT_EQ(board_->CXPautoInquire(255, 0, nullptr), kCIEnullArg);
	// Covers all the calls above: neither the zero answers, the refusals nor the null pointer
	// cause camera traffic.
	EXPECT_TRUE(packets().empty());
}

TEST_F(CXPautoInquiry, AFailedCameraReadReturnsItsCode)
{
	fault("noAnswer", 0, 0, -1);
	tCIU32 answer = 77;
	EXPECT_NE(board_->CXPautoInquire(255, 3, &answer), kCIEnoErr);
	EXPECT_EQ(answer, 77u);
	// The failure comes at the first of the two steps, reading the pointer at 0x3000, before any
	// width is fetched.
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPautoInquire(ERR:): cannot read WidthAddress (0x00003000)")
	              .size(),
	          1u);
}

TEST(CXPpixelFormats, TheTableRunsInCodeOrderWithUniqueNames)
{
	std::set<std::string> names;
	tCIU32 low = 0;
	int withCxp1 = 0;
	for (unsigned k = 0; k < kCXPpfncRows; ++k) {
		const tCXPpfncRow &r = CXPToPFNC[k];
		SCOPED_TRACE(r.name);
		// Steps to the next code expected, jumping from 0xDC to 0xDE and from 0xDF to 0xF0; a
		// missing, repeated or misplaced row fails the comparison below.
		do
			++low;
		while (low == 0xDD || (low >= 0xE0 && low <= 0xEF));
		EXPECT_EQ(r.pfnc & 0xFFFF, low);
		// The upper half: one or several components, and the bits a pixel occupies.
		const tCIU32 kind = r.pfnc >> 24, bits = (r.pfnc >> 16) & 0xFF;
		EXPECT_TRUE(kind == 1 || kind == 2);
		EXPECT_TRUE(bits >= 1 && bits <= 0x60);
		EXPECT_TRUE(names.insert(r.name).second);
		EXPECT_NE(r.depth, 0u);
		withCxp1 += r.cxp1 != 0xFFFF;
	}
	// Ending at 0x103 also fixes the row count: 259 codes less the 17 skipped make 242 rows.
	EXPECT_EQ(low, 0x103u);
	EXPECT_EQ(withCxp1, 47);
	// The array holds one row beyond kCXPpfncRows, an end marker with an empty name and depth 0,
	// which no counted row may have.
	const tCXPpfncRow &end = CXPToPFNC[kCXPpfncRows];
	EXPECT_STREQ(end.name, "");
	EXPECT_EQ(end.pfnc, 0u);
	EXPECT_EQ(end.cxp1, 0xFFFFu);
	EXPECT_EQ(end.depth, 0u);
	// Names the standard fixes beside the table's own depth column.
	struct tRow {
		const char *name;
		tCIU32 pfnc, depth;
	} known[] = {{"Mono8", 0x01080001, 8},     {"RGB16", 0x02300033, 16},
	             {"BGR16", 0x0230004B, 48},    {"RGBa16", 0x02400064, 56},
	             {"BGRa16", 0x02400051, 64},   {"Mono1p", 0x01010037, 8},
	             {"Mono12p", 0x010C0047, 12}, {"YCbCr2020_422_12p_CbYCrY", 0x02180103, 0xFFFF}};
	for (const tRow &want : known) {
		bool found = false;
		for (unsigned k = 0; k < kCXPpfncRows; ++k)
			if (want.name == std::string(CXPToPFNC[k].name)) {
				found = true;
				EXPECT_EQ(CXPToPFNC[k].pfnc, want.pfnc) << want.name;
				EXPECT_EQ(CXPToPFNC[k].depth, want.depth) << want.name;
			}
		// Without this, a name absent from the table would pass unnoticed, as the inner checks
		// would not run.
		EXPECT_TRUE(found) << want.name;
	}
}

} // namespace
