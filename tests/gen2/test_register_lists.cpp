// A mode's register list: field writes in list order, pauses, passed-over rows and refusals,
// as the simulator's request log and clock see them.
#include <gtest/gtest.h>

#include <cstring>

#include "ZTorvikFixture.h"
#include "base/ZTclock.h"

namespace
{

struct tRow {
	uint32_t data;
	const char *name;
};

} // namespace

class RegisterLists : public cOrvikTest
{
protected:
	// A list of `count` rows (default: as many as given), row `skip` left out.
	tCItypedData *list(cTestOrvik *board, const std::vector<tRow> &rows, int count = -1,
	                   int skip = -1)
	{
		tCItypedData *l = nullptr;
		char value[300] = {};
		const uint32_t n = count < 0 ? uint32_t(rows.size()) : uint32_t(count);
		std::memcpy(value, &n, 4);
		std::strcpy(value + 4, "--_list_count_--");
		EXPECT_EQ(board->AddTDP(&l, kCItdpU32strzPair, 0, "CON_FIELD_COUNT", value), 0);
		for (size_t i = 0; i < rows.size(); ++i) {
			if (int(i) == skip)
				continue;
			char item[32];
			std::snprintf(item, sizeof item, "CON_FIELD_%04d", int(i));
			std::memcpy(value, &rows[i].data, 4);
			std::snprintf(value + 4, sizeof value - 4, "%s", rows[i].name);
			EXPECT_EQ(board->AddTDP(&l, kCItdpU32strzPair, tCIU32(i + 1), item, value), 0);
		}
		return l;
	}
};

TEST_F(RegisterLists, RowsAreWrittenInOrderWithTheirPauses)
{
	const struct {
		const char *what;
		std::vector<tRow> rows;
		int count, skip;
		tCIRC expected;
		std::vector<tRegWrite> writes;
		uint64_t pausedMs;
		const char *message;
	} rows[] = {
	    {"fields and pauses",
	     {{1, "Y_OPEN"}, {250, "Delay"}, {1, "1_POCL_HW_DIS"}, {7, "0x0"}, {7, ""}, {9, "x"},
	      {5, "DELAY"}, {3, "TS_RUN_LEVEL"}},
	     -1,
	     -1,
	     kCIEnoErr,
	     {{592, 1u << 20, 0x00F00000}, {136, 1u << 3, 1u << 3}, {604, 3, 0x7}},
	     255,
	     "cZTVFGDMAQ2::DoApplyZTreg: will delay 250 mSec"},
	    {"a row missing",
	     {{1, "Y_OPEN"}, {1, "Y_CLOSE"}, {1, "Z_OPEN"}},
	     3,
	     2,
	     kCIEfailureErr,
	     {{592, 1u << 20, 0x00F00000}, {592, 1u << 8, 0x00000F00}},
	     0,
	     "cZTVFGDMAQ2::DoApplyZTreg(ERR:): cannot get 'CON_FIELD_0002' of 3"},
	    {"an unknown field",
	     {{1, "Y_OPEN"}, {1, "NO_SUCH_FIELD"}, {1, "Z_OPEN"}},
	     -1,
	     -1,
	     kCIEfailureErr,
	     {{592, 1u << 20, 0x00F00000}},
	     0,
	     "cZTVFGDMAQ2::DoApplyZTreg(ERR:): cannot get ndx for 'NO_SUCH_FIELD'"},
	    // Ten whole seconds at most, the fraction of a second kept as by every delay; in
	    // microseconds the second value does not fit 32 bits (it would wrap to 672 us).
	    {"a pause of 20,000 ms", {{20000, "delay"}}, -1, -1, kCIEnoErr, {}, 10000, ""},
	    {"a pause of 4,294,968 ms", {{4294968, "delay"}}, -1, -1, kCIEnoErr, {}, 10968, ""},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		cTestOrvik *board = open(kNode, 2);
		ASSERT_NE(board, nullptr);
		tCItypedData *l = list(board, r.rows, r.count, r.skip);
		mark();
		const uint64_t start = ZTclock::monotonicNs();
		EXPECT_EQ(board->DoApplyZTreg(l), r.expected);
		EXPECT_EQ((ZTclock::monotonicNs() - start) / 1000000u, r.pausedMs);
		EXPECT_EQ(registerWrites(), r.writes);
		EXPECT_TRUE(pushed(r.message)) << r.message;
		cZTVFG::FreeTDP(l);
		close(board);
	}
}

TEST_F(RegisterLists, NoListWritesNothing)
{
	cTestOrvik *board = open(kNode, 2);
	ASSERT_NE(board, nullptr);
	tCItypedData *l = nullptr;
	const uint32_t n = 3;
	ASSERT_EQ(board->AddTDP(&l, kCItdpU32, 0, "MODE_COUNT", &n), 0);
	mark();
	EXPECT_EQ(board->DoApplyZTreg(l), kCIEnoErr);
	EXPECT_TRUE(requests().empty());
	cZTVFG::FreeTDP(l);
}

// A failed field write ends the list with its code.
TEST_F(RegisterLists, AFailedWriteEndsTheListWithItsCode)
{
	cTestOrvik *board = open(kNode, 2);
	ASSERT_NE(board, nullptr);
	tCItypedData *l = list(board, {{1, "Y_OPEN"}, {1, "Z_OPEN"}});
	ASSERT_EQ(ZTSimFailRequest(kNode, ZT_REGISTER_WRITE, EIO, 1), 0);
	mark();
	EXPECT_EQ(board->DoApplyZTreg(l), EIO);
	EXPECT_EQ(registerWrites().size(), 1u);
	EXPECT_TRUE(pushed("cZTVFGDMAQ2::DoApplyZTreg(ERR:): cannot set 'Y_OPEN'"));
	cZTVFG::FreeTDP(l);
}
