// Frames: the format table, the conversion of each format and the records a window refuses.
#include "PictoraFixture.h"

#include <cstring>

namespace
{

TEST(PictoraFormats, BytesPerPixelOfEachCode)
{
	struct Row {
		PTFormat format;
		uint32_t bytes;
	} rows[] = {
	    {8, 1},  {10, 2}, {12, 2}, {14, 2}, {16, 2}, {24, 3}, {30, 4}, {32, 4}, {94, 4},
	    {36, 6}, {42, 6}, {48, 6}, {0, 0},  {1, 0},  {9, 0},  {11, 0}, {40, 0}, {-8, 0},
	};
	for (const Row &r : rows)
		EXPECT_EQ(PTFormatBytesPerPixel(r.format), r.bytes) << "format " << r.format;
}

std::vector<uint8_t> words16(std::initializer_list<uint16_t> values)
{
	std::vector<uint8_t> bytes(values.size() * 2);
	std::memcpy(bytes.data(), values.begin(), bytes.size());
	return bytes;
}

std::vector<uint8_t> words32(std::initializer_list<uint32_t> values)
{
	std::vector<uint8_t> bytes(values.size() * 4);
	std::memcpy(bytes.data(), values.begin(), bytes.size());
	return bytes;
}

// Two pixels of each format and the RGB picture they must give.
struct Conversion {
	const char *name;
	PTFormat format;
	std::vector<uint8_t> pixels;
	std::vector<uint8_t> rgb;
};

const Conversion kConversions[] = {
    {"gray8", 8, {0x00, 0xC8}, {0, 0, 0, 200, 200, 200}},
    {"gray10", 10, words16({0x3FF, 0x155}), {255, 255, 255, 0x55, 0x55, 0x55}},
    {"gray12", 12, words16({0xFFF, 0x8A5}), {255, 255, 255, 0x8A, 0x8A, 0x8A}},
    // Bits above the depth are no part of the sample.
    {"gray12 stray bits", 12, words16({0xF123, 0x1000}), {0x12, 0x12, 0x12, 0, 0, 0}},
    {"gray14", 14, words16({0x3FFF, 0x1234}), {255, 255, 255, 0x48, 0x48, 0x48}},
    {"gray16", 16, words16({0xFFFF, 0xABCD}), {255, 255, 255, 0xAB, 0xAB, 0xAB}},
    {"color24", 24, {10, 20, 30, 40, 50, 60}, {10, 20, 30, 40, 50, 60}},
    // The same word in both 10-10-10 orders: red lowest for 30, highest for 94.
    {"color30", 30, words32({0x3FF80004, 0x000FFC00}), {1, 128, 255, 0, 255, 0}},
    {"hi color30", 94, words32({0x3FF80004, 0x000FFC00}), {255, 128, 1, 0, 255, 0}},
    {"color32", 32, {1, 2, 3, 99, 4, 5, 6, 77}, {1, 2, 3, 4, 5, 6}},
    {"color36", 36, words16({0xFFF, 0x800, 0x010, 0xF000, 0x0FF, 0x001}), {255, 128, 1, 0, 15, 0}},
    {"color42", 42, words16({0x3FFF, 0x2000, 0x0040, 0, 0x3FFF, 0}), {255, 128, 1, 0, 255, 0}},
    {"color48", 48, words16({0xFFFF, 0x8000, 0x0100, 0x00FF, 0, 0xFF00}), {255, 128, 1, 0, 0, 255}},
};

using PictoraFrames = PictoraDisplay;

TEST_F(PictoraFrames, ConvertsEachFormatFromTheBufferItWasGiven)
{
	for (const Conversion &c : kConversions) {
		SCOPED_TRACE(c.name);
		DumpLine line = drawAndWait(c.pixels.data(), 2, 1, c.format);
		EXPECT_EQ(line.buffer, reinterpret_cast<uintptr_t>(c.pixels.data()));
		EXPECT_EQ(line.width, 2u);
		EXPECT_EQ(line.height, 1u);
		EXPECT_EQ(line.format, c.format);
		std::string stem =
		    "window" + std::to_string(line.window) + "-frame" + std::to_string(line.frame);
		EXPECT_EQ(readDumpFile(stem + ".raw"), c.pixels);
		std::vector<uint8_t> ppm = readDumpFile(stem + ".ppm");
		const std::string header = "P6\n2 1\n255\n";
		ASSERT_EQ(ppm.size(), header.size() + 6);
		EXPECT_EQ(std::string(ppm.begin(), ppm.begin() + header.size()), header);
		EXPECT_EQ(std::vector<uint8_t>(ppm.begin() + header.size(), ppm.end()), c.rgb);
	}
}

TEST_F(PictoraFrames, EachDrawnFrameGetsItsOwnNumberAndLine)
{
	std::vector<uint8_t> a(4 * 3, 7), b(4 * 3 * 2, 9);
	DumpLine first = drawAndWait(a.data(), 4, 3, PT_FMT_GRAY8);
	DumpLine second = drawAndWait(b.data(), 4, 3, PT_FMT_GRAY16);
	EXPECT_EQ(first.frame, 1u);
	EXPECT_EQ(second.frame, 2u);
	EXPECT_EQ(second.buffer, reinterpret_cast<uintptr_t>(b.data()));
	EXPECT_EQ(dumpLines(first.window).size(), 2u);
	EXPECT_EQ(windowState(window).framesDrawn, 2u);
}

TEST_F(PictoraFrames, RefusesRecordsItCannotDraw)
{
	static const uint8_t pixel[8] = {};
	struct Row {
		const char *name;
		PTRawImage image;
		PTRC rc;
	} rows[] = {
	    {"null buffer", {nullptr, 1, 1, 8, nullptr}, PT_ERR_BAD_FRAME},
	    {"no width", {pixel, 0, 1, 8, nullptr}, PT_ERR_BAD_FRAME},
	    {"no height", {pixel, 1, 0, 8, nullptr}, PT_ERR_BAD_FRAME},
	    {"format 0", {pixel, 1, 1, 0, nullptr}, PT_ERR_BAD_FRAME},
	    {"format 11", {pixel, 1, 1, 11, nullptr}, PT_ERR_BAD_FRAME},
	    {"format 95", {pixel, 1, 1, 95, nullptr}, PT_ERR_BAD_FRAME},
	    {"line too long", {pixel, (1u << 20) + 1, 1, 8, nullptr}, PT_ERR_BAD_FRAME},
	    // The product would wrap to a small size in 64 bits if it were not bounded first.
	    {"sides wrap",
	     {pixel, uint64_t(1) << 32, uint64_t(1) << 32, 8, nullptr},
	     PT_ERR_BAD_FRAME},
	    {"too many pixels", {pixel, 1u << 15, (1u << 13) + 1, 8, nullptr}, PT_ERR_BAD_FRAME},
	};
	for (const Row &r : rows)
		EXPECT_EQ(PTWindowSetNextFrame(window, &r.image), r.rc) << r.name;
	EXPECT_EQ(PTWindowSetNextFrame(window, nullptr), PT_ERR_INVALID_ARG);
	PictoraTestWindowState state = windowState(window);
	EXPECT_EQ(state.framesDrawn, 0u);
	EXPECT_TRUE(dumpLines(state.number).empty());
}

} // namespace

