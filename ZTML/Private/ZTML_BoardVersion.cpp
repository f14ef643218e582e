// The board library's version query as the camera-file library asks it: the C interface's
// CiSysGetVersions.
#include "ZTML/Private/ZTML_BoardVersion.h"

#include "ZTci.h"

namespace ZTML
{

int32_t BoardGetVersions(uint32_t *libVersion, uint32_t *drvVersion)
{
	return CiSysGetVersions(libVersion, drvVersion);
}

} // namespace ZTML
