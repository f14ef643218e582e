// Tap starts and steps from a tap geometry.
#include "PRD.h"

#include <vector>

#include <gtest/gtest.h>

namespace
{

struct Geometry {
	ZTU32 width, zones, taps, ext;
	std::vector<ZTS32> start, step;
};

TEST(StartStepArrayBuild, FillsZonesInTheirReadingDirection)
{
	const Geometry cases[] = {
	    {1024, 2, 1, 1, {0, 1023}, {1, -1}},
	    {1024, 2, 1, 2, {511, 512}, {-1, 1}},
	    {1024, 2, 2, 0, {0, 1, 512, 513}, {2, 2, 2, 2}},
	    {1024, 4, 2, 1, {0, 1, 256, 257, 766, 767, 1022, 1023}, {2, 2, 2, 2, -2, -2, -2, -2}},
	    // The middle zone of an odd count reads with the upper half.
	    {1536, 3, 1, 1, {0, 1023, 1535}, {1, -1, -1}},
	    {1536, 3, 1, 2, {511, 512, 1024}, {-1, 1, 1}},
	    // Extraction codes other than 1 and 2 read every zone left to right.
	    {1000,
	     2,
	     5,
	     7,
	     {0, 1, 2, 3, 4, 500, 501, 502, 503, 504},
	     {5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
	    {1000,
	     1,
	     10,
	     1,
	     {990, 991, 992, 993, 994, 995, 996, 997, 998, 999},
	     {-10, -10, -10, -10, -10, -10, -10, -10, -10, -10}},
	    // Zones narrower than their taps, read left to right: no address before the line.
	    {1, 1, 2, 0, {0, 1}, {2, 2}},
	    {0, 1, 1, 0, {0}, {1}},
	    {5, 2, 3, 0, {0, 1, 2, 2, 3, 4}, {3, 3, 3, 3, 3, 3}},
	};
	for (const Geometry &g : cases) {
		SCOPED_TRACE(testing::Message()
		             << g.width << "/" << g.zones << "/" << g.taps << "/" << g.ext);
		std::vector<ZTS32> start(10, 77), step(10, 77);
		ASSERT_EQ(
		    StartStepArrayBuild(g.width, g.zones, g.taps, g.ext, start.data(), step.data()),
		    0);
		size_t n = g.start.size();
		EXPECT_EQ(std::vector<ZTS32>(start.begin(), start.begin() + n), g.start);
		EXPECT_EQ(std::vector<ZTS32>(step.begin(), step.begin() + n), g.step);
		// Entries beyond the taps stay as they were.
		EXPECT_EQ(std::vector<ZTS32>(start.begin() + n, start.end()),
		          std::vector<ZTS32>(10 - n, 77));
	}
}

TEST(StartStepArrayBuild, NoZonesWritesNothing)
{
	std::vector<ZTS32> start(10, 5), step(10, 6);
	EXPECT_EQ(StartStepArrayBuild(1024, 0, 4, 1, start.data(), step.data()), 0);
	EXPECT_EQ(start, std::vector<ZTS32>(10, 5));
	EXPECT_EQ(step, std::vector<ZTS32>(10, 6));
}

// Zones of no taps fill no entry and answer 0 like no zones; the walk over 4 billion such
// zones used to take long.
TEST(StartStepArrayBuild, ZonesOfNoTapsWriteNothing)
{
	const Geometry cases[] = {
	    {1024, 0xFFFFFFFFu, 0, 0, {}, {}},
	    {1024, 1, 0, 1, {}, {}},
	    {0, 4, 0, 2, {}, {}},
	};
	for (const Geometry &g : cases) {
		SCOPED_TRACE(testing::Message() << g.width << "/" << g.zones << "/" << g.taps);
		std::vector<ZTS32> start(10, 5), step(10, 6);
		EXPECT_EQ(
		    StartStepArrayBuild(g.width, g.zones, g.taps, g.ext, start.data(), step.data()),
		    0);
		EXPECT_EQ(start, std::vector<ZTS32>(10, 5));
		EXPECT_EQ(step, std::vector<ZTS32>(10, 6));
	}
}

// Camera files reach these values; each would write past the ten-entry arrays or start a tap
// before the line.
TEST(StartStepArrayBuild, RefusesGeometriesTheTablesCannotHold)
{
	const Geometry cases[] = {
	    {1024, 11, 1, 0, {}, {}},                    // eleven taps
	    {1024, 3, 4, 0, {}, {}},                     // twelve taps
	    {1024, 0x80000000u, 0x80000000u, 0, {}, {}}, // a tap count that wraps 32 bits
	    {3, 1, 4, 1, {}, {}},                        // zone of 3 pixels read back by 4 taps
	    {5, 2, 3, 2, {}, {}},                        // the lower zone likewise
	    {0, 1, 1, 1, {}, {}},                        // an empty line read back
	    {0x80000000u, 2, 1, 0, {}, {}},              // starts beyond 32-bit signed
	};
	for (const Geometry &g : cases) {
		SCOPED_TRACE(testing::Message() << g.width << "/" << g.zones << "/" << g.taps);
		std::vector<ZTS32> start(10, 5), step(10, 6);
		EXPECT_EQ(
		    StartStepArrayBuild(g.width, g.zones, g.taps, g.ext, start.data(), step.data()),
		    -1);
		EXPECT_EQ(start, std::vector<ZTS32>(10, 5));
		EXPECT_EQ(step, std::vector<ZTS32>(10, 6));
	}
	ZTS32 step[10];
	EXPECT_EQ(StartStepArrayBuild(1024, 1, 1, 0, nullptr, step), -1);
}

} // namespace
