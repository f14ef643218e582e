// Acquisition control of the second-generation engine: start, stop, abort, reset, interrupt masks.
#include "board/gen2/ZTciLibDMAQ2.h"

namespace
{

constexpr tCIU32 kStateSnapshot = 2;
constexpr tCIU32 kStateContinuous = 4;
// A finite count has to fit the 24 bits that AllButStartAq splits into a 16-bit low part and an
// 8-bit high part.
constexpr tCIU32 kMaxFrames = 0xFFFFFD;
constexpr tCIU32 kClearAllEvents = 0x50000F43u;
constexpr int kEngineReads = 100; // reads of an engine's state, 1 ms apart
constexpr unsigned kEngineReadGap = 1000;

constexpr tCIU32 kIntMaskRegister = 548;
constexpr tCIU32 kCountModeRegister = 602;
constexpr tCIU32 kSIPcountModes = 0xA0000000u; // clear and update modes 2
constexpr tCIU32 kSIPcountMask = 0xF0000000u;

// Registers cleared before a start, in this order.
constexpr tCIU32 kStatusRegisters[] = {528, 520, 581, 526, 522, 527, 518, 521};
constexpr tCIU32 kStartRegisters[] = {581, 526, 527};

// These two request bits have no place in maskOf; InterruptEnable and InterruptDisable turn them
// into writes of fields of their own.
constexpr tCIU32 kReqSerial = 0x4;
constexpr tCIU32 kReqGlobal = 0x8000;

// The CON548 bits of an interrupt request word.
tCIU32 maskOf(tCIU32 request)
{
	tCIU32 mask = 0;
	if (request & kCIPEintTRIG)
		mask |= 1u << 6;
	if (request & kCIPEintEOF)
		mask |= 1u << 0;
	// One request bit fans out to three mask bits, 0x1C000000 together.
	if (request & kCIPEintOVSTEP)
		mask |= (1u << 26) | (1u << 27) | (1u << 28);
	if (request & 0x10000)
		mask |= 1u << 5;
	if (request & 0x20000)
		mask |= 1u << 4;
	// Request bits not tested above add nothing, so a request made only of such bits gives mask 0
	// and the register write changes no bit.
	return mask;
}

// The SIP flag of a state word, and the aborted flag when an acquisition was under way.
tCIU32 abortFlags(tCIU32 state)
{
	tCIU32 flags = state & kZTstateSIP;
	// 2 and 4 are the snapshot and continuous states that AllButStartAq sets. A state outside the
	// listed ones, such as the idle 1, gets no aborted flag.
	switch (state & kZTstateMask) {
	case 2:
	case 4:
	case 6:
	case 7:
		flags |= kZTstateAborted;
		break;
	default:
		break;
	}
	return flags;
}

} // namespace

tCIRC cZTVFGDMAQ2::AqStart(tCIU32 frames)
{
	return AqStartPrivate(frames, 0, 0);
}

// Differs from AqStart only in the EOF polling mode that AqStartPrivate requests.
tCIRC cZTVFGDMAQ2::AqStartHiFrameRate(tCIU32 frames)
{
	return AqStartPrivate(frames, 0, 1);
}

tCIRC cZTVFGDMAQ2::AqStartSIP(tCIU32 frames)
{
	// GetISRdecimate answers 1 after a failed field read too, so the 1 counts only together with a
	// good status.
	if (GetISRdecimate() == 1 && mLastStatus == kCIEnoErr)
		return AqStartPrivate(frames, 1, 0);
	Error("cZTVFGDMAQ2::AqStartSIP(ERR:): not with decimation");
	// An error already recorded is kept; only a start refused purely for decimation becomes
	// kCIEnotSupported.
	if (mLastStatus == kCIEnoErr)
		mLastStatus = kCIEnotSupported;
	return mLastStatus;
}

