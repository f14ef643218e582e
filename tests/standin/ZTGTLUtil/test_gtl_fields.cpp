// The typed-node fields: layouts, the two-step sizes, value texts, checks and access rules.
#include "ZTGTLFixture.h"

namespace
{

// The argument's type sets the length, so the casts in the tables matter: bytesOf(int64_t(640)) is
// 8 bytes, while a plain 640 would give the 4 of an int and match no 8-byte field. The bytes are
// copied as they lie in memory, in the host's byte order, so T has to be a plain value without
// pointers or padding.
template <typename T> std::string bytesOf(T v)
{
	return std::string(reinterpret_cast<const char *>(&v), sizeof v);
}

// The NUL stays inside the string and counts in a comparison: text("640") is 4 bytes, and text("")
// is one byte, which differs from an empty string.
std::string text(const char *t)
{
	return std::string(t, strlen(t) + 1);
}

// A name list as the block format gives it: u64 offsets ended by 0, then the names.
std::string nameList(std::vector<std::string> names)
{
	std::string strings, table;
	// The first name lies behind the whole table, which has one 8-byte offset for each name and
	// one for the ending 0. Offsets count from the start of the block. For Mono8, Mono10 and
	// Mono12 the table takes 4 * 8 = 32 bytes, so the offsets are 32, 38 and 45 and the block is
	// 52 bytes long.
	const uint64_t start = (names.size() + 1) * 8;
	for (const std::string &n : names) {
		// The offset is taken before the name is appended. In the other order each entry would
		// point at the end of its own name.
		table += bytesOf(uint64_t(start + strings.size()));
		strings += n + '\0';
	}
	// An empty list still gives 8 bytes, the ending 0 alone.
	return table + bytesOf(uint64_t(0)) + strings;
}

} // namespace

// Integer nodes appear with four access modes, RW, RO, NI and WO, to show that type, access,
// visibility and the texts can be read even where the value cannot.
TEST_F(cGtlTest, AttributesOfEveryKind)
{
	struct {
		const char *node;
		uint32_t type, access, visibility;
		const char *displayName, *toolTip;
	} rows[] = {
	    {"Root", ZTGTL_NODE_TYPE_CATEGORY, ZTGTL_ACCESS_RO, 0, "Root", ""},
	    {"ImageFormat", ZTGTL_NODE_TYPE_CATEGORY, ZTGTL_ACCESS_RO, 0, "Image Format", ""},
	    {"Width", ZTGTL_NODE_TYPE_INTEGER, ZTGTL_ACCESS_RW, 1, "Width",
	     "Width of the image in pixels."},
	    {"SensorWidth", ZTGTL_NODE_TYPE_INTEGER, ZTGTL_ACCESS_RO, 0, "SensorWidth", ""},
	    {"PixelFormat", ZTGTL_NODE_TYPE_ENUMERATION, ZTGTL_ACCESS_RW, 0, "PixelFormat", ""},
	    {"PixelFormat_Mono8", ZTGTL_NODE_TYPE_ENUMENTRY, ZTGTL_ACCESS_RO, 0,
	     "PixelFormat_Mono8", ""},
	    {"PixelFormat_Mono12", ZTGTL_NODE_TYPE_ENUMENTRY, ZTGTL_ACCESS_NA, 0,
	     "PixelFormat_Mono12", ""},
	    {"ReverseX", ZTGTL_NODE_TYPE_BOOLEAN, ZTGTL_ACCESS_RW, 0, "ReverseX", ""},
	    {"LUTData", ZTGTL_NODE_TYPE_REGISTER, ZTGTL_ACCESS_RW, 0, "LUTData", ""},
	    {"AcquisitionStart", ZTGTL_NODE_TYPE_COMMAND, ZTGTL_ACCESS_WO, 0, "AcquisitionStart",
	     ""},
	    {"ExposureTime", ZTGTL_NODE_TYPE_FLOAT, ZTGTL_ACCESS_RW, 0, "ExposureTime", ""},
	    {"DeviceVendorName", ZTGTL_NODE_TYPE_STRING, ZTGTL_ACCESS_RO, 0, "DeviceVendorName",
	     ""},
	    {"GainRaw", ZTGTL_NODE_TYPE_INTEGER, ZTGTL_ACCESS_NI, 0, "GainRaw", ""},
	    {"SecretKey", ZTGTL_NODE_TYPE_INTEGER, ZTGTL_ACCESS_WO, 0, "SecretKey", ""},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.node);
		ZTGTLNode node = openNode(dev, r.node);
		// None of these starts at a value a row expects for the visibility, which is 0 or 1.
		// Started at 0, a read that reported success without storing anything would pass unseen.
		uint32_t type = 99, access = 99, visibility = 99;
		EXPECT_EQ(read(node, ZTGTL_NODE_TYPE, type), ZTGTL_SUCCESS);
		EXPECT_EQ(read(node, ZTGTL_NODE_ACCESS, access), ZTGTL_SUCCESS);
		EXPECT_EQ(read(node, ZTGTL_NODE_VISIBILITY, visibility), ZTGTL_SUCCESS);
		EXPECT_EQ(type, r.type);
		EXPECT_EQ(access, r.access);
		EXPECT_EQ(visibility, r.visibility);
		EXPECT_EQ(readText(node, ZTGTL_NODE_NAME), r.node);
		EXPECT_EQ(readText(node, ZTGTL_NODE_DISPLAY_NAME), r.displayName);
		EXPECT_EQ(readText(node, ZTGTL_NODE_TOOL_TIP), r.toolTip);
		// Attributes are the node's, whatever its access mode; none can be written.
		EXPECT_EQ(write(node, ZTGTL_NODE_ACCESS, uint32_t(ZTGTL_ACCESS_RW)),
		          ZTGTL_ERR_ACCESS);
		EXPECT_EQ(writeText(node, ZTGTL_NODE_DISPLAY_NAME, "x"), ZTGTL_ERR_ACCESS);
	}
	// Width has both a tool tip and a description, with different texts, so a read that mixed up
	// the two fields would fail here or in the loop.
	EXPECT_EQ(readText(openNode(dev, "Width"), ZTGTL_NODE_DESCRIPTION),
	          "Width of the image the camera sends, in pixels.");
}

