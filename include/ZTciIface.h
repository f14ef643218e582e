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
/* A new window on a running configuration; CiConfigROI also restarts acquisition. */
ZT_EXPORT tCIRC CiConfigROI(tCIU32 deviceIndex, tCIU32 hOffset, tCIU32 hSize, tCIU32 vOffset,
                            tCIU32 vSize);
ZT_EXPORT tCIRC CiConfigROI2(tCIU32 deviceIndex, tCIU32 frames, tCIU32 hOffset, tCIU32 hSize,
                             tCIU32 vOffset, tCIU32 vSize);
ZT_EXPORT tCIRC CiVFGinitialize(tCIp h, tCISTRZ configName);
ZT_EXPORT tCIRC CiVFGapplyCameraFile(tCIp h, tCISTRZ cameraFile);
ZT_EXPORT tCIRC CiVFGloadConfig(tCIp h, char *configName);
ZT_EXPORT tCIRC CiVFGloadCameraFile(tCIp h, char *cameraFile);
ZT_EXPORT tCIRC CiVFGapplyCurrent(tCIp h, tCIU32 flags);
/* query: a tCIcamFileQueryEnums value, kCIcamFile_isDefault added to ask whether it is auto. */
ZT_EXPORT tCIRC CiCamFileInquire(tCIp h, tCIU32 query, tCIU32 *value);
ZT_EXPORT tCIRC CiGetModes(tCIp h, tCItypedData **modes);
ZT_EXPORT tCIRC CiDriverLog(tCIp h, tCIU32 level, char *text);
ZT_EXPORT tCIRC CiReadHWrev(tCIp h, char *text);
ZT_EXPORT tCIRC CiReadSerialNo(tCIp h, char *text);
ZT_EXPORT tCIRC CiLoadFirmware(tCIp h, char *firmwareFile);
ZT_EXPORT tCIRC CiGetDiag(tCIp h, tCIdiagStruct *diag);

/* Poll flags, interrupts and signals. */
/* Library poll flags (kCIPollEventEnums) to poll(2) event bits and back. */
ZT_EXPORT tCIU32 CiPollConfigure(tCIU32 flags);
ZT_EXPORT tCIU32 CiPollResult(short pollBits);
ZT_EXPORT tCIRC CiPollClear(tCIp h, tCIU32 flags);
ZT_EXPORT tCIRC CiTrigInterruptEnable(tCIp h);
ZT_EXPORT tCIRC CiTrigInterruptDisable(tCIp h);
/* encoderB: 0 encoder A, any other value encoder B. */
ZT_EXPORT tCIRC CiEncInterruptEnable(tCIp h, tCIU32 encoderB);
ZT_EXPORT tCIRC CiEncInterruptDisable(tCIp h, tCIU32 encoderB);
/* counters: kCINinterruptCounters words, indexed by tCIinterruptCounterEnums. */
ZT_EXPORT tCIRC CiGetIntCounts(tCIp h, tCIU32 *counters);
/* link: 0 for DMA signals; a CoaXPress link 0 to 3, or kCiCXPuseMasterLink. */
ZT_EXPORT tCIRC CiSignalSetup(tCIp h, tCIU32 type, tCIU32 link, tCIsignalHandle *handle);
/* operation: 0 queued, 1 received, 2 dropped (counts), 3 flush; a NULL handle means every signal. */
ZT_EXPORT tCIRC CiSignalQueueOp(tCIp h, tCIsignalHandle handle, tCIU32 operation, tCIU32 *count);
ZT_EXPORT tCIRC CiSignalWait(tCIp h, tCIsignalHandle handle, tCIU32 size, tCIsignalEventData *event,
                             int timeoutMs);
ZT_EXPORT tCIRC CiSignalExec(tCIp h, tCIU32 count, tCIsignalHandle *handles, tCIU32 wakeLimit,
                             tCIU32 *wakes, int timeoutMs);
ZT_EXPORT tCIRC CiSignalWaitCancel(tCIp h, tCIsignalHandle handle);
ZT_EXPORT tCIRC CiSignalCleanup(tCIp h, tCIsignalHandle handle, tCIU32 operation, tCIU32 *count);

/* Triggers, timing sequencer and acquisition. */
/* vertical: the trigger word, horizontal: the encoder word (tCItrigConfig views). */
ZT_EXPORT tCIRC CiTrigConfigure(tCIp h, tCItrigConfig vertical, tCItrigConfig horizontal);
ZT_EXPORT tCIRC CiTrigConfigGet(tCIp h, tCItrigConfig *vertical, tCItrigConfig *horizontal,
                                tCIU32 *mode);
ZT_EXPORT tCIRC CiTrigModeSet(tCIp h, tCIU32 mode);
/* which: kZTTSmain or kZTTSaux; sizeBytes: 32 per segment; the CT defaults are bit 0 of each
 * argument; triggerSelect: a tCITStrigTypeEnum value. */
