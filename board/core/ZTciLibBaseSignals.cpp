// The poll map, interrupt counters and signals: set-up, queue operations, dispatcher, waits, cancel, clean-up.
#include "board/core/ZTciLibBase.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

#include "base/ZTclock.h"
#include "board/core/ZTdeviceSeam.h"

namespace {

// One row ties a library flag to two driver masks. PollConfigure goes from flag to poll bits,
// PollResult from poll bits back to flags, and PollClear from flag to clear bits. Two flags may
// share a clear bit, as kCIPEdrvrErr and kCIPEnoFirmware do, so clearing either sends the same
// request.
struct tPollMapRow {
	uint32_t flag;   // library poll flag
	uint32_t poll;   // driver poll bits
	uint32_t clear;  // driver event-clear bits
};

// Walked from the top to the first row whose library flag is 0.
const tPollMapRow sPollMapTable[] = {
	{kCIPEintEOF, 0x0001, 0x00000040},
	{kCIPEintHW, 0x0002, 0x00000004},
	{kCIPEintTRIG, 0x0004, 0x00000008},
	{kCIPEintCTAB, 0x0040, 0x00000001},
	{kCIPEintSERIAL, 0x0080, 0x00000010},
	{kCIPEintQUAD, 0x0100, 0x00000020},
	{kCIPEintOVSTEP, 0x0200, 0x00000002},
	{kCIPEdrvrErr, 0x0010, 0x40000000},
	{kCIPEnoFirmware, 0x0008, 0x40000000},
	{kCIPEintCXP, 0x0400, 0x00000080},
	{kCIPEintGn2, 0x1000, 0x00000100},
	{0, 0, 0},
};

// Dynamic-status counter behind each entry of GetIntCounts, and whether decimation scales it.
struct tCounterRow {
	// Index into mDynamic.counters; the row's own position is the index in the caller's array.
	uint32_t counter;
	bool scaled;
};
const tCounterRow kIntCounters[kCINinterruptCounters] = {
	{kZTicHardware, false}, {kZTicTrigger, false}, {kZTicSerial, false}, {kZTicQuad, true},
	{kZTicCTAB, false}, {kZTicEOF, true}, {kZTicOverstep, false}, {kZTicCXP, false},
	{kZTicTotal, false}, {kZTicCXPbits, false}, {kZTicGen2bits, false},
};

// Sent as the signal number when a queue operation comes without a handle.
constexpr uint32_t kAllSignals = 0x80000000u;
// Used by SignalWait alone; SignalQueueOp accepts only operations 0 to 3.
constexpr uint32_t kQueueTakeOne = 4;
// Bounds the handle count so that SignalExec can copy one signal number per handle into its
// request record.
constexpr tCIU32 kMaxSignalHandles = kZTmaxPendingSignals;

bool retryable(int error)
{
	return error == EINTR || error == EAGAIN;
}

void closePipe(int (&ends)[2])
{
	// Taken by reference so that both ends become -1, which makes a second call on the same pipe
	// do nothing.
	for (int &fd : ends) {
		if (fd >= 0)
			::close(fd);
		fd = -1;
	}
}

// Elapsed milliseconds against a time-out (not negative): false when it has run out.
bool timeLeft(int timeoutMs, uint64_t startMs, int &remaining)
{
	const uint64_t elapsed = ZTclock::monotonicMs() - startMs;
	// Exactly used up still counts as time left: with a time-out of 100, elapsed 100 gives
	// remaining 0 and one poll without blocking, and elapsed 101 gives false.
	if (uint64_t(timeoutMs) < elapsed)
		return false;
	remaining = int(uint64_t(timeoutMs) - elapsed);
	return true;
}

} // namespace

// Flags without a row in the table add nothing to the result.
tCIU32 cZTVFG::PollConfigure(tCIU32 flags)
{
	tCIU32 bits = 0;
	for (const tPollMapRow *row = sPollMapTable; row->flag; ++row)
		if (row->flag & flags)
			bits |= row->poll;
	return bits;
}

tCIU32 cZTVFG::PollResult(int16_t bits)
{
	// Widening a negative value sets the upper bits, but no poll mask in the table reaches bit 15
	// or above. As an example, 0x0011 yields kCIPEintEOF and kCIPEdrvrErr.
	const uint32_t widened = uint32_t(int32_t(bits));
	tCIU32 flags = 0;
	for (const tPollMapRow *row = sPollMapTable; row->flag; ++row)
		if (row->poll & widened)
			flags |= row->flag;
	return flags;
}

