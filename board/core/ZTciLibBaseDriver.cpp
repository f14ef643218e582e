// The board object's request layer: ZTioctl, status refresh, driver state, debug level, node probe.
#include "board/core/ZTciLibBase.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "board/core/ZTdeviceSeam.h"

namespace {

// Turns the outcome of driver requests into the board object's return codes and keeps its view of
// the driver current. IoctlAnswered traces an answer, while IoctlFailed saves errno in mLastErrno
// and maps it to a code. SetGSD refreshes mDynamic and checks how far setup has come;
// SetDriverState and SetDebug call it with level 0 first, because the requests they build start
// from the state or flags just read. TryToOpen and GetIfaceType need none of that state: one
// probes a device node, the other maps a board type to an interface code.
struct tRequestName {
	uint32_t code;
	const char *name;
};

// Requests named in failure messages; the others are reported by their code alone.
const tRequestName kRequestNames[] = {
	{ZT_SET_DEVICE_FLAGS, "ZT_SET_DEVICE_FLAGS"},
	{ZT_DRIVER_LOG, "ZT_DRIVER_LOG"},
	{ZT_GET_STATUS_STATIC, "ZT_GET_STATUS_STATIC"},
	{ZT_GET_STATUS_DYNAMIC, "ZT_GET_STATUS_DYNAMIC"},
	{ZT_FLASH_WRITE, "ZT_FLASH_WRITE"},
	{ZT_REGISTER_READ, "ZT_REGISTER_READ"},
	{ZT_REGISTER_WRITE, "ZT_REGISTER_WRITE"},
	{ZT_REGISTER_WRITE_IF_MATCH, "ZT_REGISTER_WRITE_IF_MATCH"},
	{ZT_SET_DMA_FRAME_COUNT, "ZT_SET_DMA_FRAME_COUNT"},
	{ZT_CTAB_WRITE, "ZT_CTAB_WRITE"},
	{ZT_CTAB_READ, "ZT_CTAB_READ"},
	{ZT_DESC_SET, "ZT_DESC_SET"},
	{ZT_DESC_GET, "ZT_DESC_GET"},
	{ZT_CLEAR_EVENTS, "ZT_CLEAR_EVENTS"},
	{ZT_STATE_TRANSITION, "ZT_STATE_TRANSITION"},
	{ZT_SERIAL_DATA_GET, "ZT_SERIAL_DATA_GET"},
	{ZT_MISC_DRVR_INFO, "ZT_MISC_DRVR_INFO"},
	{ZT_ADVISE_START_DMA, "ZT_ADVISE_START_DMA"},
	{ZT_SET_MODE, "ZT_SET_MODE"},
	{ZT_SET_BUFF_AVAIL, "ZT_SET_BUFF_AVAIL"},
	{ZT_GET_BUFF_STATUS, "ZT_GET_BUFF_STATUS"},
	{ZT_GET_BUFF_ID, "ZT_GET_BUFF_ID"},
	{ZT_GET_XINFO, "ZT_GET_XINFO"},
	{ZT_SPECIAL_DRVR_IO, "ZT_SPECIAL_DRVR_IO"},
	{ZT_DPM_IO, "ZT_DPM_IO"},
	{ZT_SPECIAL_TEST, "ZT_SPECIAL_TEST"},
	{ZT_OOB_IOCTL, "ZT_OOB_IOCTL"},
	{ZT_CHANNEL_LOCK, "ZT_CHANNEL_LOCK"},
};

// A null result is normal here and makes IoctlFailed print the bare code instead of a name.
const char *requestName(uint32_t code)
{
	for (const tRequestName &row : kRequestNames)
		if (row.code == code)
			return row.name;
	return nullptr;
}

// IoctlFailed reads the first 32-bit word of these records as the register number for its message.
bool isRegisterRequest(uint32_t code)
{
	return code == ZT_REGISTER_READ || code == ZT_REGISTER_WRITE || code == ZT_REGISTER_WRITE_IF_MATCH;
}

// The driver name of a capability reply, which need not be terminated.
bool isOurDriver(const tZTcapability &cap)
{
	constexpr size_t length = sizeof kZTdriverName;  // with its NUL
	// Keeps the comparison below inside the reply's field, whatever length the driver name has.
	static_assert(length <= sizeof cap.driver);
	// Because the NUL is compared too, a longer driver name that merely begins with ours is
	// refused.
	return std::memcmp(cap.driver, kZTdriverName, length) == 0;
}

} // namespace

