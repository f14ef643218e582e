/* Value types, status codes and the board handle of the board library's C interface. */
#ifndef ZT_CI_TYPES_H
#define ZT_CI_TYPES_H

#include <stddef.h>
#include <stdint.h>

typedef uint8_t tCIU8;
typedef uint16_t tCIU16;
typedef uint32_t tCIU32;
typedef uint64_t tCIU64;
typedef double tCIDOUBLE;
typedef char *tCISTRZ;

/* Status of every operation: 0, a library code below, or a positive errno passed up. */
typedef enum tCIerrorCode {
	kCIEnoErr = 0,
	kCIEfirstEC = -30000,
	kCIEnoAccessibleVideo = -30000,
	kCIErangeErr = -29999,
	kCIEmemoryErr = -29998,
	kCIEbadToken = -29997,
	kCIEnullArg = -29996,
	kCIEinvalidArg = -29995,
	kCIEnotInitialized = -29994,
	kCIEnotConfigured = -29993,
	kCIEexclusiveFail = -29992,
	kCIEexclusiveAlready = -29991,
	kCIEuserDMAnoWrite = -29990,
	kCIEnoWrPermission = -29989,
	kCIEfileError = -29988,
	kCIEfailureErr = -29987,
	kCIEbadFileFormat = -29986,
	kCIEbadCRC = -29985,
	kCIEparseErr = -29984,
	kCIEfileNotFound = -29983,
	kCIEnoEnvVar = -29982,
	kCIEversionErr = -29981,
	kCIEbadInstallErr = -29980,
	kCIEnotSupported = -29979,
	kCIEinvalidStateErr = -29978,
	kCIEnoDataErr = -29977,
	kCIEdmaOverrunErr = -29976,
	kCIEdataErr = -29975,
	kCIEdmaErr = -29974,
	kCIEuserDMAerr = -29973,
	kCIEnoNewData = -29972,
	kCIEbufferUnderrunErr = -29971,
	kCIEinfoAgedOut = -29970,
	kCIEwrongMode = -29969,
	kCIEbadID = -29968,
	kCIEtimeoutErr = -29967,
	kCIEaqAbortedErr = -29966,
	kCIEresourceBusy = -29965,
	kCIEnotOpen = -29964,
	kCIEnotMaster = -29963,
	kCIEnotCompatibleWithMaster = -29962,
	kCIEdeviceRevisionErr = -29961,
	kCIEdataHWerr = -29960,
	kCIEdataOVSTEPerr = -29959,
	kCIEplatformFail = -29958,
	kCIEcfgNotLoaded = -29957,
	kCIEcfgNotApplied = -29956,
	kCIEcanceledErr = -29955,
	kCIEnotImplemented = -29954,
	kCIEerrCodeLast = -29953
} tCIerrorCode;

/* A status as operations return it: a tCIerrorCode value or a positive errno. */
typedef int tCIRC;

/* A printf-like function that receives the diagnostic texts of a board object. */
typedef int (*tCIdebugFn)(const char *format, ...);

/* The board handle: the family kind and the most-derived board object it belongs to. */
typedef struct tCIinterface {
	tCIU64 kind;
	void *object;
} tCIinterface;
typedef tCIinterface *tCIp;

/* One caller scatter-gather entry. */
typedef struct tCISGentry {
	tCIU64 address;
	tCIU64 byteCount;
} tCISGentry;

/* A trigger configuration word, bit fields from the least significant bit. The first generation
 * reads the trigger word through vCfg and the encoder word through hCfg; the second generation
 * (Orvik and the CoaXPress boards) through vCfgCXP and hCfgCXP. */
