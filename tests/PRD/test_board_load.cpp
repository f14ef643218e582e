// Loading route results into a board's tap-reordering fields.
#include "PRD.h"
#include "PRD/fieldSink.h"
#include "PRD/pixelRouter.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

// Checks the field writes by which prd::loadRouteResults fills a board's tables, with a recording
// field table in place of a board. The fixture makes one router handle and a memory stream that
// catches the messages; a test then chooses the board's fields and values and runs the load. The
// recorded writes are folded into table elements and compared with a list built straight from the
// handle, so content and order are checked together. Other tests cover missing fields, refused
// writes and the C entry.
const std::vector<std::string> kTapFields = {
    "TAP_HAS_EXT_TBL", "TAP_EN_EXT_TBL", "TAP_TABLE_TYPE", "TAP_TABLE_INDEX", "TAP_TABLE_GROUP",
    "TAP_TABLE_OFFS",  "TAP_DATA",       "CL_MODE",        "CL_CHAN_EN",      "TAP_OUTPUT_16",
};

// A board field table that records every field write in order.
class RecordingBoard : public prd::FieldSink
{
public:
	explicit RecordingBoard(std::vector<std::string> fields) : _fields(std::move(fields)) {}

	// The index is the position in the constructor's list, so the order of kTapFields matters:
	// CL_CHAN_EN is entry 8, and the refused-write test expects 'CL_CHAN_EN'/8 in the message.
	uint32_t fieldNdxFromStr(const char *name) override
	{
		for (size_t i = 0; i < _fields.size(); i++) {
			if (_fields[i] == name)
				return uint32_t(i);
		}
		return kNoField;
	}
	// A field that was never set or written reads 0, because the map creates it on access; a board
	// on which a test sets nothing thus reads 0 for TAP_HAS_EXT_TBL. An index outside the list
	// throws.
	int fieldPeek(uint32_t ndx, uint32_t *value) override
	{
		*value = _values[_fields.at(ndx)];
		return 0;
	}
	int fieldPoke(uint32_t ndx, uint32_t value) override
	{
		const std::string &name = _fields.at(ndx);
		// A refused write returns its code before anything is stored, so it shows neither in
		// writes nor in a later peek.
		if (refused.count(name))
			return refused[name];
		writes.push_back({name, value});
		_values[name] = value;
		return 0;
	}
	const char *errStr(int code) override { return code == -29999 ? "range error" : "?"; }
	int vfgName(char *name) override
	{
		// An empty boardName plays a board that cannot tell its name. Otherwise the caller's
		// buffer must hold kNameSize characters, as snprintf cuts longer names to that.
		if (boardName.empty())
			return -29997;
		snprintf(name, kNameSize, "%s", boardName.c_str());
		return 0;
	}
	void set(const std::string &name, uint32_t value) { _values[name] = value; }

	std::vector<std::pair<std::string, uint32_t>> writes;
	// Field name to the code that fieldPoke answers for it.
	std::map<std::string, int> refused;
	std::string boardName = "Orvik#0";

private:
	std::vector<std::string> _fields;
	std::map<std::string, uint32_t> _values;
};

struct Element {
	// Type 0 is a tap-address select, 1 a tap select, 2 a start, 3 a step and 4 a routing-clock
	// count. The index is the bank for type 1, 0 for type 4 and the tap for the others.
	uint32_t type, index;
	int group; // -1: no TAP_TABLE_GROUP write
	// The offset is the routing clock for types 0 and 1, and 0 for the rest.
	uint32_t offset, data;
	bool operator==(const Element &) const = default;
};

// gtest finds this operator through the argument's namespace and prints elements readably when a
// comparison fails.
std::ostream &operator<<(std::ostream &os, const Element &e)
{
	return os << "(" << e.type << "," << e.index << "," << e.group << "," << e.offset << ","
	          << e.data << ")";
}

// Splits recorded writes into table elements and the plain field writes around them;
// each element must be written as TYPE, INDEX, [GROUP,] OFFS, DATA.
struct Decoded {
	std::vector<std::pair<std::string, uint32_t>> before, after;
	std::vector<Element> elements;
};