tCIRC cZTVFG::PollClear(tCIU32 flags)
{
	tCIRC rc = SetGSD(1);
	if (rc != 0)
		return rc;
	uint32_t clear = 0;
	for (const tPollMapRow *row = sPollMapTable; row->flag; ++row)
		if (row->flag & flags)
			clear |= row->clear;
	// The request goes out even when no flag matched, with a mask of 0.
	return ZTioctl(int(ZT_CLEAR_EVENTS), &clear);
}

tCIRC cZTVFG::GetIntCounts(tCIU32 *counts)
{
	if (!counts)
		return kCIEnullArg;
	// Brings in the state before mDynamic is read; on failure the caller's array stays untouched.
	tCIRC rc = SetGSD(1);
	if (rc != 0)
		return rc;
	for (int i = 0; i < kCINinterruptCounters; ++i)
		counts[i] = mDynamic.counters[kIntCounters[i].counter];
	const uint32_t factor = Decimation();
	// With a DMA option of 1 only the quad and EOF counts are multiplied: a factor of 4 turns 25
	// into 100. Option 2 leaves the counts as read. Another value is reported as an error, yet the
	// unscaled counts are still returned with kCIEnoErr.
	if (factor > 1) {
		Report("cZTVFG::GetIntCounts: %d ISRdecimate", factor);
		switch (mIntOpt[kZTioDMAgen]) {
		case 1:
			for (int i = 0; i < kCINinterruptCounters; ++i)
				if (kIntCounters[i].scaled)
					counts[i] *= factor;
			break;
		case 2: break;
		default: Error("cZTVFG::GetIntCounts(ERR:): %d iAmDMAQn", mIntOpt[kZTioDMAgen]);
		}
	}
	return kCIEnoErr;
}

tCIRC cZTVFG::SetSignalEnabled(tPrivateSignalHandle *, tCIU8)
{
	// Called under mSignalLock. During set-up a nonzero answer makes SignalSetup discard the
	// handle; during clean-up it only causes a warning.
	return DefaultBody(kNI, "SetSignalEnabled");
}

tCIRC cZTVFG::DoSignalQueueOp(tPrivateSignalHandle *, tCIU32)
{
	// QueueOp calls this under mSignalLock before its driver request, and a nonzero answer would
	// stop that request.
	return kCIEnoErr;
}

tCIRC cZTVFG::LockedRefresh(int level)
{
	// The lock covers just this call. The dispatcher and the waits go through here and
	// LockedRequest so that they never hold mSignalLock while they sleep in poll.
	std::lock_guard<std::recursive_mutex> hold(mSignalLock);
	return SetGSD(level);
}

tCIRC cZTVFG::LockedRequest(int code, void *record)
{
	std::lock_guard<std::recursive_mutex> hold(mSignalLock);
	return ZTioctl(code, record);
}

bool cZTVFG::SignalLive(const tPrivateSignalHandle *handle) const
{
	// Compares the pointer without reading through it, so a stale handle may be asked about. The
	// caller must hold mSignalLock, or the answer can be out of date before it is used.
	return std::find(mSignalHandles.begin(), mSignalHandles.end(), handle) != mSignalHandles.end();
}

bool cZTVFG::HoldSignal(tPrivateSignalHandle *handle)
{
	std::lock_guard<std::recursive_mutex> hold(mSignalLock);
	if (!SignalLive(handle))
		return false;
	// While users is above 0, SignalCleanup retires the handle instead of disposing of it. Each
	// successful hold needs one DropSignal.
	handle->users++;
	return true;
}

void cZTVFG::DropSignal(tPrivateSignalHandle *handle)
{
	std::lock_guard<std::recursive_mutex> hold(mSignalLock);
	// If the handle was cleaned up meanwhile, the last user to leave disposes of it. DisposeSignal
	// takes mSignalLock again here, which works because the mutex is recursive.
	if (--handle->users == 0 && handle->retired)
		DisposeSignal(handle);
}

// The handle must already be out of mSignalHandles and have no users, since its pipes are closed
// at once.
void cZTVFG::DisposeSignal(tPrivateSignalHandle *handle)
{
	closePipe(handle->cancelPipe);
	closePipe(handle->wakePipe);
	// Kept a while before its memory is freed: a copy of a cleaned-up handle does not come
	// to name the next one set up at once.
	std::lock_guard<std::recursive_mutex> hold(mSignalLock);
	mSignalParked.push_back(handle);
	// First in, first out: once more than kSignalParked handles are parked, the oldest is freed.
	if (mSignalParked.size() > kSignalParked) {
		Free(mSignalParked.front());
		mSignalParked.pop_front();
	}
}

