// What every node between a feature and its register decides, on the camera and in a tree file:
// imposed access, the access, bounds and value mapping of each node of a pValue chain, a
// string's length, a float register's precision, and a Register with no camera behind it.
#include "ZTGTLCameraFixture.h"

#include <cstdlib>
#include <fstream>

namespace
{

constexpr uint32_t kBlock = 0x6000, kBlockBytes = 0x60; // every register of these tests

std::string refused(ZTGTLUtilStatus rc)
{
	return "?" + std::to_string(rc);
}

class cGtlChainTest : public cGtlCameraTest
{
protected:
	void TearDown() override
	{
		unsetenv(ZTGTL_TREE_FILE_ENV);
		cGtlCameraTest::TearDown();
	}

	// The camera's block of registers, read word by word through the board library.
	std::vector<uint32_t> registers()
	{
		std::vector<uint32_t> words;
		for (uint32_t at = kBlock; at < kBlock + kBlockBytes; at += 4) {
			tCIU32 v = 0;
			EXPECT_EQ(CiCXPreadReg(board, kCiCXPuseMasterLink, at, &v), kCIEnoErr);
			words.push_back(v);
		}
		return words;
	}
	uint32_t reg(uint32_t address)
	{
		tCIU32 v = 0;
		EXPECT_EQ(CiCXPreadReg(board, kCiCXPuseMasterLink, address, &v), kCIEnoErr);
		return v;
	}

	// The camera's own description of these nodes.
	void openCamera(const std::string &nodes)
	{
		closeDevices();
		unsetenv(ZTGTL_TREE_FILE_ENV);
		ASSERT_TRUE(bringUp(describe(treeOf(nodes))));
		setCameraBytes(kBlock, std::string(kBlockBytes, '\0'));
		dev = openDevice();
		ASSERT_NE(dev, nullptr);
	}
	// The same nodes as a tree file on the camera's board: no camera behind its registers.
	void openFile(const std::string &nodes)
	{
		closeDevices();
		if (!board) {
			ASSERT_TRUE(bringUp());
		}
		setCameraBytes(kBlock, std::string(kBlockBytes, '\0'));
		const std::string path = dir.file("tree" + std::to_string(++mTrees) + ".xml");
		std::ofstream(path) << treeOf(nodes);
		setenv(ZTGTL_TREE_FILE_ENV, path.c_str(), 1);
		dev = openDevice();
		ASSERT_NE(dev, nullptr);
	}

	uint32_t access(const char *name)
	{
		uint32_t a = 0;
		ZTGTLUtilU64 size = sizeof a;
		EXPECT_EQ(ZTGTLNodeRead(node(name), ZTGTL_NODE_ACCESS, &a, &size), ZTGTL_SUCCESS);
		return a;
	}
	template <typename T> ZTGTLUtilStatus readNumber(ZTGTLNode n, uint32_t field, T &v)
	{
		ZTGTLUtilU64 size = sizeof v;
		return ZTGTLNodeRead(n, field, &v, &size);
	}

private:
	int mTrees = 0;
};

// A feature of these nodes refuses the write with `rc`: the camera's registers stay as they were.
#define EXPECT_REFUSED_LEAVES_REGISTERS(call, rc)                                                  \
	do {                                                                                       \
		const std::vector<uint32_t> before = registers();                                  \
		ZTSimCXPPacketLogClear(kHollis);                                                   \
		EXPECT_EQ((call), (rc));                                                           \
		EXPECT_EQ(registers(), before);                                                    \
	} while (0)

} // namespace

