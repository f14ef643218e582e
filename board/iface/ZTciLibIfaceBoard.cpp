// Per-board entries of the board object itself: index, descriptor, configuration, modes, firmware.
#include "ZTciIface.h"

#include "board/iface/ZTciLibIfaceFwd.h"

namespace
{

// Opens the board of a device index (read-write, not exclusive) for one operation.
// Made of entries, each its own boundary: nothing escapes from between them.
template <typename tFn> tCIRC onOpenedBoard(tCIU32 deviceIndex, tFn fn)
{
	// The handle lives only inside this function, so fn must not keep it or the board reference
	// beyond its return.
	tCIp h = nullptr;
	// A failed open returns at once with its own status; there is no handle to close then, and fn
	// has not run.
	if (tCIRC rc = CiVFGopen(deviceIndex, 1, &h))
		return rc;
	// The status is held back until the board is closed. ZTdispatch turns an exception from fn
	// into a result, so the close below is reached on that path too.
	tCIRC rc = ZTdispatch(h, fn);
	// The result of the close is dropped on purpose of order: the caller is told how the operation
	// went, not how the close went.
	CiVFGclose(h);
	return rc;
}

} // namespace

extern "C" {

ZT_EXPORT tCIU32 CiVFGindex(tCIp h)
{
	// The result is an index, not a status, so a bad handle needs a value of its own: 0xFFFFFFFF.
	// The cast also fixes the result type that ZTciForwardOr deduces from this argument.
	return ZTciForwardOr(h, tCIU32(0xFFFFFFFFu),
	                     [](cZTVFG &b) { return tCIU32(b.VFGindex()); });
}

ZT_EXPORT tCIRC CiVFGfileDescriptor(tCIp h, int *descriptor)
{
	// The pointer is tested before the handle, so a null descriptor together with a bad handle
	// answers kCIEnullArg. After that, -1 is stored first and remains if the handle check fails.
	if (!descriptor)
		return kCIEnullArg;
	*descriptor = -1;
	return ZTdispatch(h, [&](cZTVFG &b) {
		*descriptor = b.VFGfileDescriptor();
		// VFGfileDescriptor returns the value itself and no status, so the lambda supplies
		// success. The cast gives the lambda the status type that the dispatch frame returns.
		return tCIRC(kCIEnoErr);
	});
}

ZT_EXPORT tCIRC CiVFGqueryInfo(tCIp h, tCIU32 *type, tCIU32 *switchSetting, tCIU32 *deviceIndex,
                               char *busName, tCIU32 *infoHi, tCIU32 *infoLo, char *vfgName,
                               tCIU32 *numaNode)
{
	return ZTdispatch(h, [&](cZTVFG &b) {
		return b.VFGqueryInfo(type, switchSetting, deviceIndex, busName, infoHi, infoLo,
		                      vfgName, numaNode);
	});
}

ZT_EXPORT tCIRC CiGetOpenCount(tCIp h, int *count)
{
	// Same order as in CiVFGfileDescriptor: null pointer, then the preset -1, then the handle. A
	// count of -1 therefore means that the board was not asked or did not answer.
	if (!count)
		return kCIEnullArg;
	*count = -1;
	return ZTdispatch(h, [&](cZTVFG &b) {
		*count = b.VFGGetOpenCount();
		return tCIRC(kCIEnoErr);
	});
}

ZT_EXPORT tCIRC CiVFGqueryState(tCIp h, tCIU32 *state)
{
	// The preset here is 9999, which stays in place when the dispatch fails before the state is
	// stored.
	if (!state)
		return kCIEnullArg;
	*state = 9999;
	return ZTdispatch(h, [&](cZTVFG &b) {
		*state = tCIU32(b.VFGqueryState());
		return tCIRC(kCIEnoErr);
	});
}

ZT_EXPORT tCIRC CiVFGinquire(tCIp h, tCItypedData **l0, tCItypedData **l1, tCItypedData **l2,
                             tCItypedData **l3, tCItypedData **l4, tCItypedData **l5,
                             tCItypedData **l6)
{
	// The handle is checked here and once more by the dispatch inside CiVFGinquire2; a bad one is
	// answered before the longer call is made.
	if (tCIRC rc = CiVerifyCIP(h))
		return rc;
	// The three nulls stand for l7, l9 and formatName, which this shorter form does not offer, so
	// VFGinquire2 has to accept null for them.
	return CiVFGinquire2(h, l0, l1, l2, l3, l4, l5, l6, nullptr, nullptr, nullptr);
}

ZT_EXPORT tCIRC CiVFGinquire2(tCIp h, tCItypedData **l0, tCItypedData **l1, tCItypedData **l2,
                              tCItypedData **l3, tCItypedData **l4, tCItypedData **l5,
                              tCItypedData **l6, tCItypedData **l7, tCItypedData **l9,
                              char **formatName)
{
	return ZTdispatch(h, [&](cZTVFG &b) {
		// The arguments are positional and the names jump from l7 to l9; a new list must be added
		// in the same place in the signature, here and in CiVFGinquire.
		return b.VFGinquire2(l0, l1, l2, l3, l4, l5, l6, l7, l9, formatName);
	});
}

ZT_EXPORT tCIRC CiConfigROI(tCIU32 deviceIndex, tCIU32 a, tCIU32 b2, tCIU32 c, tCIU32 d)
{
	// Takes a device index instead of a handle, so the board is opened and closed again around
	// this single call.
	return onOpenedBoard(deviceIndex, [&](cZTVFG &b) { return b.ConfigROI(a, b2, c, d); });
}

ZT_EXPORT tCIRC CiConfigROI2(tCIU32 deviceIndex, tCIU32 a, tCIU32 b2, tCIU32 c, tCIU32 d, tCIU32 e)
{
	return onOpenedBoard(deviceIndex, [&](cZTVFG &b) { return b.ConfigROI2(a, b2, c, d, e); });
}

ZT_EXPORT tCIRC CiVFGinitialize(tCIp h, tCISTRZ configName)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.VFGinitialize(configName); });
}

