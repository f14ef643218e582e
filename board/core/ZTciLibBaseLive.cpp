// The live-board search: which frame grabbers have a camera on their links, a clock, or a synthetic source.
#include "board/core/ZTciLibBase.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "ZTci.h"
#include "board/core/ZTdeviceSeam.h"

namespace {

constexpr unsigned kEntrySize = sizeof(tCIvfgStateEntry);
// Both link arrays and the host link start at this value, so an entry whose links were never
// mapped reads 255 and not the 0 left by the memset.
constexpr uint32_t kNoLink = 255;
constexpr unsigned kMaxLinkRecords = 4;

// Callers hand over the table as a byte count that is divided by this size, so the layout is a
// contract with them. Moving or resizing a field stops the build here.
static_assert(sizeof(tCIvfgStateEntry) == 68);
static_assert(offsetof(tCIvfgStateEntry, isMaster) == 12);
static_assert(offsetof(tCIvfgStateEntry, familyCode) == 16);
static_assert(offsetof(tCIvfgStateEntry, isCXP) == 20);
static_assert(offsetof(tCIvfgStateEntry, isAlive) == 23);
static_assert(offsetof(tCIvfgStateEntry, hostLink) == 24);
static_assert(offsetof(tCIvfgStateEntry, hostLinks) == 28);
static_assert(offsetof(tCIvfgStateEntry, cameraLinks) == 44);
static_assert(offsetof(tCIvfgStateEntry, cameraLinkCount) == 60);
static_assert(offsetof(tCIvfgStateEntry, boardLinkCount) == 64);
static_assert(sizeof(tCXPlinkRecord) == 11 * 4);

bool isCXPfamily(uint32_t family)
{
	return family == kCICT_HlsCXP || family == kCICT_UloCXP || family == kCICT_RwnCXP;
}

bool isCLfamily(uint32_t family)
{
	return family == kCICT_Pilar || family == kCICT_Tessel || family == kCICT_OrvCL;
}

bool isCXPkind(uint64_t kind)
{
	return kind == 7 || kind == 8 || kind == 9;
}

// The result bounds both the link mapping and the search through its records. A board type not
// listed gives 0, so no link record is ever copied for it.
uint32_t boardLinkCount(uint32_t boardType)
{
	switch (boardType) {
	case 4: case 14: case 16: case 18: return 4;
	case 5: case 13: case 15: case 17: return 2;
	case 11: case 12: return 1;
	default: return 0;
	}
}

// Clears the entry first, so isAlive and isSynthetic stay 0 until a later step of the search
// proves otherwise.
void fillFromStatus(tCIvfgStateEntry &entry, unsigned ordinal, const tZTstatusStatic &status)
{
	std::memset(&entry, 0, sizeof entry);
	const uint32_t family = uint32_t(cZTVFG::GetIfaceType(&status));
	entry.ordinal = ordinal;
	entry.deviceIndex = status.deviceIndex;
	entry.fgNumber = status.fgNumber;
	entry.isMaster = status.isMaster ? 1 : 0;
	entry.familyCode = family;
	entry.isCXP = isCXPfamily(family);
	entry.isCL = isCLfamily(family);
	entry.hostLink = kNoLink;
	for (unsigned k = 0; k < 4; ++k)
		entry.hostLinks[k] = entry.cameraLinks[k] = kNoLink;
	entry.boardLinkCount = boardLinkCount(status.boardType);
}

void copyLinkRecord(tCIvfgStateEntry &entry, const tCXPlinkRecord &record)
{
	entry.isAlive = 1;
	entry.cameraLinkCount = record.numLinks;
	entry.hostLink = record.Master;
	std::memcpy(entry.hostLinks, record.myLinks, sizeof entry.hostLinks);
	std::memcpy(entry.cameraLinks, record.CamLinks, sizeof entry.cameraLinks);
}

// The board of one entry, opened by the factory only when a step needs it. Every open
// replaces the search's status word.
class cProbe {
public:
	cProbe(uint32_t deviceIndex, tCIRC &status) : mDeviceIndex(deviceIndex), mStatus(status) {}
	~cProbe() { Close(); }
	cProbe(const cProbe &) = delete;
	cProbe &operator=(const cProbe &) = delete;

	// The open board, or nullptr when the status word is not 0 afterwards.
	cZTVFG *Open()
	{
		// A handle that is still open is used again and leaves the status word as it stands. An
		// error stored there by a step in between therefore makes this return nullptr although the
		// board is open.
		if (!mHandle)
			mStatus = CiVFGopen(mDeviceIndex, 1, &mHandle);
		return mStatus == kCIEnoErr && mHandle ? cZTVFG::FromHandle(mHandle) : nullptr;
	}
	uint64_t Kind() const { return mHandle ? mHandle->kind : 0; }
	void Close()
	{
		if (mHandle)
			CiVFGclose(mHandle);
		// The null lets a later Open() open the board again and keeps the destructor from closing
		// the handle twice.
		mHandle = nullptr;
	}

private:
	uint32_t mDeviceIndex;
	tCIRC &mStatus;
	tCIp mHandle = nullptr;
};

} // namespace

