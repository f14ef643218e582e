// The image stream of a simulated CoaXPress camera, shaped by its own Width, Height,
// PixelFormat and DeviceTapGeometry registers, and the board's capture of it: a frame reaches
// the buffers only when the acquisition engine runs and its window and the DMA record agree
// with what the camera sends; a disagreement is a DMA error, never a cut or padded frame.
#include "ZTsim.h"

#include "sim/ZTsimDriver.h"
#include "sim/models/ZTsimCXP.h"

#include <iterator>

namespace ZTsim::cxp
{

namespace
{

// The camera's own registers, where its bootstrap pointers lead.
constexpr uint32_t kRegWidth = kPointerTargets + 0x00, kRegHeight = kPointerTargets + 0x04,
                   kRegPixelFormat = kPointerTargets + 0x14,
                   kRegTapGeometry = kPointerTargets + 0x18;

// Board registers of the engines, the window they cut and the interrupts of a frame.
constexpr uint32_t kRegAErunLevel = 580, kRegBMrunLevel = 486, kRunLevelBits = 0xF, kRun = 1;
constexpr uint32_t kRegStreamSel = 583, kUseSynthetic = 1u << 31;
constexpr uint32_t kRegXdim = 597, kRegXdimExt = 598, kRegYdim = 593, kRegYdimExt = 594;
constexpr uint32_t kRegStreamControl = 428, kPackPixels = 1u << 1;
constexpr uint32_t kRegIntMask = 548, kEOFmask = 1u << 0;
constexpr uint32_t kRegEnable = 490, kEnintAll = 1u << 8;

// Bits per pixel on the link by pixel-format code: CoaXPress 1.x codes and PFNC codes. A
// format not listed is one the board's decoder cannot lay out.
struct tPixelFormat {
	uint32_t code, bits;
};
// clang-format off
constexpr tPixelFormat kFormats[] = {
    // CoaXPress 1.x: mono, RGB, RGBa (Bayer below)
    {0x0101, 8}, {0x0102, 10}, {0x0103, 12}, {0x0104, 14}, {0x0106, 16},
    {0x0401, 24}, {0x0402, 30}, {0x0403, 36}, {0x0405, 48},
    {0x0501, 32}, {0x0502, 40}, {0x0503, 48}, {0x0504, 56}, {0x0505, 64},
    // PFNC
    {0x01080001, 8}, {0x01100003, 10}, {0x01100005, 12}, {0x01100025, 14}, {0x01100007, 16},
    {0x010A0046, 10}, {0x010C0047, 12},
    {0x01080008, 8}, {0x01080009, 8}, {0x0108000A, 8}, {0x0108000B, 8},
    {0x0110000C, 10}, {0x0110000D, 10}, {0x0110000E, 10}, {0x0110000F, 10},
    {0x01100010, 12}, {0x01100011, 12}, {0x01100012, 12}, {0x01100013, 12},
    {0x02180014, 24}, {0x02180015, 24}, {0x02200016, 32}, {0x02200017, 32},
};
// clang-format on

uint32_t streamBits(uint32_t code)
{
	// CoaXPress 1.x Bayer: 0x03 p d, pattern p 1 to 4, depth d 1 (8), 2 (10), 3 (12), 5 (16).
	if ((code & 0xFF00) == 0x0300 && code <= 0xFFFF) {
		const uint32_t pattern = (code >> 4) & 0xF, depth = code & 0xF;
		constexpr uint32_t kDepths[] = {0, 8, 10, 12, 0, 16};
		return pattern >= 1 && pattern <= 4 && depth < std::size(kDepths) ? kDepths[depth]
		                                                                  : 0;
	}
	for (const tPixelFormat &f : kFormats)
		if (f.code == code)
			return f.bits;
	return 0;
}

// The engine's tap-geometry format a camera's DeviceTapGeometry needs; 0 for none.
uint32_t formatForGeometry(uint32_t geometry)
{
	switch (geometry) {
	case 0:
		return 1; // 1X-1Y
	case 0x41:
		return 9; // 1X-2YE
	default:
		return 0;
	}
}

enum tRefusal : uint32_t {
	kRefusedNone,
	kStopped,
	kNoCamera,
	kLinkDown,
	kWindow,
	kWidth,
	kHeight,
	kPixelFormat,
	kPacking,
	kTapGeometry,
	kRefusalKinds
};
const char *const kRefusalNames[kRefusalKinds] = {
    "none",  "stopped", "no camera",    "link down", "window",
    "width", "height",  "pixel format", "packing",   "tap geometry"};

constexpr uint32_t kModelRefusal = 1; // node model word: why the last due frame was refused

uint32_t field24(uint32_t low, uint32_t ext, uint32_t shift)
{
	return ((low >> shift) & 0xFFFF) | (((ext >> shift) & 0xFF) << 16);
}

uint32_t verdict(cRegisterContext &c, const tZTbufferSetup &s)
{
	if (!c.startAdvised() || (c.reg(kRegAErunLevel) & kRunLevelBits) != kRun ||
	    (c.reg(kRegBMrunLevel) & kRunLevelBits) != kRun)
		return kStopped;
	// The window the engine cuts, in 16-byte units and lines, is what the record describes.
	const uint64_t lineBytes = s.bytesPerPixel ? uint64_t(s.bytesPerPixel) * s.hSize
	                                           : uint64_t(s.bitsPerPixel) * s.hSize / 8;
	const uint64_t offsetBytes = s.bytesPerPixel ? uint64_t(s.bytesPerPixel) * s.hOffset
	                                             : uint64_t(s.bitsPerPixel) * s.hOffset / 8;
	const uint32_t xd = c.reg(kRegXdim), xe = c.reg(kRegXdimExt);
	const uint32_t yd = c.reg(kRegYdim), ye = c.reg(kRegYdimExt);
	if (uint64_t(field24(xd, xe, 0)) * 16 != lineBytes ||
	    uint64_t(field24(xd, xe, 16)) * 16 != offsetBytes || field24(yd, ye, 0) != s.vSize ||
	    field24(yd, ye, 16) != s.vOffset)
		return kWindow;
	// The synthetic picture needs no camera.
	if (c.reg(kRegStreamSel) & kUseSynthetic)
		return kRefusedNone;

	// The camera whose master connection sits on the host link of the frame grabber's number.
	tArea *a = area(c);
	const uint32_t hostLink = c.fgNumber();
	if (!a || hostLink >= boardLinks(c.boardType()) || !a->links[hostLink].camera ||
	    a->links[hostLink].connection != 0)
		return kNoCamera;
	linkUpdate(c, *a);
	if (!linkAligned(c, *a, hostLink))
		return kLinkDown;
	const tCamera &cam = a->cameras[a->links[hostLink].camera - 1];
	const uint32_t bits = streamBits(cameraReg(cam, kRegPixelFormat));
	if (bits == 0 || bits != s.bitsPerPixel)
		return kPixelFormat;
	if (bits % 8 && (s.bytesPerPixel == 0) != ((c.reg(kRegStreamControl) & kPackPixels) != 0))
		return kPacking;
	if (uint64_t(s.hOffset) + s.hSize > cameraReg(cam, kRegWidth))
		return kWidth;
	if (uint64_t(s.vOffset) + s.vSize > cameraReg(cam, kRegHeight))
		return kHeight;
	const uint32_t format = formatForGeometry(cameraReg(cam, kRegTapGeometry));
	if (format == 0 || format != s.formatCode)
		return kTapGeometry;
	return kRefusedNone;
}

} // namespace

cRegisterModel::tFrameGate streamGate(cRegisterContext &c, const tZTbufferSetup &s)
{
	const uint32_t why = verdict(c, s);
	c.modelWords()[kModelRefusal] = why;
	switch (why) {
	case kRefusedNone:
		return cRegisterModel::kCapture;
	case kStopped:
	case kNoCamera:
	case kLinkDown:
		return cRegisterModel::kNoFrame; // nothing arrives to be taken
	default:
		return cRegisterModel::kDMAError;
	}
}

bool streamInterrupt(cRegisterContext &c)
{
	return (c.reg(kRegIntMask) & kEOFmask) && (c.reg(kRegEnable) & kEnintAll);
}

} // namespace ZTsim::cxp

using namespace ZTsim;
using namespace ZTsim::cxp;

extern "C" const char *ZTSimCXPLastRefusal(unsigned node)
{
	uint32_t refusal = kRefusalKinds;
	onZentrelNode(node, [&](tHeader &h, tNode &) {
		cRegisterContext c(h, node);
		if (area(c))
			refusal = c.modelWords()[kModelRefusal];
		return 0;
	});
	return refusal < kRefusalKinds ? kRefusalNames[refusal] : nullptr;
}
