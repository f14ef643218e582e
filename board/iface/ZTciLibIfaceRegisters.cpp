// Per-board entries of registers, named fields, general outputs, CTAB tables and LUTs.
#include "ZTciIface.h"

#include "board/iface/ZTciLibIfaceFwd.h"

extern "C" {

ZT_EXPORT tCIRC CiRegGetCount(tCIp h, tCIU32 *count)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.RegGetCount(count); });
}

ZT_EXPORT tCIRC CiRegPeek(tCIp h, tCIU32 reg, tCIU32 *value)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.RegPeek(reg, value); });
}

ZT_EXPORT tCIRC CiRegPoke(tCIp h, tCIU32 reg, tCIU32 value, tCIU32 mask)
{
	// The order is value, then mask, both tCIU32, so a swap would compile without a warning.
	return ZTdispatch(h, [&](cZTVFG &b) { return b.RegPoke(reg, value, mask); });
}

ZT_EXPORT char *CiRegName(tCIp h, tCIU32 reg)
{
	// The cast on nullptr is needed: ZTciForwardOr deduces its result type from this argument, and
	// a bare nullptr would give std::nullptr_t instead of char *. The const_cast only fits the C
	// signature; RegName hands out constant text, so callers must not write to it.
	return ZTciForwardOr(h, static_cast<char *>(nullptr),
	                     [&](cZTVFG &b) { return const_cast<char *>(b.RegName(reg)); });
}

ZT_EXPORT tCIRC CiRegGetFields(tCIp h, tCIU32 reg, tCIU32 *indices, tCIU32 *count)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.RegGetFields(reg, indices, count); });
}

ZT_EXPORT int CiFieldNdxFromStr(tCIp h, char *name)
{
	// A bad handle answers -1, which callers have to tell apart from an index. CiFieldPeek and
	// CiFieldPoke take the index unsigned, so an untested -1 would reach them as 0xFFFFFFFF.
	return ZTciForwardOr(h, -1, [&](cZTVFG &b) { return b.FieldNdxFromStr(name); });
}

ZT_EXPORT int CiFieldWidth(tCIp h, int index)
{
	// Here -1 stands for a failed handle check, so test for it before using the width in a shift
	// or a mask.
	return ZTciForwardOr(h, -1, [&](cZTVFG &b) { return b.FieldWidth(index); });
}

ZT_EXPORT char *CiFieldNameFromNdx(tCIp h, int index)
{
	// As with CiRegName, null means that no board could be asked, and the text is constant despite
	// the return type.
	return ZTciForwardOr(h, static_cast<char *>(nullptr), [&](cZTVFG &b) {
		return const_cast<char *>(b.FieldNameFromNdx(index));
	});
}

ZT_EXPORT tCIRC CiFieldPeek(tCIp h, tCIU32 index, tCIU32 *value)
{
	// Returns a status, so the value goes through a pointer and is not written when the handle
	// check fails.
	return ZTdispatch(h, [&](cZTVFG &b) { return b.FieldPeek(index, value); });
}

ZT_EXPORT tCIRC CiFieldPoke(tCIp h, tCIU32 index, tCIU32 value)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.FieldPoke(index, value); });
}

ZT_EXPORT tCIRC CiGPOUTCONset(tCIp h, tCIU32 a, tCIU32 b2)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.GPOUTCONset(a, b2); });
}

ZT_EXPORT tCIRC CiCCnCONset(tCIp h, tCIU32 a, tCIU32 b2)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.CCnCONset(a, b2); });
}

ZT_EXPORT tCIRC CiGPOUTset(tCIp h, tCIU32 a, tCIU32 b2)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.GPOUTset(a, b2); });
}

ZT_EXPORT tCIRC CiGPOUTget(tCIp h, tCIU32 *value)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.GPOUTget(value); });
}

ZT_EXPORT tCIRC CiGPINget(tCIp h, tCIU32 *value)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.GPINget(value); });
}

ZT_EXPORT tCIRC CiReadCTABcompressed(tCIp h, tCIU32 table, tCIU32 *entries)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.ReadCTABcompressed(table, entries); });
}

ZT_EXPORT tCIRC CiWriteCTABcompressed(tCIp h, tCIU32 table, tCIU32 *entries)
{
	// entries is not const even though this is the writing direction; reading and writing share
	// one signature and differ only in the board operation.
	return ZTdispatch(h, [&](cZTVFG &b) { return b.WriteCTABcompressed(table, entries); });
}

ZT_EXPORT tCIRC CiLUTcount(tCIp h, tCIU32 *a, tCIU32 *b2)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.LUTcount(a, b2); });
}

ZT_EXPORT tCIRC CiLUTsize(tCIp h, tCIU32 a, tCIU32 b2, tCIU32 *c, tCIU32 *d)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.LUTsize(a, b2, c, d); });
}

ZT_EXPORT tCIRC CiLUTwrite(tCIp h, tCIU32 a, tCIU32 b2, tCIU32 c, tCIU32 *d)
{
	// d is a pointer in both LUTwrite and LUTread, so the two calls look alike; check the
	// operation name when changing either.
	return ZTdispatch(h, [&](cZTVFG &b) { return b.LUTwrite(a, b2, c, d); });
}

ZT_EXPORT tCIRC CiLUTread(tCIp h, tCIU32 a, tCIU32 b2, tCIU32 c, tCIU32 *d)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.LUTread(a, b2, c, d); });
}

ZT_EXPORT tCIU32 *CiGetActiveRegList(tCIp h)
{
	// The list is returned directly and there is no status, so null is the only sign of a bad
	// handle.
	return ZTciForwardOr(h, static_cast<tCIU32 *>(nullptr),
	                     [](cZTVFG &b) { return b.GetActiveRegList(); });
}

} // extern "C"
