// Circular and sequence acquisition: set-up, control commands, the frame waits.
#include "module/BufAqModule/CircularAcquisition.h"
#include "module/BufAqModule/SeqAcquisition.h"

#include "module/utils/boardCall.h"

#include "ZTci.h"

#include <chrono>
#include <stdexcept>
#include <thread>

using namespace ZTpy;

namespace
{

constexpr char kInvalidSequence[] = "Invalid command sequence issued.";
constexpr char kAborted[] = "Acqistion aborted.";

} // namespace

void CircularAcquisition::requireAcquisition(bool setUp) const
{
	requireBuffers("Buffers not setup.");
	if (setUp && !_aqSetup)
		throw std::runtime_error("Acquisition not setup.");
}

void CircularAcquisition::AqSetup(tCIU32 /*Options*/)
{
	ZTboardHold hold(_board);
	requireAcquisition(false);
	check(onOpenBoard(_board, [](tCIp h) { return CiAqSWreset(h); }));
	AqSetupFlag(true);
}

void CircularAcquisition::AqCleanup()
{
	ZTboardHold hold(_board);
	requireAcquisition(true);
	check(onOpenBoard(_board, [](tCIp h) { return CiAqSWreset(h); }));
	AqSetupFlag(false);
}

void CircularAcquisition::AqControl(AcqCommands cmd, AcqControlOptions Options)
{
	requireAcquisition(true);
	const tCIU32 T = tCIU32(getBoardInfo(enumInquireParams::AqTimeout));
	const bool wait = (tCIU32(Options) & tCIU32(AcqControlOptions::Wait)) != 0;
	// The status flags as the board shows them; called with the interpreter lock released.
	ZTboardRef board = _board;
	const bool aqSetup = _aqSetup;
	auto shows = [board, aqSetup](bool structAcqStatus::*flag) {
		std::lock_guard<std::recursive_mutex> hold(board->lock);
		tCIU32 state = 0, frames = 0, errors = 0;
		CiAqGetStatus(board->handle, &state, &frames, &errors);
		return statusOf(state, aqSetup).*flag;
	};
	// Polls until the flag shows or T has passed (not a failure), in interruptible slices.
	auto waitFor = [&](bool structAcqStatus::*flag, int pauseMs) {
		const int timeoutMs = T > 0x7FFFFFFFu ? 0x7FFFFFFF : int(T);
		runInSlices(timeoutMs, [&](int ms) {
			const auto end =
			    std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
			for (;;) {
				if (shows(flag))
					return true;
				if (std::chrono::steady_clock::now() >= end)
					return false;
				if (pauseMs)
					std::this_thread::sleep_for(
					    std::chrono::milliseconds(pauseMs));
			}
		});
	};

	switch (cmd) {
	case AcqCommands::Stop:
		if (getAcqStatus().Stop)
			throw std::runtime_error(kInvalidSequence);
		check(onOpenBoard(_board, [](tCIp h) { return CiAqStop(h); }));
		if (wait)
			waitFor(&structAcqStatus::Stop, 10);
		return;
	case AcqCommands::Start: {
		if (getAcqStatus().Start)
			throw std::runtime_error(kInvalidSequence);
		const tCIU32 frames = _sequence ? _numBuffers : 0;
		check(onOpenBoard(_board, [frames](tCIp h) { return CiAqStart(h, frames); }));
		_lastFrame.reset();
		if (wait)
			waitFor(&structAcqStatus::Start, 0);
		return;
	}
	case AcqCommands::Pause:
	case AcqCommands::Resume:
		throw std::runtime_error("Acquisition Pause/Resume not supported on Linux");
	case AcqCommands::Abort:
		check(onOpenBoard(_board, [](tCIp h) { return CiAqAbort(h); }));
		return;
	default:
		throw std::runtime_error("Unrecognized Acquisition Control Command.");
	}
}

