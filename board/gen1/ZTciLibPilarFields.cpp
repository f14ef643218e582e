// The Pilar register-field table and active-register list, built from the first-generation map.
#include "board/gen1/ZTciGen1Fields.h"
#include "board/gen1/ZTciLibPilar.h"

namespace
{
// Expands kZTpilarChanges into both tables at compile time, after checking its counts against the
// class's declared sizes, so a changed count stops the build.
constexpr ZTgen1::tCounts kCounts = ZTgen1::countsOf(kZTpilarChanges);
static_assert(kCounts.bitFields == 270 && kCounts.registers == 41);
static_assert(kCounts.rows() == cZTVFGPilar::kFieldRows);
static_assert(kCounts.activeRegisters == cZTVFGPilar::kActiveRegisters);
} // namespace

// Without the header's extern declaration, constexpr would make this array local to the file.
constexpr std::array<tRegFieldStruct, cZTVFGPilar::kFieldRows + 1> sPilar_fieldStruct =
    ZTgen1::fieldTable<cZTVFGPilar::kFieldRows>(kZTpilarChanges);
constexpr std::array<tCIU32, cZTVFGPilar::kActiveRegisters + 1> sPilar_activeReg =
    ZTgen1::activeList<cZTVFGPilar::kActiveRegisters>(kZTpilarChanges);