// Every field each kind holds, as a read gives it out; fields it does not hold are refused.
TEST_F(cGtlTest, FieldsOfEveryKind)
{
	// For a refused read readBlock answers a question mark and the status number instead of the
	// field's bytes. One table can so hold contents and refusals, and a row fails if the read is
	// refused for another reason.
	const std::string notHeld = "?" + std::to_string(ZTGTL_ERR_FIELD);
	struct {
		const char *node;
		uint32_t field;
		// The whole block is compared, length included, which pins the width of each value: 1 byte
		// for a boolean, 8 for an integer, a float or a count. A row given as a bare literal, as
		// LUTData's value is, must hold no zero byte, because the conversion to a string stops
		// there.
		std::string bytes;
	} rows[] = {
	    {"Width", ZTGTL_NODE_VALUE, bytesOf(int64_t(640))},
	    {"Width", ZTGTL_NODE_MIN, bytesOf(int64_t(16))},
	    {"Width", ZTGTL_NODE_MAX, bytesOf(int64_t(4096))},
	    {"Width", ZTGTL_NODE_INC, bytesOf(int64_t(16))},
	    {"Width", ZTGTL_NODE_VALUE_STR, text("640")},
	    {"SensorWidth", ZTGTL_NODE_MIN, bytesOf(INT64_MIN)},
	    {"SensorWidth", ZTGTL_NODE_MAX, bytesOf(INT64_MAX)},
	    {"SensorWidth", ZTGTL_NODE_INC, bytesOf(int64_t(1))},
	    {"ExposureTime", ZTGTL_NODE_VALUE, bytesOf(10000.0)},
	    {"ExposureTime", ZTGTL_NODE_MIN, bytesOf(10.0)},
	    {"ExposureTime", ZTGTL_NODE_MAX, bytesOf(1e6)},
	    {"ExposureTime", ZTGTL_NODE_INC, bytesOf(0.5)},
	    {"ExposureTime", ZTGTL_NODE_VALUE_STR, text("10000")},
	    {"ReverseX", ZTGTL_NODE_VALUE, bytesOf(uint8_t(0))},
	    {"ReverseX", ZTGTL_NODE_VALUE_STR, text("0")},
	    {"AcquisitionStop", ZTGTL_NODE_VALUE, bytesOf(int64_t(0))},
	    {"AcquisitionStop", ZTGTL_NODE_VALUE_STR, text("0")},
	    {"DeviceVendorName", ZTGTL_NODE_VALUE, text("Zentrel")},
	    {"DeviceVendorName", ZTGTL_NODE_VALUE_STR, text("Zentrel")},
	    {"DeviceVendorName", ZTGTL_NODE_MAX_LENGTH, bytesOf(int64_t(255))},
	    {"DeviceUserID", ZTGTL_NODE_VALUE_STR, text("")},
	    {"DeviceUserID", ZTGTL_NODE_MAX_LENGTH, bytesOf(int64_t(16))},
	    {"LUTData", ZTGTL_NODE_VALUE, "\x0a\x0b\x0c\x0d"},
	    {"LUTData", ZTGTL_NODE_VALUE_STR, text("0a0b0c0d")},
	    {"LUTData", ZTGTL_NODE_ADDRESS, bytesOf(int64_t(0x10000))},
	    {"LUTData", ZTGTL_NODE_LENGTH, bytesOf(int64_t(4))},
	    {"Root", ZTGTL_NODE_FEATURE_COUNT, bytesOf(uint64_t(3))},
	    {"Root", ZTGTL_NODE_FEATURE_NAMES,
	     nameList({"ImageFormat", "Acquisition", "DeviceVendorName"})},
	    {"PixelFormat", ZTGTL_NODE_VALUE, bytesOf(int64_t(0x01080001))},
	    {"PixelFormat", ZTGTL_NODE_VALUE_STR, text("Mono8")},
	    {"PixelFormat", ZTGTL_NODE_ENTRY_COUNT, bytesOf(uint64_t(3))},
	    {"PixelFormat", ZTGTL_NODE_ENTRY_NAMES,
	     nameList({"PixelFormat_Mono8", "PixelFormat_Mono10", "PixelFormat_Mono12"})},
	    {"PixelFormat", ZTGTL_NODE_ENTRY_SYMBOLICS, nameList({"Mono8", "Mono10", "Mono12"})},
	    {"PixelFormat", ZTGTL_NODE_ENTRY_VALUES,
	     bytesOf(int64_t(0x01080001)) + bytesOf(int64_t(0x01100003)) +
	         bytesOf(int64_t(0x01100005))},
	    {"PixelFormat", ZTGTL_NODE_ENTRY_NAME, text("PixelFormat_Mono8")},
	    {"PixelFormat", ZTGTL_NODE_SYMBOLIC, text("Mono8")},
	    {"PixelFormat_Mono10", ZTGTL_NODE_VALUE, bytesOf(int64_t(0x01100003))},
	    {"PixelFormat_Mono10", ZTGTL_NODE_VALUE_STR, text("Mono10")},
	    {"PixelFormat_Mono10", ZTGTL_NODE_SYMBOLIC, text("Mono10")},
	    // Not held by the kind.
	    {"Root", ZTGTL_NODE_VALUE, notHeld},
	    {"Root", ZTGTL_NODE_VALUE_STR, notHeld},
	    {"Width", ZTGTL_NODE_ENTRY_COUNT, notHeld},
	    {"ReverseX", ZTGTL_NODE_MIN, notHeld},
	    {"ExposureTime", ZTGTL_NODE_ADDRESS, notHeld},
	    {"PixelFormat_Mono10", ZTGTL_NODE_ENTRY_NAMES, notHeld},
	    {"Root", ZTGTL_NODE_ENTRY_VALUES, notHeld},
	    {"Width", ZTGTL_NODE_IGNORE_CACHE, notHeld},
	    {"Width", 4110, notHeld},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(std::string(r.node) + " field " + std::to_string(r.field));
		// Several rows name the same node. Opening it again answers the handle that is already
		// open, so the rows read through one handle per node.
		EXPECT_EQ(readBlock(openNode(dev, r.node), r.field), r.bytes);
	}
}

