/* The board library's one logging call: a diagnostic message sent to the local log server. */
#ifndef ZT_LOG_CLIENT_API_H
#define ZT_LOG_CLIENT_API_H

#include <stdint.h>

#include "ZTLogIOMessageApi.h"
#include "ZTexport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sends one message (type bits, source, title, text) with this program's path; returns 0 or a
 * log-client code. Without a server the message is dropped (kZTLogIOErrNoServer). */
ZT_EXPORT int32_t ZTLogClientMessagePush(unsigned type, unsigned source, const char *title,
					 const char *text);

#ifdef __cplusplus
}
#endif

#endif /* ZT_LOG_CLIENT_API_H */
