// The second-generation Camera Link serial feature: construction and its instance check.
#include "board/gen2/ZTciLibCL2.h"

cZTVFGCL2::cZTVFGCL2(unsigned index, unsigned openFlags) : cZTVFG(index, openFlags)
{
	mGuardA = kGuardA;
	mGuardB = kGuardB;
}

cZTVFGCL2::~cZTVFGCL2()
{
	mGuardA = mGuardB = 0;
}

tCIRC cZTVFGCL2::VerifyInstance()
{
	return (mGuardA == kGuardA && mGuardB == kGuardB) ? kCIEnoErr : kCIEbadToken;
}
