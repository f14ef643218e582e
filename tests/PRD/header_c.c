/* The public router header compiles as C; used by the C header test. */
#include "PRD.h"

int prdHeaderC(void)
{
	ZTS32 start[PRD_MAX_TAPS], step[PRD_MAX_TAPS];
	void *h = 0;
	tCIp board = 0;
	ZTRC rc = PixelRouterCreate(1024, 2, 1, 1, start, step, BDONormal, &h);
	if (rc == 0)
		PixelRouterDelete(h);
	(void)board;
	return rc == 0 && start[1] == 1023 ? EightTap10Bit : -1;
}
