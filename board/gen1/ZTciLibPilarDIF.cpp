// The PilarDIF family: its identity and its place in the open factory.
#include "board/gen1/ZTciLibPilarDIF.h"

#include "board/core/ZTciFamilyRegistry.h"

// Gives the shared family template its PilarDIF constants and, during static initialization,
// registers the factory and handle cast for kCICT_PilarDIF. With hardwareUart false, a firmware
// load ends without DoUnclaimUART.
const tZTgen1Family cZTVFGPilarDIF::kFamily = {
    "cZTVFGPilarDIF",
    3,
    "cfgPilarDIF",
    "cZTVFGPilarDIF::%d",
    "cZTVFGPilarDIF:~cZTVFGPilarDIF: entry for %d ndx",
    false,
    sPilarDIF_fieldStruct.data(),
    kFieldRows,
    sPilarDIF_activeReg.data(),
};

cZTVFGPilarDIF::cZTVFGPilarDIF(unsigned deviceIndex, unsigned openFlags)
    : cZTVFG(deviceIndex, openFlags), cZTVFGDMAQ1(deviceIndex, openFlags),
      cZTVFGIO1(deviceIndex, openFlags), cZTVFGCL1(deviceIndex, openFlags),
      cZTVFGgen1Family(deviceIndex, openFlags)
{
}

namespace
{
// The 3 must equal the kind in kFamily, which goes into the handle.
const cZTfamilyRegistration sRegistration(kCICT_PilarDIF, 3, ZTmakeFamily<cZTVFGPilarDIF>,
                                          ZTkindCast<cZTVFGPilarDIF>);
} // namespace
