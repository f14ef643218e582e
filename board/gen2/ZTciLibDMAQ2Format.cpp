// Video format of the second-generation engine: format code, tap checks, Camera Link tap tables.
#include "board/gen2/ZTciLibDMAQ2.h"

#include <cstdio>
#include <cstring>

#include "PRD.h"
#include "board/core/ZTciFamilyRegistry.h"

namespace
{

constexpr int kMaxTaps = PRD_MAX_TAPS;
// The DoApplyCamFmt branch for hand-written taps stores this option and passes it to the router in
// place of the camera file's own.
constexpr tCIU32 kCustomOption = BDOManual;

// CiFmtStr names the codes of this engine's table.
const struct cFormatNames {
	// Registration is a side effect of constructing sFormatNames, so the object has to stay
	// although nothing else refers to it. Only a function pointer is passed, so the table itself
	// is not read here.
	cFormatNames() { ZTciSetFormatNames(cZTVFGDMAQ2::FmtStrFromCode); }
} sFormatNames;

// Colour components each pixel carries at a bit depth.
int32_t components(uint32_t bits)
{
	// Depths count the whole pixel: 24, 30, 36 and 48 bits are three components of 8, 10, 12 and
	// 16 bits, and 32 is four of 8. Any other depth, known or not, counts as one component.
	switch (bits) {
	case 24:
	case 30:
	case 36:
	case 48:
		return 3;
	case 32:
		return 4;
	default:
		return 1;
	}
}

const char *textOf(const tCItdpEntry *item)
{
	// An absent item and one of another type both give null, so callers need a single test.
	return item && item->type == kCItdpStrz ? static_cast<const char *>(item->value) : nullptr;
}

// A u32 item read as the signed value the camera file wrote; false when absent.
bool signedOf(tCItypedData *list, const char *name, int32_t &value)
{
	const tCItdpEntry *item = cZTVFG::FindInTDP(list, name);
	if (!item || item->type != kCItdpU32 || !item->value)
		return false;
	// The four bytes are copied unconverted, so a stored 0xFFFFFFFF comes back as -1. On failure
	// value keeps what it had.
	std::memcpy(&value, item->value, sizeof value);
	return true;
}

// Releases the route results on every way out.
struct tRoute {
	void *handle = nullptr;
	~tRoute() { PixelRouterDelete(handle); }
};

} // namespace

const char *cZTVFGDMAQ2::FmtStrFromCode(int code)
{
	// The row with a null name ends the search. The first match wins, so code 1, shared by three
	// rows, reads back as "Standard".
	for (const tFmtSpec *row = sGn2FmtMap; row->name; ++row)
		if (row->code == code)
			return row->name;
	return nullptr;
}

const tFmtSpec *cZTVFGDMAQ2::FspFromFmtStr(const char *name)
{
	// A null name matches no row and ends in the same error as an unknown one.
	for (const tFmtSpec *row = sGn2FmtMap; row->name; ++row)
		if (name && StrIcmp(row->name, name) == 0)
			return row;
	Error("cZTVFGDMAQ2::FspFromFmtStr(ERR:): no %s", name ? name : "");
	return nullptr;
}

const tFmtSpec *cZTVFGDMAQ2::FspFromTdp(tCItypedData *list)
{
	// The mode's item wins over the camera's. The fallback depends on absence alone: a mode_format
	// that is present but not text fails instead of falling back to "format".
	const char *itemName = "mode_format";
	const tCItdpEntry *item = FindInTDP(list, itemName);
	if (!item) {
		itemName = "format";
		item = FindInTDP(list, itemName);
	}
	const char *text = textOf(item);
	if (!text) {
		Error("cZTVFGDMAQ2::FspFromTdp(ERR:): no %s", "format");
		return nullptr;
	}
	Report("cZTVFGDMAQ2::FspFromTdp: found %s", itemName);
	return FspFromFmtStr(text);
}

