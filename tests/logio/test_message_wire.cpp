// The message record's packed bytes and the parser of received bytes.
#include "logio/ZTLogIOMessageClass.h"
#include "logio/WireBytes.h"
#include "base/ZTclock.h"

#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Fixes the wire form of a message: seven name=value tokens and the end token ";", each closed by
// a NUL. The packing tests set up a record and split what toByteArray writes; the parsing tests
// feed hand-made tokens to fromByteArray and read the getters. Packing leaves the record as it
// was, while parsing resets it before storing what it finds. Some tests compare stderr text
// exactly, so they start the capture just before the call and end it right after.
TEST(MessagePack, WritesSevenTokensInOrderThenTheEndToken)
{
	ZTLogIOMessageClass m;
	// 9 is 1 + 8, which the wire names as Debug|Error.
	m.setType(_ZTLogIOMsgTypeEnum(9));
	m.setSource(kZTLogIOMsgSourceUser);
	m.setTitle("LDB Message");
	m.setText("cZTVFG::Open opened");
	m.setApplication("/usr/bin/app");

	// The record's own clock: time() reads a coarser one that can lag it by a second.
	long before = long(ZTclock::realtimeSeconds());
	Bytes packed = m.toByteArray();
	long after = long(ZTclock::realtimeSeconds());

	std::vector<std::string> t = splitTokens(packed);
	ASSERT_EQ(t.size(), 8u);
	ASSERT_EQ(t[1].rfind("timestampSent=", 0), 0u);
	// 14 is the length of "timestampSent=". The stamp is checked against a range because the
	// second may change during packing.
	long stamp = std::stol(t[1].substr(14));
	EXPECT_GE(stamp, before);
	EXPECT_LE(stamp, after);

	// The exact bytes, with the stamp that was written.
	Bytes expected = tokens({"pid=" + std::to_string(getpid()), t[1], "type=Debug|Error",
				 "source=User", "title=LDB Message", "application=/usr/bin/app",
				 "text=cZTVFG::Open opened", ";"});
	EXPECT_EQ(packed, expected);
	// The stamp goes into the bytes only; the record itself still counts as unsent.
	EXPECT_FALSE(m.hasBeenSent());
	EXPECT_EQ(m.timestampSent(), 0);
}

TEST(MessagePack, NamesTypeBitsInTableOrder)
{
	// Bits above 0x1F are dropped: 0x24 is 0x20 + 4, so 4 is stored. When no bit is left, the wire
	// says Unknown instead of an empty value.
	struct Case {
		uint32_t set;
		uint32_t stored;
		const char *wire;
	} cases[] = {
		{0, 0, "type=Unknown"},
		{0x1F, 0x1F, "type=Debug|Notification|Warning|Error|FatalError"},
		{0x20, 0, "type=Unknown"},
		{0x24, 4, "type=Warning"},
		{0x12, 0x12, "type=Notification|FatalError"},
	};
	for (const Case &c : cases) {
		ZTLogIOMessageClass m;
		m.setType(_ZTLogIOMsgTypeEnum(c.set));
		EXPECT_EQ(m.type(), c.stored) << c.set;
		EXPECT_EQ(splitTokens(m.toByteArray())[2], c.wire) << c.set;
	}
}

TEST(MessagePack, NamesEverySourceAndKeepsTheOldOneForAValueOutsideTheTable)
{
	const char *names[] = {"Unknown", "User", "Driver", "CLSerial", "CxpReg", "BufIn", "GenTL"};
	for (uint32_t v = 0; v < 7; v++) {
		ZTLogIOMessageClass m;
		m.setSource(_ZTLogIOMsgSourceEnum(v));
		EXPECT_EQ(m.source(), v);
		EXPECT_EQ(splitTokens(m.toByteArray())[3], std::string("source=") + names[v]);
	}
	ZTLogIOMessageClass m;
	m.setSource(kZTLogIOMsgSourceCLSerial);
	// 7 is one past the last name, so the CLSerial set before it (3) stays.
	m.setSource(_ZTLogIOMsgSourceEnum(7));
	EXPECT_EQ(m.source(), 3u);
}

