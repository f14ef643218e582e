/* Test controls of the GenTL utility library: injected failures, malformed blocks, call trace. */
#ifndef ZTGTL_UTIL_TEST_H
#define ZTGTL_UTIL_TEST_H

#include <stdint.h>

#include "ZTGTLUtil.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Every control answers 0 on success, ZTGTL_ERR_ARGUMENT for bad arguments. */

/* Back to the state after loading: no failures, no malformed blocks, an empty trace (its
 * sequence from 0), and the trees and values of boards without an open device forgotten. */
ZTGTL_EXPORT int ZTGTestReset(void);

/* Fails calls of `entry` (an entry name such as "ZTGTLNodeWrite") with ZTGTL_ERR_INJECTED:
 * after `skip` matching calls pass, the next `count` fail (-1: every one; 0 removes the rules
 * of that entry and field). `field` limits ZTGTLNodeRead and ZTGTLNodeWrite to one field
 * selector; ZTGTEST_ANY_FIELD matches all. A failed call changes nothing; a failed
 * ZTGTLDevNodeExists answers 0. */
#define ZTGTEST_ANY_FIELD 0xFFFFFFFFu
ZTGTL_EXPORT int ZTGTestFail(const char *entry, uint32_t field, uint32_t skip, int32_t count);

/* Shapes the blocks that reads of `field` give, on every node, until set back to
 * ZTGTEST_BLOCK_INTACT:
 * - name lists (ZTGTL_NODE_FEATURE_NAMES, ZTGTL_NODE_ENTRY_NAMES, ZTGTL_NODE_ENTRY_SYMBOLICS):
 *   ZTGTEST_BLOCK_OFFSET_PAST points offset `param` (from 0; past the last: the last) beyond
 *   the block; ZTGTEST_BLOCK_NO_NUL ends the block in the last name without its NUL;
 * - ZTGTL_NODE_ENTRY_COUNT (also the feature count): ZTGTEST_COUNT_SKEW adds `param` (above or
 *   below zero) to the count read, so it disagrees with the entry-value block and the lists. */
typedef enum ZTGTestBlockEnum {
	ZTGTEST_BLOCK_INTACT = 0,
	ZTGTEST_BLOCK_OFFSET_PAST = 1,
	ZTGTEST_BLOCK_NO_NUL = 2,
	ZTGTEST_COUNT_SKEW = 3
} ZTGTestBlockEnum;
ZTGTL_EXPORT int ZTGTestMalform(uint32_t field, uint32_t kind, int64_t param);

/* Reads of ZTGTL_NODE_TYPE of the node named `node` answer `code` (0 to UINT32_MAX) in place of
 * its kind, so a caller's type tests can meet every code; -1 takes it back. The node keeps
 * behaving as its own kind. */
ZTGTL_EXPORT int ZTGTestNodeType(const char *node, int64_t code);

/* Call trace: one record per call of an entry, oldest first; the newest 4096 are kept. */
#define ZTGTEST_TRACE_KEPT 4096
#define ZTGTEST_NAME_ROOM 128
#define ZTGTEST_TEXT_ROOM 256
#define ZTGTEST_BYTES_ROOM 64
typedef struct tZTGTestCall {
	uint64_t sequence;      /* counts every traced call since load or reset, from 0 */
	char entry[24];         /* "ZTGTLNodeRead" */
	int32_t result;         /* what the entry answered (ZTGTLDevNodeExists: its 0 or 1) */
	uint32_t field;         /* field selector (ZTGTLNodeRead, ZTGTLNodeWrite), else 0 */
	uint64_t board;         /* board handle (device opens) */
	int32_t boardStatus;    /* the board library's check of that handle (device opens) */
	uint32_t boardIndex;    /* the board library's device index of it (device opens) */
	uint32_t boardIndexArg; /* ZTGTLDevOpenEx's index argument */
	uint32_t flags;         /* ZTGTLDevOpenEx's flags */
	uint64_t device;        /* device handle given, or given out */
	uint64_t node;          /* node handle given, or given out */
	uint64_t index;         /* ZTGTLDevNodeName's node index */
	uint64_t sizeIn;    /* size argument, or *size before the call (UINT64_MAX: no pointer) */
	uint64_t sizeOut;   /* *size after the call */
	uint8_t nullBuffer; /* the buffer (name, output) argument was NULL */
	uint8_t pad[7];
	char nodeName[ZTGTEST_NAME_ROOM];  /* name argument, or the name of the node handled */
	char valueText[ZTGTEST_TEXT_ROOM]; /* value written or read as text; why a device open
	                                      failed, or the first fault of a node its tree
	                                      refused */
	uint64_t byteCount;                /* bytes written (NodeWrite), bytes given out (reads) */
	uint8_t bytes[ZTGTEST_BYTES_ROOM]; /* the first bytes written */
} tZTGTestCall;

ZTGTL_EXPORT int ZTGTestTraceCount(void);
/* Record `index` of the kept ones (0 the oldest); ZTGTL_ERR_NOT_FOUND past the last. */
ZTGTL_EXPORT int ZTGTestTraceEntry(unsigned index, tZTGTestCall *call);
ZTGTL_EXPORT int ZTGTestTraceClear(void);

#ifdef __cplusplus
}
#endif

#endif /* ZTGTL_UTIL_TEST_H */