ZT_EXPORT tCIRC CiTSsequenceGet(tCIp h, tCIU32 which, tCIU32 *sizeBytes, tCITSEP entries,
                                tCIU32 *ct0Default, tCIU32 *ct1Default, tCIU32 *ct2Default,
                                tCIU32 *ct3Default, tCIU32 *triggerSelect);
ZT_EXPORT tCIRC CiTSsequenceSet(tCIp h, tCIU32 which, tCIU32 sizeBytes, tCITSEP entries,
                                tCIU32 ct0Default, tCIU32 ct1Default, tCIU32 ct2Default,
                                tCIU32 ct3Default, tCIU32 triggerSelect);
/* frames: 0 continuous acquisition, n > 0 a snapshot of n frames. */
ZT_EXPORT tCIRC CiAqStart(tCIp h, tCIU32 frames);
ZT_EXPORT tCIRC CiAqStartSIP(tCIp h, tCIU32 frames);
ZT_EXPORT tCIRC CiAqStartHiFrameRate(tCIp h, tCIU32 frames);
ZT_EXPORT tCIRC CiAqStop(tCIp h);
ZT_EXPORT tCIRC CiAqAbort(tCIp h);
/* trigger: 0 low, 1 high; encoders: bits 0-1 encoder A, bits 2-3 encoder B (0 low, 1 high);
 * any other value leaves the line alone. */
ZT_EXPORT tCIRC CiAqSWtrigEnc(tCIp h, tCIU32 trigger, tCIU32 encoders);
ZT_EXPORT tCIRC CiAqSWreset(tCIp h);
/* state: kCIAqGetStatEnums, the state under kCIAQSstateMask plus the flags. */
ZT_EXPORT tCIRC CiAqGetStatus(tCIp h, tCIU32 *state, tCIU32 *frames, tCIU32 *errors);

/* Frame delivery. */
ZT_EXPORT tCIRC CiWaitNextUndeliveredFrame(tCIp h, int timeoutMs);
ZT_EXPORT tCIRC CiGetMostRecentFrame(tCIp h, tCIU32 *frameID, tCIU8 **frame);
ZT_EXPORT tCIRC CiGetOldestNotDeliveredFrame(tCIp h, tCIU32 *frameID, tCIU8 **frame);
ZT_EXPORT tCIRC CiResetDelivered(tCIp h, tCIU32 nextFrame);
ZT_EXPORT tCIRC CiResetHWOVSTEP(tCIp h);
ZT_EXPORT tCIRC CiGetUndeliveredCount(tCIp h, tCIU32 *count);
ZT_EXPORT tCIRC CiGetExtraFrameInfo(tCIp h, tCIU32 recordSize, tCIXBIP info);

/* Buffers. */
ZT_EXPORT tCIRC CiDrvrBuffConfigure(tCIp h, tCIU32 frames, tCIU32 xOffset, tCIU32 xSize,
                                    tCIU32 yOffset, tCIU32 ySize);
ZT_EXPORT tCIRC CiUserBuffConfigure(tCIp h, tCIU32 frames, tCIU8 *buffer, tCIU64 bytes,
                                    tCIU32 xOffset, tCIU32 xSize, tCIU32 yOffset, tCIU32 ySize);