typedef union tCItrigConfig {
	tCIU32 allBits;
	struct {
		tCIU32 trigDelay : 10;
		tCIU32 trigIntCfg : 2;
		tCIU32 trigSel : 2;
		tCIU32 trigPol : 1;
		tCIU32 trigEnable : 1;
		tCIU32 _unsused : 16;
	} vCfg;
	struct {
		tCIU32 encDiv : 10;
		tCIU32 encSel : 2;
		tCIU32 encPol : 1;
		tCIU32 encEnable : 1;
		tCIU32 _unused : 18;
	} hCfg;
	struct {
		tCIU32 trigDelay : 10;
		tCIU32 trigSel : 6;
		tCIU32 trigPol : 1;
		tCIU32 trigEnable : 1;
		tCIU32 _unused : 14;
	} vCfgCXP;
	struct {
		tCIU32 encSelA : 6;
		tCIU32 encPolA : 1;
		tCIU32 encEnA : 1;
		tCIU32 encSelB : 6;
		tCIU32 encPolB : 1;
		tCIU32 encEnB : 1;
		tCIU32 _unsused : 16;
	} hCfgCXP;
} tCItrigConfig;

/* The diagnostic word of CiGetDiag, bit fields from the least significant bit: on the CoaXPress
 * boards the link's packet counters (low four bits each) and the trigger and encoder
 * selections, on the first generation the engine's state and counters (Orvik boards: 0). */
typedef union tCIdiagStruct {
	tCIU32 allBits;
	struct {
		tCIU32 pktRcvdCnt : 4;
		tCIU32 crcErrCnt : 4;
		tCIU32 pktDropCnt : 4;
		tCIU32 pktGntCnt : 4;
		tCIU32 link : 8;           /* the link examined */
		tCIU32 resyncMode : 3;     /* the CoaXPress resynchronisation mode of the bring-up */
		tCIU32 encDivSelected : 1;
		tCIU32 encQSelected : 1;
		tCIU32 encBSelected : 1;
		tCIU32 encASelected : 1;
		tCIU32 trigSelected : 1;
	} diagCXP;
	struct {
		tCIU32 AQSTAT : 2;
		tCIU32 FACTIVE : 1;
		tCIU32 FCOUNT : 3;
		tCIU32 LCOUNT : 2;
		tCIU32 PCOUNT : 2;
		tCIU32 FENCOUNT : 2;
		tCIU32 VCOUNT : 17;
		tCIU32 HCOUNT : 2;
		tCIU32 _unused : 1;
	} diagCL;
} tCIdiagStruct;

/* Typed-data list: one zero-filled 22552-byte block of up to 256 rows and a pool for their
 * names and values, so that a list is one allocation and one driver record. The list ends
 * at the first row whose name is null. */
typedef enum tCItdpType {
	kCItdpU32 = 1,         /* tCIU32 */
	kCItdpDouble = 2,      /* tCIDOUBLE */
	kCItdpStrz = 3,        /* tCISTRZ: NUL-terminated text */
	kCItdpU32pair = 4,     /* two tCIU32 */
	kCItdpU32listPair = 5, /* tCIU32 count n, then n pairs of tCIU32 */
	kCItdpU32strzPair = 6  /* tCIU32 followed directly by a NUL-terminated text */
} tCItdpType;
#define kCItdpOffsetForm 0x80000000u /* type bit of every row of a list in the driver's form */
#define kCItdpRows 256
#define kCItdpPoolBytes 16384
#define kCItdpBlockBytes 22552
#define kCItdpMaxPairs 4095 /* a longer tCIU32_list_pair is stored as an empty list */

/* One row. In the driver's (offset) form name and value hold distances from the block start. */
typedef struct tCItdpEntry {
	tCIU32 type;
	tCIU32 id;
	char *name;
	void *value;
} tCItdpEntry;

typedef struct tCItypedData {
	tCItdpEntry entry[kCItdpRows];
	tCIU32 count;              /* rows in use, read only while appending */
	tCIU32 used;               /* pool bytes taken */
	tCIU8 end[16];             /* always zero: the name and value of a row after the last */
	char pool[kCItdpPoolBytes];
} tCItypedData;

