// Conversion of every pixel format to the 8-bit RGB picture the window shows.
#include "PTformats.h"

#include <cstring>

namespace PT
{
namespace
{

enum class Layout {
	Gray8,
	Gray16,     // one sample in a 16-bit word
	RGB24,      // three bytes
	Word30Low,  // 10-10-10 in 32 bits, red lowest
	Word30High, // 10-10-10 in 32 bits, red highest
	RGBX32,     // three bytes and one unused
	RGB16x3,    // three samples in 16-bit words
};

struct FormatRow {
	PTFormat format;
	Layout layout;
	unsigned sampleBits;
};

// Bytes per pixel come from PTFormatBytesPerPixel, so the header's table stays the one source.
constexpr FormatRow kFormats[] = {
    {PT_FMT_GRAY8, Layout::Gray8, 8},        {PT_FMT_GRAY10, Layout::Gray16, 10},
    {PT_FMT_GRAY12, Layout::Gray16, 12},     {PT_FMT_GRAY14, Layout::Gray16, 14},
    {PT_FMT_GRAY16, Layout::Gray16, 16},     {PT_FMT_COLOR24, Layout::RGB24, 8},
    {PT_FMT_COLOR30, Layout::Word30Low, 10}, {PT_FMT_COLOR32, Layout::RGBX32, 8},
    {PT_FMT_COLOR36, Layout::RGB16x3, 12},   {PT_FMT_COLOR42, Layout::RGB16x3, 14},
    {PT_FMT_COLOR48, Layout::RGB16x3, 16},   {PT_FMT_HI_COLOR30, Layout::Word30High, 10},
};

const FormatRow *findFormat(PTFormat format)
{
	for (const FormatRow &row : kFormats)
		if (row.format == format)
			return &row;
	return nullptr;
}

// Bits above the depth are not part of the sample and are dropped, not folded into it.
inline uint8_t to8(uint32_t sample, unsigned bits)
{
	return uint8_t((sample & ((1u << bits) - 1)) >> (bits - 8));
}

inline uint32_t load16(const uint8_t *p)
{
	uint16_t v;
	std::memcpy(&v, p, sizeof v);
	return v;
}

inline uint32_t load32(const uint8_t *p)
{
	uint32_t v;
	std::memcpy(&v, p, sizeof v);
	return v;
}

} // namespace

bool convertToRGB(const uint8_t *src, uint64_t pixels, PTFormat format, uint8_t *rgb)
{
	const FormatRow *row = findFormat(format);
	if (!row)
		return false;
	const unsigned bits = row->sampleBits;
	const uint64_t step = PTFormatBytesPerPixel(format);
	for (uint64_t i = 0; i < pixels; ++i, src += step, rgb += 3) {
		switch (row->layout) {
		case Layout::Gray8:
			rgb[0] = rgb[1] = rgb[2] = src[0];
			break;
		case Layout::Gray16:
			rgb[0] = rgb[1] = rgb[2] = to8(load16(src), bits);
			break;
		case Layout::RGB24:
		case Layout::RGBX32:
			std::memcpy(rgb, src, 3);
			break;
		case Layout::Word30Low: {
			uint32_t w = load32(src);
			rgb[0] = to8(w, bits);
			rgb[1] = to8(w >> 10, bits);
			rgb[2] = to8(w >> 20, bits);
			break;
		}
		case Layout::Word30High: {
			uint32_t w = load32(src);
			rgb[0] = to8(w >> 20, bits);
			rgb[1] = to8(w >> 10, bits);
			rgb[2] = to8(w, bits);
			break;
		}
		case Layout::RGB16x3:
			for (int c = 0; c < 3; ++c)
				rgb[c] = to8(load16(src + 2 * c), bits);
			break;
		}
	}
	return true;
}

} // namespace PT
