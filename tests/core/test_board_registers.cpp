// Registers, named fields and compressed CTAB access through a family-like field table.
#include "ZTboardFixture.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Each enumerator is the index of its row in kFields, so the two lists must keep the same order.
// kRows comes out as 10, the count of real rows without the closing one.
enum : uint32_t { kHold, kDisable, kNibble, kLow8, kMid8, kHigh16, kWhole13, kCon13, kCon2, kTop, kRows };

// The columns are row index, register, width in bits, shift and name. NIBBLE, for example, is 4
// bits wide at shift 8 of register 2, so its mask is 0xF00. Registers 2 and 13 have overlapping
// rows, which the RegName and RegGetFields tests depend on.
const tRegFieldStruct kFields[] = {
	{kHold, 5, 1, 3, "CTABHOLD"},
	{kDisable, 6, 1, 4, "CL_DISABLE"},
	{kNibble, 2, 4, 8, "NIBBLE"},
	{kLow8, 13, 8, 0, "LOW8"},
	{kMid8, 13, 8, 8, "MID8"},
	{kHigh16, 13, 16, 16, "HIGH16"},
	{kWhole13, 13, 32, 0, "WHOLE13"},
	{kCon13, 13, 32, 0, "CON13"},
	{kCon2, 2, 32, 0, "CON2"},
	{kTop, 2, 1, 31, "TOP"},
	{-1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr},
};
tCIU32 kActive[] = {2, 13, 0xFFFFFFFFu};

// A board with a field table, as a family class gives one.
class cFieldVFG : public cTestVFG {
public:
	cFieldVFG() : cTestVFG(1, 1) { std::snprintf(mName, sizeof mName, "cZTVFGField:0"); }
	const tRegFieldStruct *GetRegFieldStruct() override { return kFields; }
	int GetRegFieldCount() override { return kRows; }
	tCIU32 *GetActiveRegList() override { return kActive; }
};

class Registers : public BoardCore {
protected:
	void SetUp() override
	{
		BoardCore::SetUp();
		dev->statusStatic.registerCount = 20;
		dev->statusDynamic.setupLevel = 5;
	}
	// Keeps the order in which the writes went out, so for a guard field element 0 is the set and
	// element 1 the restore.
	std::vector<tZTreqRegWrite> WritesTo(uint32_t reg) const
	{
		std::vector<tZTreqRegWrite> writes;
		for (const tZTreqRegWrite &w : dev->registerWrites)
			if (w.reg == reg)
				writes.push_back(w);
		return writes;
	}
};

TEST_F(Registers, PeekChecksTheRegisterBeforeTheDriver)
{
	cFieldVFG board;
	tCIU32 count = 0;
	EXPECT_EQ(board.RegGetCount(&count), 0);
	EXPECT_EQ(count, 20u);
	EXPECT_EQ(board.RegGetCount(nullptr), kCIEnullArg);
	// Starts non-zero so that the later 0 can only come from RegPeek clearing its output on a
	// refused register.
	tCIU32 value = 99;
	EXPECT_EQ(board.RegPeek(20, &value), kCIErangeErr);
	EXPECT_EQ(value, 0u);
	EXPECT_EQ(board.RegPeek(1, nullptr), kCIEnullArg);
	EXPECT_EQ(dev->count(ZT_REGISTER_READ), 0);
	EXPECT_EQ(board.RegPoke(20, 1, 1), kCIErangeErr);
	EXPECT_EQ(dev->count(ZT_REGISTER_WRITE), 0);
}

TEST_F(Registers, PeekAndPokeAreTracedUnderTheFieldBit)
{
	setenv("ZENTREL_DEBUG_PRIVATE", "1", 1);
	cFieldVFG board;
	dev->registers[7] = 0x1234;
	tCIU32 value = 0;
	EXPECT_EQ(board.RegPeek(7, &value), 0);
	EXPECT_EQ(value, 0x1234u);
	// Only the bits of the mask change: 0x1234 keeps 0x1230 and takes 0x0F from 0xFF, giving
	// 0x123F.
	EXPECT_EQ(board.RegPoke(7, 0xFF, 0x0F), 0);
	EXPECT_EQ(dev->registers[7], 0x123Fu);
	EXPECT_EQ(LogTexts("DF_LDB Message"), (std::vector<std::string>{
		"cZTVFG::RegPeek(DF): CON7 is 4660/0x00001234 for 1",
		"cZTVFG::RegPoke(DF): CON7 got 255/0x000000FF (0x0000000F) for 1",
	}));
}

