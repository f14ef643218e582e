// C entries over log pipe senders: block switch, acquire, connect, push, release.
#include "ZTLogIOSourceApi.h"

#include "logio/ZTLogIOApiPriv.h"
#include "logio/ZTLogIOMessageClass.h"
#include "logio/ZTLogIOSourceClass.h"

// Translates the sender class's results into the codes C callers see; a result with no case
// becomes kZTLogIOErrUnexpected instead of leaking through. A handle is the object's own pointer
// under an opaque type, so connect, disconnect and push refuse null before using it. The usual
// order is acquire, connect, push, release, while the block switch is process-wide and takes no
// handle.
int32_t ZTLogIOConnectResultCode(int connectResult)
{
	switch (connectResult) {
	case ZTLogIOSourceClass::ConnectOk:
		return kZTLogIOSuccess;
	case ZTLogIOSourceClass::ConnectBlocked:
		return kZTLogIOErrSourcesBlocked;
	case ZTLogIOSourceClass::ConnectAlreadyConnected:
		return kZTLogIOErrAlreadyConnected;
	case ZTLogIOSourceClass::ConnectNoPipe:
		return kZTLogIOErrNoServer;
	case ZTLogIOSourceClass::ConnectTimedOut:
		return kZTLogIOErrConnectTimeout;
	case ZTLogIOSourceClass::ConnectWaitFailed:
		return kZTLogIOErrWaitFailed;
	default:
		return kZTLogIOErrUnexpected;
	}
}

extern "C" {

// Affects later connects only: push does not look at the flag, so a connected sender keeps
// writing. The previous value lets a caller restore the old setting.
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
	return ZTLogIOMakeObject<ZTLogIOSourceClass>(out);
}

int32_t ZTLogIOReleaseSource(_ZTLogIOSource *src)
{
	return ZTLogIOFreeObject<ZTLogIOSourceClass>(src);
}

// The timeout covers the wait for room in the pipe; a missing server is reported at once.
int32_t ZTLogIOConnect(_ZTLogIOSource *src, uint32_t timeoutMs)
{
	if (!src)
		return kZTLogIOErrNullHandle;
	return ZTentryBoundary<int32_t>(kZTLogIOErrException, kZTLogIOErrException, [&]() -> int32_t {
		return ZTLogIOConnectResultCode(ZTLogIOSourceClass::from(src)->connect(timeoutMs));
	});
}

int32_t ZTLogIODisconnect(_ZTLogIOSource *src)
{
	if (!src)
		return kZTLogIOErrNullHandle;
	return ZTentryBoundary<int32_t>(kZTLogIOErrException, kZTLogIOErrException, [&]() -> int32_t {
		switch (ZTLogIOSourceClass::from(src)->disconnect()) {
		case 0:
			return kZTLogIOSuccess;
		case 1:
			return kZTLogIOErrNotConnected;
		default:
			return kZTLogIOErrUnexpected;
		}
	});
}

// A failed write leaves the sender connected, so reconnecting takes a disconnect first; otherwise
// connect answers kZTLogIOErrAlreadyConnected.
int32_t ZTLogIOPushMessage(_ZTLogIOSource *src, _ZTLogIOMessage *msg)
{
	if (!src)
		return kZTLogIOErrNullHandle;
	if (!msg)
		return kZTLogIOErrNullArg;
	return ZTentryBoundary<int32_t>(kZTLogIOErrException, kZTLogIOErrException, [&]() -> int32_t {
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
	});
}

} // extern "C"
