// Dispatch forms of the per-board C entries beside the plain frame: fixed bad-handle values, the
// link wrap.
#pragma once

#include "board/iface/ZTciLibIfacePriv.h"

// For results that are not status codes: a failed check answers bad.
// An exception answers bad too.
template <typename tResult, typename tFn> tResult ZTciForwardOr(tCIp h, tResult bad, tFn fn)
{
	return ZTentryBoundary<tResult>(bad, bad, [&]() -> tResult {
		cZTboardCall entered(h);
		if (entered.Status() != kCIEnoErr)
			return bad;
		return fn(entered.Board());
	});
}

// A link-addressed CoaXPress call: on a CoaXPress kind with a link byte other than 255 the
// naked-I/O flag is set for the call and put back afterwards, whatever the call returned.
// Without a link (a NULL signal handle) nothing is wrapped.
template <typename tFn> tCIRC ZTciForwardOnLink(tCIp h, bool hasLink, tCIU32 link, tFn fn)
{
	return ZTdispatch(h, [&](cZTVFG &b) {
		return hasLink ? b.WithNakedIO(link, [&] { return fn(b); }) : fn(b);
	});
}
