// The CoaXPress CRC-32 as the camera computes it: the reflected IEEE 802.3 CRC, table-driven.
#include "sim/models/ZTsimCXP.h"

#include <array>

namespace ZTsim::cxp
{

namespace
{

constexpr std::array<uint32_t, 256> makeTable()
{
	std::array<uint32_t, 256> t{};
	for (uint32_t i = 0; i < 256; i++) {
		uint32_t c = i;
		for (int k = 0; k < 8; k++)
			c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
		t[i] = c;
	}
	return t;
}
constexpr std::array<uint32_t, 256> kTable = makeTable();

constexpr uint32_t swapBytes(uint32_t v)
{
	return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// The register is kept byte-swapped, as the CRC word travels; words enter most significant
// byte first.
uint32_t crcStep(uint32_t crc, uint32_t word)
{
	uint32_t r = swapBytes(crc);
	for (int shift = 24; shift >= 0; shift -= 8)
		r = (r >> 8) ^ kTable[(r ^ (word >> shift)) & 0xFFu];
	return swapBytes(r);
}

} // namespace

uint32_t crcOver(const uint32_t *words, uint32_t count)
{
	uint32_t crc = 0xFFFFFFFFu;
	for (uint32_t i = 0; i < count; i++)
		crc = crcStep(crc, words[i]);
	return crc;
}

} // namespace ZTsim::cxp
