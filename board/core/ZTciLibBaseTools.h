// The tool wrappers cZTVFGpriv: device-less temporary board objects and handle forwards for the
// tool entries.
#pragma once

#include "board/core/ZTciLibBase.h"

// The device-less object of the file tools (handle kind 1), a bare board object.
class cZTVFGtool : public cZTVFG
{
public:
	cZTVFGtool() : cZTVFG(0xFFFFFFFFu, 0) {}
	// The same on a device, for callers that need a board object before its family exists.
	cZTVFGtool(unsigned index, unsigned openFlags) : cZTVFG(index, openFlags)
	{
		mHandle = {1, this};
	}
};

// Camera files are parsed, and the CoaXPress CRC stepped, on a device-less object of the
// family that the open factory builds for a family code; a family not built yet answers
// kCIEnotImplemented (0xFFFFFFFF for the CRC).
class cZTVFGpriv
{
public:
	// On a temporary device-less object.
	static tCIRC FindFileFromEnvCI(char *name, char *foundName, char *foundPath);
	static tCIRC GetFile(char *path, tCIU32 *size, tCIU8 **data, uint64_t bound);
	static tCIRC ParseCfgFile(char *path, tCItypedData **list);
	static tCIRC ParseFirmwareFile(char *path, tCIU32 *size, tCIU8 **bytes,
	                               tCItypedData **list);
	static tCIRC AddTDP(tCItypedData **list, tCIU32 type, tCIU32 id, char *name, void *value);
	static tCIRC BytesPerPixel(tCIU32 bits);

	// On a temporary family object chosen by the file name.
	static tCIRC ParseCamFile(char *path, tCIU32 useOrvik, tCItypedData **list);
	static tCIRC GetZTMLmodes(char *path, tCItypedData **list);
	static tCIU32 CXPCRC(tCIU32 crc, tCIU32 word);

	// Handle forwards; the handle is verified by the caller.
	static tCIRC GetPhysicalAddr(tCIp h, void *virtualAddress, tCIU64 *physical);
	static tCIRC GetDMAinfo(tCIp h, tCIU32 *frames, tCIU64 *bytes, tCIdmaInfo *records,
	                        tCIU64 capacity);
	static tCIRC GetSGinfo(tCIp h, tCIU32 *frames, tCIU64 *bytes, tCIsgInfo *records,
	                       tCIU64 capacity);
	static tCIRC GetNodeForPhys(tCIp h, tCIU64 address, tCIU32 *node);
	static tCIRC GetNodeForVirt(tCIp h, tCIU64 address, tCIU32 *node);
	static tCIRC GetDrvrPhys(tCIp h, tCIU64 **list, tCIU64 *count);
	static tCIRC WrrdDPM(tCIp h, tCIU32 w0, tCIU32 w1, tCIU32 writeCount, tCIU32 *writeData,
	                     tCIU32 r0, tCIU32 r1, tCIU32 readCount, tCIU32 *readData);
	static tCIRC SpecialTest(tCIp h, tZTioctl_ZT_SPECIAL_TEST *record);
	static tCIRC SpecialDrvrIO(tCIp h, tZTioctl_ZT_SPECIAL_DRVR_IO *record);
	static tCIRC SlowHCTAB(tCIp h, tCIU32 shift);
	static tCIRC CiGPD(tCIp h, tCIU32 selector, void *out);
	static tCIRC CxReadFirmware(tCIp h, tCIU32 start, tCIU32 count, tCIU8 *data);
};
