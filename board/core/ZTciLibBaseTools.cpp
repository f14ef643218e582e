// Tool wrappers: one temporary device-less object per call, and forwards from a verified handle.
#include "board/core/ZTciLibBaseTools.h"

#include <memory>

#include "board/core/ZTciFamilyRegistry.h"
#include "logio/ZTLogClientPush.h"

namespace
{

// Builds the bare tool object, runs fn on it when it came up and destroys it on every path.
template <typename tFn> tCIRC onToolObject(const char *entry, tFn fn)
{
	// The nothrow form turns a failed allocation into a null pointer, so running out of memory
	// ends in kCIEfailureErr below and not in an exception.
	std::unique_ptr<cZTVFG> board(new (std::nothrow) cZTVFGtool());
	if (!board)
		return kCIEfailureErr;
	// An object that did not come up hands its own code to the caller unchanged; fn does not run
	// and no entry line is logged.
	if (tCIRC rc = board->VFGcirc(); rc != kCIEnoErr)
		return rc;
	if (tCIdebugFn db = cZTVFG::GetStaticDB())
		db("%s", entry);
	// The board is destroyed as soon as fn has returned, so whatever fn hands out through its
	// captures must not point into the board.
	return fn(*cZTVFG::FromHandle(board->GetCIP()));
}

// The family object of a tool call, destroyed as a close would.
struct tFamilyDeleter {
	// unique_ptr calls this for a non-null pointer only, hence no check here.
	void operator()(cZTVFG *board) const
	{
		// The close has to come first, while the family's derived part still exists.
		board->VFGclose();
		delete board;
	}
};
using tFamilyObject = std::unique_ptr<cZTVFG, tFamilyDeleter>;

// Passes the same index and flags as the default cZTVFGtool constructor, which makes the object
// device-less. A null maker gives an empty pointer, so CXPCRC can pass a lookup result straight
// in; the other callers test the maker first to tell a missing family from a failed creation.
tFamilyObject makeFamily(tZTfamilyMaker maker)
{
	return tFamilyObject(maker ? maker(0xFFFFFFFFu, 0) : nullptr);
}

} // namespace

tCIRC cZTVFGpriv::FindFileFromEnvCI(char *name, char *foundName, char *foundPath)
{
	return onToolObject("cZTVFGpriv::FindFileFromEnvCI: entry", [&](cZTVFG &b) {
		return b.FindFileFromEnvCI(name, foundName, foundPath);
	});
}

tCIRC cZTVFGpriv::GetFile(char *path, tCIU32 *size, tCIU8 **data, uint64_t bound)
{
	return onToolObject("cZTVFGpriv::GetFile: entry",
	                    [&](cZTVFG &b) { return b.GetFile(path, size, data, bound); });
}

tCIRC cZTVFGpriv::ParseCfgFile(char *path, tCItypedData **list)
{
	return onToolObject("cZTVFGpriv::ParseCfgFile: entry",
	                    [&](cZTVFG &b) { return b.DoParseCfgFile(path, list); });
}

tCIRC cZTVFGpriv::ParseFirmwareFile(char *path, tCIU32 *size, tCIU8 **bytes, tCItypedData **list)
{
	return onToolObject("cZTVFGpriv::ParseFirmwareFile: entry", [&](cZTVFG &b) {
		return b.DoParseFirmwareFile(path, size, bytes, list);
	});
}

tCIRC cZTVFGpriv::AddTDP(tCItypedData **list, tCIU32 type, tCIU32 id, char *name, void *value)
{
	// The list is the caller's and outlives the temporary object, so successive calls can extend
	// the same one. SerialClaim builds its record in this way from a null list and ends with
	// FreeTDP.
	return onToolObject("cZTVFGpriv::AddTDP: entry",
	                    [&](cZTVFG &b) { return b.AddTDP(list, type, id, name, value); });
}

tCIRC cZTVFGpriv::BytesPerPixel(tCIU32 bits)
{
	// The static function does not use the object, but the object must still come up: if it fails,
	// its error code is returned in place of the byte count.
	return onToolObject("cZTVFGpriv::BytesPerPixel: entry",
	                    [&](cZTVFG &) { return tCIRC(cZTVFG::BytesPerPixel(bits)); });
}

tCIRC cZTVFGpriv::ParseCamFile(char *path, tCIU32 useOrvik, tCItypedData **list)
{
	if (!path || !list)
		return kCIEnullArg;
	unsigned family;
	// The first match decides, and useOrvik matters for .ztml alone: "cam.ztml" with 0 selects
	// kCICT_HlsCXP, with any other value kCICT_OrvCL. A path with none of the three is refused
	// before an object is built.
	if (cZTVFG::StrIstr(path, ".m52"))
		family = kCICT_Pilar;
	else if (cZTVFG::StrIstr(path, ".pdif"))
		family = kCICT_PilarDIF;
	else if (cZTVFG::StrIstr(path, ".ztml"))
		family = useOrvik ? kCICT_OrvCL : kCICT_HlsCXP;
	else
		return kCIEinvalidArg;
	tZTfamilyMaker maker = ZTfamilyMaker(family);
	if (!maker)
		return kCIEnotImplemented; // that family is not part of this library yet
	tFamilyObject board = makeFamily(maker);
	if (!board)
		return kCIEfailureErr;
	if (tCIdebugFn db = cZTVFG::GetStaticDB())
		db("cZTVFGpriv::parseCamFile: will do '%s'", path);
	// The result code is settled before the deleter closes the board, so the close cannot change
	// it.
	return board->DoParseCamFile(path, list);
}

