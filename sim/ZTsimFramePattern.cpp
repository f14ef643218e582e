// The simulated frame's picture: a moving diagonal ramp, a frame noise bit, big frame digits.
//
// Row y of the ramp is the window [y, y + width) of one line of width + height pixels, so a
// frame is made by copying lines; only the digit box and the header are drawn pixel by pixel.
#include "sim/ZTsimFramePattern.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <vector>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace ZTsim
{

namespace
{

// 5 x 7 digits, one row of five bits (the highest bit leftmost) per line.
constexpr uint8_t kGlyphs[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};

uint64_t mix64(uint64_t x)
{
	x ^= x >> 30;
	x *= 0xBF58476D1CE4E5B9ull;
	x ^= x >> 27;
	x *= 0x94D049BB133111EBull;
	return x ^ (x >> 31);
}

uint32_t headerCheck(const uint32_t *words)
{
	uint32_t h = 2166136261u;
	for (uint32_t i = 0; i + 1 < kFrameHeaderWords; i++) {
		h ^= words[i];
		h *= 16777619u;
	}
	return h;
}

void putBits(uint8_t *base, uint64_t bit, uint32_t width, uint64_t value)
{
	for (uint32_t i = 0; i < width;) {
		uint64_t at = bit + i;
		uint32_t take = std::min<uint32_t>(width - i, 8 - uint32_t(at % 8));
		uint8_t mask = uint8_t(((1u << take) - 1) << (at % 8));
		base[at / 8] =
		    uint8_t((base[at / 8] & ~mask) | ((uint8_t(value >> i) << (at % 8)) & mask));
		i += take;
	}
}

// n bytes from src to dst; `streaming` with non-temporal stores for the cache lines that lie
// whole in dst, so that no line is written both ways.
void copyBytes(uint8_t *dst, const uint8_t *src, size_t n, bool streaming)
{
#if defined(__x86_64__)
	if (streaming && n >= 256) {
		const size_t head = size_t(-reinterpret_cast<uintptr_t>(dst) & 63u);
		std::memcpy(dst, src, head);
		size_t i = head;
		for (; i + 64 <= n; i += 64) {
			const auto *from = reinterpret_cast<const __m128i *>(src + i);
			auto *to = reinterpret_cast<__m128i *>(dst + i);
			const __m128i a = _mm_loadu_si128(from), b = _mm_loadu_si128(from + 1);
			const __m128i c = _mm_loadu_si128(from + 2), d = _mm_loadu_si128(from + 3);
			_mm_stream_si128(to, a);
			_mm_stream_si128(to + 1, b);
			_mm_stream_si128(to + 2, c);
			_mm_stream_si128(to + 3, d);
		}
		std::memcpy(dst + i, src + i, n - i);
		return;
	}
#endif
	(void)streaming;
	std::memcpy(dst, src, n);
}

// Makes the non-temporal stores of a streamed write visible before whatever tells of the frame.
void endStreaming(bool streaming)
{
#if defined(__x86_64__)
	if (streaming)
		_mm_sfence();
#endif
	(void)streaming;
}

// One frame's picture, laid out once and written in any byte range.
class cPicture
{
public:
	cPicture(const tFrameFormat &f, uint32_t frameID, uint32_t node, uint32_t seed)
	    : mFormat(f), mFrameID(frameID), mNode(node), mSeed(seed)
	{
		mLineBytes = FrameLineBytes(f);
		if (!mLineBytes)
			return;
		mPixelBits = f.bytesPerPixel ? 8 * f.bytesPerPixel : f.bitsPerPixel;
		chooseChannels();
		mPhases = 8 / std::gcd(mPixelBits, 8u);
		const uint64_t pixels = uint64_t(f.width) + f.height + mPhases;
		mStreamBytes = (pixels * mPixelBits + 7) / 8 + 8;
		mStreams.assign(size_t(mPhases * mStreamBytes), 0);
		const tSpread &spread = channelSpread(mPhases + pixels);
		for (uint32_t p = 0; p < mPhases; p++) {
			uint8_t *stream = &mStreams[size_t(p * mStreamBytes)];
			if (mPixelBits % 8 == 0)
				fillWhole(stream, p, pixels, spread);
			else
				for (uint64_t i = 0; i < pixels; i++)
					putBits(stream, i * mPixelBits, mPixelBits, rampPixel(p + i, spread));
		}
		layOutDigits();
	}

	bool valid() const { return mLineBytes != 0; }

	// Whether the writes that follow go past the caches.
	void stream(bool on) { mStreaming = on; }

	void write(uint64_t offset, uint64_t length, uint8_t *dst)
	{
		const uint64_t end = offset + length;
		const uint64_t first = rowOf(offset);
		// A list's entry is mostly a line or part of one, past the header: one copy.
		if (mPixelBits % 8 == 0 && offset >= kFrameHeaderBytes && first < mFormat.height &&
		    end <= (first + 1) * mLineBytes) {
			makeRowPart(uint32_t(first), offset - first * mLineBytes, end - first * mLineBytes,
			            dst);
			return;
		}
		writeRows(offset, end, first, dst);
	}

	// The bytes [offset, end), from row `first` on, and the header's part of them.
	void writeRows(uint64_t offset, uint64_t end, uint64_t first, uint8_t *dst)
	{
		for (uint64_t y = first; y < mFormat.height && y * mLineBytes < end; y++) {
			const uint64_t rowStart = y * mLineBytes;
			const uint64_t from = std::max(offset, rowStart);
			const uint64_t to = std::min(end, rowStart + mLineBytes);
			if (from == rowStart && to == rowStart + mLineBytes && mPhases == 1) {
				makeRow(uint32_t(y), dst + (from - offset));
			} else if (mPixelBits % 8 == 0) {
				// Only the part asked for: a half-frame's half of a line costs half.
				makeRowPart(uint32_t(y), from - rowStart, to - rowStart,
				            dst + (from - offset));
			} else {
				if (mRow.empty()) // a line to cut packed pixels from, made at first need
					mRow.assign(size_t(mLineBytes + 16), 0);
				makeRow(uint32_t(y), mRow.data());
				std::memcpy(dst + (from - offset), mRow.data() + (from - rowStart),
				            size_t(to - from));
			}
		}
		uint32_t header[kFrameHeaderWords];
		if (offset >= kFrameHeaderBytes || !headerWords(header))
			return; // a piece past the header (a list's later entries) has none of it
		const auto *bytes = reinterpret_cast<const uint8_t *>(header);
		for (uint64_t b = offset; b < std::min(end, kFrameHeaderBytes); b++)
			dst[b - offset] = bytes[b];
	}

	// The row holding byte `offset`. Pieces of a list mostly follow each other: their row is
	// the last one or the next, found without a division.
	uint64_t rowOf(uint64_t offset)
	{
		uint64_t row = mLastRow;
		if (offset < row * mLineBytes || offset >= (row + 2) * mLineBytes)
			row = offset / mLineBytes;
		else if (offset >= (row + 1) * mLineBytes)
			row++;
		return mLastRow = row;
	}

	bool headerWords(uint32_t *w) const
	{
		if (FrameBytes(mFormat) < kFrameHeaderBytes)
			return false;
		const uint32_t words[kFrameHeaderWords] = {kFrameMagic,
		                                           mFrameID,
		                                           mFormat.width,
		                                           mFormat.height,
		                                           mFormat.bitsPerPixel,
		                                           mFormat.bytesPerPixel,
		                                           mFormat.formatCode,
		                                           uint32_t(FrameBytes(mFormat)),
		                                           mNode,
		                                           mSeed,
		                                           0,
		                                           0};
		std::memcpy(w, words, sizeof words);
		w[kFrameHeaderWords - 1] = headerCheck(w);
		return true;
	}

private:
	void chooseChannels()
	{
		const tComponentLayout layout = FrameComponents(mFormat);
		mChannels = layout.count;
		mChannelBits = layout.valueBits;
		mChannelStride = layout.slotBits;
	}

	uint64_t channelMax() const { return (uint64_t(1) << mChannelBits) - 1; }

	// mix64(t * 4 + k) for pixel position t and channel k below 4, one plane per channel:
	// the same for every frame, so kept per thread and made once (up to a bound; positions
	// beyond it are mixed anew).
	struct tSpread {
		std::vector<uint64_t> plane[4];
		uint64_t at(uint64_t t, uint32_t k) const
		{
			return t < plane[k].size() ? plane[k][size_t(t)] : mix64(t * 4 + k);
		}
	};
	static const tSpread &channelSpread(uint64_t pixels)
	{
		constexpr uint64_t kKept = uint64_t(1) << 18;
		thread_local tSpread spread;
		for (uint32_t k = 0; k < 4; k++)
			for (uint64_t t = spread.plane[k].size(); t < std::min(pixels, kKept); t++)
				spread.plane[k].push_back(mix64(t * 4 + k));
		return spread;
	}

	uint64_t frameKey() const
	{
		return (uint64_t(mFrameID) << 32 | mNode) ^ uint64_t(mSeed) * 0x9E3779B97F4A7C15ull;
	}

	// Pixels of whole bytes, each stored as a full little-endian word that the next one
	// overwrites past its own bytes (the stream's slack takes the last word's tail): one
	// store per pixel where a copy of the pixel's own length would be a call.
	void fillWhole(uint8_t *stream, uint32_t phase, uint64_t pixels, const tSpread &spread) const
	{
		const uint32_t bytes = mPixelBits / 8;
		const auto store = [&](uint64_t i, uint64_t pixel) {
			pixel = littleEndian(pixel);
			std::memcpy(stream + i * bytes, &pixel, sizeof pixel);
		};
		uint64_t i = 0;
		if (mChannels == 1 && mChannelBits >= 6) {
			// One deep channel, the common case: the ramp's 256 levels made once, the
			// noise bit below them, for the positions whose spread is kept.
			uint64_t level[256];
			for (uint64_t r = 0; r < 256; r++)
				level[r] = (r * channelMax() / 255u) & ~uint64_t(1);
			const uint64_t frame = frameKey(), shift = mFrameID + 37u * mSeed;
			const uint64_t kept = std::min<uint64_t>(phase + pixels, spread.plane[0].size());
			const uint64_t *plane = spread.plane[0].data();
			for (uint64_t t = phase; t < kept; t++, i++)
				store(i, level[(t + shift) & 255u] | (mix64(frame ^ plane[t]) & 1));
		}
		for (; i < pixels; i++)
			store(i, rampPixel(phase + i, spread));
	}

	static uint64_t littleEndian(uint64_t v)
	{
		if constexpr (std::endian::native == std::endian::big)
			return __builtin_bswap64(v);
		return v;
	}

	uint64_t rampPixel(uint64_t t, const tSpread &spread) const
	{
		uint64_t pixel = 0;
		const uint64_t frame = frameKey();
		for (uint32_t k = 0; k < mChannels; k++) {
			const uint64_t ramp = (t + mFrameID + 85u * k + 37u * mSeed) & 255u;
			uint64_t v = ramp * channelMax() / 255u;
			const uint64_t noise = mix64(frame ^ spread.at(t, k)) & 1;
			// Deep channels carry the noise in their lowest bit; shallow ones above
			// their value where the container leaves room.
			if (mChannelBits >= 6)
				v = (v & ~uint64_t(1)) | noise;
			else if (mChannels == 1 && mPixelBits > mChannelBits)
				v |= noise << mChannelBits;
			pixel |= v << (k * mChannelStride);
		}
		return pixel;
	}

	uint64_t solidPixel(bool white) const
	{
		uint64_t pixel = 0;
		for (uint32_t k = 0; white && k < mChannels; k++)
			pixel |= channelMax() << (k * mChannelStride);
		return pixel;
	}

	void layOutDigits()
	{
		uint32_t id = mFrameID;
		do {
			mDigits.insert(mDigits.begin(), uint8_t(id % 10));
			id /= 10;
		} while (id);
		mUnit = std::clamp(std::min(mFormat.height / 16, mFormat.width / 64), 1u, 8u);
		mBoxWidth = (uint32_t(mDigits.size()) * 6 + 1) * mUnit;
		mBoxHeight = 9 * mUnit;
		mBoxX = mUnit;
		mBoxY =
		    mFormat.height > mBoxHeight + mUnit ? mFormat.height - mBoxHeight - mUnit : 0;
		layOutRuns();
		mWhite = solidPixel(true);
		mBlack = solidPixel(false);
		if (mPixelBits % 8 == 0) {
			// Word stores as in fillWhole, into runs with a word of slack.
			const uint32_t bytes = mPixelBits / 8;
			const uint64_t white = littleEndian(mWhite), black = littleEndian(mBlack);
			std::vector<uint8_t> whiteRun(size_t(mBoxWidth) * bytes + sizeof white),
			    blackRun(whiteRun.size());
			for (uint32_t x = 0; x < mBoxWidth; x++) {
				std::memcpy(&whiteRun[size_t(x) * bytes], &white, sizeof white);
				std::memcpy(&blackRun[size_t(x) * bytes], &black, sizeof black);
			}
			// Each row of cells whole, so that a line of the box is one copy.
			mBoxRowBytes = size_t(mBoxWidth) * bytes;
			mBoxRows.resize(9 * mBoxRowBytes);
			for (uint32_t cy = 0; cy < 9; cy++)
				for (const tRun &r : mRuns[cy])
					std::memcpy(&mBoxRows[cy * mBoxRowBytes + size_t(r.start) * bytes],
					            (r.on ? whiteRun : blackRun).data(),
					            size_t(r.length) * bytes);
		}
	}

	// The lit cells of row cy of the box, cell cx in bit cx: a margin cell, then per digit five
	// glyph columns (the glyph's highest bit leftmost) and a gap.
	uint64_t litCells(uint32_t cy) const
	{
		if (cy < 1 || cy > 7)
			return 0;
		uint64_t cells = 0;
		for (size_t d = 0; d < mDigits.size(); d++) {
			const uint32_t glyph = kGlyphs[mDigits[d]][cy - 1];
			for (uint32_t column = 0; column < 5; column++)
				cells |= uint64_t(glyph >> (4 - column) & 1) << (1 + 6 * d + column);
		}
		return cells;
	}

	// The box's rows of cells as runs of equal pixels, laid out once per picture.
	void layOutRuns()
	{
		const uint32_t cells = mBoxWidth / mUnit;
		static_assert(kMostCells <= 64, "a row of cells is one word");
		for (uint32_t cy = 0; cy < 9; cy++) {
			tRunRow &runs = mRuns[cy];
			const uint64_t lit = litCells(cy);
			for (uint32_t cx = 0; cx < cells;) {
				const bool on = lit >> cx & 1;
				// The next cell that differs: the lowest set bit of the cells that do (64
				// for none, cut to the row).
				const uint32_t length = std::min<uint32_t>(
				    uint32_t(std::countr_zero((on ? ~lit : lit) >> cx)), cells - cx);
				runs.run[runs.count++] = {cx * mUnit, length * mUnit, on};
				cx += length;
			}
		}
	}

	// The box's runs of row y, each cut to the line; fn(x, pixels, on).
	template <typename F> void boxRuns(uint32_t y, F fn) const
	{
		if (y < mBoxY || y >= mBoxY + mBoxHeight)
			return;
		const uint64_t linePixels = mLineBytes * 8 / mPixelBits;
		for (const tRun &r : mRuns[(y - mBoxY) / mUnit]) {
			const uint32_t x = mBoxX + r.start;
			if (x >= linePixels)
				break;
			fn(x, uint32_t(std::min<uint64_t>(r.length, linePixels - x)), r.on);
		}
	}

	const uint8_t *streamRow(uint32_t y) const
	{
		const uint32_t p = mPhases == 1 ? 0 : y % mPhases;
		return &mStreams[size_t(p * mStreamBytes + uint64_t(y - p) * mPixelBits / 8)];
	}

	void makeRow(uint32_t y, uint8_t *out)
	{
		if (mPixelBits % 8 == 0) {
			makeRowPart(y, 0, mLineBytes, out);
			return;
		}
		std::memcpy(out, streamRow(y), size_t(mLineBytes));
		boxRuns(y, [&](uint32_t x, uint32_t run, bool on) {
			for (uint32_t i = 0; i < run; i++)
				putBits(out, uint64_t(x + i) * mPixelBits, mPixelBits, on ? mWhite : mBlack);
		});
	}

	// Bytes [from, to) of row y, for pixels of whole bytes.
	void makeRowPart(uint32_t y, uint64_t from, uint64_t to, uint8_t *out)
	{
		const bool inBox = y >= mBoxY && y < mBoxY + mBoxHeight;
		// A line of the box is written over: its stores stay ordinary.
		copyBytes(out, streamRow(y) + from, size_t(to - from), mStreaming && !inBox);
		if (!inBox)
			return;
		// The box's line, cut to the line and to the part asked for.
		const uint64_t bytes = mPixelBits / 8, boxStart = uint64_t(mBoxX) * bytes;
		const uint64_t boxEnd = std::min<uint64_t>(boxStart + mBoxRowBytes, mLineBytes);
		const uint64_t lo = std::max(from, boxStart), hi = std::min(to, boxEnd);
		if (lo < hi)
			std::memcpy(out + (lo - from),
			            &mBoxRows[size_t((y - mBoxY) / mUnit) * mBoxRowBytes + (lo - boxStart)],
			            size_t(hi - lo));
	}

	tFrameFormat mFormat;
	uint32_t mFrameID, mNode, mSeed;
	uint64_t mLineBytes = 0;
	uint64_t mLastRow = 0; // where the last write began
	bool mStreaming = false;
	uint32_t mPixelBits = 0, mChannels = 1, mChannelBits = 0, mChannelStride = 0, mPhases = 1;
	uint64_t mStreamBytes = 0;
	std::vector<uint8_t> mStreams, mRow;
	std::vector<uint8_t> mBoxRows; // the box's nine rows of cells, for pixels of whole bytes
	size_t mBoxRowBytes = 0;
	std::vector<uint8_t> mDigits;
	struct tRun {
		uint32_t start, length; // pixels from the box's left edge
		bool on;
	};
	// A row of cells has at most one run per cell: ten digits of six cells and the margin.
	static constexpr uint32_t kMostCells = 10 * 6 + 1;
	struct tRunRow {
		tRun run[kMostCells];
		uint32_t count = 0;
		const tRun *begin() const { return run; }
		const tRun *end() const { return run + count; }
	};
	tRunRow mRuns[9];
	uint32_t mUnit = 1, mBoxWidth = 0, mBoxHeight = 0, mBoxX = 0, mBoxY = 0;
	uint64_t mWhite = 0, mBlack = 0;
};

} // namespace

tComponentLayout FrameComponents(const tFrameFormat &f)
{
	const uint32_t bits = f.bitsPerPixel;
	const uint32_t pixelBits = f.bytesPerPixel ? 8 * f.bytesPerPixel : bits;
	uint32_t count = 1;
	if (bits > 16 && bits % 3 == 0)
		count = 3;
	else if (bits > 16 && bits % 4 == 0)
		count = 4;
	const uint32_t valueBits = std::min({bits / count, pixelBits / count, 32u});
	// Components sit in whole bytes where the container has room, else bit after bit.
	uint32_t slotBits = pixelBits / count / 8 * 8;
	if (slotBits < valueBits)
		slotBits = valueBits;
	if (count == 1)
		slotBits = pixelBits;
	return tComponentLayout{count, valueBits, slotBits, pixelBits};
}

uint64_t FrameLineBytes(const tFrameFormat &f)
{
	if (!f.width || !f.height || !f.bitsPerPixel || f.bitsPerPixel > 64 || f.bytesPerPixel > 8)
		return 0;
	return f.bytesPerPixel ? uint64_t(f.bytesPerPixel) * f.width
	                       : uint64_t(f.bitsPerPixel) * f.width / 8;
}

uint64_t FrameBytes(const tFrameFormat &f)
{
	return FrameLineBytes(f) * f.height;
}

void MakeFrame(const tFrameFormat &format, uint32_t frameID, uint32_t node, uint64_t offset,
               uint64_t length, uint8_t *dst, uint32_t seed)
{
	cPicture picture(format, frameID, node, seed);
	if (picture.valid())
		picture.write(offset, length, dst);
}

void MakeFramePieces(const tFrameFormat &format, uint32_t frameID, uint32_t node, uint32_t seed,
                     const tFramePiece *pieces, uint64_t count, bool pastCaches)
{
	cPicture picture(format, frameID, node, seed);
	if (!picture.valid())
		return;
	picture.stream(pastCaches);
	for (uint64_t i = 0; i < count; i++)
		picture.write(pieces[i].offset, pieces[i].length, pieces[i].dst);
	endStreaming(pastCaches);
}

int CheckFrame(const void *frame, uint64_t bytes, tFrameIdentity *identity)
{
	if (!frame || bytes < kFrameHeaderBytes)
		return EINVAL;
	const auto *p = static_cast<const uint8_t *>(frame);
	uint32_t w[kFrameHeaderWords];
	std::memcpy(w, p, sizeof w);
	if (w[0] != kFrameMagic || w[kFrameHeaderWords - 1] != headerCheck(w) ||
	    w[7] != uint32_t(bytes))
		return EILSEQ;
	const tFrameFormat format{w[2], w[3], w[4], w[5], w[6]};
	if (FrameBytes(format) != bytes)
		return EILSEQ;
	cPicture picture(format, w[1], w[8], w[9]);
	std::vector<uint8_t> expected(size_t(std::min<uint64_t>(bytes, 1u << 16)));
	for (uint64_t at = 0; at < bytes; at += expected.size()) {
		const uint64_t n = std::min<uint64_t>(expected.size(), bytes - at);
		picture.write(at, n, expected.data());
		if (std::memcmp(expected.data(), p + at, size_t(n)) != 0)
			return EILSEQ;
	}
	if (identity)
		*identity = tFrameIdentity{w[1], w[8], format, w[9]};
	return 0;
}

} // namespace ZTsim