BufferInfo CircularAcquisition::WaitForFrame(int TimeOut)
{
	requireAcquisition(true);
	const bool ignore = _Err == ErrorMode::ErIgnore;
	const std::optional<tCIU32> last = _lastFrame;
	tCIU32 frameID = 0;
	tCIextraFrameInfo record{};
	// The frame to hand out and its record, in one hold of the board (its lock held).
	auto take = [&](tCIp h) {
		tCIU8 *frame = nullptr;
		tCIRC rc = ignore ? CiGetMostRecentFrame(h, &frameID, &frame)
		                  : CiGetOldestNotDeliveredFrame(h, &frameID, &frame);
		// The newest frame again: wait for one after the last handed out instead of
		// spinning.
		if (rc == kCIEnoErr && ignore && last && int32_t(frameID - *last) <= 0) {
			CiResetDelivered(h, *last + 1);
			rc = kCIEnoNewData;
		}
		if (rc == kCIEnoErr) {
			record = tCIextraFrameInfo{};
			record.frameID = frameID;
			CiGetExtraFrameInfo(h, sizeof record, &record);
		}
		return rc;
	};
	// With ErIgnore newer frames are what a wait's overrun and errors mean: the next take
	// gets the newest and clears what needs clearing.
	auto goesOn = [ignore](tCIRC waited) {
		return waited == kCIEnoErr ||
		       (ignore && (waited == kCIEdmaOverrunErr || waited == kCIEdataHWerr ||
		                   waited == kCIEdataOVSTEPerr));
	};

	// A take, and when it finds no frame the wait for one, each slice of it followed by a take:
	// a frame costs one release of the interpreter lock when it is there, the take in the same
	// release as the first slice when it is waited for.
	tCIRC rc = kCIEnoNewData;
	bool takeFirst = true; // the next wait starts with a take
	for (;;) {
		if (rc == kCIEnoNewData) {
			const tCIRC waited = waitOnBoard(
			    _board, TimeOut,
			    [&](tCIp h) {
				    if (!takeFirst)
					    return false;
				    rc = take(h);
				    return rc != kCIEnoNewData;
			    },
			    [&](tCIp h, int ms) {
				    const tCIRC w = CiWaitNextUndeliveredFrame(h, ms);
				    if (goesOn(w))
					    rc = take(h);
				    return w;
			    });
			if (!goesOn(waited))
				check(waited);
		}
		switch (rc) {
		case kCIEnoErr:
			if (ignore)
				_lastFrame = frameID;
			return BufferInfo(record);
		case kCIEnoNewData:
			// The wait saw a frame or an error that goes on, the take none: wait again.
			takeFirst = false;
			continue;
		case kCIEaqAbortedErr:
			throw std::runtime_error(kAborted);
		case kCIEdmaOverrunErr:
			if (!ignore)
				check(rc);
			check(onOpenBoard(
			    _board, [&](tCIp h) { return CiResetDelivered(h, frameID + 1); }));
			break;
		case kCIEdataHWerr:
		case kCIEdataOVSTEPerr:
			if (!ignore)
				check(rc);
			check(onOpenBoard(_board, [](tCIp h) { return CiResetHWOVSTEP(h); }));
			break;
		default:
			check(rc);
		}
		rc = kCIEnoNewData; // a take again, as at the start
		takeFirst = true;
	}
}

void SeqAcquisition::WaitSequenceDone(int TimeOut)
{
	requireAcquisition(true);
	for (int i = 0; i < int(_numBuffers); i++) {
		for (;;) {
			tCIU32 frameID = 0;
			tCIU8 *frame = nullptr;
			const tCIRC rc = onOpenBoard(_board, [&](tCIp h) {
				return CiGetOldestNotDeliveredFrame(h, &frameID, &frame);
			});
			if (rc == kCIEnoErr)
				break;
			if (rc == kCIEaqAbortedErr)
				throw std::runtime_error(kAborted);
			if (rc != kCIEnoNewData)
				check(rc);
			check(waitOnBoard(_board, TimeOut, [](tCIp h, int ms) {
				return CiWaitNextUndeliveredFrame(h, ms);
			}));
		}
	}
}
