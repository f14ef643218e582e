// The Tessel register-field table and active-register list, built from the first-generation map.
#include "board/gen1/ZTciGen1Fields.h"
#include "board/gen1/ZTciLibTessel.h"

namespace
{
// Expands kZTtesselChanges into both tables at compile time, after checking its counts against the
// class's declared sizes, so a changed count stops the build.
constexpr ZTgen1::tCounts kCounts = ZTgen1::countsOf(kZTtesselChanges);
static_assert(kCounts.bitFields == 266 && kCounts.registers == 39);
static_assert(kCounts.rows() == cZTVFGTessel::kFieldRows);
static_assert(kCounts.activeRegisters == cZTVFGTessel::kActiveRegisters);
} // namespace

// The header's extern declaration gives the array external linkage, so kFamily can point to it.
constexpr std::array<tRegFieldStruct, cZTVFGTessel::kFieldRows + 1> sTessel_fieldStruct =
    ZTgen1::fieldTable<cZTVFGTessel::kFieldRows>(kZTtesselChanges);
constexpr std::array<tCIU32, cZTVFGTessel::kActiveRegisters + 1> sTessel_activeReg =
    ZTgen1::activeList<cZTVFGTessel::kActiveRegisters>(kZTtesselChanges);
