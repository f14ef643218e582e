// Conversion of every pixel format to the 8-bit RGB picture the window shows.
#pragma once

#include "Pictora.h"

#include <cstdint>

namespace PT
{

// Converts `pixels` pixels of `format` from `src` into 3 bytes each at `rgb`; false for a code
// that is no format (nothing written).
bool convertToRGB(const uint8_t *src, uint64_t pixels, PTFormat format, uint8_t *rgb);

} // namespace PT
