// The second-generation board-identity feature: construction and its instance check.
#include "board/gen2/ZTciLibGn2.h"

cZTVFGGn2::cZTVFGGn2(unsigned index, unsigned openFlags) : cZTVFG(index, openFlags)
{
}

cZTVFGGn2::~cZTVFGGn2() = default;

tCIRC cZTVFGGn2::VerifyInstance()
{
	return cZTVFG::VerifyInstance() == kCIEnoErr ? kCIEnoErr : kCIEbadToken;
}
