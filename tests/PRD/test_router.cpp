// The greedy scheduler: exact tables of known geometries, infeasible input, the list filters.
#include "PRD.h"
#include "PRD/pixelRouter.h"

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "routeCheck.h"

namespace
{

using prd::PixelRouter;
using prdtest::rows;
using Rows = std::vector<std::vector<int>>;

struct Handle {
	void *h = nullptr;
	~Handle() { PixelRouterDelete(h); }
};

TEST(PixelRouter, OneTapSendsOnePixelPerClock)
{
	ZTS32 start[10] = {0}, step[10] = {1};
	Handle r;
	ASSERT_EQ(PixelRouterCreateEx(1, start, step, &r.h), 0);
	for (int n = 1; n <= 8; n++) {
		SCOPED_TRACE(n);
		prdtest::Group g = prdtest::fetchGroup(r.h, n % 8);
		Rows tapSel(16, std::vector<int>(10, 0)), tapAddrSel(10, std::vector<int>(10, 0));
		for (int k = 0; k < n; k++) {
			tapSel[k][k] = 16;
			tapAddrSel[0][k] = k;
		}
		EXPECT_EQ(rows(g.tapSel, 16), tapSel);
		EXPECT_EQ(rows(g.tapAddrSel, 10), tapAddrSel);
		EXPECT_EQ(g.cycles, n);
	}
}

TEST(PixelRouter, TwoTapsSharingBanksAlternate)
{
	ZTS32 start[10] = {0, 8}, step[10] = {1, 1};
	Handle r;
	ASSERT_EQ(PixelRouterCreateEx(2, start, step, &r.h), 0);
	prdtest::Group g = prdtest::fetchGroup(r.h, 0);
	EXPECT_EQ(g.cycles, 8);
	EXPECT_EQ(rows(g.tapAddrSel, 2),
	          (Rows{{0, 1, 2, 3, 4, 5, 6, 7, 0, 0}, {1, 0, 3, 2, 5, 4, 7, 6, 0, 0}}));
	const Rows tapSel = {{16, 17, 0, 0, 0, 0, 0, 0, 0, 0}, {17, 16, 0, 0, 0, 0, 0, 0, 0, 0},
	                     {0, 0, 16, 17, 0, 0, 0, 0, 0, 0}, {0, 0, 17, 16, 0, 0, 0, 0, 0, 0},
	                     {0, 0, 0, 0, 16, 17, 0, 0, 0, 0}, {0, 0, 0, 0, 17, 16, 0, 0, 0, 0},
	                     {0, 0, 0, 0, 0, 0, 16, 17, 0, 0}, {0, 0, 0, 0, 0, 0, 17, 16, 0, 0}};
	EXPECT_EQ(rows(g.tapSel, 8), tapSel);
}

// Three clocks of the same two taps fit in three routing clocks (A sends banks 0, 1, 2 while
// B sends 1, 2, 0), but the greedy pass gives tap A bank 2 in clock 2 and leaves B's last
// pixel for a fourth clock. Boards and stored tables expect the greedy result.
TEST(PixelRouter, KeepsTheGreedyScheduleWhereAShorterOneExists)
{
	ZTS32 start[10] = {0, 8}, step[10] = {1, 1};
	Handle r;
	ASSERT_EQ(PixelRouterCreateEx(2, start, step, &r.h), 0);
	prdtest::Group g = prdtest::fetchGroup(r.h, 3);
	EXPECT_EQ(g.cycles, 4);
	EXPECT_EQ(rows(g.tapAddrSel, 2),
	          (Rows{{0, 1, 2, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 2, 0, 0, 0, 0, 0, 0}}));
	EXPECT_EQ(rows(g.tapSel, 3), (Rows{{16, 17, 0, 0, 0, 0, 0, 0, 0, 0},
	                                   {17, 16, 0, 0, 0, 0, 0, 0, 0, 0},
	                                   {0, 0, 16, 17, 0, 0, 0, 0, 0, 0}}));
}

// Ten taps of eight pixels, ten per bank: the deterministic first attempt fills all ten
// routing clocks. Columns 0 and 1 follow by hand from the rule (fullest tap first, ties to
// the lower tap, earliest free pixel); the rest pins the greedy choices.
TEST(PixelRouter, TenTapsFillTheTables)
{
	ZTS32 start[10], step[10];
	for (int t = 0; t < 10; t++) {
		start[t] = 64 * t;
		step[t] = 1;
	}
	Handle r;
	srand(4242);
	ASSERT_EQ(PixelRouterCreateEx(10, start, step, &r.h), 0);
	prdtest::Group g = prdtest::fetchGroup(r.h, 0);
	EXPECT_EQ(g.cycles, 10);
	EXPECT_EQ(rows(g.tapAddrSel, 10), (Rows{{0, 2, 4, 6, 0, 1, 3, 5, 7, 0},
	                                        {1, 3, 5, 7, 0, 0, 2, 4, 6, 0},
	                                        {2, 4, 6, 0, 0, 3, 5, 7, 0, 1},
	                                        {3, 5, 7, 0, 1, 2, 4, 6, 0, 0},
	                                        {4, 6, 0, 0, 2, 5, 7, 0, 1, 3},
	                                        {5, 7, 0, 1, 3, 4, 6, 0, 0, 2},
	                                        {6, 0, 0, 2, 4, 7, 0, 1, 3, 5},
	                                        {7, 0, 1, 3, 5, 6, 0, 0, 2, 4},
	                                        {0, 0, 2, 4, 6, 0, 1, 3, 5, 7},
	                                        {0, 1, 3, 5, 7, 0, 0, 2, 4, 6}}));
	EXPECT_EQ(rows(g.tapSel, 8), (Rows{{16, 24, 22, 20, 18, 17, 25, 23, 21, 19},
	                                   {17, 25, 23, 21, 19, 16, 24, 22, 20, 18},
	                                   {18, 16, 24, 22, 20, 19, 17, 25, 23, 21},
	                                   {19, 17, 25, 23, 21, 18, 16, 24, 22, 20},
	                                   {20, 18, 16, 24, 22, 21, 19, 17, 25, 23},
	                                   {21, 19, 17, 25, 23, 20, 18, 16, 24, 22},
	                                   {22, 20, 18, 16, 24, 23, 21, 19, 17, 25},
	                                   {23, 21, 19, 17, 25, 22, 20, 18, 16, 24}}));
	for (int n = 1; n <= 8; n++) {
		SCOPED_TRACE(n);
		prdtest::Group gn = prdtest::fetchGroup(r.h, n % 8);
		prdtest::expectValidSchedule(10, start, step, n, gn.tapSel, gn.tapAddrSel,
		                             gn.cycles);
	}

	// No failed attempt, so the C library's generator played no part.
	Handle again;
	srand(1);
	ASSERT_EQ(PixelRouterCreateEx(10, start, step, &again.h), 0);
	EXPECT_EQ(memcmp(r.h, again.h, sizeof(prd::RouteResults)), 0);
}

TEST(PixelRouter, NoPixelsRouteAtOnce)
{
	PixelRouter router(4, 8);
	prd::TapSelTable tapSel;
	prd::TapAddrSelTable tapAddrSel;
	memset(tapSel, 0x55, sizeof(tapSel));
	memset(tapAddrSel, 0x55, sizeof(tapAddrSel));
	ASSERT_EQ(router.route(tapSel, tapAddrSel), 0);
	EXPECT_EQ(rows(tapSel, 16), Rows(16, std::vector<int>(10, 0)));
	EXPECT_EQ(rows(tapAddrSel, 10), Rows(10, std::vector<int>(10, 0)));
	EXPECT_EQ(router.numRoutingCycles(), 1);

	Handle r;
	ASSERT_EQ(PixelRouterCreateEx(0, nullptr, nullptr, &r.h), 0);
	EXPECT_EQ(prdtest::fetchGroup(r.h, 0).cycles, 1);
}

// Sixteen pixels for bank 0 cannot pass in ten routing clocks.
TEST(PixelRouter, InfeasibleInputFailsAndLeavesTheTables)
{
	PixelRouter router(2, 8);
	for (int t = 0; t < 2; t++) {
		for (int k = 0; k < 8; k++)
			ASSERT_TRUE(router.createPixel(8 * t + 8 * k, k, t));
	}
	prd::TapSelTable tapSel;
	prd::TapAddrSelTable tapAddrSel;
	memset(tapSel, 0x55, sizeof(tapSel));
	memset(tapAddrSel, 0x55, sizeof(tapAddrSel));
	EXPECT_EQ(router.route(tapSel, tapAddrSel), -1);
	for (const auto &row : rows(tapSel, 16))
		EXPECT_EQ(row, std::vector<int>(10, 0x55555555));
	for (const auto &row : rows(tapAddrSel, 10))
		EXPECT_EQ(row, std::vector<int>(10, 0x55555555));

	// The entry frees what it made (the sanitizer build checks for leaks) and leaves the
	// caller's handle as it was.
	ZTS32 start[10] = {0, 8}, step[10] = {8, 8};
	int marker;
	void *h = &marker;
	EXPECT_EQ(PixelRouterCreateEx(2, start, step, &h), -1);
	EXPECT_EQ(h, &marker);
	EXPECT_EQ(PixelRouterCreate(64, 1, 2, 0, start, step, BDOManual, &h), -1);
	EXPECT_EQ(h, &marker);
}

// A set whose deterministic first attempt needs more than ten clocks, but which later
// attempts with random choices among equal candidates fit into ten.
TEST(PixelRouter, RandomAttemptsFindASchedule)
{
	const std::vector<std::vector<int>> banks = {{4, 0, 7, 2, 3, 3, 1, 0, 4, 4},
	                                             {7, 3, 3, 4, 4, 0, 0, 1, 6},
	                                             {6, 3, 2, 3, 2, 0, 0, 0, 0, 2}};
	PixelRouter router(3, 8);
	for (int t = 0; t < 3; t++) {
		for (size_t k = 0; k < banks[t].size(); k++)
			ASSERT_TRUE(router.createPixel(banks[t][k] + 8 * int(k), int(k), t));
	}
	prd::TapSelTable tapSel;
	prd::TapAddrSelTable tapAddrSel;
	srand(5);
	int expected = rand();
	srand(5);
	ASSERT_EQ(router.route(tapSel, tapAddrSel), 0);
	EXPECT_NE(rand(), expected) << "the first attempt should have failed";
	EXPECT_EQ(router.numRoutingCycles(), 10);

	// Every pixel once, in its bank, one per tap and bank and clock.
	int seen = 0;
	for (int clk = 0; clk < 10; clk++) {
		int tapsBusy = 0;
		for (int bank = 0; bank < 8; bank++) {
			int word = tapSel[bank][clk];
			if (!word)
				continue;
			int tap = word - 16;
			ASSERT_TRUE(tap >= 0 && tap < 3);
			EXPECT_FALSE(tapsBusy & (1 << tap));
			tapsBusy |= 1 << tap;
			EXPECT_EQ(banks[tap][tapAddrSel[tap][clk]], bank);
			seen++;
		}
	}
	EXPECT_EQ(seen, 29);
}

TEST(PixelRouter, RefusesPixelsOutsideTheTables)
{
	PixelRouter router(10, 8);
	EXPECT_FALSE(router.createPixel(-1, 0, 0));
	EXPECT_FALSE(router.createPixel(0, 0, 10));
	EXPECT_FALSE(router.createPixel(0, 0, -1));
	EXPECT_EQ(router.numUnrouted(), 0);
	PixelRouter wide(11, 8);
	EXPECT_FALSE(wide.createPixel(0, 0, 10));
	PixelRouter noBanks(1, 0);
	EXPECT_FALSE(noBanks.createPixel(0, 0, 0));
	PixelRouter manyBanks(1, 32);
	EXPECT_FALSE(manyBanks.createPixel(20, 0, 0));
	EXPECT_TRUE(manyBanks.createPixel(15, 0, 0));
}

TEST(PixelRouter, FilterHighPriTapsKeepsTheFullestTaps)
{
	EXPECT_TRUE(PixelRouter::filterHighPriTaps({}).empty());

	PixelRouter router(3, 8);
	for (int t = 0; t < 3; t++) {
		for (int k = 0; k < 3; k++)
			router.createPixel(8 * t + k, k, t);
	}
	EXPECT_EQ(PixelRouter::filterHighPriTaps(router.pixels()), router.pixels());

	router.pixel(0)->setRouted(0);
	router.pixel(3)->setRouted(0);
	PixelRouter::PixelList fullest = PixelRouter::filterHighPriTaps(router.pixels());
	EXPECT_EQ(PixelRouter::pixelsToString(fullest), "{C16, C17, C18}");
	EXPECT_EQ(router.tap(0)->numUnrouted(), 2);
	EXPECT_EQ(router.numUnrouted(), 7);
	EXPECT_EQ(router.bank(0)->size(), 2);
	EXPECT_TRUE(router.tap(1)->busy());
	EXPECT_TRUE(router.busy());

	// Busy taps and banks keep their pixels out of the candidates.
	EXPECT_EQ(PixelRouter::pixelsToString(PixelRouter::filterRouteable(router.pixels())),
	          "{C17, C18}");
	router.clearBusy();
	router.clearRouted();
	router.clearBanks();
	EXPECT_EQ(router.numUnrouted(), 9);
	EXPECT_EQ(router.bank(0)->size(), 0);
	EXPECT_EQ(router.pixel(0)->clk(), -1);
}

TEST(PixelRouter, NamesPixelsByTapAndAddress)
{
	PixelRouter router(3, 8);
	ASSERT_TRUE(router.createPixel(17, 0, 2));
	EXPECT_EQ(router.pixel(0)->name(), "C[17]");
	EXPECT_EQ(router.tap(0)->name(), "A");
	EXPECT_EQ(router.pixel(0)->bank(), router.bank(1));
	EXPECT_EQ(router.tap(2)->indexOf(router.pixel(0)), 0);
	EXPECT_EQ(router.tap(1)->indexOf(router.pixel(0)), -1);
	EXPECT_EQ(router.tap(2)->oldestUnrouted(), router.pixel(0));
}

} // namespace