// Works in three steps: open the nodes, fill one entry for each from its static status, then probe
// the boards for a sign of life. The table must match the number of nodes that open: 136 bytes
// mean 2 entries, and with 3 nodes found the answer is kCIErangeErr with no entry written.
tCIRC cZTVFG::SysFindLiveVFGs(unsigned sizeInBytes, tCIvfgStateEntry *entries)
{
	StaticReport("cZTVFG::SysFindLiveVFGs: entry w/ %d/%p", int(sizeInBytes), static_cast<void *>(entries));
	if (!entries)
		return kCIEnullArg;
	// A size of 100 leaves a remainder of 32 against the 68-byte entry and is refused before any
	// node is opened.
	if (sizeInBytes == 0 || sizeInBytes % kEntrySize != 0) {
		StaticReport(kZTlogError, kZTtitleError, "cZTVFG::SysFindLiveVFGs(ERR:): %d sz not multiple of %d",
			int(sizeInBytes), int(kEntrySize));
		return kCIErangeErr;
	}
	const unsigned wanted = sizeInBytes / kEntrySize;
	// No more boards than probed nodes can be found, so a larger table would stay unused.
	const unsigned room = std::min(wanted, std::max(sMaxDev, 1u));
	int *fds = static_cast<int *>(Malloc(room * unsigned(sizeof(int))));
	if (!fds)
		return kCIEmemoryErr;
	std::memset(fds, 0, room * sizeof(int));

	unsigned kept = 0;
	unsigned found = 0;
	for (unsigned n = 0; n < sMaxDev; ++n) {
		// Gaps in the node numbers are allowed: a node that does not open is passed over and takes
		// no entry.
		int fd = TryToOpen(int(n), nullptr);
		if (fd < 0)
			continue;
		// Counted even when the descriptor does not fit and is closed at once, so a table that is
		// too small is still noticed below.
		++found;
		if (kept < room)
			fds[kept++] = fd;
		else
			ZTdevice().close(fd);
	}

	tCIRC status = kCIEnoErr;
	unsigned filled = 0;
	if (found != wanted) {
		StaticReport("cZTVFG::SysFindLiveVFGs(ERR:): %d sz => %d VFGs expected, %d found", int(sizeInBytes),
			int(wanted), int(found));
		status = kCIErangeErr;
	} else {
		// After a failed status request, filled counts just the entries written so far, and the
		// probing below stops at that number.
		for (; filled < kept; ++filled) {
			tZTstatusStatic st{};
			if (ZTdevice().ioctl(fds[filled], ZT_GET_STATUS_STATIC, &st) != 0) {
				StaticReport("cZTVFG::SysFindLiveVFGs(ERR:): no GET_STATUS_STATIC on %d", int(filled));
				status = kCIEfailureErr;
				break;
			}
			fillFromStatus(entries[filled], filled, st);
		}
	}

	// One board open at a time; a link map made on a CoaXPress master serves its slaves.
	tCXPlinkRecord links[kMaxLinkRecords];
	bool haveLinks = false;
	for (unsigned i = 0; i < filled; ++i) {
		tCIvfgStateEntry &entry = entries[i];
		cProbe probe(entry.deviceIndex, status);
		if (entry.isCXP && entry.isMaster) {
			// Dropped at each new CoaXPress master. If its own mapping fails, its slaves must not
			// be matched against the records of the master before it.
			haveLinks = false;
			cZTVFG *board = probe.Open();
			if (board && isCXPkind(probe.Kind())) {
				// A record that the mapping leaves untouched has all bits set in VFG instead of
				// stale data from an earlier master.
				std::memset(links, 0xFF, sizeof links);
				status = board->CXPmapCameraLinks(std::min(entry.boardLinkCount, kMaxLinkRecords), links);
				haveLinks = status == kCIEnoErr;
			}
		}
		// A slave uses the map of the nearest master before it in the table, so the result depends
		// on the order of the entries.
		if (entry.isCXP && haveLinks) {
			const unsigned records = std::min(entry.boardLinkCount, kMaxLinkRecords);
			for (unsigned r = 0; r < records; ++r)
				if (links[r].VFG == entry.fgNumber)
					copyLinkRecord(entry, links[r]);
		}
		if (!entry.isAlive) {
			if (cZTVFG *board = probe.Open()) {
				if (board->CameraIsSynthetic(status))
					entry.isSynthetic = entry.isAlive = 1;
				probe.Close();
			}
		}
		// The clock alone decides isAlive for these families. A synthetic source is left out
		// because a missing clock would reset the 1 it was just given.
		if (entry.isCL && !entry.isSynthetic) {
			if (cZTVFG *board = probe.Open()) {
				entry.isAlive = board->CLclockDetected() ? 1 : 0;
				probe.Close();
			}
		}
	}

	// Reached on a count mismatch and on a failed status request too, so each descriptor kept
	// above is closed once.
	for (unsigned k = 0; k < kept; ++k)
		ZTdevice().close(fds[k]);
	Free(fds);
	return status;
}
