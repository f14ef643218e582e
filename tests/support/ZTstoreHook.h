// Another open of a node that stores into the node's descriptor store at a chosen moment, as
// another process storing then would: at once, or before chosen requests of the library (a
// device seam over the simulator's), so that a store lands inside a window deterministically.
#pragma once

#include <cstdint>
#include <string>

#include "ZTci.h"
#include "board/core/ZTdeviceSeam.h"

class cZTstoreHook
{
public:
	// Opens the node for writing, through the seam in force (the simulator's).
	explicit cZTstoreHook(unsigned node);
	~cZTstoreHook();
	cZTstoreHook(const cZTstoreHook &) = delete;
	cZTstoreHook &operator=(const cZTstoreHook &) = delete;

	// Stores `list` (pointer form, left as it is) into `slot` now: 0 or the errno.
	int Store(uint32_t slot, const tCItypedData *list);

	// From now on, before each request of `code` that another descriptor sends to the driver,
	// stores `list` into `slot`, as often as `count` says (-1 always). A writer that keeps the
	// store's lock (`respectLock`) stores only when the lock lets it, and is otherwise counted
	// as held off; one that does not stores regardless, as the driver itself may.
	void StoreBefore(uint32_t code, uint32_t slot, const tCItypedData *list, int count = -1,
	                 bool respectLock = true);
	void Stop();
	int Stores() const { return mStores; }
	int HeldOff() const { return mHeldOff; }
	int Descriptor() const { return mFd; }

private:
	static int hookIoctl(int fd, unsigned long code, void *record);
	int storeNow(uint32_t slot, const tCItypedData &list);
	const tZTdeviceSeam *mBase = nullptr;
	tZTdeviceSeam mSeam{};
	int mFd = -1;
	uint32_t mCode = 0, mSlot = 0;
	tCItypedData mList{};
	int mLeft = 0;
	bool mRespectLock = true;
	int mStores = 0, mHeldOff = 0;
	bool mInside = false;
};
