// Closing a handle under calls in progress, and the destruction of the board object.
#include "board/core/ZTboardCall.h"

tCIRC cZTboardCall::Close()
{
	if (!cZThandleRegistry::Close(mHandle))
		return kCIEbadToken;
	mOwner->MarkClosed();
	return kCIEnoErr;
}

void cZTboardCall::Destroy(cZTVFG *board)
{
	board->VFGclose();
	delete board;
}
