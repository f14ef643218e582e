// Another open of a node storing into its descriptor store at a chosen moment.
#include "support/ZTstoreHook.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "board/core/ZTciLibBase.h"
#include "board/core/ZTdriverRequests.h"
#include "board/core/ZTnodeLock.h"

namespace
{

cZTstoreHook *gHook = nullptr;

} // namespace

cZTstoreHook::cZTstoreHook(unsigned node)
{
	mBase = &ZTdevice();
	mFd = mBase->open(("/dev/video" + std::to_string(node)).c_str(), O_RDWR);
	mSeam = *mBase;
	mSeam.ioctl = hookIoctl;
	gHook = this;
	ZTinstallDeviceSeam(&mSeam);
}

cZTstoreHook::~cZTstoreHook()
{
	ZTinstallDeviceSeam(mBase);
	gHook = nullptr;
	if (mFd >= 0)
		mBase->close(mFd);
}

namespace
{

// The driver's form of a list: its pointers as offsets into the block.
tCItypedData offsetForm(const tCItypedData &list)
{
	auto &own = const_cast<tCItypedData &>(list);
	cZTVFG::TDPtoOffset(&own);
	tCItypedData block = own;
	cZTVFG::TDPtoPtr(&own);
	return block;
}

} // namespace

int cZTstoreHook::storeNow(uint32_t slot, const tCItypedData &block)
{
	tZTreqDescSet request = {slot, 0, uint64_t(reinterpret_cast<uintptr_t>(&block)),
	                         kZTdescBlockSize, 0};
	return mBase->ioctl(mFd, ZT_DESC_SET, &request) == 0 ? 0 : errno;
}

int cZTstoreHook::Store(uint32_t slot, const tCItypedData *list)
{
	const int rc = storeNow(slot, offsetForm(*list));
	mStores += rc == 0;
	return rc;
}

void cZTstoreHook::StoreBefore(uint32_t code, uint32_t slot, const tCItypedData *list, int count,
                               bool respectLock)
{
	mCode = code;
	mSlot = slot;
	mList = offsetForm(*list);
	mLeft = count;
	mRespectLock = respectLock;
}

void cZTstoreHook::Stop()
{
	mLeft = 0;
}

int cZTstoreHook::hookIoctl(int fd, unsigned long code, void *record)
{
	cZTstoreHook *h = gHook;
	if (h && !h->mInside && fd != h->mFd && h->mLeft != 0 && uint32_t(code) == h->mCode) {
		h->mInside = true;
		if (h->mLeft > 0)
			--h->mLeft;
		// A writer that keeps the lock tries it once: while a reader holds it, it would wait.
		struct flock range {};
		range.l_type = F_WRLCK;
		range.l_whence = SEEK_SET;
		range.l_start = kZTlockStore;
		range.l_len = 1;
		const bool mayStore = !h->mRespectLock || h->mBase->lock(h->mFd, F_OFD_SETLK, &range) == 0;
		if (mayStore) {
			h->mStores += h->storeNow(h->mSlot, h->mList) == 0;
			if (h->mRespectLock) {
				range.l_type = F_UNLCK;
				h->mBase->lock(h->mFd, F_OFD_SETLK, &range);
			}
		} else {
			++h->mHeldOff;
		}
		h->mInside = false;
	}
	return (h ? h->mBase : &ZTsystemDeviceSeam())->ioctl(fd, code, record);
}
