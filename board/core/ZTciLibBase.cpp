// The board object: construction from an index and open flags, instance check, destruction, accessors.
#include "board/core/ZTciLibBase.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ZTLogClientApi.h"
#include "board/core/ZTdeviceSeam.h"
#include "board/core/ZThandleRegistry.h"

// Opens a device node for a board object, checks the driver behind it and takes everything down
// again. The constructor acquires the handle's registry cell, sets options and guard words, then
// calls OpenDevice; a failed open still yields an object, with the reason in mLastStatus. Handles
// coming back are looked up by FromHandle, and CellNames compares their words with the owner
// through the casts in gKindCast. MarkClosed and CloseWakeFd share mClosed and mCloseWake to wake
// waits, and the destructor retires the cell before it releases anything else.
tCIdebugFn cZTVFG::sDispFunc = nullptr;
unsigned cZTVFG::sMaxDev = 25;

namespace {

// Null stands for pushToLogClient, so ZTlogPush always has a function to answer.
tZTlogPushFn gLogPush = nullptr;

int pushToLogClient(unsigned type, unsigned source, const char *title, const char *text)
{
	return ZTLogClientMessagePush(type, source, title, text);
}

// Handle kinds: 1 bare object, 2 to 4 first generation, 7 to 10 second generation.
constexpr unsigned kKinds = 11;
// Indexed by handle kind. Slots 0, 1, 5 and 6 stay null because SetKindCast ignores those kinds.
cZTVFG::tKindCast gKindCast[kKinds] = {};

bool knownKind(uint64_t kind)
{
	return (kind >= 1 && kind <= 4) || (kind >= 7 && kind <= 10);
}

} // namespace

tZTlogPushFn ZTlogPush()
{
	return gLogPush ? gLogPush : pushToLogClient;
}

void ZTsetLogPush(tZTlogPushFn fn)
{
	gLogPush = fn;
}

cZTVFG::cZTVFG(unsigned index, unsigned openFlags) : mHandle(cZThandleRegistry::Acquire(this))
{
	// Out of memory half-way, nothing set up so far stays behind: no live cell for a freed
	// object, no descriptor, no option text.
	try {
		[&] {
			// Every member between the guards starts zeroed through its initialiser.
			ReadStrOption(kZTsoLibLog, "ZENTREL_FORCE_LIB_LOG");
			// The process-wide callback wins over the log file. mOwnsLibLog is set only where
			// LogInit ran, so that each LogInit gets one LogTerm.
			if (sDispFunc) {
				mDebug = sDispFunc;
			} else if (mStrOpt[kZTsoLibLog]) {
				char prefix[32];
				std::snprintf(prefix, sizeof prefix, "VFG(%d): ", int(index));
				LogInit(mStrOpt[kZTsoLibLog], prefix, "\n");
				mOwnsLibLog = true;
				mDebug = LogDisplay;
			}
			Report("cZTVFG::cZTVFG: entry for %d ndx, %d flags (%p/%p)", int(index), int(openFlags), static_cast<void *>(this),
				static_cast<void *>(mStrOpt[kZTsoLibLog]));

			mHeadGuard = kHeadGuard;
			mTailGuard = kTailGuard;
			for (int32_t &option : mIntOpt)
				option = -1;
			mIntOpt[9] = 999;
			// Stays the answer until OpenDevice or the device-less branch stores the real outcome.
			mLastStatus = kCIEfailureErr;
			mIndex = int32_t(index);
			mOpenFlags = openFlags;
			mDynamic.masterIndex = -1;

			ReadOptions();

			if (mIndex == -1) {
				mFd = -1;
				mHandle = {1, this};
				Report("cZTVFG::cZTVFG: VFGNODEV");
				mLastStatus = kCIEnoErr;
				return;
			}
			OpenDevice();
		}();
	} catch (...) {
		// The destructor does not run for an object whose constructor throws, so its releases are
		// repeated here.
		cZThandleRegistry::Release(mHandle);
		if (mOwnsLibLog)
			LogTerm();
		if (mFd != -1)
			ZTdevice().close(mFd);
		for (char *&option : mStrOpt) {
			Free(option);
			option = nullptr;
		}
		throw;
	}
}

