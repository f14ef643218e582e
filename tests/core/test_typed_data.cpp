// Typed-data lists: pool accounting, refusals, lookup, the two forms, EqualStr and the dump.
#include "ZTboardFixture.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Appends values to typed-data lists and checks where the bytes land, what is refused and what is
// logged. AddTDP makes the block on the first append, takes pool room for the name and then for
// the value, and fills the next row; FindInTDP, TDPtoOffset, TDPtoPtr and ShowTDP then work on
// those rows. A block is 256 rows of 24 bytes, the counters at 6144, the pool at 6168 and 16384
// pool bytes, 22552 in all. The tests spell these numbers out, so a change of layout has to change
// them too.
constexpr size_t kPool = offsetof(tCItypedData, pool);

// A list freed at the end of the test.
struct tListHolder {
	// Null until AddTDP, given the address of this pointer, makes the block. FreeTDP accepts null,
	// so a test whose append was refused needs no special case.
	tCItypedData *list = nullptr;
	~tListHolder() { cZTVFG::FreeTDP(list); }
	tCItypedData *operator->() const { return list; }
};

// Meant for rows in pointer form: after TDPtoOffset a row holds distances from the block start,
// not addresses.
size_t poolOffset(const tCItypedData *list, const void *p)
{
	return size_t(static_cast<const char *>(p) - list->pool);
}

class TypedData : public BoardCore {
protected:
	void SetUp() override
	{
		BoardCore::SetUp();
		board = std::make_unique<cTestVFG>(0xFFFFFFFFu, 0);
		// Drops what was logged up to here, so that tests counting messages or expecting none see
		// just their own.
		gLog.clear();
	}
	void TearDown() override
	{
		// Undoes SetUp in reverse: the board goes while the base fixture is still in place.
		board.reset();
		BoardCore::TearDown();
	}
	// Fills the pool with one text entry "f" so that exactly `used` pool bytes are taken.
	void FillTo(tListHolder &l, uint32_t used)
	{
		// The list must be empty and `used` a multiple of 8, since a text's share is rounded up to
		// 8. For 16368 the text has 16359 characters, 16360 bytes with its end, and 8 + 16360
		// gives 16368.
		std::string text(used - 8 - 1, 't');  // name "f" takes 8, the text its length + 1
		ASSERT_EQ(board->AddTDP(&l.list, kCItdpStrz, 0, "f", text.c_str()), kCIEnoErr);
		ASSERT_EQ(l->used, used);
	}
	std::unique_ptr<cTestVFG> board;
};

TEST_F(TypedData, FirstAppendMakesAZeroedBlock)
{
	tListHolder l;
	// Compared as a difference, so blocks that are already outstanding do not matter.
	const int64_t before = cZTVFG::Outstanding();
	uint32_t v = 0x12345678;
	ASSERT_EQ(board->AddTDP(&l.list, kCItdpU32, 7, "abcdef", &v), kCIEnoErr);
	EXPECT_EQ(cZTVFG::Outstanding(), before + 1);
	EXPECT_EQ(l->count, 1u);
	const auto *bytes = reinterpret_cast<const uint8_t *>(l.list);
	// Nothing but the row, the counters, the name and the value is written.
	for (size_t i = 24; i < 6144; ++i)
		ASSERT_EQ(bytes[i], 0) << i;
	// Starts behind the two 4-byte counters at 6144 and covers the 16 bytes between them and the
	// pool.
	for (size_t i = 6152; i < kPool; ++i)
		ASSERT_EQ(bytes[i], 0) << i;
	// The name "abcdef" and the 4-byte value take 8 pool bytes each, so the rest of the pool
	// begins 16 bytes in.
	for (size_t i = kPool + 16; i < sizeof(tCItypedData); ++i)
		ASSERT_EQ(bytes[i], 0) << i;
	EXPECT_EQ(l->entry[0].type, 1u);
	EXPECT_EQ(l->entry[0].id, 7u);
	EXPECT_EQ(l->entry[0].name, l->pool);
	EXPECT_STREQ(l->entry[0].name, "abcdef");
	EXPECT_EQ(l->entry[0].value, l->pool + 8);
	EXPECT_EQ(l->entry[1].name, nullptr);
}

