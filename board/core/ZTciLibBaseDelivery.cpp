// Frame delivery: the next frame to hand out, the frame wait on the device, overruns, extra frame information.
#include "board/core/ZTciLibBase.h"

#include <poll.h>

#include <cerrno>
#include <cstring>

#include "base/ZTclock.h"
#include "board/core/ZTdeviceSeam.h"

namespace {

constexpr uint32_t kErrorDMA = 0x4u;
constexpr uint32_t kClearHWOverstep = 0x18000202u;

const char *bitName(short events, short bit, const char *name)
{
	return (events & bit) ? name : "";
}

} // namespace

tCIRC cZTVFG::DeliveryCheck() const
{
	const uint32_t overstep = mDynamic.counters[kZTicOverstep];
	const uint32_t hardware = mDynamic.counters[kZTicHardware];
	if (overstep && hardware)
		return kCIEdataErr;
	if (hardware)
		return kCIEdataHWerr;
	if (overstep)
		return kCIEdataOVSTEPerr;
	if (mDynamic.errorBits & kErrorDMA)
		return kCIEdmaErr;
	return kCIEnoErr;
}

bool cZTVFG::Overrun()
{
	// A count below the next frame (a caller's ResetDelivered ahead of the driver) is frames
	// still to come, never a backlog.
	const uint32_t captured = GetEffectiveIntCount();
	if (FrameCounter() == 0 || captured < mNextFrame)
		return false;
	const uint32_t behind = captured - mNextFrame;
	const uint32_t buffers = GetEffectiveBuffCount();
	if (behind <= buffers - 1u)
		return false;
	switch (mDynamic.stateWord & kZTstateMask) {
	case 2:
	case 4:
	case 6: return true;
	// No DMA in process: the frames behind are still held unless the ring wrapped onto them.
	default: return behind > buffers;
	}
}

tCIRC cZTVFG::FrameAt(tCIU32 frameID, tCIU8 **frame, const char *who)
{
	uint32_t index = 0;
	if (mDynamic.bufferMode == 0) {
		const uint32_t buffers = mDynamic.setup.frameCount;
		if (buffers == 0) {
			Error("cZTVFG::%s(ERR:): the driver reports no buffers", who);
			return kCIEnotConfigured;
		}
		// A decimated driver buffer holds factor consecutive frames (AdjustFramePtr).
		index = (frameID / (mIntOpt[kZTioDMAgen] == 1 ? Decimation() : 1u)) % buffers;
	} else if (GetBufferID(frameID, &index) != 0) {
		Report("cZTVFG::%s: frameID %d aged out", who, frameID);
		*frame = nullptr;
		return kCIEinfoAgedOut;
	}
	if (index >= mMappedCount) {
		Error("cZTVFG::%s(ERR:): buffer %d beyond the %d mapped", who, index, mMappedCount);
		return kCIEbadID;
	}
	*frame = mFramePointers[index];
	AdjustFramePtr(frameID, frame);
	return kCIEnoErr;
}

uint32_t cZTVFG::SetupGeneration()
{
	tZTstatusDynamic status{};
	return ZTioctl(int(ZT_GET_STATUS_DYNAMIC), &status) == 0 ? status.setupGeneration : 0;
}

void cZTVFG::BuffersReplaced(uint32_t before)
{
	tZTstatusDynamic status{};
	if (ZTioctl(int(ZT_GET_STATUS_DYNAMIC), &status) != 0) {
		mBuffersGeneration = 0;
		return;
	}
	// The driver takes one set-up at a time: one generation on from the look before is ours.
	const uint32_t ours = before + 1 == 0 ? 1 : before + 1;
	mBuffersGeneration = before != 0 && status.setupGeneration == ours ? ours : 0;
	mStartsSeen = status.startCount;
}

bool cZTVFG::NoFramesYet()
{
	// A driver that keeps no generations: every frame it counts is delivered.
	if (mDynamic.setupGeneration == 0)
		return false;
	// A start, by this object or another open (a region-of-interest entry, another process),
	// counts its frames from 0.
	if (mDynamic.startCount != mStartsSeen) {
		mStartsSeen = mDynamic.startCount;
		mNextFrame = 0;
	}
	// The counted frames are in this object's buffers only while those are the board's set-up
	// and the last start acquired into them: another open's set-up took the board's DMA
	// elsewhere, and counts from before a start are those of earlier buffers.
	return mBuffersGeneration == 0 || mDynamic.setupGeneration != mBuffersGeneration ||
		mDynamic.startSetup != mBuffersGeneration;
}

