/* Pixel router: Camera Link tap-reordering tables and their loading into a board. */
#ifndef ZT_PRD_H
#define ZT_PRD_H

#include <stdint.h>

#include "ZTciTypes.h"
#include "ZTexport.h"

typedef uint32_t ZTU32;
typedef int32_t ZTS32;
typedef int ZTRC;
typedef tCIU8 ZTBOOL;

/* Router options, a bit set. */
typedef enum {
	BDONormal = 0,
	BDORGBSwap = 1, /* swap the first and third tap of each of the first three tap triples */
	BDOManual = 2,  /* the caller supplies starts and steps */
	BDOIgnore = 4   /* not read by the router */
} tPRDenum;

/* Camera Link modes, as written to the board's CL_MODE field. */
typedef enum {
	BaseMedFull8Bit = 0,
	BaseMedFull10to12Bit = 1,
	BaseMedFull14to16Bit = 2,
	TenTap8bit = 3,
	EightTap10Bit = 4
} _CLMode;

/* The most taps the router and the board's tables hold; Start and Step are arrays of this
 * many entries. */
#define PRD_MAX_TAPS 10

#ifdef __cplusplus
extern "C" {
#endif

/* The router's error word: no router function sets it; callers clear it and report it. */
ZT_EXPORT extern int gPRerrno;

/* Fills the first ZoneX x TapX entries of Start and Step for a line of Width pixel
 * components read in ZoneX zones of TapX taps each; ExtX 1 reads the upper half of the
 * zones right to left, ExtX 2 the lower half, anything else reads all left to right.
 * 0 (ZoneX 0 or TapX 0: nothing written); -1 and nothing written for more than PRD_MAX_TAPS
 * taps, a start before the line (a zone narrower than its taps read right to left), a Width
 * above INT32_MAX, or a NULL array. */
ZT_EXPORT ZTRC StartStepArrayBuild(ZTU32 Width, ZTU32 ZoneX, ZTU32 TapX, ZTU32 ExtX, ZTS32 *Start,
                                   ZTS32 *Step);

/* Builds Start and Step (unless Options has BDOManual), applies BDORGBSwap to Start in place
 * (a triple cut short by the tap count keeps its order) and runs PixelRouterCreateEx over
 * ZoneX x TapX taps; a geometry of no taps leaves Start and Step alone and gives the handle
 * of an empty schedule. Input that either refuses gives -1 with Start, Step and
 * *hRouteResults as they were; taps without a schedule give -1 after Start and Step are
 * filled. */
ZT_EXPORT ZTRC PixelRouterCreate(ZTU32 Width, ZTU32 ZoneX, ZTU32 TapX, ZTU32 ExtX, ZTS32 *Start,
                                 ZTS32 *Step, ZTU32 Options, void **hRouteResults);

/* Schedules NumTaps taps for 1 to 8 camera clocks. 0 with a new handle in *hRouteResults
 * (release it with PixelRouterDelete); -1 with *hRouteResults unchanged when some group
 * size has no schedule, when NumTaps is above PRD_MAX_TAPS, when a tap would address a
 * negative pixel within 8 clocks, or for a NULL pointer. */
ZT_EXPORT ZTRC PixelRouterCreateEx(ZTU32 NumTaps, const ZTS32 *Start, const ZTS32 *Step,
                                   void **hRouteResults);

/* Loads the route results and the Camera Link mode and channels into the board's
 * tap-reordering fields. Fields that are missing or refuse a write are reported on
 * standard output and passed over; returns 0 (-1 for a NULL results handle). */
ZT_EXPORT ZTRC PixelRouterToBoard(tCIp hBoard, void *hRouteResults, ZTU32 CLMode, ZTU32 CLChannels);

/* Releases a results handle; NULL is ignored. */
ZT_EXPORT void PixelRouterDelete(void *hRouteResults);

#ifdef __cplusplus
}
#endif

#endif /* ZT_PRD_H */
