// The diagnostic message record: fields, setters' limits, packing and parsing of the wire form.
#include "logio/ZTLogIOMessageClass.h"

#include "base/ZTclock.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

// Turns a diagnostic message into a flat byte form and back. Packing writes one token per field
// and packEOF closes the list; parsing runs the same path backwards, with byteSplit cutting the
// tokens and each token's prefix choosing the field it fills. Both directions share the two name
// tables, so type and source travel as words, not numbers. A reader that gathers bytes in pieces
// needs containsMessageArray to be true before it parses, because a partial message is parsed as
// if it were whole.
class ZTLogIOMessageClass::PrivateData
{
public:
	// Seconds since the epoch; 0 means not sent, which is what hasBeenSent tests.
	int64_t timestampSent = 0;
	uint32_t type = 0;
	uint32_t source = 0;
	std::string title;
	std::string text;
	std::string application;
	// Taken when the record is built, so a new message names its own process; fromByteArray has to
	// clear it.
	uint64_t pid = uint64_t(getpid());
};

namespace {

struct NameRow {
	uint32_t value;
	const char *name;
};

// Wire names, in the order the packed type lists them.
const NameRow MsgTypeStrs[] = {
	{kZTLogIOMsgTypeUnknown, "Unknown"},
	{kZTLogIOMsgTypeDebug, "Debug"},
	{kZTLogIOMsgTypeNotification, "Notification"},
	{kZTLogIOMsgTypeWarning, "Warning"},
	{kZTLogIOMsgTypeError, "Error"},
	{kZTLogIOMsgTypeFatalError, "FatalError"},
};

// A new source needs a row here: without one setSource ignores it and parseSource turns its name
// into 0.
const NameRow MsgSourceStrs[] = {
	{kZTLogIOMsgSourceUnknown, "Unknown"},
	{kZTLogIOMsgSourceUser, "User"},
	{kZTLogIOMsgSourceDriver, "Driver"},
	{kZTLogIOMsgSourceCLSerial, "CLSerial"},
	{kZTLogIOMsgSourceCxpReg, "CxpReg"},
	{kZTLogIOMsgSourceBufIn, "BufIn"},
	{kZTLogIOMsgSourceGenTL, "GenTL"},
};

// Each prefix includes its "=" and none is the start of another, so the order in which
// fromByteArray tests them does not matter.
const std::string PIDPrefix = "pid=";
const std::string TimestampSentPrefix = "timestampSent=";
const std::string TypePrefix = "type=";
const std::string SourcePrefix = "source=";
const std::string TitlePrefix = "title=";
const std::string ApplicationPrefix = "application=";
const std::string TextPrefix = "text=";
// The end token with its NUL.
const uint8_t EOFToken[2] = {';', 0};

// setType clears whatever lies above these bits (0x23 becomes 0x03), so a further type flag needs
// a wider mask as well as a table row.
constexpr uint32_t kTypeBits = 0x1F;
// Room the end token needs at the end of the longest message.
constexpr size_t kTokensMax = ZTLogIOMessageClass::ByteArrayLengthMax - 3;

void appendToken(ZTLogIOMessageClass::ByteArray &out, const std::string &prefix,
		 const std::string &value)
{
	out.insert(out.end(), prefix.begin(), prefix.end());
	out.insert(out.end(), value.begin(), value.end());
	out.push_back(0);
}

// Strings cut by the setters total at most 3072 bytes and cannot reach the limit, but
// fromByteArray applies no such cut, so a parsed record that is packed again can.
void packEOF(ZTLogIOMessageClass::ByteArray &out)
{
	size_t n = out.size();
	if (n <= kTokensMax) {
		out.insert(out.end(), EOFToken, EOFToken + sizeof EOFToken);
		return;
	}
	fprintf(stderr,
		"%s[%d]: Source Message size (%u) exceeds max size (%u). Stripping excess bytes.\n",
		"packEOF", 216, unsigned(n), unsigned(ZTLogIOMessageClass::ByteArrayLengthMax));
	// Cuts a longer message or pads one of 4093 or 4094 bytes to exactly 4095, then overwrites the
	// last three. At 4094 the final text byte is lost; at 4093 only a NUL is rewritten.
	out.resize(ZTLogIOMessageClass::ByteArrayLengthMax, 0);
	uint8_t *tail = out.data() + out.size() - 3;
	// This NUL ends the token that was cut; without it the ";" would read as part of that token
	// and the message would have no end.
	tail[0] = 0;
	tail[1] = ';';
	tail[2] = 0;
}

// Cuts input into its tokens up to the end token; what follows the end token's NUL goes
// to remainder.
std::vector<std::string> byteSplit(const ZTLogIOMessageClass::ByteArray &input,
				   ZTLogIOMessageClass::ByteArray &remainder)
{
	std::vector<std::string> tokens;
	// Filled apart from remainder and moved at the end, so input stays intact while it is read
	// even if the caller passes one array for both.
	ZTLogIOMessageClass::ByteArray rest;
	const uint8_t *begin = input.data();
	size_t n = input.size();
	size_t pos = 0;
	while (pos < n) {
		const void *nul = memchr(begin + pos, 0, n - pos);
		// Without a closing NUL the last token runs to the end of the input and is still taken.
		size_t end = nul ? size_t(static_cast<const uint8_t *>(nul) - begin) : n;
		if (end == pos) {
			fprintf(stderr, "%s[%d]: Sync Message contained an empty token.", "byteSplit", 265);
			pos = end + 1;
			continue;
		}
		std::string token(begin + pos, begin + end);
		// Only a token that is exactly ";" ends the message; a title of ";" arrives as "title=;"
		// and passes. For "pid=7", NUL, ";", NUL, "ti" the result is one token and a remainder of
		// "ti".
		if (token == ";") {
			if (end < n)
				rest.assign(input.begin() + ptrdiff_t(end) + 1, input.end());
			break;
		}
		tokens.push_back(std::move(token));
		pos = end + 1;
	}
	remainder = std::move(rest);
	return tokens;
}

template <typename T> T readNumber(const std::string &text)
{
	T value = 0;
	std::istringstream in(text);
	in >> value; // a failed read leaves 0, an overflow the type's limit
	return value;
}

bool startsWith(const std::string &token, const std::string &prefix)
{
	// compare shortens its range to the token's length, so a token shorter than the prefix just
	// compares unequal.
	return token.compare(0, prefix.size(), prefix) == 0;
}

// Reverses typeName: "Warning|Error" gives both bits or-ed together. A name outside the table adds
// nothing, and the names around it still count.
uint32_t parseType(const std::string &value)
{
	uint32_t type = 0;
	size_t pos = 0;
	for (;;) {
		size_t bar = value.find('|', pos);
		std::string part = value.substr(pos, bar == std::string::npos ? bar : bar - pos);
		for (const NameRow &row : MsgTypeStrs)
			if (part == row.name)
				type |= row.value;
		if (bar == std::string::npos)
			return type;
		pos = bar + 1;
	}
}

uint32_t parseSource(const std::string &value)
{
	for (const NameRow &row : MsgSourceStrs)
		if (value == row.name)
			return row.value;
	return 0;
}

} // namespace

