// The three first-generation families: what construction leaves in the object, the instance
// check of every part, the register-field tables and active-register lists, the entry table.
#include <set>
#include <string_view>

#include "ZTgen1Fixture.h"
#include "board/core/ZTciFamilyRegistry.h"
#include "board/gen1/ZTciLibPilar.h"
#include "board/gen1/ZTciLibPilarDIF.h"
#include "board/gen1/ZTciLibTessel.h"

namespace
{

// One row stands for one board of the default set, not for one family: Tessel fills two rows with
// the same code, kind and counts, told apart by node and name.
struct tFamilyRow {
	unsigned code; // family code the factory builds by
	unsigned node; // of the default board set
	uint64_t kind;
	const char *name;
	const char *stem;
	// The end row is not counted; EveryTableKeepsItsInvariants reads it at table[count]. Tessel's
	// 351 fits its last field, NS_SCRATCH, at index 350.
	int fields;
	// Counted without the 0xFFFFFFFF end word. Pilar's 53 is 27 + 11 + 2 + 13, the sizes of its
	// ranges in ActiveRegistersAreThoseWithFields.
	size_t active;
};
// The names are compared letter by letter: the Pilar names have two colons before the digit, the
// Tessel names one.
const tFamilyRow kFamilies[] = {
    {kCICT_Pilar, 0, 2, "cZTVFGPilar::0", "cfgPilar", 357, 53},
    {kCICT_PilarDIF, 1, 3, "cZTVFGPilarDIF::0", "cfgPilarDIF", 361, 54},
    {kCICT_Tessel, 2, 4, "cZTVFGTessel:0", "cfgTessel", 351, 51},
    {kCICT_Tessel, 3, 4, "cZTVFGTessel:1", "cfgTessel", 351, 51},
};

// Counts up to the 0xFFFFFFFF end word and leaves that word out. The list must have one, as there
// is no other bound.
size_t activeCount(const tCIU32 *list)
{
	size_t n = 0;
	while (list[n] != 0xFFFFFFFFu)
		++n;
	return n;
}

// Unlike activeCount, this includes the end row, the one whose id is 0, so 47 real entries give
// 48.
size_t entryRows(const tZTm52entry *table)
{
	size_t n = 0;
	while (table[n].id != 0)
		++n;
	return n + 1; // the end row
}

using Families = cGen1Test;

TEST_F(Families, OpenBuildsEachFamilyWithItsIdentity)
{
	for (const tFamilyRow &f : kFamilies) {
		SCOPED_TRACE(f.name);
		tCIp h = open(f.node);
		// The lines below dereference the handle, so a failed open has to end the test here.
		ASSERT_NE(h, nullptr);
		EXPECT_EQ(h->kind, f.kind);
		cZTVFG *b = board(h);
		ASSERT_NE(b, nullptr);
		EXPECT_STREQ(b->Name(), f.name);
		EXPECT_STREQ(b->ConfigStem(), f.stem);
		// The pointers are compared, not the contents: the families share the one table of the
		// base class.
		EXPECT_EQ(b->CamFileEntries(), cZTVFG::GetM52entries());
		EXPECT_EQ(entryRows(b->CamFileEntries()), 48u);
		EXPECT_EQ(b->GetRegFieldCount(), f.fields);
		EXPECT_EQ(activeCount(b->GetActiveRegList()), f.active);
		EXPECT_EQ(b->IntOption(2), 1) << "first-generation DMA";
		EXPECT_EQ(CiVerifyCIP(h), kCIEnoErr);
	}
}

// The makers are called directly, without CiVFGopen, so the objects belong to the test and it
// deletes them itself.
TEST_F(Families, DeviceLessObjectsOfTheFileTools)
{
	for (const tFamilyRow &f : kFamilies) {
		SCOPED_TRACE(f.name);
		tZTfamilyMaker make = ZTfamilyMaker(f.code);
		ASSERT_NE(make, nullptr);
		// An all-ones node with no flags stands for "no board"; VFGindex below reports the same
		// value as -1.
		cZTVFG *b = make(0xFFFFFFFFu, 0);
		ASSERT_NE(b, nullptr);
		// A constructor has no return value, so its outcome is read from the object afterwards.
		EXPECT_EQ(b->VFGcirc(), kCIEnoErr);
		EXPECT_EQ(b->GetCIP()->kind, f.kind);
		EXPECT_EQ(b->VerifyInstance(), kCIEnoErr);
		EXPECT_EQ(b->VFGindex(), -1);
		delete b;
	}
	// Checked after the deletes, so a descriptor that a device-less object opened and left behind
	// shows here.
	EXPECT_EQ(ZTSimOpenDescriptorCount(), 0);
}

TEST_F(Families, LifeIsLoggedWithTheFamilysOwnTexts)
{
	tCIp h = open(2);
	ASSERT_NE(h, nullptr);
	// The log line holds the object's address as %p prints it, so the expected text is formatted
	// from h->object in the same way.
	const std::string address = [&] {
		char text[32];
		std::snprintf(text, sizeof text, "%p", h->object);
		return std::string(text);
	}();
	EXPECT_TRUE(
	    ZTgen1Logged("cZTVFGTessel::cZTVFGTessel: entry for 2, 1 flags (" + address + ")"));
	// The rest of these lines is an address that changes from run to run, so just their beginnings
	// are compared.
	EXPECT_TRUE(ZTgen1LoggedStart("cZTVFGDMAQ1::cZTVFGDMAQ1: entry for 2 ndx (0x"));
	EXPECT_TRUE(ZTgen1LoggedStart("cZTVFGCL1::cZTVFGCL1: entry for 2 ndx (0x"));
	EXPECT_TRUE(ZTgen1LoggedStart("cZTVFGIO1::cZTVFGIO1: entry for 2 ndx (0x"));
	EXPECT_TRUE(ZTgen1LoggedStart("cZTVFG::ShowOpts: cZTVFGTessel:0 has ("));
	// The constructors' lines also contain "entry for 2"; without this they would end up in the
	// list of leaving parts.
	gGen1Logged.clear();
	ASSERT_EQ(CiVFGclose(h), kCIEnoErr);
	// The handle was closed by hand just above, so the fixture's list must no longer hold it.
	opened_.clear();
	// Parts leave in the reverse order of their construction.
	std::vector<std::string> leaving;
	for (const std::string &line : gGen1Logged)
		if (line.find("entry for 2") != std::string::npos)
			leaving.push_back(line);
	// The texts are matched as the destructors write them, including "cvZTVFG" and the single
	// colon after cZTVFGTessel. The order implies construction as DMAQ1, IO1, CL1 and then the
	// family itself.
	EXPECT_EQ(leaving, (std::vector<std::string>{
	                       "cZTVFGTessel:~cZTVFGTessel: entry for 2 ndx",
	                       "cZTVFGCL1::~cZTVFGCL1: entry for 2",
	                       "cvZTVFGIO1::~cZTVFGIO1: entry for 2 ndx",
	                       "cvZTVFGDMAQ1::~cZTVFGDMAQ1: entry for 2 ndx",
	                   }));
}

// Every guard word of every part is checked, through the handle check of the C interface.
template <class tFamily> void checkGuards(cGen1Test &test, unsigned code, unsigned node)
{
	// For one open the factory builds a cBreakable around the family, which gives the test access
	// to the guard words. The earlier maker is returned here and put back after the open, so later
	// tests build plain objects.
	tZTfamilyMaker saved = ZTsetFamilyMaker(code, ZTmakeFamily<cBreakable<tFamily>>);
	tCIp h = nullptr;
	ASSERT_EQ(CiVFGopen(node, 1, &h), kCIEnoErr);
	ZTsetFamilyMaker(code, saved);
	// The downcast holds because the replaced maker built this object; on an object of the
	// ordinary maker it would be undefined.
	auto *b = static_cast<cBreakable<tFamily> *>(static_cast<tFamily *>(h->object));
	for (int which = 0; which < 6; ++which) {
		SCOPED_TRACE(which);
		// Flipping one bit is enough to break the word, and the same XOR at the end of the loop
		// body restores it, so each round starts from an intact object.
		b->guard(which) ^= 0x100;
		EXPECT_EQ(CiVerifyCIP(h), kCIEbadToken);
		// The refused close must leave the handle usable, because the loop goes on with the same
		// handle and closes it after the last round.
		EXPECT_EQ(CiVFGclose(h), kCIEbadToken) << "a damaged object is not closed";
		b->guard(which) ^= 0x100;
		EXPECT_EQ(CiVerifyCIP(h), kCIEnoErr);
	}
	EXPECT_EQ(CiVFGclose(h), kCIEnoErr);
	(void)test;
}

TEST_F(Families, ABrokenGuardWordOfAnyPartIsABadToken)
{
	checkGuards<cZTVFGPilar>(*this, kCICT_Pilar, 0);
	checkGuards<cZTVFGPilarDIF>(*this, kCICT_PilarDIF, 1);
	checkGuards<cZTVFGTessel>(*this, kCICT_Tessel, 2);
}

// ---- Register-field tables ----

struct tFieldRow {
	unsigned code;
	const char *name;
	int index; // -1: the family has no such field
	// Rows with index -1 leave these at 0; the test skips to the next row before it would compare
	// them.
	uint32_t reg = 0, width = 0, bit = 0;
};
// The single letters keep the table narrow and also name the families in the tests below.
constexpr unsigned T = kCICT_Tessel, P = kCICT_Pilar, D = kCICT_PilarDIF;
// The rows sit mostly where the tables drift apart. Tessel's FLASH_DATA at 199 pushes its
// SCAN_STEP to 200. Pilar has no CON27, so its CON28 is at 270 + 27 = 297, while Tessel's is at
// 266 + 28 = 294.
const tFieldRow kFields[] = {
    {T, "SCAN_STEP", 200, 22, 16, 16},
    {P, "SCAN_STEP", 199, 22, 16, 16},
    {D, "SCAN_STEP", 199, 22, 16, 16},
    {T, "FLASH_DATA", 199, 22, 16, 0},
    {P, "FLASH_DATA", -1},
    {D, "FLASH_DATA", -1},
    {T, "FLASH_ADDR", 224, 27, 26, 0},
    {P, "FLASH_ADDR", -1},
    {T, "FLASH_WE", 230, 27, 1, 31},
    {D, "FLASH_WE", -1},
    {D, "CLK_OUT_FREQ", 223, 27, 3, 0},
    {T, "CLK_OUT_FREQ", -1},
    {P, "CLK_OUT_FREQ", -1},
    {D, "CLK_OUT_LEVEL", 225, 27, 1, 4},
    {T, "UART_MUTEX", 184, 19, 1, 24},
    {P, "UART_MUTEX", 184, 19, 1, 24},
    {D, "UART_MUTEX", 184, 19, 1, 24},
    {T, "VFG_MBOX", 185, 19, 7, 25},
    {P, "VFG_MBOX", 185, 19, 7, 25},
    {D, "VFG_MBOX", 185, 19, 7, 25},
    {T, "UART_MASTER", 147, 11, 1, 31},
    {P, "UART_MASTER", 147, 11, 1, 31},
    {D, "UART_MASTER", 147, 11, 1, 31},
    {T, "CFGDATA", 0, 0, 1, 0},
    {T, "CTABHOLD", 36, 2, 1, 14},
    {P, "CL_DISABLE", 76, 4, 1, 20},
    {D, "AFPDF", 126, 8, 2, 21},
    {T, "HAW_START", 83, 4, 1, 30},
    {T, "VIDEO_MASK", 150, 13, 32, 0},
    {P, "ALPF", 178, 18, 17, 0},
    {T, "NTG_RESET", 222, 26, 1, 30},
    {P, "NTG_RESET", 221, 26, 1, 30},
    {P, "MEM_DATA", 250, 37, 8, 8},
    {D, "MEM_DATA", 253, 37, 8, 8},
    {T, "MEM_DATA", -1},
    {P, "POCL_DETECTED", 256, 38, 1, 6},
    {D, "POCL_DETECTED", 259, 38, 1, 6},
    {T, "QENC_NEW_LINES", 265, 51, 1, 28},
    {T, "CON0", 266, 0, 32, 0},
    {P, "CON0", 270, 0, 32, 0},
    {D, "CON0", 273, 0, 32, 0},
    {T, "CON13", 279, 13, 32, 0},
    {T, "CON28", 294, 28, 32, 0},
    {P, "CON28", 297, 28, 32, 0},
    {T, "CON51", 304, 51, 32, 0},
    {P, "CON27", -1},
    {D, "CON27", 300, 27, 32, 0},
    {P, "CON36", 305, 36, 32, 0},
    {T, "CON36", -1},
    {T, "NS_DATA_IN", 305, 52, 8, 0},
    {P, "NS_DATA_IN", 311, 52, 8, 0},
    {D, "NS_DATA_IN", 315, 52, 8, 0},
    {T, "NS_SCRATCH", 350, 63, 8, 0},
    {D, "NS_SCRATCH", 360, 63, 8, 0},
    {T, "CON52", -1},
};

// Gives the static table without building a board. Codes other than Tessel and Pilar fall through
// to PilarDIF, so callers pass just the three family codes.
const tRegFieldStruct *tableOf(unsigned code)
{
	switch (code) {
	case kCICT_Tessel:
		return sTessel_fieldStruct.data();
	case kCICT_Pilar:
		return sPilar_fieldStruct.data();
	default:
		return sPilarDIF_fieldStruct.data();
	}
}

TEST_F(Families, FieldsByNameAsEachFamilyHasThem)
{
	// Slot 0 is a filler, so that a family code can be used directly as the index.
	tCIp h[4] = {nullptr, open(0), open(1), open(2)}; // by family code
	for (const tFieldRow &f : kFields) {
		SCOPED_TRACE(std::string(f.name) + " on family " + std::to_string(f.code));
		// The lookup takes a non-const char pointer, hence the copy into a writable buffer.
		char name[32];
		std::snprintf(name, sizeof name, "%s", f.name);
		// An assertion, because the index is used as a subscript into the table a few lines down.
		ASSERT_EQ(CiFieldNdxFromStr(h[f.code], name), f.index);
		if (f.index < 0)
			continue;
		const tRegFieldStruct &row = tableOf(f.code)[f.index];
		EXPECT_EQ(row.reg, f.reg);
		EXPECT_EQ(row.width, f.width);
		EXPECT_EQ(row.lowBit, f.bit);
	}
	EXPECT_TRUE(ZTgen1Logged(
	    "cZTVFG::FieldNdxFromStr(ERR:): 'FLASH_DATA' not valid for 'cZTVFGPilar::0'"));
}

TEST_F(Families, EveryTableKeepsItsInvariants)
{
	for (unsigned code : {T, P, D}) {
		SCOPED_TRACE(code);
		tZTfamilyMaker make = ZTfamilyMaker(code);
		cZTVFG *b = make(0xFFFFFFFFu, 0);
		const tRegFieldStruct *table = b->GetRegFieldStruct();
		const int count = b->GetRegFieldCount();
		ASSERT_EQ(table, tableOf(code));
		std::set<std::string_view> names;
		// One word per register, collecting the bits that the fields seen so far occupy.
		uint32_t used[64] = {};
		for (int i = 0; i < count; ++i) {
			const tRegFieldStruct &row = table[i];
			SCOPED_TRACE(row.name ? row.name : "null");
			ASSERT_NE(row.name, nullptr);
			// A row's index has to equal its position, since FieldNdxFromStr's result is used to
			// subscript the table.
			EXPECT_EQ(row.index, i);
			EXPECT_TRUE(names.insert(row.name).second) << "name twice";
			// This and the two width checks end the test on failure: the values subscript used[]
			// and serve as shift counts below.
			ASSERT_LT(row.reg, 64u);
			ASSERT_GE(row.width, 1u);
			ASSERT_LE(row.width + row.lowBit, 32u);
			// Rows named CON... cover a whole register and overlap its fields on purpose, so they
			// are kept out of the overlap check. A new bit field whose name began with CON would
			// be taken for one of them.
			const bool whole = std::string_view(row.name).starts_with("CON");
			if (whole) {
				EXPECT_EQ(row.width, 32u);
				// Relies on the fields of a register standing before its CON row in the table; in
				// the other order the word would still be 0 here.
				EXPECT_NE(used[row.reg], 0u)
				    << "a whole-register row for a register without fields";
				continue;
			}
			const uint32_t bits =
			    row.width == 32 ? 0xFFFFFFFFu : ((1u << row.width) - 1) << row.lowBit;
			// AFPDF, width 2 at bit 21, gives the mask 0x600000. Width 32 is handled apart because
			// shifting a 32-bit value by 32 is undefined.
			EXPECT_EQ(used[row.reg] & bits, 0u) << "fields overlap";
			used[row.reg] |= bits;
		}
		// The end row has a null name and all-ones numbers, so a scan by name or by index can stop
		// there.
		const tRegFieldStruct &end = table[count];
		EXPECT_EQ(end.index, -1);
		EXPECT_EQ(end.reg, 0xFFFFFFFFu);
		EXPECT_EQ(end.width, 0xFFFFFFFFu);
		EXPECT_EQ(end.lowBit, 0xFFFFFFFFu);
		EXPECT_EQ(end.name, nullptr);
		delete b;
	}
}

// Both ends of a range are included: {40, 41} yields two registers. A last value of 0xFFFFFFFF
// would make the loop endless.
std::vector<tCIU32> registers(std::initializer_list<std::pair<tCIU32, tCIU32>> ranges)
{
	std::vector<tCIU32> list;
	for (auto [first, last] : ranges)
		for (tCIU32 r = first; r <= last; ++r)
			list.push_back(r);
	return list;
}

TEST_F(Families, ActiveRegistersAreThoseWithFields)
{
	// The families differ in a few registers: Pilar lacks 27, Tessel lacks 36 to 38, and PilarDIF
	// has them all from 0 to 38.
	const struct {
		unsigned code;
		std::vector<tCIU32> list;
	} rows[] = {
	    {T, registers({{0, 35}, {40, 41}, {51, 63}})},
	    {P, registers({{0, 26}, {28, 38}, {40, 41}, {51, 63}})},
	    {D, registers({{0, 38}, {40, 41}, {51, 63}})},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.code);
		cZTVFG *b = ZTfamilyMaker(r.code)(0xFFFFFFFFu, 0);
		const tCIU32 *list = b->GetActiveRegList();
		const size_t n = activeCount(list);
		// Comparing whole vectors checks the order as well as the members, and it happens before
		// the delete because the list was obtained from the object.
		EXPECT_EQ(std::vector<tCIU32>(list, list + n), r.list);
		delete b;
	}
}

