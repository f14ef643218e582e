// C entries over log pipe senders: block switch, acquire, connect, push, release.
#include "ZTLogIOSourceApi.h"

#include "logio/ZTLogClientPush.h"
#include "logio/ZTLogIOMessageClass.h"
#include "logio/ZTLogIOSourceClass.h"

#include <new>

extern "C" {

int32_t ZTLogIOBlockAllSources(bool block, bool *previous)
{
	bool was = ZTLogIOSourceClass::BlockAllSources(block);
	if (previous)
		*previous = was;
	return kZTLogIOSuccess;
}

int32_t ZTLogIOAllSourcesBlocked(bool *out)
{
	if (!out)
		return kZTLogIOErrNullArg;
	*out = ZTLogIOSourceClass::AllSourcesBlocked();
	return kZTLogIOSuccess;
}

int32_t ZTLogIOAcquireSource(_ZTLogIOSource **out)
{
	if (!out)
		return kZTLogIOErrNullArg;
	try {
		*out = (new ZTLogIOSourceClass)->c_src();
		return kZTLogIOSuccess;
	} catch (const std::bad_alloc &) {
		return kZTLogIOErrNoMemory;
	} catch (...) {
		return kZTLogIOErrUnexpected;
	}
}

int32_t ZTLogIOReleaseSource(_ZTLogIOSource *src)
{
	if (!src)
		return kZTLogIOErrNullHandle;
	delete ZTLogIOSourceClass::from(src);
	return kZTLogIOSuccess;
}

int32_t ZTLogIOConnect(_ZTLogIOSource *src, uint32_t timeoutMs)
{
	if (!src)
		return kZTLogIOErrNullHandle;
	try {
		return ZTLogIOConnectResultCode(ZTLogIOSourceClass::from(src)->connect(timeoutMs));
	} catch (...) {
		return kZTLogIOErrException;
	}
}

int32_t ZTLogIODisconnect(_ZTLogIOSource *src)
{
	if (!src)
		return kZTLogIOErrNullHandle;
	try {
		switch (ZTLogIOSourceClass::from(src)->disconnect()) {
		case 0:
			return kZTLogIOSuccess;
		case 1:
			return kZTLogIOErrNotConnected;
		default:
			return kZTLogIOErrUnexpected;
		}
	} catch (...) {
		return kZTLogIOErrException;
	}
}

int32_t ZTLogIOPushMessage(_ZTLogIOSource *src, _ZTLogIOMessage *msg)
{
	if (!src)
		return kZTLogIOErrNullHandle;
	if (!msg)
		return kZTLogIOErrNullArg;
	try {
		switch (ZTLogIOSourceClass::from(src)->push(*ZTLogIOMessageClass::from(msg))) {
		case ZTLogIOSourceClass::PushOk:
			return kZTLogIOSuccess;
		case ZTLogIOSourceClass::PushNotConnected:
			return kZTLogIOErrNotConnected;
		case ZTLogIOSourceClass::PushWriteFailed:
			return kZTLogIOErrWriteFailed;
		default:
			return kZTLogIOErrUnexpected;
		}
	} catch (...) {
		return kZTLogIOErrException;
	}
}

} // extern "C"
