// Firmware files: the keyword pass, region CRCs, body decoding, parsing into a list and loading.
#include "board/core/ZTciLibBaseFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/core/ZTciLibBase.h"

// Turns a firmware text file into the bytes that are written to the board. One pass over the text
// recognises the keyword lines, notes where the head and data regions stand and hands the values
// to a sink; the regions and their CRCs are checked before anything is decoded. The parser fills a
// typed-data list through that sink, then decodes the body, and the loader records header and path
// with the driver before it writes the flash. Keyword ids index this table directly, so its order
// must stay that of the enum.
const tZTfwKeyword kZTfwKeywordTable[kZTfwKeywords] = {
	{";HeadStart:", kZTfwText},
	{";HeadEnd:", kZTfwText},
	{";F1HeadCRC:", kZTfwU32},
	{";DataStart:", kZTfwText},
	{";DataEnd:", kZTfwText},
	{";F1DataCRC:", kZTfwU32},
	{";FileFormat:", kZTfwU32},
	{";Product:", kZTfwText},
	{";Comment:", kZTfwText},
	{";SourceFile:", kZTfwText},
	{";FileRevision:", kZTfwDouble},
	{";CompDate:", kZTfwText},
	{";FileSize:", kZTfwU32},
	{";HWRev:", kZTfwDouble},
	{";PPC:", kZTfwU32},
	{";LoadTag:", kZTfwU32},
	{";Selector:", kZTfwText},
	{";DataCRC:", kZTfwU32},
	{";CRC:", kZTfwU32},
};

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }
bool isSpace(char c) { return isBlank(c) || isLineEnd(c) || c == '\v' || c == '\f'; }

// The keyword the text at pos begins with, or kZTfwKeywords.
unsigned keywordAt(const char *data, size_t size, size_t pos)
{
	// The order of the tests does not matter: each keyword has its only colon at the end, so none
	// is the beginning of another. The caller keeps pos below size, so the subtraction cannot
	// wrap.
	for (unsigned id = 0; id < kZTfwKeywords; ++id) {
		const size_t length = std::strlen(kZTfwKeywordTable[id].text);
		if (size - pos >= length && std::memcmp(data + pos, kZTfwKeywordTable[id].text, length) == 0)
			return id;
	}
	return kZTfwKeywords;
}

} // namespace

uint32_t ZTfwNumber(const char *value, size_t length)
{
	// The value is not terminated and strtoul needs a terminator, hence the copy, cut at 63
	// characters. A value without digits, such as the lone line end kept for an empty one, gives
	// 0.
	char text[64];
	const size_t n = length < sizeof text - 1 ? length : sizeof text - 1;
	std::memcpy(text, value, n);
	text[n] = '\0';
	return uint32_t(std::strtoul(text, nullptr, 10));
}

