// The first-generation acquisition state machine: start, stop, abort, reset, the engine stop,
// the decimation factor, trigger modes, the diagnostic word and the synthetic-source test.
#include "board/gen1/ZTciLibDMAQ1.h"

#include <cstring>

namespace
{

// CON registers of the sequences below.
constexpr tCIU32 kCON1 = 1, kCON2 = 2, kCON3 = 3, kCON4 = 4, kCON6 = 6, kCON7 = 7, kCON9 = 9,
                 kCON10 = 10, kCON14 = 14, kCON34 = 34, kCON35 = 35;

constexpr tCIU32 kAqCmdMask = 0x3, kAqCmdStop = 1, kAqCmdOneFrame = 2, kAqCmdStart = 3;
constexpr tCIU32 kFreezeMask = 0x380000, kFreezeSnapshot = 0x80000;
constexpr tCIU32 kAqCountMask = 0xFFFFF;
constexpr tCIU32 kMaxSnapshot = 0xFFFFF;
constexpr tCIU32 kDMAautoStart = 0x1, kDMAabort = 0x2, kDMAbusy = 0x8000;
constexpr tCIU32 kDMAfieldsValue = 0x00FC0000, kDMAfieldsMask = 0x00FC0006;
constexpr tCIU32 kTrigModeMask = 0x3F003F;
// First-generation objects always arm this set: master, OVSTEP, EOF, CTAB, QUAD, HW.
constexpr tCIU32 kStandardInterrupts = 0x8079;
constexpr tCIU32 kClearForStart = 0x50000F43, kClearDriverConditions = 0x40000000;

// The engine stop polls: tries and the wait after each unsuccessful one.
constexpr int kStopPolls = 100;
constexpr unsigned kAqPollUs = 10000, kDMApollUs = 1000;
constexpr unsigned kResetSettleUs = 5000;

constexpr tCIU32 kDecimation[4] = {1, 16, 128, 1024};

// CON1 values of the trigger modes 1 to 3 (VCNT_RLS_ZERO in bits 0-2, VCNT_RST in bits 3-5).
constexpr tCIU32 kTrigModeValue[4] = {0, 0x00, 0x01, 0x0A};

tCIU32 bits(tCIU32 word, unsigned low, unsigned width)
{
	return (word >> low) & ((1u << width) - 1);
}

} // namespace

tCIRC cZTVFGDMAQ1::ClearAqAndDMA()
{
	constexpr char kWho[] = "cZTVFGDMAQ1::ClearAqAndDMA";
	if ((mLastStatus = RegPoke(kCON3, kAqCmdStop, kAqCmdMask)) != kCIEnoErr) {
		Error("%s(ERR:): clear DMA failed", kWho);
		return mLastStatus;
	}
	// A wait that runs out is reported at the end: the DMA engine is stopped all the same.
	tCIRC stuck = kCIEnoErr;
	for (int poll = 0;; ++poll) {
		tCIU32 con3 = 0;
		if ((mLastStatus = RegPeek(kCON3, &con3)) != kCIEnoErr) {
			Error("%s(ERR:): get CON_AQSTAT failed", kWho);
			return mLastStatus;
		}
		const tCIU32 aqStat = bits(con3, 2, 2);
		if (aqStat <= 1) {
			Report("%s: we see %d", kWho, int(aqStat));
			break;
		}
		DoDelay(kAqPollUs);
		if (poll + 1 == kStopPolls) {
			Error("%s(ERR:): Aq did not stop (%d)!", kWho, int(aqStat));
			stuck = kCIEfailureErr;
			break;
		}
	}
	if ((mLastStatus = RegPoke(kCON34, 0, kDMAautoStart)) != kCIEnoErr) {
		Error("%s(ERR:): DMA_AUTO_START failed", kWho);
		return mLastStatus;
	}
	if ((mLastStatus = RegPoke(kCON34, kDMAabort, kDMAabort)) != kCIEnoErr) {
		Error("%s(ERR:): DMA_ABORT failed", kWho);
		return mLastStatus;
	}
	for (int poll = 0;; ++poll) {
		tCIU32 con34 = 0;
		if ((mLastStatus = RegPeek(kCON34, &con34)) != kCIEnoErr) {
			Error("%s(ERR:): get CON_DMA_PLDA_BUSY failed", kWho);
			return mLastStatus;
		}
		if (!(con34 & kDMAbusy))
			break;
		DoDelay(kDMApollUs);
		if (poll + 1 == kStopPolls) {
			Error("%s(ERR:): DMA did not stop!", kWho);
			stuck = kCIEfailureErr;
			break;
		}
	}
	return stuck != kCIEnoErr ? (mLastStatus = stuck) : mLastStatus;
}