#ifdef __cplusplus
#define ZT_CI_STATIC_ASSERT(cond, text) static_assert(cond, text)
#else
#define ZT_CI_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#endif
ZT_CI_STATIC_ASSERT(sizeof(tCItdpEntry) == 24, "typed-data row is 24 bytes");
ZT_CI_STATIC_ASSERT(offsetof(tCItdpEntry, name) == 8, "row name at 8");
ZT_CI_STATIC_ASSERT(offsetof(tCItdpEntry, value) == 16, "row value at 16");
ZT_CI_STATIC_ASSERT(sizeof(tCItypedData) == kCItdpBlockBytes, "typed-data block is 22552 bytes");
ZT_CI_STATIC_ASSERT(offsetof(tCItypedData, count) == 6144, "row count at 6144");
ZT_CI_STATIC_ASSERT(offsetof(tCItypedData, used) == 6148, "pool use at 6148");
ZT_CI_STATIC_ASSERT(offsetof(tCItypedData, end) == 6152, "end row at 6152");
ZT_CI_STATIC_ASSERT(offsetof(tCItypedData, pool) == 6168, "pool at 6168");

/* Records defined with the operations that use them. */
typedef struct tCITSentry tCITSentry;

typedef struct tCXPlinkRecord tCXPlinkRecord;
typedef struct tCiCXPheartbeat tCiCXPheartbeat;
typedef struct tCiCXPeventPacket tCiCXPeventPacket;
typedef struct tCiCXPeventMessage tCiCXPeventMessage;
typedef struct tZTioctl_ZT_SPECIAL_TEST tZTioctl_ZT_SPECIAL_TEST;
typedef struct tZTioctl_ZT_SPECIAL_DRVR_IO tZTioctl_ZT_SPECIAL_DRVR_IO;

/* One timing-sequencer segment: its duration in milliseconds, the four CT output states (bit 0)
 * and the trigger condition it waits for first (a tCITSwaitForTriggerTypeEnum value). */
struct tCITSentry {
	double period;
	tCIU32 ct0state;
	tCIU32 ct1state;
	tCIU32 ct2state;
	tCIU32 ct3state;
	tCIU32 waitForTrig;
};
ZT_CI_STATIC_ASSERT(sizeof(tCITSentry) == 32, "a sequencer segment is 32 bytes");

/* The two timing sequencers, their wait conditions and their trigger sources. */
typedef enum tCItimingSequencerEnum { kZTTSmain = 0, kZTTSaux = 1 } tCItimingSequencerEnum;
typedef enum tCITSwaitForTriggerTypeEnum {
	kZTTSnoWait = 0,
	kZTTSrisingEdge = 1,
	kZTTSfallingEdge = 2,
	kZTTShigh = 3,
	kZTTSlow = 4,
	kZTTSeitherEdge = 5,
	kZTTStrigUnknown = 65535
} tCITSwaitForTriggerTypeEnum;
typedef enum tCITStrigTypeEnum {
	kZTTSTtrigSel = 0,
	kZTTSTencASel = 1,
	kZTTSTencBSel = 2,
	kZTTSTencQSel = 3,
	kZTTSTgatedTrig = 4,
	kZTTSTencDivSel = 5,
	kZTTSTsof = 6,
	kZTTSTeof = 7,
	kZTTSTsol = 8,
	kZTTSTeol = 9,
	kZTTSTfvalRising = 10,
	kZTTSTfvalFalling = 11,
	kZTTSTlvalRising = 12,
	kZTTSTlvalFalling = 13,
	kZTTSTunknown = 65535
} tCITStrigTypeEnum;

/* Family codes that enumeration reports; the low five bits name the family. */
typedef enum tCIcamTypeEnums {
	kCICT_Pilar = 1,
	kCICT_PilarDIF = 2,
	kCICT_Tessel = 3,
	kCICT_Vessa = 4,
	kCICT_TslCXP = 5,
	kCICT_HlsCXP = 6,
	kCICT_OrvCL = 7,
	kCICT_UloCXP = 8,
	kCICT_RwnCXP = 9,
	kCICT_VFGmask = 31,
	kCICT_isMaster = 4096
} tCIcamTypeEnums;

