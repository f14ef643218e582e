// The simulated frame's picture and its check, in every pixel format the simulator produces.
#include "sim/ZTsimFramePattern.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using ZTsim::CheckFrame;
using ZTsim::FrameBytes;
using ZTsim::MakeFrame;
using ZTsim::tFrameFormat;
using ZTsim::tFrameIdentity;

// Mono 8 to 16 bits, colour of 8 to 16 bits a channel in byte containers, packed lines.
const tFrameFormat kFormats[] = {
    {640, 48, 8, 1, 1},   {333, 40, 10, 2, 2},  {320, 40, 12, 2, 3},  {320, 40, 14, 2, 4},
    {320, 40, 16, 2, 5},  {300, 40, 24, 3, 6},  {300, 40, 32, 4, 7},  {300, 40, 30, 4, 8},
    {200, 40, 36, 6, 9},  {200, 40, 48, 6, 10}, {200, 40, 64, 8, 11}, {321, 40, 10, 0, 12},
    {320, 40, 12, 0, 13}, {203, 40, 24, 0, 14}, {130, 40, 30, 0, 15}, {64, 20, 1, 1, 16},
};

std::vector<uint8_t> frame(const tFrameFormat &f, uint32_t id, uint32_t node)
{
	std::vector<uint8_t> bytes(size_t(FrameBytes(f)));
	MakeFrame(f, id, node, 0, bytes.size(), bytes.data());
	return bytes;
}

std::string name(const tFrameFormat &f)
{
	return std::to_string(f.bitsPerPixel) + " bits in " + std::to_string(f.bytesPerPixel) +
	       " bytes";
}

TEST(FramePattern, EveryFormatChecksIntactWithItsIdentity)
{
	for (const tFrameFormat &f : kFormats) {
		SCOPED_TRACE(name(f));
		for (uint32_t id : {0u, 7u, 123456u, 0xFFFFFFFFu}) {
			std::vector<uint8_t> bytes = frame(f, id, 8);
			tFrameIdentity got{};
			ASSERT_EQ(CheckFrame(bytes.data(), bytes.size(), &got), 0) << id;
			EXPECT_EQ(got.frameID, id);
			EXPECT_EQ(got.node, 8u);
			EXPECT_EQ(got.format.width, f.width);
			EXPECT_EQ(got.format.height, f.height);
			EXPECT_EQ(got.format.bitsPerPixel, f.bitsPerPixel);
			EXPECT_EQ(got.format.bytesPerPixel, f.bytesPerPixel);
			EXPECT_EQ(got.format.formatCode, f.formatCode);
		}
	}
}

// Written in pieces (as scatter-gather lists do), a frame is the same bytes.
TEST(FramePattern, PiecesMakeTheSameFrame)
{
	for (const tFrameFormat &f : kFormats) {
		SCOPED_TRACE(name(f));
		std::vector<uint8_t> whole = frame(f, 42, 3), pieces(whole.size(), 0xEE);
		for (uint64_t at = 0, step = 1; at < pieces.size(); at += step, step = step * 3 + 7)
			MakeFrame(f, 42, 3, at, std::min<uint64_t>(step, pieces.size() - at),
			          pieces.data() + at);
		EXPECT_EQ(pieces, whole);
	}
}


// Written past the caches (a large ring's frames), at any alignment and in pieces, a frame is
// the same bytes: catches a line's head or tail lost between its ordinary and streamed stores.
TEST(FramePattern, PastTheCachesMakesTheSameFrame)
{
	using ZTsim::MakeFramePieces;
	using ZTsim::tFramePiece;
	for (const tFrameFormat &f : kFormats) {
		SCOPED_TRACE(name(f));
		const std::vector<uint8_t> whole = frame(f, 4711, 2);
		for (size_t shift : {0u, 1u, 17u, 63u}) {
			std::vector<uint8_t> memory(whole.size() + 64, 0xEE);
			uint8_t *dst = memory.data() + shift;
			const uint64_t third = whole.size() / 3 + 5;
			const tFramePiece pieces[] = {{dst, 0, third},
			                              {dst + third, third, whole.size() - third}};
			MakeFramePieces(f, 4711, 2, 0, &pieces[0], 1, true);
			MakeFramePieces(f, 4711, 2, 0, &pieces[1], 1, true);
			EXPECT_EQ(std::vector<uint8_t>(dst, dst + whole.size()), whole) << shift;
			EXPECT_EQ(memory[shift + whole.size()], 0xEE) << shift;
		}
	}
}
// Tears and foreign data anywhere: the header, the ramp, the digits, the last byte.
TEST(FramePattern, TearsForeignBytesAndOtherNodesAreDetected)
{
	for (const tFrameFormat &f : kFormats) {
		SCOPED_TRACE(name(f));
		const std::vector<uint8_t> good = frame(f, 1000, 8);
		const size_t n = good.size();
		// Frames 1, 256 and 65536 later look alike to the ramp of 8-bit channels.
		for (uint32_t later : {1001u, 1256u, 1000u + 65536u}) {
			std::vector<uint8_t> other = frame(f, later, 8);
			for (size_t cut : {n / 2, n - n / 9, size_t(48), n - f.width / 4 - 1}) {
				std::vector<uint8_t> torn = good;
				std::memcpy(torn.data() + cut, other.data() + cut, n - cut);
				EXPECT_EQ(CheckFrame(torn.data(), n, nullptr), EILSEQ)
				    << later << " from " << cut;
			}
		}
		std::vector<uint8_t> otherNode = frame(f, 1000, 9);
		std::memcpy(otherNode.data(), good.data(), 48); // its header claims node 8
		EXPECT_EQ(CheckFrame(otherNode.data(), n, nullptr), EILSEQ);
		for (size_t at : {size_t(4), size_t(47), size_t(48), n / 3, n - n / 20, n - 1}) {
			std::vector<uint8_t> bad = good;
			bad[at] ^= 0x01;
			EXPECT_EQ(CheckFrame(bad.data(), n, nullptr), EILSEQ) << at;
		}
		EXPECT_EQ(CheckFrame(good.data(), n - 1, nullptr), EILSEQ) << "another size";
	}
	uint8_t small[47] = {};
	EXPECT_EQ(CheckFrame(small, sizeof small, nullptr), EINVAL);
	EXPECT_EQ(CheckFrame(nullptr, 100, nullptr), EINVAL);
}