TEST(MessagePack, SettersCutLongStrings)
{
	// Both long strings have 1024 + 476 = 1500 characters. Title and text keep their first 1024,
	// but the application keeps its last 1024, so the end of a long path survives.
	std::string head(1024, 'h'), tail(1024, 't');
	std::string longer = head + std::string(476, 'x');
	std::string path = std::string(476, 'x') + tail;
	ZTLogIOMessageClass m;
	m.setTitle(longer);
	m.setText(longer);
	m.setApplication(path);
	EXPECT_EQ(m.title(), head);
	EXPECT_EQ(m.text(), head);
	EXPECT_EQ(m.application(), tail);
	m.setApplication("short");
	EXPECT_EQ(m.application(), "short");
}

TEST(MessagePack, PackingTwiceDiffersOnlyInTheStamp)
{
	ZTLogIOMessageClass m;
	m.setTitle("t");
	std::vector<std::string> a = splitTokens(m.toByteArray());
	std::vector<std::string> b = splitTokens(m.toByteArray());
	ASSERT_EQ(a.size(), b.size());
	// The stamp token is blanked in both, as the two packings may fall in different seconds.
	a[1] = b[1] = "";
	EXPECT_EQ(a, b);
	EXPECT_FALSE(m.hasBeenSent());
}

// A record whose seven tokens take exactly n bytes; only parsing can store such long values.
ZTLogIOMessageClass recordOfTokenLength(size_t n)
{
	ZTLogIOMessageClass probe;
	Bytes remainder;
	probe.fromByteArray(tokens({"pid=7", "text="}), remainder);
	Bytes base = probe.toByteArray();
	// The probe has the same tokens with an empty text, so its size less the 2 bytes of the end
	// token is the fixed cost, and the text fills the rest up to n. An n below that cost would
	// wrap around in the unsigned subtraction.
	size_t baseTokens = base.size() - 2;
	std::string text(n - baseTokens, 'x');
	ZTLogIOMessageClass m;
	m.fromByteArray(tokens({"pid=7", "text=" + text}), remainder);
	return m;
}

TEST(MessagePack, CutsAnOversizedMessageTo4095Bytes)
{
	// Up to 4092 token bytes pass whole, and the end token adds 2. From 4093 on, the first 4092
	// bytes are kept and NUL, ';', NUL follow, which makes 4095. At 4093 the byte cut off is the
	// last token's own NUL, which is written back, so the warning comes though no text is lost; at
	// 4094 one letter goes.
	struct Case {
		size_t tokenBytes;
		size_t packedSize;
		bool warned;
	} cases[] = {
		{4092, 4094, false}, {4093, 4095, true}, {4094, 4095, true}, {6000, 4095, true},
	};
	for (const Case &c : cases) {
		ZTLogIOMessageClass m = recordOfTokenLength(c.tokenBytes);
		CaptureStderr();
		Bytes packed = m.toByteArray();
		std::string err = GetCapturedStderr();
		ASSERT_EQ(packed.size(), c.packedSize) << c.tokenBytes;
		// The NUL before ';' closes the cut token; without it the ';' would read as part of the
		// text and the message would have no end.
		EXPECT_EQ(Bytes(packed.end() - 3, packed.end()), Bytes({0, ';', 0}));
		if (c.warned) {
			EXPECT_EQ(err, "packEOF[216]: Source Message size (" + std::to_string(c.tokenBytes) +
					       ") exceeds max size (4095). Stripping excess bytes.\n");
		} else {
			EXPECT_EQ(err, "");
		}
	}
	// Cut in the text: the kept part is the message's first 4092 bytes.
	ZTLogIOMessageClass m = recordOfTokenLength(6000);
	CaptureStderr();
	Bytes packed = m.toByteArray();
	GetCapturedStderr();
	// Index 4091 is the last of the 4092 bytes kept.
	EXPECT_EQ(packed[4091], 'x');
	EXPECT_TRUE(ZTLogIOMessageClass::containsMessageArray(packed));
}