// NULL buffer: the bytes needed; one byte short: refused with that size and the buffer left;
// a larger buffer: the field and its size.
TEST_F(cGtlTest, EveryReadTakesTheTwoStepSizes)
{
	// No contents are listed here. The expected block comes from readBlock, so this test is about
	// sizes and buffers, and FieldsOfEveryKind is what checks the bytes themselves.
	struct {
		const char *node;
		uint32_t field;
	} rows[] = {
	    {"Width", ZTGTL_NODE_NAME},
	    {"ImageFormat", ZTGTL_NODE_DISPLAY_NAME},
	    {"Width", ZTGTL_NODE_TOOL_TIP},
	    {"Width", ZTGTL_NODE_DESCRIPTION},
	    {"Width", ZTGTL_NODE_VALUE_STR},
	    {"Width", ZTGTL_NODE_VALUE},
	    {"Width", ZTGTL_NODE_TYPE},
	    {"ReverseX", ZTGTL_NODE_VALUE},
	    {"ExposureTime", ZTGTL_NODE_VALUE_STR},
	    {"DeviceVendorName", ZTGTL_NODE_VALUE},
	    {"LUTData", ZTGTL_NODE_VALUE},
	    {"LUTData", ZTGTL_NODE_VALUE_STR},
	    {"Root", ZTGTL_NODE_FEATURE_NAMES},
	    {"PixelFormat", ZTGTL_NODE_ENTRY_NAMES},
	    {"PixelFormat", ZTGTL_NODE_ENTRY_SYMBOLICS},
	    {"PixelFormat", ZTGTL_NODE_ENTRY_VALUES},
	    {"PixelFormat", ZTGTL_NODE_ENTRY_NAME},
	    {"PixelFormat", ZTGTL_NODE_SYMBOLIC},
	    {"PixelFormat_Mono10", ZTGTL_NODE_SYMBOLIC},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(std::string(r.node) + " field " + std::to_string(r.field));
		ZTGTLNode node = openNode(dev, r.node);
		const std::string whole = readBlock(node, r.field);
		// Going on after a refusal would take the length of the error text for the size of the
		// field.
		ASSERT_NE(whole.substr(0, 1), "?");
		// With a NULL buffer the size passed in is no limit. The odd start value shows that it is
		// replaced by the size needed.
		ZTGTLUtilU64 size = 12345;
		ASSERT_EQ(ZTGTLNodeRead(node, r.field, nullptr, &size), ZTGTL_SUCCESS);
		EXPECT_EQ(size, whole.size());

		// The 8 spare bytes and the fill pattern make a stray write visible, inside the field or
		// just behind it. For Width's value the buffer is 16 bytes, the size offered is 7 and the
		// size answered is 8.
		std::string buffer(whole.size() + 8, '\x55');
		size = whole.size() - 1;
		EXPECT_EQ(ZTGTLNodeRead(node, r.field, buffer.data(), &size), ZTGTL_ERR_TOO_SMALL);
		EXPECT_EQ(size, whole.size());
		EXPECT_EQ(buffer, std::string(whole.size() + 8, '\x55'));

		// The size goes in as the room there is and comes back as the bytes used: for Width's
		// value text, 12 goes in and 4 comes back.
		size = buffer.size();
		EXPECT_EQ(ZTGTLNodeRead(node, r.field, buffer.data(), &size), ZTGTL_SUCCESS);
		EXPECT_EQ(size, whole.size());
		EXPECT_EQ(buffer.substr(0, size), whole);
		EXPECT_EQ(ZTGTLNodeRead(node, r.field, buffer.data(), nullptr), ZTGTL_ERR_ARGUMENT);
	}
}

