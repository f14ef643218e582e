// Where a register of the camera's description lies and whose memory it is: every address term
// summed, an address of a formula refused, every port but the device's (chunk, event and other
// named ports) kept from the device's memory, and an indexed value whose row is a register.
#include "ZTGTLCameraFixture.h"

namespace
{

constexpr uint32_t kBlock = 0x6000, kBlockBytes = 0x400;

} // namespace

// The write lands at the sum of every Address, pAddress and pIndex term, and nowhere else.
TEST_F(cGtlCameraTest, ARegisterLiesAtTheSumOfItsAddressTerms)
{
	const std::string nodes =
	    "<Integer Name=\"Index\"><Value>3</Value></Integer>"
	    "<Integer Name=\"Base\"><Value>0x40</Value></Integer>"
	    "<Integer Name=\"Two\"><pValue>TwoReg</pValue></Integer>"
	    "<IntReg Name=\"TwoReg\"><Address>0x6000</Address><Address>0x100</Address>"
	    "<Length>4</Length><Endianess>BigEndian</Endianess></IntReg>"
	    "<Integer Name=\"All\"><pValue>AllReg</pValue></Integer>"
	    "<IntReg Name=\"AllReg\"><Address>0x6000</Address><pAddress>Base</pAddress>"
	    "<Address>0x200</Address><pIndex Offset=\"0x10\">Index</pIndex><pIndex>Index</pIndex>"
	    "<Length>4</Length><Endianess>BigEndian</Endianess></IntReg>"
	    "<Register Name=\"Block\"><Address>0x6300</Address><Address>0x4</Address>"
	    "<Length>4</Length></Register>"
	    "<Register Name=\"Indexed\"><Address>0x6300</Address><pAddress>Base</pAddress>"
	    "<pIndex>Index</pIndex><Length>4</Length></Register>"
	    "<Integer Name=\"Formula\"><pValue>FormulaReg</pValue></Integer>"
	    "<IntReg Name=\"FormulaReg\"><Address>0x6000</Address><IntSwissKnife>"
	    "<pVariable Name=\"I\">Index</pVariable><Formula>I*4</Formula></IntSwissKnife>"
	    "<Length>4</Length></IntReg>";
	ASSERT_TRUE(bringUp(describe(treeOf(nodes))));
	dev = openDevice();
	const struct {
		const char *node, *text;
		uint32_t address, word; // address 0: refused, nothing sent
	} rows[] = {
	    {"Two", "1234", 0x6100, 1234},
	    {"All", "5678", 0x6000 + 0x40 + 0x200 + 3 * 0x10 + 3 * 4, 5678},
	    {"Block", "0a0b0c0d", 0x6304, 0x0A0B0C0D},
	    {"Indexed", "01020304", 0x6300 + 0x40 + 3 * 4, 0x01020304},
	    {"Formula", "9", 0, 0},
	    {"FormulaReg", "9", 0, 0},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.node);
		setCameraBytes(kBlock, std::string(kBlockBytes, '\x5A'));
		ZTSimCXPPacketLogClear(kHollis);
		ZTGTLNode n = node(r.node);
		std::vector<uint8_t> expected = cameraBytes(kBlock, kBlockBytes);
		if (!r.address) {
			EXPECT_EQ(writeText(n, r.text), ZTGTL_ERR_NOT_FOUND);
			EXPECT_EQ(valueText(n), "?" + std::to_string(ZTGTL_ERR_NOT_FOUND));
			EXPECT_TRUE(packets().empty());
			EXPECT_EQ(cameraBytes(kBlock, kBlockBytes), expected);
			continue;
		}
		EXPECT_EQ(writeText(n, r.text), ZTGTL_SUCCESS);
		tCIU32 word = 0;
		EXPECT_EQ(CiCXPreadReg(board, 0, r.address, &word), kCIEnoErr);
		EXPECT_EQ(word, r.word);
		for (int i = 0; i < 4; ++i)
			expected[r.address - kBlock + i] = uint8_t(r.word >> (24 - 8 * i));
		EXPECT_EQ(cameraBytes(kBlock, kBlockBytes), expected) << "the block around it stays";
		EXPECT_EQ(valueText(n), r.text);
	}
	int64_t address = 0;
	ZTGTLUtilU64 size = 8;
	EXPECT_EQ(ZTGTLNodeRead(node("Block"), ZTGTL_NODE_ADDRESS, &address, &size), ZTGTL_SUCCESS);
	EXPECT_EQ(address, 0x6304);
	EXPECT_EQ(ZTGTLNodeRead(node("Indexed"), ZTGTL_NODE_ADDRESS, &address, &size),
	          ZTGTL_SUCCESS);
	EXPECT_EQ(address, 0x6300 + 0x40 + 3 * 4) << "where the write landed";
}

