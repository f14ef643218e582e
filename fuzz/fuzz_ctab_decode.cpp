// The CTAB decoder of the first-generation boards: a camera file's CTAB entry of up to 4095
// pairs, as the M52 parser takes them, decoded into the run-length tables of both directions.
#include <cstdlib>
#include <memory>

#include "ZTfuzzInput.h"
#include "board/gen1/ZTciLibDMAQ1.h"

namespace
{

constexpr tCIU32 kMaxPairs = 4095;
constexpr tCIU32 kFillBit = 1u << 25;

// 16 words starting at position 0, fill words only at the end, a jump index in the table.
bool wellFormed(const tCIU32 *words, tCIU32 count, tCIU32 jump)
{
	if (!words || count != 16 || words[0] >> 8 != 0 || (jump != 0xFFFFFFFF && jump >= 16))
		return false;
	for (tCIU32 k = 1; k < 16; ++k)
		if ((words[k - 1] & kFillBit) && !(words[k] & kFillBit))
			return false;
	return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static cZTVFGDMAQ1 tables(0xFFFFFFFFu, 0);
	cZTfuzzWords in(data, size);
	const tCIU32 pairs = in.next() % (kMaxPairs + 1);
	// Exactly the entry's words, so that a read beyond its last pair is caught.
	std::unique_ptr<tCIU32[]> entry(new tCIU32[1 + 2 * size_t(pairs)]);
	entry[0] = pairs;
	for (tCIU32 k = 1; k <= 2 * pairs; ++k)
		entry[k] = in.next();
	for (int direction : {0, 1}) {
		tCIU32 offset = 0, count = 0, jump = 0, *words = nullptr;
		const tCIRC rc =
		    tables.DecodeCTAB(direction, entry.get(), &offset, &count, &words, &jump);
		if (rc == kCIEnoErr ? !wellFormed(words, count, jump)
		                    : (rc != kCIEbadFileFormat || words))
			std::abort();
		cZTVFG::Free(words);
	}
	return 0;
}
