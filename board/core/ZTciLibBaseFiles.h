// Scanners of board configuration and firmware file text, apart from the lists they fill.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZTciTypes.h"

// ---- Board configuration files ----

// Keys and values hold at most this many characters.
constexpr size_t kZTcfgTextMax = 1022;

enum class tZTcfgOutcome {
	kDone,           // every byte read
	kSinkFailed,     // the sink refused a pair
	kBadEOL,         // a line ended inside a key or before its value
	kBadComment,     // "#" inside a key or before its value
	kNoEndQuote,     // a line ended inside a quoted value
	kKeyTooLarge,
	kValueTooLarge,
	kBadEnd,         // the data ended inside a key or before its value
};

// Receives each finished pair; a result other than kCIEnoErr stops the scan.
class tZTcfgSink {
public:
	virtual tCIRC Pair(unsigned ordinal, const char *key, const char *value) = 0;

protected:
	~tZTcfgSink() = default;
};

struct tZTcfgScan {
	tZTcfgOutcome outcome = tZTcfgOutcome::kDone;
	tCIRC sinkCode = kCIEnoErr;       // the sink's result when it failed
	unsigned pairs = 0;               // pairs the sink took
	char key[kZTcfgTextMax + 1] = {};   // the pair in hand when the scan stopped
	char value[kZTcfgTextMax + 1] = {};
};

// Runs the configuration state machine over size bytes of data.
void ZTscanCfgText(const char *data, size_t size, tZTcfgSink &sink, tZTcfgScan &scan);

// ---- Firmware files ----

// Keyword ids of the firmware header, in table order.
enum tZTfwKeywordId : unsigned {
	kZTfwHeadStart, kZTfwHeadEnd, kZTfwHeadCRC, kZTfwDataStart, kZTfwDataEnd, kZTfwDataCRC,
	kZTfwFileFormat, kZTfwProduct, kZTfwComment, kZTfwSourceFile, kZTfwFileRevision, kZTfwCompDate,
	kZTfwFileSize, kZTfwHWRev, kZTfwPPC, kZTfwLoadTag, kZTfwSelector, kZTfwDataCRCkept, kZTfwCRC,
	kZTfwKeywords,
};

// Value kinds of the header entries (the typed-data value types).
enum tZTfwValueKind : uint32_t { kZTfwU32 = 1, kZTfwDouble = 2, kZTfwText = 3 };

struct tZTfwKeyword {
	const char *text;   // with ";" and ":"
	tZTfwValueKind kind;
};
extern const tZTfwKeyword kZTfwKeywordTable[kZTfwKeywords];

// Keeps at most this many ";Comment:" lines; every other keyword only its first line.
constexpr unsigned kZTfwMaxComments = 20;

// Receives each header line to be listed. The value is not terminated; a result other than
// kCIEnoErr stops the scan with that result.
class tZTfwSink {
public:
	virtual tCIRC Line(unsigned id, const char *value, size_t length) = 0;

protected:
	~tZTfwSink() = default;
};

// Where the regions stand (offsets into the file) once the keyword pass succeeded.
struct tZTfwLayout {
	size_t headStart = 0, headEnd = 0;
	size_t dataStart = 0, dataEnd = 0;
	size_t bodyStart = 0;  // after the line end of the ";DataStart:" line
	uint32_t headCRC = 0, dataCRC = 0;
};

// The keyword pass, the region checks and both CRCs: kCIEnoErr, kCIEparseErr, kCIEbadCRC or
// the sink's result.
tCIRC ZTscanFirmwareText(const char *data, size_t size, tZTfwSink &sink, tZTfwLayout &layout);

// A header number: unsigned decimal after leading whitespace, what follows ignored, 0 when
// there is none.
uint32_t ZTfwNumber(const char *value, size_t length);

// Descriptor slots the firmware loaders write (bit 30 set); readers find them as 5 and 4.
constexpr uint32_t kZTdescFirmwareHeader = 0x40000005u;
constexpr uint32_t kZTdescFirmwarePath = 0x40000004u;

// Decodes the body [layout.bodyStart, layout.dataEnd) into at most capacity bytes:
// kCIEnoErr with *count set, or kCIEparseErr.
tCIRC ZTdecodeFirmwareBody(const char *data, const tZTfwLayout &layout, uint8_t *bytes, size_t capacity,
	uint32_t *count);
