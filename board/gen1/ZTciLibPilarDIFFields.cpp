// The PilarDIF register-field table and active-register list, built from the first-generation map.
#include "board/gen1/ZTciGen1Fields.h"
#include "board/gen1/ZTciLibPilarDIF.h"

namespace
{
// Expands kZTpilarDIFchanges into both tables at compile time, after checking its counts against
// the class's declared sizes, so a change to the map that alters a count stops the build.
constexpr ZTgen1::tCounts kCounts = ZTgen1::countsOf(kZTpilarDIFchanges);
static_assert(kCounts.bitFields == 273 && kCounts.registers == 42);
static_assert(kCounts.rows() == cZTVFGPilarDIF::kFieldRows);
static_assert(kCounts.activeRegisters == cZTVFGPilarDIF::kActiveRegisters);
} // namespace

// The header's extern declaration gives this constexpr array external linkage.
constexpr std::array<tRegFieldStruct, cZTVFGPilarDIF::kFieldRows + 1> sPilarDIF_fieldStruct =
    ZTgen1::fieldTable<cZTVFGPilarDIF::kFieldRows>(kZTpilarDIFchanges);
constexpr std::array<tCIU32, cZTVFGPilarDIF::kActiveRegisters + 1> sPilarDIF_activeReg =
    ZTgen1::activeList<cZTVFGPilarDIF::kActiveRegisters>(kZTpilarDIFchanges);
