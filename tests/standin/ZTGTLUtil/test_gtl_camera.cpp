// The camera's own tree on a CoaXPress board: read from the camera through its manifest, values
// in its registers, and cameras whose description or manifest cannot be trusted.
#include "ZTGTLCameraFixture.h"

#include <gmock/gmock.h>

#include <cstring>
#include <fstream>

namespace
{

using ::testing::HasSubstr;

// The built-in camera's nodes in the order of its description.
const char *const kCameraNodes[] = {
    "Root",
    "ImageFormatControl",
    "Width",
    "WidthReg",
    "WidthMax",
    "Height",
    "HeightReg",
    "PixelFormat",
    "PixelFormat_Mono8",
    "PixelFormat_Mono10",
    "PixelFormat_Mono12",
    "PixelFormat_Mono16",
    "PixelFormatReg",
    "ReverseX",
    "ReverseXReg",
    "LUTValues",
    "AcquisitionControl",
    "AcquisitionMode",
    "AcquisitionMode_Continuous",
    "AcquisitionMode_SingleFrame",
    "AcquisitionModeReg",
    "AcquisitionStart",
    "AcquisitionStartReg",
    "AcquisitionStop",
    "AcquisitionStopReg",
    "ExposureTime",
    "ExposureTimeReg",
    "DeviceControl",
    "DeviceVendorName",
    "DeviceUserID",
    "Device",
};

constexpr uint32_t kWidth = 0x15F00, kHeight = 0x15F04, kAcqMode = 0x15F08, kAcqStart = 0x15F0C,
                   kAcqStop = 0x15F10, kPixelFormat = 0x15F14, kExposure = 0x15E00,
                   kFlags = 0x15E04, kLut = 0x15E10, kUserId = 0x20C0;

std::vector<std::string> nodeNames(ZTGTLDev d)
{
	std::vector<std::string> names;
	ZTGTLUtilU64 count = 0;
	EXPECT_EQ(ZTGTLDevNodeEnum(d, &count), ZTGTL_SUCCESS);
	for (ZTGTLUtilU64 i = 0; i < count; ++i) {
		char name[64] = {};
		ZTGTLUtilU64 size = sizeof name;
		EXPECT_EQ(ZTGTLDevNodeName(d, i, name, &size), ZTGTL_SUCCESS);
		names.emplace_back(name);
	}
	return names;
}

uint32_t floatBits(float f)
{
	uint32_t bits = 0;
	std::memcpy(&bits, &f, sizeof bits);
	return bits;
}

} // namespace

TEST_F(cGtlCameraTest, TheTreeIsTheCamerasOwnReadInControlPackets)
{
	ASSERT_TRUE(bringUp());
	dev = openDevice();
	EXPECT_EQ(nodeNames(dev),
	          std::vector<std::string>(std::begin(kCameraNodes), std::end(kCameraNodes)));

	// The manifest and the URL, then the URL's room and the description, each read front to
	// back in packets of at most the camera's control packet size (512 bytes).
	const auto p = packets();
	const struct {
		uint32_t command, address;
	} first[] = {{0, 0x0008}, {1, 0x000C}, {0, 0x400C}, {0, 0x0018}};
	ASSERT_GT(p.size(), std::size(first));
	for (size_t i = 0; i < std::size(first); ++i) {
		SCOPED_TRACE(i);
		EXPECT_EQ(p[i].command, first[i].command);
		EXPECT_EQ(p[i].address, first[i].address);
		EXPECT_EQ(p[i].size, 4u);
	}
	uint32_t length = 0;
	char url[128] = {};
	ASSERT_EQ(ZTSimCXPPeek(kHollis, 0, kUrlAt, url, sizeof url - 1), 0);
	ASSERT_EQ(std::sscanf(url, "Local:ZTsimCXP.xml;100200;%x", &length), 1) << url;
	uint32_t next = kUrlAt, xmlPackets = 0;
	for (size_t i = std::size(first); i < p.size(); ++i) {
		SCOPED_TRACE(i);
		if (next == kUrlAt + 512)
			next = kXmlAt; // the URL's room read whole
		xmlPackets += next >= kXmlAt;
		EXPECT_EQ(p[i].command, 0u);
		EXPECT_EQ(p[i].address, next);
		EXPECT_LE(p[i].size, 512u);
		EXPECT_EQ(p[i].answer, 0) << "every piece answered";
		EXPECT_EQ(p[i].hostLink, 0u) << "the master link";
		next += p[i].size;
	}
	EXPECT_EQ(next, kXmlAt + length) << "the description to its end and no further";
	EXPECT_GT(xmlPackets, 2u) << "the description spans several packets";

	// A second device of the board shares the tree and reads nothing again.
	ZTSimCXPPacketLogClear(kHollis);
	ZTGTLDev second = openDevice();
	EXPECT_EQ(nodeNames(second).size(), std::size(kCameraNodes));
	EXPECT_TRUE(packets().empty());
}

