// Second-generation I/O: camera-control routing, software trigger and encoders, trigger
// configuration, inputs, and the quiet outputs before a camera file.
#include <cstring>

#include <gtest/gtest.h>

#include "ZTorvikFixture.h"

using IO2 = cOrvikTest;

TEST_F(IO2, CameraControlOutputsTakeOneMaskedWrite)
{
	cTestOrvik *board = open(kNode, 1);
	ASSERT_NE(board, nullptr);
	// Outputs 1 and 2 are four-bit fields of register 63, at bits 18 and 22; outputs 3 and 4 are
	// those of register 64, at bits 0 and 4. Source 7 on output 1 is thus 7 << 18, or 0x001C0000,
	// under the mask 0x003C0000. Sources run from 0 to 10 and outputs from 1 to 4; anything else
	// must fail without a write.
	const struct {
		tCIU32 cc, source;
		tCIRC expected;
		std::vector<tRegWrite> writes;
	} rows[] = {
	    {1, 7, kCIEnoErr, {{63, 7u << 18, 0x003C0000}}},
	    {2, 10, kCIEnoErr, {{63, 10u << 22, 0x03C00000}}},
	    {3, 0, kCIEnoErr, {{64, 0, 0x0000000F}}},
	    {4, 10, kCIEnoErr, {{64, 10u << 4, 0x000000F0}}},
	    {1, 11, kCIEinvalidArg, {}},
	    {5, 0, kCIEinvalidArg, {}},
	    {0, 0, kCIEinvalidArg, {}},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(testing::Message() << r.cc << "/" << r.source);
		mark();
		EXPECT_EQ(CiCCnCONset(handle(board), r.cc, r.source), r.expected);
		EXPECT_EQ(registerWrites(), r.writes);
	}
}

TEST_F(IO2, SoftwareLinesChangeOnlyWhatIsAskedFor)
{
	cTestOrvik *board = open(kNode, 1);
	ASSERT_NE(board, nullptr);
	// The trigger drives bit 29. The low two bits of the encoder value drive bit 30 and the next
	// two bit 31. In each, 0 clears the line, 1 sets it and 2 leaves it out of the mask; a trigger
	// value of 3 does that too. For 3/1 the trigger stays, bit 30 is set and bit 31 is cleared,
	// which gives 0x40000000 under 0xC0000000. With nothing to change, the write still goes out
	// with mask 0.
	const struct {
		tCIU32 trig, enc;
		tRegWrite write;
	} rows[] = {
	    {1, 5, {60, 0xE0000000, 0xE0000000}},
	    {0, 0, {60, 0, 0xE0000000}},
	    {2, 10, {60, 0, 0}},
	    {1, 0xA, {60, 0x20000000, 0x20000000}},
	    {3, 1, {60, 0x40000000, 0xC0000000}},
	    {0, 8, {60, 0, 0x60000000}},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(testing::Message() << r.trig << "/" << r.enc);
		mark();
		EXPECT_EQ(CiAqSWtrigEnc(handle(board), r.trig, r.enc), kCIEnoErr);
		EXPECT_EQ(registerWrites(), std::vector<tRegWrite>{r.write});
	}
}

TEST_F(IO2, TriggerConfigurationIsThreeMaskedWrites)
{
	cTestOrvik *board = open(kNode, 1);
	ASSERT_NE(board, nullptr);
	// Trigger: delay 0x155 (never written), selector 0x2A, polarity 1, enable 1. Encoders:
	// A selector 0x15, polarity 0, enable 1; B selector 0x3F, polarity 1, enable 0.
	tCItrigConfig trig{0x155u | (0x2Au << 10) | (1u << 16) | (1u << 17)};
	// Encoder A takes the low byte (selector in bits 0 to 5, polarity 6, enable 7) and B the next
	// byte in the same layout. The writes regroup these by kind: enables into 62, selectors into
	// 63, polarities into 64. The selectors 0x2A, 0x15 and 0x3F make 0x3F56A there.
	tCItrigConfig enc{0x15u | (1u << 7) | (0x3Fu << 8) | (1u << 14)};
	mark();
	EXPECT_EQ(CiTrigConfigure(handle(board), trig, enc), kCIEnoErr);
	EXPECT_EQ(registerWrites(),
	          (std::vector<tRegWrite>{{62, 0x06000000, 0x0E000000},
	                                  {63, 0x2Au | (0x15u << 6) | (0x3Fu << 12), 0x0003FFFF},
	                                  {64, 0x0000A000, 0x0000E000}}));
	// A refused write stops the configuration there.
	ASSERT_EQ(ZTSimFailRequest(kNode, ZT_REGISTER_WRITE, EIO, 1), 0);
	mark();
	EXPECT_EQ(CiTrigConfigure(handle(board), trig, enc), EIO);
	// The refused write is in the log as well, so a size of 1 means that 63 and 64 were not tried.
	// The caller gets the driver's EIO unchanged.
	EXPECT_EQ(registerWrites().size(), 1u);
	EXPECT_TRUE(pushed("cZTVFGIO2::TrigConfigure(ERR:): set 62 failed"));
	// Read back from the same bits; the delay reads 0. The trigger mode comes after them.
	tCItrigConfig got{0xFFFFFFFFu}, gotEnc{0xFFFFFFFFu};
	tCIU32 mode = 0;
	EXPECT_EQ(CiTrigConfigGet(handle(board), &got, nullptr, &mode), kCIEnullArg);
	// The registers still hold the values of the first, complete configuration, since the second
	// one stopped at its refused write.
	CiTrigConfigGet(handle(board), &got, &gotEnc, &mode);
	EXPECT_EQ(got.allBits, trig.allBits & ~0x3FFu);
	EXPECT_EQ(gotEnc.allBits, enc.allBits);
}

