/* C interface of the log pipe sender: connect to the local log server and push messages. */
#ifndef ZT_LOGIO_SOURCE_API_H
#define ZT_LOGIO_SOURCE_API_H

#include <stdbool.h>
#include <stdint.h>

#include "ZTLogIOMessageApi.h"
#include "ZTexport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A sender; the handle is the sender object itself. */
typedef struct _ZTLogIOSource _ZTLogIOSource;

/* Blocks (or unblocks) every later connect of every source in the process. */
ZT_EXPORT int32_t ZTLogIOBlockAllSources(bool block, bool *previous);
ZT_EXPORT int32_t ZTLogIOAllSourcesBlocked(bool *out);

ZT_EXPORT int32_t ZTLogIOAcquireSource(_ZTLogIOSource **out);
ZT_EXPORT int32_t ZTLogIOReleaseSource(_ZTLogIOSource *src);

/* Opens the server's pipe and waits up to timeoutMs (0xFFFFFFFF: no limit) until it takes data. */
ZT_EXPORT int32_t ZTLogIOConnect(_ZTLogIOSource *src, uint32_t timeoutMs);
ZT_EXPORT int32_t ZTLogIODisconnect(_ZTLogIOSource *src);
ZT_EXPORT int32_t ZTLogIOPushMessage(_ZTLogIOSource *src, _ZTLogIOMessage *msg);

#ifdef __cplusplus
}
#endif

#endif /* ZT_LOGIO_SOURCE_API_H */