// A value text written, with and without its NUL, and what VALUE_STR reads back after it.
TEST_F(cGtlTest, ValueTextsOfEveryKind)
{
	// Width runs from 16 to 4096 in steps of 16, counted from the minimum: 1000 is refused because
	// (1000 - 16) / 16 is 61.5. ExposureTime starts at 10 with steps of 0.5, so 250.5 is step 481,
	// while 250.25 falls between two steps. DeviceUserID holds 16 characters without the NUL, so
	// the 16-character text passes in both forms and the one of 17 does not.
	struct {
		const char *node;
		const char *written;
		// A text that is no value of the kind gives ERR_ARGUMENT, even one with too many digits
		// for 64 bits. A text that can be read but is not allowed, by bounds, step, length or an
		// unknown symbolic, gives ERR_RANGE.
		ZTGTLUtilStatus status;
		// After a refusal this is the value the tree starts with. For a command it is the number
		// of executions, so "0" is accepted but leaves the count at 0.
		const char *after;
	} rows[] = {
	    {"Width", "1024", ZTGTL_SUCCESS, "1024"},
	    {"Width", "0x20", ZTGTL_SUCCESS, "32"},
	    {"Width", "1000", ZTGTL_ERR_RANGE, "640"}, // off the increment
	    {"Width", "8192", ZTGTL_ERR_RANGE, "640"},
	    {"Width", "0", ZTGTL_ERR_RANGE, "640"},
	    {"Width", "12a", ZTGTL_ERR_ARGUMENT, "640"},
	    {"Width", " 64", ZTGTL_ERR_ARGUMENT, "640"},
	    {"Width", "99999999999999999999", ZTGTL_ERR_ARGUMENT, "640"},
	    {"Width", "", ZTGTL_ERR_ARGUMENT, "640"},
	    {"TLParamsLocked", "1", ZTGTL_SUCCESS, "1"},
	    {"TLParamsLocked", "-1", ZTGTL_ERR_RANGE, "0"},
	    {"ReverseX", "1", ZTGTL_SUCCESS, "1"},
	    {"ReverseX", "TRUE", ZTGTL_SUCCESS, "1"},
	    {"ReverseX", "false", ZTGTL_SUCCESS, "0"},
	    {"ReverseX", "2", ZTGTL_ERR_ARGUMENT, "0"},
	    {"AcquisitionStop", "1", ZTGTL_SUCCESS, "1"}, // executes
	    {"AcquisitionStop", "0", ZTGTL_SUCCESS, "0"},
	    {"AcquisitionStop", "go", ZTGTL_ERR_ARGUMENT, "0"},
	    {"ExposureTime", "250.5", ZTGTL_SUCCESS, "250.5"},
	    {"ExposureTime", "1e3", ZTGTL_SUCCESS, "1000"},
	    {"ExposureTime", "1e6", ZTGTL_SUCCESS, "1000000"},
	    {"ExposureTime", "250.25", ZTGTL_ERR_RANGE, "10000"},
	    {"ExposureTime", "5", ZTGTL_ERR_RANGE, "10000"},
	    {"ExposureTime", "nan", ZTGTL_ERR_ARGUMENT, "10000"},
	    {"ExposureTime", "inf", ZTGTL_ERR_ARGUMENT, "10000"},
	    {"DeviceUserID", "cam-7", ZTGTL_SUCCESS, "cam-7"},
	    {"DeviceUserID", "0123456789abcdef", ZTGTL_SUCCESS, "0123456789abcdef"},
	    {"DeviceUserID", "0123456789abcdefg", ZTGTL_ERR_RANGE, ""},
	    {"LUTData", "01020304", ZTGTL_SUCCESS, "01020304"},
	    {"LUTData", "0xA0B0C0D0", ZTGTL_SUCCESS, "a0b0c0d0"},
	    {"LUTData", "0102", ZTGTL_ERR_ARGUMENT, "0a0b0c0d"},
	    {"LUTData", "0102030g", ZTGTL_ERR_ARGUMENT, "0a0b0c0d"},
	    {"PixelFormat", "Mono10", ZTGTL_SUCCESS, "Mono10"},
	    {"PixelFormat", "Mono12", ZTGTL_ERR_ACCESS, "Mono8"}, // its entry is NA
	    {"PixelFormat", "Mono16", ZTGTL_ERR_RANGE, "Mono8"},
	    {"PixelFormat", "PixelFormat_Mono10", ZTGTL_ERR_RANGE, "Mono8"}, // a name, no symbolic
	};
	// Both passes share one table, because a closing NUL is not part of the value: it must change
	// neither the status nor what is read back.
	for (bool withNul : {false, true}) {
		for (const auto &r : rows) {
			SCOPED_TRACE(std::string(r.node) + " <- '" + r.written + "'" +
			             (withNul ? " with NUL" : ""));
			// The reset forgets values only for boards without an open device. That is why each
			// row opens its own device on h1 and closes it at the end, and leaves dev, open on
			// another board, alone. Without a fresh start the 1024 of the first row would still be
			// there where the third expects 640.
			ASSERT_EQ(ZTGTestReset(), 0);
			ZTGTLDev d = openDevice(h1);
			ZTGTLNode node = openNode(d, r.node);
			const std::string written =
			    withNul ? text(r.written) : std::string(r.written);
			EXPECT_EQ(writeText(node, ZTGTL_NODE_VALUE_STR, written), r.status);
			EXPECT_EQ(readText(node, ZTGTL_NODE_VALUE_STR), r.after);
			ASSERT_EQ(ZTGTLDevClose(d), ZTGTL_SUCCESS);
		}
	}
}