void cZTVFG::OpenDevice()
{
	char path[32];
	std::snprintf(path, sizeof path, "/dev/video%d", mIndex);
	// Either access bit needs a writable descriptor: flags 1 and 2 both open read-write, and 2
	// also asks for exclusive write further down.
	mFd = ZTdevice().open(path, (mOpenFlags & 3) ? O_RDWR : O_RDONLY);
	if (mFd < 0) {
		mFd = -1;
		mLastErrno = errno;
		switch (mLastErrno) {
		case ENOMEM: mLastStatus = kCIEmemoryErr; break;
		case EINPROGRESS: mLastStatus = kCIEnoAccessibleVideo; break;
		case EPERM: mLastStatus = kCIEexclusiveFail; break;
		default: mLastStatus = kCIErangeErr; break;
		}
		Report("cZTVFG::cZTVFG: open gave (%d)", mLastErrno);
		return;
	}

	tZTcapability cap{};
	if (ZTioctl(int(ZT_VIDIOC_QUERYCAP), &cap) != 0) {
		mLastStatus = kCIEfailureErr;
		Report("cZTVFG::cZTVFG: cannot QUERYCAP (%d)", mLastErrno);
		return;
	}
	// Only the upper 16 bits must agree: 0x00050001 and 0x00050009 would match, 0x00060001 would
	// not.
	if ((cap.version >> 16) != (kZTdriverIfaceVersion >> 16)) {
		Report("cZTVFG::cZTVFG: version mismatch (0x%08X vs. 0x%08X)", cap.version, kZTdriverIfaceVersion);
		mLastStatus = kCIEversionErr;
		return;
	}

	tCIRC rc = ZTioctl(int(ZT_GET_STATUS_STATIC), &mStatic);
	// The names are read as C strings later: keep them terminated whatever the driver wrote.
	mStatic.busName[sizeof mStatic.busName - 1] = '\0';
	mStatic.fgName[sizeof mStatic.fgName - 1] = '\0';
	if (rc != 0) {
		mLastStatus = rc;
		return;
	}
	mRegCount = mStatic.registerCount;

	if (!(mOpenFlags & 2)) {
		mLastStatus = kCIEnoErr;
		return;
	}
	rc = SetGSD(0);
	if (rc != 0) {
		mLastStatus = rc;
		return;
	}
	uint32_t flags = (mDynamic.deviceFlags & kZTdevFlagDebugMask) | kZTdevFlagExclusive;
	if (ZTioctl(int(ZT_SET_DEVICE_FLAGS), &flags) == 0) {
		mLastStatus = kCIEnoErr;
		return;
	}
	Report("cZTVFG::cZTVFG: failed to set exclusive write (%d)", mLastErrno);
	// Any other errno becomes the status as it is; ErrStr also knows the texts of system error
	// numbers.
	mLastStatus = mLastErrno == EPERM ? kCIEexclusiveAlready : mLastErrno;
}

void cZTVFG::MarkClosed()
{
	// The flag is stored before the descriptor is read, while CloseWakeFd publishes the descriptor
	// before it reads the flag. With sequentially consistent order at least one side sees the
	// other, so the wake is written; if both write, the descriptor is simply readable.
	mClosed.store(true, std::memory_order_seq_cst);
	const int fd = mCloseWake.load(std::memory_order_seq_cst);
	const uint64_t one = 1;
	if (fd >= 0 && ::write(fd, &one, sizeof one) != ssize_t(sizeof one))
		Warn("cZTVFG::MarkClosed(WARN:): cannot wake the waits (%s)", std::strerror(errno));
}

int cZTVFG::CloseWakeFd()
{
	int fd = mCloseWake.load(std::memory_order_seq_cst);
	if (fd >= 0)
		return fd;
	const int made = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
	if (made < 0)
		return -1;
	// When two threads make a descriptor at once, the loser closes its own and answers the
	// winner's, which the failed exchange has put into fd.
	if (!mCloseWake.compare_exchange_strong(fd, made, std::memory_order_seq_cst)) {
		::close(made);
		return fd;
	}
	// A close that came before the descriptor existed could not write to it.
	if (mClosed.load(std::memory_order_seq_cst)) {
		const uint64_t one = 1;
		(void)!::write(made, &one, sizeof one);
	}
	return made;
}