// Pool bytes taken by one entry in an empty list: the name's share and the value's.
TEST_F(TypedData, PoolAccountingPerNameAndType)
{
	// The form a word-and-text value is passed in: the text follows its word directly, behind one
	// pointer.
	struct tU32strz {
		uint32_t word;
		char text[12];
	};
	const uint32_t u32 = 0xCAFEF00D;
	const double dbl = 2.5;
	const uint32_t pair[2] = {3, 4};
	const uint32_t list2[5] = {2, 10, 11, 20, 21};
	const uint32_t list0[1] = {0};
	const uint32_t listCRLF[1] = {0x0A0D};
	const uint32_t list4096[1] = {4096};
	const tU32strz ab = {9, "ab"};
	const tU32strz abcd = {9, "abcd"};
	// A name with its end takes the next multiple of 8 above its size, even when the size is one
	// already: 7 bytes take 8, but 8 take 16. Values round up plainly: a text of 8 bytes takes 8,
	// one of 9 takes 16. Two pairs are 4 + 16 = 20 bytes and take 24, which with the name's 8
	// makes 32. The counts 0x0A0D and 4096 are stored as 0 and take just 4 bytes, while a true
	// count of 0 takes 8.
	struct {
		const char *what;
		uint32_t type;
		const char *name;
		const void *value;
		size_t valueAt;  // pool offset of the value
		uint32_t used;   // pool bytes after the append
		std::vector<uint8_t> stored;
	} const cases[] = {
		{"6-char name", kCItdpU32, "abcdef", &u32, 8, 16, {0x0D, 0xF0, 0xFE, 0xCA}},
		{"7-char name", kCItdpU32, "abcdefg", &u32, 16, 24, {0x0D, 0xF0, 0xFE, 0xCA}},
		{"14-char name", kCItdpU32, "abcdefghijklmn", &u32, 16, 24, {0x0D, 0xF0, 0xFE, 0xCA}},
		{"15-char name", kCItdpU32, "abcdefghijklmno", &u32, 24, 32, {0x0D, 0xF0, 0xFE, 0xCA}},
		{"double", kCItdpDouble, "d", &dbl, 8, 16, {0, 0, 0, 0, 0, 0, 0x04, 0x40}},
		{"7-char text", kCItdpStrz, "s", "1234567", 8, 16, {'1', '2', '3', '4', '5', '6', '7', 0}},
		{"8-char text", kCItdpStrz, "s", "12345678", 8, 24, {'1', '2', '3', '4', '5', '6', '7', '8', 0}},
		{"empty text", kCItdpStrz, "s", "", 8, 16, {0}},
		{"pair", kCItdpU32pair, "p", pair, 8, 16, {3, 0, 0, 0, 4, 0, 0, 0}},
		{"two pairs", kCItdpU32listPair, "l", list2, 8, 32,
			{2, 0, 0, 0, 10, 0, 0, 0, 11, 0, 0, 0, 20, 0, 0, 0, 21, 0, 0, 0}},
		{"no pairs", kCItdpU32listPair, "l", list0, 8, 16, {0, 0, 0, 0}},
		{"count CR LF", kCItdpU32listPair, "l", listCRLF, 8, 12, {0, 0, 0, 0}},
		{"count 4096", kCItdpU32listPair, "l", list4096, 8, 12, {0, 0, 0, 0}},
		{"word and 2-char text", kCItdpU32strzPair, "w", &ab, 8, 16, {9, 0, 0, 0, 'a', 'b', 0}},
		{"word and 4-char text", kCItdpU32strzPair, "w", &abcd, 8, 24, {9, 0, 0, 0, 'a', 'b', 'c', 'd', 0}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		tListHolder l;
		ASSERT_EQ(board->AddTDP(&l.list, c.type, 0, c.name, c.value), kCIEnoErr);
		EXPECT_EQ(l->used, c.used);
		EXPECT_EQ(poolOffset(l.list, l->entry[0].name), 0u);
		EXPECT_EQ(poolOffset(l.list, l->entry[0].value), c.valueAt);
		// Compares the listed bytes alone, so what fills the rest of a value's share is not
		// checked here. Numbers are listed low byte first, as they lie in memory.
		EXPECT_EQ(0, std::memcmp(l->entry[0].value, c.stored.data(), c.stored.size()));
	}
}

// The count 0x0A0D is stored as an empty list of 4 bytes, so the pool stands at 8 + 4 = 12 and is
// not brought back to a multiple of 8. The next name lies at 12, its value at 20, and the pool
// ends at 28.
TEST_F(TypedData, EmptyListKeepsTheNextValueFourBytesOn)
{
	tListHolder l;
	const uint32_t crlf = 0x0A0D, v = 5;
	ASSERT_EQ(board->AddTDP(&l.list, kCItdpU32listPair, 0, "l", &crlf), kCIEnoErr);
	EXPECT_TRUE(Logged("cZTVFG::AddTDP: tCIU32_list_pair is empty"));
	ASSERT_EQ(board->AddTDP(&l.list, kCItdpU32, 1, "n", &v), kCIEnoErr);
	EXPECT_EQ(poolOffset(l.list, l->entry[1].name), 12u);
	EXPECT_EQ(poolOffset(l.list, l->entry[1].value), 20u);
	EXPECT_EQ(l->used, 28u);
}

// The last bytes of the pool: a value needs more room than it takes (strictly less for texts
// and lists), and a failed value keeps its name's bytes but adds no row.
TEST_F(TypedData, LastBytesOfThePool)
{
	const uint32_t v = 1;
	{
		SCOPED_TRACE("exactly 8 bytes left after the name");
		tListHolder l;
		// The name brings the pool to 16376 of 16384. The value would take exactly the 8 bytes
		// left, which is refused because more than that must be free.
		FillTo(l, 16368);
		EXPECT_EQ(board->AddTDP(&l.list, kCItdpU32, 0, "x", &v), kCIEmemoryErr);
		EXPECT_TRUE(Logged("cZTVFG::AddTDP(ERR:): tCIU32 failed on 'x'"));
		EXPECT_EQ(l->count, 1u);
		// The 8 bytes of "x" stay taken although no row refers to them, so a failed append still
		// uses up room.
		EXPECT_EQ(l->used, 16376u);
		EXPECT_EQ(l->entry[1].name, nullptr);
		EXPECT_EQ(cZTVFG::FindInTDP(l.list, "x"), nullptr);
	}
	{
		SCOPED_TRACE("16 bytes left after the name; then no room for a name");
		tListHolder l;
		// After the name 16 bytes are left, the value takes 8 of them, and the pool stops at
		// 16376. The next name would need all of the last 8 and is refused before anything is
		// taken, so here `used` does not move.
		FillTo(l, 16360);
		EXPECT_EQ(board->AddTDP(&l.list, kCItdpU32, 0, "x", &v), kCIEnoErr);
		EXPECT_EQ(l->used, 16376u);
		gLog.clear();
		EXPECT_EQ(board->AddTDP(&l.list, kCItdpU32, 0, "y", &v), kCIEmemoryErr);
		EXPECT_TRUE(Logged("cZTVFG::AddTDP(ERR:): entry failed on 'y' (2)"));
		EXPECT_EQ(gLog.at(0).title, "ELDB Error");
		EXPECT_EQ(l->used, 16376u);
		EXPECT_EQ(l->count, 2u);
	}
	{
		SCOPED_TRACE("a text that would end exactly at the pool's end");
		tListHolder l;
		FillTo(l, 16368);
		EXPECT_EQ(board->AddTDP(&l.list, kCItdpStrz, 0, "s", ""), kCIEmemoryErr) << "8 of the 8 left is too much";
		EXPECT_TRUE(Logged("cZTVFG::AddTDP(ERR:): tCISTRZ failed on 's' ()"));
		tListHolder m;
		// With 8 bytes more room, the 7 characters and their end take 8 of the 16 left and fit.
		FillTo(m, 16360);
		EXPECT_EQ(board->AddTDP(&m.list, kCItdpStrz, 0, "s", "1234567"), kCIEnoErr);
		EXPECT_EQ(m->used, 16376u);
	}
}

// The name takes 8 bytes and leaves 16376, the number at the end of the message. 2045 pairs are 4
// + 16360 = 16364 bytes, rounded to 16368, and fit. 2046 pairs are 16372, rounded to 16376, which
// is all the room and therefore too much; 2047 pairs are larger than the room.
TEST_F(TypedData, LongPairListsAndTheirRefusal)
{
	struct {
		uint32_t pairs;
		tCIRC rc;
	} const cases[] = {{2045, kCIEnoErr}, {2046, kCIEmemoryErr}, {2047, kCIEmemoryErr}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.pairs);
		std::vector<uint32_t> value(1 + 2 * c.pairs, 0x55);
		value[0] = c.pairs;
		tListHolder l;
		gLog.clear();
		EXPECT_EQ(board->AddTDP(&l.list, kCItdpU32listPair, 0, "l", value.data()), c.rc);
		if (c.rc == kCIEnoErr) {
			EXPECT_EQ(l->used, 8u + 8 * 2045 + 8);
			EXPECT_EQ(0, std::memcmp(l->entry[0].value, value.data(), value.size() * 4));
		} else {
			// Sent as a note, not as an error.
			ASSERT_EQ(gLog.size(), 1u);
			EXPECT_EQ(gLog[0].text, "cZTVFG::AddTDP(ERR:): tCIU32_list_pair failed on 'l' (" + std::to_string(c.pairs) +
				"/0x00000" + (c.pairs == 2046 ? "7FE" : "7FF") + ") (16376)");
			EXPECT_EQ(gLog[0].type, 1u);
			EXPECT_EQ(gLog[0].title, "LDB Message");
			EXPECT_EQ(l->count, 0u);
		}
	}
}

