// Test helpers for route results: reading a route group and checking a schedule is sound.
#pragma once

#include <vector>

#include "PRD/pixelRouter.h"

namespace prdtest
{

struct Group {
	prd::TapSelTable tapSel;
	prd::TapAddrSelTable tapAddrSel;
	int cycles;
};

Group fetchGroup(const void *handle, int routeGroup);

// Every pixel of n clocks on each tap is sent once, by its own tap, into the bank of its
// address; a tap and a bank serve at most one pixel per routing clock; words of taps and
// banks that serve nothing are 0; cycles is the highest clock used + 1.
void expectValidSchedule(int numTaps, const int *start, const int *step, int n,
                         const prd::TapSelTable tapSel, const prd::TapAddrSelTable tapAddrSel,
                         int cycles);

// One table as rows of ints, for exact comparisons with readable failures.
std::vector<std::vector<int>> rows(const int (*table)[prd::kMaxRoutingClocks], int count);

} // namespace prdtest
