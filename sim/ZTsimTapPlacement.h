// How a multi-tap camera hands a line over and where the board puts what each tap carried.
#pragma once

#include <cstdint>

#include "sim/ZTsimFramePattern.h"

namespace ZTsim
{

constexpr uint32_t kMaxCameraTaps = 10;

// Tap t at clock k carries component start[t] + k * step[t] of the line (a component is one
// colour channel of a pixel, counted along the line).
struct tTapLayout {
	uint32_t taps; // 0: no taps, the line arrives in order
	int32_t start[kMaxCameraTaps];
	int32_t step[kMaxCameraTaps];
};

// The camera's layout, and the board's tables that place tap t's clock k.
struct tTapPlacement {
	tTapLayout camera;
	tTapLayout board;
};

// Writes bytes [offset, offset + length) of frame `frameID` as the board stores it: each line
// of the camera's picture sent through the camera's taps and placed by the board's tables.
// Components the board does not place read 0; what a wrong table places twice, the last tap
// wins.
void MakePlacedFrame(const tFrameFormat &format, const tTapPlacement &placement,
                     uint32_t frameID, uint32_t node, uint64_t offset, uint64_t length,
                     uint8_t *dst);

} // namespace ZTsim
