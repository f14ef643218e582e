// Typed-data text files: the writer's lines, the reader's forms and a round trip of every value
// type.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CifaceFixture.h"
#include "support/TempDir.h"

namespace
{

// The allocation count is taken when the fixture is built and compared again after the kept lists
// are freed, so a test must pass each list it owns through keep() or the teardown reports it as
// left allocated.
class TDPfiles : public ::testing::Test
{
protected:
	void TearDown() override
	{
		for (tCItypedData *l : lists_)
			CiFreeTDP(l);
		EXPECT_EQ(cZTVFG::Outstanding(), before_) << "a list was left allocated";
	}
	std::string path(const char *name) { return dir_.path() + "/" + name; }
	std::string write(const char *name, const std::string &text)
	{
		// The temporary stream is destroyed at the end of this statement, which flushes and closes
		// the file before a reader opens it.
		std::string p = path(name);
		std::ofstream(p) << text;
		return p;
	}
	static std::string slurp(const std::string &p)
	{
		std::ifstream in(p);
		std::stringstream s;
		s << in.rdbuf();
		return s.str();
	}
	// Null passes through without being stored, so a reader's result can be wrapped directly even
	// where no list is expected.
	tCItypedData *keep(tCItypedData *l)
	{
		if (l)
			lists_.push_back(l);
		return l;
	}
	// Rows are filled from the front and the first null name ends them; the bound covers a full
	// table with no such end. A null list counts as 0 rows, the same as an empty one.
	static unsigned rows(const tCItypedData *l)
	{
		unsigned n = 0;
		while (l && n < kCItdpRows && l->entry[n].name)
			n++;
		return n;
	}
	// An ASSERT here leaves only this helper, so the calling test carries on after a failed add.
	void add(tCItypedData **l, unsigned type, unsigned id, const char *name, const void *value)
	{
		ASSERT_EQ(
		    CiAddTDP(l, type, id, const_cast<char *>(name), const_cast<void *>(value)),
		    kCIEnoErr);
	}