void cZTVFG::IoctlAnswered(int fd, int code, void *record)
{
	if (DebugBit(kZTdebugRequests))
		Report(kZTlogDebug, kZTtitleDIOC, "cZTVFG::ZTioctl(IOC): %d had %d %d/0x%08x rqst, %p", mIndex, fd, code,
			uint32_t(code), record);
	// The option is signed, so the test also keeps a negative value from turning into a huge
	// unsigned delay.
	if (mIntOpt[kZTioIoctlDelay] > 0)
		DoDelay(unsigned(mIntOpt[kZTioIoctlDelay]));
}

// Must run before anything else can change errno, which is its input. The caller gets a board code
// for ENOMEM and EPERM and the plain errno for other failures.
tCIRC cZTVFG::IoctlFailed(int fd, int code, void *record)
{
	// Saved first, since the reporting below may itself change errno; SetDriverState later decides
	// on this copy.
	mLastErrno = errno;
	const uint32_t request = uint32_t(code);
	tCIRC rc;
	// The default case would give the same EBUSY; this branch exists to skip the message.
	if (mLastErrno == EBUSY && request == ZT_DESC_GET) {
		rc = EBUSY;  // an empty descriptor slot, not a failure
	} else {
		switch (mLastErrno) {
		case ENOMEM: rc = kCIEmemoryErr; break;
		case EPERM: rc = kCIEnoWrPermission; break;
		default: rc = mLastErrno; break;
		}
		const char *name = requestName(request);
		const char *sysText = std::strerror(mLastErrno);
		// The record is dereferenced in this form, so a register request with a null record falls
		// through to the plain named form.
		if (name && isRegisterRequest(request) && record)
			Report("cZTVFG::ZTioctl: %d 0x%08X (%s) of CON%d failed '%s'/'%s'", fd, request, name,
				int(*static_cast<const uint32_t *>(record)), sysText, ErrStr(rc));
		else if (name)
			Report("cZTVFG::ZTioctl: %d 0x%08X (%s) failed '%s'/'%s'", fd, request, name, sysText, ErrStr(rc));
		else
			Report("cZTVFG::ZTioctl: %d 0x%08X (rr 0x%08zX) failed '%s'/'%s'", fd, request,
				size_t(ZT_REGISTER_READ), sysText, ErrStr(rc));
	}
	if (mIntOpt[kZTioIoctlDelay] > 0)
		DoDelay(unsigned(mIntOpt[kZTioIoctlDelay]));
	return rc;
}

