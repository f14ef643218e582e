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
	CHECK(ZTSimActivate("default", shm) == 0);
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

int main(int argc, char **argv)
{
	if (argc == 2 && strcmp(argv[1], "refusals") == 0)
		return refusals();
	if (argc == 3 && strcmp(argv[1], "live") == 0)
		return liveBoard(argv[2]);
	fprintf(stderr, "usage: %s refusals | live <tree file>\n", argv[0]);
	return 2;
}