// A 257th row would lie over the counters at 6144.
TEST_F(TypedData, RefusesA257thRow)
{
	tListHolder l;
	for (uint32_t i = 0; i < 256; ++i) {
		char name[8];
		std::snprintf(name, sizeof name, "n%u", i);
		ASSERT_EQ(board->AddTDP(&l.list, kCItdpU32, i, name, &i), kCIEnoErr);
	}
	// Each append took 8 bytes for its name and 8 for its value, 4096 in all. The pool is far from
	// full, so the refusal that follows comes from the row limit.
	ASSERT_EQ(l->used, 256u * 16);
	const uint32_t v = 1;
	EXPECT_EQ(board->AddTDP(&l.list, kCItdpU32, 0, "x", &v), kCIEmemoryErr);
	EXPECT_EQ(l->count, 256u);
	// Unlike a value that finds no room, a missing row is noticed before the name takes pool
	// bytes.
	EXPECT_EQ(l->used, 256u * 16);
	for (uint8_t byte : l->end)
		EXPECT_EQ(byte, 0);
	ASSERT_NE(cZTVFG::FindInTDP(l.list, "n255"), nullptr);
	EXPECT_EQ(cZTVFG::FindInTDP(l.list, "n255")->id, 255u);
}

// Arguments are checked before the block is made: the caller's pointer stays null, no block is
// counted and nothing is logged. Null pointers and an empty name give one error code, unknown
// types another. A type with the top bit set, as rows in offset form have it, is unknown here too.
TEST_F(TypedData, RefusedArgumentsLeaveNoBlock)
{
	const uint32_t v = 1;
	struct {
		bool listPointer;
		uint32_t type;
		const char *name;
		const void *value;
		tCIRC rc;
	} const cases[] = {
		{false, kCItdpU32, "a", &v, kCIEnullArg},
		{true, kCItdpU32, nullptr, &v, kCIEnullArg},
		{true, kCItdpU32, "", &v, kCIEnullArg},
		{true, kCItdpU32, "a", nullptr, kCIEnullArg},
		{true, 0, "a", &v, kCIEinvalidArg},
		{true, 7, "a", &v, kCIEinvalidArg},
		{true, 0x80000001u, "a", &v, kCIEinvalidArg},
	};
	const int64_t before = cZTVFG::Outstanding();
	for (const auto &c : cases) {
		tCItypedData *list = nullptr;
		EXPECT_EQ(board->AddTDP(c.listPointer ? &list : nullptr, c.type, 0, c.name, c.value), c.rc);
		EXPECT_EQ(list, nullptr);
	}
	EXPECT_EQ(cZTVFG::Outstanding(), before);
	EXPECT_TRUE(gLog.empty());
	cZTVFG::FreeTDP(nullptr);
}