// Frees live and parked handles without looking at users, so no call may still be working on one.
void cZTVFG::DisposeAllSignals()
{
	std::lock_guard<std::recursive_mutex> hold(mSignalLock);
	for (tPrivateSignalHandle *handle : mSignalHandles) {
		closePipe(handle->cancelPipe);
		closePipe(handle->wakePipe);
		Free(handle);
	}
	mSignalHandles.clear();
	for (tPrivateSignalHandle *handle : mSignalParked)
		Free(handle);
	mSignalParked.clear();
}

tCIRC cZTVFG::EnterSignalUse(tSignalUse &use)
{
	std::lock_guard<std::recursive_mutex> hold(mSignalLock);
	// All handles are checked before any count is raised, so a refusal leaves nothing to undo.
	// Checking, counting and listing happen under one lock, so SignalCleanup either runs first and
	// makes the handle unknown here, or runs later and finds the new user.
	for (tCIU32 i = 0; i < use.count; ++i)
		if (!SignalLive(use.handles[i]))
			return kCIEbadToken;
	// This pipe belongs to one call. SignalCleanup writes to it to break that call out of poll.
	if (::pipe2(use.wake, O_NONBLOCK | O_CLOEXEC) != 0) {
		use.wake[0] = use.wake[1] = -1;
		return kCIEfailureErr;
	}
	for (tCIU32 i = 0; i < use.count; ++i)
		use.handles[i]->users++;
	mSignalUses.push_back(&use);
	return kCIEnoErr;
}

void cZTVFG::LeaveSignalUse(tSignalUse &use)
{
	std::vector<tPrivateSignalHandle *> orphans;
	{
		std::lock_guard<std::recursive_mutex> hold(mSignalLock);
		// The use leaves the list under the lock before its pipe is closed below, so SignalCleanup
		// cannot write to a descriptor that is gone.
		std::erase(mSignalUses, &use);
		for (tCIU32 i = 0; i < use.count; ++i) {
			tPrivateSignalHandle *handle = use.handles[i];
			// A retired handle with other users left stays for the last of them.
			if (--handle->users == 0 && handle->retired)
				orphans.push_back(handle);
		}
	}
	// A handle listed twice in one call is counted twice but freed once.
	std::sort(orphans.begin(), orphans.end());
	orphans.erase(std::unique(orphans.begin(), orphans.end()), orphans.end());
	for (tPrivateSignalHandle *handle : orphans)
		DisposeSignal(handle);
	closePipe(use.wake);
}

// Reading the handles is valid only between EnterSignalUse and LeaveSignalUse, while the use
// counts keep them from being disposed of.
bool cZTVFG::SignalUseRetired(const tSignalUse &use)
{
	std::lock_guard<std::recursive_mutex> hold(mSignalLock);
	for (tCIU32 i = 0; i < use.count; ++i)
		if (use.handles[i]->retired)
			return true;
	return false;
}

namespace {

// Runs its function on every way out of a scope.
template <typename tFn> class cOnExit
{
public:
	explicit cOnExit(tFn fn) : mFn(fn) {}
	~cOnExit() { mFn(); }
	// A copy would run the function a second time.
	cOnExit(const cOnExit &) = delete;
	cOnExit &operator=(const cOnExit &) = delete;

private:
	tFn mFn;
};

} // namespace