TEST_F(Registers, DriverErrnosOfRegisterRequests)
{
	cFieldVFG board;
	// One errno can give different codes. With ENOMEM, RegPeek returns the raw errno while the
	// board's status becomes kCIEmemoryErr; with EPERM, RegPeek returns the errno where RegPoke
	// returns kCIEnoWrPermission.
	struct {
		int error;
		tCIRC peek, peekStatus, poke;
	} const cases[] = {
		{EFAULT, kCIEnotImplemented, EFAULT, kCIEnotImplemented},
		{EINVAL, kCIErangeErr, EINVAL, kCIErangeErr},
		{ENOMEM, ENOMEM, kCIEmemoryErr, ENOMEM},
		{EPERM, EPERM, kCIEnoWrPermission, kCIEnoWrPermission},
		{EIO, EIO, EIO, EIO},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.error);
		dev->failWith = {{ZT_REGISTER_READ, c.error}, {ZT_REGISTER_WRITE, c.error}};
		tCIU32 value = 5;
		EXPECT_EQ(board.RegPeek(3, &value), c.peek);
		EXPECT_EQ(board.VFGcirc(), c.peekStatus);
		EXPECT_EQ(value, 0u);
		EXPECT_EQ(board.RegPoke(3, 1, 1), c.poke);
	}
}

TEST_F(Registers, PeekMasterReadsThroughTheMastersNode)
{
	cFieldVFG board;
	dev->registers[4] = 77;
	tCIU32 value = 0;
	// Not a master and no master known.
	dev->statusDynamic.masterIndex = -1;
	ASSERT_EQ(board.SetGSD(0), 0);
	EXPECT_EQ(board.RegPeekMaster(4, &value), kCIEfailureErr);
	EXPECT_TRUE(Logged("cZTVFG::RegPeekMaster(ERR:): need master, not available"));
	// The master's node is opened for the read and closed after it.
	dev->statusDynamic.masterIndex = 2;
	ASSERT_EQ(board.SetGSD(0), 0);
	EXPECT_EQ(board.RegPeekMaster(4, &value), 0);
	EXPECT_EQ(value, 77u);
	// openFlags has an entry for each open, the board's own and the master's, while openFds holds
	// what is still open, so a single descriptor means the master's was closed.
	EXPECT_EQ(dev->openFlags.size(), 2u);
	EXPECT_EQ(dev->openFds.size(), 1u);
	dev->failWith[ZT_REGISTER_READ] = EFAULT;
	EXPECT_EQ(board.RegPeekMaster(4, &value), kCIEnotImplemented);
	EXPECT_EQ(dev->openFds.size(), 1u);
	// A failed open gives the same code as a missing master; only the log text tells them apart.
	dev->openErrno = ENOENT;
	EXPECT_EQ(board.RegPeekMaster(4, &value), kCIEfailureErr);
	EXPECT_TRUE(Logged("cZTVFG::RegPeekMaster(ERR:): need master, fail open '/dev/video2'"));
	dev->openErrno = 0;
	EXPECT_EQ(board.RegPeekMaster(20, &value), kCIErangeErr);
	EXPECT_EQ(board.RegPeekMaster(4, nullptr), kCIEnullArg);
}

TEST_F(Registers, RegNamePrefersThePlainRow)
{
	cFieldVFG board;
	// WHOLE13 covers the same 32 bits and stands earlier in the table, so taking the first match
	// would give the wrong name.
	EXPECT_STREQ(board.RegName(13), "CON13");
	EXPECT_STREQ(board.RegName(2), "CON2");
	EXPECT_EQ(board.RegName(3), nullptr);
	EXPECT_EQ(board.RegName(20), nullptr);
	// Names come from a ring of eight buffers, so a caller that keeps one for longer must copy it.
	const char *first = board.RegName(13);
	for (int i = 0; i < 7; ++i)
		board.RegName(2);
	EXPECT_STREQ(first, "CON13");  // valid through seven further calls
	board.RegName(2);
	EXPECT_STREQ(first, "CON2");  // the eighth reused its buffer
}