TEST_F(TypedData, VerboseTracesTheBlockAndTheRoomLeft)
{
	// Must come before the constructor: the dump tests show that a board made before the variable
	// was set does not follow it.
	setenv("ZENTREL_DEBUG_PRIVATE", "16", 1);
	cTestVFG verbose(0xFFFFFFFFu, 0);
	gLog.clear();
	tListHolder l;
	const uint32_t v = 3;
	ASSERT_EQ(verbose.AddTDP(&l.list, kCItdpU32, 4, "abc", &v), kCIEnoErr);
	// 22552 is the size of the whole block; 16368 is the pool's 16384 less 8 bytes each for name
	// and value. After the name come the type and the id.
	EXPECT_EQ(LogTexts("VERB_LDB Message"), (std::vector<std::string>{"cZTVFG::AddTDP(VERB): we allocated 22552",
		"cZTVFG::AddTDP(VERB): 16368 remaining after 'abc'/1/4"}));
}

// Names are compared whole and with their case, and of two equal names the earlier row is found.
// While a list is in offset form a lookup finds nothing, and TDPtoPtr makes the names findable
// again.
TEST_F(TypedData, FindIsExactFirstAndPointerFormOnly)
{
	tListHolder l;
	const uint32_t one = 1, two = 2;
	ASSERT_EQ(board->AddTDP(&l.list, kCItdpU32, 0, "Key", &one), kCIEnoErr);
	ASSERT_EQ(board->AddTDP(&l.list, kCItdpU32, 1, "Key", &two), kCIEnoErr);
	ASSERT_EQ(board->AddTDP(&l.list, kCItdpStrz, 2, "KeyLonger", "x"), kCIEnoErr);
	EXPECT_EQ(cZTVFG::FindInTDP(l.list, "Key"), &l->entry[0]);
	EXPECT_EQ(cZTVFG::FindInTDP(l.list, "key"), nullptr);
	EXPECT_EQ(cZTVFG::FindInTDP(l.list, "Ke"), nullptr);
	EXPECT_EQ(cZTVFG::FindInTDP(l.list, "KeyLonger"), &l->entry[2]);
	EXPECT_EQ(cZTVFG::FindInTDP(l.list, ""), nullptr);
	EXPECT_EQ(cZTVFG::FindInTDP(l.list, nullptr), nullptr);
	EXPECT_EQ(cZTVFG::FindInTDP(nullptr, "Key"), nullptr);
	EXPECT_EQ(cZTVFG::TDPtoOffset(l.list), 0u);
	EXPECT_EQ(cZTVFG::FindInTDP(l.list, "Key"), nullptr);
	EXPECT_EQ(cZTVFG::TDPtoPtr(l.list), 0u);
	EXPECT_EQ(cZTVFG::FindInTDP(l.list, "Key"), &l->entry[0]);
}

