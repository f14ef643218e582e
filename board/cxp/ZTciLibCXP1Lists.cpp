// Camera register lists of a camera file and the camera's answers to automatic camera-file
// values: pixel format (through CXPToPFNC), width, height and tap geometry.
#include "board/cxp/ZTciLibCXP1.h"

#include "board/core/ZTciLibBasePriv.h"
#include "board/cxp/ZTciCXPtoPFNC.h"

namespace
{

// List addresses that stand for something else than a register.
constexpr tCIU32 kPause = 0xDEADDEADu, kAutoStart = 0xCEADCEADu, kAutoStop = 0xBEADBEADu;
// Bootstrap rows of the pointer registers the lists and the queries use.
constexpr tCIU32 kRowHeight = 15, kRowAcqStart = 17, kRowAcqStop = 18, kRowPixelFormat = 19;

// A pause of `ms` milliseconds, its whole seconds capped at 10 as the base delay does.
void pauseMs(tCIU32 ms)
{
	const uint64_t us = uint64_t(ms) * 1000u;
	const uint64_t seconds = us / 1000000u > 10 ? 10 : us / 1000000u;
	cZTVFG::DoDelay(unsigned(seconds * 1000000u + us % 1000000u));
}

} // namespace

const tCXPtapGeometry cZTVFGCXP1::CXPTapGeometries[3] = {
    {"1X-1Y", 0x00},
    {"1X-1Y2", 0x04},
    {"1X-2YE", 0x41},
};

tCIRC cZTVFGCXP1::CXPwriteRegList(tCIU32 link, tCIU32 count, tCIU32 *pairs)
{
	CXPverbose("cZTVFGCXP1::CXPwriteRegList(VERB): writing %d with %u regs", int(link), count);
	const int32_t n = int32_t(count); // a count with the top bit set plays nothing
	if (n > 0 && !pairs) {
		CXPerror("cZTVFGCXP1::CXPwriteRegList(ERR:): null pairs for %d regs", n);
		return mLastStatus = kCIEnullArg;
	}
	for (int32_t i = 0; i < n; ++i) {
		if (usualInit == 0) {
			CXPlog("cZTVFGCXP1::CXPwriteRegList: 0 usualInit so ignore %d CXP reg", n);
			return mLastStatus = kCIEfailureErr;
		}
		const tCIU32 address = pairs[2 * i], value = pairs[2 * i + 1];
		switch (address) {
		case 0:
			break;
		case kPause:
			CXPlog("cZTVFGCXP1::CXPwriteRegList: delay %d mSec", int(value));
			pauseMs(value);
			break;
		case kAutoStart:
			CXPlog("cZTVFGCXP1::CXPwriteRegList: camera AutoStart");
			CXPwriteBootAddr(link, kRowAcqStart, value);
			break;
		case kAutoStop:
			CXPlog("cZTVFGCXP1::CXPwriteRegList: camera AutoStop");
			CXPwriteBootAddr(link, kRowAcqStop, value);
			break;
		default:
			// A failing write has logged itself; the list goes on.
			CXPwriteReg(link, address, value);
			if (IntOption(kZTioCXPioDelay) > 0)
				pauseMs(tCIU32(IntOption(kZTioCXPioDelay)));
			break;
		}
	}
	return kCIEnoErr;
}

tCIRC cZTVFGCXP1::CXPautoInquire(tCIU32 link, tCIU32 query, tCIU32 *result)
{
	if (!result) {
		CXPerror("cZTVFGCXP1::CXPautoInquire(ERR:): null arg");
		return mLastStatus = kCIEnullArg;
	}
	tCIU32 row = 0;
	switch (query) {
	case kCIcamFile_bitsPerPix:
		row = kRowPixelFormat;
		break;
	case kCIcamFile_packed:
	case kCIcamFile_hROIoffset:
	case kCIcamFile_vROIoffset:
		*result = 0;
		return kCIEnoErr;
	case kCIcamFile_hROIsize:
		row = kCXPbrWidthAddress;
		break;
	case kCIcamFile_vROIsize:
		row = kRowHeight;
		break;
	case kCIcamFile_format:
		row = kCXPbrDeviceTapGeometryAddress;
		break;
	case kCIcamFile_acqTimeout:
		CXPerror("cZTVFGCXP1::CXPautoInquire(ERR:): do not support %d", int(query));
		return mLastStatus = kCIEnotSupported;
	default:
		CXPerror("cZTVFGCXP1::CXPautoInquire(ERR:): do not know %d", int(query));
		return mLastStatus = kCIErangeErr;
	}
	CXPverbose("cZTVFGCXP1::CXPautoInquire(VERB): reading %d from %u", int(link), row);
	tCIU32 value = 0;
	if (tCIRC rc = CXPreadBootAddr(link, row, &value)) {
		CXPerror("cZTVFGCXP1::CXPautoInquire(ERR:): cannot read %s (0x%08X)",
		         CXPBootRegs[row].name, CXPBootRegs[row].address);
		return mLastStatus = rc;
	}
	switch (query) {
	case kCIcamFile_bitsPerPix:
		return PixelFormatDepth(value, result);
	case kCIcamFile_hROIsize:
		*result = value;
		CXPlog("cZTVFGCXP1::CXPautoInquire: hROIsize = %u", value);
		return kCIEnoErr;
	case kCIcamFile_vROIsize:
		*result = value;
		CXPlog("cZTVFGCXP1::CXPautoInquire: vROIsize = %u", value);
		return kCIEnoErr;
	default:
		break;
	}
	// The answers are the engine's format codes of the same names.
	if (value == CXPTapGeometries[0].code || value == CXPTapGeometries[2].code) {
		const tCXPtapGeometry &g = CXPTapGeometries[value == CXPTapGeometries[0].code ? 0 : 2];
		*result = value == CXPTapGeometries[0].code ? 1 : 9;
		CXPlog("cZTVFGCXP1::CXPautoInquire: tap geometry = %s", g.name);
		return kCIEnoErr;
	}
	if (value == CXPTapGeometries[1].code)
		CXPerror("cZTVFGCXP1::CXPautoInquire(ERR:): unsupported tap geometry %s",
		         CXPTapGeometries[1].name);
	else
		CXPerror("cZTVFGCXP1::CXPautoInquire(ERR:): unknown TapG code 0x%08X", value);
	return mLastStatus = kCIEnotSupported;
}

tCIRC cZTVFGCXP1::PixelFormatDepth(tCIU32 value, tCIU32 *result)
{
	for (unsigned k = 0; k < kCXPpfncRows; ++k)
		if (CXPToPFNC[k].pfnc == value) {
			*result = CXPToPFNC[k].depth;
			CXPlog("cZTVFGCXP1::CXPautoInquire: bit-depth %u from PFNC 0x%08X", *result,
			       value);
			return kCIEnoErr;
		}
	// Rows without a 1.x code hold 0xFFFF there, which is no code.
	for (unsigned k = 0; k < kCXPpfncRows; ++k)
		if (CXPToPFNC[k].cxp1 != 0xFFFFu && CXPToPFNC[k].cxp1 == value) {
			*result = CXPToPFNC[k].depth;
			CXPlog("cZTVFGCXP1::CXPautoInquire: bit-depth %u from CXP pixel format 0x%08X",
			       *result, value);
			return kCIEnoErr;
		}
	CXPerror("cZTVFGCXP1::CXPautoInquire(ERR:): unknown CXP pixel format 0x%08X", value);
	return mLastStatus = kCIEnotSupported;
}