TEST_F(IO2, InputsAreReadFromTheBoardsInputBits)
{
	cTestOrvik *board = open(kNode, 0);
	ASSERT_NE(board, nullptr);
	// One row for each input bit, then one with all of them set. In that last row the low twelve
	// bits of register 61 are set too and add nothing, because bit 23 is the one that register
	// contributes.
	const struct {
		uint32_t con61, con62;
		tCIU32 inputs;
	} rows[] = {
	    {0, 1u << 10, 1u << 0},  {0, 1u << 9, 1u << 1},
	    {0, 1u << 11, 1u << 2},  {0, 1u << 12, 1u << 3},
	    {0, 1u << 3, 1u << 4},   {0, 1u << 1, 1u << 5},
	    {0, 1u << 0, 1u << 6},   {0, 1u << 2, 1u << 7},
	    {0, 1u << 6, 1u << 8},   {0, 1u << 5, 1u << 9},
	    {0, 1u << 7, 1u << 10},  {0, 1u << 4, 1u << 12},
	    {0, 1u << 8, 1u << 13},  {0, 1u << 13, 1u << 16},
	    {0, 1u << 24, 1u << 17}, {0, 1u << 31, 1u << 18},
	    {0, 1u << 30, 1u << 19}, {0, 1u << 29, 1u << 20},
	    {1u << 23, 0, 1u << 21}, {0x00800FFFu, 0xE1003FFFu, 0x003F37FFu},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(testing::Message() << std::hex << r.con61 << " " << r.con62);
		ASSERT_EQ(ZTSimOrvikSetInputs(kNode, 61, r.con61, 0x00800FFFu), 0);
		ASSERT_EQ(ZTSimOrvikSetInputs(kNode, 62, r.con62, 0xE1003FFFu), 0);
		// Starts with bits set outside the input map, so the result must be written whole and not
		// merged into the old value.
		tCIU32 inputs = 0xDEADBEEF;
		EXPECT_EQ(CiGPINget(handle(board), &inputs), kCIEnoErr);
		EXPECT_EQ(inputs, r.inputs);
	}
	EXPECT_EQ(CiGPINget(handle(board), nullptr), kCIEnullArg);
	// The input bits are the board's: writes leave them.
	cTestOrvik *writer = open(kNode, 1);
	ASSERT_NE(writer, nullptr);
	ASSERT_EQ(CiRegPoke(handle(writer), 62, 0, 0xFFFFFFFFu), kCIEnoErr);
	// Relies on the last table row, which left all these input bits at 1; the write of 0 with a
	// full mask must not have cleared them.
	EXPECT_EQ(reg(62) & 0xE1003FFFu, 0xE1003FFFu);
}

TEST_F(IO2, GeneralOutputsAreNotSupported)
{
	cTestOrvik *board = open(kNode, 1);
	ASSERT_NE(board, nullptr);
	tCIU32 word = 0x1234;
	mark();
	EXPECT_EQ(CiGPOUTget(handle(board), &word), kCIEnotSupported);
	EXPECT_EQ(word, 0x1234u);
	EXPECT_EQ(CiGPOUTset(handle(board), 1, 1), kCIEnotSupported);
	EXPECT_EQ(CiGPOUTCONset(handle(board), 1, 1), kCIEnotSupported);
	// The refusal is decided in the library: not one request reaches the driver.
	EXPECT_TRUE(requests().empty());
}

// Outputs quiet: the registers 60-72, 80-82 and 88-90 and four fields; CON82 is a hole of the
// Orvik firmware, which the walk reports and passes.
TEST_F(IO2, QuietOutputsWriteNineteenRegistersAndFourFields)
{
	cTestOrvik *board = open(kNode, 1);
	ASSERT_NE(board, nullptr);
	mark();
	EXPECT_EQ(board->DoOutputsLO(), kCIEnoErr);
	std::vector<tRegWrite> expected;
	for (uint32_t n = 60; n <= 90; ++n)
		if (n <= 72 || (n >= 80 && n <= 82) || n >= 88)
			expected.push_back({n, 0, 0xFFFFFFFFu});
	// 13 registers from 60 to 72 and three in each of the other two groups make 19. This guards
	// the loop above, which builds the expected list.
	ASSERT_EQ(expected.size(), 19u);
	expected.push_back({1001, 0, 0x0003FFFF});
	expected.push_back({1002, 0, 0x0003FFFF});
	expected.push_back({1003, 0, 0x0003FFFF});
	expected.push_back({583, 0, 0x80000000u});
	EXPECT_EQ(registerWrites(), expected);
	const std::vector<tZTsimRequestEntry> log = requests(ZT_REGISTER_WRITE);
	for (const tZTsimRequestEntry &e : log) {
		uint32_t reg = 0;
		// A request's input begins with the register number. It is copied out because the log
		// entry is plain bytes.
		std::memcpy(&reg, e.in, 4);
		EXPECT_EQ(e.error, reg == 82 ? EFAULT : 0) << reg;
	}
	EXPECT_TRUE(pushed("cZTVFGIO2::DoOutputsLO(ERR:): 82 not valid reg"));
	// The 19 includes register 82, whose write the driver refused, so the number tells how many
	// registers were walked and not how many were accepted.
	EXPECT_TRUE(pushed("cZTVFGIO2::DoOutputsLO: zeroed 19 from 60 and 4 others"));
	EXPECT_EQ(board->DoRestoreOutputs(), kCIEnoErr);
}
