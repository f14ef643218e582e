// Board configuration files through the tool entry.
#include "ZTciTools.h"
#include "ZTfuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	cZTfuzzFile input(data, size, ".cfg");
	tCItypedData *list = nullptr;
	CiParseCfgFile(input.path(), &list);
	CiFreeTDP(list);
	return 0;
}