ZT_EXPORT tCIRC CiVFGapplyCameraFile(tCIp h, tCISTRZ cameraFile)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.VFGapplyCameraFile(cameraFile, 1); });
}

ZT_EXPORT tCIRC CiVFGloadConfig(tCIp h, char *configName)
{
	// The C entry has no argument for the second parameter of VFGloadConfig and passes null for
	// it.
	return ZTdispatch(h, [&](cZTVFG &b) { return b.VFGloadConfig(configName, nullptr); });
}

ZT_EXPORT tCIRC CiVFGloadCameraFile(tCIp h, char *cameraFile)
{
	return ZTdispatch(h,
	                  [&](cZTVFG &b) { return b.VFGloadCameraFile(cameraFile, 1, nullptr); });
}

ZT_EXPORT tCIRC CiVFGapplyCurrent(tCIp h, tCIU32 which)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.VFGapplyCurrent(which); });
}

ZT_EXPORT tCIRC CiCamFileInquire(tCIp h, tCIU32 query, tCIU32 *value)
{
	// Answered here so that a null handle gives kCIEnullArg, whatever status the dispatch frame
	// would choose for it.
	if (!h)
		return kCIEnullArg;
	return ZTdispatch(h, [&](cZTVFG &b) { return b.CamFileInquire(nullptr, query, value, 1); });
}

// First-generation and bare objects answer with slot 89; the second-generation engine lists
// the modes of its last camera file itself.
ZT_EXPORT tCIRC CiGetModes(tCIp h, tCItypedData **modes)
{
	return ZTdispatch(h, [&](cZTVFG &b) {
		// Reading h->kind is allowed at this point because the dispatch has already accepted the
		// handle. The range matches the one ZTciSetEngineModes stores, so kind 8 looks up slot 8
		// of the table.
		if (h->kind >= 7 && h->kind <= 10) {
			// The lookup gives null until a function has been registered for this kind; the caller
			// then gets kCIEnotImplemented instead of a call through a null pointer.
			tZTengineModesFn engine = ZTciEngineModes(unsigned(h->kind));
			return engine ? engine(&b, nullptr, modes) : tCIRC(kCIEnotImplemented);
		}
		return b.DoGetModes(nullptr, nullptr, modes);
	});
}

ZT_EXPORT tCIRC CiDriverLog(tCIp h, tCIU32 level, char *text)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.DriverLog(level, text); });
}

ZT_EXPORT tCIRC CiReadHWrev(tCIp h, char *text)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.ReadHWrev(text); });
}

ZT_EXPORT tCIRC CiReadSerialNo(tCIp h, char *text)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.ReadSerialNo(text); });
}

ZT_EXPORT tCIRC CiLoadFirmware(tCIp h, char *firmwareFile)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.LoadFirmware(firmwareFile); });
}

ZT_EXPORT tCIRC CiGetDiag(tCIp h, tCIdiagStruct *diag)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.GetDiag(diag); });
}

} // extern "C"