TEST_F(Registers, RegGetFieldsStopsAtThirtyTwoBits)
{
	cFieldVFG board;
	// Rows are taken in table order while their widths sum to at most 32. Register 13 gives 8 + 8
	// + 16 = 32, which leaves out WHOLE13 and CON13. For register 2, NIBBLE plus CON2 would be 36,
	// and the scan ends there instead of skipping the row, or TOP with its one bit would be listed
	// too.
	struct {
		uint32_t reg;
		std::vector<tCIU32> fields;
	} const cases[] = {
		{13, {kLow8, kMid8, kHigh16}},
		{2, {kNibble}},  // the plain row would pass 32 bits
		{5, {kHold}},
		{3, {}},
	};
	for (const auto &c : cases) {
		tCIU32 indices[32] = {};
		tCIU32 count = 99;
		EXPECT_EQ(board.RegGetFields(c.reg, indices, &count), 0);
		EXPECT_EQ(std::vector<tCIU32>(indices, indices + count), c.fields) << c.reg;
	}
	tCIU32 indices[32], count;
	EXPECT_EQ(board.RegGetFields(20, indices, &count), kCIErangeErr);
	EXPECT_EQ(board.RegGetFields(2, nullptr, &count), kCIEnullArg);
}

TEST_F(Registers, NamesAreMatchedExactly)
{
	cFieldVFG board;
	EXPECT_EQ(board.FieldNdxFromStr("CTABHOLD"), int(kHold));
	EXPECT_EQ(board.FieldNdxFromStr("ctabhold"), -1);
	EXPECT_TRUE(Logged("cZTVFG::FieldNdxFromStr(ERR:): 'ctabhold' not valid for 'cZTVFGField:0'"));
	EXPECT_EQ(board.FieldNdxFromStr(""), -1);
	EXPECT_EQ(board.FieldNdxFromStr(nullptr), -1);
	EXPECT_TRUE(Logged("cZTVFG::FieldNdxFromStr(ERR:): bad str arg"));
	EXPECT_EQ(board.FieldWidth(int(kHigh16)), 16);
	gLog.clear();
	EXPECT_EQ(board.FieldWidth(int(kRows)), -1);
	EXPECT_TRUE(Logged("cZTVFG::FieldWidth(ERR:): 10 not valid index for 'cZTVFGField:0'"));
	EXPECT_EQ(board.FieldWidth(-1), -1);
	EXPECT_STREQ(board.FieldNameFromNdx(int(kTop)), "TOP");
	// Emptied so that the check below covers only FieldNameFromNdx, which, unlike FieldWidth,
	// refuses a bad index without logging.
	gLog.clear();
	EXPECT_EQ(board.FieldNameFromNdx(-1), nullptr);
	EXPECT_EQ(board.FieldNameFromNdx(int(kRows)), nullptr);
	EXPECT_TRUE(gLog.empty());
	EXPECT_EQ(board.FieldNdxValidForVFG(kRows - 1), 0);
	EXPECT_EQ(board.FieldNdxValidForVFG(kRows), kCIErangeErr);
	EXPECT_EQ(board.GetActiveRegList(), kActive);
}

TEST_F(Registers, FieldPokeIsOneMaskedWrite)
{
	cFieldVFG board;
	// 0x1F is one bit too wide for the field. It is shifted as it is to 0x1F00, and the mask 0xF00
	// keeps bit 12 out of the register.
	EXPECT_EQ(board.FieldPoke(kNibble, 0x1F), 0);
	ASSERT_EQ(dev->registerWrites.size(), 1u);
	EXPECT_EQ(dev->registerWrites[0].reg, 2u);
	EXPECT_EQ(dev->registerWrites[0].value, 0x1F00u);
	EXPECT_EQ(dev->registerWrites[0].mask, 0xF00u);
	// No read is needed because the mask travels with the write and the bits are merged on the
	// driver's side.
	EXPECT_EQ(dev->count(ZT_REGISTER_READ), 0);
	EXPECT_EQ(board.FieldPoke(kTop, 1), 0);
	EXPECT_EQ(dev->registerWrites[1].mask, 0x80000000u);
	// The usual (1 << width) - 1 cannot make this mask, since shifting a 32-bit value by 32 is
	// undefined in C++.
	EXPECT_EQ(board.FieldPoke(kCon2, 0xDEADBEEF), 0);
	EXPECT_EQ(dev->registerWrites[2].mask, 0xFFFFFFFFu);
	EXPECT_EQ(board.FieldPoke(kRows, 1), kCIErangeErr);
	EXPECT_EQ(board.VFGcirc(), kCIErangeErr);
}

