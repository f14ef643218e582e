// Private pieces of the C interface: the dispatch frame and the open factory's family table.
#pragma once

#include <new>

#include "ZTci.h"
#include "board/core/ZTciLibBase.h"

// The per-board entries: check the handle, then call on the board object, whose virtual
// operations reach the most-derived class. A failed check is answered before anything else.
template <typename tCall>
tCIRC ZTdispatch(tCIp handle, tCall call)
{
	if (tCIRC rc = CiVerifyCIP(handle))
		return rc;
	return call(*cZTVFG::FromHandle(handle));
}

// Builds the object of one family for a device index and open flags; answers its cZTVFG part
// (the handle inside it names the most-derived object). Never throws.
using tZTfamilyMaker = cZTVFG *(*)(unsigned deviceIndex, unsigned openFlags);

template <typename tFamily>
cZTVFG *ZTmakeFamily(unsigned deviceIndex, unsigned openFlags)
{
	return new (std::nothrow) tFamily(deviceIndex, openFlags);
}

// Replaces the maker of a family code (1 to 31) and answers the previous one; a null maker
// makes the family answer kCIEnotImplemented. For the family classes and tests.
tZTfamilyMaker ZTsetFamilyMaker(unsigned familyCode, tZTfamilyMaker maker);

// The maker of a family code, or nullptr while that family is not built.
tZTfamilyMaker ZTfamilyMaker(unsigned familyCode);

// Name of the family class of a family code, or nullptr.
const char *ZTfamilyClassName(unsigned familyCode);