// A description of a megabyte, as real cameras have, is served through the manifest and the data
// space and read whole as part of the open, in packets the control channel carries.
TEST_F(cGtlCameraTest, AMegabyteDescriptionOpensWhole)
{
	std::string nodes;
	const std::string about(240, '.');
	uint32_t features = 0;
	for (; nodes.size() < (1u << 20); ++features) {
		const std::string n = std::to_string(features);
		nodes += "<Integer Name=\"F" + n + "\"><Description>" + about +
		         "</Description><pValue>R" + n + "</pValue></Integer>\n<IntReg Name=\"R" + n +
		         "\"><Address>" + std::to_string(0x6000 + 4 * features) +
		         "</Address><Length>4</Length><Endianess>BigEndian</Endianess></IntReg>\n";
	}
	const std::string xml = treeOf(nodes);
	ASSERT_TRUE(bringUp(describe(xml, "packetsize=4096")));
	dev = openDevice();
	ASSERT_NE(dev, nullptr);
	const auto p = packets();
	ASSERT_FALSE(p.empty());
	EXPECT_EQ(p.back().address + p.back().size, kXmlAt + xml.size()) << "read to its end";
	for (const tZTsimCXPPacket &packet : p)
		EXPECT_LE(packet.size, 4096u);

	ZTGTLUtilU64 count = 0;
	EXPECT_EQ(ZTGTLDevNodeEnum(dev, &count), ZTGTL_SUCCESS);
	EXPECT_EQ(count, 2u * features + 1) << "every feature, its register and the port";
	const std::string last = std::to_string(features - 1);
	char name[16] = {};
	ZTGTLUtilU64 size = sizeof name;
	EXPECT_EQ(ZTGTLDevNodeName(dev, count - 3, name, &size), ZTGTL_SUCCESS);
	EXPECT_STREQ(name, ("F" + last).c_str());
	setCameraWord(0x6000 + 4 * (features - 1), 4242);
	EXPECT_EQ(valueText(node(("F" + last).c_str())), "4242");
}

// Each kind of node reaches its register: the write's bytes in the camera, and what the camera
// holds read back.
TEST_F(cGtlCameraTest, NodeValuesAreTheCamerasRegisters)
{
	ASSERT_TRUE(bringUp());
	dev = openDevice();
	setCameraWord(kFlags, 0xF0000000u); // ReverseX's neighbours keep their bits
	const struct {
		const char *node, *text;
		uint32_t address;
		std::vector<uint8_t> bytes; // big-endian register bytes after the write
	} rows[] = {
	    {"Width", "1024", kWidth, {0, 0, 0x04, 0x00}},
	    {"WidthReg", "2048", kWidth, {0, 0, 0x08, 0x00}},
	    {"Height", "600", kHeight, {0, 0, 0x02, 0x58}},
	    {"PixelFormat", "Mono12", kPixelFormat, {0, 0, 0x01, 0x03}},
	    {"AcquisitionMode", "SingleFrame", kAcqMode, {0, 0, 0, 1}},
	    {"ReverseX", "1", kFlags, {0xF0, 0, 0, 1}},
	    {"ExposureTime",
	     "2500.5",
	     kExposure,
	     {uint8_t(floatBits(2500.5f) >> 24), uint8_t(floatBits(2500.5f) >> 16),
	      uint8_t(floatBits(2500.5f) >> 8), uint8_t(floatBits(2500.5f))}},
	    {"DeviceUserID", "cam-7", kUserId, {'c', 'a', 'm', '-', '7', 0, 0, 0}},
	    {"LUTValues",
	     "00112233445566778899aabbccddeeff",
	     kLut,
	     {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD,
	      0xEE, 0xFF}},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.node);
		ZTGTLNode n = node(r.node);
		EXPECT_EQ(writeText(n, r.text), ZTGTL_SUCCESS);
		EXPECT_EQ(cameraBytes(r.address, uint32_t(r.bytes.size())), r.bytes);
		EXPECT_EQ(valueText(n), r.text);
	}
	EXPECT_EQ(cameraBytes(kUserId, 16)[5], 0) << "the rest of the string register is cleared";

	// What the camera holds is what a read gives, whoever set it.
	setCameraWord(kWidth, 3200);
	setCameraWord(kPixelFormat, 0x0102);
	setCameraWord(kFlags, 0x00000000u);
	EXPECT_EQ(valueText(node("Width")), "3200");
	EXPECT_EQ(valueText(node("PixelFormat")), "Mono10");
	EXPECT_EQ(valueText(node("ReverseX")), "0");
	EXPECT_EQ(valueText(node("DeviceVendorName")), "Zentrel");
	int64_t width = 0;
	ZTGTLUtilU64 size = 8;
	EXPECT_EQ(ZTGTLNodeRead(node("Width"), ZTGTL_NODE_VALUE, &width, &size), ZTGTL_SUCCESS);
	EXPECT_EQ(width, 3200);
	EXPECT_EQ(writeText(node("DeviceVendorName"), "Other"), ZTGTL_ERR_ACCESS);
}

