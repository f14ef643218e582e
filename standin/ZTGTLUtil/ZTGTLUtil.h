/* GenTL utility library: the GenICam node tree of the camera behind an open board. */
#ifndef ZTGTL_UTIL_H
#define ZTGTL_UTIL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include <type_traits>
#endif

#define ZTGTL_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Handles are opaque and checked against the library's own tables on every call: a NULL,
 * closed or foreign handle is refused, never followed. */
typedef struct _ZTGTLDev *ZTGTLDev;
typedef struct _ZTGTLNode *ZTGTLNode;
/* The board library's handle of an open board. */
struct tCIinterface;
typedef struct tCIinterface *ZTGTLUtilBd;

/* Environment variable naming the GenICam-style XML file of the node tree, read by every board's
 * first device open. */
#define ZTGTL_TREE_FILE_ENV "ZENTREL_GENTL_XML"

typedef uint8_t ZTGTLUtilBool;
typedef uint32_t ZTGTLUtilU32;
typedef uint64_t ZTGTLUtilU64;
typedef int32_t ZTGTLUtilStatus;

/* Sizes are u64 here and size_t in callers of the engine's loader: one type on our targets. */
#ifdef __cplusplus
static_assert(std::is_same<size_t, uint64_t>::value, "size_t must be uint64_t");
#else
_Static_assert(_Generic((size_t)0, uint64_t : 1, default : 0), "size_t must be uint64_t");
#endif

typedef enum ZTGTLNodeTypeEnum {
	ZTGTL_NODE_TYPE_UNKNOWN = 0,
	ZTGTL_NODE_TYPE_VALUE = 1,
	ZTGTL_NODE_TYPE_BASE = 2,
	ZTGTL_NODE_TYPE_INTEGER = 3,
	ZTGTL_NODE_TYPE_BOOLEAN = 4,
	ZTGTL_NODE_TYPE_COMMAND = 5,
	ZTGTL_NODE_TYPE_FLOAT = 6,
	ZTGTL_NODE_TYPE_STRING = 7,
	ZTGTL_NODE_TYPE_REGISTER = 8,
	ZTGTL_NODE_TYPE_CATEGORY = 9,
	ZTGTL_NODE_TYPE_ENUMERATION = 10,
	ZTGTL_NODE_TYPE_ENUMENTRY = 11,
	ZTGTL_NODE_TYPE_PORT = 12
} ZTGTLNodeTypeEnum;

typedef enum ZTGTLAccessEnum {
	ZTGTL_ACCESS_UNKNOWN = 0,
	ZTGTL_ACCESS_NI = 1, /* not implemented */
	ZTGTL_ACCESS_NA = 2, /* not available */
	ZTGTL_ACCESS_RO = 3,
	ZTGTL_ACCESS_WO = 4,
	ZTGTL_ACCESS_RW = 5
} ZTGTLAccessEnum;

/* Visibility, as ZTGTL_NODE_VISIBILITY reads it. */
typedef enum ZTGTLVisibilityEnum {
	ZTGTL_VISIBILITY_BEGINNER = 0,
	ZTGTL_VISIBILITY_EXPERT = 1,
	ZTGTL_VISIBILITY_GURU = 2,
	ZTGTL_VISIBILITY_INVISIBLE = 3
} ZTGTLVisibilityEnum;

/* Field selectors of ZTGTLNodeRead and ZTGTLNodeWrite. Layouts: type, access and visibility
 * u32; integers, counts, addresses and lengths 64-bit; floats doubles; booleans one byte 0 or
 * 1; texts NUL-terminated; name lists a table of u64 offsets from the block's start ended by 0,
 * then the NUL-terminated names; entry values a run of int64. */
typedef enum ZTGTLNodeFieldEnum {
	ZTGTL_NODE_TYPE = 0,
	ZTGTL_NODE_ACCESS = 1,
	ZTGTL_NODE_NAME = 2,
	ZTGTL_NODE_DISPLAY_NAME = 3,
	ZTGTL_NODE_TOOL_TIP = 4,
	ZTGTL_NODE_DESCRIPTION = 5,
	ZTGTL_NODE_VISIBILITY = 6,
	ZTGTL_NODE_IGNORE_CACHE = 256,
	ZTGTL_NODE_VALUE = 4096,
	ZTGTL_NODE_VALUE_STR = 4097,
	ZTGTL_NODE_MIN = 4098,
	ZTGTL_NODE_MAX = 4099,
	ZTGTL_NODE_INC = 4100,
	ZTGTL_NODE_MAX_LENGTH = 4101,
	ZTGTL_NODE_ADDRESS = 4102,
	ZTGTL_NODE_LENGTH = 4103,
	ZTGTL_NODE_FEATURE_COUNT = 4104,
	ZTGTL_NODE_ENTRY_COUNT = 4104,
	ZTGTL_NODE_FEATURE_NAMES = 4105,
	ZTGTL_NODE_ENTRY_NAMES = 4105,
	ZTGTL_NODE_ENTRY_VALUES = 4106,
	ZTGTL_NODE_ENTRY_NAME = 4107,
	ZTGTL_NODE_ENTRY_SYMBOLICS = 4108,
	ZTGTL_NODE_SYMBOLIC = 4109
} ZTGTLNodeFieldEnum;