#include <sys/mman.h>

#include <cstdlib>

namespace
{

// A buffer of its own mapping, so that reading it after it is freed faults at once.
struct MappedFrame {
	static constexpr uint64_t kSide = 1024;
	static constexpr size_t kBytes = kSide * kSide;
	void *bytes =
	    mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	explicit MappedFrame(uint8_t value) { std::memset(bytes, value, kBytes); }
	~MappedFrame() { munmap(bytes, kBytes); }
};

// The owner of a frame frees it as soon as the next frame is set: a draw still reading the
// previous buffer then would read unmapped memory.
TEST(PictoraFrameOwnership, PreviousBufferIsNotReadOnceTheNextIsSet)
{
	// No dump for this window: a megabyte a frame.
	const std::string folder = dumpFolder();
	unsetenv(PICTORA_DUMP_ENV);
	PTApp app = nullptr;
	PTWindow window = nullptr;
	ASSERT_EQ(PTAppCreate(0, nullptr, &app), PT_OK);
	ASSERT_EQ(PTWindowCreate(app, &window, nullptr), PT_OK);
	setenv(PICTORA_DUMP_ENV, folder.c_str(), 1);

	std::unique_ptr<MappedFrame> shown;
	for (int i = 0; i < 200; ++i) {
		auto next = std::make_unique<MappedFrame>(uint8_t(i));
		ASSERT_NE(next->bytes, MAP_FAILED);
		PTRawImage image{next->bytes, MappedFrame::kSide, MappedFrame::kSide, PT_FMT_GRAY8,
		                 nullptr};
		ASSERT_EQ(PTWindowSetNextFrame(window, &image), PT_OK);
		shown = std::move(next); // unmaps the previous frame
	}
	EXPECT_GT(windowState(window).framesDrawn, 0u);
	EXPECT_EQ(PTAppDestroy(app), PT_OK);
}

} // namespace