TEST_F(cGtlCameraTest, AWidthWriteShapesTheNextFrame)
{
	ASSERT_TRUE(bringUp());
	dev = openDevice();
	const struct {
		const char *width, *pixelFormat;
		tCIU32 pixels, bits;
	} rows[] = {{"1024", "Mono8", 1024, 8}, {"512", "Mono12", 512, 12}};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.width);
		ASSERT_EQ(writeText(node("Width"), r.width), ZTGTL_SUCCESS);
		// The Auto mode keeps the file's 1024 lines.
		ASSERT_EQ(writeText(node("Height"), "1024"), ZTGTL_SUCCESS);
		ASSERT_EQ(writeText(node("PixelFormat"), r.pixelFormat), ZTGTL_SUCCESS);
		// Auto asks the camera for its width and depth: the set-up follows the writes.
		char file[] = "Auto@cxp.ztml";
		ASSERT_EQ(CiVFGapplyCameraFile(board, file), kCIEnoErr);
		ASSERT_EQ(CiDrvrBuffConfigure(board, 4, 0, 0, 0, 0), kCIEnoErr);
		tCIU32 count = 0;
		tCIU8 **map = nullptr;
		ASSERT_EQ(CiMapFrameBuffers(board, 0, &count, &map), kCIEnoErr);
		ASSERT_EQ(ZTSimSetFramePeriod(kHollis, 0), 0);
		ASSERT_EQ(CiAqStart(board, 0), kCIEnoErr);
		ASSERT_EQ(ZTSimEmitFrames(kHollis, 1), 0);
		ASSERT_EQ(CiWaitNextUndeliveredFrame(board, 1000), kCIEnoErr)
		    << ZTSimCXPLastRefusal(kHollis);
		tCIU32 id = 0;
		tCIU8 *frame = nullptr;
		ASSERT_EQ(CiGetOldestNotDeliveredFrame(board, &id, &frame), kCIEnoErr);
		const tCIU64 bytes = tCIU64(r.pixels) * 1024 * ((r.bits + 7) / 8);
		EXPECT_EQ(ZTSimCheckFrame(frame, bytes, nullptr), 0);
		tCIU32 header[5] = {};
		std::memcpy(header, frame, sizeof header);
		EXPECT_EQ(header[2], r.pixels);
		EXPECT_EQ(header[3], 1024u);
		EXPECT_EQ(header[4], r.bits);
		EXPECT_EQ(CiAqAbort(board), kCIEnoErr);
		// The next row sets up new buffers, which waits for this map to go.
		EXPECT_EQ(CiUnmapFrameBuffers(board), kCIEnoErr);
	}
}

TEST_F(cGtlCameraTest, CommandsWriteTheirCommandValue)
{
	ASSERT_TRUE(bringUp());
	dev = openDevice();
	const struct {
		const char *node;
		uint32_t address, value;
	} rows[] = {{"AcquisitionStart", kAcqStart, 1}, {"AcquisitionStop", kAcqStop, 5}};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.node);
		setCameraWord(r.address, 0);
		ZTGTLNode n = node(r.node);
		ZTSimCXPPacketLogClear(kHollis);
		EXPECT_EQ(writeText(n, "0"), ZTGTL_SUCCESS);
		EXPECT_TRUE(packets().empty()) << "\"0\" does not execute";
		EXPECT_EQ(ZTGTLNodeWrite(n, ZTGTL_NODE_VALUE, nullptr, 0), ZTGTL_SUCCESS);
		EXPECT_EQ(cameraWord(r.address), r.value);
		setCameraWord(r.address, 0);
		EXPECT_EQ(writeText(n, "1"), ZTGTL_SUCCESS);
		EXPECT_EQ(cameraWord(r.address), r.value);
		int64_t executions = 0;
		ZTGTLUtilU64 size = 8;
		EXPECT_EQ(ZTGTLNodeRead(n, ZTGTL_NODE_VALUE, &executions, &size), ZTGTL_ERR_ACCESS)
		    << "write-only";
	}
}

