// Typed-data text files read back into lists.
#include "ZTciTools.h"
#include "ZTfuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	cZTfuzzFile input(data, size, ".tdp");
	CiFreeTDP(CiFileToTDP(input.path()));
	return 0;
}