cZTVFG::~cZTVFG()
{
	// From here on the handle answers kCIEbadToken, whatever copies of it callers keep.
	cZThandleRegistry::Release(mHandle);
	if (const int fd = mCloseWake.exchange(-1); fd >= 0)
		::close(fd);
	DisposeAllSignals();
	if (mOwnsLibLog) {
		LogTerm();
		mOwnsLibLog = false;
	}
	for (tCItypedData *&list : mDescLists) {
		Free(list);
		list = nullptr;
	}
	for (char *&option : mStrOpt) {
		Free(option);
		option = nullptr;
	}
	// A driver that cannot be asked any more does not keep the map alive.
	if (mFramePointers)
		DropFrameMap();
	// Closed after DropFrameMap, which still needs the descriptor to tell the driver.
	if (mFd != -1) {
		ZTdevice().close(mFd);
		mFd = -1;
	}
	mHeadGuard = mTailGuard = 0;
	Report("cZTVFG::~cZTVFG: exit for %d ndx (%ld out)", mIndex, long(Outstanding()));
}

const char *cZTVFG::Name()
{
	return mName;
}

int cZTVFG::VFGindex()
{
	mLastStatus = kCIEnoErr;
	return mIndex;
}

int cZTVFG::VFGfileDescriptor()
{
	mLastStatus = kCIEnoErr;
	return mFd;
}

void cZTVFG::ShowOpts()
{
	// Integer options from the start of the buffer, string options from its middle.
	constexpr size_t kHalf = 512;
	char text[2 * kHalf] = {};
	size_t used = 0;
	bool cut = false;
	for (int32_t option : mIntOpt) {
		int n = option == -1 ? std::snprintf(text + used, kHalf - used, ".,")
				     : std::snprintf(text + used, kHalf - used, "%d,", option);
		// snprintf answers the full length even when it cuts: with 2 bytes left, "7," gives 2 and
		// has lost its comma to the terminator.
		if (size_t(n) >= kHalf - used) {
			cut = true;
			break;
		}
		used += size_t(n);
	}
	char *strings = text + kHalf;
	used = 0;
	for (const char *option : mStrOpt) {
		int n = std::snprintf(strings + used, kHalf - used, "%s,", option ? option : ".");
		if (size_t(n) >= kHalf - used)
			break;
		used += size_t(n);
	}
	Report("cZTVFG::ShowOpts: %s has (%.*s%s) (%s)", Name(), int(kHalf), text, cut ? "..." : "", strings);
}

// Refuses null, an empty name, and one that begins with a pair of equal quotes, as an empty quoted
// value in a file would.
int cZTVFG::IsValidFN(const char *name)
{
	if (!name || !*name)
		return 0;
	if ((name[0] == '\'' && name[1] == '\'') || (name[0] == '"' && name[1] == '"'))
		return 0;
	return 1;
}

tCIRC cZTVFG::CheckForCBunderrun() const
{
	// The two lowest error bits count only while a buffer mode is set; in mode 0 they are ignored.
	if (mDynamic.bufferMode != 0 && (mDynamic.errorBits & 3u))
		return kCIEbufferUnderrunErr;
	return kCIEnoErr;
}

void cZTVFG::SetKindCast(unsigned kind, tKindCast cast)
{
	if (kind < kKinds && knownKind(kind) && kind != 1)
		gKindCast[kind] = cast;
}

cZTVFG *cZTVFG::FromHandle(const tCIinterface *handle)
{
	tCIinterface cell;
	cZTVFG *owner = nullptr;
	if (!cZThandleRegistry::Lookup(handle, &cell, &owner))
		return nullptr;
	return CellNames(cell, owner) ? owner : nullptr;
}

bool cZTVFG::CellNames(const tCIinterface &cell, cZTVFG *owner)
{
	if (!owner || !cell.object || !knownKind(cell.kind))
		return false;
	// The cell's words are only a claim: the owner's own class decides.
	if (cell.kind == 1)
		return cell.object == static_cast<void *>(owner);
	// A kind whose family has not registered has a null cast, so its handles are refused.
	tKindCast cast = gKindCast[cell.kind];
	return cast && cast(owner, cell.object) == owner;
}