// Works in three runs: plain writes up to the first TAP_TABLE_TYPE, then elements as long as each
// starts with that field, then the rest. An element that follows a later plain write ends up in
// after, so the comparison of elements fails.
Decoded decode(const std::vector<std::pair<std::string, uint32_t>> &writes)
{
	Decoded d;
	size_t i = 0;
	while (i < writes.size() && writes[i].first != "TAP_TABLE_TYPE")
		d.before.push_back(writes[i++]);
	while (i < writes.size() && writes[i].first == "TAP_TABLE_TYPE") {
		Element e{writes[i].second, 0, -1, 0, 0};
		// EXPECT only reports a wrong field and decoding goes on; at() throws if the writes end in
		// the middle of an element.
		EXPECT_EQ(writes.at(i + 1).first, "TAP_TABLE_INDEX") << "write " << i;
		e.index = writes.at(i + 1).second;
		i += 2;
		// Starts and steps come without a group write, and group then stays -1.
		if (writes.at(i).first == "TAP_TABLE_GROUP")
			e.group = int(writes.at(i++).second);
		EXPECT_EQ(writes.at(i).first, "TAP_TABLE_OFFS") << "write " << i;
		EXPECT_EQ(writes.at(i + 1).first, "TAP_DATA") << "write " << i;
		e.offset = writes.at(i).second;
		e.data = writes.at(i + 1).second;
		i += 2;
		d.elements.push_back(e);
	}
	d.after.assign(writes.begin() + i, writes.end());
	return d;
}

// The elements a load must write, in order, built from the handle's contents.
std::vector<Element> expectedElements(const prd::RouteResults &r, int groups, bool ext)
{
	std::vector<Element> out;
	// Starts and steps of all ten taps are zeroed first, whatever the tap count; only then do the
	// real taps get their values.
	for (uint32_t tap = 0; tap < 10; tap++) {
		out.push_back({2, tap, -1, 0, 0});
		out.push_back({3, tap, -1, 0, 0});
	}
	int start[10], step[10];
	r.fetchStartStepArrays(start, step);
	for (uint32_t tap = 0; tap < uint32_t(r.numTaps()); tap++) {
		out.push_back({2, tap, -1, 0, uint32_t(start[tap])});
		out.push_back({3, tap, -1, 0, uint32_t(step[tap])});
	}
	for (int g = 0; g < groups; g++) {
		prd::TapSelTable tapSel;
		prd::TapAddrSelTable tapAddrSel;
		int cycles;
		r.fetchResultArrays(g, tapSel, tapAddrSel, &cycles);
		for (uint32_t tap = 0; tap < 10; tap++) {
			for (uint32_t clk = 0; clk < 10; clk++)
				out.push_back({0, tap, g, clk, uint32_t(tapAddrSel[tap][clk])});
		}
		for (uint32_t bank = 0; bank < 16; bank++) {
			for (uint32_t clk = 0; clk < 10; clk++)
				out.push_back({1, bank, g, clk, uint32_t(tapSel[bank][clk])});
		}
		// Only a board with extended tables gets the count, as the last element of each group.
		if (ext)
			out.push_back({4, 0, g, 0, uint32_t(cycles)});
	}
	return out;
}

class BoardLoad : public testing::Test
{
protected:
	void SetUp() override
	{
		// Two zones of five taps, the upper zone read right to left: negative steps.
		ASSERT_EQ(PixelRouterCreate(1000, 2, 5, 1, start, step, BDONormal, &handle), 0);
		results = static_cast<prd::RouteResults *>(handle);
		out = open_memstream(&outText, &outSize);
	}
	void TearDown() override
	{
		PixelRouterDelete(handle);
		// A failed ASSERT in SetUp returns before the stream is opened, and fclose must not get a
		// null pointer.
		if (out)
			fclose(out);
		// The stream owns and may move this buffer until fclose, so it is freed only afterwards.
		free(outText);
	}
	std::string output()
	{
		// outText and outSize are brought up to date only by a flush or a close; without this the
		// string would be stale.
		fflush(out);
		return std::string(outText, outSize);
	}

	ZTS32 start[10], step[10];
	void *handle = nullptr;
	prd::RouteResults *results = nullptr;
	FILE *out = nullptr;
	char *outText = nullptr;
	size_t outSize = 0;
};

