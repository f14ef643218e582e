// A program that uses the simulator at its very end: in a function that runs after every
// destructor of an object with static storage, it makes requests on a node of each generation
// and activates a preset set. What the simulator serves them with (the register models, the
// presets, the names it keeps) outlives those destructors: the program then exits with 0.
// argv[1] and argv[2]: the names of the two sets it makes (the caller removes them).
#include "ZTsim.h"
#include "board/core/ZTdeviceSeam.h"
#include "board/core/ZTdriverRequests.h"
#include "sim/ZTsimRegisterModel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <typeinfo>

namespace
{

const char *gSecondSet = nullptr;
unsigned gModels = 0; // registered models of a type of their own, as main found them

// Board-type codes are small (the registry's slots).
unsigned modelsOfTheirOwnType()
{
	unsigned count = 0;
	for (uint32_t type = 0; type < 64; type++)
		count += typeid(ZTsim::registerModel(type)) != typeid(ZTsim::cRegisterModel);
	return count;
}

bool requestsOnEveryGeneration()
{
	for (const char *node : {"/dev/video0", "/dev/video6", "/dev/video8"}) {
		const int fd = ZTdevice().open(node, O_RDWR);
		uint8_t cap[104] = {};
		tZTstatusDynamic d{};
		const bool answered = fd >= 0 &&
		                      ZTdevice().ioctl(fd, ZT_VIDIOC_QUERYCAP, cap) == 0 &&
		                      ZTdevice().ioctl(fd, ZT_GET_STATUS_DYNAMIC, &d) == 0;
		if (fd >= 0)
			ZTdevice().close(fd);
		if (!answered)
			return false;
	}
	uint32_t value = 0;
	for (unsigned node : {0u, 6u, 8u})
		if (ZTSimRegisterPeek(node, 0, &value) != 0)
			return false;
	return true;
}

__attribute__((destructor)) void atTheVeryEnd()
{
	if (!gSecondSet)
		return;
	if (modelsOfTheirOwnType() != gModels)
		_exit(3);
	if (!requestsOnEveryGeneration())
		_exit(4);
	if (ZTSimActivate("gen1-noswitch", gSecondSet) != 0)
		_exit(5);
	ZTSimDeactivate();
}

} // namespace

int main(int argc, char **argv)
{
	if (argc != 3 || ZTSimActivate("default", argv[1]) != 0)
		return 2;
	gModels = modelsOfTheirOwnType();
	if (gModels == 0 || !requestsOnEveryGeneration())
		return 2;
	gSecondSet = argv[2];
	return 0;
}
