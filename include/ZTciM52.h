/* The M52 camera-file format of the first-generation boards: entry types, limits and table rows. */
#ifndef ZT_CI_M52_H
#define ZT_CI_M52_H

#include <stdint.h>

/* Entry types (the pair and list types are combinations of flags), field widths, the marks of
 * the file header and the size of the entry table. */
typedef enum tZTbaseEnums {
	ZTCNFDATA_ZTU32 = 0x0002,
	ZTCNFDATA_STRING = 0x0004,    /* the rest of the file */
	ZTCNFDATA_STRINGSZX = 0x0008, /* exactly `length` bytes of text */
	ZTCNFDATA_PAIR = 0x0100,
	ZTCNFDATA_LIST = 0x1000,
	ZTCNF_KEY_MAXC = 32,
	ZTCNF_OWNER_MAXC = 20,
	ZTCNF_LINE_MAXC = 128,
	ZTCNF_OWNER_MAXCOM = 1024,
	M52ENT_CTAB_MAXE = 50,
	ZTENT_QMOD_MAXE = 10,
	ZTCNF_CAMREV = 0x0100,
	ZTCNF_END16 = 0x1234,
	ZTCNF_END32 = 0x12345678,
	M52CNF_ENTRIES_TOTAL = 48
} tZTbaseEnums;

/* One row of the entry table: the file holds one field per row, in table order. An identifier
 * of 0 ends the table. `length` is the width of a ZTCNFDATA_STRINGSZX field; for the other
 * types it is only a hint. */
typedef struct tZTm52entry {
	uint32_t id;
	char name[ZTCNF_KEY_MAXC];
	uint32_t type;
	uint32_t length;
} tZTm52entry;

/* The file header: signature, the two byte-order marks, revision, total size, CRC-16/KERMIT of
 * the bytes after the header. All numbers are little-endian. */
#define ZT_M52_HEADER_BYTES 18
#define ZT_M52_SIGNATURE "\x52\x4F\x52\xE3"

#endif /* ZT_CI_M52_H */
