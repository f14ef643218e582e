// Shaped like the Python module: a shared object that holds the board library privately and
// depends on libZTGTLUtil.so.1. Loaded with RTLD_LOCAL, its C entries are in no global scope.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ZTGTLUtil.h"
#include "ZTGTLUtilTest.h"
#include "ZTsim.h"
#include "board/core/ZTciLibBaseTools.h"

// 0 when a device opens on a board object of this object's own board library; else a reason.
extern "C" __attribute__((visibility("default"))) const char *
ZTGTLModuleHostCheck(const char *fixture)
{
	const std::string shm = "/ztsim-gtlmod-" + std::to_string(getpid());
	if (ZTSimActivate("default-nocamera", shm.c_str()) != 0)
		return "no simulated board set";
	const char *why = nullptr;
	{
		cZTVFGtool board(0, 1);
		ZTGTLDev device = nullptr;
		tZTGTestCall call{};
		setenv(ZTGTL_TREE_FILE_ENV, fixture, 1);
		ZTGTestReset();
		if (board.VFGcirc() != kCIEnoErr)
			why = "the board object did not open";
		else if (int rc = ZTGTLDevOpen(board.GetCIP(), &device); rc != 0)
			why = rc == ZTGTL_ERR_NO_BOARD_LIB ? "the C entries were not found"
			                                   : "refused";
		else if (ZTGTestTraceEntry(0, &call) != 0 || call.boardStatus != 0 ||
		         call.boardIndex != 0)
			why = "the board library's answers are not in the trace";
		else if (ZTGTLDevClose(device) != 0)
			why = "the device did not close";
	}
	ZTSimDeactivate();
	ZTSimDestroy(shm.c_str());
	return why;
}