TEST_F(Families, RegisterNamesComeFromTheWholeRegisterRows)
{
	tCIp h = open(2);
	ASSERT_NE(h, nullptr);
	cZTVFG *b = board(h);
	// Single full-width fields do not name their register.
	EXPECT_STREQ(b->RegName(13), "CON13");
	// Register 13 also has VIDEO_MASK, a 32-bit field at index 150, well before CON13 at 279.
	// Taking the first full-width row would give the wrong name.
	EXPECT_STREQ(b->RegName(28), "CON28");
	EXPECT_STREQ(b->RegName(0), "CON0");
	// Register 52 has fields such as NS_DATA_IN but no CON52 row, so it has no name.
	EXPECT_EQ(b->RegName(52), nullptr);
	EXPECT_EQ(b->RegName(36), nullptr) << "no CON36 on Tessel";
}

// ---- The camera-file entry table ----

TEST(M52Entries, TableHoldsTheFileLayout)
{
	// The type codes are written out as numbers, so a change of a code in the table shows up as a
	// difference.
	constexpr uint32_t kU32 = 2, kText = 8, kPair = 0x102, kList = 0x1102, kRest = 4;
	struct tEntry {
		uint32_t id;
		std::string name;
		uint32_t type, length;
	};
	std::vector<tEntry> expected = {
	    {1, "M52", kText, 20},        {2, "MAKE", kText, 20},      {3, "MODEL", kText, 128},
	    {4, "MODE", kText, 128},      {5, "OWNER", kText, 20},     {6, "REVISION", kU32, 1},
	    {7, "MODELCOMP", kU32, 1},    {8, "REVCOMP", kU32, 1},     {9, "AQTIMEOUT", kU32, 1},
	    {10, "FORMAT", kU32, 1},      {11, "FLASHMUX", kText, 20}, {12, "FLASHDCC", kText, 20},
	    {13, "PIXBITDEPTH", kU32, 1}, {14, "XSIZE", kU32, 1},      {15, "YSIZE", kU32, 1},
	    {16, "EXPMOD", kPair, 1},
	};
	// CON0 gets id 17 and CON27 gets id 44.
	for (uint32_t r = 0; r < 28; ++r)
		expected.push_back({17 + r, "CON" + std::to_string(r), kPair, 1});
	// From here the ids run ahead of the positions, in steps of 51: 45, 96, 147. QTABMODEL has id
	// 96 but stands at index 45, so an id cannot be used as a subscript.
	expected.push_back({45, "CTAB", kList, 50});
	expected.push_back({96, "QTABMODEL", kList, 10});
	expected.push_back({147, "COMMENTS", kRest, 1024});
	expected.push_back({0, "", 0, 0});
	// 16 + 28 + 3 entries and the end row make 48. The loop below is bounded by this size, so a
	// mismatch stops the test before the table is read.
	ASSERT_EQ(expected.size(), size_t(M52CNF_ENTRIES_TOTAL));
	const tZTm52entry *table = cZTVFG::GetM52entries();
	for (size_t i = 0; i < expected.size(); ++i) {
		SCOPED_TRACE(i);
		EXPECT_EQ(table[i].id, expected[i].id);
		EXPECT_EQ(std::string(table[i].name), expected[i].name);
		EXPECT_EQ(table[i].type, expected[i].type);
		EXPECT_EQ(table[i].length, expected[i].length);
	}
}

} // namespace
