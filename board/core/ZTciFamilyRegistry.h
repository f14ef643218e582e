// The registry through which family classes and engines reach the open factory and the C entries.
//
// Dependencies point towards board/core/: the factory (board/iface/) never includes a family
// header. A family registers its maker and its handle-kind cast here instead, from a static
// object in its own file:
//   static const cZTfamilyRegistration sReg(kCICT_OrvCL, 10, ZTmakeFamily<cZTVFGOrvCL>,
//                                           ZTkindCast<cZTVFGOrvCL>);
#pragma once

#include <new>

#include "board/core/ZTciLibBase.h"

// Builds the object of one family for a device index and open flags; answers its cZTVFG part
// (the handle inside it names the most-derived object). Never throws.
using tZTfamilyMaker = cZTVFG *(*)(unsigned deviceIndex, unsigned openFlags);

template <typename tFamily> cZTVFG *ZTmakeFamily(unsigned deviceIndex, unsigned openFlags)
{
	return new (std::nothrow) tFamily(deviceIndex, openFlags);
}

// A kind's check of a live handle cell: its owner when the owner is a tFamily whose family part
// is the object the cell names, else nullptr. The owner's own type decides, so a cell whose
// kind or object words name something else is refused instead of cast blindly.
template <typename tFamily> cZTVFG *ZTkindCast(cZTVFG *owner, void *object)
{
	tFamily *family = dynamic_cast<tFamily *>(owner);
	return family && static_cast<void *>(family) == object ? owner : nullptr;
}

// Replaces the maker of a family code (1 to 31) and answers the previous one; a null maker
// makes the family answer kCIEnotImplemented. For the family classes and tests.
tZTfamilyMaker ZTsetFamilyMaker(unsigned familyCode, tZTfamilyMaker maker);

// The maker of a family code, or nullptr while that family is not built.
tZTfamilyMaker ZTfamilyMaker(unsigned familyCode);

// Name of the family class of a family code, or nullptr.
const char *ZTfamilyClassName(unsigned familyCode);

// The second-generation engine's own mode list, registered by the engine for kinds 7 to 10:
// that of a camera file, or with a null path that of the board's last parse.
using tZTengineModesFn = tCIRC (*)(cZTVFG *board, char *path, tCItypedData **modes);
void ZTciSetEngineModes(unsigned kind, tZTengineModesFn fn);
tZTengineModesFn ZTciEngineModes(unsigned kind);

// The names of the second-generation format codes (CiFmtStr), registered by that engine.
using tZTformatNameFn = const char *(*)(int code);
void ZTciSetFormatNames(tZTformatNameFn fn);
tZTformatNameFn ZTciFormatNames();

// Installs a family's maker under its family code and its kind cast, and remembers both.
void ZTregisterFamily(unsigned familyCode, unsigned kind, tZTfamilyMaker maker,
                      cZTVFG::tKindCast cast);
// Installs every remembered family again: for tests that replaced makers or casts.
void ZTrestoreFamilyRegistrations();

// A family's registration at load time: its maker under its family code and its kind cast.
struct cZTfamilyRegistration {
	cZTfamilyRegistration(unsigned familyCode, unsigned kind, tZTfamilyMaker maker,
	                      cZTVFG::tKindCast cast)
	{
		ZTregisterFamily(familyCode, kind, maker, cast);
	}
};