tCIRC cZTVFG::StartDelivery(tCIU32 *frameID, tCIU8 **frame)
{
	if (!frameID || !frame)
		return kCIEnullArg;
	*frameID = 0;
	*frame = nullptr;
	tCIRC rc = SetGSD(3);
	if (rc != 0)
		return rc;
	return DeliveryCheck();
}

tCIRC cZTVFG::HandedOut() const
{
	tCIRC rc = CheckForCBunderrun();
	if (rc != 0)
		return rc;
	return (mDynamic.stateWord & kZTstateAborted) ? kCIEaqAbortedErr : kCIEnoErr;
}

tCIRC cZTVFG::WaitNextUndeliveredFrame(int timeoutMs)
{
	const char *tag = DebugBit(kZTdebugVerbose) ? "VERB" : DebugBit(kZTdebugPoll) ? "POLL" : nullptr;
	// The whole wait is bounded by the time-out, however many events arrive without a frame.
	const uint64_t deadline = timeoutMs < 0 ? 0 : ZTclock::monotonicMs() + uint64_t(timeoutMs);
	for (bool first = true;; first = false) {
		// A close from another thread ends the wait; the object outlives it.
		if (Closed())
			return kCIEbadToken;
		tCIRC rc = SetGSD(2);
		if (rc != 0)
			return rc;
		if (mDynamic.stateWord & kZTstateAborted)
			return kCIEaqAbortedErr;
		rc = DeliveryCheck();
		if (rc != 0)
			return rc;
		const uint32_t raw = FrameCounter();
		// Counts of an acquisition before the buffers' set-up are no frames of theirs: only a
		// start ends the wait for one.
		if (!NoFramesYet()) {
			if (Overrun()) {
				Report("cZTVFG::WaitNextUndeliveredFrame: %d EOF/QUAD, %d nextFrame", raw, mNextFrame);
				return kCIEdmaOverrunErr;
			}
			if (GetEffectiveIntCount() > mNextFrame)
				return kCIEnoErr;
			rc = CheckForCBunderrun();
			if (rc != 0) {
				Report("cZTVFG::WaitNextUndeliveredFrame: cb underrun");
				return rc;
			}
		}
		uint32_t events = 0;
		if (mDynamic.stateWord & kZTstateSIP)
			events |= PollConfigure(0x3E1);
		if (mIntOpt[kZTioCXP] > 0)
			events |= PollConfigure(kCIPEintCXP);
		events |= mIntOpt[kZTioGen2] > 0 ? 0x01E1u : 0x03C9u;

		const int waitMs = timeoutMs < 0 ? -1 : ZTclock::remainingMs(deadline);
		if (!first && waitMs == 0)
			return kCIEtimeoutErr;
		PollTrace("cZTVFG::WaitNextUndeliveredFrame(POLL): 0x%04X poll on %d for %d (%d/%d)", events, mFd, timeoutMs,
			raw, mNextFrame);
		pollfd fds[2] = {{mFd, short(events), 0}, {CloseWakeFd(), POLLIN, 0}};
		const pollfd &device = fds[0];
		const int n = ZTdevice().poll(fds, fds[1].fd >= 0 ? 2 : 1, waitMs);
		if (n == 0)
			return kCIEtimeoutErr;
		if (n < 0) {
			mLastErrno = errno;
			Report("cZTVFG::WaitNextUndeliveredFrame: ignoring '%s' (%d)", std::strerror(mLastErrno), mLastErrno);
			if (mLastErrno == EINTR || mLastErrno == EAGAIN)
				continue;
			Error("cZTVFG::WaitNextUndeliveredFrame(ERR:): poll() failed with %d", mLastErrno);
			return kCIEfailureErr;
		}
		if (fds[1].revents)
			continue;
		const short got = device.revents;
		const bool cxpOnly = got == 0x0400 && !(mIntOpt[kZTioDrvrIOflags] & 0x80000);
		if (tag && !cxpOnly)
			Report("cZTVFG::WaitNextUndeliveredFrame(%s): we got %d/0x%04X (%s%s%s%s%s%s%s%s%s%s%s%s) from poll() "
			       "(%d/%d/%d)",
				tag, n, uint16_t(got), bitName(got, 0x1, "Eof"), bitName(got, 0x2, "Hw"), bitName(got, 0x4, "Trig"),
				bitName(got, 0x40, "Ctab"), bitName(got, 0x80, "Ser"), bitName(got, 0x100, "Quad"),
				bitName(got, 0x200, "Ovstep"), bitName(got, 0x10, "Nohw"), bitName(got, 0x8, "Drvrerr"),
				bitName(got, 0x20, "Pollmechanics"), bitName(got, 0x400, "Cxp"), bitName(got, 0x1000, "Gn2"),
				(mDynamic.stateWord & kZTstateSIP) ? 1 : 0, raw, mNextFrame);
	}
}

