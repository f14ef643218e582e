// The GenTL utility library's reading of a CoaXPress camera's XML URL and manifest: the input
// gives the manifest's entry count, the control packet size and the URL's bytes (at most the
// 512 the library reads); the XML behind a valid URL is a small description.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ZTfuzzGenTLWalk.h"
#include "ZTfuzzInput.h"

namespace
{

constexpr char kXml[] = "<RegisterDescription><Category Name=\"Root\"><pFeature>Width</pFeature>"
                        "</Category><IntReg Name=\"WidthReg\"><Address>0x6000</Address>"
                        "<Length>4</Length><AccessMode>RW</AccessMode></IntReg>"
                        "<Integer Name=\"Width\"><pValue>WidthReg</pValue></Integer>"
                        "</RegisterDescription>";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 8)
		return 0;
	unsetenv(ZTGTL_TREE_FILE_ENV);
	cZTfuzzWords in(data, size);
	tZTfuzzCamera &camera = ZTfuzzCamera();
	camera.manifestEntries = in.next();
	camera.packetSize = in.next();
	camera.url.assign(reinterpret_cast<const char *>(data + 8), std::min<size_t>(size - 8, 511));
	camera.xml = kXml;
	ZTfuzzWalkDevice();
	return 0;
}
