// The firmware-file model: keyword lines, regions and their CRCs, the decimal body.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ZTfirmwareWriter.h"
#include "board/core/ZTciLibBaseFiles.h"

namespace {

// One keyword line as the sink received it. The defaulted comparison lets a test check a whole
// vector of these with one EXPECT_EQ.
struct tLine {
	unsigned id;
	std::string value;
	bool operator==(const tLine &) const = default;
};

class tLines : public tZTfwSink {
public:
	tCIRC Line(unsigned id, const char *value, size_t length) override
	{
		// Copied by its given length, so the text keeps its value after the scanned buffer is gone
		// and needs no terminator.
		lines.push_back({id, std::string(value, length)});
		return kCIEnoErr;
	}
	std::vector<tLine> lines;
};

struct tScanned {
	tCIRC rc;
	std::vector<tLine> lines;
	std::vector<uint8_t> bytes;
	tCIRC bodyRc = kCIEnoErr;
};

// Runs the two stages in order: the scan fills the layout and reports its lines, then the body is
// decoded from that layout. After a failed scan the decoder is not called and bodyRc keeps
// kCIEnoErr, so a test has to look at rc first.
tScanned scan(const std::string &text)
{
	tLines sink;
	tZTfwLayout layout;
	// Braced initialisers run left to right, so the scan has filled the sink before sink.lines is
	// copied.
	tScanned out{ZTscanFirmwareText(text.data(), text.size(), sink, layout), sink.lines, {}};
	if (out.rc == kCIEnoErr) {
		// A full field is three characters and a comma, hence four characters for a byte. Line
		// ends can make this too large, so the vector is cut to the decoder's count afterwards.
		std::vector<uint8_t> bytes((layout.dataEnd - layout.dataStart) / 4);
		uint32_t count = 0;
		out.bodyRc = ZTdecodeFirmwareBody(text.data(), layout, bytes.data(), bytes.size(), &count);
		bytes.resize(count);
		out.bytes = bytes;
	}
	return out;
}

TEST(FirmwareFile, GeneratedFileGivesItsBytesAndHeaderList)
{
	tFirmwareText fw;
	fw.header.push_back(";FileRevision:  2.5  \t");
	fw.header.push_back(";Comment:");
	const tScanned got = scan(fw.Build());
	ASSERT_EQ(got.rc, kCIEnoErr);
	EXPECT_EQ(got.bodyRc, kCIEnoErr);
	EXPECT_EQ(got.bytes, (std::vector<uint8_t>{0, 255, 17}));
	// The CRC runs from the ";HeadStart:" line up to, but without, the ";HeadEnd:" line. The
	// blanks and tab after 2.5 count here although the reported value is trimmed to "2.5".
	const std::string crcHead = std::to_string(ZTtestKermit(";HeadStart:\n;FileFormat: 1\n;Product: Tessel\n"
		";Selector: TS-A\n;FileRevision:  2.5  \t\n;Comment:\n"));
	const std::vector<tLine> expected = {
		{kZTfwHeadStart, "\n"}, {kZTfwFileFormat, "1"}, {kZTfwProduct, "Tessel"}, {kZTfwSelector, "TS-A"},
		{kZTfwFileRevision, "2.5"}, {kZTfwComment, "\n"}, {kZTfwHeadEnd, "\n"}, {kZTfwHeadCRC, crcHead},
		{kZTfwDataStart, "\n"}, {kZTfwDataEnd, "\n"},
	};
	// Guards the iterator arithmetic below, which would run past the end of a shorter list.
	ASSERT_GE(got.lines.size(), expected.size());
	EXPECT_EQ(std::vector<tLine>(got.lines.begin(), got.lines.begin() + long(expected.size())), expected);
	EXPECT_EQ(got.lines.back().id, unsigned(kZTfwDataCRC));
}

TEST(FirmwareFile, CarriageReturnLineEndsAndManyBytes)
{
	tFirmwareText fw;
	fw.eol = "\r\n";
	fw.bytes.clear();
	// The cast wraps the product: i = 37 gives 259, stored as 3.
	for (int i = 0; i < 300; ++i)
		fw.bytes.push_back(uint8_t(i * 7));
	const tScanned got = scan(fw.Build());
	ASSERT_EQ(got.rc, kCIEnoErr);
	EXPECT_EQ(got.bytes, fw.bytes);
	EXPECT_EQ(got.lines[2].value, "Tessel");
	EXPECT_EQ(got.lines[0].value, "\r");  // an empty value is its line end
}

TEST(FirmwareFile, OneCrcOffIsBadCRC)
{
	for (auto [head, data] : {std::pair{1, 0}, {-1, 0}, {0, 1}}) {
		tFirmwareText fw;
		fw.headDelta = head;
		fw.dataDelta = data;
		// The literal pins the numeric status, which a comparison with the named constant would
		// not.
		EXPECT_EQ(scan(fw.Build()).rc, -29985) << head << "/" << data;
	}
}

TEST(FirmwareFile, OnlyFirstLinesAreListedButTwentyComments)
{
	// The built header already names a product, so "Other" is a second one and must be dropped. Of
	// the comments c0 to c20 the last is the twenty-first, one over the limit.
	tFirmwareText fw;
	fw.header.push_back(";Product: Other");
	for (int i = 0; i < 21; ++i)
		fw.header.push_back(";Comment: c" + std::to_string(i));
	const tScanned got = scan(fw.Build());
	ASSERT_EQ(got.rc, kCIEnoErr);
	int products = 0, comments = 0;
	for (const tLine &line : got.lines) {
		products += line.id == kZTfwProduct;
		comments += line.id == kZTfwComment;
		EXPECT_NE(line.value, "c20");
	}
	EXPECT_EQ(products, 1);
	EXPECT_EQ(comments, 20);
}

// A second ";HeadStart:" moves the region: the CRC must then cover only from it.
TEST(FirmwareFile, LaterHeadStartMovesTheRegion)
{
	tFirmwareText fw;
	const std::string again = ";HeadStart: again";
	fw.header.insert(fw.header.begin() + 1, again);
	std::string text = fw.Build();
	EXPECT_EQ(scan(text).rc, kCIEbadCRC);
	const size_t from = text.find(";HeadStart: again"), to = text.find(";HeadEnd:");
	// headDelta shifts the CRC that Build writes. If the whole head gave 500 and the part from the
	// second start 320, the delta would be -180 and the file would carry 320.
	fw.headDelta = int(ZTtestKermit(text.substr(from, to - from))) - int(ZTtestKermit(text.substr(0, to)));
	EXPECT_EQ(scan(fw.Build()).rc, kCIEnoErr);
}

TEST(FirmwareFile, KeywordRules)
{
	// Each row replaces the optional header lines and adds lines after the last keyword line. Free
	// text passes while a keyword line still follows it, so "trailing" fails where "free text
	// here" does not.
	struct {
		const char *name;
		std::vector<std::string> header;
		std::vector<std::string> after;
		tCIRC rc;
	} rows[] = {
		{"format 2 refused", {";FileFormat: 2"}, {}, kCIEparseErr},
		{"no format accepted", {";Product: P"}, {}, kCIEnoErr},
		{"keywords are case-sensitive", {";selector: S"}, {}, kCIEparseErr},
		{"unknown keyword", {";Vendor: V"}, {}, kCIEparseErr},
		{"text between keyword lines skipped", {"free text here", ";Product: P"}, {}, kCIEnoErr},
		{"text after the last keyword line", {}, {"trailing"}, kCIEparseErr},
		{"keyword not at a line start", {"x ;Product: P"}, {}, kCIEnoErr},
	};
	for (const auto &row : rows) {
		tFirmwareText fw;
		fw.header = row.header;
		fw.after = row.after;
		EXPECT_EQ(scan(fw.Build()).rc, row.rc) << row.name;
	}
	// Without its line end the last keyword line is incomplete.
	std::string text = tFirmwareText().Build();
	text.pop_back();
	EXPECT_EQ(scan(text).rc, kCIEparseErr);
}

TEST(FirmwareFile, RequiredKeywordsAndRegionOrder)
{
	const std::string good = tFirmwareText().Build();
	for (const char *keyword : {";HeadStart:", ";HeadEnd:", ";F1HeadCRC:", ";DataStart:", ";DataEnd:", ";F1DataCRC:"}) {
		std::string text = good;
		const size_t at = text.find(keyword);
		// Swapping one character keeps the other offsets. A missing keyword must give a parse
		// error, not a bad CRC.
		text.replace(at, 1, "#");  // no longer a keyword, skipped as text
		EXPECT_EQ(scan(text).rc, kCIEparseErr) << keyword;
	}
	tFirmwareText late;
	late.after = {";HeadStart:"};  // moves the start behind the end
	EXPECT_EQ(scan(late.Build()).rc, kCIEparseErr);
}

TEST(FirmwareFile, BodyFields)
{
	// A field is a number padded with spaces to three characters, then a comma. "999," gives 999 -
	// 3 * 256 = 231, while "1000," has a digit where the comma is due.
	struct {
		const char *body;
		tCIRC rc;
		std::vector<uint8_t> bytes;
	} rows[] = {
		{"  0,255, 17\n", kCIEnoErr, {0, 255, 17}},
		{"  0,\n255,\r\n 17,\n", kCIEnoErr, {0, 255, 17}},
		{"999,\n", kCIEnoErr, {231}},  // modulo 256
		{"1000,\n", kCIEparseErr, {}},
		{" 12\t,\n", kCIEparseErr, {}},
		{"\t12,\n", kCIEparseErr, {}},
		{" 1,\n", kCIEparseErr, {}},
		{"  7, 8\n", kCIEparseErr, {}},  // a last field of two characters
		{"  7,  8\n", kCIEnoErr, {7, 8}},   // the last field may lack its comma
		{"  7, 12\n", kCIEnoErr, {7, 12}},
		{"  7,x12\n", kCIEparseErr, {}},
	};
	for (const auto &row : rows) {
		tFirmwareText fw;
		fw.body = row.body;
		const tScanned got = scan(fw.Build());
		// The scan accepts even malformed bodies, since Build writes a CRC that matches them; the
		// failures in the table come from the decoder.
		ASSERT_EQ(got.rc, kCIEnoErr) << row.body;
		EXPECT_EQ(got.bodyRc, row.rc) << row.body;
		if (row.rc == kCIEnoErr) {
			EXPECT_EQ(got.bytes, row.bytes) << row.body;
		}
	}
}

} // namespace