TEST_F(Registers, FieldPeekShiftsAndMasks)
{
	setenv("ZENTREL_DEBUG_PRIVATE", "1", 1);
	cFieldVFG board;
	dev->registers[13] = 0xCAFE1234;
	tCIU32 value = 0;
	EXPECT_EQ(board.FieldPeek(kWhole13, &value), 0);
	EXPECT_EQ(value, 0xCAFE1234u);
	EXPECT_EQ(board.FieldPeek(kMid8, &value), 0);
	EXPECT_EQ(value, 0x12u);
	EXPECT_EQ(board.FieldPeek(kHigh16, &value), 0);
	EXPECT_EQ(value, 0xCAFEu);
	// The text gives row index and name, then width and shift, then the raw register and the
	// extracted field. The register number is padded to three digits here, unlike in the RegPeek
	// trace.
	EXPECT_TRUE(Logged("cZTVFG::FieldPeek(DF): 4/'MID8' is CON013: 8/8 w/sh (0xCAFE1234 0x00000012) for 1"));
	EXPECT_EQ(board.FieldPeek(kMid8, nullptr), kCIEnullArg);
	EXPECT_EQ(board.FieldPeek(kRows, &value), kCIErangeErr);
}

TEST_F(Registers, ObjectWithoutATableHasNoFields)
{
	cTestVFG board(1, 0);
	gLog.clear();
	EXPECT_EQ(board.GetRegFieldStruct(), nullptr);
	EXPECT_TRUE(gLog.empty());
	EXPECT_EQ(board.GetRegFieldCount(), -1);
	EXPECT_EQ(board.GetActiveRegList(), nullptr);
	EXPECT_EQ(LogTexts("LDB Message"), (std::vector<std::string>{
		"cZTVFG::GetRegFieldCount: not overriden!", "cZTVFG::GetActiveRegList: not overriden!"}));
	// An all-ones count must not make every index valid.
	tCIU32 value = 0;
	EXPECT_EQ(board.FieldPeek(0, &value), kCIErangeErr);
	EXPECT_EQ(board.FieldPoke(3, 1), kCIErangeErr);
	EXPECT_EQ(board.FieldNdxFromStr("CTABHOLD"), -1);
	EXPECT_EQ(board.FieldWidth(0), -1);
	EXPECT_EQ(board.FieldNameFromNdx(0), nullptr);
	EXPECT_EQ(board.RegName(1), nullptr);
	EXPECT_EQ(dev->count(ZT_REGISTER_READ) + dev->count(ZT_REGISTER_WRITE), 0);
}

TEST_F(Registers, CTABTransferHoldsAndRestoresTheGuardFields)
{
	cFieldVFG board;
	dev->registers[5] = 0x0;        // CTABHOLD 0
	dev->registers[6] = 0x10;       // CL_DISABLE 1
	for (int i = 0; i < 16; ++i)
		dev->ctab[256 + i] = 0x100u + i;
	tCIU32 entries[16] = {};
	// Block 1 starts at entry 256, so the last of the 16 entries read holds 0x100 + 15 = 0x10F.
	EXPECT_EQ(board.ReadCTABcompressed(1, entries), 0);
	EXPECT_EQ(entries[15], 0x10Fu);
	auto hold = WritesTo(5), disable = WritesTo(6);
	ASSERT_EQ(hold.size(), 2u);
	ASSERT_EQ(disable.size(), 2u);
	// CTABHOLD is bit 3, so setting it writes 0x8 and the restore writes back the saved 0.
	// CL_DISABLE was already 1, so both of its writes are 0x10: the restore uses the saved value
	// and does not simply clear the field.
	EXPECT_EQ(hold[0].value, 0x8u);
	EXPECT_EQ(hold[1].value, 0x0u);
	EXPECT_EQ(disable[0].value, 0x10u);
	EXPECT_EQ(disable[1].value, 0x10u);
	EXPECT_EQ(dev->registers[5], 0u);

	entries[0] = 0xABC;
	EXPECT_EQ(board.WriteCTABcompressed(0, entries), 0);
	EXPECT_EQ(dev->ctab[0], 0xABCu);
	EXPECT_EQ(board.ReadCTABcompressed(0, nullptr), kCIEnullArg);
}