/* Board traits asked with CiVFGtest. */
typedef enum tCIvfgTestTraitEnums {
	kCIVTT_M52 = 0,
	kCIVTT_CL,
	kCIVTT_CXP,
	kCIVTT_Tsl,
	kCIVTT_Tsl2,
	kCIVTT_Tsl4,
	kCIVTT_TslBase,
	kCIVTT_TslFull,
	kCIVTT_Pilar,
	kCIVTT_PilarBase,
	kCIVTT_PilarD,
	kCIVTT_PilarQ,
	kCIVTT_PilarDif,
	kCIVTT_Master,
	kCIVTT_Slave,
	kCIVTT_EncDiv,
	kCIVTT_NTG,
	kCIVTT_Gn2,
	kCIVTT_Hls,
	kCIVTT_HlsCXP2,
	kCIVTT_HlsCXP4,
	kCIVTT_HlsII,
	kCIVTT_Orv,
	kCIVTT_OrvBase,
	kCIVTT_Orv1xE,
	kCIVTT_Orv2xE,
	kCIVTT_Orv1xB,
	kCIVTT_Orv2xB,
	kCIVTT_Orv4xB,
	kCIVTT_OrvII,
	kCIVTT_Ulo,
	kCIVTT_UloCXP1,
	kCIVTT_UloII,
	kCIVTT_Rwn,
	kCIVTT_RwnCXP1,
	kCIVTT_RwnCXP2,
	kCIVTT_RwnCXP4,
	kCIVTT_HasSerialPort,
	kCIVTT_Synthetic,
	kCIVTT_CXPlinkPowerUp,
	kCIVTT_CXPlinkAlive,
	kCIVTT_CLclockDetected,
	kCIVTT_CameraReady,
	kCIVTT_traitCount
} tCIvfgTestTraitEnums;

/* Link numbers: 255 is the master link wherever a link is passed; 255 also marks no link. */
typedef enum tCXPlinkEnums {
	kCiCXPlinkBitMask = 15,
	kCiCXPuseMasterLink = 255
} tCXPlinkEnums;
#define kCiCXPlinkSpeedMask 0xFF000000u

/* One camera found on a CoaXPress board's host links (eleven u32, 255 none). */
struct tCXPlinkRecord {
	tCIU32 VFG;         /* first host link of the pod the camera occupies: the VFG that serves it */
	tCIU32 numLinks;    /* host links found for the camera */
	tCIU32 Master;      /* host link that carries the camera's master connection */
	tCIU32 myLinks[4];  /* the camera's host links in host-link order; those past numLinks unused */
	tCIU32 CamLinks[4]; /* the camera's own connection number (DeviceLinkID) on each of them */
};
ZT_CI_STATIC_ASSERT(sizeof(struct tCXPlinkRecord) == 44, "link record is eleven u32");
ZT_CI_STATIC_ASSERT(offsetof(struct tCXPlinkRecord, myLinks) == 12, "link record host links");
ZT_CI_STATIC_ASSERT(offsetof(struct tCXPlinkRecord, CamLinks) == 28, "link record camera links");

/* Data words one event packet record holds. */
#define kCImaxEventPayload 256

/* One event packet as read from a link's event FIFO (1044 bytes). */
struct tCiCXPeventPacket {
	tCIU32 connectionID; /* the packet's master host connection ID */
	tCIU32 tag;          /* 0 to 255 */
	tCIU32 rcvCRC;       /* the CRC word that ended the packet */
	tCIU32 calcCRC;      /* the CRC of the data words as received */
	tCIU32 dataCount;    /* valid words in data, at most kCImaxEventPayload */
	tCIU32 data[kCImaxEventPayload];
};

/* One event message of a packet (32 bytes). */
struct tCiCXPeventMessage {
	tCIU32 size; /* bytes, the message's first word included */
	tCIU32 nameSpace;
	tCIU32 eventID;
	tCIU64 timestamp;
	tCIU32 *data; /* the message's fourth word inside the packet record; NULL when outside */
};

/* What the board captured of the last heartbeat (24 bytes). */
struct tCiCXPheartbeat {
	tCIU64 capture01; /* selects 0 (low half) and 1 (high half) */
	tCIU64 capture45; /* selects 4 and 5 */
	tCIU32 capture2;
};