// Min, Max and Inc from the description (Max through a pointer to a constant); a value outside
// them is refused before anything is sent.
TEST_F(cGtlCameraTest, BoundsComeFromTheDescriptionAndRefuseBeforeSending)
{
	ASSERT_TRUE(bringUp());
	dev = openDevice();
	ZTGTLNode width = node("Width");
	const struct {
		uint32_t field;
		int64_t value;
	} bounds[] = {{ZTGTL_NODE_MIN, 16}, {ZTGTL_NODE_MAX, 4096}, {ZTGTL_NODE_INC, 16}};
	for (const auto &b : bounds) {
		int64_t v = 0;
		ZTGTLUtilU64 size = 8;
		EXPECT_EQ(ZTGTLNodeRead(width, b.field, &v, &size), ZTGTL_SUCCESS);
		EXPECT_EQ(v, b.value) << b.field;
	}
	setCameraWord(kWidth, 640);
	ZTSimCXPPacketLogClear(kHollis);
	for (const char *text : {"4112", "0", "8", "1000", "-16", "wide"}) {
		SCOPED_TRACE(text);
		EXPECT_NE(writeText(width, text), ZTGTL_SUCCESS);
	}
	EXPECT_TRUE(packets().empty());
	EXPECT_EQ(cameraWord(kWidth), 640u);
	// A register node itself takes only what its bytes hold.
	EXPECT_EQ(writeText(node("WidthReg"), "4294967296"), ZTGTL_ERR_RANGE);
	EXPECT_EQ(writeText(node("WidthReg"), "-1"), ZTGTL_ERR_RANGE);
	EXPECT_EQ(cameraWord(kWidth), 640u);
}

TEST_F(cGtlCameraTest, EnumerationEntriesAreTheDescriptionsOwn)
{
	ASSERT_TRUE(bringUp());
	dev = openDevice();
	ZTGTLNode format = node("PixelFormat");
	ZTGTLUtilU64 size = 0;
	ASSERT_EQ(ZTGTLNodeRead(format, ZTGTL_NODE_ENTRY_SYMBOLICS, nullptr, &size), ZTGTL_SUCCESS);
	std::string block(size, '\0');
	ASSERT_EQ(ZTGTLNodeRead(format, ZTGTL_NODE_ENTRY_SYMBOLICS, block.data(), &size),
	          ZTGTL_SUCCESS);
	std::vector<std::string> symbolics;
	for (size_t at = 0;; at += 8) {
		uint64_t offset = 0;
		std::memcpy(&offset, block.data() + at, 8);
		if (!offset)
			break;
		symbolics.emplace_back(block.c_str() + offset);
	}
	EXPECT_EQ(symbolics, (std::vector<std::string>{"Mono8", "Mono10", "Mono12", "Mono16"}));
	int64_t value = 0x0105;
	EXPECT_EQ(ZTGTLNodeWrite(format, ZTGTL_NODE_VALUE, &value, 8), ZTGTL_SUCCESS);
	EXPECT_EQ(cameraWord(kPixelFormat), 0x0105u);
	EXPECT_EQ(writeText(format, "Mono9"), ZTGTL_ERR_RANGE);
	EXPECT_EQ(cameraWord(kPixelFormat), 0x0105u);
	// A value the description does not name is refused, not guessed.
	setCameraWord(kPixelFormat, 0x0999);
	EXPECT_EQ(valueText(format), "?" + std::to_string(ZTGTL_ERR_RANGE));
	setCameraWord(kFlags, 0);
	EXPECT_EQ(valueText(node("ReverseX")), "0");
}

// A camera that does not answer: the read and the write are refused, the node keeps nothing.
TEST_F(cGtlCameraTest, ASilentCameraRefusesTheAccess)
{
	ASSERT_TRUE(bringUp());
	dev = openDevice();
	ZTGTLNode height = node("Height");
	setCameraWord(kHeight, 480);
	ASSERT_EQ(ZTSimCXPInjectFault(kHollis, 255, "noAnswer", 0, 0, -1), 0);
	EXPECT_EQ(valueText(height), "?" + std::to_string(ZTGTL_ERR_CAMERA));
	EXPECT_EQ(writeText(height, "300"), ZTGTL_ERR_CAMERA);
	ZTSimCXPClearFaults(kHollis);
	EXPECT_EQ(valueText(height), "480");
}

