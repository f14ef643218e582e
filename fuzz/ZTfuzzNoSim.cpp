// The fuzz build leaves the simulator out: the device seam only ever has the system calls.
#include "board/core/ZTdeviceSeam.h"

const tZTdeviceSeam *ZTsimSeamFromEnvironment()
{
	return nullptr;
}
