// The board library's C entries, found in whatever loaded this library: never linked, so one
// copy serves the Python module (which holds the board library) and programs linking libZTci.
#pragma once

#include "ZTci.h"
#include "ZTciIface.h"

namespace ztgtl
{

struct tBoardLib {
	decltype(&CiVerifyCIP) verify;
	decltype(&CiVFGindex) index;
	decltype(&CiVFGtest) test;
};

// The entries, or nullptr while the process lacks any of them.
const tBoardLib *boardLib();

// The camera's register and data entries of a CoaXPress board.
struct tCameraLib {
	decltype(&CiCXPreadReg) readReg;
	decltype(&CiCXPwriteReg) writeReg;
	decltype(&CiCXPreadData) readData;
	decltype(&CiCXPwriteData) writeData;
};

// The same for them: a board library without CoaXPress still opens devices on tree files.
const tCameraLib *cameraLib();

} // namespace ztgtl