// Starts in two stages: AllButStartAq stops whatever ran and prepares the driver state, sizes and
// interrupts, then the steps here clear the counters and raise the run levels. Nothing is set
// running until both stages have passed their checks, and the first failure is returned at once.
tCIRC cZTVFGDMAQ2::AqStartPrivate(tCIU32 frames, int sip, int hfr)
{
	Report("cZTVFGDMAQ2::AqStartPrivate: entry for %d", int(frames));
	mLastStatus = AllButStartAq(frames, sip, hfr);
	if (mLastStatus != kCIEnoErr)
		return mLastStatus;

	tZTreqTwoWords advise{0, 0};
	if ((mLastStatus = ZTioctl(int(ZT_ADVISE_START_DMA), &advise)) != kCIEnoErr) {
		Error("cZTVFGDMAQ2::AqStartPrivate(ERR:): ADVISE_START_DMA failed");
		return mLastStatus;
	}
	DeliveryFromStart();
	for (tCIU32 reg : kStatusRegisters)
		RegPoke(reg, 0, 0xFFFFFFFFu);
	// AllButStartAq cleared the events too, but interrupts have been enabled since then; this
	// second clear comes right before the engine runs.
	tCIU32 events = kClearAllEvents;
	if ((mLastStatus = ZTioctl(int(ZT_CLEAR_EVENTS), &events)) != kCIEnoErr) {
		Error("cZTVFGDMAQ2::AqStartPrivate(ERR:): cannot clear counts");
		return mLastStatus;
	}
	// Mode 2 turns polling on for a high-frame-rate start. Other starts write 0 explicitly, so
	// that polling is off whatever was set before.
	tZTreqEOFPolling polling{0, hfr ? 2u : 0u};
	if ((mLastStatus = ZTioctl(int(ZT_EOF_POLLING), &polling)) != kCIEnoErr) {
		Error(
		    hfr ? "cZTVFGDMAQ2::AqStartPrivate(ERR:): failed to (re)enable EOF polling (%s)"
		        : "cZTVFGDMAQ2::AqStartPrivate(ERR:): failed to disable EOF polling (%s)",
		    ErrStr(mLastStatus));
		return mLastStatus;
	}
	// The buffer manager is set running before AE_RUN_LEVEL, so it is ready when acquisition
	// begins. ClearAqAndDMA takes the two down in the opposite order.
	if ((mLastStatus = PokeField(kFbmRunLevel, 1)) != kCIEnoErr) {
		Error("cZTVFGDMAQ2::AqStartPrivate(ERR:): could not set BM_RUN_LEVEL");
		return mLastStatus;
	}
	if ((mLastStatus = PokeField(kFaeRunLevel, 1)) != kCIEnoErr) {
		Error("cZTVFGDMAQ2::AqStartPrivate(ERR:): could not set AE_RUN_LEVEL");
		return mLastStatus;
	}
	Report("cZTVFGDMAQ2::AqStartPrivate: we are started for %d frames on %d", int(frames),
	       mIndex);
	return kCIEnoErr;
}

