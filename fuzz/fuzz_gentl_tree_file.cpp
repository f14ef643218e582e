// The GenTL utility library's tree file: any text as the file ZENTREL_GENTL_XML names, on a
// board without a camera of its own, and a walk of the tree it gives.
#include <cstdlib>

#include "ZTfuzzGenTLWalk.h"
#include "ZTfuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	cZTfuzzFile input(data, size, ".xml");
	setenv(ZTGTL_TREE_FILE_ENV, input.path(), 1);
	ZTfuzzCamera().coaXPress = false;
	ZTfuzzWalkDevice();
	return 0;
}
