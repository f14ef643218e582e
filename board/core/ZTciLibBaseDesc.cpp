// The driver's descriptor store: storing lists in slots, reading them back and checking them.
#include "board/core/ZTciLibBase.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "board/core/ZTdeviceSeam.h"
#include "board/core/ZTnodeLock.h"

namespace {

constexpr uint64_t kPoolStart = offsetof(tCItypedData, pool);

// A holder keeps the store for one pass of reads or one store: far less than this, also on a
// loaded machine. Past it the waiter goes on without the lock rather than stall behind a
// stopped process.
constexpr uint64_t kStoreWaitMs = 1000, kStorePauseUs = 1000;

uint64_t offsetOf(const void *field)
{
	return uint64_t(reinterpret_cast<uintptr_t>(field));
}

// Why a block read from the store cannot be used (it came from any process that opened the
// board), or nullptr. Only bytes inside the block are read; row gets the row at fault.
const char *checkStoredBlock(const tCItypedData &block, int &row)
{
	row = -1;
	if (block.used > kCItdpPoolBytes)
		return "pool use";
	for (uint8_t byte : block.end)
		if (byte)
			return "end row";
	const auto *bytes = reinterpret_cast<const uint8_t *>(&block);
	const uint64_t poolEnd = kPoolStart + block.used;
	// The text at offset `at` ends inside the used pool.
	auto terminated = [&](uint64_t at) { return at < poolEnd && std::memchr(bytes + at, 0, poolEnd - at); };
	uint32_t rows = 0;
	for (; rows < kCItdpRows; ++rows) {
		const tCItdpEntry &entry = block.entry[rows];
		const uint64_t name = offsetOf(entry.name);
		if (!name)
			break;
		row = int(rows);
		if (!(entry.type & kCItdpOffsetForm))
			return "form";
		const uint32_t type = entry.type & ~kCItdpOffsetForm;
		if (name < kPoolStart || !terminated(name))
			return "name";
		const uint64_t value = offsetOf(entry.value);
		if (value < kPoolStart || value >= poolEnd || value % 4)
			return "value place";
		const uint64_t room = poolEnd - value;
		uint64_t size = 0;
		switch (type) {
		case kCItdpU32: size = 4; break;
		case kCItdpDouble:
		case kCItdpU32pair: size = 8; break;
		case kCItdpStrz:
			if (!terminated(value))
				return "text";
			break;
		case kCItdpU32listPair: {
			if (room < 4)
				return "value size";
			uint32_t count;
			std::memcpy(&count, bytes + value, sizeof count);
			if (count > kCItdpMaxPairs)
				return "list count";
			size = 4 + 8 * uint64_t(count);
			break;
		}
		case kCItdpU32strzPair:
			if (room < 4 || !terminated(value + 4))
				return "text";
			break;
		default:
			return "type";
		}
		if (size > room)
			return "value size";
	}
	row = int(rows);
	if (block.count != rows)
		return "row count";
	return nullptr;
}

} // namespace

void cZTVFG::HoldStore(short type, const char *who)
{
	if (mStoreHolds++)
		return;
	const tZTnodeLock r = ZTtakeNodeLock(mFd, kZTlockStoreTurnstile, kZTlockStore, type, kStoreWaitMs, kStorePauseUs);
	mStoreLocked = r == tZTnodeLock::kTaken;
	if (r == tZTnodeLock::kBusy)
		Report(kZTlogError, kZTtitleError, "%s(ERR:): descriptor store held by another open for %d ms; going on",
			who, int(kStoreWaitMs));
}

void cZTVFG::ReleaseStore()
{
	if (mStoreHolds <= 0 || --mStoreHolds)
		return;
	if (mStoreLocked)
		ZTgiveNodeLock(mFd, kZTlockStore);
	mStoreLocked = false;
}

tCIRC cZTVFG::TDPtoDriver(tCItypedData *list, tCIU32 slot, tCIU32 argument)
{
	TDPtoOffset(list);
	tZTreqDescSet request = {slot, argument, uint64_t(reinterpret_cast<uintptr_t>(list)),
		list ? kZTdescBlockSize : 0, 0};
	tCIRC rc;
	{
		const cStoreHold hold(*this, F_WRLCK, "cZTVFG::TDPtoDriver");
		rc = ZTioctl(int(ZT_DESC_SET), &request);
	}
	// The driver refuses a serial-owner store made under a stale descriptor counter this way.
	if (rc == EINVAL)
		rc = kCIEinvalidArg;
	TDPtoPtr(list);
	return mLastStatus = rc;
}