// What a person sees: the ramp moves one pixel per frame, and the frame number stands in big
// white digits on a black box in the lower left corner.
TEST(FramePattern, PictureMovesOnePixelPerFrameAndShowsTheNumber)
{
	const tFrameFormat f{640, 480, 8, 1, 1};
	std::vector<uint8_t> a = frame(f, 20, 8), b = frame(f, 21, 8);
	for (uint32_t y : {10u, 100u, 300u})
		for (uint32_t x : {100u, 400u, 600u})
			EXPECT_EQ(b[y * 640 + x] >> 1, a[y * 640 + x + 1] >> 1) << x << "," << y;
	// Unit 8 on 640 x 480: the box spans rows 400 to 471, its digits are 40 x 56 pixels.
	auto at = [&](uint32_t x, uint32_t y) { return a[y * 640 + x]; };
	EXPECT_EQ(at(8, 402), 0) << "the box's margin";
	// The top bar of "2" (row 0 of the glyph, columns 1 to 3) is lit, its corners are not.
	EXPECT_EQ(at(8 + 8 + 8 * 2, 400 + 8 + 2), 255);
	EXPECT_EQ(at(8 + 8 + 2, 400 + 8 + 2), 0);
	// "0" has a ring: lit at its left edge in row 3, dark in its middle.
	EXPECT_EQ(at(8 + 8 + 48 + 2, 400 + 8 + 24 + 2), 255);
	EXPECT_EQ(at(8 + 8 + 48 + 8 * 2 + 2, 400 + 8 + 8 + 2), 0);
	// Colour channels run a third of the ramp apart, each with its noise bit.
	const tFrameFormat rgb{300, 40, 24, 3, 6};
	std::vector<uint8_t> c = frame(rgb, 0, 8);
	const size_t p = (10 * 300 + 100) * 3;
	EXPECT_EQ(c[p] >> 1, ((110) & 255) >> 1);
	EXPECT_EQ(c[p + 1] >> 1, ((110 + 85) & 255) >> 1);
	EXPECT_EQ(c[p + 2] >> 1, ((110 + 170) & 255) >> 1);
}

} // namespace

namespace
{

// Two nodes filling one memory at equal geometry: their seeds tell every line apart, the seed
// travels in the header, seed 0 is the plain picture, and one frame laid out for many pieces
// is the same bytes.
TEST(FramePattern, ASeedTellsTwoNodesApartInEveryLine)
{
	using ZTsim::MakeFramePieces;
	using ZTsim::tFramePiece;
	const tFrameFormat f{640, 48, 8, 1, 1};
	std::vector<uint8_t> plain = frame(f, 5, 1), zero(plain.size()), a(plain.size()),
	                     b(plain.size());
	MakeFrame(f, 5, 1, 0, zero.size(), zero.data(), 0);
	EXPECT_EQ(zero, plain);
	MakeFrame(f, 5, 1, 0, a.size(), a.data(), 11);
	std::vector<tFramePiece> lines;
	for (uint32_t y = 0; y < f.height; ++y)
		lines.push_back({b.data() + y * 640, uint64_t(y) * 640, 640});
	MakeFramePieces(f, 5, 1, 22, lines.data(), lines.size());
	tFrameIdentity got{};
	ASSERT_EQ(CheckFrame(a.data(), a.size(), &got), 0);
	EXPECT_EQ(got.seed, 11u);
	ASSERT_EQ(CheckFrame(b.data(), b.size(), &got), 0);
	EXPECT_EQ(got.seed, 22u);
	for (uint32_t y = 1; y < f.height; ++y)
		EXPECT_NE(std::memcmp(a.data() + y * 640, b.data() + y * 640, 640), 0) << y;
	// A line of the other seed's frame is foreign.
	std::memcpy(a.data() + 10 * 640, b.data() + 10 * 640, 640);
	EXPECT_EQ(CheckFrame(a.data(), a.size(), nullptr), EILSEQ);
}

} // namespace