ZT_CI_STATIC_ASSERT(sizeof(struct tCiCXPeventPacket) == 1044, "event packet record");
ZT_CI_STATIC_ASSERT(offsetof(struct tCiCXPeventPacket, dataCount) == 16, "event packet count");
ZT_CI_STATIC_ASSERT(offsetof(struct tCiCXPeventPacket, data) == 20, "event packet data");
ZT_CI_STATIC_ASSERT(sizeof(struct tCiCXPeventMessage) == 32, "event message record");
ZT_CI_STATIC_ASSERT(offsetof(struct tCiCXPeventMessage, eventID) == 8, "event message ID");
ZT_CI_STATIC_ASSERT(offsetof(struct tCiCXPeventMessage, timestamp) == 16, "event message time");
ZT_CI_STATIC_ASSERT(offsetof(struct tCiCXPeventMessage, data) == 24, "event message data");
ZT_CI_STATIC_ASSERT(sizeof(struct tCiCXPheartbeat) == 24, "heartbeat record");
ZT_CI_STATIC_ASSERT(offsetof(struct tCiCXPheartbeat, capture45) == 8, "heartbeat selects 4, 5");
ZT_CI_STATIC_ASSERT(offsetof(struct tCiCXPheartbeat, capture2) == 16, "heartbeat select 2");

/* One frame grabber as the live-board search reports it (68 bytes). */
typedef struct tCIvfgStateEntry {
	tCIU32 ordinal;          /* among the driver's nodes: 0, 1, ... */
	tCIU32 deviceIndex;      /* the n of /dev/video<n> */
	tCIU32 fgNumber;         /* on its board, 0 for the master */
	tCIU8 isMaster;
	tCIU8 unused13[3];
	tCIU32 familyCode;       /* tCIcamTypeEnums, without the master bit */
	tCIU8 isCXP;
	tCIU8 isCL;
	tCIU8 isSynthetic;       /* the camera is a synthetic data source */
	tCIU8 isAlive;           /* a camera link, a Camera Link clock, or a synthetic source */
	tCIU32 hostLink;         /* 255 none */
	tCIU32 hostLinks[4];     /* 255 none */
	tCIU32 cameraLinks[4];   /* 255 none */
	tCIU32 cameraLinkCount;  /* 0 none */
	tCIU32 boardLinkCount;   /* CoaXPress links of the board */
} tCIvfgStateEntry;

/* Acquisition status words of AqGetStatus: the driver's state in the low four bits plus flags. */
typedef enum kCIAqGetStatEnums {
	kCIAQSidle = 1,
	kCIAQSsnapShotInProcess = 2,
	kCIAQSsnapShotDone = 3,
	kCIAQScontinuousInProcess = 4,
	kCIAQSerrorDone = 5,
	kCIAQScontinuousStopping = 6,
	kCIAQScontinuousDone = 7,
	kCIAQSstateMask = 0xF,
	kCIAQSaqIsSIP = 0x10,
	kCIAQSaqUnderrun = 0x20,
	kCIAQSaqAbort = 0x40
} kCIAqGetStatEnums;

/* Camera-file inquiries of CiCamFileInquire. With kCIcamFile_isDefault added, an inquiry asks
 * whether the value is left to the camera (auto) instead of the value. */
typedef enum tCIcamFileQueryEnums {
	kCIcamFile_bitsPerPix = 0,
	kCIcamFile_packed = 1,
	kCIcamFile_hROIoffset = 2,
	kCIcamFile_hROIsize = 3,
	kCIcamFile_vROIoffset = 4,
	kCIcamFile_vROIsize = 5,
	kCIcamFile_format = 6,
	kCIcamFile_acqTimeout = 7,
	kCIcamFile_acqOffWhenClosing = 8,
	kCIcamFile_maxCXPversion = 9,
	kCIcamFile_bitDepthOption = 10,
	kCIcamFile_requiresTLParamsLocked = 11,
	kCIcamFile_loadedToDrvr = 4096, /* 1 when the driver holds a camera-data-applied record */
	kCIcamFile_appliedToVFG = 4097, /* that record's valid flag */
	kCIcamFile_isDefault = -0x7FFFFFFF - 1 /* the flag 0x80000000 */
} tCIcamFileQueryEnums;