// Builds the handle in stages: memory, two pipes, enabling, then the live list. A failure at any
// stage undoes the earlier ones, and the caller's pointer is written only on success.
tCIRC cZTVFG::SignalSetup(tCIU32 type, tCIU32 link, tCIsignalHandle *out)
{
	if (!out) {
		Error("cZTVFG::SignalSetup(ERR:): null signal handle pointer");
		return kCIEnullArg;
	}
	auto *handle = static_cast<tPrivateSignalHandle *>(Malloc(sizeof(tPrivateSignalHandle)));
	if (!handle) {
		Error("cZTVFG::SignalSetup(ERR:): failed to allocate signal handle");
		return kCIEmemoryErr;
	}
	// The block comes from Malloc with arbitrary contents; zeroing it starts users at 0 and
	// retired at false.
	std::memset(handle, 0, sizeof *handle);
	handle->signal = type;
	handle->link = link;
	// 0 is a valid descriptor, so unopened ends must be -1 or discard would close someone else's
	// file.
	handle->wakePipe[0] = handle->wakePipe[1] = handle->cancelPipe[0] = handle->cancelPipe[1] = -1;

	// A pipe whose read end never blocks; the texts name the pipe and the failing step.
	auto makePipe = [this](int (&ends)[2], const char *which) {
		// Set ahead of each call, so that on failure it names the step that went wrong.
		const char *step = "open failed with";
		int flags = -1;
		if (::pipe(ends) == 0) {
			step = "F_GETFL gave";
			flags = ::fcntl(ends[0], F_GETFL);
			if (flags != -1) {
				step = "F_SETFL with O_NONBLOCK gave";
				if (::fcntl(ends[0], F_SETFL, flags | O_NONBLOCK) == 0)
					return true;
			}
		}
		// Saved at once, because the reporting below could change errno.
		const int error = errno;
		Error("cZTVFG::SignalSetup(ERR:): %s pipe %s '%s' (%d)", which, step, std::strerror(error), error);
		return false;
	};
	auto discard = [handle]() {
		closePipe(handle->cancelPipe);
		closePipe(handle->wakePipe);
		Free(handle);
	};
	// If the wake pipe fails, the cancel pipe is already open, and discard closes it too.
	if (!makePipe(handle->cancelPipe, "cancel") || !makePipe(handle->wakePipe, "wake")) {
		discard();
		return kCIEfailureErr;
	}
	// A waiter that never reads must not stall the dispatcher: a full wake pipe already wakes it.
	const int wakeFlags = ::fcntl(handle->wakePipe[1], F_GETFL);
	if (wakeFlags == -1 || ::fcntl(handle->wakePipe[1], F_SETFL, wakeFlags | O_NONBLOCK) != 0) {
		const int error = errno;
		Error("cZTVFG::SignalSetup(ERR:): wake pipe F_SETFL with O_NONBLOCK gave '%s' (%d)", std::strerror(error),
			error);
		discard();
		return kCIEfailureErr;
	}
	tCIRC rc;
	{
		// Enabling and listing share one lock, so no other call finds an enabled signal whose
		// handle is not yet live. This function leaves driverSignal and pollBits at 0, so filling
		// them is up to SetSignalEnabled.
		std::lock_guard<std::recursive_mutex> hold(mSignalLock);
		rc = SetSignalEnabled(handle, 1);
		if (rc == 0)
			mSignalHandles.push_back(handle);
	}
	if (rc != 0) {
		if (rc == kCIErangeErr)
			Error("cZTVFG::SignalSetup(ERR:): bad link mask for signal %d/%d", type, link);
		else if (rc == kCIEnotSupported)
			Error("cZTVFG::SignalSetup(ERR:): found no signal %d/%d", type, link);
		else
			Error("cZTVFG::SignalSetup(ERR:): unexpected err '%s' (%d) enabling signal %d/%d", ErrStr(rc), rc, type,
				link);
		discard();
		return rc;
	}
	Report("cZTVFG::SignalSetup: %p setup of %d/%d with %d/%d", static_cast<void *>(handle), type, link,
		handle->driverSignal, handle->pollBits);
	*out = handle;
	return kCIEnoErr;
}

tCIRC cZTVFG::SignalQueueOp(tCIsignalHandle handle, tCIU32 operation, tCIU32 *count)
{
	// A null handle addresses all signals and needs no hold.
	if (!handle)
		return QueueOp(nullptr, operation, count);
	if (!HoldSignal(handle))
		return kCIEbadToken;
	const tCIRC rc = QueueOp(handle, operation, count);
	DropSignal(handle);
	return rc;
}