// An imposed access narrows the node's own: RO over RW registers is read only, WO write only,
// on the feature or on the register it points at.
TEST_F(cGtlChainTest, ImposedAccessNarrowsTheNodes)
{
	const std::string nodes =
	    "<Enumeration Name=\"PixelFormat\"><ImposedAccessMode>RO</ImposedAccessMode>"
	    "<EnumEntry Name=\"Mono8\"><Value>1</Value></EnumEntry>"
	    "<EnumEntry Name=\"Mono12\"><Value>5</Value></EnumEntry>"
	    "<pValue>PixelFormatReg</pValue></Enumeration>"
	    "<IntReg Name=\"PixelFormatReg\"><Address>0x6000</Address><Length>4</Length>"
	    "<AccessMode>RW</AccessMode><Endianess>BigEndian</Endianess></IntReg>"
	    "<Integer Name=\"SensorWidth\"><pValue>SensorWidthReg</pValue></Integer>"
	    "<IntReg Name=\"SensorWidthReg\"><Address>0x6004</Address><Length>4</Length>"
	    "<AccessMode>RW</AccessMode><ImposedAccessMode>RO</ImposedAccessMode>"
	    "<Endianess>BigEndian</Endianess></IntReg>"
	    "<Integer Name=\"Trigger\"><ImposedAccessMode>WO</ImposedAccessMode>"
	    "<pValue>TriggerReg</pValue></Integer>"
	    "<IntReg Name=\"TriggerReg\"><Address>0x6008</Address><Length>4</Length>"
	    "<Endianess>BigEndian</Endianess></IntReg>"
	    "<Integer Name=\"Neither\"><ImposedAccessMode>WO</ImposedAccessMode>"
	    "<pValue>SensorWidthReg</pValue></Integer>"
	    "<Integer Name=\"Held\"><ImposedAccessMode>RO</ImposedAccessMode><Value>7</Value>"
	    "</Integer>";
	const struct {
		const char *node, *text;
		uint32_t access;
	} rows[] = {
	    {"PixelFormat", "Mono12", ZTGTL_ACCESS_RO},
	    {"PixelFormatReg", "5", ZTGTL_ACCESS_RW},
	    {"SensorWidth", "640", ZTGTL_ACCESS_RO},
	    {"SensorWidthReg", "640", ZTGTL_ACCESS_RO},
	    {"Trigger", "1", ZTGTL_ACCESS_WO},
	    {"Neither", "1", ZTGTL_ACCESS_NA},
	    {"Held", "8", ZTGTL_ACCESS_RO},
	};
	auto writable = [](uint32_t a) { return a == ZTGTL_ACCESS_WO || a == ZTGTL_ACCESS_RW; };
	openCamera(nodes);
	setCameraWord(0x6000, 1);
	setCameraWord(0x6004, 4096);
	EXPECT_EQ(valueText(node("PixelFormat")), "Mono8");
	EXPECT_EQ(valueText(node("SensorWidth")), "4096");
	EXPECT_EQ(valueText(node("Held")), "7");
	for (const auto &r : rows) {
		SCOPED_TRACE(r.node);
		EXPECT_EQ(access(r.node), r.access);
		if (r.access == ZTGTL_ACCESS_WO || r.access == ZTGTL_ACCESS_NA) {
			EXPECT_EQ(valueText(node(r.node)), refused(ZTGTL_ERR_ACCESS));
		}
		if (writable(r.access)) {
			EXPECT_EQ(writeText(node(r.node), r.text), ZTGTL_SUCCESS);
		} else {
			EXPECT_REFUSED_LEAVES_REGISTERS(writeText(node(r.node), r.text),
			                                ZTGTL_ERR_ACCESS);
		}
	}
	EXPECT_EQ(reg(0x6000), 5u);
	EXPECT_EQ(reg(0x6004), 4096u);
	EXPECT_EQ(reg(0x6008), 1u);
	EXPECT_EQ(valueText(node("Held")), "7");

	// A tree file: the same access, and the refusal comes before the file's missing camera.
	openFile(nodes);
	for (const auto &r : rows) {
		SCOPED_TRACE(std::string("tree file: ") + r.node);
		if (ZTGTLDevNodeExists(dev, r.node) == 0) {
			continue; // a register of a tree file is no node
		}
		EXPECT_EQ(access(r.node), r.access);
		if (!writable(r.access)) {
			EXPECT_REFUSED_LEAVES_REGISTERS(writeText(node(r.node), r.text),
			                                ZTGTL_ERR_ACCESS);
		}
	}
	EXPECT_EQ(valueText(node("Held")), "7");
}

