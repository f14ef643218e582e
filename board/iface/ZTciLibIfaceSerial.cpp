// Per-board entries of the Camera Link serial port.
#include "ZTciIface.h"

#include "board/iface/ZTciLibIfaceFwd.h"

extern "C" {

ZT_EXPORT tCIRC CiCLinit(tCIp h, tCIU32 a, tCIU32 b2, tCIU32 c, tCIU32 d)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.CLinit(a, b2, c, d); });
}

ZT_EXPORT tCIRC CiCLgetBytesAvail(tCIp h, tCIU32 *count)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.CLgetBytesAvail(count); });
}

ZT_EXPORT tCIRC CiCLreadBytes(tCIp h, tCIU32 size, tCIU32 *count, tCIU8 *bytes)
{
	// size comes before count here, and count is a pointer; the write entries below take count by
	// value directly before the bytes.
	return ZTdispatch(h, [&](cZTVFG &b) { return b.CLreadBytes(size, count, bytes); });
}

ZT_EXPORT tCIRC CiCLwriteBytesToFIFO(tCIp h, tCIU32 count, tCIU8 *bytes)
{
	// A separate board operation from CLwriteBytes with identical arguments, so choosing the wrong
	// one would not show up at compile time.
	return ZTdispatch(h, [&](cZTVFG &b) { return b.CLwriteBytesToFIFO(count, bytes); });
}

ZT_EXPORT tCIRC CiCLwriteBytes(tCIp h, tCIU32 count, tCIU8 *bytes)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.CLwriteBytes(count, bytes); });
}

ZT_EXPORT tCIRC CiCLgetOutputFIFOstatus(tCIp h, tCIU32 *status)
{
	// The status word is written through the pointer, while the return value only tells whether
	// the call worked; callers need both.
	return ZTdispatch(h, [&](cZTVFG &b) { return b.CLgetOutputFIFOstatus(status); });
}

ZT_EXPORT tCIRC CiCLinfo(tCIp h, tCIU32 *a, tCIU32 *b2, tCIU32 *c, tCIU32 *d)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.CLinfo(a, b2, c, d); });
}

ZT_EXPORT tCIRC CiCLloopback(tCIp h, tCIU32 on)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.CLloopback(on); });
}

ZT_EXPORT tCIRC CiSetDebugCL(tCIp h, tCIdebugFn fn)
{
	// Sets the function through one board handle. The texts of the split set-up do not use it;
	// they take theirs from cZTVFG::GetStaticDB.
	return ZTdispatch(h, [&](cZTVFG &b) { return b.SetDebugCL(fn); });
}

ZT_EXPORT tCIRC CiCLterm(tCIp h)
{
	return ZTdispatch(h, [](cZTVFG &b) { return b.CLterm(); });
}

} // extern "C"