// Turns the format name into a row of sGn2FmtMap, derives the tap count from it and the cached bit
// depth, looks up the Camera Link mode, then builds a pixel route and writes it to the board.
// mCamBits, mCamWidth and mBitDepthOption must therefore be current before the arithmetic starts.
tCIRC cZTVFGDMAQ2::DoApplyCamFmt(tCItypedData *list)
{
	// The inquiry also refreshes the cached camera data.
	tCItypedData *driverList = nullptr;
	if ((mLastStatus = DriverCameraList(&driverList)) != kCIEnoErr) {
		Error("cZTVFGOrvCL::DoApplyCamFmt(ERR:): cannot get driver cfg info");
		return mLastStatus;
	}
	const tFmtSpec *row = FspFromTdp(list);
	if (!row) {
		Error("cZTVFGDMAQ2::DoApplyCamFmt(ERR:): cannot get format");
		return mLastStatus = kCIEfailureErr;
	}
	mFormatCode = row->code;
	Report("cZTVFGDMAQ2::DoApplyCamFmt: found format '%s' and %d on %d", row->name,
	       int(row->code), mIndex);

	const int32_t c = components(mCamBits);
	// Each component takes a tap of its own unless BDOIgnore is set. "1X2-1Y" at 24 bits needs 1 *
	// 2 * 3 = 6 taps, or 2 with BDOIgnore.
	const int32_t tapsPerZone =
	    (mBitDepthOption & BDOIgnore) ? row->tapsPerZone : row->tapsPerZone * c;
	const int32_t taps = row->zones * tapsPerZone;
	// The start and step arrays below hold kMaxTaps entries, so a larger geometry has to stop
	// here.
	if (taps > kMaxTaps) {
		Error("cZTVFGDMAQ2::DoApplyCamFmt(ERR:): %d ntaps is too much", int(taps));
		return mLastStatus = kCIEfailureErr;
	}
	// The first matching row wins, so the specific rows must stay above the wildcards: 10 bits on
	// 8 taps gives EightTap10Bit, while 10 bits on 4 taps falls through to BaseMedFull10to12Bit.
	const tBppTapSpec *mode = sGn2bppTapMap;
	while (mode->bits != -1 && !((mode->bits == int32_t(mCamBits) || mode->bits == -2) &&
	                             (mode->taps == taps || mode->taps == -1)))
		++mode;
	if (mode->bits == -1) {
		Error("cZTVFGDMAQ2::DoApplyCamFmt(ERR:): no %d bpp, %d ntaps", int(mCamBits),
		      int(taps));
		return mLastStatus = kCIEfailureErr;
	}
	// The result is the total over all taps, with colour depths first reduced to one component.
	// Six taps at 24 bits give 6 * 24 / 3 = 48, which is above 24 but not above 48, so channels
	// becomes 3; eight taps at 8 bits give 64 and channels 7.
	const uint32_t bitsPerTap = uint32_t(taps) * mCamBits / (mCamBits > 16 ? 3 : 1);
	const tCIU32 channels = 1 + (bitsPerTap > 24 ? 2 : 0) + (bitsPerTap > 48 ? 4 : 0);

	switch (mHandle.kind) {
	case 7:
	case 8:
	case 9:
		// These kinds finish successfully, since mLastStatus still holds kCIEnoErr from the driver
		// inquiry. The format code is stored and the tap checks have passed by then.
		Report("cZTVFGDMAQ2::DoApplyCamFmt: no pixel router here");
		return mLastStatus;
	case 10:
		break;
	default:
		Error("cZTVFGDMAQ2::DoApplyCamFmt(ERR:): %lu classIndex",
		      static_cast<unsigned long>(mHandle.kind));
		return mLastStatus = kCIEbadFileFormat;
	}
	if (Packed()) {
		Error("cZTVFGDMAQ2::DoApplyCamFmt(ERR:): no packed here\n");
		return mLastStatus = kCIEnotSupported;
	}

	Report("cZTVFGDMAQ2::DoApplyCamFmt: pixel router here");
	// Cleared so that a value read after the create call belongs to that call; it is reported even
	// when the call returns 0.
	gPRerrno = 0;
	// The router counts components, not pixels: 1024 pixels at 24 bits make a width of 3072.
	const tCIU32 width = mCamWidth * tCIU32(c);
	ZTS32 start[kMaxTaps] = {}, step[kMaxTaps] = {};
	tRoute route;
	// Manual taps belong to the list being applied, like its format.
	const char *modeFormat = textOf(FindInTDP(list, "mode_format"));
	if (!modeFormat || StrIcmp(modeFormat, "Custom") != 0) {
		if (PixelRouterCreate(width, tCIU32(row->zones), tCIU32(tapsPerZone),
		                      tCIU32(row->extraction), start, step, mBitDepthOption,
		                      &route.handle) != 0) {
			Report("cZTVFGDMAQ2::DoApplyCamFmt(ERR:): no pr (%d/%d/%d/%d/%d "
			       "xs/zx/tx/ex/o) (%d)",
			       int(mCamWidth), int(row->zones), int(tapsPerZone),
			       int(row->extraction), int(mBitDepthOption), gPRerrno);
			return mLastStatus = kCIEfailureErr;
		}
		Report("cZTVFGDMAQ2::DoApplyCamFmt: PRC(%d,%d,%d,%d,%d)", int(width),
		       int(row->zones), int(tapsPerZone), int(row->extraction),
		       int(mBitDepthOption));
	} else {
		// Replaces the value cached from the camera file; it stays until DoGetCamInfo reads the
		// option again.
		mBitDepthOption = kCustomOption;
		int32_t count = 0;
		if (!signedOf(list, "MANUAL_TAP_COUNT", count)) {
			Error("cZTVFGDMAQ2::DoApplyCamFmt(ERR:): custom fmt and no manTap");
			return mLastStatus = kCIEfailureErr;
		}
		// The board and the router take at most ten taps.
		if (count < 0 || count > kMaxTaps) {
			Error("cZTVFGDMAQ2::DoApplyCamFmt(ERR:): %d manTap is too much",
			      int(count));
			return mLastStatus = kCIEfailureErr;
		}
		// Tap numbers are padded to four digits, so tap 3 is read from MT_START_0003 and
		// MT_STEP_0003. Both must exist for each tap below the count, or nothing is created.
		for (int32_t i = 0; i < count; ++i) {
			char name[32];
			std::snprintf(name, sizeof name, "MT_START_%04d", int(i));
			if (!signedOf(list, name, start[i])) {
				Error("cZTVFGDMAQ2::DoApplyCamFmt(ERR:): no %d start of %d", int(i),
				      int(count));
				return mLastStatus = kCIEfailureErr;
			}
			std::snprintf(name, sizeof name, "MT_STEP_%04d", int(i));
			if (!signedOf(list, name, step[i])) {
				Error("cZTVFGDMAQ2::DoApplyCamFmt(ERR:): no %d step of %d", int(i),
				      int(count));
				return mLastStatus = kCIEfailureErr;
			}
		}
		if (PixelRouterCreate(width, 1, tCIU32(count), 0, start, step, kCustomOption,
		                      &route.handle) != 0) {
			Report("cZTVFGDMAQ2::DoApplyCamFmt(ERR:): bad pr (%d/%d/%d/%d/%d "
			       "xs/zx/tx/ex/o) (%d)",
			       int(mCamWidth), 1, int(count), 0, int(mBitDepthOption), gPRerrno);
			return mLastStatus = kCIEfailureErr;
		}
		Report("cZTVFGDMAQ2::DoApplyCamFmt: PRCman(%d,%d,%d,%d,%d)", int(width), 1,
		       int(count), 0, int(mBitDepthOption));
	}

	if (gPRerrno < 0)
		Error("cZTVFGDMAQ2::DoApplyCamFmt(ERR:): gPRerrno %d @ create()", gPRerrno);
	else
		Report("cZTVFGDMAQ2::DoApplyCamFmt: gPRerrno %d @ create()", gPRerrno);
	// Cleared again so that the reports after the board write do not repeat a value left by the
	// create call.
	gPRerrno = 0;

	if (PixelRouterToBoard(GetCIP(), route.handle, tCIU32(mode->clMode), channels) != 0) {
		Error("cZTVFGDMAQ2::DoApplyCamFmt(ERR:): toBrd() failed for %d mode, %d chan (%d)",
		      int(mode->clMode), int(channels), gPRerrno);
		return mLastStatus = kCIEfailureErr;
	}
	if (gPRerrno < 0)
		Error("cZTVFGDMAQ2::DoApplyCamFmt(ERR:): gPRerrno %d @ toBrd()", gPRerrno);
	else
		Report("cZTVFGDMAQ2::DoApplyCamFmt: gPRerrno %d @ toBrd()", gPRerrno);
	// Fields the router could not write were reported and passed over.
	return mLastStatus = kCIEnoErr;
}