// A binary write must have exactly the size of the field; nothing is widened or cut to fit. Each
// group ends by reading the value back, to show that the refused writes after the good one left it
// as it was.
TEST_F(cGtlTest, ValuesInTheirBinaryLayout)
{
	ZTGTLNode width = openNode(dev, "Width");
	EXPECT_EQ(write(width, ZTGTL_NODE_VALUE, int64_t(2048)), ZTGTL_SUCCESS);
	// 64 is within the bounds and on the increment, so only its 4 bytes can be the reason for the
	// refusal.
	EXPECT_EQ(write(width, ZTGTL_NODE_VALUE, int32_t(64)), ZTGTL_ERR_ARGUMENT);
	// One below the 2048 just stored, which is step 127 from the minimum of 16; 2047 is on no
	// step.
	EXPECT_EQ(write(width, ZTGTL_NODE_VALUE, int64_t(2047)), ZTGTL_ERR_RANGE);
	EXPECT_EQ(ZTGTLNodeWrite(width, ZTGTL_NODE_VALUE, nullptr, 8), ZTGTL_ERR_ARGUMENT);
	EXPECT_EQ(readText(width, ZTGTL_NODE_VALUE_STR), "2048");

	ZTGTLNode reverse = openNode(dev, "ReverseX");
	EXPECT_EQ(write(reverse, ZTGTL_NODE_VALUE, uint8_t(1)), ZTGTL_SUCCESS);
	// The opposite mistake to the integer's: 8 bytes for a field of one. The 0 it carries would
	// show in the read below if it were taken.
	EXPECT_EQ(write(reverse, ZTGTL_NODE_VALUE, int64_t(0)), ZTGTL_ERR_ARGUMENT);
	uint8_t on = 0;
	EXPECT_EQ(read(reverse, ZTGTL_NODE_VALUE, on), ZTGTL_SUCCESS);
	EXPECT_EQ(on, 1);

	ZTGTLNode exposure = openNode(dev, "ExposureTime");
	EXPECT_EQ(write(exposure, ZTGTL_NODE_VALUE, 20.5), ZTGTL_SUCCESS);
	EXPECT_EQ(write(exposure, ZTGTL_NODE_VALUE, 2e6), ZTGTL_ERR_RANGE);
	EXPECT_EQ(readText(exposure, ZTGTL_NODE_VALUE_STR), "20.5");

	ZTGTLNode lut = openNode(dev, "LUTData");
	EXPECT_EQ(ZTGTLNodeWrite(lut, ZTGTL_NODE_VALUE, "\x01\x02\x03\x04", 4), ZTGTL_SUCCESS);
	EXPECT_EQ(ZTGTLNodeWrite(lut, ZTGTL_NODE_VALUE, "\x01\x02\x03", 3), ZTGTL_ERR_ARGUMENT);
	EXPECT_EQ(readText(lut, ZTGTL_NODE_VALUE_STR), "01020304");

	ZTGTLNode user = openNode(dev, "DeviceUserID");
	// The 10 bytes are "left", a NUL and "right". The value ends at the first NUL, so 5 bytes are
	// read back and the rest is dropped without an error.
	EXPECT_EQ(ZTGTLNodeWrite(user, ZTGTL_NODE_VALUE, "left\0right", 10), ZTGTL_SUCCESS);
	EXPECT_EQ(readBlock(user, ZTGTL_NODE_VALUE), text("left"));
}

