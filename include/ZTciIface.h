/* Per-board C entries of the board library: each checks its handle and forwards to the board
 * object. */
#ifndef ZT_CI_IFACE_H
#define ZT_CI_IFACE_H

#include "ZTciTypes.h"
#include "ZTexport.h"

typedef tCIextraFrameInfo *tCIXBIP;
typedef tCITSentry *tCITSEP;

#ifdef __cplusplus
extern "C" {
#endif

/* Results that are not a status answer a fixed value for a NULL or bad handle:
 * CiVFGindex 0xFFFFFFFF, CiFieldNdxFromStr and CiFieldWidth -1, CiRegName, CiFieldNameFromNdx
 * and CiGetActiveRegList NULL. */

/* Board object and configuration. */
ZT_EXPORT tCIU32 CiVFGindex(tCIp h);
ZT_EXPORT tCIRC CiVFGfileDescriptor(tCIp h, int *descriptor);
ZT_EXPORT tCIRC CiVFGqueryInfo(tCIp h, tCIU32 *type, tCIU32 *switchSetting, tCIU32 *deviceIndex,
                               char *busName, tCIU32 *infoHi, tCIU32 *infoLo, char *vfgName,
                               tCIU32 *numaNode);
/* A NULL output gives kCIEnullArg unchecked; a bad handle leaves the preset (-1, 9999). */
ZT_EXPORT tCIRC CiGetOpenCount(tCIp h, int *count);
ZT_EXPORT tCIRC CiVFGqueryState(tCIp h, tCIU32 *state);
/* Lists of descriptor slots 0 to 6; CiVFGinquire2 adds slots 7 and 9 and the format name. */
ZT_EXPORT tCIRC CiVFGinquire(tCIp h, tCItypedData **l0, tCItypedData **l1, tCItypedData **l2,
                             tCItypedData **l3, tCItypedData **l4, tCItypedData **l5,
                             tCItypedData **l6);
ZT_EXPORT tCIRC CiVFGinquire2(tCIp h, tCItypedData **l0, tCItypedData **l1, tCItypedData **l2,
                              tCItypedData **l3, tCItypedData **l4, tCItypedData **l5,
                              tCItypedData **l6, tCItypedData **l7, tCItypedData **l9,
                              char **formatName);
/* These open and close the board of a device index themselves. */
ZT_EXPORT tCIRC CiConfigROI(tCIU32 deviceIndex, tCIU32 a, tCIU32 b, tCIU32 c, tCIU32 d);
ZT_EXPORT tCIRC CiConfigROI2(tCIU32 deviceIndex, tCIU32 a, tCIU32 b, tCIU32 c, tCIU32 d, tCIU32 e);
ZT_EXPORT tCIRC CiVFGinitialize(tCIp h, tCISTRZ configName);
ZT_EXPORT tCIRC CiVFGapplyCameraFile(tCIp h, tCISTRZ cameraFile);
ZT_EXPORT tCIRC CiVFGloadConfig(tCIp h, char *configName);
ZT_EXPORT tCIRC CiVFGloadCameraFile(tCIp h, char *cameraFile);
ZT_EXPORT tCIRC CiVFGapplyCurrent(tCIp h, tCIU32 which);
ZT_EXPORT tCIRC CiCamFileInquire(tCIp h, tCIU32 query, tCIU32 *value);
ZT_EXPORT tCIRC CiGetModes(tCIp h, tCItypedData **modes);
ZT_EXPORT tCIRC CiDriverLog(tCIp h, tCIU32 level, char *text);
ZT_EXPORT tCIRC CiReadHWrev(tCIp h, char *text);
ZT_EXPORT tCIRC CiReadSerialNo(tCIp h, char *text);
ZT_EXPORT tCIRC CiLoadFirmware(tCIp h, char *firmwareFile);
ZT_EXPORT tCIRC CiGetDiag(tCIp h, tCIdiagStruct *diag);

/* Poll flags, interrupts and signals. */
ZT_EXPORT tCIU32 CiPollConfigure(tCIU32 flags);
ZT_EXPORT tCIU32 CiPollResult(short bits);
ZT_EXPORT tCIRC CiPollClear(tCIp h, tCIU32 flags);
ZT_EXPORT tCIRC CiTrigInterruptEnable(tCIp h);
ZT_EXPORT tCIRC CiTrigInterruptDisable(tCIp h);
ZT_EXPORT tCIRC CiEncInterruptEnable(tCIp h, tCIU32 which);
ZT_EXPORT tCIRC CiEncInterruptDisable(tCIp h, tCIU32 which);
ZT_EXPORT tCIRC CiGetIntCounts(tCIp h, tCIU32 *counters);
ZT_EXPORT tCIRC CiSignalSetup(tCIp h, tCIU32 type, tCIU32 link, tCIsignalHandle *handle);
ZT_EXPORT tCIRC CiSignalQueueOp(tCIp h, tCIsignalHandle handle, tCIU32 operation, tCIU32 *count);
ZT_EXPORT tCIRC CiSignalWait(tCIp h, tCIsignalHandle handle, tCIU32 size, tCIsignalEventData *event,
                             int timeoutMs);
ZT_EXPORT tCIRC CiSignalExec(tCIp h, tCIU32 count, tCIsignalHandle *handles, tCIU32 wakeLimit,
                             tCIU32 *wakes, int timeoutMs);
ZT_EXPORT tCIRC CiSignalWaitCancel(tCIp h, tCIsignalHandle handle);
ZT_EXPORT tCIRC CiSignalCleanup(tCIp h, tCIsignalHandle handle, tCIU32 operation, tCIU32 *count);

/* Triggers, timing sequencer and acquisition. */
ZT_EXPORT tCIRC CiTrigConfigure(tCIp h, tCItrigConfig a, tCItrigConfig b);
ZT_EXPORT tCIRC CiTrigConfigGet(tCIp h, tCItrigConfig *a, tCItrigConfig *b, tCIU32 *mode);
ZT_EXPORT tCIRC CiTrigModeSet(tCIp h, tCIU32 mode);
ZT_EXPORT tCIRC CiTSsequenceGet(tCIp h, tCIU32 a, tCIU32 *b, tCITSEP entries, tCIU32 *c, tCIU32 *d,
                                tCIU32 *e, tCIU32 *f, tCIU32 *g);
ZT_EXPORT tCIRC CiTSsequenceSet(tCIp h, tCIU32 a, tCIU32 b, tCITSEP entries, tCIU32 c, tCIU32 d,
                                tCIU32 e, tCIU32 f, tCIU32 g);
ZT_EXPORT tCIRC CiAqStart(tCIp h, tCIU32 frames);
ZT_EXPORT tCIRC CiAqStartSIP(tCIp h, tCIU32 frames);
ZT_EXPORT tCIRC CiAqStartHiFrameRate(tCIp h, tCIU32 frames);
ZT_EXPORT tCIRC CiAqStop(tCIp h);
ZT_EXPORT tCIRC CiAqAbort(tCIp h);
ZT_EXPORT tCIRC CiAqSWtrigEnc(tCIp h, tCIU32 a, tCIU32 b);
ZT_EXPORT tCIRC CiAqSWreset(tCIp h);
ZT_EXPORT tCIRC CiAqGetStatus(tCIp h, tCIU32 *state, tCIU32 *frames, tCIU32 *errors);

/* Frame delivery. */
ZT_EXPORT tCIRC CiWaitNextUndeliveredFrame(tCIp h, int timeoutMs);
ZT_EXPORT tCIRC CiGetMostRecentFrame(tCIp h, tCIU32 *frameID, tCIU8 **frame);
ZT_EXPORT tCIRC CiGetOldestNotDeliveredFrame(tCIp h, tCIU32 *frameID, tCIU8 **frame);
ZT_EXPORT tCIRC CiResetDelivered(tCIp h, tCIU32 next);
ZT_EXPORT tCIRC CiResetHWOVSTEP(tCIp h);
ZT_EXPORT tCIRC CiGetUndeliveredCount(tCIp h, tCIU32 *count);
ZT_EXPORT tCIRC CiGetExtraFrameInfo(tCIp h, tCIU32 size, tCIXBIP info);

/* Buffers. */
ZT_EXPORT tCIRC CiDrvrBuffConfigure(tCIp h, tCIU32 frames, tCIU32 xOffset, tCIU32 xSize,
                                    tCIU32 yOffset, tCIU32 ySize);
ZT_EXPORT tCIRC CiUserBuffConfigure(tCIp h, tCIU32 frames, tCIU8 *buffer, tCIU64 bytes,
                                    tCIU32 xOffset, tCIU32 xSize, tCIU32 yOffset, tCIU32 ySize);
ZT_EXPORT tCIRC CiUserBuffConfigureSG(tCIp h, tCIU32 frames, tCISGentry *entries, tCIU32 xOffset,
                                      tCIU32 xSize, tCIU32 yOffset, tCIU32 ySize);
ZT_EXPORT tCIRC CiUserBuffConfigureSplit(tCIp h, tCIU32 xA, tCIU32 wA, tCIU32 yA, tCIU32 hA,
                                         tCIp second, tCIU32 xB, tCIU32 wB, tCIU32 yB, tCIU32 hB,
                                         tCIU32 frames, tCIU8 *buffer, tCIU64 bytes, tCIU32 flags);
ZT_EXPORT tCIRC CiUserBuffConfigureEvenOdd(tCIp h, tCIp second, tCIU32 x, tCIU32 w, tCIU32 y,
                                           tCIU32 hField, tCIU32 frames, tCIU8 *buffer,
                                           tCIU64 bytes);
/* A real board's driver buffers shared out over two boards: side by side or stacked (bit 0 of
 * `flags`), or even and odd lines of frames of two fields of `h` lines. A frame count of 0
 * releases the pair and the real board. */
ZT_EXPORT tCIRC CiSetupSplitDMA(tCIp real, tCIp a, tCIU32 xA, tCIU32 wA, tCIU32 yA, tCIU32 hA,
                                tCIp b, tCIU32 xB, tCIU32 wB, tCIU32 yB, tCIU32 hB,
                                tCIU32 frames, tCIU32 flags);
ZT_EXPORT tCIRC CiSetupEvenOddDMA(tCIp real, tCIp even, tCIp odd, tCIU32 x, tCIU32 w, tCIU32 y,
                                  tCIU32 h, tCIU32 frames);
ZT_EXPORT tCIRC CiDGMAbuffConfigure(tCIp h, tCIU32 frames, tCIU64 *addresses, tCIU32 a, tCIU32 b,
                                    tCIU32 c, tCIU32 d, tCIU32 e);
ZT_EXPORT tCIRC CiGPUDbuffConfigure(tCIp h, tCIU32 frames, tCIU8 **buffers, tCIU32 a, tCIU32 b,
                                    tCIU32 c, tCIU32 d, tCIU32 e);
ZT_EXPORT tCIRC CiBufferInterrogate(tCIp h, tCIU32 *frames, tCIU32 *bitsPerPixel, tCIU32 *xOffset,
                                    tCIU32 *pixelsPerRow, tCIU32 *yOffset, tCIU32 *rowsPerFrame,
                                    tCIU32 *stride);
ZT_EXPORT tCIRC CiMapFrameBuffers(tCIp h, tCIU32 writeAccess, tCIU32 *count, tCIU8 ***frames);
ZT_EXPORT tCIRC CiUnmapFrameBuffers(tCIp h);
ZT_EXPORT tCIRC CiSetBufferMode(tCIp h, tCIU32 mode);
ZT_EXPORT tCIRC CiGetBufferMode(tCIp h, tCIU32 *mode);
ZT_EXPORT tCIRC CiGetBufferID(tCIp h, tCIU32 frameID, tCIU32 *buffer);
ZT_EXPORT tCIRC CiGetBufferStatus(tCIp h, tCIU32 index, tCIU32 *status);
ZT_EXPORT tCIRC CiReleaseBuffer(tCIp h, tCIU32 index);

/* Registers, fields, outputs, CTAB and LUTs. */
ZT_EXPORT tCIRC CiRegGetCount(tCIp h, tCIU32 *count);
ZT_EXPORT tCIRC CiRegPeek(tCIp h, tCIU32 reg, tCIU32 *value);
ZT_EXPORT tCIRC CiRegPoke(tCIp h, tCIU32 reg, tCIU32 value, tCIU32 mask);
ZT_EXPORT char *CiRegName(tCIp h, tCIU32 reg);
ZT_EXPORT tCIRC CiRegGetFields(tCIp h, tCIU32 reg, tCIU32 *indices, tCIU32 *count);
ZT_EXPORT int CiFieldNdxFromStr(tCIp h, char *name);
ZT_EXPORT int CiFieldWidth(tCIp h, int index);
ZT_EXPORT char *CiFieldNameFromNdx(tCIp h, int index);
ZT_EXPORT tCIRC CiFieldPeek(tCIp h, tCIU32 index, tCIU32 *value);
ZT_EXPORT tCIRC CiFieldPoke(tCIp h, tCIU32 index, tCIU32 value);
ZT_EXPORT tCIRC CiGPOUTCONset(tCIp h, tCIU32 a, tCIU32 b);
ZT_EXPORT tCIRC CiCCnCONset(tCIp h, tCIU32 a, tCIU32 b);
ZT_EXPORT tCIRC CiGPOUTset(tCIp h, tCIU32 a, tCIU32 b);
ZT_EXPORT tCIRC CiGPOUTget(tCIp h, tCIU32 *value);
ZT_EXPORT tCIRC CiGPINget(tCIp h, tCIU32 *value);
ZT_EXPORT tCIRC CiReadCTABcompressed(tCIp h, tCIU32 table, tCIU32 *entries);
ZT_EXPORT tCIRC CiWriteCTABcompressed(tCIp h, tCIU32 table, tCIU32 *entries);
ZT_EXPORT tCIRC CiLUTcount(tCIp h, tCIU32 *a, tCIU32 *b);
ZT_EXPORT tCIRC CiLUTsize(tCIp h, tCIU32 a, tCIU32 b, tCIU32 *c, tCIU32 *d);
ZT_EXPORT tCIRC CiLUTwrite(tCIp h, tCIU32 a, tCIU32 b, tCIU32 c, tCIU32 *d);
ZT_EXPORT tCIRC CiLUTread(tCIp h, tCIU32 a, tCIU32 b, tCIU32 c, tCIU32 *d);
ZT_EXPORT tCIU32 *CiGetActiveRegList(tCIp h);

/* Camera Link serial port. */
ZT_EXPORT tCIRC CiCLinit(tCIp h, tCIU32 a, tCIU32 b, tCIU32 c, tCIU32 d);
ZT_EXPORT tCIRC CiCLgetBytesAvail(tCIp h, tCIU32 *count);
ZT_EXPORT tCIRC CiCLreadBytes(tCIp h, tCIU32 size, tCIU32 *count, tCIU8 *bytes);
ZT_EXPORT tCIRC CiCLwriteBytesToFIFO(tCIp h, tCIU32 count, tCIU8 *bytes);
ZT_EXPORT tCIRC CiCLwriteBytes(tCIp h, tCIU32 count, tCIU8 *bytes);
ZT_EXPORT tCIRC CiCLgetOutputFIFOstatus(tCIp h, tCIU32 *status);
ZT_EXPORT tCIRC CiCLinfo(tCIp h, tCIU32 *a, tCIU32 *b, tCIU32 *c, tCIU32 *d);
ZT_EXPORT tCIRC CiCLloopback(tCIp h, tCIU32 on);
ZT_EXPORT tCIRC CiSetDebugCL(tCIp h, tCIdebugFn fn);
ZT_EXPORT tCIRC CiCLterm(tCIp h);

/* CoaXPress. */
ZT_EXPORT tCIRC CiCXPwriteReg(tCIp h, tCIU32 link, tCIU32 address, tCIU32 value);
ZT_EXPORT tCIRC CiCXPreadReg(tCIp h, tCIU32 link, tCIU32 address, tCIU32 *value);
ZT_EXPORT tCIRC CiCXPwriteData(tCIp h, tCIU32 link, tCIU32 address, tCIU8 *data, tCIU32 bytes);
ZT_EXPORT tCIRC CiCXPreadData(tCIp h, tCIU32 link, tCIU32 address, tCIU8 *buffer, tCIU32 bytes,
                              tCIU32 *bytesRead);
ZT_EXPORT tCIRC CiCXPgetLink(tCIp h, tCIU32 *link);
ZT_EXPORT tCIRC CiCXPsetLink(tCIp h, tCIU32 link);
ZT_EXPORT tCIRC CiCXPgetHostTime(tCIp h, tCIU32 link, tCIU64 *time);
ZT_EXPORT tCIRC CiCXPgetLastHeartbeat(tCIp h, tCIU32 link, tCIU32 size, tCiCXPheartbeat *heartbeat);
ZT_EXPORT tCIRC CiCXPreadEventPacket(tCIp h, tCIU32 link, tCIU32 size, tCiCXPeventPacket *packet);
ZT_EXPORT tCIRC CiCXPparseEventPacket(tCIp h, tCIU32 a, tCIU32 b, tCiCXPeventPacket *packet,
                                      tCIU32 c, tCiCXPeventMessage *message);

#ifdef __cplusplus
}
#endif

#endif /* ZT_CI_IFACE_H */