// Brings the engine to the point where only the run levels are missing. A frame count of 0 means
// continuous acquisition; any other count up to kMaxFrames is a snapshot of that many frames. The
// last parameter is unnamed because high frame rate matters only to AqStartPrivate.
tCIRC cZTVFGDMAQ2::AllButStartAq(tCIU32 frames, int sip, int)
{
	mLastStatus = SetGSD(2);
	if (mLastStatus != kCIEnoErr)
		return mLastStatus;
	// Aborts any acquisition still under way, so that the sizes and the driver state below are
	// changed on a stopped engine.
	if ((mLastStatus = AqSWreset()) != kCIEnoErr) {
		Error("cZTVFGDMAQ2::AllButStartAq(ERR:): AqSWreset failed");
		return mLastStatus;
	}
	// Refused before the driver is moved: a refused start leaves no start state behind.
	if (frames > kMaxFrames) {
		Error("cZTVFGDMAQ2::AllButStartAq(ERR:): %d nFrames not supported", int(frames));
		return mLastStatus = kCIErangeErr;
	}
	tCIU32 state = frames ? kStateSnapshot : kStateContinuous;
	if (sip)
		state |= kZTstateSIP;
	if ((mLastStatus = SetDriverState(state, frames)) != kCIEnoErr)
		return mLastStatus;

	// The engine needs a mapping of its own while nobody holds one (and no user memory).
	bool mapped = false;
	if (!mFramePointers && mDynamic.userBuffer == 0) {
		tCIU32 count = 0;
		tCIU8 **pointers = nullptr;
		// The mapping lasts only for this set-up and is dropped at the end. If it fails, the
		// driver state set just above is taken back by an abort; rc keeps the cause, since the
		// abort overwrites mLastStatus.
		if (tCIRC rc = MapFrameBuffers(0, &count, &pointers)) {
			AqAbortWithStateFlag(0);
			return mLastStatus = rc;
		}
		mapped = true;
	}
	for (tCIU32 reg : kStartRegisters)
		RegPoke(reg, 0, 0xFFFFFFFFu);
	if (frames) {
		FPS(kFvSize, 1);
		// The count is split over two fields: 100000 frames is 0x186A0, so the low field gets
		// 0x86A0 and the high field gets 1.
		FPS(kFzSize, frames & 0xFFFF);
		FPS(kFzSizeMSB, (frames >> 16) & 0xFF);
	} else {
		FPS(kFvSize, 0xFFFF);
		FPS(kFzSize, 1);
	}
	FPS(kFySync, 1);
	FPS(kFzSync, mCamLineScan ? 0 : 1);

	// FPS only reports its failures, so the status starts afresh here and the checks below judge
	// just the steps that follow.
	mLastStatus = kCIEnoErr;
	if (sip) {
		// The mask confines the write to the top four bits; 0xA is binary 1010, a 2 in each of the
		// two-bit modes.
		if ((mLastStatus = RegPoke(kCountModeRegister, kSIPcountModes, kSIPcountMask)) !=
		    kCIEnoErr)
			Error(
			    "cZTVFGDMAQ2::AllButStartAq(ERR:): cannot set Y_ACQ_COUNT_CLR_MODE and "
			    "Y_ACQ_COUNT_UPD_MODE");
		else
			Report("cZTVFGDMAQ2::AllButStartAq: ready w/SIP");
	}
	// From here a failure skips the remaining steps instead of returning, so that control still
	// reaches the release of the temporary mapping.
	if (mLastStatus == kCIEnoErr)
		mLastStatus = InterruptEnable(kReqGlobal | kCIPEintEOF);
	if (mLastStatus == kCIEnoErr) {
		tCIU32 events = kClearAllEvents;
		if ((mLastStatus = ZTioctl(int(ZT_CLEAR_EVENTS), &events)) != kCIEnoErr)
			Error("cZTVFGDMAQ2::AllButStartAq(ERR:): cannot clear counts");
		else
			Report("cZTVFGDMAQ2::AllButStartAq: ready");
	}
	// Saved before DropFrameMap, so that the release cannot replace the outcome of the set-up.
	const tCIRC result = mLastStatus;
	if (mapped)
		DropFrameMap();
	return mLastStatus = result;
}

// Running out of reads is not an error here: the answer is kCIEnoErr with a nonzero *last, so a
// caller must test both. The delay is skipped before the first read, which makes the longest wait
// 99 gaps, about 99 ms.
tCIRC cZTVFGDMAQ2::WaitForZero(tField field, tCIU32 *last)
{
	*last = 0;
	for (int read = 0; read < kEngineReads; ++read) {
		if (read)
			DoDelay(kEngineReadGap);
		if (tCIRC rc = PeekField(field, last))
			return rc;
		if (*last == 0)
			break;
	}
	return kCIEnoErr;
}

// The gentler way to end an acquisition: run level 3 where ClearAqAndDMA uses 5, with EOF polling
// and the buffer manager untouched. The driver is moved to state 1 only once AE_STATE has read 0.
tCIRC cZTVFGDMAQ2::AqStop()
{
	if ((mLastStatus = PokeField(kFaeRunLevel, 3)) != kCIEnoErr) {
		Error("cZTVFGDMAQ2::AqStop(ERR:): did not set AE_RUN_LEVEL");
		return mLastStatus;
	}
	tCIU32 state = 0;
	if (WaitForZero(kFaeState, &state) != kCIEnoErr) {
		Error("cZTVFGDMAQ2::AqStop(ERR:): cannot get AE_STATE");
		return mLastStatus;
	}
	if (state == 0)
		return SetDriverState(1, 0);
	// The buffer manager is left running.
	Error("cZTVFGDMAQ2::AqStop(ERR:): AE_STATE still %d", int(state));
	return kCIEfailureErr;
}

tCIRC cZTVFGDMAQ2::AqAbort()
{
	mLastStatus = SetGSD(2);
	if (mLastStatus != kCIEnoErr)
		return mLastStatus;
	// The flags are worked out before the call, while the state word still tells what was running;
	// ClearAqAndDMA moves the driver to state 1.
	return AqAbortWithStateFlag(abortFlags(mDynamic.stateWord));
}

