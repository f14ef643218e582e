/* A C program linking libZTci: the library finds the board library's C entries in it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "ZTGTLUtil.h"
#include "ZTGTLUtilTest.h"
#include "ZTci.h"
#include "ZTsim.h"

#define CHECK(cond)                                                                                \
	do {                                                                                       \
		if (!(cond)) {                                                                     \
			fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond);                 \
			return 1;                                                                  \
		}                                                                                  \
	} while (0)

/* Only the board library can tell a NULL handle (kCIEnullArg) from one of an unknown kind
 * (kCIEbadToken): the trace shows which one answered. */
static int refusals(void)
{
	tCIinterface foreign = {5, NULL};
	ZTGTLDev device = NULL;
	tZTGTestCall call;
	CHECK(ZTGTestReset() == 0);
	CHECK(ZTGTLDevOpen(NULL, &device) == ZTGTL_ERR_BOARD);
	CHECK(ZTGTLDevOpen(&foreign, &device) == ZTGTL_ERR_BOARD);
	CHECK(ZTGTestTraceEntry(0, &call) == 0 && call.boardStatus == kCIEnullArg);
	CHECK(ZTGTestTraceEntry(1, &call) == 0 && call.boardStatus == kCIEbadToken);
	CHECK(device == NULL);
	return 0;
}

/* A live board of the built-in set (the Orvik master at device index 8); answers 77, a skip,
 * while no family can be opened yet. */
static int liveBoard(const char *fixture)
{
	char shm[64];
	tCIp board = NULL;
	ZTGTLDev device = NULL;
	ZTGTLUtilU64 count = 0;
	tZTGTestCall call;
	tCIerrorCode rc;
	snprintf(shm, sizeof shm, "/ztsim-gtlhost-%d", (int)getpid());
	CHECK(ZTSimActivate("default-nocamera", shm) == 0);
	rc = CiVFGopen(8, 1, &board);
	if (rc == kCIEnotImplemented) {
		ZTSimDeactivate();
		ZTSimDestroy(shm);
		puts("not built yet: no family opens the board");
		return 77;
	}
	CHECK(rc == kCIEnoErr);
	setenv(ZTGTL_TREE_FILE_ENV, fixture, 1);
	CHECK(ZTGTestReset() == 0);
	CHECK(ZTGTLDevOpenEx(8, board, 0, &device) == 0);
	CHECK(ZTGTestTraceEntry(0, &call) == 0 && call.boardStatus == 0 && call.boardIndex == 8);
	CHECK(ZTGTLDevNodeEnum(device, &count) == 0 && count == 19);
	CHECK(ZTGTLDevClose(device) == 0);
	CHECK(CiVFGclose(board) == kCIEnoErr);
	ZTSimDeactivate();
	ZTSimDestroy(shm);
	return 0;
}

/* The Hollis board of the built-in set with the simulated camera: the tree is the camera's own,
 * and a write of Width reaches the camera's register as the board library reads it. */
static int cameraBoard(const char *installDir)
{
	static const int wiring[4] = {0, 1, -1, -1};
	char shm[64], file[] = "cxp.ztml";
	tCIp board = NULL;
	ZTGTLDev device = NULL;
	ZTGTLNode width = NULL;
	ZTGTLUtilU64 count = 0, size = 0;
	tCIU32 value = 0;
	char name[32];
	snprintf(shm, sizeof shm, "/ztsim-gtlcam-%d", (int)getpid());
	CHECK(ZTSimActivate("default-nocamera", shm) == 0);
	setenv("ZENTREL_INSTALL_DIRS", installDir, 1);
	unsetenv(ZTGTL_TREE_FILE_ENV);
	CHECK(ZTSimCXPAttachCamera(6, NULL, wiring) == 0);
	CHECK(CiVFGopen(6, 1, &board) == kCIEnoErr);
	CHECK(CiVFGapplyCameraFile(board, file) == kCIEnoErr);
	CHECK(ZTGTestReset() == 0);
	CHECK(ZTGTLDevOpen(board, &device) == 0);
	CHECK(ZTGTLDevNodeEnum(device, &count) == 0 && count > 3);
	size = sizeof name;
	CHECK(ZTGTLDevNodeName(device, 0, name, &size) == 0 && strcmp(name, "Root") == 0);
	CHECK(ZTGTLNodeOpen(device, "Width", &width) == 0);
	CHECK(ZTGTLNodeWrite(width, ZTGTL_NODE_VALUE_STR, "1024", 4) == 0);
	CHECK(CiCXPreadReg(board, 255, 0x15F00, &value) == kCIEnoErr && value == 1024);
	/* Past Max: refused, the camera keeps its value. */
	CHECK(ZTGTLNodeWrite(width, ZTGTL_NODE_VALUE_STR, "8192", 4) == ZTGTL_ERR_RANGE);
	CHECK(CiCXPreadReg(board, 255, 0x15F00, &value) == kCIEnoErr && value == 1024);
	CHECK(ZTGTLDevClose(device) == 0);
	CHECK(CiVFGclose(board) == kCIEnoErr);
	ZTSimDeactivate();
	ZTSimDestroy(shm);
	return 0;
}

int main(int argc, char **argv)
{
	if (argc == 2 && strcmp(argv[1], "refusals") == 0)
		return refusals();
	if (argc == 3 && strcmp(argv[1], "live") == 0)
		return liveBoard(argv[2]);
	if (argc == 3 && strcmp(argv[1], "camera") == 0)
		return cameraBoard(argv[2]);
	fprintf(stderr, "usage: %s refusals | live <tree file> | camera <install folder>\n",
	        argv[0]);
	return 2;
}
