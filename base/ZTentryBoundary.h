// The boundary of every exported C entry: no C++ exception leaves the library through one.
#pragma once

#include <cxxabi.h>

#include <new>

#include "ZTciTypes.h"

// Runs the body of an entry. A failed allocation answers `noMemory`, any other exception
// `failed`: a C caller cannot catch, and an exception crossing a C frame ends the process. A
// thread's cancellation is an unwind that must go on, or the process ends too.
template <typename tResult, typename tBody>
tResult ZTentryBoundary(tResult noMemory, tResult failed, tBody &&body)
{
	try {
		return body();
	} catch (abi::__forced_unwind &) {
		throw;
	} catch (const std::bad_alloc &) {
		return noMemory;
	} catch (...) {
		return failed;
	}
}

// A `Ci...` entry: out of memory answers kCIEmemoryErr, any other exception kCIEfailureErr.
template <typename tResult = tCIRC, typename tBody> tResult ZTciEntry(tBody &&body)
{
	return ZTentryBoundary<tResult>(tResult(kCIEmemoryErr), tResult(kCIEfailureErr), body);
}