tCIRC cZTVFG::MTTDPtoDriver(tCIU32 slot)
{
	tCItypedData *list = nullptr;
	tCIRC rc = AddTDP(&list, kCItdpStrz, 0, "--mt_key--", "--mt_data--");
	if (rc != kCIEnoErr) {
		Report("cZTVFG::MTTDPtoDriver: cannot build mt");
		FreeTDP(list);
		return rc;
	}
	rc = TDPtoDriver(list, slot, 0);
	FreeTDP(list);
	return rc;
}

tCIRC cZTVFG::ForgetConfigSlots(const char *who)
{
	constexpr tCIU32 kSlotConfigPath = 0, kSlotConfig = 1;
	for (tCIU32 slot : {kSlotConfigPath, kSlotConfig}) {
		FreeTDP(mDescLists[slot]);
		mDescLists[slot] = nullptr;
	}
	const tCIRC pathRc = MTTDPtoDriver(kSlotConfigPath);
	if (pathRc != kCIEnoErr)
		Error("%s(ERR:): cannot clear cfg path", who);
	const tCIRC dataRc = MTTDPtoDriver(kSlotConfig);
	if (dataRc != kCIEnoErr)
		Error("%s(ERR:): cannot clear cfg data", who);
	if (pathRc != kCIEnoErr || dataRc != kCIEnoErr)
		return mLastStatus = pathRc != kCIEnoErr ? pathRc : dataRc;
	return kCIEnoErr;
}

tCIRC cZTVFG::TDPfromDriver(tCItypedData **list, tCIU32 slot)
{
	return ReadDescriptor(mFd, list, slot);
}

tCIRC cZTVFG::ReadDescriptor(int fd, tCItypedData **list, tCIU32 slot)
{
	if (!list)
		return mLastStatus = kCIEnullArg;
	*list = nullptr;
	// The driver fills the whole block.
	auto *block = static_cast<tCItypedData *>(Malloc(sizeof(tCItypedData)));
	if (!block)
		return mLastStatus = kCIEmemoryErr;
	tZTreqDescGet request = {slot, 0, uint64_t(reinterpret_cast<uintptr_t>(block)), kZTdescBlockSize, 0};
	tCIRC rc = ZTioctl(fd, int(ZT_DESC_GET), &request);
	if (rc == EBUSY) {
		rc = kCIEnoDataErr;  // never written, or emptied
	} else if (rc == kCIEnoErr) {
		int row;
		if (const char *fault = checkStoredBlock(*block, row)) {
			Report(kZTlogError, kZTtitleError, "cZTVFG::TDPfromDriver(ERR:): %d is corrupt at row %d (%s)", int(slot),
				row, fault);
			rc = kCIEbadFileFormat;
		}
	}
	if (rc != kCIEnoErr && rc != kCIEnoDataErr)
		Report(kZTlogError, kZTtitleError, "cZTVFG::TDPfromDriver(ERR:): %d gave '%s'", int(slot), ErrStr(rc));
	if (rc != kCIEnoErr) {
		Free(block);
		return mLastStatus = rc;
	}
	TDPtoPtr(block);
	*list = block;
	return mLastStatus = kCIEnoErr;
}

// Reads through a descriptor of the master's own node; the object's descriptor is never
// touched, so it is the object's again on every path.
tCIRC cZTVFG::GetDESCfromMaster(int slot, tCItypedData **list)
{
	if (!list)
		return mLastStatus = kCIEnullArg;
	*list = nullptr;
	const int master = mDynamic.masterIndex;
	if (master < 0) {
		Report(kZTlogError, kZTtitleError, "cZTVFG::GetDESCfromMaster(ERR:): need master, not available");
		return mLastStatus = kCIEfailureErr;
	}
	char path[32];
	std::snprintf(path, sizeof path, "/dev/video%d", master);
	const int fd = ZTdevice().open(path, O_RDONLY);
	if (fd < 0) {
		mLastErrno = errno;
		Report(kZTlogError, kZTtitleError, "cZTVFG::GetDESCfromMaster(ERR:): need master, fail open '%s'", path);
		return mLastStatus = kCIEfailureErr;
	}
	tCIRC rc = ReadDescriptor(fd, list, tCIU32(slot));
	ZTdevice().close(fd);
	if (rc == kCIEnoDataErr)
		return mLastStatus = kCIEnoErr;  // an empty slot is no error here
	if (rc != kCIEnoErr) {
		Report(kZTlogError, kZTtitleError, "cZTVFG::GetDESCfromMaster(ERR:): swap '%s' for failure", ErrStr(rc));
		return mLastStatus = kCIEfailureErr;
	}
	return mLastStatus = kCIEnoErr;
}