TEST_F(BoardLoad, ExtendedTablesGetEveryGroupInElementOrder)
{
	RecordingBoard board(kTapFields);
	board.set("TAP_HAS_EXT_TBL", 0x101);
	ASSERT_EQ(prd::loadRouteResults(board, *results, EightTap10Bit, 7, out), 0);
	EXPECT_EQ(output(), "");
	// An element takes 4 writes, or 5 with a group. Zeroing takes 20 x 4 = 80, eight groups of 100
	// + 160 + 1 elements take 8 x 261 x 5 = 10440, and 4 plain writes make 10524. Each of the ten
	// taps adds a start and a step, 8 writes.
	EXPECT_EQ(board.writes.size(), 10524u + 8 * 10);

	Decoded d = decode(board.writes);
	EXPECT_EQ(d.before, (std::vector<std::pair<std::string, uint32_t>>{{"TAP_EN_EXT_TBL", 1}}));
	EXPECT_EQ(d.elements, expectedElements(*results, 8, true));
	EXPECT_EQ(d.after, (std::vector<std::pair<std::string, uint32_t>>{
	                       {"CL_MODE", 4}, {"CL_CHAN_EN", 7}, {"TAP_OUTPUT_16", 1}}));

	// Negative steps go out as 32-bit two's complement.
	EXPECT_EQ(d.elements[20 + 2 * 5 + 1], (Element{3, 5, -1, 0, 0xFFFFFFFBu}));
	// After the 20 zeroing elements, start and step alternate, so tap 5 has elements 30 and 31.
	// Its start is 1000 - 5 = 995. The groups begin at element 40.
	EXPECT_EQ(d.elements[20 + 2 * 5], (Element{2, 5, -1, 0, 995}));
	// The routing-clock count of group 0 (8 camera clocks) follows its tap-select rows.
	EXPECT_EQ(d.elements[40 + 260], (Element{4, 0, 0, 0, 10}));
}

// The low byte of TAP_HAS_EXT_TBL decides; a board reading 0 there gets the 8-clock
// schedule as group 0 only, no routing-clock counts and no TAP_EN_EXT_TBL write.
TEST_F(BoardLoad, BoardWithoutExtendedTablesGetsGroupZeroOnly)
{
	RecordingBoard board(kTapFields);
	board.set("TAP_HAS_EXT_TBL", 0x100);
	ASSERT_EQ(prd::loadRouteResults(board, *results, TenTap8bit, 5, out), 0);
	// 80 zeroing writes, one group of 260 x 5 = 1300 and 3 plain writes make 1383.
	EXPECT_EQ(board.writes.size(), 1383u + 8 * 10);
	Decoded d = decode(board.writes);
	EXPECT_TRUE(d.before.empty());
	EXPECT_EQ(d.elements, expectedElements(*results, 1, false));
	EXPECT_EQ(d.after, (std::vector<std::pair<std::string, uint32_t>>{
	                       {"CL_MODE", 3}, {"CL_CHAN_EN", 5}, {"TAP_OUTPUT_16", 0}}));
}

TEST_F(BoardLoad, TapOutputWidthFollowsTheCameraLinkMode)
{
	// Of the modes tried, only the two 8-bit ones give 0; the bare 9 gives 1 as well.
	const std::pair<ZTU32, uint32_t> cases[] = {
	    {BaseMedFull8Bit, 0}, {BaseMedFull10to12Bit, 1}, {BaseMedFull14to16Bit, 1},
	    {TenTap8bit, 0},      {EightTap10Bit, 1},        {9, 1},
	};
	for (auto [mode, wide] : cases) {
		RecordingBoard board(kTapFields);
		prd::loadRouteResults(board, *results, mode, 1, out);
		EXPECT_EQ(board.writes.back(),
		          (std::pair<std::string, uint32_t>{"TAP_OUTPUT_16", wide}))
		    << "mode " << mode;
	}
}