// A Float over an Integer over a register: the Integer's bounds, increment, lock and
// availability are the Float's too.
TEST_F(cGtlChainTest, TheMiddleNodeOfAChainBoundsAndLocksIt)
{
	const std::string nodes =
	    "<Float Name=\"Gain\"><pValue>GainRaw</pValue></Float>"
	    "<Integer Name=\"GainRaw\"><pValue>GainReg</pValue><Min>0</Min><Max>65535</Max>"
	    "<Inc>2</Inc><pIsLocked>Locked</pIsLocked><pIsAvailable>Available</pIsAvailable>"
	    "</Integer>"
	    "<IntReg Name=\"GainReg\"><Address>0x6010</Address><Length>4</Length>"
	    "<Endianess>BigEndian</Endianess></IntReg>"
	    "<Integer Name=\"Locked\"><Value>0</Value></Integer>"
	    "<Integer Name=\"Available\"><Value>1</Value></Integer>";
	for (const bool camera : {true, false}) {
		SCOPED_TRACE(camera ? "camera" : "tree file");
		if (camera)
			openCamera(nodes);
		else
			openFile(nodes);
		const ZTGTLUtilStatus stored = camera ? ZTGTL_SUCCESS : ZTGTL_ERR_CAMERA;
		ZTGTLNode gain = node("Gain");
		double bound = 0;
		EXPECT_EQ(readNumber(gain, ZTGTL_NODE_MAX, bound), ZTGTL_SUCCESS);
		EXPECT_EQ(bound, 65535.0);
		EXPECT_EQ(readNumber(gain, ZTGTL_NODE_MIN, bound), ZTGTL_SUCCESS);
		EXPECT_EQ(bound, 0.0);
		EXPECT_EQ(readNumber(gain, ZTGTL_NODE_INC, bound), ZTGTL_SUCCESS);
		EXPECT_EQ(bound, 2.0);
		for (const char *text : {"65536", "1001", "-2"}) {
			SCOPED_TRACE(text);
			EXPECT_REFUSED_LEAVES_REGISTERS(writeText(gain, text), ZTGTL_ERR_RANGE);
		}
		EXPECT_EQ(writeText(gain, "1000"), stored);
		EXPECT_EQ(reg(0x6010), camera ? 1000u : 0u);
		EXPECT_EQ(valueText(gain), camera ? "1000" : refused(ZTGTL_ERR_CAMERA));

		EXPECT_EQ(writeText(node("Locked"), "1"), ZTGTL_SUCCESS);
		EXPECT_EQ(access("Gain"), uint32_t(ZTGTL_ACCESS_RO));
		EXPECT_REFUSED_LEAVES_REGISTERS(writeText(gain, "2000"), ZTGTL_ERR_ACCESS);
		EXPECT_EQ(writeText(node("Locked"), "0"), ZTGTL_SUCCESS);
		EXPECT_EQ(writeText(node("Available"), "0"), ZTGTL_SUCCESS);
		EXPECT_EQ(access("Gain"), uint32_t(ZTGTL_ACCESS_NA));
		EXPECT_EQ(valueText(gain), refused(ZTGTL_ERR_ACCESS));
		EXPECT_REFUSED_LEAVES_REGISTERS(writeText(gain, "2000"), ZTGTL_ERR_ACCESS);
		EXPECT_EQ(writeText(node("Available"), "1"), ZTGTL_SUCCESS);
		EXPECT_EQ(access("Gain"), uint32_t(ZTGTL_ACCESS_RW));
	}
}

