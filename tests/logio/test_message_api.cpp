// The C entries over message records: argument codes and the string getters' buffer rule.
#include "ZTLogIOMessageApi.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// Covers the C entries over a message record, which ZTLogIOMakeMessage creates and
// ZTLogIOFreeMessage must release. A null record answers -10002, any other refused null -10001,
// and success is 0. The string getters use size both ways: the capacity goes in, and the length
// needed for the whole string with its NUL comes out.
TEST(MessageApi, AnswersTheNullCodes)
{
	_ZTLogIOMessage *m = nullptr;
	ASSERT_EQ(ZTLogIOMakeMessage(&m), 0);
	int64_t stamp;
	uint32_t u32;
	uint64_t u64;
	size_t size = 0;

	EXPECT_EQ(ZTLogIOMakeMessage(nullptr), -10001);
	EXPECT_EQ(ZTLogIOFreeMessage(nullptr), -10002);
	EXPECT_EQ(ZTLogIOSetMsgType(nullptr, 1), -10002);
	EXPECT_EQ(ZTLogIOSetMsgSource(nullptr, 1), -10002);
	EXPECT_EQ(ZTLogIOSetMsgTitle(nullptr, "x"), -10002);
	EXPECT_EQ(ZTLogIOSetMsgTitle(m, nullptr), -10001);
	EXPECT_EQ(ZTLogIOSetMsgText(nullptr, "x"), -10002);
	EXPECT_EQ(ZTLogIOSetMsgText(m, nullptr), -10001);
	EXPECT_EQ(ZTLogIOSetMsgApp(nullptr, "x"), -10002);
	EXPECT_EQ(ZTLogIOSetMsgApp(m, nullptr), -10001);
	EXPECT_EQ(ZTLogIOGetMsgTimestampSent(nullptr, &stamp), -10002);
	EXPECT_EQ(ZTLogIOGetMsgTimestampSent(m, nullptr), -10001);
	EXPECT_EQ(ZTLogIOGetMsgType(nullptr, &u32), -10002);
	EXPECT_EQ(ZTLogIOGetMsgType(m, nullptr), -10001);
	EXPECT_EQ(ZTLogIOGetMsgSource(nullptr, &u32), -10002);
	EXPECT_EQ(ZTLogIOGetMsgSource(m, nullptr), -10001);
	EXPECT_EQ(ZTLogIOGetMsgPID(nullptr, &u64), -10002);
	EXPECT_EQ(ZTLogIOGetMsgPID(m, nullptr), -10001);
	// A null buffer is allowed, as it asks for the size alone; the title, text and application
	// getters refuse a null record or a null size.
	EXPECT_EQ(ZTLogIOGetMsgTitle(nullptr, nullptr, &size), -10002);
	EXPECT_EQ(ZTLogIOGetMsgTitle(m, nullptr, nullptr), -10001);
	EXPECT_EQ(ZTLogIOGetMsgText(nullptr, nullptr, &size), -10002);
	EXPECT_EQ(ZTLogIOGetMsgText(m, nullptr, nullptr), -10001);
	EXPECT_EQ(ZTLogIOGetMsgApp(nullptr, nullptr, &size), -10002);
	EXPECT_EQ(ZTLogIOGetMsgApp(m, nullptr, nullptr), -10001);
	EXPECT_EQ(ZTLogIOFreeMessage(m), 0);
}

TEST(MessageApi, SettersAndGettersReachTheRecord)
{
	_ZTLogIOMessage *m = nullptr;
	ASSERT_EQ(ZTLogIOMakeMessage(&m), 0);
	EXPECT_EQ(ZTLogIOSetMsgType(m, 0x3C), 0);
	EXPECT_EQ(ZTLogIOSetMsgSource(m, 5), 0);
	EXPECT_EQ(ZTLogIOSetMsgSource(m, 99), 0); // ignored, still success
	EXPECT_EQ(ZTLogIOSetMsgText(m, "body"), 0);
	EXPECT_EQ(ZTLogIOSetMsgApp(m, "/bin/app"), 0);

	int64_t stamp = -1;
	uint32_t type = 0, source = 0;
	uint64_t pid = 0;
	EXPECT_EQ(ZTLogIOGetMsgTimestampSent(m, &stamp), 0);
	// Making and filling a record does not stamp it.
	EXPECT_EQ(stamp, 0);
	EXPECT_EQ(ZTLogIOGetMsgType(m, &type), 0);
	// Only the five low bits are kept: 0x3C & 0x1F = 0x1C.
	EXPECT_EQ(type, 0x1Cu);
	EXPECT_EQ(ZTLogIOGetMsgSource(m, &source), 0);
	EXPECT_EQ(source, 5u);
	EXPECT_EQ(ZTLogIOGetMsgPID(m, &pid), 0);
	EXPECT_EQ(pid, uint64_t(getpid()));

	char buf[16];
	size_t size = sizeof buf;
	EXPECT_EQ(ZTLogIOGetMsgText(m, buf, &size), 0);
	EXPECT_STREQ(buf, "body");
	EXPECT_EQ(size, 5u);
	// Size now holds 5 from the call before. Without the reset the getter would take that as its
	// capacity and cut the path to "/bin".
	size = sizeof buf;
	EXPECT_EQ(ZTLogIOGetMsgApp(m, buf, &size), 0);
	EXPECT_STREQ(buf, "/bin/app");
	EXPECT_EQ(size, 9u);
	EXPECT_EQ(ZTLogIOFreeMessage(m), 0);
}

TEST(MessageApi, StringGetterCutsToTheCapacityAndReportsTheNeed)
{
	_ZTLogIOMessage *m = nullptr;
	ASSERT_EQ(ZTLogIOMakeMessage(&m), 0);
	ASSERT_EQ(ZTLogIOSetMsgTitle(m, "abcdef"), 0);

	// The expected strings contain NULs, so their length is given separately. With capacity 4 the
	// getter writes "abc" and a NUL and leaves the other five bytes alone; with capacity 0 it
	// writes nothing, not even a NUL.
	struct Case {
		size_t capacity;
		bool withBuffer;
		const char *expected; // buffer after the call, up to the capacity
		size_t expectedLen;
	} cases[] = {
		{4, true, "abc\0#####", 9},
		{1, true, "\0########", 9},
		{6, true, "abcde\0###", 9},
		{7, true, "abcdef\0##", 9},
		{9, true, "abcdef\0#\0", 9}, // the buffer's last byte is set to 0 as well
		{0, true, "#########", 9},
		{8, false, nullptr, 0},
	};
	for (const Case &c : cases) {
		// Nine bytes match the largest capacity passed with a buffer, and the '#' fill shows which
		// bytes the getter touched.
		char buf[9];
		memset(buf, '#', sizeof buf);
		// Set anew for each case because the getter overwrites it.
		size_t size = c.capacity;
		EXPECT_EQ(ZTLogIOGetMsgTitle(m, c.withBuffer ? buf : nullptr, &size), 0);
		// Six letters and the NUL, whatever the capacity and even without a buffer.
		EXPECT_EQ(size, 7u) << c.capacity;
		if (c.expected) {
			EXPECT_EQ(std::string(buf, sizeof buf), std::string(c.expected, c.expectedLen))
				<< c.capacity;
		}
	}
	EXPECT_EQ(ZTLogIOFreeMessage(m), 0);
}

} // namespace
