/* The board library's C interface: handle check, open and close, enumeration, texts. */
#ifndef ZT_CI_H
#define ZT_CI_H

#include "ZTciTypes.h"
#include "ZTexport.h"
#include "ZTciIface.h"
#include "ZTciTools.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0 when the handle belongs to a live board object; kCIEnullArg for NULL, kCIEbadToken for
 * any other handle (unknown kind, object without its guard words). */
ZT_EXPORT tCIerrorCode CiVerifyCIP(tCIp handle);

/* Opens the frame grabber of /dev/video<deviceIndex> (the driver's device index, not the
 * enumeration ordinal). Open flags: 0 read-only, 1 initialise (read-write), 2 exclusive write.
 * On success *out is the handle; on failure it is NULL. */
ZT_EXPORT tCIerrorCode CiVFGopen(tCIU32 deviceIndex, tCIU32 openFlags, tCIp *out);
/* Closes and destroys the board object; the handle is invalid afterwards. */
ZT_EXPORT tCIerrorCode CiVFGclose(tCIp handle);

/* Installs fn as the interface's and every new board object's debug callback and, with a
 * handle, as that board's callback; a level other than -1 also sets the driver's debug level. */
ZT_EXPORT tCIerrorCode CiSetDebug(tCIp handle, tCIU32 level, tCIdebugFn fn);
/* 1 when the board has the trait (tCIvfgTestTraitEnums), else 0 (also for a bad handle). */
ZT_EXPORT int CiVFGtest(tCIp handle, tCIU32 trait, tCIU32 opt);
/* Sets how many /dev/video<n> nodes enumeration probes (25 at start); answers n. */
ZT_EXPORT int CiSetMaxDevices(int n);

ZT_EXPORT tCIerrorCode CiSysGetVersions(tCIU32 *library, tCIU32 *driver);
/* Number of frame grabbers; kCIEnoAccessibleVideo with a count of 0 when there is none. */
ZT_EXPORT tCIerrorCode CiSysVFGenum(tCIU32 *count);
/* The frame grabber at an enumeration ordinal; the names need room for 64 bytes. type is the
 * family code (tCIcamTypeEnums) with kCICT_isMaster added for a board's master. */
ZT_EXPORT tCIerrorCode CiSysVFGinfo(int ordinal, tCIU32 *type, tCIU32 *switchSetting, tCIU32 *deviceIndex,
	char *busName);
ZT_EXPORT tCIerrorCode CiSysVFGinfo2(int ordinal, tCIU32 *type, tCIU32 *switchSetting, tCIU32 *deviceIndex,
	char *busName, tCIU32 *infoHi, tCIU32 *infoLo, char *vfgName, tCIU32 *numaNode);
/* Fills one entry per frame grabber; sizeInBytes must be exactly their number times 68. */
ZT_EXPORT tCIerrorCode CiSysFindLiveVFGs(int sizeInBytes, tCIvfgStateEntry *entries);

/* Text of a status code or of a positive errno value. */
ZT_EXPORT const char *CiErrStr(int code);
/* Name of a second-generation pixel format code, or NULL. */
ZT_EXPORT char *CiFmtStr(int formatCode);

#ifdef __cplusplus
}

/* Seconds of the library's clock; exported with C++ linkage. */
ZT_EXPORT double CiGetTOD();
#endif

#endif /* ZT_CI_H */
