// The picture of a simulated frame and its check: geometry, pixel format, frame and node in;
// bytes or a verdict out.
#pragma once

#include <cstdint>

namespace ZTsim
{

// How a frame's pixels are laid out: bytesPerPixel 0 packs bitsPerPixel bits per pixel
// without gaps (lines are bitsPerPixel * width / 8 bytes, cut to whole bytes).
struct tFrameFormat {
	uint32_t width;
	uint32_t height;
	uint32_t bitsPerPixel;
	uint32_t bytesPerPixel;
	uint32_t formatCode;
};

// What a frame's header says about it.
struct tFrameIdentity {
	uint32_t frameID;
	uint32_t node;
	tFrameFormat format;
	uint32_t seed;
};

// The header's words (u32, little-endian) at the start of every frame of at least 48 bytes:
// magic, frame ID, width, height, bits, bytes per pixel, format code, frame bytes, node, the
// pattern seed, a zero word, a check word over the eleven before it.
constexpr uint32_t kFrameMagic = 0x5A544652u; // "ZTFR"
constexpr uint32_t kFrameHeaderWords = 12;
constexpr uint64_t kFrameHeaderBytes = kFrameHeaderWords * 4;

// Where a pixel's colour components sit: `count` of them (3 for depths of 24, 30, 36 or 48 bits
// above 16, 4 for other multiples of 4 above 16, else 1), component k in the `slotBits` bits from
// bit k * slotBits of the pixel; a single component fills its whole container.
struct tComponentLayout {
	uint32_t count;
	uint32_t valueBits; // bits of the value within the slot
	uint32_t slotBits;
	uint32_t pixelBits; // the container
};
tComponentLayout FrameComponents(const tFrameFormat &format);

// Bytes of one line and of one frame; 0 for a format that makes no picture.
uint64_t FrameLineBytes(const tFrameFormat &format);
uint64_t FrameBytes(const tFrameFormat &format);

// Writes bytes [offset, offset + length) of frame `frameID` of node `node` to dst. The
// picture: a diagonal ramp moving one pixel per frame (each colour channel its own phase), a
// noise bit per frame and node in the lowest bit of channels of 6 bits or more (which tells
// frames apart that the ramp does not), and the frame number in large digits in the lower
// left corner, under the header.
// A node's pattern seed shifts the ramp and the noise, so that two nodes filling one memory
// are told apart; seed 0 is the plain picture.
void MakeFrame(const tFrameFormat &format, uint32_t frameID, uint32_t node, uint64_t offset,
               uint64_t length, uint8_t *dst, uint32_t seed = 0);

// The same for several byte ranges of one frame, the picture laid out once: a frame scattered
// over many list entries costs about what one contiguous frame does. `pastCaches` writes the
// lines it fills whole without reading them first, as DMA does: for memory that the caches
// would not keep until it is read.
struct tFramePiece {
	uint8_t *dst;
	uint64_t offset, length;
};
void MakeFramePieces(const tFrameFormat &format, uint32_t frameID, uint32_t node, uint32_t seed,
                     const tFramePiece *pieces, uint64_t count, bool pastCaches = false);

// 0 when every byte is the frame its header names (identity filled), EINVAL for no frame or
// fewer bytes than a header, EILSEQ for a torn, foreign or mis-sized frame.
int CheckFrame(const void *frame, uint64_t bytes, tFrameIdentity *identity);

} // namespace ZTsim