// Does not check that the handle is live, because SignalCleanup calls it after taking the handle
// off the list. Other callers must hold the handle first, as SignalQueueOp does.
tCIRC cZTVFG::QueueOp(tPrivateSignalHandle *handle, tCIU32 operation, tCIU32 *count)
{
	tCIRC rc = LockedRefresh(1);
	if (rc != 0)
		return rc;
	const uint32_t signal = handle ? handle->driverSignal : kAllSignals;
	static const char *const kNames[] = {"enumQueued", "enumReceived", "enumDropped", "flush"};
	// Must come before kNames is indexed, since the table has entries for 0 to 3 only.
	if (operation > 3) {
		Error("cZTVFG::SignalQueueOp(ERR:): %d op unknown.", operation);
		return kCIErangeErr;
	}
	Report("cZTVFG::SignalQueueOp: %s on %d", kNames[operation], signal);
	{
		std::lock_guard<std::recursive_mutex> hold(mSignalLock);
		rc = DoSignalQueueOp(handle, operation);
	}
	if (rc != 0)
		return rc;
	tZTreqSignalQueue request{};
	request.operation = operation;
	request.signal = signal;
	rc = LockedRequest(int(ZT_SIGNAL_QUEUE), &request);
	if (rc != 0) {
		Error("cZTVFG::SignalQueueOp(ERR:): ZTioctl() gave '%s' (%d)", ErrStr(rc), rc);
		return rc;
	}
	// Written only on success; a failed operation leaves the caller's count as it was.
	if (count)
		*count = request.count;
	return kCIEnoErr;
}

// Takes at most one byte and never blocks. An empty pipe or a 'W' on the wake pipe gives
// kCIEnoErr, and the caller goes on to look for events. A 'C' on the cancel pipe gives
// kCIEcanceledErr and is used up, so one cancel ends one call.
tCIRC cZTVFG::ReadPipe(const char *who, tPrivateSignalHandle *handle, bool wake)
{
	PollTrace("cZTVFG::%s(POLL:): %p peeks %s pipe", who, static_cast<void *>(handle), wake ? "wake" : "cancel");
	char byte = 0;
	const ssize_t n = ::read(wake ? handle->wakePipe[0] : handle->cancelPipe[0], &byte, 1);
	if (n == 0 || (n < 0 && (retryable(errno) || errno == EWOULDBLOCK)))
		return kCIEnoErr;
	if (n < 0) {
		const int error = errno;
		Error("cZTVFG::%s(ERR:): %p com error '%s' (%d)", who, static_cast<void *>(handle), std::strerror(error), error);
		return kCIEfailureErr;
	}
	if (wake && byte == 'W') {
		PollTrace("cZTVFG::%s(POLL:): %p com wake with '%c'", who, static_cast<void *>(handle), byte);
		return kCIEnoErr;
	}
	if (!wake && byte == 'C') {
		Report("cZTVFG::%s: %p com cancel with '%c'", who, static_cast<void *>(handle), byte);
		return kCIEcanceledErr;
	}
	Error("cZTVFG::%s(ERR:): %p com gave unexpected '%c'", who, static_cast<void *>(handle), byte);
	return kCIEfailureErr;
}

// On a nonzero result nothing is held any more, so callers arrange LeaveSignalUse only after
// success.
tCIRC cZTVFG::BeginSignalUse(tSignalUse &use, const char *who, const char *purpose)
{
	if (Closed())
		return kCIEbadToken;
	if (tCIRC rc = EnterSignalUse(use); rc != kCIEnoErr) {
		if (rc == kCIEfailureErr)
			Error("cZTVFG::%s(ERR:): no pipe for %s (%s)", who, purpose, std::strerror(errno));
		return rc;
	}
	const tCIRC rc = LockedRefresh(1);
	if (rc != 0)
		LeaveSignalUse(use);
	return rc;
}

// True sends the caller round its loop again, where the remaining time is worked out afresh, so
// interruptions do not lengthen a wait.
bool cZTVFG::PollMayRetry(const char *who, int error)
{
	Warn("cZTVFG::%s: ignoring '%s' (%d)", who, std::strerror(error), error);
	if (retryable(error))
		return true;
	Error("cZTVFG::%s(ERR:): poll() failed with %d", who, error);
	return false;
}