// Each node of a chain maps the value its own way: an Integer over a Boolean reads the
// Boolean's value, one over an indexed table the row its index selects now.
TEST_F(cGtlChainTest, EachNodeOfAChainMapsItsValue)
{
	const std::string camera =
	    "<Integer Name=\"FlagValue\"><pValue>Flag</pValue></Integer>"
	    "<Boolean Name=\"Flag\"><pValue>FlagReg</pValue><OnValue>8</OnValue>"
	    "<OffValue>4</OffValue></Boolean>"
	    "<IntReg Name=\"FlagReg\"><Address>0x6020</Address><Length>4</Length>"
	    "<Endianess>BigEndian</Endianess></IntReg>"
	    "<Integer Name=\"Selector\"><Value>1</Value><Min>0</Min><Max>1</Max></Integer>"
	    "<Integer Name=\"Row\"><pValue>Table</pValue></Integer>"
	    "<Integer Name=\"Table\"><pIndex>Selector</pIndex>"
	    "<pValueIndexed Index=\"0\">Row0</pValueIndexed>"
	    "<pValueIndexed Index=\"1\">Row1</pValueIndexed></Integer>"
	    "<IntReg Name=\"Row0\"><Address>0x6024</Address><Length>4</Length>"
	    "<Endianess>BigEndian</Endianess></IntReg>"
	    "<IntReg Name=\"Row1\"><Address>0x6028</Address><Length>4</Length>"
	    "<Endianess>BigEndian</Endianess></IntReg>";
	openCamera(camera);
	setCameraWord(0x6020, 8);
	setCameraWord(0x6024, 11);
	setCameraWord(0x6028, 42);
	EXPECT_EQ(valueText(node("FlagValue")), "1");
	EXPECT_EQ(valueText(node("Row")), "42");
	EXPECT_EQ(writeText(node("FlagValue"), "0"), ZTGTL_SUCCESS);
	EXPECT_EQ(reg(0x6020), 4u);
	EXPECT_REFUSED_LEAVES_REGISTERS(writeText(node("FlagValue"), "8"), ZTGTL_ERR_RANGE);
	EXPECT_EQ(writeText(node("Row"), "7"), ZTGTL_SUCCESS);
	EXPECT_EQ(reg(0x6028), 7u);
	EXPECT_EQ(reg(0x6024), 11u);
	EXPECT_EQ(writeText(node("Selector"), "0"), ZTGTL_SUCCESS);
	EXPECT_EQ(valueText(node("Row")), "11");

	// The same mappings over nodes holding their own values.
	openFile("<Integer Name=\"FlagValue\"><pValue>Flag</pValue></Integer>"
	         "<Boolean Name=\"Flag\"><OnValue>8</OnValue><OffValue>4</OffValue>"
	         "<Value>8</Value></Boolean>"
	         "<Integer Name=\"Selector\"><Value>1</Value><Min>0</Min><Max>1</Max></Integer>"
	         "<Integer Name=\"Row\"><pValue>Table</pValue></Integer>"
	         "<Integer Name=\"Table\"><pIndex>Selector</pIndex>"
	         "<ValueIndexed Index=\"0\">10</ValueIndexed>"
	         "<ValueIndexed Index=\"1\">20</ValueIndexed></Integer>");
	EXPECT_EQ(valueText(node("FlagValue")), "1");
	EXPECT_EQ(writeText(node("FlagValue"), "0"), ZTGTL_SUCCESS);
	EXPECT_EQ(valueText(node("Flag")), "0");
	EXPECT_EQ(writeText(node("FlagValue"), "8"), ZTGTL_ERR_RANGE);
	EXPECT_EQ(valueText(node("Row")), "20");
	EXPECT_EQ(writeText(node("Row"), "21"), ZTGTL_SUCCESS);
	EXPECT_EQ(valueText(node("Table")), "21");
	EXPECT_EQ(writeText(node("Selector"), "0"), ZTGTL_SUCCESS);
	EXPECT_EQ(valueText(node("Row")), "10");
}