/* Library poll flags: board events a caller can wait for. */
typedef enum kCIPollEventEnums {
	kCIPEintHW = 0x1,
	kCIPEintTRIG = 0x2,
	kCIPEintSERIAL = 0x4,
	kCIPEintQUAD = 0x8,
	kCIPEintDTR = 0x8,
	kCIPEintCTAB = 0x10,
	kCIPEintEOF = 0x20,
	kCIPEintOVSTEP = 0x40,
	kCIPEdrvrErr = 0x80,
	kCIPEnoFirmware = 0x100,
	kCIPEintCXP = 0x200,
	kCIPEintGn2 = 0x400,
	kCIPEintPollAll = 0x7FF,
	kCIPEintError = 0x1C1
} kCIPollEventEnums;

/* Positions in the interrupt counter array of GetIntCounts. */
typedef enum tCIinterruptCounterEnums {
	kCIintCountHW = 0,
	kCIintCountTRIG = 1,
	kCIintCountSERIAL = 2,
	kCIintCountQUAD = 3,
	kCIintCountDTR = 3,
	kCIintCountCTAB = 4,
	kCIintCountENCA = 4,
	kCIintCountENCB = 4,
	kCIintCountEOF = 5,
	kCIintCountOVSTEP = 6,
	kCIintCountCXP = 7,
	kCIintCountTOTAL = 8,
	kCIintBitsCXP = 9,
	kCIintBitsGn2 = 10,
	kCINinterruptCounters = 11
} tCIinterruptCounterEnums;

/* The driver's information on one captured frame (40 bytes). */
typedef struct tCIextraFrameInfo {
	tCIU32 frameID;        /* in: the frame asked for */
	tCIU32 buffNdx;        /* buffer that holds it */
	tCIU32 linesLastFrame; /* rows the driver reports for it */
	tCIU32 fill;
	tCIU64 timestamp;
	tCIU32 CXPsrcTag;
	tCIU32 CXPxOffset;
	tCIU32 CXPyOffset;
	tCIU32 reserved;
} tCIextraFrameInfo;

/* A signal a caller waits on; made by CiSignalSetup, freed by CiSignalCleanup. */
typedef struct tPrivateSignalHandle *tCIsignalHandle;

/* One event of a signal, as a signal wait hands it out (24 bytes). */
typedef struct tCIsignalEventData {
	tCIU32 signal;
	tCIU32 pad;
	tCIU64 time;  /* as the driver gives it */
	tCIU32 count; /* as the driver gives it */
	tCIU32 pad2;
} tCIsignalEventData;

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(tCIextraFrameInfo) == 40, "tCIextraFrameInfo layout");
static_assert(offsetof(tCIextraFrameInfo, buffNdx) == 4, "tCIextraFrameInfo layout");
static_assert(offsetof(tCIextraFrameInfo, fill) == 12, "tCIextraFrameInfo layout");
static_assert(offsetof(tCIextraFrameInfo, timestamp) == 16, "tCIextraFrameInfo layout");
static_assert(offsetof(tCIextraFrameInfo, CXPsrcTag) == 24, "tCIextraFrameInfo layout");
static_assert(offsetof(tCIextraFrameInfo, CXPyOffset) == 32, "tCIextraFrameInfo layout");
static_assert(sizeof(tCIsignalEventData) == 24, "tCIsignalEventData layout");
static_assert(offsetof(tCIsignalEventData, time) == 8, "tCIsignalEventData layout");
static_assert(offsetof(tCIsignalEventData, count) == 16, "tCIsignalEventData layout");
#else
_Static_assert(sizeof(tCIextraFrameInfo) == 40, "tCIextraFrameInfo layout");
_Static_assert(sizeof(tCIsignalEventData) == 24, "tCIsignalEventData layout");
#endif

#endif /* ZT_CI_TYPES_H */
