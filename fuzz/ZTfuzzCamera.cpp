// The stood-in board library entries of the GenTL targets, exported so that the GenTL utility
// library finds them in the program's scope.
#include "ZTfuzzCamera.h"

#include <cstring>
#include <unordered_map>

#include "ZTci.h"
#include "ZTciIface.h"

namespace
{

tZTfuzzCamera gCamera;
tCIinterface gBoard{};
// Keyed by the address rounded down to a multiple of 4, with the byte at the lowest address in the
// value's top bits. Entries last until ZTfuzzCamera() clears them.
std::unordered_map<tCIU32, tCIU32> gWritten;

constexpr tCIU32 kManifestSize = 0x0008, kManifestSelector = 0x000C, kUrlPointer = 0x0018,
                 kPacketSize = 0x400C;

// Testing address >= at first keeps the subtraction from wrapping. The <= lets in one byte past
// the text, which byteAt answers with the closing NUL.
bool within(tCIU32 address, const std::string &text, tCIU32 at, tCIU32 room)
{
	return address >= at && address - at < room && address - at <= text.size();
}

// A byte of the camera's space: the URL (with its NUL), the XML, written words, else made
// from the address.
tCIU8 byteAt(tCIU32 address)
{
	const tZTfuzzCamera &c = gCamera;
	// The order decides who wins. A write to an address inside the URL or the XML is recorded but
	// never read back, because the texts are tried before gWritten.
	if (within(address, c.url, c.urlAddress, 512))
		return address - c.urlAddress < c.url.size() ? tCIU8(c.url[address - c.urlAddress])
		                                             : 0;
	if (within(address, c.xml, c.xmlAddress, 0xFFFFFFFFu))
		return address - c.xmlAddress < c.xml.size() ? tCIU8(c.xml[address - c.xmlAddress])
		                                             : 0;
	const tCIU32 word = address & ~3u;
	const auto it = gWritten.find(word);
	// The product wraps at 32 bits, so an unwritten word reads the same every time. Word 4 gives
	// 0x78DDE6C4, and the byte at address 5 is then 0xDD.
	const tCIU32 value = it != gWritten.end() ? it->second : word * 2654435761u;
	return tCIU8(value >> (24 - 8 * (address & 3)));
}

bool ours(tCIp h)
{
	return h == &gBoard;
}

} // namespace

// Call this before filling in an input's camera: it drops the words written so far and restores
// the defaults. The reference is to the one global that the entries below read, so changes to it
// take effect at once.
tZTfuzzCamera &ZTfuzzCamera()
{
	gWritten.clear();
	gCamera = tZTfuzzCamera{};
	return gCamera;
}

tCIinterface *ZTfuzzBoard()
{
	return &gBoard;
}

extern "C" {

ZT_EXPORT tCIerrorCode CiVerifyCIP(tCIp handle)
{
	return ours(handle) ? kCIEnoErr : kCIEbadToken;
}

ZT_EXPORT tCIU32 CiVFGindex(tCIp h)
{
	return ours(h) ? 0 : 0xFFFFFFFFu;
}

ZT_EXPORT int CiVFGtest(tCIp handle, tCIU32 trait, tCIU32)
{
	return ours(handle) && trait == kCIVTT_CXP && gCamera.coaXPress;
}

ZT_EXPORT tCIRC CiCXPreadReg(tCIp h, tCIU32, tCIU32 address, tCIU32 *value)
{
	if (!ours(h) || !value)
		return kCIEbadToken;
	// These three registers are answered from the camera's settings before the memory is
	// consulted, so a register write to them does not change what is returned here.
	switch (address) {
	case kManifestSize: *value = gCamera.manifestEntries; return kCIEnoErr;
	case kPacketSize: *value = gCamera.packetSize; return kCIEnoErr;
	case kUrlPointer: *value = gCamera.urlAddress; return kCIEnoErr;
	default: break;
	}
	tCIU32 word = 0;
	// Assembled bytewise, first byte on top, so any alignment works: the text "Loca" reads as
	// 0x4C6F6361.
	for (tCIU32 k = 0; k < 4; ++k)
		word = word << 8 | byteAt(address + k);
	*value = word;
	return kCIEnoErr;
}

ZT_EXPORT tCIRC CiCXPwriteReg(tCIp h, tCIU32, tCIU32 address, tCIU32 value)
{
	if (!ours(h))
		return kCIEbadToken;
	// The manifest selector stays writable even when writes are refused, so a manifest entry can
	// still be selected on a read-only camera.
	if (gCamera.refuseWrites && address != kManifestSelector)
		return kCIEfailureErr;
	gWritten[address & ~3u] = value;
	return kCIEnoErr;
}

ZT_EXPORT tCIRC CiCXPreadData(tCIp h, tCIU32, tCIU32 address, tCIU8 *buffer, tCIU32 bytes,
                              tCIU32 *stored)
{
	if (!ours(h) || !buffer || !stored)
		return kCIEnullArg;
	for (tCIU32 k = 0; k < bytes; ++k)
		buffer[k] = byteAt(address + k);
	*stored = bytes;
	return kCIEnoErr;
}

ZT_EXPORT tCIRC CiCXPwriteData(tCIp h, tCIU32, tCIU32 address, tCIU8 *data, tCIU32 bytes)
{
	if (!ours(h) || !data)
		return kCIEnullArg;
	if (gCamera.refuseWrites)
		return kCIEfailureErr;
	// Packs each four bytes in the order byteAt unpacks them: 01 02 03 04 is stored as 0x01020304.
	for (tCIU32 k = 0; k + 4 <= bytes; k += 4)
		gWritten[(address + k) & ~3u] = tCIU32(data[k]) << 24 | tCIU32(data[k + 1]) << 16 |
		                                tCIU32(data[k + 2]) << 8 | data[k + 3];
	return kCIEnoErr;
}

} // extern "C"
