// The second-generation flash feature: construction, instance check, flash field look-up.
#include "board/gen2/ZTciLibAAAA.h"

cZTVFGAAAA::cZTVFGAAAA(unsigned index, unsigned openFlags)
    : cZTVFG(index, openFlags), cZTVFGGn2(index, openFlags)
{
	mGuardA = kGuardA;
	mGuardB = kGuardB;
}

cZTVFGAAAA::~cZTVFGAAAA()
{
	mGuardA = mGuardB = 0;
}

tCIRC cZTVFGAAAA::VerifyInstance()
{
	return (mGuardA == kGuardA && mGuardB == kGuardB) ? kCIEnoErr : kCIEbadToken;
}

tCIRC cZTVFGAAAA::FieldInitAAAA()
{
	return kCIEnoErr;
}
