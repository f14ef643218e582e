// Questions to an open board: identity from a fresh refresh, open count and acquisition state.
#include <cstring>

#include <gtest/gtest.h>

#include "ZTci.h"
#include "ZTtestFamily.h"

using Queries = cFamilyTest;

// The first set of outputs starts at 0 and the second at 1, so a number that neither call writes
// compares unequal instead of passing by chance.
TEST_F(Queries, QueryInfoMatchesTheEnumerationOfTheSameBoard)
{
	for (int ordinal : {3, 5}) {
		SCOPED_TRACE(ordinal);
		tCIU32 type = 0, sw = 0, index = 0, hi = 0, lo = 0, numa = 0;
		char bus[64], name[64];
		ASSERT_EQ(CiSysVFGinfo2(ordinal, &type, &sw, &index, bus, &hi, &lo, name, &numa), kCIEnoErr);
		// The board is opened by the index the enumeration reported, not by the ordinal it was
		// asked with.
		cTestFamily *board = open(index);
		ASSERT_NE(board, nullptr);
		tCIU32 t2 = 1, sw2 = 1, index2 = 1, hi2 = 1, lo2 = 1, numa2 = 1;
		char bus2[64], name2[64];
		ASSERT_EQ(board->VFGqueryInfo(&t2, &sw2, &index2, bus2, &hi2, &lo2, name2, &numa2), kCIEnoErr);
		EXPECT_EQ(t2, type);
		EXPECT_EQ(sw2, sw);
		EXPECT_EQ(index2, index);
		EXPECT_EQ(hi2, hi);
		EXPECT_EQ(lo2, lo);
		EXPECT_EQ(numa2, numa);
		EXPECT_STREQ(bus2, bus);
		EXPECT_STREQ(name2, name);
		EXPECT_EQ(board->VFGqueryInfo(&t2, &sw2, &index2, bus2, &hi2, &lo2, nullptr, &numa2), kCIEnullArg);
	}
}

TEST_F(Queries, QueryInfoReadsTheSwitchFresh)
{
	cTestFamily *board = open(8);
	ASSERT_NE(board, nullptr);
	// The field is changed after the open, so a query answering from values read at open time
	// could not return 9.
	ASSERT_EQ(ZTSimSetStatusField(8, 1, 4, 9), 0);
	tCIU32 v = 0, sw = 0;
	char bus[64], name[64];
	ASSERT_EQ(board->VFGqueryInfo(&v, &sw, &v, bus, &v, &v, name, &v), kCIEnoErr);
	EXPECT_EQ(sw, 9u);
	ASSERT_EQ(ZTSimFailRequest(8, ZT_GET_STATUS_DYNAMIC, EIO, 1), 0);
	EXPECT_EQ(board->VFGqueryInfo(&v, &sw, &v, bus, &v, &v, name, &v), EIO);
}

// Both opens are of board 10, so the count is 2 until one closes. A failed status request gives
// -1, which no real count can be.
TEST_F(Queries, OpenCountFromTheDriver)
{
	cTestFamily *a = open(10);
	cTestFamily *b = open(10, 0);
	ASSERT_NE(a, nullptr);
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(a->VFGGetOpenCount(), 2);
	close(b);
	EXPECT_EQ(a->VFGGetOpenCount(), 1);
	ASSERT_EQ(ZTSimFailRequest(10, ZT_GET_STATUS_DYNAMIC, EIO, 1), 0);
	EXPECT_EQ(a->VFGGetOpenCount(), -1);
}

TEST_F(Queries, StateBySetupLevelAndStateWord)
{
	cTestFamily *board = open(6);
	ASSERT_NE(board, nullptr);
	// Levels 1 to 5 answer themselves, while 0 and 7 give 9999. At level 6 the state word decides:
	// with bit 0 clear (2, 4, 6) the answer is 7, with bits 0 and 2 set but bit 1 clear (5) it is
	// 8, and 1, 3 and 7 give 6.
	const struct {
		uint32_t setup, state;
		int expected;
	} rows[] = {
		{0, 1, 9999}, {1, 1, 1}, {2, 1, 2}, {3, 1, 3}, {4, 1, 4}, {5, 1, 5},
		{6, 1, 6}, {6, 3, 6}, {6, 7, 6},
		{6, 2, 7}, {6, 4, 7}, {6, 6, 7},
		{6, 5, 8}, {6, 5 | kZTstateAborted, 8},
		{7, 1, 9999},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(testing::Message() << r.setup << "/" << r.state);
		ASSERT_EQ(ZTSimSetStatusField(6, 1, 12, r.setup), 0);
		ASSERT_EQ(ZTSimSetStatusField(6, 1, 20, r.state), 0);
		EXPECT_EQ(board->VFGqueryState(), r.expected);
	}
}

TEST_F(Queries, StateOfAFailedRefreshIsRecorded)
{
	cTestFamily *board = open(6);
	ASSERT_NE(board, nullptr);
	ASSERT_EQ(ZTSimFailRequest(6, ZT_GET_STATUS_DYNAMIC, EIO, 1), 0);
	EXPECT_EQ(board->VFGqueryState(), 9999);
	EXPECT_EQ(board->VFGcirc(), 9999);
}