tCIRC cZTVFGDMAQ1::AllButStartAq(tCIU32 frames, int sip)
{
	constexpr char kWho[] = "cZTVFGDMAQ1::AllButStartAq";
	if (SetGSD(2) != kCIEnoErr)
		return mLastStatus;
	const unsigned state = (frames ? 2u : 4u) | (sip ? kZTstateSIP : 0u);
	if ((mLastStatus = SetDriverState(state, frames)) != kCIEnoErr)
		return mLastStatus;

	// Buffers nobody mapped yet are mapped for the length of this call only.
	bool mappedHere = false;
	if (!mFramePointers && mDynamic.userBuffer == 0) {
		tCIU32 count = 0;
		tCIU8 **pointers = nullptr;
		if (tCIRC rc = MapFrameBuffers(0, &count, &pointers); rc != kCIEnoErr) {
			AqAbortWithStateFlag(0);
			return mLastStatus = rc;
		}
		mappedHere = true;
	}

	// Each step stores its outcome in the last status; the first failure ends the sequence.
	auto poke = [&](tCIU32 reg, tCIU32 value, tCIU32 mask, const char *failure) {
		if ((mLastStatus = RegPoke(reg, value, mask)) != kCIEnoErr)
			Error("%s(ERR:): %s", kWho, failure);
		return mLastStatus == kCIEnoErr;
	};
	auto prepare = [&]() {
		if (ClearAqAndDMA() != kCIEnoErr) {
			Error("%s(ERR:): ClearAqAndDMA failed", kWho);
			return false;
		}
		if (!poke(kCON14, 1, 1, "SWRESET failed"))
			return false;
		DoDelay(kResetSettleUs);
		if (!poke(kCON2, 0x1000, 0x1000, "RST_HVCOUNT failed"))
			return false;
		if (frames > kMaxSnapshot) {
			Report("%s: %d is too many frames for snapshot", kWho, int(frames));
			mLastStatus = kCIErangeErr;
			return false;
		}
		if (!poke(kCON1, 0, kFreezeMask, "cannot set FREEZE_CON host"))
			return false;
		if (frames) {
			if (!poke(kCON1, kFreezeSnapshot, kFreezeMask,
			          "cannot set FREEZE_CON snap"))
				return false;
			const tCIU32 factor = GetISRdecimate();
			if (mLastStatus != kCIEnoErr)
				return false;
			const uint64_t count = uint64_t(frames) * factor;
			if (count > kAqCountMask) {
				Error("%s(ERR:): %llu AQ_COUNT from %d frames and %d AFPDF", kWho,
				      static_cast<unsigned long long>(count), int(frames),
				      int(factor));
				mLastStatus = kCIEinvalidArg;
				return false;
			}
			if (!poke(kCON7, tCIU32(count), kAqCountMask, "cannot (re)set AQ_COUNT"))
				return false;
			Report("%s: %d frames, AQ_COUNT %d", kWho, int(frames), int(count));
		} else if (!poke(kCON7, 0, kAqCountMask, "cannot (re)set AQ_COUNT") ||
		           !poke(kCON1, 0, kFreezeMask, "cannot set FREEZE_CON host")) {
			return false;
		}
		if (!poke(kCON34, 0, kDMAautoStart, "cannot clear DMA_AUTO_START") ||
		    !poke(kCON34, kDMAfieldsValue, kDMAfieldsMask, "cannot set DMA fields"))
			return false;
		if (sip) {
			if (!poke(kCON1, 0x9, 0x3F, "cannot set VCND_RLS_ZERO") ||
			    !poke(kCON6, 0x20000, 0x20000, "cannot set LAL") ||
			    !poke(kCON9, 0x800000, 0x800000, "cannot set RST_CALC_BANKN"))
				return false;
			Report("%s: ready w/SIP", kWho);
		}
		if ((mLastStatus = InterruptEnable(kStandardInterrupts)) != kCIEnoErr)
			return false;
		tCIU32 clear = kClearForStart;
		if ((mLastStatus = ZTioctl(int(ZT_CLEAR_EVENTS), &clear)) != kCIEnoErr) {
			Error("%s(ERR:): cannot clear counts", kWho);
			return false;
		}
		Report("%s: ready", kWho);
		return true;
	};
	const bool ready = prepare();
	const tCIRC result = mLastStatus;
	if (mappedHere) {
		const tCIRC unmapped = DropFrameMap();
		if (ready)
			return mLastStatus = unmapped;
	}
	return mLastStatus = result;
}

