// Per-board entries of the board object itself: index, descriptor, configuration, modes, firmware.
#include "ZTciIface.h"

#include "board/ZTciLibIfaceFwd.h"

extern "C" {

// Gives C callers access to the board object: each function hands its handle and a small lambda to
// the forwarding helpers, and the lambda calls the cZTVFG method that does the work. Most pass
// that method's status straight back. This one returns an index instead of a status, so it
// supplies 0xFFFFFFFF as the alternative answer.
ZT_EXPORT tCIU32 CiVFGindex(tCIp h)
{
	return ZTciForwardOr(h, tCIU32(0xFFFFFFFFu), [](cZTVFG &b) { return tCIU32(b.VFGindex()); });
}

ZT_EXPORT tCIRC CiVFGfileDescriptor(tCIp h, int *descriptor)
{
	// The output is checked and set to -1 before forwarding, so the caller finds -1 there if the
	// lambda never runs.
	if (!descriptor)
		return kCIEnullArg;
	*descriptor = -1;
	return ZTciForward(h, [&](cZTVFG &b) {
		*descriptor = b.VFGfileDescriptor();
		// The status is success even when the board's descriptor is negative; callers have to look
		// at the value itself.
		return tCIRC(kCIEnoErr);
	});
}

ZT_EXPORT tCIRC CiVFGinitialize(tCIp h, tCISTRZ configName)
{
	return ZTciForward(h, [&](cZTVFG &b) { return b.VFGinitialize(configName); });
}

ZT_EXPORT tCIRC CiVFGapplyCameraFile(tCIp h, tCISTRZ cameraFile)
{
	return ZTciForward(h, [&](cZTVFG &b) { return b.VFGapplyCameraFile(cameraFile, 1); });
}

ZT_EXPORT tCIRC CiVFGloadConfig(tCIp h, char *configName)
{
	return ZTciForward(h, [&](cZTVFG &b) { return b.VFGloadConfig(configName, nullptr); });
}

ZT_EXPORT tCIRC CiVFGloadCameraFile(tCIp h, char *cameraFile)
{
	return ZTciForward(h, [&](cZTVFG &b) { return b.VFGloadCameraFile(cameraFile, 1, nullptr); });
}

ZT_EXPORT tCIRC CiVFGapplyCurrent(tCIp h, tCIU32 which)
{
	return ZTciForward(h, [&](cZTVFG &b) { return b.VFGapplyCurrent(which); });
}

ZT_EXPORT tCIRC CiCamFileInquire(tCIp h, tCIU32 query, tCIU32 *value)
{
	// Tested here so that a null handle gives kCIEnullArg whatever the forwarding helper would
	// answer.
	if (!h)
		return kCIEnullArg;
	return ZTciForward(h, [&](cZTVFG &b) { return b.CamFileInquire(nullptr, query, value, 1); });
}

// First-generation and bare objects answer with slot 89; the second-generation engine lists
// the modes of its last camera file itself.
ZT_EXPORT tCIRC CiGetModes(tCIp h, tCItypedData **modes)
{
	return ZTciForward(h, [&](cZTVFG &b) {
		// The kind is read inside the lambda, so the handle is dereferenced only once the helper
		// has called it. Kinds 7 to 10 go to their engine's function; 6 or 11, for instance, falls
		// through to DoGetModes.
		if (h->kind >= 7 && h->kind <= 10) {
			tZTengineModesFn engine = ZTciEngineModes(unsigned(h->kind));
			// A kind in the range without a registered function reports kCIEnotImplemented and
			// does not fall back to DoGetModes.
			return engine ? engine(&b, modes) : tCIRC(kCIEnotImplemented);
		}
		return b.DoGetModes(nullptr, nullptr, modes);
	});
}

ZT_EXPORT tCIRC CiDriverLog(tCIp h, tCIU32 level, char *text)
{
	return ZTciForward(h, [&](cZTVFG &b) { return b.DriverLog(level, text); });
}

ZT_EXPORT tCIRC CiReadHWrev(tCIp h, char *text)
{
	return ZTciForward(h, [&](cZTVFG &b) { return b.ReadHWrev(text); });
}

ZT_EXPORT tCIRC CiReadSerialNo(tCIp h, char *text)
{
	return ZTciForward(h, [&](cZTVFG &b) { return b.ReadSerialNo(text); });
}

ZT_EXPORT tCIRC CiLoadFirmware(tCIp h, char *firmwareFile)
{
	return ZTciForward(h, [&](cZTVFG &b) { return b.LoadFirmware(firmwareFile); });
}

ZT_EXPORT tCIRC CiGetDiag(tCIp h, tCIdiagStruct *diag)
{
	return ZTciForward(h, [&](cZTVFG &b) { return b.GetDiag(diag); });
}

} // extern "C"
