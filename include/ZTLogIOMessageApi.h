/* C interface of diagnostic log message records, their type and source values and result codes. */
#ifndef ZT_LOGIO_MESSAGE_API_H
#define ZT_LOGIO_MESSAGE_API_H

#include <stddef.h>
#include <stdint.h>

#include "ZTexport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A message record; the handle is the record object itself. */
typedef struct _ZTLogIOMessage _ZTLogIOMessage;

/* Type bits of a message; a message may carry several. C++ fixes the width so that any
 * combination of bits is a valid value. */
typedef enum _ZTLogIOMsgTypeEnum
#ifdef __cplusplus
	: uint32_t
#endif
{
	kZTLogIOMsgTypeUnknown = 0,
	kZTLogIOMsgTypeDebug = 1,
	kZTLogIOMsgTypeNotification = 2,
	kZTLogIOMsgTypeWarning = 4,
	kZTLogIOMsgTypeError = 8,
	kZTLogIOMsgTypeFatalError = 16
} _ZTLogIOMsgTypeEnum;

/* Where a message comes from; exactly one value. */
typedef enum _ZTLogIOMsgSourceEnum
#ifdef __cplusplus
	: uint32_t
#endif
{
	kZTLogIOMsgSourceUnknown = 0,
	kZTLogIOMsgSourceUser = 1,
	kZTLogIOMsgSourceDriver = 2,
	kZTLogIOMsgSourceCLSerial = 3,
	kZTLogIOMsgSourceCxpReg = 4,
	kZTLogIOMsgSourceBufIn = 5,
	kZTLogIOMsgSourceGenTL = 6
} _ZTLogIOMsgSourceEnum;

/* Result codes shared by every log-client function. */
enum {
	kZTLogIOSuccess = 0,
	kZTLogIOErrUnexpected = -10000,
	kZTLogIOErrNullArg = -10001,
	kZTLogIOErrNullHandle = -10002,
	kZTLogIOErrNoMemory = -10003,
	kZTLogIOErrConnectTimeout = -10004,
	kZTLogIOErrException = -10006,
	kZTLogIOErrSourcesBlocked = -12000,
	kZTLogIOErrAlreadyConnected = -12001,
	kZTLogIOErrNotConnected = -12002,
	kZTLogIOErrNoServer = -12003,
	kZTLogIOErrWaitFailed = -12004,
	kZTLogIOErrWriteFailed = -12005,
	kZTLogClientErrNoSource = -13000,
	kZTLogClientErrConnect = -13001,
	kZTLogClientErrNoMessage = -13002,
	kZTLogClientErrPush = -13003
};

ZT_EXPORT int32_t ZTLogIOMakeMessage(_ZTLogIOMessage **out);
ZT_EXPORT int32_t ZTLogIOFreeMessage(_ZTLogIOMessage *msg);

ZT_EXPORT int32_t ZTLogIOSetMsgType(_ZTLogIOMessage *msg, uint32_t type);
ZT_EXPORT int32_t ZTLogIOSetMsgSource(_ZTLogIOMessage *msg, uint32_t source);
ZT_EXPORT int32_t ZTLogIOSetMsgTitle(_ZTLogIOMessage *msg, const char *title);
ZT_EXPORT int32_t ZTLogIOSetMsgText(_ZTLogIOMessage *msg, const char *text);
ZT_EXPORT int32_t ZTLogIOSetMsgApp(_ZTLogIOMessage *msg, const char *app);

ZT_EXPORT int32_t ZTLogIOGetMsgTimestampSent(_ZTLogIOMessage *msg, int64_t *out);
ZT_EXPORT int32_t ZTLogIOGetMsgType(_ZTLogIOMessage *msg, uint32_t *out);
ZT_EXPORT int32_t ZTLogIOGetMsgSource(_ZTLogIOMessage *msg, uint32_t *out);
ZT_EXPORT int32_t ZTLogIOGetMsgPID(_ZTLogIOMessage *msg, uint64_t *out);

/* String getters: *size is the buffer's capacity on entry and the string's length plus one on
 * return. A non-empty buffer receives as much of the string as fits, always NUL-ended; pass a
 * NULL buffer or a capacity of 0 to learn the size. */
ZT_EXPORT int32_t ZTLogIOGetMsgTitle(_ZTLogIOMessage *msg, char *buffer, size_t *size);
ZT_EXPORT int32_t ZTLogIOGetMsgText(_ZTLogIOMessage *msg, char *buffer, size_t *size);
ZT_EXPORT int32_t ZTLogIOGetMsgApp(_ZTLogIOMessage *msg, char *buffer, size_t *size);

#ifdef __cplusplus
}
#endif

#endif /* ZT_LOGIO_MESSAGE_API_H */
