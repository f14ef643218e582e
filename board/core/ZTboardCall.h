// A call in progress on a board handle, from the C interface: the handle is checked once, and
// the object stays alive until the call leaves.
#pragma once

#include "board/core/ZThandleRegistry.h"
#include "board/core/ZTciLibBase.h"

// A close marks the handle dead at once (new calls get kCIEbadToken) and wakes the waits in
// progress; the object is destroyed when the last call on it leaves, the closing one included.
class cZTboardCall
{
public:
	explicit cZTboardCall(const tCIinterface *handle) : mHandle(handle)
	{
		if (!handle) {
			mStatus = kCIEnullArg;
			return;
		}
		tCIinterface cell;
		bool checked = false;
		mOwner = cZThandleRegistry::Enter(handle, cell, checked);
		if (!mOwner)
			return;
		if (!checked) {
			if (!cZTVFG::CellNames(cell, mOwner))
				return;
			cZThandleRegistry::Checked(handle, cell);
		}
		if (mOwner->VerifyInstance() == kCIEnoErr)
			mStatus = kCIEnoErr;
	}
	~cZTboardCall()
	{
		if (mOwner && cZThandleRegistry::Leave(mHandle))
			Destroy(mOwner);
	}
	cZTboardCall(const cZTboardCall &) = delete;
	cZTboardCall &operator=(const cZTboardCall &) = delete;

	// 0 for a live board, kCIEnullArg for no handle, kCIEbadToken for anything else.
	tCIRC Status() const { return mStatus; }
	// The board of a call whose status is 0.
	cZTVFG &Board() const { return *mOwner; }
	// Closes the handle of a call whose status is 0; kCIEbadToken when another close came
	// first.
	tCIRC Close();
	// Runs the close hook and destroys the object through its virtual destructor.
	static void Destroy(cZTVFG *board);

private:
	const tCIinterface *mHandle;
	cZTVFG *mOwner = nullptr; // entered: left again by the destructor
	tCIRC mStatus = kCIEbadToken;
};