/* Results: 0 success, one of these on failure. */
typedef enum ZTGTLUtilErrorEnum {
	ZTGTL_SUCCESS = 0,
	ZTGTL_ERR_HANDLE = -1,        /* NULL, closed or foreign device or node handle */
	ZTGTL_ERR_ARGUMENT = -2,      /* NULL output or name, data of the wrong size or form */
	ZTGTL_ERR_TOO_SMALL = -3,     /* buffer smaller than the field; size holds what it needs */
	ZTGTL_ERR_ACCESS = -4,        /* access mode forbids it (RO write, WO read, NI, NA) */
	ZTGTL_ERR_NOT_FOUND = -5,     /* no node of that name or index; a pointer to a node missing
	                                 or not modelled (a formula), or a pointer walk that loops
	                                 or runs too deep */
	ZTGTL_ERR_RANGE = -6,         /* value outside Min/Max/Inc, no such entry, too long */
	ZTGTL_ERR_FIELD = -7,         /* field not held by this kind of node */
	ZTGTL_ERR_NO_TREE = -8,       /* no node tree for the board, or its text is no description */
	ZTGTL_ERR_BOARD = -9,         /* the board library refuses the board handle or its index */
	ZTGTL_ERR_NO_BOARD_LIB = -10, /* the board library's C entries are not in the process */
	ZTGTL_ERR_INJECTED = -11,     /* failure asked for by a test control */
	ZTGTL_ERR_CAMERA = -12,       /* the camera refused a register access or did not answer; a
	                                 tree file has no camera behind its registers */
	ZTGTL_ERR_NO_DATA = -13       /* a register on a chunk or event port: only a frame's chunk
	                                 data or an event fills it, and the library reads neither */
} ZTGTLUtilErrorEnum;

/* Opens the device of the camera behind an open board. Devices of one board share one tree
 * and its values. */
ZTGTL_EXPORT ZTGTLUtilStatus ZTGTLDevOpen(ZTGTLUtilBd board, ZTGTLDev *device);
/* The same with the board's device index, which must be the board's own; no flags are
 * defined (non-zero is refused). */
ZTGTL_EXPORT ZTGTLUtilStatus ZTGTLDevOpenEx(ZTGTLUtilU32 boardIndex, ZTGTLUtilBd board,
                                            ZTGTLUtilU32 flags, ZTGTLDev *device);
/* Closes the device and every node handle opened through it. */
ZTGTL_EXPORT ZTGTLUtilStatus ZTGTLDevClose(ZTGTLDev device);
ZTGTL_EXPORT ZTGTLUtilStatus ZTGTLDevNodeEnum(ZTGTLDev device, ZTGTLUtilU64 *count);
/* Name of node `index` in file order. NULL name: *size becomes the bytes needed (NUL
 * included); a buffer smaller than *size says: ZTGTL_ERR_TOO_SMALL and the bytes needed. */
ZTGTL_EXPORT ZTGTLUtilStatus ZTGTLDevNodeName(ZTGTLDev device, ZTGTLUtilU64 index, char *name,
                                              ZTGTLUtilU64 *size);
/* 1 when the device has a node of that name; 0 otherwise and for any bad argument. */
ZTGTL_EXPORT ZTGTLUtilBool ZTGTLDevNodeExists(ZTGTLDev device, const char *name);
/* Opening a node that is open on the device answers its handle again. */
ZTGTL_EXPORT ZTGTLUtilStatus ZTGTLNodeOpen(ZTGTLDev device, const char *name, ZTGTLNode *node);
ZTGTL_EXPORT ZTGTLUtilStatus ZTGTLNodeClose(ZTGTLNode node);
/* Reads a field. *size in: the buffer's capacity. NULL buffer: *size becomes the bytes the
 * field needs; too small a buffer: ZTGTL_ERR_TOO_SMALL and the bytes needed, buffer untouched;
 * otherwise the field's bytes and their count in *size. */
ZTGTL_EXPORT ZTGTLUtilStatus ZTGTLNodeRead(ZTGTLNode node, ZTGTLUtilU32 field, void *buffer,
                                           ZTGTLUtilU64 *size);
/* Writes a field: fixed layouts need their exact size, texts may end in a NUL or not. A
 * Command executes on a write of ZTGTL_NODE_VALUE with no data. */
ZTGTL_EXPORT ZTGTLUtilStatus ZTGTLNodeWrite(ZTGTLNode node, ZTGTLUtilU32 field, const void *buffer,
                                            ZTGTLUtilU64 size);

#ifdef __cplusplus
}
#endif

#endif /* ZTGTL_UTIL_H */