// An enumeration's entry is chosen by value, entry name or symbolic; every view follows it.
TEST_F(cGtlTest, EnumerationEntryChoice)
{
	ZTGTLNode pf = openNode(dev, "PixelFormat");
	// Joins the four ways to read the chosen entry into one string, so that a single comparison
	// shows whether they agree. The value is printed in decimal: 0x01100003 is 17825795 and
	// 0x01080001 is 17301505.
	auto views = [&] {
		int64_t value = 0;
		read(pf, ZTGTL_NODE_VALUE, value);
		return std::to_string(value) + " " + readText(pf, ZTGTL_NODE_ENTRY_NAME) + " " +
		       readText(pf, ZTGTL_NODE_SYMBOLIC) + " " + readText(pf, ZTGTL_NODE_VALUE_STR);
	};
	EXPECT_EQ(write(pf, ZTGTL_NODE_VALUE, int64_t(0x01100003)), ZTGTL_SUCCESS);
	EXPECT_EQ(views(), "17825795 PixelFormat_Mono10 Mono10 Mono10");
	// Going back to Mono8 first means that the symbolic write after it has to change the entry
	// again to pass.
	EXPECT_EQ(writeText(pf, ZTGTL_NODE_ENTRY_NAME, "PixelFormat_Mono8"), ZTGTL_SUCCESS);
	EXPECT_EQ(views(), "17301505 PixelFormat_Mono8 Mono8 Mono8");
	EXPECT_EQ(writeText(pf, ZTGTL_NODE_SYMBOLIC, "Mono10"), ZTGTL_SUCCESS);
	EXPECT_EQ(views(), "17825795 PixelFormat_Mono10 Mono10 Mono10");

	// No entry has the value 5, so it is out of range. 0x01100005 belongs to Mono12, which exists
	// but is not available, so that write fails on access instead.
	EXPECT_EQ(write(pf, ZTGTL_NODE_VALUE, int64_t(5)), ZTGTL_ERR_RANGE);
	EXPECT_EQ(write(pf, ZTGTL_NODE_VALUE, int64_t(0x01100005)), ZTGTL_ERR_ACCESS);
	// Entry names and symbolics are separate sets, and each field takes only its own.
	EXPECT_EQ(writeText(pf, ZTGTL_NODE_ENTRY_NAME, "Mono8"), ZTGTL_ERR_RANGE);
	EXPECT_EQ(writeText(pf, ZTGTL_NODE_SYMBOLIC, "PixelFormat_Mono8"), ZTGTL_ERR_RANGE);
	EXPECT_EQ(views(), "17825795 PixelFormat_Mono10 Mono10 Mono10");
	// An entry's own fields are read only.
	EXPECT_EQ(write(openNode(dev, "PixelFormat_Mono8"), ZTGTL_NODE_VALUE, int64_t(1)),
	          ZTGTL_ERR_ACCESS);
}