TEST_F(Registers, FailedCTABWriteStillRestores)
{
	cFieldVFG board;
	dev->registers[5] = 0x8;
	dev->failWith[ZT_CTAB_WRITE] = EIO;
	tCIU32 entries[16] = {};
	// The restore succeeds after the failed transfer and must not replace its EIO.
	EXPECT_EQ(board.WriteCTABcompressed(0, entries), EIO);
	EXPECT_EQ(WritesTo(5).size(), 2u);
	EXPECT_EQ(WritesTo(6).size(), 2u);
	EXPECT_EQ(dev->registers[5], 0x8u);
	EXPECT_TRUE(Logged("cZTVFG::WriteCTABcompressed(ERR:): ZTioctl() gave 'Input/output error'"));
}

TEST_F(Registers, FirstCTABFailureWins)
{
	cFieldVFG board;
	dev->failRegisterWrite[6] = EIO;  // CL_DISABLE can neither be set nor restored
	tCIU32 entries[16] = {};
	// CTABHOLD is set before CL_DISABLE fails. The transfer is then skipped, but both restores are
	// still tried, which gives register 5 its second write.
	EXPECT_EQ(board.ReadCTABcompressed(0, entries), EIO);
	EXPECT_EQ(dev->count(ZT_CTAB_READ), 0);
	EXPECT_EQ(WritesTo(5).size(), 2u);
	EXPECT_TRUE(Logged("cZTVFG::ReadCTABcompressed(ERR:): FieldPoke(CL_DISABLE) gave 'Input/output error'"));
	EXPECT_TRUE(Logged("cZTVFG::ReadCTABcompressed(ERR:): restore CL_DISABLE gave 'Input/output error'"));

	// Without the guard fields the save step fails first.
	cTestVFG bare(1, 0);
	EXPECT_EQ(bare.ReadCTABcompressed(0, entries), kCIErangeErr);
	EXPECT_TRUE(Logged("cZTVFG::ReadCTABcompressed(ERR:): FIELDPEEKSTR(CTABHOLD) gave 'parameter out of range'"));
	// An uninitialised board fails in the status check, silently.
	dev->statusDynamic.setupLevel = 0;
	gLog.clear();
	EXPECT_EQ(board.WriteCTABcompressed(0, entries), kCIEnotInitialized);
	EXPECT_TRUE(LogTexts("ELDB Error").empty());
}

TEST_F(Registers, SlowHCTABStretchesTheActiveEntries)
{
	cFieldVFG board;
	tCIU32 before[16];
	for (int i = 0; i < 16; ++i)
		before[i] = dev->ctab[i] = 0x1000u * (i + 1) + 0x100u + 0x22u;  // bit 0 clear
	// Bit 25 marks entries 15 and 14, which stay as they are. Entry 11 is the highest with bit 0
	// set and the lowest to be stretched; those below it are left alone.
	dev->ctab[15] |= 0x2000000u;
	dev->ctab[14] |= 0x2000000u;
	dev->ctab[11] |= 1u;
	// These three were saved before their extra bits were set, so the copies are taken again.
	before[15] = dev->ctab[15];
	before[14] = dev->ctab[14];
	before[11] = dev->ctab[11];
	dev->requests.clear();
	EXPECT_EQ(board.SlowHCTAB(0), 0);
	EXPECT_TRUE(dev->requests.empty());
	EXPECT_TRUE(Logged("cZTVFG::SlowHCTAB: entry 0"));

	EXPECT_EQ(board.SlowHCTAB(1), 0);
	for (int i = 0; i < 16; ++i) {
		// The low nine bits stay and the rest moves up by one. Entry 13 goes from 0xE122 to
		// 0x1C122: 0x122 is kept and 0xE000 becomes 0x1C000.
		tCIU32 want = (i >= 11 && i <= 13) ? (before[i] & 0x1FFu) | ((before[i] & ~0x1FFu) << 1) : before[i];
		EXPECT_EQ(dev->ctab[i], want) << i;
	}
	char text[96];
	std::snprintf(text, sizeof text, "cZTVFG::SlowHCTAB: 13 went from 0x%08X to 0x%08X", before[13], dev->ctab[13]);
	EXPECT_TRUE(Logged(text));
}

} // namespace