// A write through a chain picks an Enumeration's entry only as a direct write would: an entry
// not available or not implemented is refused, the register left as it was.
TEST_F(cGtlChainTest, AChainWritesOnlyEntriesADirectWriteMayChoose)
{
	openCamera("<Integer Name=\"EnumOuter\"><pValue>MidEnum</pValue></Integer>"
	           "<Enumeration Name=\"MidEnum\"><pValue>EnumReg</pValue>"
	           "<EnumEntry Name=\"M1\"><Value>1</Value></EnumEntry>"
	           "<EnumEntry Name=\"M2\"><Value>2</Value><pIsAvailable>Zero</pIsAvailable>"
	           "</EnumEntry>"
	           "<EnumEntry Name=\"M3\"><Value>3</Value><pIsImplemented>Zero</pIsImplemented>"
	           "</EnumEntry></Enumeration>"
	           "<IntReg Name=\"EnumReg\"><Address>0x6000</Address><Length>4</Length>"
	           "<Endianess>BigEndian</Endianess></IntReg>"
	           "<Integer Name=\"Zero\"><Value>0</Value></Integer>");
	setCameraWord(0x6000, 1);
	for (const char *value : {"2", "3"}) {
		SCOPED_TRACE(value);
		EXPECT_REFUSED_LEAVES_REGISTERS(writeText(node("EnumOuter"), value), ZTGTL_ERR_ACCESS);
		EXPECT_EQ(valueText(node("EnumOuter")), "1");
	}
	for (const char *entry : {"M2", "M3"}) {
		SCOPED_TRACE(entry);
		EXPECT_REFUSED_LEAVES_REGISTERS(writeText(node("MidEnum"), entry), ZTGTL_ERR_ACCESS);
	}
	EXPECT_EQ(writeText(node("Zero"), "1"), ZTGTL_SUCCESS);
	EXPECT_EQ(writeText(node("EnumOuter"), "2"), ZTGTL_SUCCESS);
	EXPECT_EQ(reg(0x6000), 2u);
}

// An indexed node's access is narrowed by the node its index selects now, as the next node of
// a chain narrows it: over a read-only default row it and the node above it are read only.
TEST_F(cGtlChainTest, AnIndexedNodesAccessIsThatOfTheRowItSelects)
{
	openCamera("<Integer Name=\"Sel\"><Value>0</Value><Min>0</Min><Max>1</Max></Integer>"
	           "<Integer Name=\"Top\"><pValue>SelMid</pValue></Integer>"
	           "<Integer Name=\"SelMid\"><pIndex>Sel</pIndex>"
	           "<pValueIndexed Index=\"1\">RowReg</pValueIndexed>"
	           "<pValueDefault>DefaultReg</pValueDefault></Integer>"
	           "<IntReg Name=\"RowReg\"><Address>0x6000</Address><Length>4</Length>"
	           "<Endianess>BigEndian</Endianess></IntReg>"
	           "<IntReg Name=\"DefaultReg\"><Address>0x6004</Address><Length>4</Length>"
	           "<AccessMode>RO</AccessMode><Endianess>BigEndian</Endianess></IntReg>");
	setCameraWord(0x6004, 5);
	for (const char *name : {"SelMid", "Top"}) {
		SCOPED_TRACE(name);
		EXPECT_EQ(access(name), uint32_t(ZTGTL_ACCESS_RO));
		EXPECT_EQ(valueText(node(name)), "5");
		EXPECT_REFUSED_LEAVES_REGISTERS(writeText(node(name), "6"), ZTGTL_ERR_ACCESS);
	}
	EXPECT_EQ(writeText(node("Sel"), "1"), ZTGTL_SUCCESS);
	for (const char *name : {"SelMid", "Top"}) {
		SCOPED_TRACE(name);
		EXPECT_EQ(access(name), uint32_t(ZTGTL_ACCESS_RW));
	}
	EXPECT_EQ(writeText(node("Top"), "7"), ZTGTL_SUCCESS);
	EXPECT_EQ(reg(0x6000), 7u);
	EXPECT_EQ(reg(0x6004), 5u);
}