ZTLogIOMessageClass::ZTLogIOMessageClass() : d(std::make_unique<PrivateData>()) {}

// Copies the fields, not the pointer, so the two records are independent afterwards. The source
// must not be a moved-from record, as its pointer is dereferenced.
ZTLogIOMessageClass::ZTLogIOMessageClass(const ZTLogIOMessageClass &other)
	: d(std::make_unique<PrivateData>(*other.d))
{
}

ZTLogIOMessageClass &ZTLogIOMessageClass::operator=(const ZTLogIOMessageClass &other)
{
	if (this != &other)
		d = std::make_unique<PrivateData>(*other.d);
	return *this;
}

// Defaulted here, not in the header, because destroying the unique_ptr needs the complete
// PrivateData.
ZTLogIOMessageClass::ZTLogIOMessageClass(ZTLogIOMessageClass &&other) noexcept = default;
ZTLogIOMessageClass &ZTLogIOMessageClass::operator=(ZTLogIOMessageClass &&other) noexcept = default;
ZTLogIOMessageClass::~ZTLogIOMessageClass() = default;

int64_t ZTLogIOMessageClass::timestampSent() const { return d->timestampSent; }
uint32_t ZTLogIOMessageClass::type() const { return d->type; }
uint32_t ZTLogIOMessageClass::source() const { return d->source; }
std::string ZTLogIOMessageClass::title() const { return d->title; }
std::string ZTLogIOMessageClass::text() const { return d->text; }
std::string ZTLogIOMessageClass::application() const { return d->application; }
uint64_t ZTLogIOMessageClass::pid() const { return d->pid; }

void ZTLogIOMessageClass::setType(_ZTLogIOMsgTypeEnum type)
{
	d->type = uint32_t(type) & kTypeBits;
}

void ZTLogIOMessageClass::setSource(_ZTLogIOMsgSourceEnum source)
{
	for (const NameRow &row : MsgSourceStrs)
		if (row.value == uint32_t(source))
			d->source = row.value;
}

void ZTLogIOMessageClass::setTitle(const std::string &title)
{
	d->title = title.substr(0, StringLengthMax);
}

void ZTLogIOMessageClass::setText(const std::string &text)
{
	d->text = text.substr(0, StringLengthMax);
}

void ZTLogIOMessageClass::setApplication(const std::string &application)
{
	size_t len = application.size();
	// The end of a path holds the file name, so the front is dropped: 1030 characters keep those
	// from index 6 on.
	d->application = len > StringLengthMax ? application.substr(len - StringLengthMax) : application;
}