// Manifests and descriptions a camera must not be trusted with: no device opens, and the
// trace says why.
TEST_F(cGtlCameraTest, UntrustedManifestsOpenNoDevice)
{
	ASSERT_TRUE(bringUp());
	auto url = [](const std::string &text) { return text + std::string(1, '\0'); };
	const struct {
		const char *what;
		uint32_t address; // camera bytes poked before the open
		std::string bytes;
		const char *why;
	} rows[] = {
	    {"manifest length past the ceiling", kUrlAt, url("Local:ZTsimCXP.xml;100200;7FFFFFFF"),
	     "is 0 or above"},
	    {"zero length", kUrlAt, url("Local:ZTsimCXP.xml;100200;0"), "is 0 or above"},
	    {"URL without address", kUrlAt, url("Local:ZTsimCXP.xml;;400"), "not hexadecimal"},
	    {"URL without address or length", kUrlAt, url("Local:ZTsimCXP.xml"), "lacks"},
	    {"URL without a file name", kUrlAt, url("Local:;100200;400"), "lacks"},
	    {"URL of another form", kUrlAt, url("http://camera/desc.xml"),
	     "not of the Local: form"},
	    {"address range past 32 bits", kUrlAt, url("Local:ZTsimCXP.xml;FFFFFF00;200"),
	     "leaves the 32-bit space"},
	    {"address past 32 bits", kUrlAt, url("Local:ZTsimCXP.xml;100000000;200"),
	     "leaves the 32-bit space"},
	    {"URL without an end", kUrlAt, std::string(512, 'A'), "has no end"},
	    {"compressed by name", kUrlAt, url("Local:ZTsimCXP.zip;100200;200"), "compressed"},
	    {"XML cut short: length past what the camera holds", kUrlAt,
	     url("Local:ZTsimCXP.xml;100200;FFFF"), "cannot be read whole"},
	    {"XML cut short: text ends inside an element", kUrlAt,
	     url("Local:ZTsimCXP.xml;100200;300"), "line "},
	    {"empty manifest", 0x0008, std::string("\0\0\0\0", 4), "manifest is empty"},
	    {"URL address past 32 bits", 0x0018, std::string("\xFF\xFF\xFF\x00", 4),
	     "cannot be read"},
	};
	const std::vector<uint8_t> urlWas = cameraBytes(kUrlAt, 512);
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		const std::vector<uint8_t> was = cameraBytes(r.address, uint32_t(r.bytes.size()));
		setCameraBytes(r.address, r.bytes);
		std::string why;
		EXPECT_EQ(tryOpen(why), ZTGTL_ERR_NO_TREE);
		EXPECT_THAT(why, HasSubstr(r.why));
		setCameraBytes(r.address, std::string(was.begin(), was.end()));
		setCameraBytes(kUrlAt, std::string(urlWas.begin(), urlWas.end()));
	}
	// The camera as it was opens.
	std::string why;
	EXPECT_EQ(tryOpen(why), ZTGTL_SUCCESS) << why;
}

TEST_F(cGtlCameraTest, ACompressedDescriptionIsRefused)
{
	std::string zip = "PK\x03\x04"; // a ZIP archive's first bytes
	zip.append(60, 'z');
	ASSERT_TRUE(bringUp(describe(zip, "xmlname=Camera.xml")));
	std::string why;
	EXPECT_EQ(tryOpen(why), ZTGTL_ERR_NO_TREE);
	EXPECT_THAT(why, HasSubstr("compressed"));
}

