// The board library's version query, answered as with no driver until board enumeration exists.
#include "ZTML/Private/ZTML_BoardVersion.h"

namespace ZTML {

int32_t BoardGetVersions(uint32_t* libVersion, uint32_t* drvVersion)
{
	if (!libVersion || !drvVersion)
		return kBoardNullArg;
	// No device node can be opened yet: the driver's word stays unknown.
	*libVersion = 0;
	*drvVersion = 0xFFFFFFFFu;
	return kBoardNoAccessibleVideo;
}

} // namespace ZTML