tCIRC ZTscanFirmwareText(const char *data, size_t size, tZTfwSink &sink, tZTfwLayout &layout)
{
	layout = tZTfwLayout{};
	bool seen[kZTfwKeywords] = {};
	unsigned listed[kZTfwKeywords] = {};
	size_t pos = 0;
	for (;;) {
		while (pos < size && isSpace(data[pos]))
			++pos;
		if (pos == size)
			break;
		// The data body is passed over here, by jumping to the next ";". A ";" anywhere, even in
		// the middle of a line, must therefore begin a known keyword or the file is refused.
		if (data[pos] != ';') {
			const void *next = std::memchr(data + pos, ';', size - pos);
			if (!next)
				return kCIEparseErr;  // text after the last keyword line
			pos = size_t(static_cast<const char *>(next) - data);
			continue;
		}
		const unsigned id = keywordAt(data, size, pos);
		if (id == kZTfwKeywords)
			return kCIEparseErr;
		size_t valueStart = pos + std::strlen(kZTfwKeywordTable[id].text);
		while (valueStart < size && isBlank(data[valueStart]))
			++valueStart;
		size_t lineEnd = valueStart;
		while (lineEnd < size && !isLineEnd(data[lineEnd]))
			++lineEnd;
		if (lineEnd == size)
			return kCIEparseErr;  // every keyword line ends with a line end
		// Trailing blanks are dropped. With CR LF endings the line already ended at the CR, and
		// the LF is skipped as white space at the top of the loop.
		size_t valueEnd = lineEnd;
		while (valueEnd > valueStart && isSpace(data[valueEnd - 1]))
			--valueEnd;
		const char *value = data + valueStart;
		size_t length = valueEnd - valueStart;
		if (length == 0) {
			value = data + lineEnd;  // an empty value is kept as its line end
			length = 1;
		}

		// Each offset is that of the ";" itself, so a region's CRC covers its start line but not
		// its end line. If a marker is repeated, the last one counts.
		switch (id) {
		case kZTfwHeadStart: layout.headStart = pos; break;
		case kZTfwHeadEnd: layout.headEnd = pos; break;
		case kZTfwDataStart:
			layout.dataStart = pos;
			// With CR LF this is the LF, which the decoder skips.
			layout.bodyStart = lineEnd + 1;
			break;
		case kZTfwDataEnd: layout.dataEnd = pos; break;
		// For both CRC lines only the first counts, so seen must be set after this switch.
		case kZTfwHeadCRC:
			if (!seen[id])
				layout.headCRC = ZTfwNumber(value, length);
			break;
		case kZTfwDataCRC:
			if (!seen[id])
				layout.dataCRC = ZTfwNumber(value, length);
			break;
		// Each such line is checked, not just the first that gets listed.
		case kZTfwFileFormat:
			if (ZTfwNumber(value, length) != 1)
				return kCIEparseErr;
			break;
		default: break;
		}
		seen[id] = true;
		// Lines beyond the limit are still parsed and still move the region offsets; they are just
		// not handed to the sink.
		if (listed[id] < (id == kZTfwComment ? kZTfwMaxComments : 1u)) {
			if (tCIRC rc = sink.Line(id, value, length); rc != kCIEnoErr)
				return rc;
			++listed[id];
		}
		pos = lineEnd + 1;
	}

	for (unsigned id : {kZTfwHeadStart, kZTfwHeadEnd, kZTfwDataStart, kZTfwDataEnd, kZTfwHeadCRC, kZTfwDataCRC})
		if (!seen[id])
			return kCIEparseErr;
	// An empty or reversed region would make the lengths below zero or wrap around.
	if (layout.headEnd <= layout.headStart || layout.dataEnd <= layout.dataStart)
		return kCIEparseErr;

	const auto *bytes = reinterpret_cast<const unsigned char *>(data);
	if (cZTVFG::CRCcompute(bytes + layout.headStart, unsigned(layout.headEnd - layout.headStart), 0) != layout.headCRC ||
		cZTVFG::CRCcompute(bytes + layout.dataStart, unsigned(layout.dataEnd - layout.dataStart), 0) != layout.dataCRC)
		return kCIEbadCRC;
	return kCIEnoErr;
}

tCIRC ZTdecodeFirmwareBody(const char *data, const tZTfwLayout &layout, uint8_t *bytes, size_t capacity,
	uint32_t *count)
{
	*count = 0;
	if (layout.bodyStart > layout.dataEnd)
		return kCIEparseErr;
	// A field is exactly three characters, padded with spaces, and fields are separated by commas.
	// For " 65," the space makes width 1, "6" gives width 2 and value 6, "5" gives width 3 and
	// value 65, and the comma stores 65. Values are reduced modulo 256, so "300" stores 44. Line
	// ends are skipped even inside a field.
	unsigned width = 0;  // characters of the current field
	unsigned value = 0;
	size_t stored = 0;
	for (size_t i = layout.bodyStart; i < layout.dataEnd; ++i) {
		const char c = data[i];
		if (isLineEnd(c))
			continue;
		if (c == ' ') {
			++width;
		} else if (c >= '0' && c <= '9') {
			++width;
			value = (value * 10 + unsigned(c - '0')) % 256;
		} else if (c == ',' && width == 3 && stored < capacity) {
			bytes[stored++] = uint8_t(value);
			width = value = 0;
		} else {
			return kCIEparseErr;
		}
	}
	// The last field may lack its comma. After a final comma width is 0, which is also how an
	// empty body ends, with a count of 0.
	if (width == 3 && stored < capacity)
		bytes[stored++] = uint8_t(value);
	else if (width != 0)
		return kCIEparseErr;
	*count = uint32_t(stored);
	return kCIEnoErr;
}