TEST_F(cGtlTest, CommandExecutesOnValueWriteWithoutData)
{
	ZTGTLNode stop = openNode(dev, "AcquisitionStop");
	EXPECT_EQ(ZTGTLNodeWrite(stop, ZTGTL_NODE_VALUE, nullptr, 0), ZTGTL_SUCCESS);
	// The length decides, not the pointer: with 0 bytes the "x" is not looked at and the command
	// executes as it does for NULL.
	EXPECT_EQ(ZTGTLNodeWrite(stop, ZTGTL_NODE_VALUE, "x", 0), ZTGTL_SUCCESS);
	EXPECT_EQ(ZTGTLNodeWrite(stop, ZTGTL_NODE_VALUE, "\x01", 1), ZTGTL_ERR_ARGUMENT);
	int64_t count = 0;
	EXPECT_EQ(read(stop, ZTGTL_NODE_VALUE, count), ZTGTL_SUCCESS);
	// Reading a command's value gives the number of executions. The two writes without data count,
	// and the refused one of a single byte does not.
	EXPECT_EQ(count, 2);
	// Write-only: it executes, but tells nothing.
	ZTGTLNode start = openNode(dev, "AcquisitionStart");
	EXPECT_EQ(ZTGTLNodeWrite(start, ZTGTL_NODE_VALUE, nullptr, 0), ZTGTL_SUCCESS);
	EXPECT_EQ(read(start, ZTGTL_NODE_VALUE, count), ZTGTL_ERR_ACCESS);
}