tCIRC cZTVFGDMAQ2::AqSWreset()
{
	mLastStatus = SetGSD(1);
	if (mLastStatus != kCIEnoErr)
		return mLastStatus;
	mLastStatus = AqAbortWithStateFlag(abortFlags(mDynamic.stateWord));
	if (mLastStatus != kCIEnoErr)
		return mLastStatus;
	Report("cZTVFGDMAQ2::AqSWreset: out w/'%s'", ErrStr(mLastStatus));
	return kCIEnoErr;
}

tCIRC cZTVFGDMAQ2::AqAbortWithStateFlag(tCIU32 flags)
{
	mLastStatus = SetGSD(0);
	if (mLastStatus != kCIEnoErr)
		return mLastStatus;
	mLastStatus = ClearAqAndDMA();
	if (mLastStatus != kCIEnoErr)
		return mLastStatus;
	// ClearAqAndDMA has already set a plain 1; this second call adds the SIP and aborted flags
	// that the caller passed. With flags 0 the state remains a plain 1.
	mLastStatus = SetDriverState(flags | 1, 0);
	if (mLastStatus != kCIEnoErr)
		Report("cZTVFGDMAQ2::AqAbortWithStateFlag(ERR:): SetDriverState(0x%08X) gave '%s'",
		       flags, ErrStr(mLastStatus));
	return mLastStatus;
}

tCIRC cZTVFGDMAQ2::ClearAqAndDMA()
{
	// Holds an AE_STATE timeout while the shutdown goes on, so that polling and the buffer manager
	// are still turned off before the failure is answered. A failed write or read returns at once
	// instead.
	tCIRC result = kCIEnoErr;
	if ((mLastStatus = PokeField(kFaeRunLevel, 5)) != kCIEnoErr) {
		Error("cZTVFGDMAQ2::ClearAqAndDMA(ERR:): cannot set AE_RUN_LEVEL");
		return mLastStatus;
	}
	tCIU32 state = 0;
	if (WaitForZero(kFaeState, &state) != kCIEnoErr) {
		Error("cZTVFGDMAQ2::ClearAqAndDMA(ERR:): cannot get AE_STATE (2)");
		return mLastStatus;
	}
	if (state) {
		Error("cZTVFGDMAQ2::ClearAqAndDMA(ERR:): AE_STATE still %d", int(state));
		result = kCIEfailureErr;
	}
	tZTreqEOFPolling polling{0, 0};
	if ((mLastStatus = ZTioctl(int(ZT_EOF_POLLING), &polling)) != kCIEnoErr) {
		Error("cZTVFGDMAQ2::ClearAqAndDMA(ERR:): failed to disable EOF polling (%s)",
		      ErrStr(mLastStatus));
		return mLastStatus;
	}
	if ((mLastStatus = PokeField(kFbmRunLevel, 2)) != kCIEnoErr) {
		Error("cZTVFGDMAQ2::ClearAqAndDMA(ERR:): cannot set BM_RUN_LEVEL");
		return mLastStatus;
	}
	if (WaitForZero(kFbmState, &state) != kCIEnoErr) {
		Error("cZTVFGDMAQ2::ClearAqAndDMA(ERR:): cannot get BM_STATE (2)");
		return mLastStatus;
	}
	if (state)
		Error("cZTVFGDMAQ2::ClearAqAndDMA(ERR:): BM_STATE still %d", int(state));
	SetDriverState(1, 0);
	return mLastStatus != kCIEnoErr ? mLastStatus : result;
}

tCIRC cZTVFGDMAQ2::AfterDMAsetup()
{
	tCIU32 frames, bits, xoff, ppr, yoff, rpf, stride;
	// The values read back are not used; the call serves as a check that the driver can describe
	// its buffers before interrupts are enabled.
	mLastStatus = BufferInterrogate(&frames, &bits, &xoff, &ppr, &yoff, &rpf, &stride);
	if (mLastStatus != kCIEnoErr)
		return mLastStatus;
	mLastStatus = InterruptEnable(kReqGlobal | kCIPEintEOF);
	if (mLastStatus != kCIEnoErr)
		return mLastStatus;
	Report("cZTVFGDMAQ2::AfterDMAsetup: done");
	return kCIEnoErr;
}

