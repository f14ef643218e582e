// The board library's version query as the camera-file library sees it.
#ifndef ZTML_BOARDVERSION_H
#define ZTML_BOARDVERSION_H

#include <cstdint>

namespace ZTML {

constexpr int32_t kBoardNoErr = 0;
constexpr int32_t kBoardNullArg = -29996;
constexpr int32_t kBoardNoAccessibleVideo = -30000;

// Same contract as the board C interface's CiSysGetVersions: the library's and the driver's
// version words and the board library's status code (0 only when both are known and agree).
int32_t BoardGetVersions(uint32_t* libVersion, uint32_t* drvVersion);

} // namespace ZTML

#endif
