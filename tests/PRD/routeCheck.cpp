// Test helpers for route results.
#include "routeCheck.h"

#include <set>
#include <utility>

#include <gtest/gtest.h>

namespace prdtest
{

// Turns a router handle or a schedule into something a test can judge. The schedule check walks
// each clock bank by bank, turns every non-zero tap-select word back into a tap and a delay, and
// collects those pairs: a failed insert shows a repeat, a short set a loss. The row copies let
// gtest compare and print whole tables.
Group fetchGroup(const void *handle, int routeGroup)
{
	Group g{};
	static_cast<const prd::RouteResults *>(handle)->fetchResultArrays(routeGroup, g.tapSel,
	                                                                  g.tapAddrSel, &g.cycles);
	return g;
}

void expectValidSchedule(int numTaps, const int *start, const int *step, int n,
                         const prd::TapSelTable tapSel, const prd::TapAddrSelTable tapAddrSel,
                         int cycles)
{
	std::set<std::pair<int, int>> sent;
	int highest = 0;
	for (int clk = 0; clk < prd::kMaxRoutingClocks; clk++) {
		std::set<int> taps;
		for (int bank = 0; bank < prd::kMaxBanks; bank++) {
			int word = tapSel[bank][clk];
			if (word == 0)
				continue;
			ASSERT_LT(bank, 8) << "clk " << clk;
			ASSERT_GE(word, 16) << "bank " << bank << " clk " << clk;
			// A serving word is 16 + tap, so tap 0 gives 16 and differs from the idle word 0.
			int tap = word - 16;
			ASSERT_LT(tap, numTaps);
			ASSERT_TRUE(taps.insert(tap).second)
			    << "tap " << tap << " twice in clk " << clk;
			int delay = tapAddrSel[tap][clk];
			ASSERT_LT(delay, n);
			// Start 1, step 2 and delay 3 give address 7, so bank 7.
			EXPECT_EQ((start[tap] + delay * step[tap]) % 8, bank)
			    << "tap " << tap << " delay " << delay;
			EXPECT_TRUE(sent.insert({tap, delay}).second)
			    << "tap " << tap << " delay " << delay << " sent twice";
			highest = clk;
		}
		for (int tap = 0; tap < prd::kMaxTaps; tap++) {
			if (!taps.count(tap)) {
				EXPECT_EQ(tapAddrSel[tap][clk], 0)
				    << "idle tap " << tap << " clk " << clk;
			}
		}
	}
	// Repeats failed above, so a short count means lost pixels.
	EXPECT_EQ(sent.size(), size_t(numTaps) * n);
	EXPECT_EQ(cycles, highest + 1);
}

std::vector<std::vector<int>> rows(const int (*table)[prd::kMaxRoutingClocks], int count)
{
	std::vector<std::vector<int>> out;
	for (int r = 0; r < count; r++)
		out.emplace_back(table[r], table[r] + prd::kMaxRoutingClocks);
	return out;
}

} // namespace prdtest
