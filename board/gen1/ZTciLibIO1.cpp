// The first-generation I/O feature: construction and destruction.
#include "board/gen1/ZTciLibIO1.h"

cZTVFGIO1::cZTVFGIO1(unsigned deviceIndex, unsigned openFlags) : cZTVFG(deviceIndex, openFlags)
{
	Report("cZTVFGIO1::cZTVFGIO1: entry for %d ndx (%p)", int(deviceIndex),
	       static_cast<void *>(this));
}

cZTVFGIO1::~cZTVFGIO1()
{
	Report("cvZTVFGIO1::~cZTVFGIO1: entry for %d ndx", mIndex);
}
