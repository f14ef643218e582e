// First-generation camera files (M52, PDIF): a valid header with the body's size and CRC
// sealed around a mutated body, so that every input reaches the body rules of the parser.
// The first byte chooses the family: even a Pilar file (.m52), odd a PilarDIF file (.pdif).
#include <cstdlib>
#include <vector>

#include "ZTci.h"
#include "ZTciTools.h"
#include "ZTfuzzInput.h"
#include "tools/ztm52/ZTm52Writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	const bool pdif = data[0] & 1;
	// The header the writer puts before every file, then the input as the body.
	std::vector<uint8_t> bytes = tZTm52File().Build();
	bytes.resize(tZTm52File::kHeaderBytes);
	bytes.insert(bytes.end(), data + 1, data + size);
	tZTm52File::Seal(bytes);
	cZTfuzzFile input(bytes.data(), bytes.size(), pdif ? ".pdif" : ".m52");
	tCItypedData *list = nullptr;
	const tCIRC rc = CiParseCamFile(input.path(), 0, &list);
	// The family must be there to parse: the file tool answers kCIEnotImplemented without it.
	if (rc == kCIEnotImplemented || (rc != kCIEnoErr && list))
		std::abort();
	CiFreeTDP(list);
	return 0;
}
