// The inquiry of an open board's descriptor lists, cached and fetched again when the store changes.
#include "board/core/ZTciLibBase.h"

#include "ZTci.h"

#include <fcntl.h>

#include <cstdint>
#include <cstring>

namespace {

// Descriptor slots behind the nine cached lists, in the inquiry's order.
constexpr tCIU32 kInquirySlots[9] = {0, 1, 2, 3, 4, 5, 6, 7, 9};
constexpr int kCameraList = 3;
constexpr int kStoreLost = -1;
constexpr int kFirmwarePathSlot = 4;
constexpr int kFirmwareSlot = 5;

} // namespace

tCIRC cZTVFG::VFGinquire2(tCItypedData **slot0, tCItypedData **slot1, tCItypedData **slot2, tCItypedData **slot3,
	tCItypedData **slot4, tCItypedData **slot5, tCItypedData **slot6, tCItypedData **slot7, tCItypedData **slot9,
	char **formatName)
{
	tCItypedData **out[9] = {slot0, slot1, slot2, slot3, slot4, slot5, slot6, slot7, slot9};
	auto clearOut = [&] {
		for (tCItypedData **p : out)
			if (p)
				*p = nullptr;
		if (formatName)
			*formatName = nullptr;
	};
	clearOut();
	// Reached again from the camera-information step below, which reads the camera list: the
	// lists stay as they are and are handed out so.
	if (mInquiring) {
		for (int k = 0; k < 9; ++k)
			if (out[k])
				*out[k] = mDescLists[k];
		if (formatName)
			*formatName = CiFmtStr(int(mDynamic.setup.formatCode));
		return kCIEnoErr;
	}

	tCIRC rc = kCIEfailureErr;
	int pass = 0;
	// The stores of other opens wait while the passes read, so a pass and its check suffice
	// however often they store; only the driver's own changes (a serial claim let go, a lost
	// store) can start another pass. An inquiry that finds the store as it last read it reads
	// nothing of it and takes no lock: its lists are those of a whole store.
	cStoreHold hold;
	for (; pass < kMaxInquirePasses; ++pass) {
		rc = SetGSD(0);
		if (rc != kCIEnoErr)
			break;
		if (!hold.Held() && mDynamic.descCounter != mDescCounter) {
			hold.Take(*this, F_RDLCK, "cZTVFG::VFGinquire2");
			--pass; // the state read again, under the lock
			continue;
		}
		if (mDynamic.descCounter == kStoreLost) {
			Report("cZTVFG::VFGinquire2: we see -1");
			mDescCounter = 0;
			for (tCIU32 slot = 0; slot <= 9 && rc == kCIEnoErr; ++slot) {
				rc = TDPtoDriver(nullptr, slot, 0);
				if (rc != kCIEnoErr)
					Report("cZTVFG::VFGinquire2: reset from -1 for %d gives %s", int(slot), ErrStr(rc));
			}
			if (rc != kCIEnoErr)
				break;
			continue;
		}
		const bool fetch = mDynamic.descCounter != mDescCounter;
		if (fetch) {
			mDescCounter = mDynamic.descCounter;
			Report("cZTVFG::VFGinquire2: %d needFetch, %d validMD", 1, mDescCounter);
		}
		for (int k = 0; k < 9 && rc == kCIEnoErr; ++k) {
			if (fetch) {
				const tCIU32 slot = kInquirySlots[k];
				FreeTDP(mDescLists[k]);
				mDescLists[k] = nullptr;
				const bool fromMaster = (slot == kFirmwarePathSlot || slot == kFirmwareSlot) && !mStatic.isMaster;
				rc = fromMaster ? GetDESCfromMaster(int(slot), &mDescLists[k]) : TDPfromDriver(&mDescLists[k], slot);
				if (rc == kCIEnoDataErr)
					rc = kCIEnoErr;
				if (rc != kCIEnoErr) {
					Report("cZTVFG::VFGInquire2: at %d we get %d/(%s)", int(slot), int(rc), ErrStr(rc));
					break;
				}
			}
			if (out[k])
				*out[k] = mDescLists[k];
		}
		if (rc != kCIEnoErr) {
			// The lists not fetched yet are stale: the next inquiry must fetch them all.
			mDescCounter = 0;
			break;
		}
		if (formatName)
			*formatName = CiFmtStr(int(mDynamic.setup.formatCode));
		if (!fetch)
			break;
	}
	if (rc == kCIEnoErr && pass == kMaxInquirePasses) {
		Report(kZTlogError, kZTtitleError, "cZTVFG::VFGinquire2(ERR:): store kept changing, gave up after %d passes",
			kMaxInquirePasses);
		rc = kCIEfailureErr;
	}
	hold.Release();
	// A failed inquiry hands out nothing: a list given in an earlier pass may be freed.
	if (rc != kCIEnoErr)
		clearOut();
	if (mDescLists[kCameraList]) {
		mInquiring = true;
		DoGetCamInfo(mDescLists[kCameraList]);
		mInquiring = false;
	}
	return rc;
}

bool cZTVFG::CameraIsSynthetic(tCIRC &status)
{
	tCItypedData *camera = nullptr;
	status = VFGinquire2(nullptr, nullptr, nullptr, &camera, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
	if (status != kCIEnoErr || !camera)
		return false;
	const tCItdpEntry *model = FindInTDP(camera, "MODEL");
	if (!model)
		model = FindInTDP(camera, "model");
	return model && model->type == kCItdpStrz && model->value &&
	       StrIstr(static_cast<const char *>(model->value), "synthetic");
}

tCIRC cZTVFG::CopyTDP(const tCItypedData *list, tCItypedData **copy)
{
	if (!copy)
		return kCIEnullArg;
	*copy = nullptr;
	if (!list)
		return kCIEnoErr;
	if (list->entry[0].type & kCItdpOffsetForm)
		return kCIEinvalidArg;
	auto *block = static_cast<tCItypedData *>(Malloc(sizeof(tCItypedData)));
	if (!block)
		return kCIEmemoryErr;
	std::memcpy(block, list, sizeof *block);
	// The rows point into the block's own pool: the same places in the copy's.
	const uintptr_t from = reinterpret_cast<uintptr_t>(list), to = reinterpret_cast<uintptr_t>(block);
	auto moved = [&](const void *p) -> uintptr_t {
		const uintptr_t at = reinterpret_cast<uintptr_t>(p);
		return at >= from && at < from + sizeof *list ? at - from + to : 0;
	};
	for (tCItdpEntry &row : block->entry) {
		if (!row.name)
			break;
		row.name = reinterpret_cast<char *>(moved(row.name));
		row.value = reinterpret_cast<void *>(moved(row.value));
		if (!row.name) { // a row outside the block is no row of a list
			FreeTDP(block);
			return kCIEinvalidArg;
		}
	}
	*copy = block;
	return kCIEnoErr;
}