// ---- Parsing into a list, and loading ----

tCIRC cZTVFG::DoParseFirmwareFile(char *path, tCIU32 *size, tCIU8 **bytes, tCItypedData **list)
{
	if (!size || !bytes || !list)
		return mLastStatus = kCIEnullArg;
	Report("cZTVFG::DoParseFirmwareFile: entry for '%s'", path ? path : "");
	tCIU32 fileSize = 0;
	tCIU8 *file = nullptr;
	if (tCIRC rc = GetFile(path, &fileSize, &file, kZTfirmwareFileBytes); rc != kCIEnoErr)
		return rc;
	// The caller's outputs are still untouched here; they are cleared only once there is text to
	// parse.
	if (fileSize == 0) {
		Free(file);
		return mLastStatus = kCIEinvalidArg;
	}
	*size = 0;
	*bytes = nullptr;
	*list = nullptr;
	const char *text = reinterpret_cast<const char *>(file);

	// Header lines go into the list with the keyword's id and value type.
	struct tListSink final : tZTfwSink {
		tListSink(cZTVFG &board, tCItypedData **list) : board(board), list(list) {}
		tCIRC Line(unsigned id, const char *value, size_t length) override
		{
			const tZTfwKeyword &keyword = kZTfwKeywordTable[id];
			// The copy supplies the terminator that strtod and the text entry need.
			const std::string copy(value, length);
			switch (keyword.kind) {
			case kZTfwU32: {
				const tCIU32 number = ZTfwNumber(value, length);
				return board.AddTDP(list, kCItdpU32, id, keyword.text, &number);
			}
			case kZTfwDouble: {
				const double number = std::strtod(copy.c_str(), nullptr);
				return board.AddTDP(list, kCItdpDouble, id, keyword.text, &number);
			}
			case kZTfwText: break;
			}
			return board.AddTDP(list, kCItdpStrz, id, keyword.text, copy.c_str());
		}
		cZTVFG &board;
		tCItypedData **list;
	} sink(*this, list);

	tZTfwLayout layout;
	// Entries are added while the scan runs, so a scan that fails late leaves a partly filled
	// list, which the failure exit below frees.
	tCIRC rc = ZTscanFirmwareText(text, fileSize, sink, layout);
	if (rc == kCIEnoErr) {
		if (mIntOpt[kZTioFWnoValidate] >= 1)
			Report("cZTVFG::DoParseFirmwareFile: skipping validation");
		else
			rc = ValidateFirmware(*list);
	}
	tCIU8 *decoded = nullptr;
	tCIU32 count = 0;
	if (rc == kCIEnoErr) {
		// Four characters make one byte. The region also counts the ";DataStart:" line, at least
		// 12 characters, which makes up for a last field without a comma: 12 plus the 7 of "  1,
		// 2" gives 19 / 4 = 4, enough for 2 bytes.
		const size_t capacity = (layout.dataEnd - layout.dataStart) / 4;
		decoded = static_cast<tCIU8 *>(Malloc(unsigned(capacity)));
		if (!decoded)
			rc = kCIEmemoryErr;
		else if ((rc = ZTdecodeFirmwareBody(text, layout, decoded, capacity, &count)) != kCIEnoErr) {
			Free(decoded);
			decoded = nullptr;
			count = 0;
		}
	}
	// The text must live until the body is decoded, since the scan and the decoder work on it in
	// place.
	Free(file);
	if (rc != kCIEnoErr) {
		FreeTDP(*list);
		*list = nullptr;
		return mLastStatus = rc;
	}
	*size = count;
	*bytes = decoded;
	return mLastStatus = kCIEnoErr;
}

