// The dispatch frame of the per-board C entries: handle check, then the operation on the board object.
#pragma once

#include "board/ZTciLibBase.h"

// The handle check of every per-board entry: kCIEnullArg for NULL, kCIEbadToken for a handle
// whose object is unknown or no longer carries its guard words, else the object's own check.
tCIRC ZTciCheckHandle(tCIp h);

// Parts of the later feature classes that the entries reach by handle kind. A CoaXPress family
// registers its naked-I/O switch (returns the flag before) for kinds 7 to 9, and the
// second-generation engine its own mode list for kinds 7 to 10.
using tZTnakedIOfn = tCIU32 (*)(cZTVFG *board, tCIU32 flag);
using tZTengineModesFn = tCIRC (*)(cZTVFG *board, tCItypedData **modes);
void ZTciSetNakedIO(unsigned kind, tZTnakedIOfn fn);
void ZTciSetEngineModes(unsigned kind, tZTengineModesFn fn);
tZTnakedIOfn ZTciNakedIO(unsigned kind);
tZTengineModesFn ZTciEngineModes(unsigned kind);

// Checks h and runs fn on its object; a failed check is the result.
template <typename tFn>
tCIRC ZTciForward(tCIp h, tFn fn)
{
	if (tCIRC rc = ZTciCheckHandle(h); rc != kCIEnoErr)
		return rc;
	return fn(*cZTVFG::FromHandle(h));
}

// The same for results that are not status codes: a failed check answers bad.
template <typename tResult, typename tFn>
tResult ZTciForwardOr(tCIp h, tResult bad, tFn fn)
{
	if (ZTciCheckHandle(h) != kCIEnoErr)
		return bad;
	return fn(*cZTVFG::FromHandle(h));
}

// A link-addressed CoaXPress call: on a CoaXPress kind with a link byte other than 255 the
// naked-I/O flag is set for the call and put back afterwards, whatever the call returned.
template <typename tFn>
tCIRC ZTciForwardOnLink(tCIp h, bool hasLink, tCIU32 link, tFn fn)
{
	if (tCIRC rc = ZTciCheckHandle(h); rc != kCIEnoErr)
		return rc;
	cZTVFG &board = *cZTVFG::FromHandle(h);
	tZTnakedIOfn naked = (hasLink && (link & 0xFF) != 0xFF) ? ZTciNakedIO(unsigned(h->kind)) : nullptr;
	tCIU32 before = naked ? naked(&board, 1) : 0;
	tCIRC rc = fn(board);
	if (naked)
		naked(&board, before);
	return rc;
}
