// The first-generation acquisition feature: construction, instance check, board identification.
#include "board/gen1/ZTciLibDMAQ1.h"

cZTVFGDMAQ1::cZTVFGDMAQ1(unsigned deviceIndex, unsigned openFlags) : cZTVFG(deviceIndex, openFlags)
{
	Report("cZTVFGDMAQ1::cZTVFGDMAQ1: entry for %d ndx (%p)", int(deviceIndex),
	       static_cast<void *>(this));
	mHeadGuardDMAQ1 = kHeadGuardDMAQ1;
	mTailGuardDMAQ1 = kTailGuardDMAQ1;
	cDMAformat = 1;
	SetIntOption(kZTioDMAgen, 1, Name());
	idAFPDF = -1;
}

cZTVFGDMAQ1::~cZTVFGDMAQ1()
{
	Report("cvZTVFGDMAQ1::~cZTVFGDMAQ1: entry for %d ndx", mIndex);
	// The view's arrays are ours; the memory under them is the caller's.
	DropSplitView();
	// From here VerifyInstance answers kCIEbadToken for this object.
	mHeadGuardDMAQ1 = mTailGuardDMAQ1 = 0;
}

tCIRC cZTVFGDMAQ1::Identify(const char *who)
{
	// The row is searched once and kept; after a failure it stays null and the next call searches
	// again.
	if (mIdent)
		return kCIEnoErr;
	if (tCIRC rc = SetGSD(0); rc != kCIEnoErr)
		return rc;
	// A row with a null model name ends the table, and the first match wins. Only the top four
	// bits of infoHi and the low five of infoLo count: 0x5123 matches a row with 0x5000.
	for (const tZTboardIdent *row = GetBIP(); row->modelName; ++row) {
		if (row->pciDeviceId == mStatic.pciDeviceId &&
		    (row->configBits & 0xF000u) == (mStatic.infoHi & 0xF000u) &&
		    (row->fgBits & 0x1Fu) == (mStatic.infoLo & 0x1Fu)) {
			mIdent = row;
			return kCIEnoErr;
		}
	}
	Error("%s(ERR:): no find 0x%04X, 0x%04X, 0x%04X", who, mStatic.pciDeviceId, mStatic.infoHi,
	      mStatic.infoLo);
	return mLastStatus = kCIEfailureErr;
}
