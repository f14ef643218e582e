// The device seam's defaults.
#include "board/core/ZTdeviceSeam.h"

#include <fcntl.h>

#include <gtest/gtest.h>

namespace {

// Checks that the default seam is the system one and that its calls open, close and fail for real.
TEST(DeviceSeam, DefaultsToSystemCalls)
{
	EXPECT_EQ(&ZTdevice(), &ZTsystemDeviceSeam());
	int fd = ZTdevice().open("/dev/null", O_RDONLY);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(ZTdevice().close(fd), 0);
	EXPECT_EQ(ZTdevice().open("/nonexistent/video0", O_RDONLY), -1);
}

} // namespace