TEST(MessageParse, RoundTripsEveryField)
{
	ZTLogIOMessageClass sent;
	sent.setType(kZTLogIOMsgTypeWarning);
	sent.setSource(kZTLogIOMsgSourceGenTL);
	sent.setTitle("WLDB Warning");
	// Holds the characters that separate things elsewhere in the wire form. A ';' ends the message
	// only as a token of its own, so inside a value it is plain text.
	sent.setText("a | b = c ; d");
	sent.setApplication("/opt/x");
	ZTLogIOMessageClass got;
	// Filled beforehand to show that parsing replaces the remainder instead of adding to it.
	Bytes remainder = bytesOf("stale");
	EXPECT_TRUE(got.fromByteArray(sent.toByteArray(), remainder));
	EXPECT_TRUE(remainder.empty());
	EXPECT_TRUE(got.hasBeenSent());
	EXPECT_EQ(got.type(), 4u);
	EXPECT_EQ(got.source(), 6u);
	EXPECT_EQ(got.title(), "WLDB Warning");
	EXPECT_EQ(got.text(), "a | b = c ; d");
	EXPECT_EQ(got.application(), "/opt/x");
	EXPECT_EQ(got.pid(), uint64_t(getpid()));
}

TEST(MessageParse, BytesAfterTheEndTokenBecomeTheRemainder)
{
	ZTLogIOMessageClass m;
	Bytes remainder;
	// Parsing stops at the end token, so pid=2 does not overwrite pid=1 and comes back, NUL
	// included, ready for the next parse.
	m.fromByteArray(tokens({"pid=1", ";", "pid=2"}), remainder);
	EXPECT_EQ(m.pid(), 1u);
	EXPECT_EQ(remainder, tokens({"pid=2"}));

	// An end token at the very end, without its NUL: nothing remains.
	Bytes input = tokens({"pid=3"});
	input.push_back(';');
	m.fromByteArray(input, remainder);
	EXPECT_EQ(m.pid(), 3u);
	EXPECT_TRUE(remainder.empty());
}

TEST(MessageParse, InputWithoutEndTokenStillParsesItsTokens)
{
	ZTLogIOMessageClass m;
	Bytes remainder = bytesOf("stale");
	Bytes input = tokens({"title=first"});
	Bytes last = bytesOf("pid=44"); // no NUL: still a token
	input.insert(input.end(), last.begin(), last.end());
	m.fromByteArray(input, remainder);
	EXPECT_EQ(m.title(), "first");
	EXPECT_EQ(m.pid(), 44u);
	EXPECT_TRUE(remainder.empty());
}

TEST(MessageParse, ReadsValuesAsTheWireGivesThem)
{
	// Type names that are not known are skipped and the rest combined: Debug|NotAType|Error gives
	// 1 + 8 = 9. Names must match in case. Numbers are read past leading blanks up to the first
	// character that is no digit, so " 42abc" gives 42 and "123 4" gives 123; without any digit
	// the value is 0.
	struct Case {
		const char *token;
		int64_t stamp;
		uint32_t type;
		uint32_t source;
		uint64_t pid;
	} cases[] = {
		{"type=Debug|NotAType|Error", 0, 9, 0, 0},
		{"type=Unknown", 0, 0, 0, 0},
		{"type=debug", 0, 0, 0, 0},
		{"type=Error||Error|", 0, 8, 0, 0},
		{"source=Nope", 0, 0, 0, 0},
		{"source=CxpReg", 0, 0, 4, 0},
		{"source=cxpreg", 0, 0, 0, 0},
		{"timestampSent= 42abc", 42, 0, 0, 0},
		{"timestampSent=-5", -5, 0, 0, 0},
		{"timestampSent=x", 0, 0, 0, 0},
		{"pid=123 4", 0, 0, 0, 123},
		{"pid=", 0, 0, 0, 0},
	};
	for (const Case &c : cases) {
		ZTLogIOMessageClass m;
		Bytes remainder;
		m.fromByteArray(tokens({c.token, ";"}), remainder);
		EXPECT_EQ(m.timestampSent(), c.stamp) << c.token;
		EXPECT_EQ(m.type(), c.type) << c.token;
		EXPECT_EQ(m.source(), c.source) << c.token;
		EXPECT_EQ(m.pid(), c.pid) << c.token;
	}
}

