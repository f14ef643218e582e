// The device seam picks the simulator from env ZENTREL_SIM on first use.
#include "ZTsim.h"
#include "board/core/ZTdeviceSeam.h"
#include "board/core/ZTdriverRequests.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// Sets the environment before the first ZTdevice() call, runs a capability query through the seam,
// then deactivates the simulator and expects the system seam back.
TEST(SimEnvironment, ZentrelSimInstallsTheSimulatorOnFirstUse)
{
	// The process id keeps test processes running side by side from sharing a name.
	std::string name = "/ztsim-env-" + std::to_string(getpid());
	setenv("ZENTREL_SIM", "default", 1);
	setenv("ZENTREL_SIM_NAME", name.c_str(), 1);
	EXPECT_NE(&ZTdevice(), &ZTsystemDeviceSeam());
	EXPECT_EQ(ZTSimIsActive(), 1);
	int fd = ZTdevice().open("/dev/video10", O_RDONLY);
	ASSERT_GT(fd, 0);
	uint8_t cap[104] = {};
	ASSERT_EQ(ZTdevice().ioctl(fd, ZT_VIDIOC_QUERYCAP, cap), 0);
	// In V4L2's 104-byte capability struct the card name follows the 16-byte driver name.
	EXPECT_STREQ(reinterpret_cast<char *>(cap + 16), "zentrel");
	EXPECT_EQ(ZTdevice().close(fd), 0);
	ZTSimDeactivate();
	EXPECT_EQ(&ZTdevice(), &ZTsystemDeviceSeam());
	ZTSimDestroy(name.c_str());
}

} // namespace