tCIRC cZTVFGpriv::GetZTMLmodes(char *path, tCItypedData **list)
{
	if (!path || !list)
		return kCIEnullArg;
	// The family is fixed here; unlike ParseCamFile, the path's extension plays no part.
	tZTfamilyMaker maker = ZTfamilyMaker(kCICT_HlsCXP);
	if (!maker)
		return kCIEnotImplemented;
	tFamilyObject board = makeFamily(maker);
	if (!board)
		return kCIEfailureErr;
	// Leaving here still closes and deletes the object through its deleter.
	if (tCIRC rc = board->VFGcirc(); rc != kCIEnoErr)
		return rc;
	if (tCIdebugFn db = cZTVFG::GetStaticDB())
		db("cZTVFGpriv::GetZTMLmodes: entry");
	// The engine's listing, not the board interface's slot.
	if (tZTengineModesFn engine = ZTciEngineModes(unsigned(board->GetCIP()->kind)))
		return engine(board.get(), path, list);
	// Reached when no engine listing exists for the kind in the object's handle.
	return board->DoGetModes(nullptr, path, list);
}

tCIU32 cZTVFGpriv::CXPCRC(tCIU32 crc, tCIU32 word)
{
	// The object's lines go out together when it is gone: one look for a log server, not one
	// per line.
	cZTLogClientHold lines;
	// Declared after the hold on purpose: locals are destroyed in reverse order, so the lines
	// logged while the board closes still fall under it.
	tFamilyObject board = makeFamily(ZTfamilyMaker(kCICT_HlsCXP));
	// The return type carries no error code, so a missing family and a failed creation share this
	// one value.
	if (!board)
		return 0xFFFFFFFFu;
	// One word is stepped per call, each on a new object; to run over several words, the caller
	// passes each result back in as crc.
	return tCIU32(board->ZTCXPCRC(crc, word));
}

tCIRC cZTVFGpriv::GetPhysicalAddr(tCIp h, void *virtualAddress, tCIU64 *physical)
{
	// From here on the work is done on the caller's open board: nothing is created or closed, and
	// the method's status comes back unchanged. The result of FromHandle is used at once, which is
	// why the handle must be verified beforehand.
	return cZTVFG::FromHandle(h)->GetPhysicalAddr(virtualAddress, physical);
}

tCIRC cZTVFGpriv::GetDMAinfo(tCIp h, tCIU32 *frames, tCIU64 *bytes, tCIdmaInfo *records,
                             tCIU64 capacity)
{
	return cZTVFG::FromHandle(h)->GetDMAinfo(frames, bytes, records, capacity);
}

tCIRC cZTVFGpriv::GetSGinfo(tCIp h, tCIU32 *frames, tCIU64 *bytes, tCIsgInfo *records,
                            tCIU64 capacity)
{
	return cZTVFG::FromHandle(h)->GetSGinfo(frames, bytes, records, capacity);
}

tCIRC cZTVFGpriv::GetNodeForPhys(tCIp h, tCIU64 address, tCIU32 *node)
{
	return cZTVFG::FromHandle(h)->GetNodeForPhys(address, node);
}

tCIRC cZTVFGpriv::GetNodeForVirt(tCIp h, tCIU64 address, tCIU32 *node)
{
	return cZTVFG::FromHandle(h)->GetNodeForVirt(address, node);
}

tCIRC cZTVFGpriv::GetDrvrPhys(tCIp h, tCIU64 **list, tCIU64 *count)
{
	return cZTVFG::FromHandle(h)->GetDrvrPhys(list, count);
}

tCIRC cZTVFGpriv::WrrdDPM(tCIp h, tCIU32 w0, tCIU32 w1, tCIU32 writeCount, tCIU32 *writeData,
                          tCIU32 r0, tCIU32 r1, tCIU32 readCount, tCIU32 *readData)
{
	return cZTVFG::FromHandle(h)->WrrdDPM(w0, w1, writeCount, writeData, r0, r1, readCount,
	                                      readData);
}

tCIRC cZTVFGpriv::SpecialTest(tCIp h, tZTioctl_ZT_SPECIAL_TEST *record)
{
	return cZTVFG::FromHandle(h)->SpecialTest(record);
}

tCIRC cZTVFGpriv::SpecialDrvrIO(tCIp h, tZTioctl_ZT_SPECIAL_DRVR_IO *record)
{
	return cZTVFG::FromHandle(h)->SpecialDrvrIO(record);
}

tCIRC cZTVFGpriv::SlowHCTAB(tCIp h, tCIU32 shift)
{
	return cZTVFG::FromHandle(h)->SlowHCTAB(shift);
}

tCIRC cZTVFGpriv::CiGPD(tCIp h, tCIU32 selector, void *out)
{
	return cZTVFG::FromHandle(h)->GPD(selector, out);
}

tCIRC cZTVFGpriv::CxReadFirmware(tCIp h, tCIU32 start, tCIU32 count, tCIU8 *data)
{
	// Reads through the open board behind h, whereas ParseFirmwareFile takes a file path and needs
	// no device.
	return cZTVFG::FromHandle(h)->ReadFirmware(start, count, data);
}