// A String over a StringReg is as long as the register, whatever longer MaxLength it claims: a
// longer text is refused, the register left as it was.
TEST_F(cGtlChainTest, AStringIsAsLongAsItsRegister)
{
	const std::string nodes =
	    "<String Name=\"DeviceUserID\"><pValue>DeviceUserIDReg</pValue></String>"
	    "<StringReg Name=\"DeviceUserIDReg\"><Address>0x6030</Address><Length>16</Length>"
	    "</StringReg>"
	    "<String Name=\"Short\"><MaxLength>8</MaxLength><pValue>DeviceUserIDReg</pValue>"
	    "</String>"
	    "<String Name=\"Long\"><MaxLength>32</MaxLength><pValue>DeviceUserIDReg</pValue>"
	    "</String>";
	const std::string sixteen = "0123456789abcdef";
	for (const bool camera : {true, false}) {
		SCOPED_TRACE(camera ? "camera" : "tree file");
		if (camera)
			openCamera(nodes);
		else
			openFile(nodes);
		setCameraBytes(0x6030, "left");
		int64_t length = 0;
		EXPECT_EQ(readNumber(node("DeviceUserID"), ZTGTL_NODE_MAX_LENGTH, length),
		          ZTGTL_SUCCESS);
		EXPECT_EQ(length, 16);
		EXPECT_EQ(readNumber(node("Short"), ZTGTL_NODE_MAX_LENGTH, length), ZTGTL_SUCCESS);
		EXPECT_EQ(length, 8);
		EXPECT_EQ(readNumber(node("Long"), ZTGTL_NODE_MAX_LENGTH, length), ZTGTL_SUCCESS);
		EXPECT_EQ(length, 16);
		EXPECT_REFUSED_LEAVES_REGISTERS(writeText(node("DeviceUserID"), sixteen + "g"),
		                                ZTGTL_ERR_RANGE);
		const std::string seventeen = sixteen + "g";
		EXPECT_REFUSED_LEAVES_REGISTERS(
		    ZTGTLNodeWrite(node("DeviceUserID"), ZTGTL_NODE_VALUE, seventeen.c_str(),
		                   seventeen.size() + 1),
		    ZTGTL_ERR_RANGE);
		EXPECT_REFUSED_LEAVES_REGISTERS(writeText(node("Short"), "012345678"),
		                                ZTGTL_ERR_RANGE);
		EXPECT_REFUSED_LEAVES_REGISTERS(writeText(node("Long"), sixteen + "g"),
		                                ZTGTL_ERR_RANGE);
		EXPECT_EQ(writeText(node("DeviceUserID"), sixteen),
		          camera ? ZTGTL_SUCCESS : ZTGTL_ERR_CAMERA);
		if (camera) {
			EXPECT_EQ(valueText(node("DeviceUserID")), sixteen);
			EXPECT_EQ(reg(0x6030), 0x30313233u);
			EXPECT_EQ(reg(0x603C), 0x63646566u);
		}
	}
}

