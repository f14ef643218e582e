// The first-generation Camera Link serial feature: construction, instance check, claim hooks.
#include "board/gen1/ZTciLibCL1.h"

cZTVFGCL1::cZTVFGCL1(unsigned deviceIndex, unsigned openFlags) : cZTVFG(deviceIndex, openFlags)
{
	Report("cZTVFGCL1::cZTVFGCL1: entry for %d ndx (%p)", int(deviceIndex),
	       static_cast<void *>(this));
	mHeadGuardCL1 = kHeadGuardCL1;
	mTailGuardCL1 = kTailGuardCL1;
	if (mStrOpt[kZTsoCLlog]) {
		char prefix[32];
		std::snprintf(prefix, sizeof prefix, "CL1(%d): ", int(deviceIndex));
		LogInit(mStrOpt[kZTsoCLlog], prefix, "\n");
		clDisplay = LogDisplay;
	}
}

cZTVFGCL1::~cZTVFGCL1()
{
	Report("cZTVFGCL1::~cZTVFGCL1: entry for %d", mIndex);
	if (mStrOpt[kZTsoCLlog])
		LogTerm();
	mHeadGuardCL1 = mTailGuardCL1 = 0;
}

tCIRC cZTVFGCL1::VerifyInstance()
{
	return mHeadGuardCL1 == kHeadGuardCL1 && mTailGuardCL1 == kTailGuardCL1 ? kCIEnoErr
	                                                                        : kCIEbadToken;
}

tCIRC cZTVFGCL1::DoClaimUART()
{
	return kCIEnoErr;
}

tCIRC cZTVFGCL1::DoUnclaimUART()
{
	return kCIEnoErr;
}
