// The trace formatter makes what snprintf makes, and formats the common forms itself.
#include "board/core/ZTtraceFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// Both texts, and whether the formatter's own conversions made it.
template <typename... tArgs>
void expectSnprintf(bool own, const char *format, tArgs... args)
{
	char mine[64], theirs[64];
	std::memset(mine, 'x', sizeof mine);
	std::memset(theirs, 'x', sizeof theirs);
	const int length = ZTtraceFormat(mine, sizeof mine, format, args...);
	const int expected = sizeof...(tArgs) == 0 ? std::snprintf(theirs, sizeof theirs, "%s", format)
	                                           : std::snprintf(theirs, sizeof theirs, format, args...);
	EXPECT_EQ(length, expected) << format;
	EXPECT_STREQ(mine, theirs) << format;
	if constexpr (sizeof...(tArgs) > 0) {
		const tZTtraceArg list[] = {ZTtraceArg(args)...};
		char probe[64];
		EXPECT_EQ(ZTtraceFormatArgs(probe, sizeof probe, format, list, sizeof...(tArgs)) >= 0, own)
		    << format;
	}
}

enum tColour { kRed = 3 };

TEST(TraceFormat, MakesWhatSnprintfMakes)
{
	expectSnprintf(true, "cZTVFGDMAQ2::AqStartPrivate: entry for %d", 16);
	expectSnprintf(true, "%d %d %i", -2147483647 - 1, 0, -5);
	expectSnprintf(true, "0x%08X/0x%08x to CON%d", 0xDEADBEEFu, 0x1Au, 7u);
	expectSnprintf(true, "%u %d", 0xFFFFFFFFu, 0xFFFFFFFFu); // an unsigned passed to %d
	expectSnprintf(true, "%x", -1);
	expectSnprintf(true, "[%5d|%-5d|%05d|%-05d|%3d]", -42, -42, -42, 42, 123456);
	expectSnprintf(true, "%llu %lld %lx %ld", uint64_t(~0ull), int64_t(-9), int64_t(-1), 42l);
	expectSnprintf(true, "%s/'%6s'/'%-6s' 100%%", "out", "ab", "cd");
	expectSnprintf(true, "%d %d %d", true, char(-1), short(-300));
	expectSnprintf(true, "%d", kRed);
	expectSnprintf(true, "trailing value unused %d", 1, 2);
	// Forms left to snprintf, with the same text.
	expectSnprintf(false, "%.2f", 1.25);
	expectSnprintf(false, "%p", static_cast<void *>(nullptr));
	expectSnprintf(false, "%+d % d %#x", 5, 5, 5);
	expectSnprintf(false, "%.3s %c", "abcdef", 'q');
	expectSnprintf(false, "%zu %hd", size_t(3), 4);
	expectSnprintf(false, "%05s", "ab");
	expectSnprintf(false, "text %s", static_cast<const char *>(nullptr));
	// A text that does not fit is cut as snprintf cuts it.
	expectSnprintf(false, "%s and more", "a text of some seventy characters, long enough to be cut off here");
	// Without values a format is copied as it is, its % signs too.
	expectSnprintf(false, "no values, 100% %d kept");
	expectSnprintf(false, std::string(80, 'y').c_str());
}

TEST(TraceFormat, EndsWithinTheBuffer)
{
	char out[8];
	EXPECT_EQ(ZTtraceFormat(out, sizeof out, "%d-%d", 1234, 5678), 9);
	EXPECT_STREQ(out, "1234-56");
	// Unfinished forms, a size that does not match the value, a value missing: declined
	// (snprintf would read what was never passed).
	const tZTtraceArg one = ZTtraceArg(1);
	for (const char *format : {"%", "%-", "%05", "%l", "%lll", "%ld", "%d %d"})
		EXPECT_EQ(ZTtraceFormatArgs(out, sizeof out, format, &one, 1), -1) << format;
}

} // namespace
