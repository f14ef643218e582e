// The router's creation entries: options, handles and refused input.
#include "PRD.h"
#include "PRD/pixelRouter.h"

#include <vector>

#include <gtest/gtest.h>

namespace
{

std::vector<ZTS32> handleStarts(const void *h, int n)
{
	ZTS32 start[10] = {}, step[10] = {};
	static_cast<const prd::RouteResults *>(h)->fetchStartStepArrays(start, step);
	return std::vector<ZTS32>(start, start + n);
}

std::vector<ZTS32> handleSteps(const void *h, int n)
{
	ZTS32 start[10] = {}, step[10] = {};
	static_cast<const prd::RouteResults *>(h)->fetchStartStepArrays(start, step);
	return std::vector<ZTS32>(step, step + n);
}

TEST(PixelRouterCreate, BuildsStartsAndStepsFromTheGeometry)
{
	ZTS32 start[10], step[10];
	void *h = nullptr;
	ASSERT_EQ(PixelRouterCreate(1024, 4, 2, 1, start, step, BDONormal, &h), 0);
	const std::vector<ZTS32> starts = {0, 1, 256, 257, 766, 767, 1022, 1023};
	const std::vector<ZTS32> steps = {2, 2, 2, 2, -2, -2, -2, -2};
	EXPECT_EQ(std::vector<ZTS32>(start, start + 8), starts);
	EXPECT_EQ(handleStarts(h, 8), starts);
	EXPECT_EQ(handleSteps(h, 8), steps);
	EXPECT_EQ(static_cast<prd::RouteResults *>(h)->numTaps(), 8);
	PixelRouterDelete(h);
	// A zone narrower than its taps, read left to right, addresses no pixel before the line.
	ASSERT_EQ(PixelRouterCreate(1, 1, 2, 0, start, step, BDONormal, &h), 0);
	EXPECT_EQ(handleStarts(h, 2), (std::vector<ZTS32>{0, 1}));
	EXPECT_EQ(handleSteps(h, 2), (std::vector<ZTS32>{2, 2}));
	PixelRouterDelete(h);
}

TEST(PixelRouterCreate, RgbSwapExchangesFirstAndThirdTapInPlace)
{
	struct Case {
		ZTU32 zones, taps;
		std::vector<ZTS32> starts;
	};
	// 30 pixel components in one zone read left to right: tap k starts at k.
	const Case cases[] = {
	    {1, 3, {2, 1, 0}},
	    {1, 9, {2, 1, 0, 5, 4, 3, 8, 7, 6}},
	    {1, 10, {2, 1, 0, 5, 4, 3, 8, 7, 6, 9}},
	    // A triple cut short by the tap count keeps its order: no start from beyond the
	    // taps comes in.
	    {1, 4, {2, 1, 0, 3}},
	    {1, 2, {0, 1}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.taps);
		std::vector<ZTS32> start(10, -7), step(10, -7);
		void *h = nullptr;
		ASSERT_EQ(PixelRouterCreate(30, c.zones, c.taps, 0, start.data(), step.data(),
		                            BDORGBSwap, &h),
		          0);
		size_t n = c.starts.size();
		EXPECT_EQ(std::vector<ZTS32>(start.begin(), start.begin() + n), c.starts);
		EXPECT_EQ(std::vector<ZTS32>(start.begin() + n, start.end()),
		          std::vector<ZTS32>(10 - n, -7));
		EXPECT_EQ(std::vector<ZTS32>(step.begin(), step.begin() + n),
		          std::vector<ZTS32>(n, ZTS32(c.taps)));
		EXPECT_EQ(handleStarts(h, int(n)), c.starts);
		PixelRouterDelete(h);
	}

	// Manual starts are swapped the same way.
	ZTS32 start[10] = {0, 1, 2}, step[10] = {3, 3, 3};
	void *h = nullptr;
	ASSERT_EQ(PixelRouterCreate(0, 1, 3, 0, start, step, BDOManual | BDORGBSwap, &h), 0);
	EXPECT_EQ(std::vector<ZTS32>(start, start + 3), (std::vector<ZTS32>{2, 1, 0}));
	EXPECT_EQ(handleStarts(h, 3), (std::vector<ZTS32>{2, 1, 0}));
	PixelRouterDelete(h);
}

// Each triple is swapped when its third tap is one of the taps: with 2, 5 and 8 taps the last
// triple is cut short and keeps its order, with 3, 6 and 9 it is whole. Manual starts of 100
// and up show any start that would come from beyond the taps.
TEST(PixelRouterCreate, RgbSwapTakesNoStartBeyondTheTaps)
{
	const struct {
		ZTU32 taps;
		std::vector<ZTS32> starts;
	} cases[] = {
	    {2, {100, 101}},
	    {3, {102, 101, 100}},
	    {5, {102, 101, 100, 103, 104}},
	    {6, {102, 101, 100, 105, 104, 103}},
	    {8, {102, 101, 100, 105, 104, 103, 106, 107}},
	    {9, {102, 101, 100, 105, 104, 103, 108, 107, 106}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.taps);
		std::vector<ZTS32> start(10, -7), step(10, -7);
		for (ZTU32 t = 0; t < c.taps; t++) {
			start[t] = ZTS32(100 + t);
			step[t] = ZTS32(c.taps);
		}
		void *h = nullptr;
		ASSERT_EQ(PixelRouterCreate(0, 1, c.taps, 0, start.data(), step.data(),
		                            BDOManual | BDORGBSwap, &h),
		          0);
		EXPECT_EQ(std::vector<ZTS32>(start.begin(), start.begin() + c.taps), c.starts);
		EXPECT_EQ(std::vector<ZTS32>(start.begin() + c.taps, start.end()),
		          std::vector<ZTS32>(10 - c.taps, -7));
		EXPECT_EQ(handleStarts(h, int(c.taps)), c.starts);
		PixelRouterDelete(h);
	}
}

TEST(PixelRouterCreate, ManualUsesStartsAndStepsAsGiven)
{
	ZTS32 start[10] = {0, 1}, step[10] = {2, 2};
	void *h = nullptr;
	// The geometry arguments would build other values; manual taps ignore them but the
	// tap count (zones x taps per zone).
	ASSERT_EQ(PixelRouterCreate(4096, 1, 2, 1, start, step, BDOManual, &h), 0);
	EXPECT_EQ(handleStarts(h, 2), (std::vector<ZTS32>{0, 1}));
	EXPECT_EQ(handleSteps(h, 2), (std::vector<ZTS32>{2, 2}));
	EXPECT_EQ(std::vector<ZTS32>(start, start + 2), (std::vector<ZTS32>{0, 1}));
	PixelRouterDelete(h);
}

// A geometry of no taps writes no start or step and gives the handle of a schedule of no taps,
// the same as the tap-list entry gives for 0 taps.
TEST(PixelRouterCreate, EmptyGeometryAnswersZeroAndWritesNothing)
{
	struct Case {
		const char *what;
		ZTU32 width, zones, taps, ext, options;
	};
	const Case cases[] = {
	    {"no zones", 1024, 0, 4, 0, BDONormal},
	    {"zones of no taps", 1024, 0xFFFFFFFFu, 0, 0, BDONormal},
	    {"one zone of no taps", 1024, 1, 0, 1, BDONormal},
	    {"manual zones of no taps", 0, 4, 0, 0, BDOManual},
	    {"swapped, no zones", 30, 0, 3, 0, BDORGBSwap},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<ZTS32> start(10, 99), step(10, 98);
		void *h = nullptr;
		ASSERT_EQ(PixelRouterCreate(c.width, c.zones, c.taps, c.ext, start.data(), step.data(),
		                            c.options, &h),
		          0);
		ASSERT_NE(h, nullptr);
		EXPECT_EQ(start, std::vector<ZTS32>(10, 99));
		EXPECT_EQ(step, std::vector<ZTS32>(10, 98));
		void *ex = nullptr;
		ASSERT_EQ(PixelRouterCreateEx(0, nullptr, nullptr, &ex), 0);
		EXPECT_EQ(handleStarts(h, 10), handleStarts(ex, 10));
		EXPECT_EQ(handleSteps(h, 10), handleSteps(ex, 10));
		PixelRouterDelete(ex);
		PixelRouterDelete(h);
	}
}

// Input that would write past the ten-row tables or index a bank with a negative address
// is refused before anything is written: -1, arrays and handle as they were.
TEST(PixelRouterCreate, RefusesInputTheTablesCannotHold)
{
	struct Case {
		const char *what;
		ZTU32 width, zones, taps, ext, options;
		std::vector<ZTS32> start, step;
	};
	const Case cases[] = {
	    {"eleven taps", 1100, 11, 1, 0, BDONormal, {}, {}},
	    {"eleven manual taps", 0, 1, 11, 0, BDOManual, {}, {}},
	    {"zone narrower than its taps, read back", 5, 1, 6, 1, BDONormal, {}, {}},
	    {"manual tap running below address 0", 0, 1, 2, 0, BDOManual, {0, 3}, {1, -1}},
	    {"manual negative start", 0, 1, 1, 0, BDOManual, {-8}, {1}},
	    {"address beyond int", 0, 1, 1, 0, BDOManual, {0x7FFFFFF0}, {0x10000000}},
	    // Swapped starts 30, 1, 0 send tap 2, stepping by -3, below address 0.
	    {"swap into a negative address",
	     0,
	     1,
	     3,
	     0,
	     BDOManual | BDORGBSwap,
	     {0, 1, 30},
	     {3, 3, -3}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<ZTS32> start(10, 99), step(10, 98);
		std::copy(c.start.begin(), c.start.end(), start.begin());
		std::copy(c.step.begin(), c.step.end(), step.begin());
		const std::vector<ZTS32> start0 = start, step0 = step;
		int marker;
		void *h = &marker;
		EXPECT_EQ(PixelRouterCreate(c.width, c.zones, c.taps, c.ext, start.data(),
		                            step.data(), c.options, &h),
		          -1);
		EXPECT_EQ(h, &marker);
		EXPECT_EQ(start, start0);
		EXPECT_EQ(step, step0);
	}
	ZTS32 start[10] = {}, step[10] = {};
	void *h = nullptr;
	EXPECT_EQ(PixelRouterCreate(64, 1, 1, 0, nullptr, step, 0, &h), -1);
	EXPECT_EQ(PixelRouterCreate(64, 1, 1, 0, start, step, 0, nullptr), -1);
	EXPECT_EQ(h, nullptr);
}

TEST(PixelRouterCreateEx, RefusesInputTheTablesCannotHold)
{
	ZTS32 start[11] = {}, step[11] = {};
	for (int t = 0; t < 11; t++) {
		start[t] = 100 * t;
		step[t] = 1;
	}
	int marker;
	void *h = &marker;
	EXPECT_EQ(PixelRouterCreateEx(11, start, step, &h), -1);
	// Tap 1 reaches address -1 at its fifth clock.
	ZTS32 downStart[10] = {0, 3}, downStep[10] = {1, -1};
	EXPECT_EQ(PixelRouterCreateEx(2, downStart, downStep, &h), -1);
	EXPECT_EQ(PixelRouterCreateEx(1, nullptr, step, &h), -1);
	EXPECT_EQ(h, &marker);
	EXPECT_EQ(PixelRouterCreateEx(1, start, step, nullptr), -1);

	// Address 7 going down reaches 0 at the eighth clock: still a pixel of the line.
	ZTS32 edgeStart[10] = {7}, edgeStep[10] = {-1};
	ASSERT_EQ(PixelRouterCreateEx(1, edgeStart, edgeStep, &h), 0);
	EXPECT_NE(h, &marker);
	PixelRouterDelete(h);
}

extern "C" int prdHeaderC(void);

TEST(PixelRouterHeader, ServesCCallers)
{
	EXPECT_EQ(prdHeaderC(), EightTap10Bit);
}

// Neither a refused create nor the release of NULL touches the error word or a live handle.
TEST(PixelRouter, ErrorWordAndLiveHandlesOutlastRefusalsAndANullRelease)
{
	gPRerrno = -5;
	ZTS32 start[10], step[10];
	void *h = nullptr;
	ASSERT_EQ(PixelRouterCreate(1000, 2, 5, 1, start, step, BDONormal, &h), 0);
	const std::vector<ZTS32> starts = handleStarts(h, 10), steps = handleSteps(h, 10);
	ZTS32 badStep[10] = {8, 8};
	ZTS32 badStart[10] = {0, 8};
	void *bad = nullptr;
	EXPECT_EQ(PixelRouterCreateEx(2, badStart, badStep, &bad), -1);
	PixelRouterDelete(nullptr);
	EXPECT_EQ(gPRerrno, -5);
	EXPECT_EQ(handleStarts(h, 10), starts);
	EXPECT_EQ(handleSteps(h, 10), steps);
	EXPECT_EQ(static_cast<prd::RouteResults *>(h)->numTaps(), 10);
	gPRerrno = 0;
	PixelRouterDelete(h);
}

} // namespace