TEST_F(TypedData, OffsetFormHoldsDistancesFromTheBlockStart)
{
	tListHolder l;
	const uint32_t v = 9;
	ASSERT_EQ(board->AddTDP(&l.list, kCItdpU32, 0, "abcdefg", &v), kCIEnoErr);
	ASSERT_EQ(board->AddTDP(&l.list, kCItdpStrz, 1, "s", "text"), kCIEnoErr);
	EXPECT_EQ(cZTVFG::TDPtoOffset(l.list), 0u);
	// Distances count from the block start, so the pool's 6168 is added to each pool position.
	// "abcdefg" takes 16 and its value 8, which puts the second name at 24 and its value at 32.
	// The top bit of the type marks the form.
	const tCItdpEntry expected[] = {
		{0x80000001u, 0, reinterpret_cast<char *>(6168), reinterpret_cast<void *>(6168 + 16)},
		{0x80000003u, 1, reinterpret_cast<char *>(6168 + 24), reinterpret_cast<void *>(6168 + 32)},
	};
	for (int i = 0; i < 2; ++i) {
		EXPECT_EQ(l->entry[i].type, expected[i].type);
		EXPECT_EQ(l->entry[i].name, expected[i].name);
		EXPECT_EQ(l->entry[i].value, expected[i].value);
	}
	// An unused row keeps its null name and is not turned into a distance.
	EXPECT_EQ(l->entry[2].name, nullptr);
	// Already in the wanted form: unchanged, the first row's type answered.
	EXPECT_EQ(cZTVFG::TDPtoOffset(l.list), 0x80000001u);
	EXPECT_EQ(l->entry[0].name, expected[0].name);
	EXPECT_EQ(cZTVFG::TDPtoPtr(l.list), 0u);
	// The list is back in pointer form, so a second call changes nothing and answers the first
	// row's plain type.
	EXPECT_EQ(cZTVFG::TDPtoPtr(l.list), 1u);
	EXPECT_STREQ(l->entry[1].name, "s");
	EXPECT_STREQ(static_cast<const char *>(l->entry[1].value), "text");
	EXPECT_EQ(cZTVFG::TDPtoOffset(nullptr), 0u);
	EXPECT_EQ(cZTVFG::TDPtoPtr(nullptr), 0u);
}