// A faulty element refuses its node alone (R, then no node); the rest of the description reads
// and writes, and the open's trace gives the fault. Only a text that is no XML opens no device.
TEST_F(cGtlCameraTest, AFaultyNodeIsRefusedAlone)
{
	const std::string rest =
	    "<Category Name=\"Root\"><pFeature>R</pFeature><pFeature>Good</pFeature>"
	    "<pFeature>Bounded</pFeature></Category>"
	    "<Integer Name=\"Good\"><pValue>GoodReg</pValue></Integer>"
	    "<IntReg Name=\"GoodReg\"><Address>0x6200</Address><Length>4</Length>"
	    "<Endianess>BigEndian</Endianess></IntReg>"
	    "<Integer Name=\"Bounded\"><pMax>R</pMax><Value>1</Value></Integer>";
	const struct {
		const char *what, *nodes, *why;
	} rows[] = {
	    {"a constant outside its own bounds",
	     "<Integer Name=\"R\"><Min>1</Min><Max>10</Max><Value>0</Value></Integer>",
	     "Value outside Min, Max and Inc"},
	    {"a string register sized by pLength",
	     "<StringReg Name=\"R\"><Address>0x6100</Address><pLength>RLength</pLength>"
	     "</StringReg><Integer Name=\"RLength\"><Value>16</Value></Integer>",
	     "pLength"},
	    {"integer register of 9 bytes",
	     "<IntReg Name=\"R\"><Address>0x6000</Address><Length>9</Length></IntReg>", "Length"},
	    {"float register of 2 bytes",
	     "<FloatReg Name=\"R\"><Address>0x6000</Address><Length>2</Length></FloatReg>",
	     "Length"},
	    {"register without an address", "<IntReg Name=\"R\"><Length>4</Length></IntReg>",
	     "Address"},
	    {"register past 32 bits",
	     "<IntReg Name=\"R\"><Address>0xFFFFFFFE</Address><Length>4</Length></IntReg>",
	     "32-bit space"},
	    {"address of 33 bits",
	     "<IntReg Name=\"R\"><Address>0x100000000</Address><Length>4</Length></IntReg>",
	     "Address"},
	    {"address terms past 32 bits",
	     "<IntReg Name=\"R\"><Address>0xFFFFFF00</Address><Address>0x100</Address>"
	     "<Length>4</Length></IntReg>",
	     "Address"},
	    {"mask bits in the wrong order",
	     "<MaskedIntReg Name=\"R\"><Address>0x6000</Address><Length>4</Length><LSB>3</LSB>"
	     "<MSB>5</MSB><Endianess>BigEndian</Endianess></MaskedIntReg>",
	     "LSB and MSB"},
	    {"mask bit past the register",
	     "<MaskedIntReg Name=\"R\"><Address>0x6000</Address><Length>1</Length><Bit>8</Bit>"
	     "</MaskedIntReg>",
	     "LSB and MSB"},
	    {"unknown endianness",
	     "<IntReg Name=\"R\"><Address>0x6000</Address><Length>4</Length>"
	     "<Endianess>Middle</Endianess></IntReg>",
	     "Endianess"},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		ASSERT_TRUE(bringUp(describe(treeOf(r.nodes + rest))));
		std::string why;
		ASSERT_EQ(tryOpen(why), ZTGTL_SUCCESS);
		EXPECT_THAT(why, HasSubstr(r.why));
		dev = openDevice();
		EXPECT_EQ(ZTGTLDevNodeExists(dev, "R"), 0);
		uint64_t features = 0;
		ZTGTLUtilU64 size = 8;
		EXPECT_EQ(ZTGTLNodeRead(node("Root"), ZTGTL_NODE_FEATURE_COUNT, &features, &size),
		          ZTGTL_SUCCESS);
		EXPECT_EQ(features, 2u) << "the category lists the rest";
		ZTGTLNode good = node("Good");
		EXPECT_EQ(writeText(good, "77"), ZTGTL_SUCCESS);
		EXPECT_EQ(cameraWord(0x6200), 77u);
		setCameraWord(0x6200, 78);
		EXPECT_EQ(valueText(good), "78");
		int64_t max = 0;
		EXPECT_EQ(ZTGTLNodeRead(node("Bounded"), ZTGTL_NODE_MAX, &max, &size),
		          ZTGTL_ERR_NOT_FOUND)
		    << "a bound naming the refused node";
		EXPECT_EQ(valueText(node("Bounded")), "1");
		closeDevices();
	}
	ASSERT_TRUE(bringUp(describe(treeOf("<Integer Name=\"A\"><pValue>B</Integer>"))));
	std::string why;
	EXPECT_EQ(tryOpen(why), ZTGTL_ERR_NO_TREE);
	EXPECT_THAT(why, HasSubstr("line "));
}

// Pointers that lead nowhere: a loop, a missing node, a kind not modelled, a chain too long, a
// register of the wrong kind. The device opens; those nodes' values are refused, the others
// work.
TEST_F(cGtlCameraTest, BrokenValuePointersGiveRefusedReads)
{
	std::string chain;
	for (int i = 0; i < 20; ++i)
		chain += "<Integer Name=\"C" + std::to_string(i) + "\"><pValue>C" +
		         std::to_string(i + 1) + "</pValue></Integer>";
	chain += "<IntReg Name=\"C20\"><Address>0x6010</Address><Length>4</Length></IntReg>";
	const std::string nodes =
	    "<Integer Name=\"Loop1\"><pValue>Loop2</pValue></Integer>"
	    "<Integer Name=\"Loop2\"><pValue>Loop1</pValue></Integer>"
	    "<Integer Name=\"Self\"><pValue>Self</pValue></Integer>"
	    "<Integer Name=\"Missing\"><pValue>Nowhere</pValue></Integer>"
	    "<Integer Name=\"Knife\"><pValue>Calc</pValue></Integer>"
	    "<IntSwissKnife Name=\"Calc\"><Formula>1</Formula></IntSwissKnife>"
	    "<Integer Name=\"Wrong\"><pValue>Text</pValue></Integer>"
	    "<StringReg Name=\"Text\"><Address>0x6020</Address><Length>8</Length></StringReg>"
	    "<Boolean Name=\"Flag\"><pValue>Loop1</pValue></Boolean>"
	    "<Integer Name=\"Good\"><pValue>Short</pValue></Integer>"
	    "<Integer Name=\"Short\"><pValue>Reg</pValue></Integer>"
	    "<IntReg Name=\"Reg\"><Address>0x6000</Address><Length>4</Length>"
	    "<Endianess>BigEndian</Endianess></IntReg>" +
	    chain;
	ASSERT_TRUE(bringUp(describe(treeOf(nodes))));
	dev = openDevice();
	ASSERT_NE(dev, nullptr);
	EXPECT_EQ(ZTGTLDevNodeExists(dev, "Calc"), 0) << "a kind not modelled is no node";
	for (const char *name :
	     {"Loop1", "Loop2", "Self", "Missing", "Knife", "Wrong", "Flag", "C0"}) {
		SCOPED_TRACE(name);
		ZTGTLNode n = node(name);
		EXPECT_EQ(valueText(n), "?" + std::to_string(ZTGTL_ERR_NOT_FOUND));
		EXPECT_EQ(writeText(n, "1"), ZTGTL_ERR_NOT_FOUND);
	}
	// A chain within the bound reaches its register.
	setCameraWord(0x6000, 77);
	EXPECT_EQ(valueText(node("Good")), "77");
	EXPECT_EQ(writeText(node("Good"), "78"), ZTGTL_SUCCESS);
	EXPECT_EQ(cameraWord(0x6000), 78u);
	EXPECT_EQ(valueText(node("C15")), "0") << "five links to its register";
	// The bound itself: 16 links reach the register, 17 are refused.
	EXPECT_EQ(valueText(node("C4")), "0") << "16 links to its register";
	EXPECT_EQ(valueText(node("C3")), "?" + std::to_string(ZTGTL_ERR_NOT_FOUND)) << "17 links";
}

