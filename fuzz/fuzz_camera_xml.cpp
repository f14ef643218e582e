// The GenTL utility library's reader of a CoaXPress camera's own XML: any text as the
// description the camera's URL points at, and a walk of the tree, whose register values come
// from the camera (the first byte: bit 0 refuses writes).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ZTfuzzGenTLWalk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	unsetenv(ZTGTL_TREE_FILE_ENV);
	tZTfuzzCamera &camera = ZTfuzzCamera();
	camera.refuseWrites = data[0] & 1;
	camera.xml.assign(reinterpret_cast<const char *>(data + 1), size - 1);
	char url[96];
	std::snprintf(url, sizeof url, "Local:camera.xml;%X;%zX", unsigned(camera.xmlAddress),
	              camera.xml.size());
	camera.url = url;
	ZTfuzzWalkDevice();
	return 0;
}