/* count: entries of the list; with bit 31 set the addresses are physical. */
ZT_EXPORT tCIRC CiUserBuffConfigureSG(tCIp h, tCIU32 count, tCISGentry *entries, tCIU32 xOffset,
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
/* One bus address (DGMA) or GPU buffer pointer (GPUD) per frame buffer of bufferBytes. */
ZT_EXPORT tCIRC CiDGMAbuffConfigure(tCIp h, tCIU32 frames, tCIU64 *addresses, tCIU32 bufferBytes,
                                    tCIU32 xOffset, tCIU32 xSize, tCIU32 yOffset, tCIU32 ySize);
ZT_EXPORT tCIRC CiGPUDbuffConfigure(tCIp h, tCIU32 frames, tCIU8 **buffers, tCIU32 bufferBytes,
                                    tCIU32 xOffset, tCIU32 xSize, tCIU32 yOffset, tCIU32 ySize);
ZT_EXPORT tCIRC CiBufferInterrogate(tCIp h, tCIU32 *frames, tCIU32 *bitsPerPixel, tCIU32 *xOffset,
                                    tCIU32 *pixelsPerRow, tCIU32 *yOffset, tCIU32 *rowsPerFrame,
                                    tCIU32 *stride);
ZT_EXPORT tCIRC CiMapFrameBuffers(tCIp h, tCIU32 writeAccess, tCIU32 *count, tCIU8 ***frames);
ZT_EXPORT tCIRC CiUnmapFrameBuffers(tCIp h);
/* mode: 0 circular, 1 the caller releases each buffer (CiReleaseBuffer). */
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
/* output: general-purpose output 0 to 6, source 0 to 7 (first generation). */
ZT_EXPORT tCIRC CiGPOUTCONset(tCIp h, tCIU32 output, tCIU32 source);
/* cc: camera-control output 1 to 4; source: the code of what it follows. */
ZT_EXPORT tCIRC CiCCnCONset(tCIp h, tCIU32 cc, tCIU32 source);
/* Outputs whose bit is set in mask take that bit of levels. */
ZT_EXPORT tCIRC CiGPOUTset(tCIp h, tCIU32 mask, tCIU32 levels);
ZT_EXPORT tCIRC CiGPOUTget(tCIp h, tCIU32 *levels);
ZT_EXPORT tCIRC CiGPINget(tCIp h, tCIU32 *inputs);
/* which: 0 the horizontal CTAB, any other value the vertical; entries: 16 compressed words. */
ZT_EXPORT tCIRC CiReadCTABcompressed(tCIp h, tCIU32 which, tCIU32 *entries);
ZT_EXPORT tCIRC CiWriteCTABcompressed(tCIp h, tCIU32 which, tCIU32 *entries);
/* No board of this library has lookup tables: these answer kCIEnotSupported. */
ZT_EXPORT tCIRC CiLUTcount(tCIp h, tCIU32 *a, tCIU32 *b);
ZT_EXPORT tCIRC CiLUTsize(tCIp h, tCIU32 a, tCIU32 b, tCIU32 *c, tCIU32 *d);
ZT_EXPORT tCIRC CiLUTwrite(tCIp h, tCIU32 a, tCIU32 b, tCIU32 c, tCIU32 *d);
ZT_EXPORT tCIRC CiLUTread(tCIp h, tCIU32 a, tCIU32 b, tCIU32 c, tCIU32 *d);
ZT_EXPORT tCIU32 *CiGetActiveRegList(tCIp h);

/* Camera Link serial port. */
/* parity: 0 none; baudCode: the bit rate / 9600 (1, 2, 4, 6, 12, 24, 48 or 96). */
ZT_EXPORT tCIRC CiCLinit(tCIp h, tCIU32 dataBits, tCIU32 parity, tCIU32 stopBits, tCIU32 baudCode);
ZT_EXPORT tCIRC CiCLgetBytesAvail(tCIp h, tCIU32 *count);
ZT_EXPORT tCIRC CiCLreadBytes(tCIp h, tCIU32 bufSize, tCIU32 *count, tCIU8 *buffer);
ZT_EXPORT tCIRC CiCLwriteBytesToFIFO(tCIp h, tCIU32 count, tCIU8 *data);
ZT_EXPORT tCIRC CiCLwriteBytes(tCIp h, tCIU32 count, tCIU8 *data);
/* status: bit 0 room for a byte, bit 1 transmitter empty. */
ZT_EXPORT tCIRC CiCLgetOutputFIFOstatus(tCIp h, tCIU32 *status);
ZT_EXPORT tCIRC CiCLinfo(tCIp h, tCIU32 *dataBits, tCIU32 *parity, tCIU32 *stopBits,
                         tCIU32 *baudCode);
ZT_EXPORT tCIRC CiCLloopback(tCIp h, tCIU32 on);
ZT_EXPORT tCIRC CiSetDebugCL(tCIp h, tCIdebugFn fn);
ZT_EXPORT tCIRC CiCLterm(tCIp h);

/* CoaXPress. */
/* link: a host link 0 to 3 used as it is, or kCiCXPuseMasterLink. */
ZT_EXPORT tCIRC CiCXPwriteReg(tCIp h, tCIU32 link, tCIU32 address, tCIU32 value);
ZT_EXPORT tCIRC CiCXPreadReg(tCIp h, tCIU32 link, tCIU32 address, tCIU32 *value);
ZT_EXPORT tCIRC CiCXPwriteData(tCIp h, tCIU32 link, tCIU32 address, tCIU8 *data, tCIU32 bytes);
ZT_EXPORT tCIRC CiCXPreadData(tCIp h, tCIU32 link, tCIU32 address, tCIU8 *buffer, tCIU32 bytes,
                              tCIU32 *bytesRead);
ZT_EXPORT tCIRC CiCXPgetLink(tCIp h, tCIU32 *link);
ZT_EXPORT tCIRC CiCXPsetLink(tCIp h, tCIU32 link);
ZT_EXPORT tCIRC CiCXPgetHostTime(tCIp h, tCIU32 link, tCIU64 *time);
ZT_EXPORT tCIRC CiCXPgetLastHeartbeat(tCIp h, tCIU32 link, tCIU32 recordSize,
                                      tCiCXPheartbeat *heartbeat);
ZT_EXPORT tCIRC CiCXPreadEventPacket(tCIp h, tCIU32 link, tCIU32 recordSize,
                                     tCiCXPeventPacket *packet);
/* messageIndex counts the packet's messages from 0. */
ZT_EXPORT tCIRC CiCXPparseEventPacket(tCIp h, tCIU32 messageIndex, tCIU32 packetSize,
                                      tCiCXPeventPacket *packet, tCIU32 messageSize,
                                      tCiCXPeventMessage *message);

#ifdef __cplusplus
}
#endif

#endif /* ZT_CI_IFACE_H */