// A board whose field table lacks the tap fields (a CoaXPress table): every access is
// reported with two lines and passed over, and the load still answers 0.
TEST_F(BoardLoad, MissingFieldsAreReportedAndPassedOver)
{
	RecordingBoard board({"X_ACQ_COUNT", "CL_MODE"});
	ASSERT_EQ(prd::loadRouteResults(board, *results, 1, 3, out), 0);
	EXPECT_EQ(board.writes, (std::vector<std::pair<std::string, uint32_t>>{{"CL_MODE", 1}}));

	std::string text = output();
	// A read that fails counts as no extended tables, so no line names TAP_EN_EXT_TBL. The first
	// element zeroes a start and has no group, hence no line for TAP_TABLE_GROUP here.
	const std::string head =
	    "ERR: MappedFieldPeek: 'REG_TAP_HAS_EXT_TBL' resolves to 'TAP_HAS_EXT_TBL', not "
	    "found on Orvik#0\n"
	    "ERR: MappedFieldPoke: 'REG_TAP_TABLE_TYPE' resolves to 'TAP_TABLE_TYPE', not found "
	    "on Orvik#0\n"
	    "ERR: MappedFieldPoke: 'REG_TAP_TABLE_INDEX' resolves to 'TAP_TABLE_INDEX', not "
	    "found on Orvik#0\n"
	    "ERR: MappedFieldPoke: 'REG_TAP_TABLE_OFFS' resolves to 'TAP_TABLE_OFFS', not found "
	    "on Orvik#0\n"
	    "ERR: MappedFieldPoke: 'REG_TAP_DATA' resolves to 'TAP_DATA', not found on "
	    "Orvik#0\n";
	EXPECT_EQ(text.substr(0, head.size()), head);
	const std::string tail =
	    "ERR: MappedFieldPoke: 'REG_CL_CHAN_EN' resolves to 'CL_CHAN_EN', not found on "
	    "Orvik#0\n"
	    "ERR: MappedFieldPoke: 'REG_TAP_OUTPUT_16' resolves to 'TAP_OUTPUT_16', not found "
	    "on Orvik#0\n";
	// Without this stop, a shorter text would make the unsigned difference below wrap and substr
	// throw.
	ASSERT_GE(text.size(), tail.size());
	EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
	// One line for the read, one per write but CL_MODE.
	EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 1383 + 8 * 10 - 1);
}

TEST_F(BoardLoad, BoardThatCannotTellItsNameIsNamedFail)
{
	// With no fields at all the very first access fails, so the first line already shows the name
	// used.
	RecordingBoard board({});
	board.boardName.clear();
	prd::loadRouteResults(board, *results, 0, 1, out);
	std::string text = output();
	EXPECT_EQ(text.substr(0, text.find('\n') + 1),
	          "ERR: MappedFieldPeek: 'REG_TAP_HAS_EXT_TBL' resolves to 'TAP_HAS_EXT_TBL', not "
	          "found on --- fail ---\n");
}

TEST_F(BoardLoad, RefusedWritesAreReportedWithTheirCode)
{
	RecordingBoard board(kTapFields);
	board.refused["CL_CHAN_EN"] = -29999;
	ASSERT_EQ(prd::loadRouteResults(board, *results, 0, 1, out), 0);
	EXPECT_EQ(output(), "ERR: MappedFieldPoke: 'REG_CL_CHAN_EN' resolves to 'CL_CHAN_EN'/8 and "
	                    "gives 'range error'\n");
	// The write after the refused one still goes out: a refusal does not end the load.
	EXPECT_EQ(board.writes.back(), (std::pair<std::string, uint32_t>{"TAP_OUTPUT_16", 0}));
}

// Until the board interface supplies field access, a handle loads as a board without the
// tap fields: lines on standard output, result 0.
TEST_F(BoardLoad, EntryReportsOnStandardOutput)
{
	// The entry takes no stream, so its messages have to be caught from standard output.
	testing::internal::CaptureStdout();
	ZTRC rc = PixelRouterToBoard(nullptr, handle, 0, 1);
	std::string text = testing::internal::GetCapturedStdout();
	EXPECT_EQ(rc, 0);
	EXPECT_EQ(text.substr(0, text.find('\n') + 1),
	          "ERR: MappedFieldPeek: 'REG_TAP_HAS_EXT_TBL' resolves to 'TAP_HAS_EXT_TBL', not "
	          "found on --- fail ---\n");
	EXPECT_EQ(PixelRouterToBoard(nullptr, nullptr, 0, 1), -1);
}

} // namespace