// A Float over a 4-byte FloatReg holds what the register can: the value it reads back is on its
// increment and inside its bounds at the register's precision, so it can be written back.
TEST_F(cGtlChainTest, AFloatRegistersPrecisionHoldsItsIncrement)
{
	openCamera("<Float Name=\"Offset\"><pValue>OffsetReg</pValue><Min>-100</Min>"
	           "<Max>49.9</Max><Inc>0.1</Inc></Float>"
	           "<FloatReg Name=\"OffsetReg\"><Address>0x6040</Address><Length>4</Length>"
	           "<Endianess>BigEndian</Endianess></FloatReg>"
	           "<Float Name=\"Wide\"><pValue>WideReg</pValue><Min>-100</Min><Inc>0.1</Inc>"
	           "</Float>"
	           "<FloatReg Name=\"WideReg\"><Address>0x6048</Address><Length>8</Length>"
	           "<Endianess>BigEndian</Endianess></FloatReg>");
	ZTGTLNode offset = node("Offset");
	for (const char *text : {"-49.9", "49.9", "-100", "0.3"}) {
		SCOPED_TRACE(text);
		ASSERT_EQ(writeText(offset, text), ZTGTL_SUCCESS);
		double v = 0;
		ASSERT_EQ(readNumber(offset, ZTGTL_NODE_VALUE, v), ZTGTL_SUCCESS);
		EXPECT_EQ(v, double(std::strtof(text, nullptr)));
		const uint32_t held = reg(0x6040);
		EXPECT_EQ(ZTGTLNodeWrite(offset, ZTGTL_NODE_VALUE, &v, sizeof v), ZTGTL_SUCCESS)
		    << "written back as it was read";
		EXPECT_EQ(reg(0x6040), held);
	}
	for (const char *text : {"-49.95", "50", "-100.1"}) {
		SCOPED_TRACE(text);
		EXPECT_REFUSED_LEAVES_REGISTERS(writeText(offset, text), ZTGTL_ERR_RANGE);
	}
	// An 8-byte register keeps the double's own precision.
	ZTGTLNode wide = node("Wide");
	EXPECT_EQ(writeText(wide, "-49.9"), ZTGTL_SUCCESS);
	const double off = double(-49.9f);
	EXPECT_REFUSED_LEAVES_REGISTERS(ZTGTLNodeWrite(wide, ZTGTL_NODE_VALUE, &off, sizeof off),
	                                ZTGTL_ERR_RANGE);
}

// A Register of a tree file has no camera behind it, as an IntReg there: its value read is
// refused, a write checked and refused; on the camera the same node is the camera's bytes. A
// Register whose Value the file gives holds it.
TEST_F(cGtlChainTest, ATreeFileRegisterHasNoCamera)
{
	const std::string nodes =
	    "<Register Name=\"LUT\"><Address>0x6050</Address><Length>4</Length></Register>"
	    "<Register Name=\"Fixed\"><Address>0x6054</Address><Length>4</Length>"
	    "<AccessMode>RO</AccessMode></Register>"
	    "<Register Name=\"Held\"><Address>0x6058</Address><Length>4</Length>"
	    "<Value>0a0b0c0d</Value></Register>";
	openFile(nodes);
	setCameraWord(0x6050, 0x11223344);
	EXPECT_EQ(valueText(node("LUT")), refused(ZTGTL_ERR_CAMERA));
	EXPECT_REFUSED_LEAVES_REGISTERS(writeText(node("LUT"), "01020304"), ZTGTL_ERR_CAMERA);
	EXPECT_REFUSED_LEAVES_REGISTERS(writeText(node("LUT"), "0102"), ZTGTL_ERR_ARGUMENT);
	EXPECT_REFUSED_LEAVES_REGISTERS(writeText(node("Fixed"), "01020304"), ZTGTL_ERR_ACCESS);
	EXPECT_EQ(valueText(node("Fixed")), refused(ZTGTL_ERR_CAMERA));
	int64_t address = 0;
	EXPECT_EQ(readNumber(node("LUT"), ZTGTL_NODE_ADDRESS, address), ZTGTL_SUCCESS);
	EXPECT_EQ(address, 0x6050);
	EXPECT_EQ(valueText(node("Held")), "0a0b0c0d");
	EXPECT_EQ(writeText(node("Held"), "01020304"), ZTGTL_SUCCESS);
	EXPECT_EQ(valueText(node("Held")), "01020304");

	openCamera(nodes);
	setCameraWord(0x6050, 0x11223344);
	EXPECT_EQ(valueText(node("LUT")), "11223344");
	EXPECT_EQ(writeText(node("LUT"), "01020304"), ZTGTL_SUCCESS);
	EXPECT_EQ(reg(0x6050), 0x01020304u);
}
