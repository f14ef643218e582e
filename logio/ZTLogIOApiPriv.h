// Inside the log client's C entries: making and freeing handle objects, and connect codes.
#pragma once

#include "ZTLogIOMessageApi.h"

#include <cstdint>
#include <new>

#include "base/ZTentryBoundary.h"

// A new Object, its handle in *out; the shared codes for a NULL out and failures.
template <typename Object, typename Handle> int32_t ZTLogIOMakeObject(Handle **out)
{
	if (!out)
		return kZTLogIOErrNullArg;
	return ZTentryBoundary<int32_t>(kZTLogIOErrNoMemory, kZTLogIOErrUnexpected, [&] {
		*out = reinterpret_cast<Handle *>(new Object);
		return int32_t(kZTLogIOSuccess);
	});
}

template <typename Object, typename Handle> int32_t ZTLogIOFreeObject(Handle *handle)
{
	if (!handle)
		return kZTLogIOErrNullHandle;
	delete Object::from(handle); // destructors throw nothing
	return kZTLogIOSuccess;
}

// The C result code of a sender's connect result.
int32_t ZTLogIOConnectResultCode(int connectResult);