// Level 0 asks for a fresh status alone, level 1 for setup level 3 or at least 5, level 2 for at
// least 6, and level 3 also for frame pointers. The result is left in mLastStatus as well as
// returned.
tCIRC cZTVFG::SetGSD(int level)
{
	if (level < 0 || level > 3)
		return mLastStatus = kCIErangeErr;
	// Reset before the status is read, so an early return does not leave the factor of an earlier
	// setup in force.
	SetIntOption(kZTioDecimate, 1, "ZENTREL_OVERRIDE_FORMAT");
	tCIRC rc = 0;
	// The flag is used up by one call: that call trusts mDynamic as it stands, and the next one
	// asks the driver again.
	if (mStatusJustRead)
		mStatusJustRead = false;
	else
		rc = ZTioctl(int(ZT_GET_STATUS_DYNAMIC), &mDynamic);
	if (rc != 0) {
		Report(kZTlogError, kZTtitleError, "cZTVFG::SetGSD(ERR:): get status dynamic failed");
		return mLastStatus = rc;
	}
	const uint32_t setup = mDynamic.setupLevel;
	switch (level) {
	case 0:
		break;
	case 1:
		// Setup level 3 passes and so does 5, but 4 fails, as do 0 to 2.
		if (setup != 3 && setup < 5) {
			Report("cZTVFG::SetGSD: fail (1)");
			return mLastStatus = kCIEnotInitialized;
		}
		break;
	case 2:
	case 3:
		// The three codes tell the caller which step is lacking: 3 gives the user DMA error, 5
		// means not configured, and the rest below 6 mean not initialized.
		if (setup < 6) {
			if (setup == 3) {
				Report("cZTVFG::SetGSD: fail (2)");
				return mLastStatus = kCIEuserDMAerr;
			}
			if (setup == 5)
				return mLastStatus = kCIEnotConfigured;
			Report("cZTVFG::SetGSD: fail (1)");
			return mLastStatus = kCIEnotInitialized;
		}
		if (level == 3 && !mFramePointers) {
			Report("cZTVFG::SetGSD: fail (4)");
			return mLastStatus = kCIEnotConfigured;
		}
		break;
	}
	if (mIntOpt[kZTioDMAgen] == 1 && mIntOpt[kZTioDecimateGuard] == 0) {
		// The factor's inquiry refreshes the status first: the one read above is that.
		mStatusJustRead = true;
		const tCIU32 factor = GetISRdecimate();
		// Cleared again in case the inquiry did not use it up; otherwise the next SetGSD would
		// check an old status.
		mStatusJustRead = false;
		SetIntOption(kZTioDecimate, int32_t(factor), "ZENTREL_OVERRIDE_FORMAT");
		if (DebugBit(kZTdebugVerbose))
			Report("cZTVFG::SetGSD(VERB): afpdf is %d", mIntOpt[kZTioDecimate]);
	}
	return mLastStatus = kCIEnoErr;
}

// Takes the result of an earlier step. Success goes straight on, kCIEnotConfigured first asks for
// driver state 1, and other errors go back unchanged.
tCIRC cZTVFG::BufferSetupStart(tCIRC aborted)
{
	mLastStatus = aborted;
	if (mLastStatus == kCIEnotConfigured)
		SetDriverState(1, 0);
	else if (mLastStatus != kCIEnoErr)
		return mLastStatus;
	return mLastStatus = DoGetCamInfo(nullptr);
}

// Reads the state, checks that the move is allowed, and sends it with the sequence number that
// came with that state. If the state changed in between, the whole check is repeated, up to
// kMaxStateAttempts times.
tCIRC cZTVFG::SetDriverState(unsigned state, unsigned argument)
{
	for (int attempt = 0; attempt < kMaxStateAttempts; ++attempt) {
		tCIRC rc = SetGSD(0);
		if (rc != 0)
			return rc;
		const uint32_t current = mDynamic.stateWord;
		// The whole word is compared, not just the masked part, and a match sends no request.
		if (current == state)
			return kCIEnoErr;
		const unsigned wanted = state & kZTstateMask;
		if ((state & 8u) || wanted == 0 || wanted == 5) {
			Report("cZTVFG::SetDriverState: %d is an invalid request!", int(state));
			return kCIEinvalidStateErr;
		}
		const unsigned now = current & kZTstateMask;
		switch (wanted) {
		case 1:
			break;
		// State 2 needs a nonzero argument and then shares the origin check of state 4: both start
		// from 1, 3 or 7.
		case 2:
			if (argument == 0)
				return kCIErangeErr;
			[[fallthrough]];
		case 4:
			if (now != 1 && now != 3 && now != 7)
				return kCIEinvalidStateErr;
			break;
		// Reached from state 4 alone, and with an argument of exactly 1.
		case 6:
			if (now != 4)
				return kCIEinvalidStateErr;
			if (argument != 1)
				return kCIErangeErr;
			break;
		default:  // 3 and 7: only the driver enters them
			return kCIEinvalidStateErr;
		}
		Report("cZTVFG::SetDriverState: going from 0x%08X to 0x%08X w/%d (%d/%d)", current, state, int(argument),
			attempt, int(mDynamic.transitionSeq));
		if (wanted == 2 || wanted == 4)
			(void)CloseWakeFd(); // made before the first frame, whose wait then costs what later ones do
		tZTreqStateTransition request = {mDynamic.transitionSeq, state, argument};
		if (ZTioctl(int(ZT_STATE_TRANSITION), &request) == 0)
			return kCIEnoErr;
		// Decided on the raw errno, because ZTioctl's return code may already be a translated one.
		if (mLastErrno == EPERM)
			return kCIEnoWrPermission;
		if (mLastErrno != EINVAL) {
			Report("cZTVFG::SetDriverState: %d is unknown return code", mLastErrno);
			return mLastErrno;
		}
		// EINVAL: our sequence number was stale; read the state again and recheck.
	}
	Report(kZTlogError, kZTtitleError, "cZTVFG::SetDriverState(ERR:): state kept changing, gave up after %d tries",
		kMaxStateAttempts);
	return kCIEresourceBusy;
}