tCIRC cZTVFG::LoadFirmware(char *path)
{
	if (!path || !*path)
		return mLastStatus = kCIEnullArg;
	if (!mStatic.isMaster) {
		Report(kZTlogError, kZTtitleError, "cZTVFG::LoadFirmware(ERR:): only master");
		return mLastStatus = kCIEnotMaster;
	}
	tCIU32 count = 0;
	tCIU8 *bytes = nullptr;
	tCItypedData *header = nullptr;
	if (tCIRC rc = DoParseFirmwareFile(path, &count, &bytes, &header); rc != kCIEnoErr)
		return rc;

	// The header must reach the driver before the flash is touched; failure here ends the load,
	// whereas a refused path record is only reported.
	if (TDPtoDriver(header, kZTdescFirmwareHeader, 0) != kCIEnoErr) {
		Report(kZTlogError, kZTtitleError, "cZTVFG::LoadFirmware(ERR:): failed to manage firmware");
		FreeTDP(header);
		Free(bytes);
		return mLastStatus = kCIEfailureErr;
	}
	FreeTDP(header);

	tCItypedData *record = nullptr;
	if (tCIRC rc = AddTDP(&record, kCItdpStrz, 0, "FirmwareFilePath", path); rc != kCIEnoErr) {
		FreeTDP(record);
		Free(bytes);
		return mLastStatus = rc;
	}
	if (TDPtoDriver(record, kZTdescFirmwarePath, 0) != kCIEnoErr)
		Report("cZTVFG::LoadFirmware(ERR:): failed to manage firmware path");
	FreeTDP(record);

	// A dry run records the firmware without programming the board.
	if (std::strstr(path, "-no-no-tovala-")) {
		Report("cZTVFG::LoadFirmware: Tovala says no");
		Free(bytes);
		return mLastStatus = kCIEnoErr;
	}

	Report("cZTVFG::LoadFirmware: loading '%s'", path);
	// The request carries the buffer's address as a 64-bit integer, so the bytes may be freed only
	// after the call returns.
	tZTreqFlashWrite request{count, 0, uint64_t(uintptr_t(bytes))};
	tCIRC rc = ZTioctl(int(ZT_FLASH_WRITE), &request);
	Free(bytes);
	if (rc != kCIEnoErr) {
		Report(kZTlogError, kZTtitleError, "cZTVFG::LoadFirmware(ERR:): failed to load firmware (%d)", rc);
		if (mLastErrno == ERANGE)
			rc = kCIEfailureErr;
		return mLastStatus = rc;
	}
	Report("cZTVFG::LoadFirmware: success for '%s'/%d", path, int(count));

	// Touch the family's active registers once, as a fresh firmware needs; values unused.
	if (const tCIU32 *registers = GetActiveRegList()) {
		// The list ends at mRegCount entries or at 0xFFFFFFFF, whichever comes first. A failed
		// read is reported but does not fail the load.
		for (tCIU32 i = 0; i < mRegCount && registers[i] != 0xFFFFFFFFu; ++i) {
			tCIU32 value = 0;
			if (tCIRC peek = RegPeek(registers[i], &value); peek != kCIEnoErr)
				Report(kZTlogError, kZTtitleError, "cZTVFG::LoadFirmware(ERR:): RegPeek of %d gave '%s'",
					int(registers[i]), ErrStr(peek));
		}
	}
	return mLastStatus = AfterLoadFirmware();
}
