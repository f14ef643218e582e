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
	// Inline: the common call costs no function call of its own.
	[[gnu::always_inline]] explicit cZTboardCall(const tCIinterface *handle)
	{
		if (!handle) [[unlikely]] {
			mStatus = kCIEnullArg;
			return;
		}
		tCIinterface cell;
		bool checked = false;
		cZTVFG *owner = cZThandleRegistry::Enter(handle, mEntry, cell, checked);
		if (!owner) [[unlikely]]
			return;
		if (!checked) [[unlikely]]
			if (!Check(cell, owner))
				return;
		mOwner = owner;
		if (owner->VerifyInstance() == kCIEnoErr) [[likely]]
			mStatus = kCIEnoErr;
	}
	[[gnu::always_inline]] ~cZTboardCall()
	{
		// Also a refused call leaves: it may be the last one on a closed cell.
		if (cZTVFG *last = cZThandleRegistry::Leave(mEntry)) [[unlikely]]
			Destroy(last);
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
	// Whether the cell's words name `owner` (remembered for the next calls when they do).
	bool Check(const tCIinterface &cell, cZTVFG *owner);

	cZThandleRegistry::tEntry mEntry; // left again by the destructor
	cZTVFG *mOwner = nullptr;         // the owner of an open cell
	tCIRC mStatus = kCIEbadToken;
};