	TempDir dir_;
	int64_t before_ = cZTVFG::Outstanding();
	std::vector<tCItypedData *> lists_;
};

// Compares two lists row by row, values by their type's form.
void expectEqualLists(const tCItypedData *a, const tCItypedData *b)
{
	for (unsigned i = 0; i < kCItdpRows; i++) {
		SCOPED_TRACE(i);
		const tCItdpEntry &x = a->entry[i], &y = b->entry[i];
		if (!x.name || !y.name) {
			EXPECT_EQ(x.name == nullptr, y.name == nullptr);
			return;
		}
		EXPECT_EQ(x.type, y.type);
		EXPECT_EQ(x.id, y.id);
		EXPECT_STREQ(x.name, y.name);
		size_t size = 0;
		switch (x.type) {
		case 1:
			size = 4;
			break;
		case 2:
			size = 8;
			break;
		case 3:
			EXPECT_STREQ(static_cast<char *>(x.value), static_cast<char *>(y.value));
			continue;
		case 4:
			size = 8;
			break;
		case 5:
			// A count word is followed by that many pairs of 4-byte words: a count of 2 gives 4 +
			// 16 = 20 bytes.
			size = 4 + 8 * size_t(*static_cast<tCIU32 *>(x.value));
			break;
		// The word is followed by text at offset 4. The text is compared as a string, so bytes
		// after its terminator don't count.
		case 6:
			EXPECT_EQ(*static_cast<tCIU32 *>(x.value), *static_cast<tCIU32 *>(y.value));
			EXPECT_STREQ(static_cast<char *>(x.value) + 4,
			             static_cast<char *>(y.value) + 4);
			continue;
		}
		EXPECT_EQ(std::memcmp(x.value, y.value, size), 0);
	}
}

TEST_F(TDPfiles, EveryValueTypeWrittenReadsBackEqual)
{
	tCItypedData *list = nullptr;
	// The top bit is set so that the signed form is exercised: this word is written as -2147483647
	// and must read back to the same bits.
	tCIU32 word = 0x80000001u;
	double d = 1.25;
	tCIU32 pair[2] = {7, 0xFFFFFFFFu};
	tCIU32 pairs[5] = {2, 1, 2, 3, 4};
	unsigned char withText[12] = {};
	tCIU32 w6 = 42;
	std::memcpy(withText, &w6, 4);
	// Six bytes take the terminator along with the five letters.
	std::memcpy(withText + 4, "mono8", 6);
	add(&list, 1, 7, "Width", &word);
	add(&list, 2, 8, "Gain", &d);
	add(&list, 3, 9, "Format", "Mono8");
	add(&list, 4, 10, "Offset", pair);
	add(&list, 5, 11, "Taps", pairs);
	add(&list, 6, 12, "Mode", withText);
	keep(list);

	const std::string p = path("all.tdp");
	ASSERT_EQ(CiTDPtoFile(list, p.c_str()), kCIEnoErr);
	EXPECT_EQ(slurp(p), "NEW 1\n7\nWidth\n-2147483647\n"
	                    "NEW 2\n8\nGain\n1.250000000\n"
	                    "NEW 3\n9\nFormat\nMono8\n"
	                    "NEW 4\n10\nOffset\n7 -1\n"
	                    "NEW 5\n11\nTaps\n2\n1 2\n3 4\n"
	                    "NEW 6\n12\nMode\n42\nmono8\n");
	tCItypedData *back = keep(CiFileToTDP(p.c_str()));
	ASSERT_NE(back, nullptr);
	EXPECT_EQ(rows(back), 6u) << "the two-line type-6 form reads back whole";
	expectEqualLists(list, back);
}

TEST_F(TDPfiles, ReaderForms)
{
	// A firstWord of 0 means the value is not checked, as for the string row and the rows that
	// yield no entries. Numbers follow C prefixes: 0x10 reads as 16 and 010 as 8.
	struct tCase {
		const char *text;
		unsigned rows;
		uint32_t firstWord; // of the last row read
	} cases[] = {
	    {"NEW 1\n7\nWidth\n640\n", 1, 640},
	    {"NEW 1\n7\nWidth\n0x10\n", 1, 16},
	    {"NEW 1\n7\nWidth\n010\n", 1, 8},
	    {"NEW 6\n1\nMode\n5 abc\n", 1, 5},          // word and string on one line
	    {"NEW 3\n1\na b\nx y\n", 1, 0},             // first words only
	    {"NEW 5\n1\nL\n3\n1 2\n3 4\n", 0, 0},       // declares 3 pairs, holds 2
	    {"NEW 1\n1\nA\n1\nNEW 7\n2\nB\n1\n", 1, 1}, // unknown type ends the list
	    // A type-6 word whose string is missing: the next entry's first line is no string.
	    {"NEW 1\n1\nA\n1\nNEW 6\n2\nM\n5\nNEW 1\n3\nB\n9\n", 1, 1},
	    {"", 0, 0},
	    {"OLD 1\n7\nWidth\n640\n", 0, 0},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.text);
		tCItypedData *l = keep(CiFileToTDP(write("r.tdp", c.text).c_str()));
		EXPECT_EQ(rows(l), c.rows);
		if (c.rows && c.firstWord) {
			EXPECT_EQ(*static_cast<tCIU32 *>(l->entry[c.rows - 1].value), c.firstWord);
		}
	}
	EXPECT_EQ(CiFileToTDP(path("missing.tdp").c_str()), nullptr);
	EXPECT_EQ(CiFileToTDP(""), nullptr);
	EXPECT_EQ(CiFileToTDP(nullptr), nullptr);
}

// Each text opens with one good entry, so a count of 1 shows that the reader kept what came before
// and stopped at the oversized one. In the type-6 text the word, 4092 letters and a terminator
// would need 4097 bytes; 600 pairs would need 4804.
TEST_F(TDPfiles, OverlongNamesValuesAndListsStopTheReadingWithoutOverflow)
{
	const std::string longName(300, 'n'), longText(5000, 't');
	std::string manyPairs = "NEW 1\n1\nA\n1\nNEW 5\n2\nL\n600\n";
	for (int i = 0; i < 600; i++)
		manyPairs += "1 2\n";
	const std::string texts[] = {
	    "NEW 1\n1\nA\n1\nNEW 1\n2\n" + longName + "\n5\n",
	    "NEW 1\n1\nA\n1\nNEW 3\n2\nS\n" + longText + "\n",
	    "NEW 1\n1\nA\n1\nNEW 6\n2\nS\n1 " + std::string(4092, 'u') + "\n",
	    manyPairs,
	};
	for (const std::string &t : texts) {
		tCItypedData *l = keep(CiFileToTDP(write("long.tdp", t).c_str()));
		EXPECT_EQ(rows(l), 1u);
	}
}