tCIRC cZTVFGDMAQ1::M52AqStart(tCIU32 frames, int sip)
{
	if (AllButStartAq(frames, sip) != kCIEnoErr)
		return mLastStatus;
	tZTreqTwoWords advice = {0, 0};
	if ((mLastStatus = ZTioctl(int(ZT_ADVISE_START_DMA), &advice)) != kCIEnoErr) {
		Error("cZTVFGDMAQ1::M52AqStart(ERR:): ADVISE_START_DMA failed");
		return mLastStatus;
	}
	if ((mLastStatus = RegPoke(kCON34, kDMAautoStart, kDMAautoStart)) != kCIEnoErr) {
		Error("cZTVFGDMAQ1::M52AqStart(ERR:): set DMA_AUTO_START failed");
		return mLastStatus;
	}
	DeliveryFromStart();
	const tCIU32 command = frames == 1 ? kAqCmdOneFrame : kAqCmdStart;
	if ((mLastStatus = RegPoke(kCON3, command, kAqCmdMask)) != kCIEnoErr)
		Error("cZTVFGDMAQ1::AqStart(ERR:): set AQCMD failed (%d)", mLastErrno);
	else
		Report("cZTVFGDMAQ1::M52AqStart: on %d QCMD was %d", mIndex, int(command));
	return mLastStatus;
}

tCIRC cZTVFGDMAQ1::AqStart(tCIU32 frames)
{
	return M52AqStart(frames, 0);
}

tCIRC cZTVFGDMAQ1::AqStartSIP(tCIU32 frames)
{
	// SIP frames are counted by their ends of frame, which decimation would thin out.
	if (GetISRdecimate() != 1 || mLastStatus != kCIEnoErr) {
		Error("cZTVFGDMAQ1::AqStartSIP(ERR:): not with decimation");
		if (mLastStatus == kCIEnoErr)
			mLastStatus = kCIEnotSupported;
		return mLastStatus;
	}
	return M52AqStart(frames, 1);
}

tCIRC cZTVFGDMAQ1::AqStop()
{
	if (SetGSD(2) != kCIEnoErr)
		return mLastStatus;
	return mLastStatus = SetDriverState((mDynamic.stateWord & kZTstateSIP) | 6u, 1);
}

tCIRC cZTVFGDMAQ1::AqAbort()
{
	if (!AbortRefresh())
		return mLastStatus;
	tCIU32 flags = mDynamic.stateWord & kZTstateSIP;
	switch (mDynamic.stateWord & kZTstateMask) {
	case 2:
	case 4:
	case 6:
	case 7:
		flags |= kZTstateAborted;
		break;
	default:
		break;
	}
	return AqAbortWithStateFlag(flags);
}

bool cZTVFGDMAQ1::AbortRefresh(tCIRC *bufferFault)
{
	// Buffers the driver lost (a user buffer freed) never keep an acquisition running: the
	// abort goes on with the status it just read.
	const tCIRC rc = SetGSD(2);
	if (bufferFault)
		*bufferFault = rc;
	return rc == kCIEnoErr || rc == kCIEuserDMAerr;
}