// 0 means a match, as with strcmp: the key must begin the text, so a longer text passes and a
// longer key does not. An empty key matches just an empty text, and null on either side is no
// match.
TEST_F(TypedData, EqualStrIsAPrefixTest)
{
	struct {
		const char *key;
		const char *text;
		int result;
	} const cases[] = {
		{";Product:", ";Product: Ulo-CXP", 0}, {";Product: Ulo-CXP", ";Product:", 1}, {"abc", "abc", 0},
		{"abc", "abd", 1}, {"", "", 0}, {"", "x", 1}, {"x", "", 1}, {nullptr, "x", 1}, {"x", nullptr, 1},
		{"Abc", "abc", 1},
	};
	for (const auto &c : cases)
		EXPECT_EQ(cZTVFG::EqualStr(c.key, c.text), c.result) << (c.key ? c.key : "(null)") << " / "
								     << (c.text ? c.text : "(null)");
}

// Adds a second board made with the dump setting. Rows are appended through `board`, which was
// made earlier and stays silent, and shown through `dumper`.
class TypedDataDump : public TypedData {
protected:
	void SetUp() override
	{
		TypedData::SetUp();
		setenv("ZENTREL_DEBUG_PRIVATE", "8", 1);
		dumper = std::make_unique<cTestVFG>(0xFFFFFFFFu, 0);
		gLog.clear();
	}
	void TearDown() override
	{
		// The derived part goes first, while the base class's board and fixture still exist.
		dumper.reset();
		TypedData::TearDown();
	}
	std::unique_ptr<cTestVFG> dumper;
};

