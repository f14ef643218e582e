// The family table of the open factory and the engines' mode listings, filled by registration.
#include "board/core/ZTciFamilyRegistry.h"

#include <vector>

namespace
{

struct tFamilyRow {
	unsigned familyCode;
	const char *className;
	tZTfamilyMaker make; // null until the family class is built
};

// One row per family the factory knows; codes 4 and 5 are never reported. Families fill their
// makers by registration, so this table never names a family class's code.
tFamilyRow gFamilies[] = {
    {kCICT_Pilar, "cZTVFGPilar", nullptr},   {kCICT_PilarDIF, "cZTVFGPilarDIF", nullptr},
    {kCICT_Tessel, "cZTVFGTessel", nullptr}, {kCICT_HlsCXP, "cZTVFGHlsCXP", nullptr},
    {kCICT_OrvCL, "cZTVFGOrvCL", nullptr},   {kCICT_UloCXP, "cZTVFGUloCXP", nullptr},
    {kCICT_RwnCXP, "cZTVFGRwnCXP", nullptr},
};

tFamilyRow *familyRow(unsigned familyCode)
{
	for (tFamilyRow &row : gFamilies)
		if (row.familyCode == familyCode)
			return &row;
	return nullptr;
}

constexpr unsigned kKinds = 11;
tZTengineModesFn gEngineModes[kKinds]{};
tZTformatNameFn gFormatNames = nullptr;

struct tRegistration {
	unsigned familyCode;
	unsigned kind;
	tZTfamilyMaker maker;
	cZTVFG::tKindCast cast;
};
// Filled by static objects of other files: made on first use, whatever their order.
std::vector<tRegistration> &registrations()
{
	static std::vector<tRegistration> list;
	return list;
}

} // namespace

tZTfamilyMaker ZTsetFamilyMaker(unsigned familyCode, tZTfamilyMaker maker)
{
	tFamilyRow *row = familyRow(familyCode);
	if (!row)
		return nullptr;
	tZTfamilyMaker previous = row->make;
	row->make = maker;
	return previous;
}

tZTfamilyMaker ZTfamilyMaker(unsigned familyCode)
{
	const tFamilyRow *row = familyRow(familyCode);
	return row ? row->make : nullptr;
}

const char *ZTfamilyClassName(unsigned familyCode)
{
	const tFamilyRow *row = familyRow(familyCode);
	return row ? row->className : nullptr;
}

void ZTciSetEngineModes(unsigned kind, tZTengineModesFn fn)
{
	if (kind >= 7 && kind <= 10)
		gEngineModes[kind] = fn;
}

tZTengineModesFn ZTciEngineModes(unsigned kind)
{
	return kind < kKinds ? gEngineModes[kind] : nullptr;
}

void ZTciSetFormatNames(tZTformatNameFn fn)
{
	gFormatNames = fn;
}

tZTformatNameFn ZTciFormatNames()
{
	return gFormatNames;
}

void ZTregisterFamily(unsigned familyCode, unsigned kind, tZTfamilyMaker maker,
                      cZTVFG::tKindCast cast)
{
	registrations().push_back({familyCode, kind, maker, cast});
	ZTsetFamilyMaker(familyCode, maker);
	cZTVFG::SetKindCast(kind, cast);
}

void ZTrestoreFamilyRegistrations()
{
	for (const tRegistration &r : registrations()) {
		ZTsetFamilyMaker(r.familyCode, r.maker);
		cZTVFG::SetKindCast(r.kind, r.cast);
	}
}