std::string ZTLogIOMessageClass::typeName(uint32_t type)
{
	std::string names;
	for (const NameRow &row : MsgTypeStrs) {
		if (row.value == 0 || !(type & row.value))
			continue;
		if (!names.empty())
			names += '|';
		names += row.name;
	}
	// Relies on "Unknown" staying the table's first row.
	return names.empty() ? MsgTypeStrs[0].name : names;
}

std::string ZTLogIOMessageClass::sourceName(uint32_t source)
{
	for (const NameRow &row : MsgSourceStrs)
		if (row.value == source)
			return row.name;
	return std::string();
}

ZTLogIOMessageClass::ByteArray ZTLogIOMessageClass::toByteArray() const
{
	ByteArray out;
	out.reserve(256 + d->title.size() + d->text.size() + d->application.size());
	appendToken(out, PIDPrefix, std::to_string(d->pid));
	// The stamp goes into the bytes only; this record's own timestampSent is left as it was.
	int64_t now = int64_t(ZTclock::realtimeSeconds());
	appendToken(out, TimestampSentPrefix, std::to_string(now));
	appendToken(out, TypePrefix, typeName(d->type));
	appendToken(out, SourcePrefix, sourceName(d->source));
	appendToken(out, TitlePrefix, d->title);
	appendToken(out, ApplicationPrefix, d->application);
	// Text is packed last so that a cut in packEOF falls on it before the other fields.
	appendToken(out, TextPrefix, d->text);
	packEOF(out);
	return out;
}

bool ZTLogIOMessageClass::fromByteArray(const ByteArray &input, ByteArray &remainder)
{
	// Parsing fills a new set of fields, so a key missing from the input gets its default and not
	// this record's old value. When a key appears twice, the later token wins.
	PrivateData fresh;
	// Otherwise a message without a pid token would claim to come from the reading process.
	fresh.pid = 0;
	std::vector<std::string> tokens = byteSplit(input, remainder);
	for (const std::string &token : tokens) {
		if (startsWith(token, TimestampSentPrefix))
			fresh.timestampSent = readNumber<int64_t>(token.substr(TimestampSentPrefix.size()));
		else if (startsWith(token, TypePrefix))
			fresh.type = parseType(token.substr(TypePrefix.size()));
		else if (startsWith(token, SourcePrefix))
			fresh.source = parseSource(token.substr(SourcePrefix.size()));
		else if (startsWith(token, TitlePrefix))
			fresh.title = token.substr(TitlePrefix.size());
		else if (startsWith(token, TextPrefix))
			fresh.text = token.substr(TextPrefix.size());
		else if (startsWith(token, ApplicationPrefix))
			fresh.application = token.substr(ApplicationPrefix.size());
		else if (startsWith(token, PIDPrefix))
			fresh.pid = readNumber<uint64_t>(token.substr(PIDPrefix.size()));
		else
			fprintf(stderr, "%s[%d]: Sync Message has deformed token: \"%s\"\n", "fromByteArray",
				337, token.c_str());
	}
	// A moved-from record has no fields object and gets a new one here.
	if (d)
		*d = std::move(fresh);
	else
		d = std::make_unique<PrivateData>(std::move(fresh));
	return true;
}

bool ZTLogIOMessageClass::containsMessageArray(const ByteArray &bytes)
{
	// The leading NUL makes the ";" a token of its own: text that ends in ";" has a letter or "="
	// before it and does not match.
	static const uint8_t end[3] = {0, ';', 0};
	return std::search(bytes.begin(), bytes.end(), end, end + 3) != bytes.end();
}

std::string ZTLogIOMessageLine(const ZTLogIOMessageClass &message)
{
	// The dash stays when the message has no send time or the time cannot be converted.
	char when[32] = "-";
	time_t sent = time_t(message.timestampSent());
	struct tm local;
	if (sent != 0 && localtime_r(&sent, &local))
		strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);

	// Control characters are shown escaped so that a message stays on its line.
	auto visible = [](const std::string &s) {
		std::string out;
		// Read as unsigned so that bytes from 0x80 up, as in UTF-8 text, are not taken for
		// negative control values and pass unchanged.
		for (unsigned char c : s) {
			if (c == '\n')
				out += "\\n";
			else if (c == '\t')
				out += "\\t";
			else if (c < 0x20 || c == 0x7F) {
				char hex[8];
				snprintf(hex, sizeof hex, "\\x%02X", c);
				// An escape byte comes out as the four characters \x1B, so a message cannot drive
				// the terminal it is shown on.
				out += hex;
			} else
				out += char(c);
		}
		return out;
	};

	std::string source = ZTLogIOMessageClass::sourceName(message.source());
	std::ostringstream line;
	line << when << " pid " << message.pid() << ' ' << ZTLogIOMessageClass::typeName(message.type())
	     << ' ' << (source.empty() ? "?" : source) << " [" << visible(message.title()) << "] "
	     << visible(message.text());
	return line.str();
}
