// Private pieces of the C interface: the dispatch frame; the family table is the core's registry.
#pragma once

#include <new>

#include "ZTci.h"
#include "board/core/ZTboardCall.h"
#include "board/core/ZTciFamilyRegistry.h"
#include "board/core/ZTciLibBase.h"
#include "base/ZTentryBoundary.h"

// The per-board entries: check the handle, then call on the board object, whose virtual
// operations reach the most-derived class. A failed check is answered before anything else;
// the object lives at least until the call returns, whatever another thread closes. No
// exception leaves (the entry boundary).
template <typename tCall> tCIRC ZTdispatch(tCIp handle, tCall call)
{
	return ZTciEntry([&]() -> tCIRC {
		cZTboardCall entered(handle);
		if (tCIRC rc = entered.Status())
			return rc;
		return call(entered.Board());
	});
}
