// Camera configuration templates: load then apply then mark, re-apply, the applied mark, time-out.
#include "board/core/ZTciLibBase.h"

#include <cstring>

namespace {

// Slot of the driver's descriptor store that VFGapplyCurrent reads the camera list back from.
constexpr tCIU32 kSlotCamera = 3;
// Slot holding the applied mark, a list with the text CameraDataSource and the number
// CameraDataValid. SetCameraDataApplied writes it and GetCameraDataApplied reads it.
constexpr tCIU32 kSlotApplied = 8;
constexpr tCIU32 kDefaultCXPtimeout = 1000;
constexpr size_t kSourceCapacity = 1024;  // source texts are cut to 1023 characters

// Matches the type as well as the name, because callers copy four bytes or read a text straight
// from entry->value. An entry of the right name but another type counts as missing.
const tCItdpEntry *findTyped(tCItypedData *list, const char *name, tCIU32 type)
{
	const tCItdpEntry *entry = cZTVFG::FindInTDP(list, name);
	return entry && entry->type == type ? entry : nullptr;
}

} // namespace

// Takes over the list and frees it whether or not the apply succeeds, so callers must not touch it
// afterwards. The mark is written only after DoApplyCamFile succeeded; a failed apply leaves the
// earlier mark in place.
tCIRC cZTVFG::LoadApplyMark(const char *operation, tCItypedData *list, tCIU32 flags, const char *source)
{
	tCIRC rc = DoApplyCamFile(list, flags);
	FreeTDP(list);
	if (rc != kCIEnoErr)
		return mLastStatus = rc;
	char text[kSourceCapacity];
	// The recorded source names the operation too: VFGapplyCurrent with flags 0 gives
	// "cZTVFG::VFGapplyCurrent:0". A longer text is cut, still terminated.
	std::snprintf(text, sizeof text, "cZTVFG::%s:%s", operation, source);
	rc = SetCameraDataApplied(text, 1);
	if (rc != kCIEnoErr)
		Report(kZTlogWarning, kZTtitleWarning, "cZTVFG::%s(WARN:): failed to mark cam data applied", operation);
	// A failed mark becomes the result of the whole call, although the template has been applied
	// by then.
	return mLastStatus = rc;
}

tCIRC cZTVFG::VFGinitialize(char *name)
{
	const char *shown = name ? name : "DEFAULT";
	Report("cZTVFG::VFGinitialize: entry w/ '%s'", shown);
	tCItypedData *list = nullptr;
	if (tCIRC rc = VFGloadConfig(name, &list); rc != kCIEnoErr) {
		// LoadApplyMark, which otherwise frees the list, is not reached on this path.
		FreeTDP(list);
		return mLastStatus = rc;
	}
	return LoadApplyMark("VFGinitialize", list, 0, shown);
}

tCIRC cZTVFG::VFGapplyCameraFile(char *path, int flag)
{
	Report("cZTVFG::VFGapplyCameraFile: entry w/ '%s'/%d", path ? path : "NULL", flag);
	tCItypedData *list = nullptr;
	if (tCIRC rc = VFGloadCameraFile(path, flag, &list); rc != kCIEnoErr) {
		FreeTDP(list);
		return mLastStatus = rc;
	}
	return LoadApplyMark("VFGapplyCameraFile", list, 0, path ? path : "");
}

// Applies again the list held in the driver, without loading a file. The flags go to
// DoApplyCamFile and, in decimal, into the mark as its source.
tCIRC cZTVFG::VFGapplyCurrent(tCIU32 flags)
{
	Report("cZTVFG::VFGapplyCurrent: entry w/ flags %08X", flags);
	tCItypedData *list = nullptr;
	tCIRC rc = TDPfromDriver(&list, kSlotCamera);
	if (rc == kCIEnoDataErr) {
		Report(kZTlogError, kZTtitleError, "cZTVFG:VFGapplyCurrent(ERR:): no config found in the driver");
		return mLastStatus = kCIEcfgNotLoaded;
	}
	// Nothing to free here: TDPfromDriver leaves the list null whenever it fails.
	if (rc != kCIEnoErr)
		return mLastStatus = rc;
	// Room for the longest 32-bit value, 11 characters with its sign, and the terminator. Flags of
	// FFFFFFFF come out as "-1".
	char number[16];
	std::snprintf(number, sizeof number, "%d", int(flags));
	return LoadApplyMark("VFGapplyCurrent", list, flags, number);
}

