// The clock service and the device seam's defaults.
#include "board/core/ZTclock.h"
#include "board/core/ZTdeviceSeam.h"

#include <fcntl.h>

#include <gtest/gtest.h>

namespace {

// Checks the clock service on real time and with a fake source installed, then the default device
// seam, which must reach real system calls.
TEST(Clock, RemainingMsCountsDownToZero)
{
	uint64_t now = ZTclock::monotonicMs();
	EXPECT_EQ(ZTclock::remainingMs(now > 5 ? now - 5 : 0), 0);
	int left = ZTclock::remainingMs(now + 10000);
	EXPECT_GT(left, 9000);
	EXPECT_LE(left, 10000);
}

uint64_t fakeNow = 0;
double fakeRealtime() { return 42.5; }
uint64_t fakeMonotonic() { return fakeNow; }
// Takes microseconds while fakeNow counts nanoseconds: sleepMs(3000) passes 3000000, which adds
// 3000000000 and reads back as 3000 ms.
void fakeSleep(uint64_t us) { fakeNow += us * 1000; }

TEST(Clock, InstalledSourceServesEveryRead)
{
	const tZTclockSource fake = {fakeRealtime, fakeMonotonic, fakeSleep};
	ZTclock::install(&fake);
	EXPECT_EQ(ZTclock::realtimeSeconds(), 42.5);
	ZTclock::sleepMs(3000);
	EXPECT_EQ(ZTclock::monotonicMs(), 3000u);
	// The source is global, so without this the tests that follow would still read the fake.
	ZTclock::install(nullptr);
	EXPECT_GT(ZTclock::realtimeSeconds(), 1.0e9);
}

TEST(DeviceSeam, DefaultsToSystemCalls)
{
	EXPECT_EQ(&ZTdevice(), &ZTsystemDeviceSeam());
	int fd = ZTdevice().open("/dev/null", O_RDONLY);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(ZTdevice().close(fd), 0);
	EXPECT_EQ(ZTdevice().open("/nonexistent/video0", O_RDONLY), -1);
}

} // namespace