// Layouts of integer registers: endianness (little where the description names none, as the
// schema has it), sign and masks of both bit orders, with the bits around a mask kept.
TEST_F(cGtlCameraTest, RegisterLayouts)
{
	const std::string nodes =
	    "<IntReg Name=\"Little\"><Address>0x6000</Address><Length>4</Length>"
	    "<Endianess>LittleEndian</Endianess></IntReg>"
	    "<IntReg Name=\"Signed\"><Address>0x6004</Address><Length>2</Length>"
	    "<Sign>Signed</Sign><Endianess>BigEndian</Endianess></IntReg>"
	    "<MaskedIntReg Name=\"BigMask\"><Address>0x6008</Address><Length>4</Length>"
	    "<LSB>23</LSB><MSB>16</MSB><Endianess>BigEndian</Endianess></MaskedIntReg>"
	    "<MaskedIntReg Name=\"LittleMask\"><Address>0x600C</Address><Length>4</Length>"
	    "<LSB>4</LSB><MSB>7</MSB><Endianess>LittleEndian</Endianess><Sign>Signed</Sign>"
	    "</MaskedIntReg>"
	    "<IntReg Name=\"Wide\"><Address>0x6010</Address><Length>8</Length>"
	    "<Endianess>BigEndian</Endianess></IntReg>"
	    "<FloatReg Name=\"Double\"><Address>0x6018</Address><Length>8</Length>"
	    "<Endianess>LittleEndian</Endianess></FloatReg>"
	    "<IntReg Name=\"Default\"><Address>0x6020</Address><Length>4</Length></IntReg>"
	    "<MaskedIntReg Name=\"DefaultMask\"><Address>0x6024</Address><Length>2</Length>"
	    "<LSB>8</LSB><MSB>11</MSB></MaskedIntReg>"
	    "<FloatReg Name=\"DefaultFloat\"><Address>0x6028</Address><Length>4</Length>"
	    "</FloatReg>";
	ASSERT_TRUE(bringUp(describe(treeOf(nodes))));
	dev = openDevice();
	setCameraBytes(0x6008, std::string(8, '\xFF'));
	const struct {
		const char *node, *text;
		uint32_t address;
		std::vector<uint8_t> bytes;
	} rows[] = {
	    {"Little", "305419896", 0x6000, {0x78, 0x56, 0x34, 0x12}},
	    {"Signed", "-2", 0x6004, {0xFF, 0xFE}},
	    {"BigMask", "90", 0x6008, {0xFF, 0xFF, 0x5A, 0xFF}},
	    {"LittleMask", "-3", 0x600C, {0xDF, 0xFF, 0xFF, 0xFF}},
	    {"Wide", "1099511627776", 0x6010, {0, 0, 0x01, 0, 0, 0, 0, 0}},
	    {"Double", "0.25", 0x6018, {0, 0, 0, 0, 0, 0, 0xD0, 0x3F}},
	    {"Default", "305419896", 0x6020, {0x78, 0x56, 0x34, 0x12}},
	    {"DefaultMask", "5", 0x6024, {0, 0x05}},
	    {"DefaultFloat", "1", 0x6028, {0, 0, 0x80, 0x3F}},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.node);
		ZTGTLNode n = node(r.node);
		EXPECT_EQ(writeText(n, r.text), ZTGTL_SUCCESS);
		EXPECT_EQ(cameraBytes(r.address, uint32_t(r.bytes.size())), r.bytes);
		EXPECT_EQ(valueText(n), r.text);
	}
	EXPECT_EQ(writeText(node("BigMask"), "256"), ZTGTL_ERR_RANGE);
	EXPECT_EQ(writeText(node("LittleMask"), "8"), ZTGTL_ERR_RANGE);
	EXPECT_EQ(writeText(node("Signed"), "32768"), ZTGTL_ERR_RANGE);
}