// The dispatcher: asks the driver which signals fired, writes a 'W' to each matching handle's wake
// pipe, then polls for more. It ends at the wake limit (0 means none), on time-out (negative means
// none), on cancel, when a listed handle is cleaned up, on closing or on an error.
tCIRC cZTVFG::SignalExec(tCIU32 count, tCIsignalHandle *handles, tCIU32 wakeLimit, tCIU32 *wakes, int timeoutMs)
{
	tCIU32 ownCounter = 0;
	// The caller's counter is kept up to date throughout, so it is right on error and time-out
	// returns too.
	tCIU32 &woken = wakes ? *wakes : ownCounter;
	woken = 0;
	int remaining = timeoutMs;
	uint64_t start = ZTclock::monotonicMs();
	if (count == 0 || count > kMaxSignalHandles)
		return kCIErangeErr;
	if (!handles)
		return kCIEnullArg;
	for (tCIU32 i = 0; i < count; ++i)
		if (!handles[i])
			return kCIEnullArg;
	// The handles are read only once they are known live and held.
	tSignalUse use{handles, count, {-1, -1}};
	tCIRC rc = BeginSignalUse(use, "SignalExec", "the dispatcher");
	if (rc != 0)
		return rc;
	cOnExit leave([&] { LeaveSignalUse(use); });
	uint16_t watched = 0;
	// One poll on the driver descriptor serves all handles, so their bits are merged.
	for (tCIU32 i = 0; i < count; ++i)
		watched |= handles[i]->pollBits;
	tPrivateSignalHandle *first = handles[0];
	void *firstPtr = static_cast<void *>(first);
	PollTrace("cZTVFG::SignalExec(POLL:): entry for %d sigs (0: %p/%d/%d)", count, firstPtr, first->signal, first->link);

	// Both start true so that a cancel or a signal from before the call is noticed without waiting
	// for poll.
	bool peekCancel = true;
	bool askDriver = true;
	for (;;) {
		if (peekCancel) {
			peekCancel = false;
			// Only the first handle's cancel pipe is watched; cancelling another listed handle
			// does not stop this loop.
			rc = ReadPipe("SignalExec", first, false);
			if (rc != 0)
				return rc;
		}
		if (askDriver) {
			askDriver = false;
			tZTreqSignalPending pending{};
			pending.count = count;
			for (tCIU32 i = 0; i < count; ++i)
				pending.signals[i] = handles[i]->driverSignal;
			rc = LockedRequest(int(ZT_SIGNAL_PENDING), &pending);
			if (rc != 0) {
				Error("cZTVFG::SignalExec(ERR:): ZTioctl() gave '%s'", ErrStr(rc));
				return rc;
			}
			// The record holds at most 104 signal numbers, whatever count the driver answers.
			const uint32_t fired = pending.count > kZTmaxPendingSignals ? kZTmaxPendingSignals : pending.count;
			if (fired) {
				for (uint32_t k = 0; k < fired; ++k) {
					const uint8_t signal = pending.signals[k];
					tPrivateSignalHandle *target = nullptr;
					// The first listed handle with this driver signal gets the wake.
					for (tCIU32 i = 0; i < count && !target; ++i)
						if (handles[i]->driverSignal == signal)
							target = handles[i];
					if (!target) {
						Warn("cZTVFG::SignalExec(WARN:): cannot wake unlisted signal %d", signal);
						continue;
					}
					PollTrace("cZTVFG::SignalExec(POLL:): waking %p signal wait with '%c'", static_cast<void *>(target),
						'W');
					// A full pipe (EAGAIN) is a waiter that has plenty to wake it already.
					if (::write(target->wakePipe[1], "W", 1) != 1 && errno != EAGAIN) {
						Error("cZTVFG::SignalExec(ERR:): failed to write wake char '%c' (%s)", 'W', std::strerror(errno));
						return kCIEfailureErr;
					}
					// Also counts a signal whose pipe was full.
					++woken;
				}
				// Tested after the whole batch, so the count can pass the limit: a limit of 2 and
				// a batch of 3 returns with 3 woken.
				if (wakeLimit != 0 && woken >= wakeLimit) {
					PollTrace("cZTVFG::SignalExec(POLL:): out after %d", woken);
					return kCIEnoErr;
				}
				// Each batch of fired signals starts the time-out anew.
				remaining = timeoutMs;
				if (timeoutMs >= 0)
					start = ZTclock::monotonicMs();
			}
		}
		// A negative time-out skips this test and leaves remaining negative, which poll takes as
		// no limit.
		if (timeoutMs >= 0 && !timeLeft(timeoutMs, start, remaining)) {
			PollTrace("cZTVFG::SignalExec(POLL:): general timeout after %d", woken);
			return kCIEtimeoutErr;
		}
		PollTrace("cZTVFG::SignalExec(POLL:): 0x%04X poll on %d for %d/%d", watched, mFd, remaining, timeoutMs);
		// Slots are cancel, driver, clean-up and closing. The last is passed to poll only when
		// CloseWakeFd gives a descriptor, and otherwise its revents stays 0.
		pollfd fds[4] = {{first->cancelPipe[0], POLLIN, 0}, {mFd, short(watched), 0}, {use.wake[0], POLLIN, 0},
			{CloseWakeFd(), POLLIN, 0}};
		const int n = ZTdevice().poll(fds, fds[3].fd >= 0 ? 4 : 3, remaining);
		if (n == 0) {
			PollTrace("cZTVFG::SignalExec(POLL:): 0x%04X poll on %d timeout after %d", watched, mFd, woken);
			return kCIEtimeoutErr;
		}
		if (n < 0) {
			if (PollMayRetry("SignalExec", errno))
				continue;
			return kCIEfailureErr;
		}
		// Closing is tested ahead of everything else, then clean-up, so neither is hidden by a
		// busy driver.
		if (fds[3].revents)
			return kCIEbadToken;
		if (fds[2].revents && SignalUseRetired(use)) {
			Report("cZTVFG::SignalExec: a signal handle was cleaned up, %d woken", woken);
			return kCIEcanceledErr;
		}
		// If both are ready, the cancel is followed up first.
		if (fds[0].revents) {
			peekCancel = true;
			PollTrace("cZTVFG::SignalExec(POLL:): %p cancel revent %04X", firstPtr, uint16_t(fds[0].revents));
		} else if (fds[1].revents) {
			askDriver = true;
			PollTrace("cZTVFG::SignalExec(POLL:): %d fd revent %04X", mFd, uint16_t(fds[1].revents));
		}
	}
}

