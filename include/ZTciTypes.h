/* Value types, status codes and the board handle of the board library's C interface. */
#ifndef ZT_CI_TYPES_H
#define ZT_CI_TYPES_H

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

/* A trigger configuration word; its bit-field layouts belong to the trigger operations. */
typedef union tCItrigConfig {
	tCIU32 word;
} tCItrigConfig;

/* Records defined with the operations that use them. */
typedef struct tCItypedData tCItypedData;
typedef struct tCITSentry tCITSentry;
typedef struct tCIdiagStruct tCIdiagStruct;
typedef struct tCXPlinkRecord tCXPlinkRecord;
typedef struct tCiCXPheartbeat tCiCXPheartbeat;
typedef struct tCiCXPeventPacket tCiCXPeventPacket;
typedef struct tCiCXPeventMessage tCiCXPeventMessage;
typedef struct tZTioctl_ZT_SPECIAL_TEST tZTioctl_ZT_SPECIAL_TEST;
typedef struct tZTioctl_ZT_SPECIAL_DRVR_IO tZTioctl_ZT_SPECIAL_DRVR_IO;

#endif /* ZT_CI_TYPES_H */
