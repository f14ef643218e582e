// The board configuration-file state machine over a table of texts.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "board/core/ZTciLibBaseFiles.h"

namespace {

using tPairs = std::vector<std::pair<std::string, std::string>>;

// Stands in the place of the scanner's consumer: it keeps each pair in order of arrival and can
// refuse one chosen pair to provoke a sink failure.
class tRecorder : public tZTcfgSink {
public:
	tCIRC Pair(unsigned ordinal, const char *key, const char *value) override
	{
		// Ordinals count from 0 over the whole text, not per line, so the next one always equals
		// the number of pairs already kept.
		EXPECT_EQ(ordinal, pairs.size());
		if (refuseAt == pairs.size())
			return kCIEmemoryErr;
		pairs.emplace_back(key, value);
		return kCIEnoErr;
	}
	tPairs pairs;
	// Index of the pair to refuse. The default is the largest size_t, which no list reaches, so
	// nothing is refused; 1 takes the first pair and refuses the second.
	size_t refuseAt = size_t(-1);
};

struct tCase {
	const char *name;
	std::string text;
	tZTcfgOutcome outcome;
	tPairs pairs;
};

const std::vector<tCase> &cases()
{
	using O = tZTcfgOutcome;
	// The pairs of a row are those delivered before the outcome, so a failing text can still have
	// some: "A 1\nKey" hands over A=1 and then ends with kBadEnd. A caller must therefore not take
	// received pairs as proof of a good file.
	static const std::vector<tCase> table = {
		{"single quotes keep spaces, comment ignored", "CameraFile 'my cam.ztml'  # the camera\n", O::kDone,
			{{"CameraFile", "my cam.ztml"}}},
		{"double quotes keep # and the other quote", "K \"a #'b\"\n", O::kDone, {{"K", "a #'b"}}},
		{"empty quoted value", "K ''\n", O::kDone, {{"K", ""}}},
		{"two pairs on one line, ordinals across lines", "A 1 B\t2\nC 3\n", O::kDone,
			{{"A", "1"}, {"B", "2"}, {"C", "3"}}},
		{"CR LF line ends", "A 1\r\nB 2\r\n", O::kDone, {{"A", "1"}, {"B", "2"}}},
		{"comment lines and blank lines", "# head\n\n  \t# more\nA x\n", O::kDone, {{"A", "x"}}},
		{"quote inside a key is ordinary", "K'ey v\n", O::kDone, {{"K'ey", "v"}}},
		{"last line without line end", "A 1\nB 2", O::kDone, {{"A", "1"}, {"B", "2"}}},
		{"# after a value ends it, the rest is a key", "CameraFile a.ztml#rest\n", O::kBadEOL,
			{{"CameraFile", "a.ztml"}}},
		{"# after a value then a full pair", "A 1#B 2\n", O::kDone, {{"A", "1"}, {"B", "2"}}},
		{"key alone on a line", "Lonely\nA 1\n", O::kBadEOL, {}},
		{"key then blanks then line end", "K  \n", O::kBadEOL, {}},
		{"# inside a key", "Ke#y v\n", O::kBadComment, {}},
		{"# before a value", "K #v\n", O::kBadComment, {}},
		{"line end inside quotes", "K 'open\nX y\n", O::kNoEndQuote, {}},
		{"data ends in a key", "A 1\nKey", O::kBadEnd, {{"A", "1"}}},
		{"data ends before a value", "A 1\nKey ", O::kBadEnd, {{"A", "1"}}},
		{"data ends in quotes: dropped", "A 1\nK 'unfinished", O::kDone, {{"A", "1"}}},
		{"empty file", "", O::kDone, {}},
	};
	return table;
}

TEST(CfgScanner, Table)
{
	for (const tCase &c : cases()) {
		tRecorder sink;
		tZTcfgScan scan;
		ZTscanCfgText(c.text.data(), c.text.size(), sink, scan);
		EXPECT_EQ(scan.outcome, c.outcome) << c.name;
		EXPECT_EQ(sink.pairs, c.pairs) << c.name;
		// The scanner's own count must agree with what the sink took, also when the scan ends
		// early.
		EXPECT_EQ(scan.pairs, c.pairs.size()) << c.name;
	}
}

TEST(CfgScanner, KeysAndValuesHoldAtMost1022Characters)
{
	// Lengths on both sides of the limit. Quotes are not counted: 1022 characters between quotes
	// pass, 1023 fail as they do unquoted.
	const std::string at(1022, 'k'), over(1023, 'k');
	struct {
		std::string text;
		tZTcfgOutcome outcome;
	} rows[] = {
		{at + " " + at + "\n", tZTcfgOutcome::kDone},
		{over + " v\n", tZTcfgOutcome::kKeyTooLarge},
		{"k " + over + "\n", tZTcfgOutcome::kValueTooLarge},
		{"k '" + over + "'\n", tZTcfgOutcome::kValueTooLarge},
		{"k '" + at + "'\n", tZTcfgOutcome::kDone},
	};
	for (const auto &row : rows) {
		tRecorder sink;
		tZTcfgScan scan;
		ZTscanCfgText(row.text.data(), row.text.size(), sink, scan);
		EXPECT_EQ(scan.outcome, row.outcome) << row.text.size();
		if (row.outcome == tZTcfgOutcome::kDone) {
			ASSERT_EQ(sink.pairs.size(), 1u);
			EXPECT_EQ(sink.pairs[0].second.size(), 1022u);
		}
	}
}

TEST(CfgScanner, SinkFailureStopsWithItsCode)
{
	tRecorder sink;
	// B is refused, so C is never offered. The scan keeps the refused key and value along with the
	// sink's code, which lets the caller name the pair that failed.
	sink.refuseAt = 1;
	tZTcfgScan scan;
	const std::string text = "A 1\nB 2\nC 3\n";
	ZTscanCfgText(text.data(), text.size(), sink, scan);
	EXPECT_EQ(scan.outcome, tZTcfgOutcome::kSinkFailed);
	EXPECT_EQ(scan.sinkCode, kCIEmemoryErr);
	EXPECT_STREQ(scan.key, "B");
	EXPECT_STREQ(scan.value, "2");
	EXPECT_EQ(sink.pairs.size(), 1u);
}

} // namespace