TEST(MessageParse, ResetsTheRecordAndLetsALaterTokenWin)
{
	ZTLogIOMessageClass m;
	m.setTitle("old");
	m.setType(kZTLogIOMsgTypeError);
	Bytes remainder;
	std::string longText(3000, 'y'); // the setters' limit does not apply to received values
	m.fromByteArray(tokens({"text=one", "text=" + longText, ";"}), remainder);
	EXPECT_EQ(m.title(), "");
	EXPECT_EQ(m.type(), 0u);
	// A parsed record without a pid token has pid 0, not the id of the process that parses it.
	EXPECT_EQ(m.pid(), 0u);
	EXPECT_EQ(m.text(), longText);
}

TEST(MessageParse, EmptyInputGivesTheResetRecord)
{
	ZTLogIOMessageClass m;
	m.setText("old");
	Bytes remainder = bytesOf("stale");
	// Empty input still returns true, so the result does not tell whether a message was there.
	EXPECT_TRUE(m.fromByteArray(Bytes(), remainder));
	EXPECT_EQ(m.pid(), 0u);
	EXPECT_EQ(m.text(), "");
	EXPECT_FALSE(m.hasBeenSent());
	EXPECT_TRUE(remainder.empty());
}

TEST(MessageParse, ReportsDeformedAndEmptyTokensAndSkipsThem)
{
	ZTLogIOMessageClass m;
	Bytes remainder;
	CaptureStderr();
	m.fromByteArray(tokens({"pid=5", "bogus=1", ";"}), remainder);
	// The whole line is compared, with the function name and bracketed number, so rewording the
	// report means changing this text too.
	EXPECT_EQ(GetCapturedStderr(), "fromByteArray[337]: Sync Message has deformed token: \"bogus=1\"\n");
	EXPECT_EQ(m.pid(), 5u);

	CaptureStderr();
	m.fromByteArray(tokens({"pid=6", "", "title=t", ";"}), remainder);
	// Unlike the report on a deformed token, this one ends without a newline.
	EXPECT_EQ(GetCapturedStderr(), "byteSplit[265]: Sync Message contained an empty token.");
	EXPECT_EQ(m.pid(), 6u);
	EXPECT_EQ(m.title(), "t");
}

TEST(MessageParse, FindsCompleteMessages)
{
	// Complete means that NUL, ';', NUL occur in a row: a ';' without a NUL before it does not
	// count, nor does a longer token such as ";x".
	struct Case {
		Bytes bytes;
		bool complete;
	} cases[] = {
		{{}, false},
		{{0, ';'}, false},
		{{0, ';', 0}, true},
		{tokens({"pid=1", ";"}), true},
		{tokens({"pid=1", ";x"}), false},
		{{';', 0}, false},
	};
	for (const Case &c : cases)
		EXPECT_EQ(ZTLogIOMessageClass::containsMessageArray(c.bytes), c.complete);
}

TEST(MessageRecord, CopiesAreIndependentAndMovesTakeOver)
{
	ZTLogIOMessageClass a;
	a.setTitle("a");
	ZTLogIOMessageClass b(a);
	b.setTitle("b");
	EXPECT_EQ(a.title(), "a");
	a = b;
	// Assigning a record to itself must not lose its contents.
	a = a;
	EXPECT_EQ(a.title(), "b");
	ZTLogIOMessageClass c(std::move(a));
	EXPECT_EQ(c.title(), "b");
	a = c; // a moved-from record may be assigned to
	EXPECT_EQ(a.title(), "b");
	// Changing a after the assignment must not reach c, so the two share no text.
	a.setTitle("again");
	EXPECT_EQ(c.title(), "b");
}

} // namespace
