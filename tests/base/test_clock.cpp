// The clock service: its countdown and a replaced source.
#include "base/ZTclock.h"

#include <gtest/gtest.h>

namespace {

// Checks the countdown against the running clock with a wide margin, then swaps in a fake source
// whose sleep only moves its own counter, so no test waits.
TEST(Clock, RemainingMsCountsDownToZero)
{
	uint64_t now = ZTclock::monotonicMs();
	// The guard keeps now - 5 from wrapping round below zero.
	EXPECT_EQ(ZTclock::remainingMs(now > 5 ? now - 5 : 0), 0);
	int left = ZTclock::remainingMs(now + 10000);
	EXPECT_GT(left, 9000);
	EXPECT_LE(left, 10000);
}

uint64_t fakeNow = 0;
double fakeRealtime() { return 42.5; }
uint64_t fakeMonotonic() { return fakeNow; }
void fakeSleep(uint64_t us) { fakeNow += us * 1000; }

TEST(Clock, InstalledSourceServesEveryRead)
{
	const tZTclockSource fake = {fakeRealtime, fakeMonotonic, fakeSleep};
	ZTclock::install(&fake);
	EXPECT_EQ(ZTclock::realtimeSeconds(), 42.5);
	ZTclock::sleepMs(3000);
	EXPECT_EQ(ZTclock::monotonicMs(), 3000u);
	// Ends the fake's reign, whose 42.5 would fail the last check.
	ZTclock::install(nullptr);
	EXPECT_GT(ZTclock::realtimeSeconds(), 1.0e9);
}

} // namespace
