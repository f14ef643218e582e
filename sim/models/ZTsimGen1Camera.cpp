// The camera on a simulated first-generation board and the board's own view of the window it
// captures: ACPL clocks of its pixels per clock, ALPF lines, inside the camera's image, with the
// CTAB tables loaded. A DMA record that disagrees gets a DMA error instead of a frame.
#include "sim/models/ZTsimGen1.h"

namespace ZTsim::gen1
{

namespace
{

constexpr uint32_t kCON10 = 10, kCON18 = 18;
constexpr uint32_t kFieldMask = 0x1FFFF; // ACPL, ALPF
constexpr uint32_t kFieldZero = 0x20000; // what a field of 0 counts
constexpr uint32_t kBothTables = 3;
constexpr uint32_t kInterlaced = 2; // the FORMAT whose frames are two fields

// Pixels per clock of the FORMAT codes the boards know (0 for the board-dependent code 8); the
// codes beyond are no format of these boards and move one pixel per clock.
constexpr uint8_t kPixelsPerClock[32] = {1, 2, 1, 2, 2, 4, 4, 4, 0,  4, 4, 4, 4, 8, 1, 2,
                                         2, 4, 2, 1, 8, 2, 4, 8, 10, 5, 1, 1, 1, 1, 1, 1};

struct tPreset {
	uint32_t width, height, bits;
};
constexpr tPreset kDefaults[4] = {{0, 0, 0}, {640, 480, 8}, {1024, 768, 10}, {1280, 1024, 12}};

const char *const kRefusalNames[kRefusalKinds] = {"none", "width", "lines", "camera", "CTAB"};

uint32_t pixelsPerClock(cRegisterContext &c, uint32_t format)
{
	if (format == 8)
		return c.boardType() == kPilarDIF ? 2 : 3;
	return kPixelsPerClock[format & 31];
}

uint32_t field(uint32_t word)
{
	const uint32_t value = word & kFieldMask;
	return value ? value : kFieldZero;
}

} // namespace

void camera(cRegisterContext &c, uint32_t &width, uint32_t &height, uint32_t &bits)
{
	const tNodeState &s = state(c);
	const tPreset &d = kDefaults[c.boardType() & 3];
	width = s.camWidth ? s.camWidth : d.width;
	height = s.camHeight ? s.camHeight : d.height;
	bits = s.camBits ? s.camBits : d.bits;
}

tRefusal captureRefusal(cRegisterContext &c, const tZTbufferSetup &setup)
{
	const uint32_t con10 = c.reg(kCON10);
	const uint32_t format = (con10 >> 17) & 31, source = (con10 >> 22) & 15;
	const uint64_t width = uint64_t(field(con10)) * pixelsPerClock(c, format);
	uint64_t lines = field(c.reg(kCON18));
	if (format == kInterlaced && source <= 1)
		lines *= 2;
	uint32_t camWidth, camHeight, camBits;
	camera(c, camWidth, camHeight, camBits);
	if (width != setup.hSize)
		return kRefusedWidth;
	if (lines != setup.vSize)
		return kRefusedLines;
	if (uint64_t(setup.hOffset) + setup.hSize > camWidth ||
	    uint64_t(setup.vOffset) + setup.vSize > camHeight)
		return kRefusedCamera;
	if (state(c).ctabLoaded != kBothTables)
		return kRefusedCtab;
	return kRefusedNone;
}

} // namespace ZTsim::gen1

using namespace ZTsim;
using namespace ZTsim::gen1;

extern "C" {

int ZTSimGen1SetCamera(unsigned node, uint32_t width, uint32_t height, uint32_t bits,
                       uint64_t periodNs)
{
	if (width == 0 || height == 0 || bits == 0 || bits > 16)
		return EINVAL;
	const int e = onGen1Node(node, [&](cRegisterContext &c) {
		tNodeState &s = state(c);
		s.camWidth = width;
		s.camHeight = height;
		s.camBits = bits;
		return 0;
	});
	return e ? e : ZTSimSetFramePeriod(node, periodNs);
}

int ZTSimGen1GetCamera(unsigned node, uint32_t *width, uint32_t *height, uint32_t *bits)
{
	if (!width || !height || !bits)
		return EINVAL;
	return onGen1Node(node, [&](cRegisterContext &c) {
		camera(c, *width, *height, *bits);
		return 0;
	});
}

const char *ZTSimGen1LastRefusal(unsigned node)
{
	uint32_t refusal = kRefusedNone;
	if (onGen1Node(node, [&](cRegisterContext &c) {
		    refusal = state(c).refusal;
		    return 0;
	    }) != 0)
		return nullptr;
	return refusal < kRefusalKinds ? kRefusalNames[refusal] : nullptr;
}

} // extern "C"
