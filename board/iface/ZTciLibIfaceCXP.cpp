// Per-board entries of CoaXPress: camera registers and data space, links, host time, heartbeats,
// events.
#include "ZTciIface.h"

#include "board/iface/ZTciLibIfaceFwd.h"

extern "C" {

ZT_EXPORT tCIRC CiCXPwriteReg(tCIp h, tCIU32 link, tCIU32 address, tCIU32 value)
{
	// The link is used twice: it selects the wrap and is also an argument of the board operation.
	// Both must be the same value, or the flag would be handled for a different link than the one
	// written. hasLink is true because the caller always names a link here.
	return ZTciForwardOnLink(h, true, link,
	                         [&](cZTVFG &b) { return b.CXPwriteReg(link, address, value); });
}

ZT_EXPORT tCIRC CiCXPreadReg(tCIp h, tCIU32 link, tCIU32 address, tCIU32 *value)
{
	return ZTciForwardOnLink(h, true, link,
	                         [&](cZTVFG &b) { return b.CXPreadReg(link, address, value); });
}

ZT_EXPORT tCIRC CiCXPwriteData(tCIp h, tCIU32 link, tCIU32 address, tCIU8 *data, tCIU32 bytes)
{
	return ZTciForwardOnLink(
	    h, true, link, [&](cZTVFG &b) { return b.CXPwriteData(link, address, data, bytes); });
}

ZT_EXPORT tCIRC CiCXPreadData(tCIp h, tCIU32 link, tCIU32 address, tCIU8 *buffer, tCIU32 bytes,
                              tCIU32 *bytesRead)
{
	// The wrap covers the whole transfer, not single registers. bytesRead is left as it was if the
	// handle check fails.
	return ZTciForwardOnLink(h, true, link, [&](cZTVFG &b) {
		return b.CXPreadData(link, address, buffer, bytes, bytesRead);
	});
}

ZT_EXPORT tCIRC CiCXPgetLink(tCIp h, tCIU32 *link)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.CXPgetLink(link); });
}

ZT_EXPORT tCIRC CiCXPsetLink(tCIp h, tCIU32 link)
{
	// Although it takes a link, this is a plain dispatch: the number is a setting for the board,
	// not the address of a transfer.
	return ZTdispatch(h, [&](cZTVFG &b) { return b.CXPsetLink(link); });
}

ZT_EXPORT tCIRC CiCXPgetHostTime(tCIp h, tCIU32 link, tCIU64 *time)
{
	return ZTciForwardOnLink(h, true, link,
	                         [&](cZTVFG &b) { return b.CXPgetHostTime(link, time); });
}

ZT_EXPORT tCIRC CiCXPgetLastHeartbeat(tCIp h, tCIU32 link, tCIU32 size, tCiCXPheartbeat *heartbeat)
{
	// size travels with the heartbeat pointer so that the board operation can judge the caller's
	// structure; it is not compared here.
	return ZTciForwardOnLink(
	    h, true, link, [&](cZTVFG &b) { return b.CXPgetLastHeartbeat(link, size, heartbeat); });
}

ZT_EXPORT tCIRC CiCXPreadEventPacket(tCIp h, tCIU32 link, tCIU32 size, tCiCXPeventPacket *packet)
{
	return ZTciForwardOnLink(
	    h, true, link, [&](cZTVFG &b) { return b.CXPreadEventPacket(link, size, packet); });
}

ZT_EXPORT tCIRC CiCXPparseEventPacket(tCIp h, tCIU32 a, tCIU32 b2, tCiCXPeventPacket *packet,
                                      tCIU32 c, tCiCXPeventMessage *message)
{
	// Runs unwrapped, unlike CiCXPreadEventPacket, since it takes no link and works from a packet
	// that the caller already holds.
	return ZTdispatch(
	    h, [&](cZTVFG &b) { return b.CXPparseEventPacket(a, b2, packet, c, message); });
}

} // extern "C"
