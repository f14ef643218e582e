// Firmware files: the keyword pass, region CRCs and body decoding.
#include "board/ZTciLibBaseFiles.h"

#include <cstring>

#include "board/ZTciLibBase.h"

// Validates a firmware text file and turns its body into bytes. ZTscanFirmwareText goes through
// the keyword lines once, hands their values to the caller's sink, notes the region offsets in a
// layout, and then compares the CRCs of the header and data regions. ZTdecodeFirmwareBody relies
// on that layout, so it runs after a successful scan. A row's position in this table is the
// keyword's id, which the scan's switch and the sink both use, so rows must stay in step with the
// id constants.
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
	for (unsigned id = 0; id < kZTfwKeywords; ++id) {
		const size_t length = std::strlen(kZTfwKeywordTable[id].text);
		// The remaining size is compared first, so memcmp never reads past the end of the text.
		if (size - pos >= length && std::memcmp(data + pos, kZTfwKeywordTable[id].text, length) == 0)
			return id;
	}
	return kZTfwKeywords;
}

// An unsigned decimal number after leading whitespace; what follows it is ignored and a
// value without digits is 0.
uint32_t leadingNumber(const char *value, size_t length)
{
	size_t i = 0;
	while (i < length && isSpace(value[i]))
		++i;
	uint32_t number = 0;
	// Digits accumulate modulo 2^32, and a sign stops the loop at once: "12 x" gives 12, "-5"
	// gives 0.
	for (; i < length && value[i] >= '0' && value[i] <= '9'; ++i)
		number = number * 10 + uint32_t(value[i] - '0');
	return number;
}

} // namespace

// The sink receives lines while the scan is still running, before the required keywords and the
// CRCs are checked. A caller must therefore discard what it collected when the result is an error.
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
		// Body text is passed over by jumping to the next semicolon, wherever it stands in a line;
		// that semicolon must then begin a known keyword.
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
		size_t valueEnd = lineEnd;
		while (valueEnd > valueStart && isSpace(data[valueEnd - 1]))
			--valueEnd;
		const char *value = data + valueStart;
		size_t length = valueEnd - valueStart;
		if (length == 0) {
			value = data + lineEnd;  // an empty value is kept as its line end
			length = 1;
		}

		switch (id) {
		// Offsets point at the semicolon of the keyword, so a region's CRC covers its start line
		// and stops just before its end line. A repeated marker overwrites the earlier offset,
		// while the CRC values below keep the first one seen.
		case kZTfwHeadStart: layout.headStart = pos; break;
		case kZTfwHeadEnd: layout.headEnd = pos; break;
		case kZTfwDataStart:
			layout.dataStart = pos;
			// With CR LF line ends this lands on the LF, which the decoder skips.
			layout.bodyStart = lineEnd + 1;
			break;
		case kZTfwDataEnd: layout.dataEnd = pos; break;
		case kZTfwHeadCRC:
			if (!seen[id])
				layout.headCRC = leadingNumber(value, length);
			break;
		case kZTfwDataCRC:
			if (!seen[id])
				layout.dataCRC = leadingNumber(value, length);
			break;
		case kZTfwFileFormat:
			if (leadingNumber(value, length) != 1)
				return kCIEparseErr;
			break;
		default: break;
		}
		seen[id] = true;
		// Lines over the limit are dropped without an error, though the switch above has already
		// acted on them.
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
	// This order also keeps the subtractions below from wrapping around.
	if (layout.headEnd <= layout.headStart || layout.dataEnd <= layout.dataStart)
		return kCIEparseErr;

	const auto *bytes = reinterpret_cast<const unsigned char *>(data);
	if (cZTVFG::CRCcompute(bytes + layout.headStart, unsigned(layout.headEnd - layout.headStart), 0) != layout.headCRC ||
		cZTVFG::CRCcompute(bytes + layout.dataStart, unsigned(layout.dataEnd - layout.dataStart), 0) != layout.dataCRC)
		return kCIEbadCRC;
	return kCIEnoErr;
}

// Fields are three characters wide and separated by commas: " 12,255" yields 12 and 255. On an
// error count stays 0, although some bytes may already have been written.
tCIRC ZTdecodeFirmwareBody(const char *data, const tZTfwLayout &layout, uint8_t *bytes, size_t capacity,
	uint32_t *count)
{
	*count = 0;
	if (layout.bodyStart > layout.dataEnd)
		return kCIEparseErr;
	unsigned width = 0;  // characters of the current field
	unsigned value = 0;
	size_t stored = 0;
	for (size_t i = layout.bodyStart; i < layout.dataEnd; ++i) {
		const char c = data[i];
		// The width is kept across a line end, so a field may continue on the next line.
		if (isLineEnd(c))
			continue;
		if (c == ' ') {
			++width;
		} else if (c >= '0' && c <= '9') {
			++width;
			// Reduction modulo 256 keeps the value in a byte: 300 becomes 44.
			value = (value * 10 + unsigned(c - '0')) % 256;
		} else if (c == ',' && width == 3 && stored < capacity) {
			bytes[stored++] = uint8_t(value);
			width = value = 0;
		} else {
			return kCIEparseErr;
		}
	}
	// The last field needs no comma after it; a trailing comma leaves width 0, which is accepted
	// too. A full buffer with a field still pending is a parse error.
	if (width == 3 && stored < capacity)
		bytes[stored++] = uint8_t(value);
	else if (width != 0)
		return kCIEparseErr;
	*count = uint32_t(stored);
	return kCIEnoErr;
}