// With a source, a new list of both fields replaces the stored one. With a null source, the stored
// list is read, its valid field changed and the whole list written back.
tCIRC cZTVFG::SetCameraDataApplied(char *source, tCIU32 valid)
{
	Report("cZTVFG::SetCameraDataApplied: entry for ('%s'/%d)", source ? source : "NULL", int(valid));
	tCItypedData *list = nullptr;
	tCIRC rc;
	if (source) {
		rc = AddTDP(&list, kCItdpStrz, 0, "CameraDataSource", source);
		if (rc != kCIEnoErr) {
			Report(kZTlogError, kZTtitleError, "cZTVFG::SetCameraDataApplied(ERR:): failed to get camera data applied");
			FreeTDP(list);
			return mLastStatus = rc;
		}
		rc = AddTDP(&list, kCItdpU32, 0, "CameraDataValid", &valid);
	} else {
		// Keep the recorded source and change only the valid mark.
		rc = TDPfromDriver(&list, kSlotApplied);
		const tCItdpEntry *entry = rc == kCIEnoErr ? findTyped(list, "CameraDataValid", kCItdpU32) : nullptr;
		if (entry) {
			// Changed inside the block just read, so the source entry returns to the driver
			// untouched.
			std::memcpy(entry->value, &valid, sizeof valid);
		} else {
			if (rc != kCIEnoErr && rc != kCIEnoDataErr)
				Report(kZTlogWarning, kZTtitleWarning, "cZTVFG::SetCameraDataApplied(WARN:): failed to get data. will write new.");
			else
				Report(kZTlogWarning, kZTtitleWarning,
					"cZTVFG::SetCameraDataApplied(WARN:): valid field missing. will write new.");
			// Replaces the read's status, so a failed read does not stop the store. After such a
			// read the list is null and the new one holds no source; a list that was read but
			// lacked the field keeps its other entries.
			rc = AddTDP(&list, kCItdpU32, 0, "CameraDataValid", &valid);
		}
	}
	if (rc == kCIEnoErr) {
		rc = TDPtoDriver(list, kSlotApplied, 0);
		if (rc != kCIEnoErr)
			Report(kZTlogError, kZTtitleError, "cZTVFG::SetCameraDataApplied(ERR:): failed to manage camera data applied");
	}
	FreeTDP(list);
	return mLastStatus = rc;
}

// Either output may be null. A missing field only logs a warning and leaves the caller's variable
// as it was, with kCIEnoErr returned, so callers should preset both.
tCIRC cZTVFG::GetCameraDataApplied(tCIU32 capacity, char *source, tCIU32 *valid)
{
	tCItypedData *list = nullptr;
	tCIRC rc = TDPfromDriver(&list, kSlotApplied);
	if (rc == kCIEnoDataErr)
		return mLastStatus = kCIEcfgNotLoaded;
	if (rc != kCIEnoErr) {
		Report(kZTlogError, kZTtitleError, "cZTVFG::GetCameraDataApplied(ERR:): failed to get data");
		return mLastStatus = rc;
	}
	if (source) {
		if (const tCItdpEntry *entry = findTyped(list, "CameraDataSource", kCItdpStrz)) {
			// With a capacity of 0 the index below would wrap. strncpy adds no terminator when the
			// text fills the buffer, so the last byte is set by hand: a capacity of 8 keeps at
			// most 7 characters.
			if (capacity != 0) {
				std::strncpy(source, static_cast<const char *>(entry->value), capacity);
				source[capacity - 1] = '\0';
			}
		} else {
			Report(kZTlogWarning, kZTtitleWarning, "cZTVFG::GetCameraDataApplied(WARN:): source field missing");
		}
	}
	if (valid) {
		if (const tCItdpEntry *entry = findTyped(list, "CameraDataValid", kCItdpU32))
			std::memcpy(valid, entry->value, sizeof *valid);
		else
			Report(kZTlogWarning, kZTtitleWarning, "cZTVFG::GetCameraDataApplied(WARN:): valid field missing");
	}
	FreeTDP(list);
	return mLastStatus = kCIEnoErr;
}

// Returns the CAMTIMEOUT value just as stored, with no range check.
tCIU32 cZTVFG::GetCXPtimeout()
{
	// The camera list from the inquiry cache; it belongs to the object. The answer is a
	// time-out, not a status, so the status word is left as it was.
	const tCIRC status = mLastStatus;
	tCItypedData *camera = nullptr;
	const tCItdpEntry *entry = nullptr;
	if (VFGinquire2(nullptr, nullptr, nullptr, &camera, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) ==
		kCIEnoErr)
		entry = findTyped(camera, "CAMTIMEOUT", kCItdpU32);
	mLastStatus = status;
	// Covers a failed inquiry, a missing entry and one of another type alike; each gives 1000.
	if (!entry) {
		Report("cZTVFG::GetCXPtimeout: return %d (default!)", int(kDefaultCXPtimeout));
		return kDefaultCXPtimeout;
	}
	tCIU32 timeout;
	std::memcpy(&timeout, entry->value, sizeof timeout);
	if (DebugBit(kZTdebugVerbose))
		Report(kZTlogDebug, kZTtitleVerbose, "cZTVFG::GetCXPtimeout(VERB): return %d", int(timeout));
	return timeout;
}