tCIRC cZTVFGDMAQ1::AqAbortWithStateFlag(tCIU32 flags)
{
	tCIRC bufferFault = kCIEnoErr;
	if (!AbortRefresh(&bufferFault))
		return mLastStatus;
	// The lost buffers are reported by the abort that ends the acquisition, and only by it, so
	// that the set-up after it (which aborts first) goes through.
	const bool ending = (mDynamic.stateWord & kZTstateMask) != 1;
	if (ClearAqAndDMA() != kCIEnoErr)
		return mLastStatus;
	// The idle state is asked for twice; only the second answer counts.
	if (tCIRC rc = SetDriverState(flags | 1u, 0); rc != kCIEnoErr)
		Report("cZTVFGDMAQ1::AqAbortWithStateFlag(ERR:): SetDriverState(0x%08X gave '%s'",
		       flags, ErrStr(rc));
	mLastStatus = SetDriverState(flags | 1u, 0);
	if (mLastStatus == kCIEnoErr && ending)
		mLastStatus = bufferFault;
	return mLastStatus;
}

tCIRC cZTVFGDMAQ1::AqSWreset()
{
	if (SetGSD(1) != kCIEnoErr)
		return mLastStatus;
	if ((mLastStatus = RegPoke(kCON14, 1, 1)) != kCIEnoErr)
		Error("cZTVFGDMAQ1::AqSWreset(ERR:): failed to write");
	else
		mLastStatus = SetDriverState(1, 0);
	DoDelay(kResetSettleUs);
	tCIU32 clear = kClearDriverConditions;
	const tCIRC cleared = ZTioctl(int(ZT_CLEAR_EVENTS), &clear);
	if (cleared != kCIEnoErr)
		Error("cZTVFGDMAQ1::AqSWreset(ERR:): failed to clear");
	if (mLastStatus == kCIEnoErr)
		mLastStatus = cleared;
	return mLastStatus;
}

tCIRC cZTVFGDMAQ1::AfterDMAsetup()
{
	tCIU32 frames, bpp, hOffset, hSize, vOffset, vSize, stride;
	if ((mLastStatus = BufferInterrogate(&frames, &bpp, &hOffset, &hSize, &vOffset, &vSize,
	                                     &stride)) != kCIEnoErr)
		return mLastStatus;
	if ((mLastStatus = InterruptEnable(kStandardInterrupts)) != kCIEnoErr)
		return mLastStatus;
	const tCIU32 bytes = tCIU32(mFrameBytes);
	if ((mLastStatus = RegPoke(kCON35, bytes, 0xFFFFFFFF)) != kCIEnoErr) {
		Error("cZTVFGDMAQ1::AfterDMAsetup(ERR:): cannot set XFR_PER_INT");
		return mLastStatus;
	}
	Report("cZTVFGDMAQ1::AfterDMAsetup: XFR_PER_INT is %d", int(bytes));
	return mLastStatus = kCIEnoErr;
}

