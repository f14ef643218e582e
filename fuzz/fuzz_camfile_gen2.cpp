// The second-generation engine's reading of XML camera files: what the file tool makes of a
// file for an Orvik or a CoaXPress board (the first byte chooses: even Hollis, odd Orvik), and
// the list of the file's modes.
#include <cstdlib>

#include "ZTci.h"
#include "ZTciTools.h"
#include "ZTfuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	const int useOrvik = data[0] & 1;
	cZTfuzzFile input(data + 1, size - 1, ".ztml");
	tCItypedData *list = nullptr;
	const tCIRC rc = CiParseCamFile(input.path(), useOrvik, &list);
	// The engine must be there to parse: the file tool answers kCIEnotImplemented without it.
	if (rc == kCIEnotImplemented)
		std::abort();
	CiFreeTDP(list);
	tCItypedData *modes = nullptr;
	if (CiGetZTMLmodes(input.path(), &modes) == kCIEnotImplemented)
		std::abort();
	CiFreeTDP(modes);
	return 0;
}