// The event itself comes from the driver's queue; a byte in the wake pipe is only a hint to look
// there again. Extra wake bytes therefore cost a further round but never produce an event.
tCIRC cZTVFG::SignalWait(tCIsignalHandle handle, tCIU32 size, tCIsignalEventData *event, int timeoutMs)
{
	// Taken once and never renewed, so unlike in SignalExec the time-out bounds the whole call.
	const uint64_t start = ZTclock::monotonicMs();
	if (!handle)
		return kCIEnullArg;
	// The size must match the event structure exactly, or be 0 when no event is wanted.
	if (event ? size != sizeof(tCIsignalEventData) : size != 0)
		return kCIErangeErr;
	void *self = static_cast<void *>(handle);
	tSignalUse use{&handle, 1, {-1, -1}};
	tCIRC rc = BeginSignalUse(use, "SignalWait", "the wait");
	if (rc != 0)
		return rc;
	cOnExit leave([&] { LeaveSignalUse(use); });
	PollTrace("cZTVFG::SignalWait(POLL:): entry with %p (%d/%d)", self, handle->signal, handle->link);

	bool peekCancel = true;
	bool peekWake = true;
	int remaining = timeoutMs;
	for (;;) {
		if (peekCancel) {
			peekCancel = false;
			rc = ReadPipe("SignalWait", handle, false);
			if (rc != 0)
				return rc;
		}
		if (peekWake) {
			peekWake = false;
			rc = ReadPipe("SignalWait", handle, true);
			if (rc != 0)
				return rc;
		}
		// The queue is asked on each round before any waiting, so an event already queued is
		// delivered even with a time-out of 0.
		tZTreqSignalQueue request{};
		request.operation = kQueueTakeOne;
		request.signal = handle->driverSignal;
		rc = LockedRequest(int(ZT_SIGNAL_QUEUE), &request);
		if (rc != 0) {
			Error("cZTVFG::SignalWait(ERR:): ZTioctl() gave '%s'", ErrStr(rc));
			return rc;
		}
		if (request.count != 0) {
			PollTrace("cZTVFG::SignalWait(POLL:): %p got %d", self, request.count);
			if (event) {
				event->signal = handle->signal;
				event->time = request.time;
				event->count = request.count;
			}
			PollTrace("cZTVFG::SignalWait(POLL:): %p out with %d/%lld", self, request.count,
				static_cast<long long>(request.time));
			return kCIEnoErr;
		}
		PollTrace("cZTVFG::SignalWait(POLL:): %p got none", self);
		if (timeoutMs >= 0 && !timeLeft(timeoutMs, start, remaining)) {
			PollTrace("cZTVFG::SignalWait(POLL:): general timeout");
			return kCIEtimeoutErr;
		}
		PollTrace("cZTVFG::SignalWait(POLL:): %p begin poll for %d/%d", self, remaining, timeoutMs);
		pollfd fds[4] = {{handle->wakePipe[0], POLLIN, 0}, {handle->cancelPipe[0], POLLIN, 0}, {use.wake[0], POLLIN, 0},
			{CloseWakeFd(), POLLIN, 0}};
		const int n = ZTdevice().poll(fds, fds[3].fd >= 0 ? 4 : 3, remaining);
		if (n == 0) {
			PollTrace("cZTVFG::SignalWait(POLL:): %p timeout", self);
			return kCIEtimeoutErr;
		}
		if (n < 0) {
			if (PollMayRetry("SignalWait", errno))
				continue;
			return kCIEfailureErr;
		}
		if (fds[3].revents)
			return kCIEbadToken;
		if (fds[2].revents && SignalUseRetired(use)) {
			Report("cZTVFG::SignalWait: %p was cleaned up", self);
			return kCIEcanceledErr;
		}
		// With both pipes ready the wake goes first. The cancel byte stays in its pipe and is seen
		// by the next poll, or by a later call if an event ends this one.
		if (fds[0].revents) {
			peekWake = true;
			PollTrace("cZTVFG::SignalWait(POLL:): %p wake revent %04X", self, uint16_t(fds[0].revents));
		} else if (fds[1].revents) {
			peekCancel = true;
			PollTrace("cZTVFG::SignalWait(POLL:): %p cancel revent %04X", self, uint16_t(fds[1].revents));
		}
	}
}