// RO refuses writes, WO refuses value reads (not its bounds), NI and NA refuse everything but
// the attributes; a refused write leaves the value.
TEST_F(cGtlTest, AccessModesGovernValueFields)
{
	// A size query is a read with a NULL buffer. It is listed apart because the access mode has to
	// refuse it too, before any size is told.
	enum tOp { kRead, kSizeQuery, kWrite };
	struct {
		const char *node;
		uint32_t field;
		tOp op;
		ZTGTLUtilStatus status;
	} rows[] = {
	    {"SensorWidth", ZTGTL_NODE_VALUE, kRead, ZTGTL_SUCCESS},
	    {"SensorWidth", ZTGTL_NODE_VALUE, kWrite, ZTGTL_ERR_ACCESS},
	    {"SensorWidth", ZTGTL_NODE_VALUE_STR, kWrite, ZTGTL_ERR_ACCESS},
	    {"DeviceVendorName", ZTGTL_NODE_VALUE_STR, kWrite, ZTGTL_ERR_ACCESS},
	    {"SecretKey", ZTGTL_NODE_VALUE, kRead, ZTGTL_ERR_ACCESS},
	    {"SecretKey", ZTGTL_NODE_VALUE_STR, kSizeQuery, ZTGTL_ERR_ACCESS},
	    {"SecretKey", ZTGTL_NODE_MAX, kRead, ZTGTL_SUCCESS},
	    {"SecretKey", ZTGTL_NODE_VALUE, kWrite, ZTGTL_SUCCESS},
	    {"GainRaw", ZTGTL_NODE_VALUE, kRead, ZTGTL_ERR_ACCESS},
	    {"GainRaw", ZTGTL_NODE_VALUE_STR, kSizeQuery, ZTGTL_ERR_ACCESS},
	    {"GainRaw", ZTGTL_NODE_MIN, kRead, ZTGTL_ERR_ACCESS},
	    {"GainRaw", ZTGTL_NODE_VALUE, kWrite, ZTGTL_ERR_ACCESS},
	    {"GainRaw", ZTGTL_NODE_TYPE, kRead, ZTGTL_SUCCESS},
	    {"PixelFormat_Mono12", ZTGTL_NODE_VALUE, kRead, ZTGTL_ERR_ACCESS},
	    {"PixelFormat_Mono12", ZTGTL_NODE_SYMBOLIC, kRead, ZTGTL_ERR_ACCESS},
	    {"PixelFormat_Mono12", ZTGTL_NODE_NAME, kRead, ZTGTL_SUCCESS},
	    {"Root", ZTGTL_NODE_FEATURE_NAMES, kWrite, ZTGTL_ERR_ACCESS},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(std::string(r.node) + " field " + std::to_string(r.field) + " op " +
		             std::to_string(r.op));
		ZTGTLNode node = openNode(dev, r.node);
		// Writes send these 8 bytes, the size of an integer value, so SecretKey's write can
		// succeed. The 8 also differs from the 4096 of SensorWidth, which lets the check after the
		// loop tell whether one of its two refused writes got through.
		int64_t value = 8;
		ZTGTLUtilU64 size = 64;
		char buffer[64] = {};
		ZTGTLUtilStatus rc = r.op == kWrite  ? ZTGTLNodeWrite(node, r.field, &value, 8)
		                     : r.op == kRead ? ZTGTLNodeRead(node, r.field, buffer, &size)
		                                     : ZTGTLNodeRead(node, r.field, nullptr, &size);
		EXPECT_EQ(rc, r.status);
	}
	int64_t sensor = 0;
	EXPECT_EQ(read(openNode(dev, "SensorWidth"), ZTGTL_NODE_VALUE, sensor), ZTGTL_SUCCESS);
	EXPECT_EQ(sensor, 4096);
}