tCIRC cZTVFG::GetOldestNotDeliveredFrame(tCIU32 *frameID, tCIU8 **frame)
{
	tCIRC rc = StartDelivery(frameID, frame);
	if (rc != 0)
		return rc;
	if (NoFramesYet())
		return kCIEnoNewData;
	if (Overrun()) {
		Report("cZTVFG::GetOldestNotDelivered: %d EOF/QUAD, %d next, %d nFrame", FrameCounter(), mNextFrame,
			mDynamic.setup.frameCount);
		return kCIEdmaOverrunErr;
	}
	if (mNextFrame >= GetEffectiveIntCount())
		return kCIEnoNewData;
	*frameID = mNextFrame;
	rc = FrameAt(*frameID, frame, "GetOldestNotDeliveredFrame");
	if (rc != 0)
		return rc;
	++mNextFrame;
	return HandedOut();
}

tCIRC cZTVFG::GetMostRecentFrame(tCIU32 *frameID, tCIU8 **frame)
{
	tCIRC rc = StartDelivery(frameID, frame);
	if (rc != 0)
		return rc;
	const uint32_t captured = GetEffectiveIntCount();
	if (captured == 0 || NoFramesYet())
		return kCIEnoNewData;
	*frameID = captured - 1;
	rc = FrameAt(*frameID, frame, "GetMostRecentFrame");
	if (rc != 0)
		return rc;
	return HandedOut();
}

tCIRC cZTVFG::ResetDelivered(tCIU32 next)
{
	Report("cZTVFG::ResetDelivered: nextFrame going from %d to %d", mNextFrame, next);
	mNextFrame = next;
	// The caller's count is made knowing the starts so far: no later look takes it back to 0
	// for one of them.
	tZTstatusDynamic status{};
	if (ZTioctl(int(ZT_GET_STATUS_DYNAMIC), &status) == kCIEnoErr)
		mStartsSeen = status.startCount;
	return kCIEnoErr;
}

tCIRC cZTVFG::ResetHWOVSTEP()
{
	Report("cZTVFG::ResetHWOVSTEP: will do so");
	uint32_t events = kClearHWOverstep;
	if (ZTioctl(int(ZT_CLEAR_EVENTS), &events) == 0)
		return kCIEnoErr;
	return mLastErrno == EPERM ? kCIEnoWrPermission : mLastErrno;
}

tCIRC cZTVFG::GetUndeliveredCount(tCIU32 *count)
{
	if (!count)
		return kCIEnullArg;
	*count = 0;
	tCIRC rc = SetGSD(3);
	if (rc != 0)
		return rc;
	const uint32_t captured = GetEffectiveIntCount();
	if (!NoFramesYet() && captured >= mNextFrame)
		*count = captured - mNextFrame;
	return kCIEnoErr;
}

tCIRC cZTVFG::GetExtraFrameInfo(tCIU32 size, tCIextraFrameInfo *info)
{
	if (!info)
		return kCIEnullArg;
	tCIRC rc = SetGSD(3);
	if (rc != 0)
		return rc;
	const uint32_t driverFrame = info->frameID / Decimation();
	if (FrameCounter() <= driverFrame || NoFramesYet())
		return kCIEbadID;
	tCIextraFrameInfo answer{};
	answer.frameID = driverFrame;
	rc = ZTioctl(int(ZT_GET_XINFO), &answer);
	if (rc != 0) {
		Error("cZTVFG::GetExtraFrameInfo(ERR:): failed to get info on %d (%d)", info->frameID, rc);
		return kCIEbadID;
	}
	if (answer.buffNdx == kZTxinfoUnknownFrame || answer.buffNdx == kZTxinfoAgedOut) {
		Report("cZTVFG::GetExtraFrameInfo: %d buffNdx", int(answer.buffNdx));
		return answer.buffNdx == kZTxinfoUnknownFrame ? kCIEbadID : kCIEinfoAgedOut;
	}
	if (size < sizeof(tCIextraFrameInfo)) {
		Report("cZTVFG::GetExtraFrameInfo: passed %d store, need %zu", size, sizeof(tCIextraFrameInfo));
		return kCIErangeErr;
	}
	info->buffNdx = answer.buffNdx;
	info->linesLastFrame = answer.linesLastFrame;
	info->fill = 0;
	info->timestamp = answer.timestamp;
	info->CXPsrcTag = answer.CXPsrcTag;
	info->CXPxOffset = answer.CXPxOffset;
	info->CXPyOffset = answer.CXPyOffset;
	return kCIEnoErr;
}
