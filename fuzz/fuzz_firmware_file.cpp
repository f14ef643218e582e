// Firmware files through the tool entry.
#include "ZTci.h"
#include "ZTciTools.h"
#include "ZTfuzzInput.h"

// Hands the input to the parser as a .fw file, then releases image and list whatever code comes
// back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	cZTfuzzFile input(data, size, ".fw");
	tCIU32 bytes = 0;
	tCIU8 *image = nullptr;
	tCItypedData *list = nullptr;
	CiParseFirmwareFile(input.path(), &bytes, &image, &list);
	CiFree(image);
	CiFreeTDP(list);
	return 0;
}