tCIU32 cZTVFGDMAQ1::GetISRdecimate()
{
	constexpr char kWho[] = "cZTVFGDMAQ1::GetISRdecimate";
	// The inquiry refreshes the status, which would ask for the factor again.
	SetIntOption(kZTioDecimateGuard, 1, Name());
	tCItypedData *camera = nullptr;
	const tCIRC rc = VFGinquire2(nullptr, nullptr, nullptr, &camera, nullptr, nullptr, nullptr,
	                             nullptr, nullptr, nullptr);
	SetIntOption(kZTioDecimateGuard, 0, Name());
	if (rc != kCIEnoErr) {
		Error("%s(ERR:): cannot get driver camera info", kWho);
		mLastStatus = rc;
		return 1;
	}
	// The inquiry's camera-information step leaves its own outcome; this one starts afresh.
	mLastStatus = kCIEnoErr;
	if (!camera) {
		mLastStatus = kCIEnotConfigured;
		return 1;
	}
	if (!FindInTDP(camera, "CON8")) {
		Error("%s(ERR:): cannot find AFPDF", kWho);
		mLastStatus = kCIEfailureErr;
		return 1;
	}
	if (idAFPDF == -1)
		idAFPDF = FieldNdxFromStr("AFPDF");
	if (idAFPDF == -1) {
		Error("%s(ERR:): idAFPDF is -1", kWho);
		mLastStatus = kCIEfailureErr;
		return 1;
	}
	// The board's field decides, not the camera file's CON8.
	tCIU32 code = 0;
	if (tCIRC peek = FieldPeek(tCIU32(idAFPDF), &code); peek != kCIEnoErr) {
		Error("%s(ERR:): '%s' from FieldPeek(AFPDF)", kWho, ErrStr(peek));
		mLastStatus = peek;
		return 1;
	}
	if (code < sizeof kDecimation / sizeof kDecimation[0])
		return kDecimation[code];
	Error("%s(ERR:): %d AFPDF is invalid", kWho, int(code));
	if (mLastStatus == kCIEnoErr)
		mLastStatus = kCIEfailureErr;
	return 1;
}

tCIRC cZTVFGDMAQ1::TrigModeSet(tCIU32 mode)
{
	if (SetGSD(1) != kCIEnoErr)
		return mLastStatus;
	if (mode < 1 || mode > 3) {
		Report("cZTVFGDMAQ1::TrigModeSet: %d is invalid", int(mode));
		return mLastStatus = kCIEinvalidArg;
	}
	// ACQ_CON and FREEZE_CON go to 0 with the mode.
	return mLastStatus = RegPoke(kCON1, kTrigModeValue[mode], kTrigModeMask);
}

tCIRC cZTVFGDMAQ1::TrigModeGet(tCIU32 *mode)
{
	if (!mode)
		return kCIEnullArg;
	*mode = 0xFFFFFFFF;
	tCIU32 con1 = 0;
	if ((mLastStatus = RegPeek(kCON1, &con1)) != kCIEnoErr)
		return mLastStatus;
	if (bits(con1, 19, 3) != 0) {
		*mode = 0;
	} else if (bits(con1, 16, 3) == 0) {
		const tCIU32 release = bits(con1, 0, 3), reset = bits(con1, 3, 3);
		for (tCIU32 m = 1; m <= 3; ++m)
			if (kTrigModeValue[m] == (release | reset << 3))
				*mode = m;
	}
	return mLastStatus = kCIEnoErr;
}

tCIRC cZTVFGDMAQ1::GetDiag(tCIdiagStruct *diag)
{
	if (!diag)
		return kCIEnullArg;
	if (SetGSD(1) != kCIEnoErr)
		return mLastStatus;
	// One word, filled field by field; a failed read leaves the fields read before it.
	diag->allBits = 0;
	auto &d = diag->diagCL;
	tCIU32 con = 0;
	if ((mLastStatus = RegPeek(kCON3, &con)) != kCIEnoErr)
		return mLastStatus;
	d.AQSTAT = bits(con, 2, 2);
	d.FACTIVE = bits(con, 4, 1);
	d.FCOUNT = bits(con, 5, 3);
	if ((mLastStatus = RegPeek(kCON4, &con)) != kCIEnoErr)
		return mLastStatus;
	d.LCOUNT = bits(con, 21, 2);
	d.PCOUNT = bits(con, 23, 2);
	d.FENCOUNT = bits(con, 25, 2);
	if ((mLastStatus = RegPeek(kCON6, &con)) != kCIEnoErr)
		return mLastStatus;
	d.VCOUNT = bits(con, 0, 17);
	d.HCOUNT = bits(con, 28, 2);
	return mLastStatus = kCIEnoErr;
}

tCIU8 cZTVFGDMAQ1::DataIsSynthetic()
{
	// A failed read answers "not synthetic"; its code stays in the last status.
	tCIU32 con10 = 0;
	if (RegPeek(kCON10, &con10) != kCIEnoErr)
		return 0;
	return bits(con10, 22, 4) > 2 ? 1 : 0;
}
