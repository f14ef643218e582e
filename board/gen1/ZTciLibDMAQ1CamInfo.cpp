// The camera information of a first-generation camera list, and pixels per clock by format.
#include "board/gen1/ZTciLibDMAQ1.h"

#include <cstring>

namespace
{

// Pixels per clock of the FORMAT codes 0 to 25; 0 marks the one that depends on the board.
constexpr uint8_t kPixelsPerClock[26] = {
    1, 2, 1, 2, 2, 4, 4, 4, 0, 4, 4, 4, 4, 8, 1, 2, 2, 4, 2, 1, 8, 2, 4, 8, 10, 5,
};
constexpr tCIU32 kDependsOnBoard = 8;

bool u32Of(const tCItdpEntry *entry, uint32_t &value)
{
	if (!entry || entry->type != kCItdpU32)
		return false;
	std::memcpy(&value, entry->value, sizeof value);
	return true;
}

// The value word of a {mask, value} pair.
bool pairValueOf(const tCItdpEntry *entry, uint32_t &value)
{
	if (!entry || entry->type != kCItdpU32pair)
		return false;
	std::memcpy(&value, static_cast<const char *>(entry->value) + 4, sizeof value);
	return true;
}

uint32_t bits(uint32_t word, unsigned low, unsigned width)
{
	return (word >> low) & ((1u << width) - 1);
}

} // namespace

tCIRC cZTVFGDMAQ1::DealWithFormat(tCIU32 format)
{
	constexpr char kWho[] = "cZTVFGDMAQ1::DealWithFormat";
	if (mIntOpt[kZTioFormatPPC] >= 1) {
		pixPerClock = tCIU32(mIntOpt[kZTioFormatPPC]);
		Report("%s: override to %d ppc", kWho, int(pixPerClock));
		return mLastStatus = kCIEnoErr;
	}
	if (format >= sizeof kPixelsPerClock) {
		Report("%s: FORMAT %d unknown", kWho, int(format));
		return mLastStatus = kCIEfailureErr;
	}
	if (format == kDependsOnBoard) {
		const uint32_t device = mStatic.pciDeviceId;
		pixPerClock = device == 0x3000 || device == 0x4000 ? 3 : 2;
		if (pixPerClock == 2)
			Report("%s: unexpected devID 0x%08X", kWho, device);
	} else {
		pixPerClock = kPixelsPerClock[format];
	}
	return mLastStatus = kCIEnoErr;
}

tCIRC cZTVFGDMAQ1::DoGetCamInfo(tCItypedData *cameraList)
{
	constexpr char kWho[] = "cZTVFGDMAQ1::DoGetCamInfo";
	Verbose("%s(VERB): entry w/%p on %d", kWho, static_cast<void *>(cameraList), mIndex);
	tCItypedData *list = cameraList;
	if (!list) {
		if (tCIRC rc = VFGinquire2(nullptr, nullptr, nullptr, &list, nullptr, nullptr,
		                           nullptr, nullptr, nullptr, nullptr);
		    rc != kCIEnoErr) {
			Error("%s(ERR:): cannot get driver camera info", kWho);
			return mLastStatus = rc;
		}
		if (!list)
			return mLastStatus = kCIEnotConfigured;
	}

	// Each value is kept as soon as it is read; the first one missing ends the step.
	uint32_t word = 0;
	auto missing = [&](const char *what) {
		Error("%s(ERR:): cannot get %s", kWho, what);
		return mLastStatus = kCIEfailureErr;
	};
	if (!u32Of(FindInTDP(list, "PIXBITDEPTH"), camBitDepth))
		return missing("PIXBITDEPTH");
	if (!u32Of(FindInTDP(list, "XSIZE"), camXSize))
		return missing("XSIZE");
	if (!u32Of(FindInTDP(list, "YSIZE"), camYSize))
		return missing("YSIZE");
	if (!pairValueOf(FindInTDP(list, "CON18"), word))
		return missing("ALPF");
	camALPF = bits(word, 0, 17);
	if (!pairValueOf(FindInTDP(list, "CON10"), word))
		return missing("ACPL");
	camACPL = bits(word, 0, 17);
	camVidSource = bits(word, 22, 4);
	if (!pairValueOf(FindInTDP(list, "CON4"), camCON4))
		return missing("HAW_START");
	if (!pairValueOf(FindInTDP(list, "CON1"), word))
		return missing("VCNT_LD");
	camVCNT_LD = bits(word, 6, 3);
	if (!u32Of(FindInTDP(list, "FORMAT"), camFormat)) {
		Error("DoGetCamInfo(ERR:): cannot find '%s'", "FORMAT");
		return mLastStatus = kCIEfailureErr;
	}

	DealWithFormat(hwFieldsRead ? hwFormat : camFormat);
	// Cleared again by an area-scan file, so that it gets the area-scan window start.
	mLineScan = (camCON4 & 0x80000000u) && camVCNT_LD == 0 ? 1 : 0;
	Verbose(
	    "%s(VERB): %d bpp, %d ppc, %d xsz, %d vsz, %d fmt, %d lscan, %d alpf, %d acpl, %d vSrc "
	    "(%d didGet, %d fmt, %d src)",
	    kWho, int(camBitDepth), int(pixPerClock), int(camXSize), int(camYSize), int(camFormat),
	    int(mLineScan), int(camALPF), int(camACPL), int(camVidSource), int(hwFieldsRead),
	    int(hwFormat), int(hwVidSource));
	return mLastStatus = kCIEnoErr;
}