// The value buffer holds a count and 511 pairs: the last pair that fits is read whole, one more
// stops the reading at that entry before anything is stored past the buffer.
TEST_F(TDPfiles, ATypeFiveListFillsTheValueBufferAndNoMore)
{
	// 511 pairs with their count take 4 + 8 * 511 = 4092 bytes, and 512 would take 4100.
	for (const unsigned pairs : {511u, 512u}) {
		SCOPED_TRACE(pairs);
		std::string text = "NEW 1\n1\nA\n1\nNEW 5\n2\nL\n" + std::to_string(pairs) + "\n";
		// The two words of a pair come from separate ranges, so a swapped or shifted pair can't
		// match. The largest second word still fits a signed 32-bit number.
		for (unsigned i = 0; i < pairs; i++)
			text += std::to_string(i) + " " + std::to_string(0x70000000u + i) + "\n";
		// This entry shows whether reading resumes: it becomes the third row after 511 pairs and
		// must not appear after 512.
		text += "NEW 1\n3\nB\n9\n";
		tCItypedData *l = keep(CiFileToTDP(write("pairs.tdp", text).c_str()));
		ASSERT_NE(l, nullptr);
		if (pairs == 512) {
			EXPECT_EQ(rows(l), 1u) << "the list ends before the entry that overflows";
			continue;
		}
		ASSERT_EQ(rows(l), 3u);
		std::vector<tCIU32> words(1 + 2 * pairs);
		std::memcpy(words.data(), l->entry[1].value, 4 * words.size());
		EXPECT_EQ(words[0], pairs);
		for (unsigned i = 0; i < pairs; i++) {
			ASSERT_EQ(words[1 + 2 * i], i);
			ASSERT_EQ(words[2 + 2 * i], 0x70000000u + i);
		}
		EXPECT_EQ(*static_cast<tCIU32 *>(l->entry[2].value), 9u)
		    << "reading goes on after it";
	}
}

TEST_F(TDPfiles, WriterRefusals)
{
	tCItypedData *list = nullptr;
	tCIU32 one = 1;
	add(&list, 1, 1, "A", &one);
	add(&list, 1, 2, "B", &one);
	keep(list);
	EXPECT_EQ(CiTDPtoFile(nullptr, path("x").c_str()), kCIEnullArg);
	EXPECT_EQ(CiTDPtoFile(list, ""), kCIEnullArg);
	EXPECT_EQ(CiTDPtoFile(list, (dir_.path() + "/no/such/dir").c_str()), kCIEfileError);
	// The type is spoiled in the finished list, so the writer meets it only after the first entry
	// is out: the file keeps that entry and ends with the ERR line.
	list->entry[1].type = 7;
	const std::string p = path("err.tdp");
	EXPECT_EQ(CiTDPtoFile(list, p.c_str()), kCIEinvalidStateErr);
	EXPECT_EQ(slurp(p), "NEW 1\n1\nA\n1\nERR 1\n");
	// The real type is put back before the teardown frees the list.
	list->entry[1].type = 1;
}

TEST(BitSwapEntry, ReversesTheBitOrder)
{
	const std::pair<tCIU8, tCIU8> cases[] = {
	    {0x0F, 0xF0}, {0xA5, 0xA5}, {0x01, 0x80}, {0x12, 0x48}, {0x00, 0x00}};
	for (auto [in, out] : cases)
		EXPECT_EQ(BitSwap(in), out) << int(in);
	// Every bit lands on its mirror, so every byte is its bits' mirrors together.
	for (unsigned in = 0; in < 256; ++in) {
		// The expected byte is built bit by bit: 0x12 has bits 1 and 4 set, which give 0x40 and
		// 0x08, together 0x48.
		unsigned mirrored = 0;
		for (unsigned bit = 0; bit < 8; ++bit)
			if (in & 1u << bit)
				mirrored |= 0x80u >> bit;
		EXPECT_EQ(BitSwap(tCIU8(in)), mirrored) << in;
	}
}

} // namespace