tCIRC cZTVFGDMAQ2::InterruptEnable(tCIU32 request)
{
	// The request is passed by address, so the tests below work on whatever value the call leaves
	// in it.
	mLastStatus = InterruptAlso(&request, 1);
	if (mLastStatus != kCIEnoErr)
		return mLastStatus;
	if (request & kReqSerial) {
		if ((mLastStatus = PokeField(kFrxIntEnable, 1)) != kCIEnoErr) {
			Error("cZTVFGDMAQ2::InterruptEnable(ERR:): failed to enable UART");
			return mLastStatus;
		}
	}
	const tCIU32 mask = maskOf(request);
	// Value and mask are the same, so the requested bits are set and those of other interrupts
	// stay as they are.
	if ((mLastStatus = RegPoke(kIntMaskRegister, mask, mask)) != kCIEnoErr) {
		Error("cZTVFGDMAQ2::InterruptEnable(ERR:): failed to write reg (%s)",
		      ErrStr(mLastStatus));
		return mLastStatus;
	}
	Report("cZTVFGDMAQ2::InterruptEnable: 0x%08X/0x%08X to CON%d", mask, mask,
	       int(kIntMaskRegister));
	// The overall enable comes last, when the individual mask bits are already in place.
	if (request & kReqGlobal) {
		if ((mLastStatus = PokeField(kFenintAll, 1)) != kCIEnoErr)
			Error("cZTVFGDMAQ2::InterruptEnable(ERR:): fail to write reg(2) (%s)",
			      ErrStr(mLastStatus));
	} else {
		Report("cZTVFGDMAQ2::InterruptEnable: %d gets 0x%08X mask, 0x%08X reg",
		       int(kIntMaskRegister), request, mask);
	}
	return mLastStatus;
}

tCIRC cZTVFGDMAQ2::InterruptDisable(tCIU32 request)
{
	mLastStatus = InterruptAlso(&request, 0);
	if (mLastStatus != kCIEnoErr)
		return mLastStatus;
	if (request & kReqSerial) {
		if ((mLastStatus = PokeField(kFrxIntEnable, 0)) != kCIEnoErr) {
			Error("cZTVFGDMAQ2::InterruptDisable(ERR:): failed to disable UART");
			return mLastStatus;
		}
	}
	const tCIU32 mask = maskOf(request);
	// Value 0 under the mask clears just the requested bits.
	if ((mLastStatus = RegPoke(kIntMaskRegister, 0, mask)) != kCIEnoErr) {
		Error("cZTVFGDMAQ2::InterruptDisable(ERR:): failed to write reg (%s)",
		      ErrStr(mLastStatus));
		return mLastStatus;
	}
	if (request & kReqGlobal) {
		if ((mLastStatus = PokeField(kFenintAll, 0)) != kCIEnoErr)
			Report("cZTVFGDMAQ2::InterruptDisable(ERR:): failed to write reg (2) (%s)",
			       ErrStr(mLastStatus));
	} else {
		Report("cZTVFGDMAQ2::InterruptDisable: %d gets 0x%08X mask, 0x%08X reg",
		       int(kIntMaskRegister), request, mask);
	}
	return mLastStatus;
}

tCIRC cZTVFGDMAQ2::TrigInterruptEnable()
{
	return InterruptEnable(kReqGlobal | kCIPEintTRIG);
}

tCIRC cZTVFGDMAQ2::TrigInterruptDisable()
{
	// Unlike the enable, this leaves out kReqGlobal: turning off the overall enable would silence
	// the end-of-frame interrupt as well.
	return InterruptDisable(kCIPEintTRIG);
}

// Answers the interrupt decimation count, with 1 meaning none. Mode 0 gives 1 whatever the count
// field holds; with another mode, a count of 4 gives 4. A failed read also gives 1, which is why
// AqStartSIP checks the status besides.
tCIU32 cZTVFGDMAQ2::GetISRdecimate()
{
	tCIU32 mode = 0;
	if (tCIRC rc = PeekField(kFyIntDecMode, &mode)) {
		Error("cZTVFGDMAQ2::GetISRdecimate(ERR:): '%s' from FieldPeek(Y_INT_DEC_MODE)",
		      ErrStr(rc));
		return 1;
	}
	if (mode == 0)
		return 1;
	tCIU32 count = 0;
	if (tCIRC rc = PeekField(kFyIntDecCount, &count)) {
		Error("cZTVFGDMAQ2::GetISRdecimate(ERR:): '%s' from FieldPeek(Y_INT_DEC_COUNT",
		      ErrStr(rc));
		return 1;
	}
	Report("cZTVFGDMAQ2::GetISRdecimate: return %d\n", int(count));
	return count;
}
