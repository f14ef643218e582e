// The camera behind a CoaXPress board, and the XML description it holds.
#include "ZTGTLPort.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ZTGTLBoardLib.h"
#include "ZTGTLText.h"

namespace ztgtl
{

namespace
{

// Finds the camera's XML description and moves bytes to and from the camera over the board's
// master link. readCameraXml follows the manifest to a URL, parseUrl splits that into name,
// address and length, and the text is then fetched through tPort::read. The port has to be given
// its board and chunk first, because read and write refuse to run without a board and cut their
// transfers by chunk. Failures come back as a status or false, in most cases with a sentence in
// `why`.
constexpr tCIU32 kMasterLink = kCiCXPuseMasterLink;
constexpr uint32_t kManifestSize = 0x0008, kManifestSelector = 0x000C, kUrlAddress = 0x0018,
                   kControlPacketSize = 0x400C;
// A description is read whole into memory; a camera may not make it take more.
constexpr uint64_t kMaxXml = 4 << 20;
// What a URL may take of the camera's space, and the most a control packet carries.
constexpr uint32_t kUrlRoom = 512, kMaxChunk = 4096;
constexpr uint64_t kSpace = uint64_t(1) << 32;

// Subtracting from kSpace instead of adding address and size keeps a huge size from wrapping round
// and passing. At 0xFFFFFFFC a size of 4 fits exactly and 5 does not.
bool inSpace(uint64_t address, uint64_t size)
{
	return address < kSpace && size <= kSpace - address;
}

// Leaves `value` untouched on failure; `what` only names the register in the message.
bool readWord(const tCameraLib &lib, ZTGTLUtilBd board, uint32_t address, uint32_t &value,
              std::string &why, const char *what)
{
	tCIU32 v = 0;
	if (tCIRC rc = lib.readReg(board, kMasterLink, address, &v)) {
		char text[128];
		std::snprintf(text, sizeof text, "the camera's %s (0x%04X) cannot be read (%d)",
		              what, unsigned(address), int(rc));
		why = text;
		return false;
	}
	value = v;
	return true;
}

std::string hex(uint64_t v)
{
	char text[24];
	std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
	return text;
}

// "Local:name;address;length" with hexadecimal address and length (an optional 0x each), an
// optional "?query" after them.
bool parseUrl(std::string_view url, std::string &name, uint64_t &address, uint64_t &length,
              std::string &why)
{
	const std::string_view prefix = "Local:";
	if (url.size() < prefix.size() ||
	    !equalsIgnoringCase(url.substr(0, prefix.size()), prefix)) {
		why = "the camera's XML URL is not of the Local: form";
		return false;
	}
	url.remove_prefix(prefix.size());
	// The query goes before the semicolons are counted, so one inside it cannot upset the split.
	// Without a '?', find gives npos and substr keeps the whole text.
	url = url.substr(0, url.find('?'));
	const size_t first = url.find(';');
	// With no first semicolon, npos is passed on, since npos + 1 would wrap to 0 and search from
	// the start.
	const size_t second = first == std::string_view::npos ? first : url.find(';', first + 1);
	if (first == 0 || second == std::string_view::npos ||
	    url.find(';', second + 1) != std::string_view::npos) {
		why = "the camera's XML URL lacks its file name, address or length";
		return false;
	}
	name = url.substr(0, first);
	auto number = [](std::string_view t, uint64_t &out) {
		if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
			t.remove_prefix(2);
		int64_t v = 0;
		// Signs are refused here because "0x" is put in front of the digits; 16 digits are as many
		// as 64 bits hold.
		if (t.empty() || t.size() > 16 || t[0] == '-' || t[0] == '+' ||
		    !parseInteger("0x" + std::string(t), v))
			return false;
		out = uint64_t(v);
		return true;
	};
	// For "cam.xml;8000;1A0" the semicolons are at 7 and 12, so the address is the 4 characters
	// from 8 on, "8000".
	if (!number(url.substr(first + 1, second - first - 1), address) ||
	    !number(url.substr(second + 1), length)) {
		why = "the camera's XML URL has an address or length that is not hexadecimal";
		return false;
	}
	return true;
}

bool endsWith(std::string_view text, std::string_view tail)
{
	return text.size() >= tail.size() &&
	       equalsIgnoringCase(text.substr(text.size() - tail.size()), tail);
}

} // namespace

// Pieces fetched before a failure stay in `bytes`, so the buffer counts only on success. A size of
// 0 within the space succeeds without reaching the camera.
ZTGTLUtilStatus tPort::read(uint64_t address, uint8_t *bytes, uint64_t size,
                            std::string *why) const
{
	const tCameraLib *lib = cameraLib();
	if (!lib || !board || !inSpace(address, size)) {
		if (why)
			*why = "no camera holds " + std::to_string(size) + " bytes at " + hex(address);
		return ZTGTL_ERR_CAMERA;
	}
	if (size == 4 && address % 4 == 0) {
		tCIU32 v = 0;
		if (tCIRC rc = lib->readReg(board, kMasterLink, tCIU32(address), &v)) {
			if (why)
				*why = "the camera refused the register at " + hex(address) + " (" +
				       std::to_string(rc) + ")";
			return ZTGTL_ERR_CAMERA;
		}
		// The register arrives as a number and is laid out highest byte first: 0x12345678 becomes
		// 12 34 56 78.
		for (int i = 0; i < 4; ++i)
			bytes[i] = uint8_t(v >> (24 - 8 * i));
		return ZTGTL_SUCCESS;
	}
	for (uint64_t done = 0; done < size;) {
		// With a chunk of 4096, 10000 bytes go as 4096, 4096 and 1808. A chunk of 0 would never
		// advance the loop.
		const uint32_t n = uint32_t(std::min<uint64_t>(chunk, size - done));
		tCIU32 got = 0;
		const tCIU32 at = tCIU32(address + done);
		if (tCIRC rc = lib->readData(board, kMasterLink, at, bytes + done, n, &got)) {
			if (why)
				*why = "the camera refused " + std::to_string(n) + " bytes at " + hex(at) +
				       " (" + std::to_string(rc) + ")";
			return ZTGTL_ERR_CAMERA;
		}
		// An answer may carry fewer bytes than asked, with success: the rest is not there.
		if (got != n) {
			if (why)
				*why = "the camera answered " + std::to_string(got) + " of " +
				       std::to_string(n) + " bytes at " + hex(at);
			return ZTGTL_ERR_CAMERA;
		}
		done += n;
	}
	return ZTGTL_SUCCESS;
}

// Pieces sent before a refusal stay written; nothing is rolled back.
ZTGTLUtilStatus tPort::write(uint64_t address, const uint8_t *bytes, uint64_t size) const
{
	const tCameraLib *lib = cameraLib();
	if (!lib || !board || !inSpace(address, size))
		return ZTGTL_ERR_CAMERA;
	if (size == 4 && address % 4 == 0) {
		// The reverse of the byte order in read, so a word read and written back is unchanged.
		const tCIU32 v = tCIU32(bytes[0]) << 24 | tCIU32(bytes[1]) << 16 |
		                 tCIU32(bytes[2]) << 8 | bytes[3];
		return lib->writeReg(board, kMasterLink, tCIU32(address), v) ? ZTGTL_ERR_CAMERA
		                                                             : ZTGTL_SUCCESS;
	}
	std::vector<uint8_t> piece;
	for (uint64_t done = 0; done < size;) {
		const uint32_t n = uint32_t(std::min<uint64_t>(chunk, size - done));
		piece.assign(bytes + done, bytes + done + n); // the entry takes a writable buffer
		if (lib->writeData(board, kMasterLink, tCIU32(address + done), piece.data(), n))
			return ZTGTL_ERR_CAMERA;
		done += n;
	}
	return ZTGTL_SUCCESS;
}

// `port` is filled in before the URL is read, so a later failure leaves it open; go by the return
// value, not by port.open().
bool readCameraXml(ZTGTLUtilBd board, tPort &port, std::string &text, std::string &why)
{
	const tCameraLib *lib = cameraLib();
	if (!lib) {
		why = "the board library has no CoaXPress camera entries";
		return false;
	}
	uint32_t entries = 0, packet = 0, urlAddress = 0;
	if (!readWord(*lib, board, kManifestSize, entries, why, "XmlManifestSize"))
		return false;
	if (entries == 0) {
		why = "the camera's XML manifest is empty";
		return false;
	}
	// Entry 0 is selected before XmlUrlAddress is read, so that the address belongs to that entry.
	if (tCIRC rc = lib->writeReg(board, kMasterLink, kManifestSelector, 0)) {
		why = "the camera refuses XmlManifestSelector 0 (" + std::to_string(rc) + ")";
		return false;
	}
	if (!readWord(*lib, board, kControlPacketSize, packet, why, "ControlPacketDataSize") ||
	    !readWord(*lib, board, kUrlAddress, urlAddress, why, "XmlUrlAddress"))
		return false;
	// Anything below 4 would round down to a chunk of 0 in the next step.
	if (packet < 4) {
		why = "the camera's control packet size " + std::to_string(packet) + " is unusable";
		return false;
	}
	port.board = board;
	// Rounded down to whole words: 1030 gives 1028, while 9000 is capped at 4096.
	port.chunk = std::min(packet, kMaxChunk) & ~3u;

	std::vector<uint8_t> room(kUrlRoom);
	// All 512 bytes are read whatever the URL's length, so one starting above 0xFFFFFE00 is
	// refused.
	if (!inSpace(urlAddress, kUrlRoom) || port.read(urlAddress, room.data(), kUrlRoom)) {
		why = "the camera's XML URL at " + hex(urlAddress) + " cannot be read";
		return false;
	}
	const auto end = std::find(room.begin(), room.end(), 0);
	if (end == room.end()) {
		why =
		    "the camera's XML URL has no end within " + std::to_string(kUrlRoom) + " bytes";
		return false;
	}
	const std::string url(room.begin(), end);
	std::string name;
	uint64_t address = 0, length = 0;
	if (!parseUrl(url, name, address, length, why))
		return false;
	// The name is tested first to spare the transfer; the leading bytes are tested after it, for
	// an archive under another name.
	if (endsWith(name, ".zip")) {
		why = "the camera's XML " + name + " is compressed; only plain XML is read";
		return false;
	}
	// Checked before the text is sized, since the length comes from the camera.
	if (length == 0 || length > kMaxXml) {
		why = "the camera's XML length " + hex(length) + " is 0 or above " + hex(kMaxXml);
		return false;
	}
	if (!inSpace(address, length)) {
		why = "the camera's XML at " + hex(address) + " of " + hex(length) +
		      " bytes leaves the 32-bit space";
		return false;
	}
	text.assign(size_t(length), '\0');
	std::string answer;
	if (port.read(address, reinterpret_cast<uint8_t *>(text.data()), length, &answer)) {
		why = "the camera's XML " + name + " cannot be read whole: " + answer;
		return false;
	}
	if (text.compare(0, 4, "PK\x03\x04") == 0) {
		why = "the camera's XML " + name + " is compressed; only plain XML is read";
		return false;
	}
	// A length rounded up to whole words may carry NULs after the text.
	text.erase(text.find_last_not_of('\0') + 1);
	// A text of nothing but NULs ends up empty and still succeeds: find_last_not_of gives npos,
	// and npos + 1 is 0.
	return true;
}

} // namespace ztgtl
