// The CoaXPress CRC-32: one word step and the form over a span of words, table-driven.
#include "board/cxp/ZTciLibCXP1.h"

#include <array>

namespace
{

// The reflected CRC-32 (polynomial 0xEDB88320) read big-endian, as callers hold the register.
// Row k advances a byte by k further zero bytes, so that sixteen bytes take sixteen lookups
// that do not wait on each other (slicing). Keeping the tables byte-swapped spares the swaps
// of the register on every word.
constexpr int kSlices = 16;
using tSliceTables = std::array<std::array<uint32_t, 256>, kSlices>;

constexpr tSliceTables makeTables()
{
	std::array<std::array<uint32_t, 256>, kSlices> reflected{};
	for (uint32_t n = 0; n < 256; ++n) {
		uint32_t r = n;
		for (int bit = 0; bit < 8; ++bit)
			r = (r >> 1) ^ ((r & 1u) ? 0xEDB88320u : 0u);
		reflected[0][n] = r;
	}
	for (int k = 1; k < kSlices; ++k)
		for (uint32_t n = 0; n < 256; ++n) {
			const uint32_t r = reflected[k - 1][n];
			reflected[k][n] = (r >> 8) ^ reflected[0][r & 0xFFu];
		}
	tSliceTables swapped{};
	for (int k = 0; k < kSlices; ++k)
		for (uint32_t n = 0; n < 256; ++n)
			swapped[k][n] = __builtin_bswap32(reflected[k][n]);
	return swapped;
}

constexpr tSliceTables kTables = makeTables();
static_assert(kTables[0][1] == 0x96300777u, "stepping 0 over the word 1");

// The four bytes of a word that has the register folded in; `k` is the slice of its last byte.
inline uint32_t sliceWord(uint32_t y, int k)
{
	return kTables[k + 3][y >> 24] ^ kTables[k + 2][(y >> 16) & 0xFFu] ^
	       kTables[k + 1][(y >> 8) & 0xFFu] ^ kTables[k][y & 0xFFu];
}

} // namespace

tCIU32 cZTVFGCXP1::CXPCRCstep(tCIU32 crc, tCIU32 word)
{
	return sliceWord(crc ^ word, 0);
}

tCIU32 cZTVFGCXP1::CXPCRCwords(tCIU32 crc, const tCIU32 *words, size_t count)
{
	for (; count >= 4; count -= 4, words += 4)
		crc = sliceWord(crc ^ words[0], 12) ^ sliceWord(words[1], 8) ^
		      sliceWord(words[2], 4) ^ sliceWord(words[3], 0);
	for (; count > 0; --count)
		crc = sliceWord(crc ^ *words++, 0);
	return crc;
}

tCIRC cZTVFGCXP1::ZTCXPCRC(tCIU32 crc, tCIU32 word)
{
	return tCIRC(CXPCRCstep(crc, word));
}
