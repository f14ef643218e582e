// Lines through the taps: the camera sends by its own layout, the board places by its tables.
#include "sim/ZTsimTapPlacement.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ZTsim
{

namespace
{

// Bits count from the low end of each byte, and value bit 0 comes from the lowest position. With
// bit 12 and width 10, the first pass takes the top 4 bits of byte 1, the second the low 6 bits of
// byte 2 as value bits 4 to 9.
uint64_t getBits(const uint8_t *base, uint64_t bit, uint32_t width)
{
	uint64_t value = 0;
	for (uint32_t i = 0; i < width;) {
		const uint64_t at = bit + i;
		const uint32_t take = std::min<uint32_t>(width - i, 8 - uint32_t(at % 8));
		value |= uint64_t((base[at / 8] >> (at % 8)) & ((1u << take) - 1)) << i;
		i += take;
	}
	return value;
}

void putBits(uint8_t *base, uint64_t bit, uint32_t width, uint64_t value)
{
	for (uint32_t i = 0; i < width;) {
		const uint64_t at = bit + i;
		const uint32_t take = std::min<uint32_t>(width - i, 8 - uint32_t(at % 8));
		const uint8_t mask = uint8_t(((1u << take) - 1) << (at % 8));
		// The mask keeps the neighbouring bits, since one byte can hold parts of two components.
		base[at / 8] =
		    uint8_t((base[at / 8] & ~mask) | ((uint8_t(value >> i) << (at % 8)) & mask));
		i += take;
	}
}

class cLinePlacer
{
public:
	cLinePlacer(const tFrameFormat &format, const tTapPlacement &placement)
	    : mPlacement(placement), mLayout(FrameComponents(format))
	{
		mComponents = int64_t(format.width) * mLayout.count;
		const uint32_t taps = std::max<uint32_t>(placement.camera.taps, 1);
		// Rounded up so that a partly filled last clock still runs: 10 components over 4 taps take
		// 3 clocks.
		mClocks = (mComponents + taps - 1) / taps;
	}

	// Turns the line the camera made into the line the board stores.
	void place(const uint8_t *sent, uint8_t *stored, uint64_t lineBytes) const
	{
		// Bits outside the components (a container's padding) stay as they were made.
		std::memcpy(stored, sent, size_t(lineBytes));
		// Clearing must come before placing: without it, a component the board does not place
		// would show the camera's copy.
		for (int64_t a = 0; a < mComponents; ++a)
			putBits(stored, bitOf(a), mLayout.slotBits, 0);
		const tTapLayout &cam = mPlacement.camera, &board = mPlacement.board;
		for (uint32_t t = 0; t < cam.taps && t < kMaxCameraTaps; ++t)
			for (int64_t k = 0; k < mClocks; ++k) {
				const int64_t from = cam.start[t] + k * cam.step[t];
				// Both sides share the clock k. With camera starts 0 and 1, step 2, and board
				// starts 0 and 4, step 1, tap 1 at clock 1 moves component 3 to place 5.
				const int64_t to = board.start[t] + k * board.step[t];
				// Either table may point outside the line, for instance on a partly filled last
				// clock; that component is dropped.
				if (from < 0 || from >= mComponents || to < 0 || to >= mComponents)
					continue;
				putBits(stored, bitOf(to), mLayout.slotBits,
				        getBits(sent, bitOf(from), mLayout.slotBits));
			}
	}

private:
	uint64_t bitOf(int64_t component) const
	{
		const uint64_t pixel = uint64_t(component) / mLayout.count;
		const uint64_t k = uint64_t(component) % mLayout.count;
		return pixel * mLayout.pixelBits + k * mLayout.slotBits;
	}

	// Held by reference, so the placement must outlive the placer.
	const tTapPlacement &mPlacement;
	tComponentLayout mLayout;
	int64_t mComponents = 0, mClocks = 0;
};

} // namespace

void MakePlacedFrame(const tFrameFormat &format, const tTapPlacement &placement,
                     uint32_t frameID, uint32_t node, uint64_t offset, uint64_t length,
                     uint8_t *dst)
{
	const uint64_t lineBytes = FrameLineBytes(format);
	if (!lineBytes || !length)
		return;
	// Clipped at the frame's end: bytes of dst beyond it are left unwritten.
	const uint64_t end = std::min(offset + length, lineBytes * format.height);
	const cLinePlacer placer(format, placement);
	// Whole lines around the range, a batch at a time: made, placed, and the range copied.
	const uint64_t batch = std::max<uint64_t>(1, (uint64_t(1) << 20) / lineBytes);
	std::vector<uint8_t> sent, stored;
	for (uint64_t y = offset / lineBytes; y * lineBytes < end; y += batch) {
		const uint64_t lines = std::min<uint64_t>(batch, format.height - y);
		sent.resize(size_t(lines * lineBytes));
		stored.resize(sent.size());
		MakeFrame(format, frameID, node, y * lineBytes, sent.size(), sent.data());
		for (uint64_t i = 0; i < lines; ++i)
			placer.place(&sent[size_t(i * lineBytes)], &stored[size_t(i * lineBytes)],
			             lineBytes);
		// A batch starts on a line boundary, which may lie before offset, while dst holds the
		// range alone. With 4096-byte lines, offset 5000 and length 5000, y starts at 1 and the
		// copy begins at byte 904 of stored.
		const uint64_t from = std::max(offset, y * lineBytes);
		const uint64_t to = std::min(end, (y + lines) * lineBytes);
		std::memcpy(dst + (from - offset), &stored[size_t(from - y * lineBytes)],
		            size_t(to - from));
	}
}

} // namespace ZTsim
