// Tool entries: file tools without a board, driver information and pass-throughs on a handle, the
// CRC step.
#include <cstring>

#include "ZTciTools.h"

#include "board/core/ZTciLibBaseTools.h"
#include "board/iface/ZTciLibIfaceFwd.h"

extern "C" {

// The search writes into buffers of its own; the caller's get at most kPathCapacity bytes each.
ZT_EXPORT tCIRC CiFindFileFromEnvCI(char *name, char *foundName, char *foundPath)
{
	return ZTciEntry<tCIRC>([&]() -> tCIRC {
		// The path is optional, the file name is not: a null foundPath only leaves that output
		// out.
		if (!name || !foundName)
			return kCIEnullArg;
		// Zero-filled, so each array holds a valid empty string even where the search writes
		// nothing, as with pathFound when the caller wants no path.
		char nameFound[cZTVFG::kPathCapacity] = {};
		char pathFound[cZTVFG::kPathCapacity] = {};
		tCIRC rc = cZTVFGpriv::FindFileFromEnvCI(name, nameFound, foundPath ? pathFound : nullptr);
		if (rc == kCIEnoErr) {
			// A result that filled its array to the end would leave strlen no terminator to stop
			// at, so the last byte is cleared and at most kPathCapacity - 1 characters remain.
			nameFound[sizeof nameFound - 1] = '\0';
			pathFound[sizeof pathFound - 1] = '\0';
			// Copies the string and its terminator, not the whole array: a 10-character name
			// writes 11 bytes. After a failed search neither caller buffer is touched.
			std::memcpy(foundName, nameFound, std::strlen(nameFound) + 1);
			if (foundPath)
				std::memcpy(foundPath, pathFound, std::strlen(pathFound) + 1);
		}
		return rc;
	});
}

ZT_EXPORT tCIRC CiParseFirmwareFile(char *path, tCIU32 *size, tCIU8 **bytes, tCItypedData **list)
{
	// The file parsers have no handle to dispatch on, so they run under ZTciEntry and need no open
	// board.
	return ZTciEntry<tCIRC>([&]() -> tCIRC {
		return cZTVFGpriv::ParseFirmwareFile(path, size, bytes, list);
	});
}

ZT_EXPORT tCIRC CiParseCamFile(char *path, int useOrvik, tCItypedData **list)
{
	return ZTciEntry<tCIRC>([&]() -> tCIRC {
		// The conversion keeps zero and nonzero apart: -1 arrives as 0xFFFFFFFF, not as 0.
		return cZTVFGpriv::ParseCamFile(path, tCIU32(useOrvik), list);
	});
}

ZT_EXPORT tCIRC CiParseCfgFile(char *path, tCItypedData **list)
{
	return ZTciEntry<tCIRC>([&]() -> tCIRC {
		return cZTVFGpriv::ParseCfgFile(path, list);
	});
}

ZT_EXPORT tCIRC CiGetZTMLmodes(char *path, tCItypedData **list)
{
	return ZTciEntry<tCIRC>([&]() -> tCIRC {
		return cZTVFGpriv::GetZTMLmodes(path, list);
	});
}

ZT_EXPORT tCIU32 ZTCXPCRC(unsigned crc, unsigned word)
{
	// The return value is the CRC itself, which leaves no room for an error code, so this call
	// goes straight through without ZTciEntry.
	return cZTVFGpriv::CXPCRC(crc, word);
}

ZT_EXPORT tCIRC CiGetPhysicalAddr(tCIp h, void *virtualAddress, tCIU64 *physical)
{
	// The cZTVFG reference stays unnamed because the cZTVFGpriv functions take the handle itself.
	// The other handle entries below follow the same pattern, and the lambda's result code is
	// theirs.
	return ZTdispatch(
	    h, [&](cZTVFG &) { return cZTVFGpriv::GetPhysicalAddr(h, virtualAddress, physical); });
}

ZT_EXPORT tCIRC CiGetDMAinfo(tCIp h, tCIU32 *frames, tCIU64 *bytes, tCIdmaInfo *records,
                             tCIU64 capacity)
{
	return ZTdispatch(h, [&](cZTVFG &) {
		return cZTVFGpriv::GetDMAinfo(h, frames, bytes, records, capacity);
	});
}

ZT_EXPORT tCIRC CiGetSGinfo(tCIp h, tCIU32 *frames, tCIU64 *bytes, tCIsgInfo *records,
                            tCIU64 capacity)
{
	return ZTdispatch(h, [&](cZTVFG &) {
		return cZTVFGpriv::GetSGinfo(h, frames, bytes, records, capacity);
	});
}

ZT_EXPORT tCIRC CiGetNodeForPhys(tCIp h, tCIU64 address, tCIU32 *node)
{
	return ZTdispatch(h,
	                  [&](cZTVFG &) { return cZTVFGpriv::GetNodeForPhys(h, address, node); });
}

ZT_EXPORT tCIRC CiGetNodeForVirt(tCIp h, tCIU64 address, tCIU32 *node)
{
	return ZTdispatch(h,
	                  [&](cZTVFG &) { return cZTVFGpriv::GetNodeForVirt(h, address, node); });
}

ZT_EXPORT tCIRC CiGetDrvrPhys(tCIp h, tCIU64 **list, tCIU64 *count)
{
	return ZTdispatch(h, [&](cZTVFG &) { return cZTVFGpriv::GetDrvrPhys(h, list, count); });
}

ZT_EXPORT tCIRC CiWrrdDPM(tCIp h, tCIU32 w0, tCIU32 w1, tCIU32 writeCount, tCIU32 *writeData,
                          tCIU32 r0, tCIU32 r1, tCIU32 readCount, tCIU32 *readData)
{
	return ZTdispatch(h, [&](cZTVFG &) {
		return cZTVFGpriv::WrrdDPM(h, w0, w1, writeCount, writeData, r0, r1, readCount,
		                           readData);
	});
}

ZT_EXPORT tCIRC CiSpecialTest(tCIp h, tZTioctl_ZT_SPECIAL_TEST *record)
{
	return ZTdispatch(h, [&](cZTVFG &) { return cZTVFGpriv::SpecialTest(h, record); });
}

ZT_EXPORT tCIRC CiSpecialDrvrIO(tCIp h, tZTioctl_ZT_SPECIAL_DRVR_IO *record)
{
	return ZTdispatch(h, [&](cZTVFG &) { return cZTVFGpriv::SpecialDrvrIO(h, record); });
}

ZT_EXPORT tCIRC CiGPD(tCIp h, tCIU32 selector, void *out)
{
	// The class qualifier matters here: the inner function shares this entry's name and arguments,
	// so a plain CiGPD call would come back to this entry and recurse without end.
	return ZTdispatch(h, [&](cZTVFG &) { return cZTVFGpriv::CiGPD(h, selector, out); });
}

ZT_EXPORT tCIRC CiSlowHCTAB(tCIp h, tCIU32 shift)
{
	return ZTdispatch(h, [&](cZTVFG &) { return cZTVFGpriv::SlowHCTAB(h, shift); });
}

ZT_EXPORT tCIRC CiReadFirmware(tCIp h, tCIU32 start, tCIU32 count, tCIU8 *data)
{
	return ZTdispatch(
	    h, [&](cZTVFG &) { return cZTVFGpriv::CxReadFirmware(h, start, count, data); });
}

} // extern "C"