// With a tree file named, the CoaXPress board takes it, and nothing is asked of the camera.
TEST_F(cGtlCameraTest, ANamedTreeFileComesFirst)
{
	ASSERT_TRUE(bringUp());
	setenv(ZTGTL_TREE_FILE_ENV, ZTGTL_FIXTURE_DIR "/camera.xml", 1);
	dev = openDevice();
	unsetenv(ZTGTL_TREE_FILE_ENV);
	EXPECT_EQ(nodeNames(dev).size(), 19u);
	EXPECT_TRUE(packets().empty());
	ZTGTLNode width = node("Width");
	EXPECT_EQ(writeText(width, "1024"), ZTGTL_SUCCESS);
	EXPECT_TRUE(packets().empty());
}

// Pointers read when asked may lead back to where they began, or fan out: a bound naming its
// own node, and a register placed by two pointers to a register placed by two more, 12 deep
// (4096 reads). Each walk ends, refused, after a bounded number of camera reads; a shallow fan
// is read whole.
TEST_F(cGtlCameraTest, PointerWalksStayBounded)
{
	auto fan = [](const std::string &name, int depth) {
		std::string nodes;
		for (int k = 0; k <= depth; ++k) {
			const std::string n = name + std::to_string(k), d = "D" + n;
			const std::string next = name + std::to_string(k + 1);
			nodes += "<Integer Name=\"" + n + "\"><pValue>" + d + "</pValue></Integer>";
			nodes += "<IntReg Name=\"" + d + "\"><Address>0x6000</Address>";
			if (k < depth)
				nodes += "<pAddress>" + next + "</pAddress><pAddress>" + next +
				         "</pAddress>";
			nodes += "<Length>4</Length></IntReg>";
		}
		return nodes;
	};
	const std::string nodes =
	    "<Integer Name=\"SelfMax\"><pValue>R</pValue><pMax>SelfMax</pMax></Integer>"
	    "<IntReg Name=\"R\"><Address>0x6010</Address><Length>4</Length>"
	    "<Endianess>BigEndian</Endianess></IntReg>" +
	    fan("Shallow", 3) + fan("Deep", 12);
	ASSERT_TRUE(bringUp(describe(treeOf(nodes))));
	dev = openDevice();
	setCameraBytes(0x6000, std::string(16, '\0'));
	setCameraWord(0x6010, 77);
	ZTGTLNode self = node("SelfMax");
	EXPECT_EQ(valueText(self), "77");
	int64_t max = 0;
	ZTGTLUtilU64 size = 8;
	EXPECT_EQ(ZTGTLNodeRead(self, ZTGTL_NODE_MAX, &max, &size), ZTGTL_ERR_NOT_FOUND);
	EXPECT_EQ(writeText(self, "78"), ZTGTL_ERR_NOT_FOUND);
	EXPECT_EQ(cameraWord(0x6010), 77u);

	EXPECT_EQ(valueText(node("Shallow0")), "0");
	ZTSimCXPPacketLogClear(kHollis);
	EXPECT_EQ(valueText(node("Deep0")), "?" + std::to_string(ZTGTL_ERR_NOT_FOUND));
	EXPECT_EQ(writeText(node("Deep0"), "1"), ZTGTL_ERR_NOT_FOUND);
	EXPECT_LE(packets().size(), 2u * 256) << "at most 256 nodes a walk";
	EXPECT_EQ(cameraWord(0x6000), 0u);
}

// Each device reaches the camera through its own board handle: the reads and writes of a second
// device stay whole when the first device and the board handle it was opened through close.
TEST_F(cGtlCameraTest, EachDeviceReachesTheCameraThroughItsOwnBoardHandle)
{
	ASSERT_TRUE(bringUp());
	tCIp second = nullptr;
	ASSERT_EQ(CiVFGopen(kHollis, 1, &second), kCIEnoErr);
	dev = openDevice();
	ZTGTLDev other = nullptr;
	ASSERT_EQ(ZTGTLDevOpen(second, &other), ZTGTL_SUCCESS);
	ZTGTLNode width = nullptr;
	ASSERT_EQ(ZTGTLNodeOpen(other, "Width", &width), ZTGTL_SUCCESS);
	setCameraWord(kWidth, 1024);
	EXPECT_EQ(valueText(width), "1024");

	closeDevices();
	CiVFGclose(board);
	board = nullptr;
	setCameraWord(kWidth, 800);
	EXPECT_EQ(valueText(width), "800");
	EXPECT_EQ(writeText(width, "640"), ZTGTL_SUCCESS);
	EXPECT_EQ(cameraWord(kWidth), 640u);
	EXPECT_EQ(ZTGTLDevClose(other), ZTGTL_SUCCESS);
	CiVFGclose(second);
}
