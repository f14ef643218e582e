// Inside the log client's C entries: making and freeing handle objects, and connect codes.
#pragma once

#include "ZTLogIOMessageApi.h"

#include <cstdint>
#include <new>

// A new Object, its handle in *out; the shared codes for a NULL out and failures.
template <typename Object, typename Handle> int32_t ZTLogIOMakeObject(Handle **out)
{
	if (!out)
		return kZTLogIOErrNullArg;
	try {
		*out = reinterpret_cast<Handle *>(new Object);
		return kZTLogIOSuccess;
	} catch (const std::bad_alloc &) {
		return kZTLogIOErrNoMemory;
	} catch (...) {
		return kZTLogIOErrUnexpected;
	}
}

template <typename Object, typename Handle> int32_t ZTLogIOFreeObject(Handle *handle)
{
	if (!handle)
		return kZTLogIOErrNullHandle;
	delete Object::from(handle);
	return kZTLogIOSuccess;
}

// The C result code of a sender's connect result.
int32_t ZTLogIOConnectResultCode(int connectResult);