// A chunk's or an event's register is filled by chunk data or an event, never by the device's
// memory at its address; a pPort naming no port reaches nothing either.
TEST_F(cGtlCameraTest, ChunkAndEventRegistersAreNotTheDevicesMemory)
{
	const std::string nodes =
	    "<Port Name=\"ChunkPort\"><ChunkID>4D2</ChunkID></Port>"
	    "<Port Name=\"EventPort\"><EventID>9001</EventID></Port>"
	    "<Integer Name=\"ChunkWidth\"><pValue>ChunkWidthReg</pValue></Integer>"
	    "<IntReg Name=\"ChunkWidthReg\"><Address>0</Address><Length>4</Length>"
	    "<pPort>ChunkPort</pPort></IntReg>"
	    "<Integer Name=\"EventTime\"><pValue>EventTimeReg</pValue></Integer>"
	    "<IntReg Name=\"EventTimeReg\"><Address>0x6008</Address><Length>8</Length>"
	    "<pPort>EventPort</pPort></IntReg>"
	    "<IntReg Name=\"Elsewhere\"><Address>0x6000</Address><Length>4</Length>"
	    "<pPort>Width</pPort></IntReg>"
	    "<Integer Name=\"Width\"><Value>1</Value></Integer>"
	    "<IntReg Name=\"OnDevice\"><Address>0x6000</Address><Length>4</Length>"
	    "<pPort>Device</pPort><Endianess>BigEndian</Endianess></IntReg>"
	    "<Port Name=\"TLPort\"/>"
	    "<Integer Name=\"TLWidth\"><pValue>TLWidthReg</pValue></Integer>"
	    "<IntReg Name=\"TLWidthReg\"><Address>0x6000</Address><Length>4</Length>"
	    "<pPort>TLPort</pPort><Endianess>BigEndian</Endianess></IntReg>";
	ASSERT_TRUE(bringUp(describe(treeOf(nodes))));
	dev = openDevice();
	setCameraWord(0x6000, 77);
	ZTSimCXPPacketLogClear(kHollis);
	const struct {
		const char *node;
		ZTGTLUtilStatus status;
	} rows[] = {
	    {"ChunkWidth", ZTGTL_ERR_NO_DATA},
	    {"ChunkWidthReg", ZTGTL_ERR_NO_DATA},
	    {"EventTime", ZTGTL_ERR_NO_DATA},
	    {"EventTimeReg", ZTGTL_ERR_NO_DATA},
	    {"Elsewhere", ZTGTL_ERR_NOT_FOUND},
	    {"TLWidth", ZTGTL_ERR_NO_DATA}, // a plain port, but Device is the device's
	    {"TLWidthReg", ZTGTL_ERR_NO_DATA},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.node);
		ZTGTLNode n = node(r.node);
		EXPECT_EQ(valueText(n), "?" + std::to_string(r.status));
		EXPECT_EQ(writeText(n, "1"), r.status);
	}
	EXPECT_TRUE(packets().empty()) << "nothing reaches the device";
	EXPECT_EQ(cameraWord(0x6000), 77u);
	EXPECT_EQ(valueText(node("OnDevice")), "77");
}

// Without a port named Device the device's port is the only plain one; of several plain ports
// none is. A register without a pPort is the device's either way.
TEST_F(cGtlCameraTest, TheDevicesPortIsDeviceOrTheOnlyPlainPort)
{
	const std::string NO_DATA = "?" + std::to_string(ZTGTL_ERR_NO_DATA);
	const struct {
		const char *ports, *onP;
	} rows[] = {
	    {"<Port Name=\"P\"/>", "77"},
	    {"<Port Name=\"P\"/><Port Name=\"Chunks\"><ChunkID>1</ChunkID></Port>", "77"},
	    {"<Port Name=\"P\"/><Port Name=\"Q\"/>", NO_DATA.c_str()},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.ports);
		const std::string xml =
		    std::string("<?xml version=\"1.0\"?>\n<RegisterDescription>\n") + r.ports +
		    "<IntReg Name=\"OnP\"><Address>0x6000</Address><Length>4</Length>"
		    "<pPort>P</pPort><Endianess>BigEndian</Endianess></IntReg>"
		    "<IntReg Name=\"NoPort\"><Address>0x6000</Address><Length>4</Length>"
		    "<Endianess>BigEndian</Endianess></IntReg>\n</RegisterDescription>\n";
		closeDevices();
		ASSERT_TRUE(bringUp(describe(xml)));
		dev = openDevice();
		setCameraWord(0x6000, 77);
		EXPECT_EQ(valueText(node("OnP")), r.onP);
		EXPECT_EQ(valueText(node("NoPort")), "77");
	}
}

// A row of an indexed value's table may be a register: the read and the write reach it while
// the index selects it.
TEST_F(cGtlCameraTest, AnIndexedValuesRowMayBeARegister)
{
	const std::string nodes =
	    "<Integer Name=\"Selector\"><Value>0</Value></Integer>"
	    "<Integer Name=\"Limit\"><pIndex>Selector</pIndex>"
	    "<ValueIndexed Index=\"0\">100</ValueIndexed>"
	    "<pValueIndexed Index=\"1\">LimitReg</pValueIndexed>"
	    "<ValueDefault>7</ValueDefault></Integer>"
	    "<IntReg Name=\"LimitReg\"><Address>0x6000</Address><Length>4</Length>"
	    "<Endianess>BigEndian</Endianess></IntReg>";
	ASSERT_TRUE(bringUp(describe(treeOf(nodes))));
	dev = openDevice();
	setCameraWord(0x6000, 555);
	const struct {
		const char *selector, *write;
		const char *reads;
		uint32_t word; // the register after the step
	} steps[] = {
	    {"0", nullptr, "100", 555}, {"1", nullptr, "555", 555}, {"1", "600", "600", 600},
	    {"2", nullptr, "7", 600},   {"0", "101", "101", 600},
	};
	for (const auto &s : steps) {
		SCOPED_TRACE(std::string(s.selector) + " " + (s.write ? s.write : "-"));
		ASSERT_EQ(writeText(node("Selector"), s.selector), ZTGTL_SUCCESS);
		if (s.write) {
			EXPECT_EQ(writeText(node("Limit"), s.write), ZTGTL_SUCCESS);
		}
		EXPECT_EQ(valueText(node("Limit")), s.reads);
		EXPECT_EQ(cameraWord(0x6000), s.word);
	}
}
