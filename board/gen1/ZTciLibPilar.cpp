// The Pilar family: its identity and its place in the open factory.
#include "board/gen1/ZTciLibPilar.h"

#include "board/core/ZTciFamilyRegistry.h"

// Gives the shared family template its Pilar constants and, during static initialization,
// registers the factory and handle cast for kCICT_Pilar. With hardwareUart false, a firmware load
// ends without DoUnclaimUART.
const tZTgen1Family cZTVFGPilar::kFamily = {
    "cZTVFGPilar",
    2,
    "cfgPilar",
    "cZTVFGPilar::%d",
    "cZTVFGPilar:~cZTVFGPilar: entry for %d ndx",
    false,
    sPilar_fieldStruct.data(),
    kFieldRows,
    sPilar_activeReg.data(),
};

cZTVFGPilar::cZTVFGPilar(unsigned deviceIndex, unsigned openFlags)
    : cZTVFG(deviceIndex, openFlags), cZTVFGDMAQ1(deviceIndex, openFlags),
      cZTVFGIO1(deviceIndex, openFlags), cZTVFGCL1(deviceIndex, openFlags),
      cZTVFGgen1Family(deviceIndex, openFlags)
{
}

namespace
{
// The 2 must equal the kind in kFamily.
const cZTfamilyRegistration sRegistration(kCICT_Pilar, 2, ZTmakeFamily<cZTVFGPilar>,
                                          ZTkindCast<cZTVFGPilar>);
} // namespace