TEST_F(TypedDataDump, OneLinePerRowByType)
{
	tListHolder l;
	const uint32_t u32 = 0xAB, pair[2] = {1, 0xFFFFFFFF}, list[5] = {2, 1, 2, 3, 4};
	const double dbl = 1.23456;
	const struct {
		uint32_t word;
		char text[4];
	} wt = {0x10, "abc"};
	ASSERT_EQ(board->AddTDP(&l.list, kCItdpU32, 1, "u32", &u32), kCIEnoErr);
	ASSERT_EQ(board->AddTDP(&l.list, kCItdpDouble, 2, "double", &dbl), kCIEnoErr);
	ASSERT_EQ(board->AddTDP(&l.list, kCItdpStrz, 3, "text", "hello"), kCIEnoErr);
	ASSERT_EQ(board->AddTDP(&l.list, kCItdpU32pair, 4, "pair", pair), kCIEnoErr);
	ASSERT_EQ(board->AddTDP(&l.list, kCItdpU32listPair, 5, "list", list), kCIEnoErr);
	ASSERT_EQ(board->AddTDP(&l.list, kCItdpU32strzPair, 100, "wordText", &wt), kCIEnoErr);
	// The appends are not under test here; from now on the log holds the dump alone.
	gLog.clear();
	dumper->ShowTDP("DPCamF: x.ztml", l.list);
	// The title comes first, then one text per row, a pair list included, whose line breaks are
	// inside its text. Names are padded to 20 columns and ids to 3.
	EXPECT_EQ(LogTexts("PARS_LDB Message"), (std::vector<std::string>{
		"cZTVFG::ShowTDP(PARS): DPCamF: x.ztml",
		"  u32                 : (  1) (0x000000AB",
		"  double              : (  2) (1.235",
		"  text                : (  3) ('hello'",
		"  pair                : (  4) (0x00000001 0xFFFFFFFF",
		"  list                : (  5) (2:\n"
		"                      0x00000001 0x00000002\n"
		"                      0x00000003 0x00000004\n",
		"  wordText            : (100) (0x00000010/'abc'",
	}));
	// Without the dump bit, or without a list, nothing is sent.
	gLog.clear();
	// This board was made before the dump setting, so it must ignore a valid list.
	board->ShowTDP("t", l.list);
	dumper->ShowTDP("t", nullptr);
	EXPECT_TRUE(gLog.empty());
}

// Catches an unbounded text: a caller's list may point at a value far longer than the pool.
TEST_F(TypedDataDump, LongListsAreCutAt512)
{
	for (uint32_t pairs : {100u, 4095u}) {
		SCOPED_TRACE(pairs);
		std::vector<uint32_t> value(1 + 2 * pairs, 7);
		value[0] = pairs;
		// Built by hand because AddTDP would copy the value into the pool, where 4095 pairs have
		// no room. Name and value belong to the test, so the block is released with free alone.
		tCItypedData *list = static_cast<tCItypedData *>(std::calloc(1, sizeof(tCItypedData)));
		char name[] = "many";
		list->entry[0] = {kCItdpU32listPair, 0, name, value.data()};
		list->count = 1;
		gLog.clear();
		dumper->ShowTDP("long", list);
		std::free(list);
		const std::vector<std::string> texts = LogTexts("PARS_LDB Message");
		ASSERT_EQ(texts.size(), 2u);
		// 512 characters are kept and three dots added. A pair prints two words of ten characters,
		// so even 100 pairs need more than 2000.
		EXPECT_EQ(texts[1].size(), 515u);
		EXPECT_EQ(texts[1].substr(512), "...");
		const std::string head = "  many                : (  0) (" + std::to_string(pairs) + ":\n";
		EXPECT_EQ(texts[1].substr(0, head.size()), head);
	}
}

TEST_F(TypedDataDump, UnknownTypesAndTheOffsetFormAreNamed)
{
	tCItypedData *list = static_cast<tCItypedData *>(std::calloc(1, sizeof(tCItypedData)));
	char name[] = "odd";
	uint32_t word = 0;
	// The row count is left at 0 and the row is still expected in the log, so the dump does not go
	// by the count.
	list->entry[0] = {9, 3, name, &word};
	dumper->ShowTDP("t", list);
	EXPECT_TRUE(Logged("cZTVFG::ShowTDP(ERR:): do not know 9 dataType"));
	EXPECT_TRUE(Logged("  odd                 : (  3) ("));
	// Offsets are no texts: named, not followed.
	gLog.clear();
	// These small numbers are distances and reading through them would crash. The log must hold
	// two texts, the title and the complaint, and no row.
	list->entry[0] = {0x80000001u, 0, reinterpret_cast<char *>(6168), reinterpret_cast<void *>(6176)};
	dumper->ShowTDP("t", list);
	EXPECT_EQ(gLog.size(), 2u);
	// The type is printed as a signed number: 0x80000001 reads as -2147483647.
	EXPECT_TRUE(Logged("cZTVFG::ShowTDP(ERR:): do not know -2147483647 dataType"));
	std::free(list);
}

} // namespace