// The byte stays in the pipe if nobody is waiting, and then ends the next wait on this handle.
tCIRC cZTVFG::SignalWaitCancel(tCIsignalHandle handle)
{
	if (!handle)
		return kCIEnullArg;
	// Holding the handle keeps its cancel pipe open during the write, even if SignalCleanup runs
	// at the same time.
	if (!HoldSignal(handle))
		return kCIEbadToken;
	PollTrace("cZTVFG::SignalWaitCancel(POLL:): canceling %p signal wait with '%c'", static_cast<void *>(handle), 'C');
	tCIRC rc = kCIEnoErr;
	if (::write(handle->cancelPipe[1], "C", 1) != 1) {
		Error("cZTVFG::SignalWaitCancel(ERR:): failed to write cancel char '%c' (%s)", 'C', std::strerror(errno));
		rc = kCIEfailureErr;
	}
	DropSignal(handle);
	return rc;
}

tCIRC cZTVFG::SignalCleanup(tCIsignalHandle handle, tCIU32 operation, tCIU32 *count)
{
	if (!handle) {
		Error("cZTVFG::SignalCleanup(ERR:): null signal handle pointer");
		return kCIEnullArg;
	}
	tCIRC rc;
	{
		// From here on the handle is no live one: every other entry answers kCIEbadToken.
		std::lock_guard<std::recursive_mutex> hold(mSignalLock);
		if (!SignalLive(handle))
			return kCIEbadToken;
		// Off the list before anything else, so that the number of users can only fall from here
		// on.
		std::erase(mSignalHandles, handle);
		rc = SetSignalEnabled(handle, 0);
	}
	// Failures here and below are only warned about: the handle is already off the list, so
	// clean-up has to be carried through.
	if (rc != 0)
		Warn("cZTVFG::SignalCleanup(WARN:): signal disable failed with '%s'", ErrStr(rc));
	// Operation 3, the flush, runs even without a count; the others matter only to a caller who
	// wants the number.
	if (operation == 3 || count) {
		rc = QueueOp(handle, operation, count);
		if (rc != 0)
			Warn("cZTVFG::SignalCleanup(WARN:): signal queue flush failed with '%s'", ErrStr(rc));
	}
	{
		// A dispatcher or waiter still on the handle ends its loop and frees it on its way out.
		std::lock_guard<std::recursive_mutex> hold(mSignalLock);
		if (handle->users) {
			// Set before the wake bytes are written, so a woken call finds the flag. Calls that
			// came through HoldSignal have no entry in mSignalUses; they finish normally and
			// DropSignal disposes of the handle.
			handle->retired = true;
			for (tSignalUse *use : mSignalUses)
				if (std::find(use->handles, use->handles + use->count, handle) != use->handles + use->count &&
					::write(use->wake[1], "R", 1) != 1 && errno != EAGAIN)
					Warn("cZTVFG::SignalCleanup(WARN:): cannot wake a user of %p (%s)",
						static_cast<void *>(handle), std::strerror(errno));
			return kCIEnoErr;
		}
	}
	DisposeSignal(handle);
	return kCIEnoErr;
}

// Leaves link unchanged when the handle is not live.
bool cZTVFG::SignalLink(tCIsignalHandle handle, tCIU32 &link)
{
	std::lock_guard<std::recursive_mutex> hold(mSignalLock);
	if (!SignalLive(handle))
		return false;
	link = handle->link;
	return true;
}
