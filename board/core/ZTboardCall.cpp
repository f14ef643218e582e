// Closing a handle under calls in progress, and the destruction of the board object.
#include "board/core/ZTboardCall.h"

tCIRC cZTboardCall::Close()
{
	if (!cZThandleRegistry::Close(mEntry))
		return kCIEbadToken;
	mOwner->MarkClosed();
	return kCIEnoErr;
}

void cZTboardCall::Destroy(cZTVFG *board)
{
	board->VFGclose();
	delete board;
}

bool cZTboardCall::Check(const tCIinterface &cell, cZTVFG *owner)
{
	if (!cZTVFG::CellNames(cell, owner))
		return false;
	cZThandleRegistry::Checked(mEntry, cell);
	return true;
}
