// The board library's C entries, looked up in this library's own lookup scope.
#include "ZTGTLBoardLib.h"

#include <dlfcn.h>

#include <mutex>

namespace ztgtl
{

const tBoardLib *boardLib()
{
	static std::mutex lock;
	static tBoardLib entries{};
	static bool found = false;
	std::lock_guard guard(lock);
	// RTLD_DEFAULT searches the scope this library was loaded in, so the entries of a host
	// that holds the board library privately (a module loaded with RTLD_LOCAL) are found;
	// a miss is looked up again next time, as the host may load the board library later.
	if (!found) {
		entries.verify =
		    reinterpret_cast<decltype(&CiVerifyCIP)>(dlsym(RTLD_DEFAULT, "CiVerifyCIP"));
		entries.index =
		    reinterpret_cast<decltype(&CiVFGindex)>(dlsym(RTLD_DEFAULT, "CiVFGindex"));
		entries.test =
		    reinterpret_cast<decltype(&CiVFGtest)>(dlsym(RTLD_DEFAULT, "CiVFGtest"));
		found = entries.verify && entries.index && entries.test;
	}
	return found ? &entries : nullptr;
}

const tCameraLib *cameraLib()
{
	static std::mutex lock;
	static tCameraLib entries{};
	static bool found = false;
	std::lock_guard guard(lock);
	if (!found) {
		entries.readReg =
		    reinterpret_cast<decltype(&CiCXPreadReg)>(dlsym(RTLD_DEFAULT, "CiCXPreadReg"));
		entries.writeReg = reinterpret_cast<decltype(&CiCXPwriteReg)>(
		    dlsym(RTLD_DEFAULT, "CiCXPwriteReg"));
		entries.readData = reinterpret_cast<decltype(&CiCXPreadData)>(
		    dlsym(RTLD_DEFAULT, "CiCXPreadData"));
		entries.writeData = reinterpret_cast<decltype(&CiCXPwriteData)>(
		    dlsym(RTLD_DEFAULT, "CiCXPwriteData"));
		found =
		    entries.readReg && entries.writeReg && entries.readData && entries.writeData;
	}
	return found ? &entries : nullptr;
}

} // namespace ztgtl
