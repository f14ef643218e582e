/* Tool entries of the board library: driver information, pass-through requests, file tools and
 * typed-data files. */
#ifndef ZT_CI_TOOLS_H
#define ZT_CI_TOOLS_H

#include <stddef.h>
#include <stdint.h>

#include "ZTciTypes.h"
#include "ZTexport.h"

/* One block of a driver buffer's DMA list; the block words are the driver's own. */
typedef struct tCIdmaInfo {
	tCIU32 frame;
	tCIU32 block;
	tCIU32 word4; /* low 32 bits of the fourth block word */
	tCIU32 word1; /* low 32 bits of the first block word */
	tCIU64 word2;
	tCIU64 word3;
} tCIdmaInfo;

/* One block of a driver buffer's scatter-gather list. */
typedef struct tCIsgInfo {
	tCIU32 frame;
	tCIU32 block;
	tCIU32 word1; /* low 32 bits of the first block word */
	tCIU32 pad;
	tCIU64 word2;
	tCIU64 word3;
	tCIU64 word4;
} tCIsgInfo;

/* Pass-through records: the first word is the driver's test number or sub-operation. */
struct tZTioctl_ZT_SPECIAL_TEST {
	tCIU32 test;
	tCIU32 words[7];
};
struct tZTioctl_ZT_SPECIAL_DRVR_IO {
	tCIU32 operation;
	tCIU32 word4;
	tCIU32 value; /* sub-operation 1: the driver I/O flags the board object keeps too */
	tCIU32 word12;
	tCIU32 word16;
};

ZT_CI_STATIC_ASSERT(sizeof(tCIdmaInfo) == 32, "tCIdmaInfo is 32 bytes");
ZT_CI_STATIC_ASSERT(sizeof(tCIsgInfo) == 40, "tCIsgInfo is 40 bytes");
ZT_CI_STATIC_ASSERT(offsetof(tCIsgInfo, word2) == 16, "tCIsgInfo layout");
ZT_CI_STATIC_ASSERT(sizeof(struct tZTioctl_ZT_SPECIAL_TEST) == 32,
                    "special test record is 32 bytes");
ZT_CI_STATIC_ASSERT(sizeof(struct tZTioctl_ZT_SPECIAL_DRVR_IO) == 20,
                    "special driver I/O record is 20 bytes");

#ifdef __cplusplus
extern "C" {
#endif

/* Without a board. Found names and paths need 1024 bytes each. */
ZT_EXPORT tCIRC CiFindFileFromEnvCI(char *name, char *foundName, char *foundPath);
ZT_EXPORT tCIRC CiParseFirmwareFile(char *path, tCIU32 *size, tCIU8 **bytes, tCItypedData **list);
ZT_EXPORT tCIRC CiParseCamFile(char *path, int useOrvik, tCItypedData **list);
ZT_EXPORT tCIRC CiParseCfgFile(char *path, tCItypedData **list);
ZT_EXPORT tCIRC CiGetZTMLmodes(char *path, tCItypedData **list);
/* One CRC-32 step of the CoaXPress control channel, as the CoaXPress families compute it. */
ZT_EXPORT tCIU32 ZTCXPCRC(unsigned crc, unsigned word);

/* With a board handle. */
ZT_EXPORT tCIRC CiGetPhysicalAddr(tCIp h, void *virtualAddress, tCIU64 *physical);
ZT_EXPORT tCIRC CiGetDMAinfo(tCIp h, tCIU32 *frames, tCIU64 *bytes, tCIdmaInfo *records,
                             tCIU64 capacity);
ZT_EXPORT tCIRC CiGetSGinfo(tCIp h, tCIU32 *frames, tCIU64 *bytes, tCIsgInfo *records,
                            tCIU64 capacity);
ZT_EXPORT tCIRC CiGetNodeForPhys(tCIp h, tCIU64 address, tCIU32 *node);
ZT_EXPORT tCIRC CiGetNodeForVirt(tCIp h, tCIU64 address, tCIU32 *node);
/* The list is a counted allocation: free it with CiFree. */
ZT_EXPORT tCIRC CiGetDrvrPhys(tCIp h, tCIU64 **list, tCIU64 *count);
ZT_EXPORT tCIRC CiWrrdDPM(tCIp h, tCIU32 w0, tCIU32 w1, tCIU32 writeCount, tCIU32 *writeData,
                          tCIU32 r0, tCIU32 r1, tCIU32 readCount, tCIU32 *readData);
ZT_EXPORT tCIRC CiSpecialTest(tCIp h, struct tZTioctl_ZT_SPECIAL_TEST *record);
ZT_EXPORT tCIRC CiSpecialDrvrIO(tCIp h, struct tZTioctl_ZT_SPECIAL_DRVR_IO *record);
ZT_EXPORT tCIRC CiGPD(tCIp h, tCIU32 selector, void *out);
ZT_EXPORT tCIRC CiSlowHCTAB(tCIp h, tCIU32 shift);
/* count bytes of the board's firmware flash from start: a byte address, except on a Hollis
 * board of the first revision (FPGA id 1), whose parallel flash counts start in 16-bit words
 * and which reads count/2 words. */
ZT_EXPORT tCIRC CiReadFirmware(tCIp h, tCIU32 start, tCIU32 count, tCIU8 *data);

/* Typed-data text files and memory. CiFileToTDP answers NULL when nothing was read. */
ZT_EXPORT tCIRC CiTDPtoFile(tCItypedData *list, const char *path);
ZT_EXPORT tCItypedData *CiFileToTDP(const char *path);
ZT_EXPORT void CiFreeTDP(tCItypedData *list);
ZT_EXPORT void *CiMalloc(tCIU32 size);
ZT_EXPORT void CiFree(void *p);
ZT_EXPORT tCIU8 BitSwap(tCIU8 byte);

#ifdef __cplusplus
}
/* Exported with its parameter types in the symbol. */
ZT_EXPORT tCIRC CiAddTDP(tCItypedData **list, unsigned type, unsigned id, char *name, void *value);
#endif

#endif /* ZT_CI_TOOLS_H */
