// DMA set-up of the first-generation engine: pixels per clock, the window checks, ALPF and ACPL,
// the window start in the CTAB tables, the caller's memory by kind and the driver records.
#include "board/gen1/ZTciLibDMAQ1.h"

#include <cstring>

#include "board/core/ZTdmaRecords.h"

namespace
{

constexpr tCIU32 kCON1 = 1, kCON2 = 2, kCON4 = 4, kCON9 = 9, kCON10 = 10, kCON18 = 18;

// Hard-bus and DGMA lists keep the processor off the listed memory. With DGMA set, the list
// argument is read as plain 64-bit addresses instead of scatter-gather entries.
constexpr tCIU32 kFlagHardBus = 0x2, kFlagGPU = 0x4, kFlagDGMA = 0x8;
constexpr tCIU32 kFormatMask = 0x003E0000;
constexpr unsigned kFormatShift = 17;
constexpr tCIU32 kCountMask = 0x1FFFF; // ALPF and ACPL
constexpr tCIU32 kVAWstart = 0x80000000u, kHAWstart = 0x40000000u;
// Both counter-load fields sit in bits 6 to 8, in CON1 for vertical and CON2 for horizontal, so
// one mask and one value serve the two registers.
constexpr tCIU32 kCounterLoadMask = 0x1C0, kCounterLoadOne = 0x40; // VCNT_LD, HCNT_LD
constexpr tCIU32 kStartPulse = 0x1, kWindowBit = 0x4;              // CTAB control bits
// Each base is one past the jump threshold DecodeCTAB uses for its direction (0x7FFF and 0x1FFF),
// so a start placed from it falls in the part of the table that the jump index marks.
constexpr tCIU32 kVerticalBase = 0x8000, kHorizontalBase = 0x2000;
constexpr tCIU32 kMaxPixels = 0x40000, kMaxLines = 0x20000, kMaxClocks = 0x20000;
constexpr uint64_t kEntryUnit = 8; // list lengths and DGMA addresses

// FORMAT codes whose window must start at pixel 0 and span the camera width.
constexpr bool noHorizontalWindow(tCIU32 format)
{
	switch (format) {
	case 3:
	case 4:
	case 5:
	case 6:
	case 7:
	case 10:
	case 11:
	case 13:
	case 23:
		return true;
	default:
		return false;
	}
}

tCIU32 bits(tCIU32 word, unsigned low, unsigned width)
{
	// The width must stay below 32, since a shift by the full word size is undefined.
	return (word >> low) & ((1u << width) - 1);
}

uint64_t saturatingMul(uint64_t a, uint64_t b)
{
	uint64_t product = 0;
	// An overflowing product becomes the largest value, so a later comparison with a buffer size
	// fails instead of passing on a small wrapped number.
	return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

uint64_t saturatingAdd(uint64_t a, uint64_t b)
{
	// The limit is compared before adding, because the sum itself could already have wrapped.
	return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

uint64_t roundUp(uint64_t value, uint64_t unit)
{
	// A unit of 0 means no rounding and also keeps the remainder from dividing by zero. With a
	// unit of 4096, 5000 leaves 904, so 3192 is added to give 8192.
	if (unit == 0 || value % unit == 0)
		return value;
	return saturatingAdd(value, unit - value % unit);
}

// The first word of a table whose control bit 0 is set, or `count`.
tCIU32 firstStart(tCIU32 count, const tCIU32 *table)
{
	for (tCIU32 k = 0; k < count; ++k)
		if (table[k] & kStartPulse)
			return k;
	// No word has the pulse; callers must compare the result with count before indexing the table.
	return count;
}

// The two camera-file tables DoSetupDMA edits, released on every way out.
struct tTables {
	tCIU32 hOffset = 0, hCount = 0, vOffset = 0, vCount = 0, hJump = 0, vJump = 0;
	tCIU32 *h = nullptr, *v = nullptr;
	// The tables come from DecodeCTAB's Malloc and belong to this object, so it must not be
	// copied: two destructors would free the same blocks. DoGetDefaultCTAB nulls its table
	// pointers when it fails, so nothing it already released is freed again here.
	~tTables()
	{
		cZTVFG::Free(h);
		cZTVFG::Free(v);
	}
};

} // namespace

tCIRC cZTVFGDMAQ1::DecodeQTABMODEL(tCIU32)
{
	const int32_t format = mIntOpt[kZTioDecimate];
	// A negative option leaves cDMAformat as it was. The value travels to the driver in the set-up
	// record that DoSetupDMA builds.
	if (format >= 0) {
		cDMAformat = tCIU32(format);
		const char *text = mStrOpt[kZTioDecimate];
		Report("cZTVFGDMAQ1::DecodeQTABMODEL: cDMAformat will be %d (%s)", int(cDMAformat),
		       text ? text : "");
	}
	return kCIEnoErr;
}

tCIU32 cZTVFGDMAQ1::GetHSTARTOFF(tCIU32 position, tCIU32 hOffset)
{
	// One table position stands for eight clocks, so with 2 pixels per clock an offset of 64 moves
	// the start by 64 / 16 = 4 positions. RestrictLineXfer refuses offsets that would leave a
	// remainder here.
	return pixPerClock ? position + hOffset / (8 * pixPerClock) : position;
}

tCIU32 cZTVFGDMAQ1::ValueForACPL(tCIU32 hSize)
{
	// For video sources above 1 the count stays in pixels. Otherwise it is in clocks: 1024 pixels
	// at 4 per clock give 256.
	if (hwVidSource > 1 || pixPerClock == 0)
		return hSize;
	return hSize / pixPerClock;
}

// Checks a window against the camera size and the board's granularity without changing the window.
// It relies on pixPerClock and the camera fields, so DealWithFormat has to run first.
tCIRC cZTVFGDMAQ1::RestrictLineXfer(tCIU32 hOffset, tCIU32 hSize, tCIU32 vOffset, tCIU32 vSize)
{
	constexpr char kWho[] = "cZTVFGDMAQ1::RestrictLineXfer";
	if (tCIRC rc = SetGSD(0); rc != kCIEnoErr) {
		Report("%s: SetGSD() gave '%s'", kWho, ErrStr(rc));
		return mLastStatus = rc;
	}
	// Kept in 64 bits because the scaling below can multiply the camera height by 1024.
	uint64_t lines = camYSize;
	if (mDynamic.bufferMode == 1) {
		// The field index is looked up by name once and then kept in the member; -1 stands for not
		// yet found.
		if (idAFPDF == -1)
			idAFPDF = FieldNdxFromStr("AFPDF");
		if (idAFPDF == -1) {
			Error("%s(ERR:): idAFPDF is -1", kWho);
			return mLastStatus = kCIEfailureErr;
		}
		tCIU32 code = 0;
		if (tCIRC rc = FieldPeek(tCIU32(idAFPDF), &code); rc != kCIEnoErr) {
			Error("%s(ERR:): '%s' from FieldPeek(AFPDF)", kWho, ErrStr(rc));
			return mLastStatus = rc;
		}
		static constexpr uint64_t kScale[4] = {1, 16, 128, 1024};
		// In this buffer mode the window may extend over several camera frames: code 1 with 512
		// camera lines allows 8192 lines.
		lines *= kScale[code & 3];
	}
	const tCIU32 ppc = pixPerClock;
	// The sums are wide, so that an offset near 2^32 cannot wrap back inside the image; the
	// line-size product is the board's 32-bit one.
	const tCIU32 lineProduct = vSize * hSize * BytesPerPixel(camBitDepth);
	// The zero test on ppc must come first, because the remainders and the quotient further on
	// divide by it. At 2 pixels per clock the horizontal offset must be a multiple of 16, so 32
	// passes and 24 is refused, and the width must be even.
	const bool refused = ppc == 0 || uint64_t(hOffset) + hSize > camXSize ||
	                     uint64_t(vOffset) + vSize > lines || hOffset % (8 * ppc) != 0 ||
	                     hSize % ppc != 0 || lineProduct % 8 != 0 || hSize == 0 || vSize == 0 ||
	                     hSize / ppc > kMaxClocks || hSize > kMaxPixels || vSize > kMaxLines;
	if (refused) {
		Report("%s(ERR:): %d/%d hOff/Sz %d camf; %d/%d vOff/Sz %d camf (%d/%d) (%d)", kWho,
		       int(hOffset), int(hSize), int(camXSize), int(vOffset), int(vSize),
		       int(camYSize), int(camBitDepth), int(ppc), int(hwFormat));
		return mLastStatus = kCIEinvalidArg;
	}
	return mLastStatus = kCIEnoErr;
}

// Programs a window that differs from the camera file's. Registers are written along the way,
// while the CTAB changes are made on tables in memory and loaded together at the end. An early
// return therefore leaves the registers already written as they are, but does not load the edited
// tables.
tCIRC cZTVFGDMAQ1::ProgramWindow(bool special, tCIU32 hOffset, tCIU32 hSize, tCIU32 vOffset,
                                 tCIU32 vSize)
{
	constexpr char kWho[] = "cZTVFGDMAQ1::DoSetupDMA";
	// Stores the status in mLastStatus and returns true on success, so calls can be chained and
	// stop at the first failure. A null text suppresses the report, not the error.
	auto poke = [&](tCIU32 reg, tCIU32 value, tCIU32 mask, const char *failure) {
		if ((mLastStatus = RegPoke(reg, value, mask)) != kCIEnoErr && failure)
			Report("%s: %s", kWho, failure);
		return mLastStatus == kCIEnoErr;
	};

	tTables t;
	if ((mLastStatus = DoGetDefaultCTAB(&t.hOffset, &t.hCount, &t.vOffset, &t.vCount, &t.h,
	                                    &t.v, &t.hJump, &t.vJump)) != kCIEnoErr) {
		Error("%s(ERR:): cannot get default CTAB", kWho);
		return mLastStatus;
	}

	// An interlaced board frame is two fields: ALPF counts the lines of one.
	tCIU32 lines = vSize;
	// For example, a window of 480 lines is programmed as 240.
	if (hwFormat == 2 && hwVidSource <= 1)
		lines = vSize / 2;
	const tCIU32 alpf = lines & kCountMask;
	if (!poke(kCON18, alpf, kCountMask, "cannot set ALPF"))
		return mLastStatus;

	if (!(camCON4 & kVAWstart)) {
		if (vOffset != 0) {
			if (!poke(kCON4, kVAWstart, kVAWstart, "cannot set VAW_START"))
				return mLastStatus;
			// Line-scan positions count from 0 and leave VCNT_LD alone. For area scan the counter
			// load is set and the start lies above 0x8000, so an offset of 16 becomes position
			// 0x8010.
			tCIU32 base = 0;
			if (!mLineScan) {
				if (!poke(kCON1, kCounterLoadOne, kCounterLoadMask,
				          "cannot set VCNT_LD"))
					return mLastStatus;
				base = kVerticalBase;
			}
			Report("%s: vstart at %d", kWho, int(base + vOffset));
			// This fails when the position is past the last word or when no fill word is left to
			// make room. DoModifyCTAB does not set mLastStatus, so the status is stored here.
			if (DoModifyCTAB(t.vCount, t.v, kStartPulse, base + vOffset, &t.vJump) !=
			    kCIEnoErr) {
				Report("%s: ERR setting vstart %d not found in %d vcount", kWho,
				       int(base + vOffset), int(t.vCount));
				return mLastStatus = kCIErangeErr;
			}
			// The window bit goes into every word, fill words included, so it holds over the whole
			// table.
			DoClearSetCTAB(t.vCount, t.v, 0, kWindowBit);
		} else {
			if (!mLineScan && !poke(kCON1, 0, kCounterLoadMask, "cannot set VCNT_LD"))
				return mLastStatus;
			if (!mLineScan)
				DoClearSetCTAB(t.vCount, t.v, kWindowBit, 0);
		}
	} else {
		// The camera file already has a start, so its first pulse is moved by vOffset rather than
		// a new one created. DoModifyCTAB clears the pulse bit in the whole table before setting
		// it, so one pulse remains.
		const tCIU32 k = firstStart(t.vCount, t.v);
		if (k == t.vCount) {
			Report("%s: ERR VAW_START set and no VSTART", kWho);
			return mLastStatus = kCIEinvalidArg;
		}
		// The shift drops the control byte and leaves the position; a pulse at 0x8000 with an
		// offset of 32 moves to 0x8020.
		const tCIU32 p = (t.v[k] >> 8) + vOffset;
		if (DoModifyCTAB(t.vCount, t.v, kStartPulse, p, &t.vJump) != kCIEnoErr) {
			Report("%s: ERR setting vstart2 %d not found in %d vcount", kWho, int(p),
			       int(t.vCount));
			return mLastStatus = kCIErangeErr;
		}
		DoClearSetCTAB(t.vCount, t.v, 0, kWindowBit);
	}

	// Only the special case lets the video source decide between pixels and clocks; otherwise the
	// width is always divided, 1280 pixels at 2 per clock giving 640.
	const tCIU32 acpl =
	    (special ? ValueForACPL(hSize) : (pixPerClock ? hSize / pixPerClock : hSize)) &
	    kCountMask;
	if (!poke(kCON10, acpl, kCountMask, nullptr))
		return mLastStatus;

	if (!(camCON4 & kHAWstart)) {
		if (hOffset != 0) {
			if (!poke(kCON4, kHAWstart, kHAWstart, nullptr) ||
			    !poke(kCON2, kCounterLoadOne, kCounterLoadMask, nullptr))
				return mLastStatus;
			// At 4 pixels per clock, an offset of 64 pixels gives 0x2000 + 64 / 32 = 0x2002.
			const tCIU32 p = GetHSTARTOFF(kHorizontalBase, hOffset);
			Report("%s: hstart at %d", kWho, int(p));
			if (DoModifyCTAB(t.hCount, t.h, kStartPulse, p, &t.hJump) != kCIEnoErr) {
				Report("%s: ERR setting hstart  %d not set in %d hcount", kWho,
				       int(p), int(t.hCount));
				return mLastStatus = kCIErangeErr;
			}
			DoClearSetCTAB(t.hCount, t.h, 0, kWindowBit);
		} else {
			if (!poke(kCON2, 0, kCounterLoadMask, nullptr))
				return mLastStatus;
			DoClearSetCTAB(t.hCount, t.h, kWindowBit, 0);
		}
	} else {
		// As in the vertical case, the file's own pulse is shifted, but the offset is first
		// converted from pixels to table positions.
		const tCIU32 k = firstStart(t.hCount, t.h);
		if (k == t.hCount) {
			Report("%s: ERR HAW_START set and no HSTART", kWho);
			return mLastStatus = kCIEinvalidArg;
		}
		const tCIU32 p = GetHSTARTOFF(t.h[k] >> 8, hOffset);
		if (DoModifyCTAB(t.hCount, t.h, kStartPulse, p, &t.hJump) != kCIEnoErr) {
			Report("%s: ERR setting hstart2 %d not found in %d hcount", kWho, int(p),
			       int(t.hCount));
			return mLastStatus = kCIErangeErr;
		}
		DoClearSetCTAB(t.hCount, t.h, 0, kWindowBit);
	}

	// The jump indexes must be the ones DoModifyCTAB updated, since inserting a word can move the
	// jump entry further down its table.
	if ((mLastStatus = DoLoadCTAB(t.hOffset, t.hCount, t.h, t.hJump, t.vOffset, t.vCount, t.v,
	                              t.vJump)) != kCIEnoErr) {
		Error("%s(ERR:): did not load CTAB", kWho);
		return mLastStatus;
	}
	Report("%s: we have %d ALPF and %d ACPL", kWho, int(alpf), int(acpl));
	return mLastStatus = kCIEnoErr;
}

// Sets up a transfer in a fixed order: read the board's format, derive pixels per clock, check the
// window, program it, then send the set-up to the driver. Each stage uses members filled by the
// one before, and a failure returns without undoing register writes already made.
tCIRC cZTVFGDMAQ1::DoSetupDMA(tCIU32 frames, tCIU32 bitsPerPixel, tCIU32 hOffset, tCIU32 hSize,
                              tCIU32 vOffset, tCIU32 vSize, tCIU8 *buffer, tCIU64 size,
                              tCISGentry *sgList, tCIU32 flags)
{
	constexpr char kWho[] = "cZTVFGDMAQ1::DoSetupDMA";
	// Cleared before any return, so the buffer kind of an earlier set-up does not linger;
	// CheckUserMemory sets them again.
	mNoTouch = mGPUbuffers = mDGMAbuffers = 0;
	Report("%s: entry for %d frames, %d bpp, %d/%d hOff/Sz %d/%d vOff/Sz (%p %llu %p 0x%X)",
	       kWho, int(frames), int(bitsPerPixel), int(hOffset), int(hSize), int(vOffset),
	       int(vSize), static_cast<void *>(buffer), static_cast<unsigned long long>(size),
	       static_cast<void *>(sgList), flags);
	// Without its list a DGMA set-up would quietly become one of driver buffers.
	if ((flags & kFlagDGMA) && frames && !sgList) {
		Error("%s(ERR:): no DGMA list for %d frames", kWho, int(frames));
		return mLastStatus = kCIEnullArg;
	}

	if (frames) {
		tCIU32 valid = 0;
		if (tCIRC rc = GetCameraDataApplied(0, nullptr, &valid); rc != kCIEnoErr)
			return mLastStatus = rc;
		if (!valid) {
			Error("%s(ERR:): camera data not applied", kWho);
			return mLastStatus = kCIEcfgNotApplied;
		}
	}
	DecodeQTABMODEL(frames);
	// The factor is the return value, so failure shows up in mLastStatus and is tested before the
	// factor is used as a divisor.
	const tCIU32 factor = GetISRdecimate();
	if (mLastStatus != kCIEnoErr)
		return mLastStatus;
	if (frames % factor) {
		Report("cZTVIFGDMAQ1::DoSetupDMA(ERR:): %d nFrames not multiple of AFPDF (%d)",
		       int(frames), int(factor));
		return mLastStatus = kCIEinvalidArg;
	}
	// With a factor of 16, 64 frames become 4 here, while 60 are refused above. The reduced count
	// is what goes into the set-up record.
	frames /= factor;

	tCIU32 con10 = 0, con9 = 0;
	if (RegPeek(kCON10, &con10) != kCIEnoErr) {
		Error("%s(ERR:): cannot read CON_FORMAT!", kWho);
		return mLastStatus = kCIEfailureErr;
	}
	hwFormat = bits(con10, 17, 5);
	hwVidSource = bits(con10, 22, 4);
	hwPixDepth = bits(con10, 26, 5);
	if (RegPeek(kCON9, &con9) != kCIEnoErr) {
		Error("%s(ERR:): cannot read CON_DISPLAY", kWho);
		return mLastStatus = kCIEfailureErr;
	}
	hwDisplay = bits(con9, 20, 1);
	// From here on DoGetCamInfo derives pixels per clock from hwFormat instead of the camera
	// file's FORMAT, so this is set only after both reads succeeded.
	hwFieldsRead = 1;

	bool special = false;
	if (tCIRC rc = DealWithFormat(hwFormat); rc != kCIEnoErr) {
		// A board whose FORMAT field does not keep a write runs a special format: the
		// camera file's FORMAT says how many pixels come per clock.
		Report("%s: special case on FORMAT...", kWho);
		const tCIU32 flipped = (~hwFormat & 0x1F) << kFormatShift;
		if ((mLastStatus = RegPoke(kCON10, flipped, kFormatMask)) != kCIEnoErr)
			return mLastStatus;
		if (RegPeek(kCON10, &con10) != kCIEnoErr) {
			Report("%s(ERR:): fail read CON_FORMAT (2nd time)!", kWho);
			return mLastStatus = kCIEfailureErr;
		}
		if (bits(con10, 17, 5) == hwFormat)
			return mLastStatus = rc;
		special = true;
		if (DealWithFormat(camFormat) != kCIEnoErr) {
			Error("%s(ERR:): format %d and %d failed", kWho, int(hwFormat),
			      int(camFormat));
			return mLastStatus = kCIEfailureErr;
		}
		Report("%s: override format from %d to %d (isSpecial)", kWho, int(hwFormat),
		       int(camFormat));
	}

	// A size of 0 selects the full camera width or height. It is filled in before the checks, so
	// combining it with a nonzero horizontal offset is refused as reaching past the image.
	if (hSize == 0)
		hSize = camXSize;
	if (vSize == 0)
		vSize = camYSize;
	if (RestrictLineXfer(hOffset, hSize, vOffset, vSize) != kCIEnoErr)
		return mLastStatus;
	if (noHorizontalWindow(hwFormat) && (hOffset != 0 || hSize != camXSize)) {
		Report("%s: camera cannot support horiz resize", kWho);
		return mLastStatus = kCIEnotSupported;
	}

	// An earlier call may have left other line and clock counts or tables on the board, so the
	// file's values are written again. A different pixel depth takes the other branch even for the
	// full window.
	if (bitsPerPixel == camBitDepth && hOffset == 0 && vOffset == 0 && hSize == camXSize &&
	    vSize == camYSize) {
		Report("%s: the camera file's window", kWho);
		if ((mLastStatus = RegPoke(kCON18, camALPF, kCountMask)) != kCIEnoErr) {
			Report("%s: cannot set ALPF", kWho);
			return mLastStatus;
		}
		if ((mLastStatus = RegPoke(kCON10, camACPL, kCountMask)) != kCIEnoErr)
			return mLastStatus;
		if ((mLastStatus = DoLoadDefaultCTAB()) != kCIEnoErr) {
			Error("%s(ERR:): cannot restore default CTAB", kWho);
			return mLastStatus;
		}
		Report("%s: we have %d ALPF and %d ACPL", kWho, int(camALPF), int(camACPL));
	} else if (ProgramWindow(special, hOffset, hSize, vOffset, vSize) != kCIEnoErr) {
		return mLastStatus;
	}

	// The frame count here is provisional: for a scatter-gather list CheckUserMemory replaces it
	// with the number of frames the list holds.
	tZTbufferSetup setup{frames,  bitsPerPixel, BytesPerPixel(bitsPerPixel),
	                     hSize,   vSize,        hOffset,
	                     vOffset, cDMAformat,   flags};
	const char *request = "SET_DMA_FC";
	bool sent = false;
	// Without caller memory one request is enough. With it, an empty set-up is sent first, and the
	// real one follows only if the memory passes its checks. sent stays false when either step
	// fails, so the request error below is not logged for a request that never went out.
	if (!buffer && !sgList) {
		mLastStatus = ZTsendDMASetup(*this, setup);
		sent = true;
	} else if ((mLastStatus = ZTsendDMASetup(*this, tZTbufferSetup{})) == kCIEnoErr &&
	           CheckUserMemory(setup, buffer, size, sgList) == kCIEnoErr) {
		request = "USER_DMA_SETUP";
		// A list takes precedence over a buffer when both are given. size is passed on unchanged,
		// whatever it counts for that kind of memory.
		mLastStatus = ZTsendDMASetup(
		    *this, setup, sgList ? static_cast<const void *>(sgList) : buffer, size);
		sent = true;
	}
	if (sent && mLastStatus != kCIEnoErr) {
		if (!buffer && !sgList)
			Error("%s(ERR:): %s '%s/%s' for (%d %d %d %d (%d))", kWho, request,
			      std::strerror(mLastErrno), ErrStr(mLastStatus), int(hOffset),
			      int(hSize), int(vOffset), int(vSize),
			      mLastStatus == kCIEmemoryErr ? 1 : 0);
		else
			Error("%s(ERR:): %s '%s/%s' for (%d:%d %d %d %d (%d))", kWho, request,
			      std::strerror(mLastErrno), ErrStr(mLastStatus), int(setup.frameCount),
			      int(hOffset), int(hSize), int(vOffset), int(vSize),
			      mLastStatus == kCIEmemoryErr ? 1 : 0);
	} else if (sent) {
		mLastStatus = SetDriverState(1, 0);
		// The count is read from the record, not from frames, because a list may have changed it.
		if (mLastStatus == kCIEnoErr && setup.frameCount)
			mLastStatus = AfterDMAsetup();
	}
	Report("%s: out w/'%s' on %d (%d %d %d %d/%d %d %d %d %d)", kWho, ErrStr(mLastStatus),
	       mIndex, int(setup.frameCount), int(setup.bitsPerPixel), int(setup.bytesPerPixel),
	       int(hOffset), int(hSize), int(vOffset), int(vSize), int(cDMAformat), int(flags));
	return mLastStatus;
}

// Checks the caller's memory by kind and sets the matching mode members. size means the bytes of a
// buffer for DGMA, GPU and plain memory, but the number of entries for a scatter-gather list.
tCIRC cZTVFGDMAQ1::CheckUserMemory(tZTbufferSetup &setup, tCIU8 *buffer, tCIU64 size,
                                   tCISGentry *sgList)
{
	constexpr char kWho[] = "cZTVFGDMAQ1::DoSetupDMA";
	const uint64_t frameBytes =
	    saturatingMul(saturatingMul(setup.hSize, setup.vSize), setup.bytesPerPixel);
	const uint64_t unit = mStatic.mappingUnit;

	if (sgList && (setup.flags & kFlagDGMA)) {
		mDGMAbuffers = 1;
		mNoTouch = 1;
		// The caller's buffer size is checked against the window actually set up.
		if (size < frameBytes) {
			Error("%s(ERR:): DGMA buffers of %llu bytes, frames of %llu", kWho,
			      static_cast<unsigned long long>(size),
			      static_cast<unsigned long long>(frameBytes));
			return mLastStatus = kCIEinvalidArg;
		}
		// One address is expected per frame of the reduced count, so the array must hold at least
		// setup.frameCount elements.
		const auto *addresses = reinterpret_cast<const uint64_t *>(sgList);
		for (uint64_t i = 0; i < setup.frameCount; ++i) {
			if (addresses[i] % kEntryUnit) {
				Error("%s(ERR:): DGMA entry %llu/%p is not %u byte aligned", kWho,
				      static_cast<unsigned long long>(i),
				      reinterpret_cast<void *>(uintptr_t(addresses[i])),
				      unsigned(kEntryUnit));
				return mLastStatus = kCIEinvalidArg;
			}
		}
		return kCIEnoErr;
	}

	if (sgList) {
		// For hard-bus lists the pages are not touched and the straddle test below is skipped; the
		// block lengths and the total are still checked.
		if (setup.flags & kFlagHardBus)
			mNoTouch = 1;
		uint64_t total = 0;
		for (uint64_t i = 0; i < size; ++i) {
			const uint64_t bytes = sgList[i].byteCount;
			if (bytes % kEntryUnit) {
				Error("%s(ERR:): sgList[%llu] blkSize %llu, not multiple of %d",
				      kWho, static_cast<unsigned long long>(i),
				      static_cast<unsigned long long>(bytes), int(kEntryUnit));
				return mLastStatus = kCIEinvalidArg;
			}
			total = saturatingAdd(total, bytes);
			if (!mNoTouch)
				DoTouchAllPages(
				    reinterpret_cast<tCIU8 *>(uintptr_t(sgList[i].address)), bytes);
		}
		// The zero test protects the remainder. With frames of 2 MiB, a list of 8 MiB passes and
		// one of 5 MiB is refused.
		if (frameBytes == 0 || total % frameBytes) {
			Report("%s: sgList bytes %Lu not multiple of frame size %Lu (%d %d %d %Ld)",
			       kWho, static_cast<unsigned long long>(total),
			       static_cast<unsigned long long>(frameBytes),
			       int(frameBytes ? total / frameBytes : 0), int(setup.hSize),
			       int(setup.vSize), static_cast<long long>(size));
			return mLastStatus = kCIEinvalidArg;
		}
		const tZTsgWalk walk = ZTwalkSGlist(sgList, size, frameBytes);
		// A negative entry number means that no block crosses from one frame into the next.
		if (!mNoTouch && walk.straddleEntry >= 0) {
			Report("%s: scatter-gather entry %d straddles frame %d boundary (%Lu %Lu)",
			       kWho, int(walk.straddleEntry), int(walk.straddleFrame),
			       static_cast<unsigned long long>(walk.straddleSum),
			       static_cast<unsigned long long>(frameBytes));
			return mLastStatus = kCIEinvalidArg;
		}
		// The list decides the frame count, overriding the caller's; it is capped so that the
		// narrowing cannot wrap to a small number.
		setup.frameCount = walk.frames > UINT32_MAX ? UINT32_MAX : tCIU32(walk.frames);
		return kCIEnoErr;
	}

	const uint64_t frame = roundUp(frameBytes, unit);
	if (setup.flags & kFlagGPU) {
		mGPUbuffers = 1;
		// Only a single frame, rounded up to the mapping unit, is compared with size, and the
		// memory is not touched from here.
		if (frame > size) {
			Report("%s: CUDA has %Lu bytes, not %Lu\n", kWho,
			       static_cast<unsigned long long>(size),
			       static_cast<unsigned long long>(frame));
			return mLastStatus = kCIEinvalidArg;
		}
		return kCIEnoErr;
	}
	uint64_t need = saturatingMul(setup.frameCount, frame);
	if (setup.frameCount)
		DoTouchAllPages(buffer, size);
	// A buffer that starts inside a mapping unit needs those leading bytes as well. With a unit of
	// 4096 and four frames of 5000 bytes, each rounded to 8192, a start 256 bytes in raises the
	// need from 32768 to 33024. Zero frames need nothing.
	if (need && unit)
		need = saturatingAdd(need, uint64_t(reinterpret_cast<uintptr_t>(buffer)) % unit);
	if (need > size) {
		Report("%s: (CUDA) need %Lu bytes, only have %Lu (%p)", kWho,
		       static_cast<unsigned long long>(need), static_cast<unsigned long long>(size),
		       static_cast<void *>(buffer));
		return mLastStatus = kCIEinvalidArg;
	}
	return kCIEnoErr;
}