// The function is installed process-wide even for a null handle; a valid handle also gets it for
// its board. A negative level stops there and leaves the driver's level alone.
tCIRC cZTVFG::SetDebug(tCIinterface *handle, int level, tCIdebugFn fn)
{
	sDispFunc = fn;
	if (!handle)
		return kCIEnoErr;
	cZTVFG *board = FromHandle(handle);
	if (!board || board->VerifyInstance() != kCIEnoErr)
		return kCIEbadToken;
	board->mDebug = fn;
	if (level < 0)
		return kCIEnoErr;
	tCIRC rc = board->SetGSD(0);
	if (rc != 0)
		return rc;
	const uint32_t flags = board->mDynamic.deviceFlags;
	const uint32_t wanted = uint32_t(level) & kZTdevFlagDebugMask;
	if ((flags & kZTdevFlagDebugMask) == wanted)
		return kCIEnoErr;
	// Replaces the debug bits and carries the other device flags over as just read, since the
	// request sets the whole word.
	uint32_t request = (flags & ~kZTdevFlagDebugMask) | wanted;
	return board->ZTioctl(int(ZT_SET_DEVICE_FLAGS), &request);
}

// The driver gets the address and the length without the NUL, so the text must stay valid until
// the request returns.
tCIRC cZTVFG::DriverLog(unsigned level, const char *text)
{
	if (!text)
		return kCIEnullArg;
	tZTreqDriverLog request = {level, uint32_t(std::strlen(text)), uint64_t(reinterpret_cast<uintptr_t>(text))};
	return ZTioctl(int(ZT_DRIVER_LOG), &request);
}

// Returns an open descriptor that the caller must close, or -1 when the node cannot be opened or
// belongs to another driver. The version is written on success alone.
int cZTVFG::TryToOpen(int n, uint32_t *version)
{
	char path[32];
	// The longest int takes 11 characters, so the path needs at most 22 bytes with its NUL.
	std::snprintf(path, sizeof path, "/dev/video%d", n);
	int fd = ZTdevice().open(path, O_RDONLY);
	if (fd < 0)
		return -1;
	tZTcapability cap{};
	if (ZTdevice().ioctl(fd, ZT_VIDIOC_QUERYCAP, &cap) != 0 || !isOurDriver(cap)) {
		ZTdevice().close(fd);
		return -1;
	}
	if (version)
		*version = cap.version;
	return fd;
}

// Board type 5 gives 6, type 10 gives 7 and type 18 gives 9; type 0, types above 18 and a null
// status give -1.
int cZTVFG::GetIfaceType(const tZTstatusStatic *status)
{
	if (!status)
		return -1;
	const uint32_t type = status->boardType;
	if (type >= 1 && type <= 3)
		return int(type);
	if (type == 4 || type == 5)
		return 6;
	if (type >= 6 && type <= 10)
		return 7;
	if (type == 11)
		return 8;
	if (type >= 12 && type <= 18)
		return 9;
	return -1;
}
