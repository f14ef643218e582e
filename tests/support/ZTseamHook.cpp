// A device seam over the simulator's that acts before chosen requests of the library.
#include "support/ZTseamHook.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "board/core/ZTciLibBase.h"
#include "board/core/ZTdriverRequests.h"
#include "board/core/ZTnodeLock.h"

namespace
{

// Swaps the device seam in force for a copy whose ioctl first runs a test's callback, then passes
// the request on to the saved seam. hookIoctl is static and gets no object, so it finds the live
// hook through this pointer; a second hook would overwrite it, so keep one at a time. The hook's
// own requests go straight to the saved seam.
cZTseamHook *gHook = nullptr;

} // namespace

cZTseamHook::cZTseamHook(unsigned node)
{
	mBase = &ZTdevice();
	mFd = mBase->open(("/dev/video" + std::to_string(node)).c_str(), O_RDWR);
	mSeam = *mBase;
	mSeam.ioctl = hookIoctl;
	gHook = this;
	ZTinstallDeviceSeam(&mSeam);
}

cZTseamHook::~cZTseamHook()
{
	ZTinstallDeviceSeam(mBase);
	gHook = nullptr;
	if (mFd >= 0)
		mBase->close(mFd);
}

int cZTseamHook::Request(unsigned long code, void *record)
{
	return mBase->ioctl(mFd, code, record) == 0 ? 0 : errno;
}

int cZTseamHook::Store(uint32_t slot, const tCItypedData *list, bool keepLock)
{
	if (keepLock && ZTtryNodeLock(mFd, kZTlockStore, F_WRLCK) != tZTnodeLock::kTaken)
		return -1;
	// The driver takes the block with offsets for pointers.
	auto &own = const_cast<tCItypedData &>(*list);
	// Converted in place just long enough to be copied, then turned back, so the caller's list
	// must be writable.
	cZTVFG::TDPtoOffset(&own);
	tCItypedData block = own;
	cZTVFG::TDPtoPtr(&own);
	tZTreqDescSet request = {slot, 0, uint64_t(reinterpret_cast<uintptr_t>(&block)),
	                         kZTdescBlockSize, 0};
	const int rc = Request(ZT_DESC_SET, &request);
	if (keepLock)
		ZTgiveNodeLock(mFd, kZTlockStore);
	return rc;
}

int cZTseamHook::Poke(uint32_t reg, uint32_t value, uint32_t mask)
{
	tZTreqRegWrite request = {reg, value, mask};
	return Request(ZT_REGISTER_WRITE, &request);
}

int cZTseamHook::hookIoctl(int fd, unsigned long code, void *record)
{
	cZTseamHook *h = gHook;
	if (!h)
		return ZTsystemDeviceSeam().ioctl(fd, code, record);
	// mInside keeps requests the act sends through other descriptors from running it again.
	if (h->mAct && !h->mInside && fd != h->mFd) {
		h->mInside = true;
		h->mAct(code, record);
		h->mInside = false;
	}
	return h->mBase->ioctl(fd, code, record);
}
