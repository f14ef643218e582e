// A description with the shapes of a real camera's, served by the simulated camera and read as a
// tree file: every write lands on the register GenICam computes for it, or is refused with every
// register as it was; every read answers right or is refused.
#include "ZTGTLCameraFixture.h"

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace
{

constexpr uint32_t kBlock = 0x6000, kBlockEnd = 0x7200; // the description's registers
constexpr uint32_t kSensorWidth = 2048;

// Each register word of the description, at the value a case starts from: a pattern of its
// address, but for the few whose value the others read.
std::map<uint32_t, uint32_t> startingWords()
{
	std::map<uint32_t, uint32_t> words;
	for (uint32_t a :
	     {0x6010u, 0x6100u, 0x6104u, 0x6108u, 0x610Cu, 0x6110u, 0x6114u, 0x6300u, 0x6320u,
	      0x6340u, 0x6380u, 0x63A0u, 0x63C0u, 0x6400u, 0x6500u, 0x6504u, 0x6600u, 0x6604u,
	      0x6700u, 0x6800u, 0x6804u, 0x7000u, 0x7010u, 0x7020u, 0x7100u})
		words[a] = 0xA5000000u | a;
	words[0x6100] = kSensorWidth;
	words[0x6604] = 1;    // ExposureAvailable's bit
	words[0x7100] = 0x10; // BlackLevel's second pAddress
	return words;
}

const ZTGTLUtilStatus OK = ZTGTL_SUCCESS, ACCESS = ZTGTL_ERR_ACCESS, RANGE = ZTGTL_ERR_RANGE,
                      NOT_FOUND = ZTGTL_ERR_NOT_FOUND, CAMERA = ZTGTL_ERR_CAMERA;

struct tStep {
	const char *node, *text;
};

// One write. `camera`: its result with the camera serving the description, and the registers
// it changes (every other stays); `treeFile`: its result with the same description as a tree
// file, where nothing reaches the camera. `before`: writes that set the scene, which succeed on
// both paths; `pokes`: camera words set first.
struct tWriteCase {
	const char *item;
	std::vector<tStep> before;
	std::vector<std::pair<uint32_t, uint32_t>> pokes;
	const char *node, *text; // text nullptr: a Command's execution
	ZTGTLUtilStatus camera;
	std::vector<std::pair<uint32_t, uint32_t>> lands;
	ZTGTLUtilStatus treeFile;
	// A read after the write, on both paths: node, field text on the camera path, in the file.
	const char *after = nullptr, *afterCamera = nullptr, *afterTree = nullptr;
};

// clang-format off
const tWriteCase kWrites[] = {
    {"1 a StringReg named by a category is a node of the camera's tree", {}, {},
     "DeviceVendorName", "Other", ACCESS, {}, NOT_FOUND},
    {"2 pMax to a register-backed node: at the bound", {}, {}, "OffsetX", "2048", OK,
     {{0x6108, 2048}}, CAMERA},
    {"2 pMax to a register-backed node: past it", {}, {}, "OffsetX", "2049", RANGE, {}, CAMERA},
    {"2 pMax read when asked: a camera that grew", {}, {{0x6100, 4096}}, "Width", "4096", OK,
     {{0x6104, 4096}}, CAMERA},
    {"2 pMax to a register-backed node: far past it", {}, {}, "Width", "100000000000", RANGE,
     {}, CAMERA},
    {"3 pIndex with Offset, selector at 1", {{"TriggerSelector", "LineStart"}}, {},
     "TriggerMode", "On", OK, {{0x6320, 1}}, CAMERA},
    {"3 pIndex with Offset, selector at the entry named as a command",
     {{"TriggerSelector", "AcquisitionStart"}}, {}, "TriggerMode", "Off", OK, {{0x6340, 0}},
     CAMERA},
    {"3 pIndex with pOffset, through the selector enumeration",
     {{"TriggerSelector", "LineStart"}}, {}, "TriggerDelay", "77", OK, {{0x63A0, 77}}, CAMERA},
    {"3 pAddress twice, summed with Address", {}, {}, "BlackLevel", "7", OK, {{0x7020, 7}},
     CAMERA},
    {"3 pAddress read when asked", {}, {{0x7100, 0x0}}, "BlackLevel", "8", OK, {{0x7010, 8}},
     CAMERA},
    {"3 the register at the bare Address is another feature's", {}, {}, "Gain", "9", OK,
     {{0x7000, 9}}, CAMERA},
    {"4 pIsLocked non-zero: read-only", {{"TLParamsLocked", "1"}}, {}, "Width", "512", ACCESS,
     {}, ACCESS, "Width", "3", "3"},
    {"4 pIsLocked back to zero", {{"TLParamsLocked", "1"}, {"TLParamsLocked", "0"}}, {},
     "Width", "512", OK, {{0x6104, 512}}, CAMERA},
    {"4 pIsAvailable zero: not available", {}, {{0x6604, 0}}, "ExposureTime", "100", ACCESS, {},
     CAMERA, "ExposureTime", "2", "?-12"},
    {"4 pIsAvailable non-zero", {}, {}, "ExposureTime", "100", OK, {{0x6600, 100}}, CAMERA,
     "ExposureTime", "5", "?-12"},
    {"4 pIsImplemented zero: not implemented", {}, {}, "LineInverter", "1", ACCESS, {}, ACCESS,
     "LineInverter", "1", "1"},
    {"5 pValue to a plain Integer holding its Value", {}, {}, "TriggerSelector", "LineStart", OK,
     {}, OK, "TriggerSelectorInteger", "1", "1"},
    {"5 the plain Integer's own bounds", {}, {}, "TriggerSelectorInteger", "3", RANGE, {}, RANGE},
    {"6 a read-only register's Integer", {}, {}, "SensorWidth", "100", ACCESS, {}, ACCESS},
    {"6 Max applied before anything is sent", {}, {}, "Height", "5000", RANGE, {}, RANGE},
    {"6 a register-backed write without a camera", {}, {}, "Height", "600", OK,
     {{0x610C, 600}}, CAMERA},
    {"7 an unsigned 4-byte register takes 2^32 - 1", {}, {}, "WidthReg", "4294967295", OK,
     {{0x6104, 0xFFFFFFFF}}, NOT_FOUND},
    {"7 an unsigned register refuses -1", {}, {}, "WidthReg", "-1", RANGE, {}, NOT_FOUND},
    {"7 a signed 2-byte register through its Integer", {}, {}, "LinePitch", "-2", OK,
     {{0x6110, 0xFFFE6110}}, CAMERA},
    {"7 a signed 2-byte register's Max", {}, {}, "LinePitch", "32768", RANGE, {}, RANGE},
    {"8 an entry name two enumerations share", {}, {}, "ExposureAuto", "Continuous", OK,
     {{0x6400, 2}}, CAMERA},
    {"8 the other enumeration's entry of that name", {}, {}, "AcquisitionMode", "Continuous", OK,
     {{0x6504, 0}}, CAMERA},
    {"8 the command an entry is named after", {}, {}, "AcquisitionStart", nullptr, OK,
     {{0x6500, 1}}, CAMERA},
    {"9 pValue to a formula", {}, {}, "PayloadSize", "1", NOT_FOUND, {}, NOT_FOUND},
    {"9 pMax to a formula", {}, {}, "OffsetY", "8", NOT_FOUND, {}, NOT_FOUND},
    {"10 a selector selecting its own register", {}, {}, "IndexLoop", "1", NOT_FOUND, {},
     CAMERA},
};
// clang-format on

// Reads, answered the same on both paths unless they differ. Names lists are joined by ','.
struct tReadCase {
	const char *item, *node;
	uint32_t field;
	const char *camera, *treeFile;
};

// clang-format off
const tReadCase kReads[] = {
    {"1 a category lists what it can", "Root", ZTGTL_NODE_FEATURE_NAMES,
     "DeviceControl,ImageFormatControl,AcquisitionControl,AnalogControl",
     "DeviceControl,ImageFormatControl,AcquisitionControl,AnalogControl"},
    {"1 a StringReg and a Converter in a category", "DeviceControl", ZTGTL_NODE_FEATURE_NAMES,
     "DeviceVendorName,TLParamsLocked", "TLParamsLocked"},
    {"1 the StringReg's value", "DeviceVendorName", ZTGTL_NODE_VALUE_STR, "Zentrel", "?-5"},
    {"1 a formula in a category", "ImageFormatControl", ZTGTL_NODE_FEATURE_NAMES,
     "SensorWidth,Width,OffsetX,Height,OffsetY,LinePitch,PayloadSize",
     "SensorWidth,Width,OffsetX,Height,OffsetY,LinePitch,PayloadSize"},
    {"2 pMax to a register-backed node", "OffsetX", ZTGTL_NODE_MAX, "2048", "?-12"},
    {"2 a constant Min beside it", "OffsetX", ZTGTL_NODE_MIN, "0", "0"},
    {"2 the register-backed bound's own value", "SensorWidth", ZTGTL_NODE_VALUE_STR, "2048",
     "?-12"},
    {"4 pIsLocked zero", "Width", ZTGTL_NODE_ACCESS, "5", "5"},
    {"5 the selector's entry, from the plain Integer", "TriggerSelector", ZTGTL_NODE_VALUE_STR,
     "FrameStart", "FrameStart"},
    {"6 a read-only register makes its Integer read-only", "SensorWidth", ZTGTL_NODE_ACCESS, "3",
     "3"},
    {"6 a register-backed value without a camera", "Height", ZTGTL_NODE_VALUE_STR, "2768265484",
     "?-12"},
    {"7 an unsigned 4-byte register's Min", "WidthReg", ZTGTL_NODE_MIN, "0", "?-5"},
    {"7 an unsigned 4-byte register's Max", "WidthReg", ZTGTL_NODE_MAX, "4294967295", "?-5"},
    {"7 a signed 2-byte register's Min, through its Integer", "LinePitch", ZTGTL_NODE_MIN,
     "-32768", "-32768"},
    {"7 a signed 2-byte register's Max, through its Integer", "LinePitch", ZTGTL_NODE_MAX,
     "32767", "32767"},
    {"8 shared entry names are named within their enumeration", "ExposureAuto",
     ZTGTL_NODE_ENTRY_NAMES, "EnumEntry_ExposureAuto_Off,EnumEntry_ExposureAuto_Continuous",
     "EnumEntry_ExposureAuto_Off,EnumEntry_ExposureAuto_Continuous"},
    {"8 their symbolics are the description's", "ExposureAuto", ZTGTL_NODE_ENTRY_SYMBOLICS,
     "Off,Continuous", "Off,Continuous"},
    {"8 an unshared name stays", "TriggerMode", ZTGTL_NODE_ENTRY_NAMES,
     "EnumEntry_TriggerMode_Off,On", "EnumEntry_TriggerMode_Off,On"},
    {"8 an entry named as a command", "TriggerSelector", ZTGTL_NODE_ENTRY_NAMES,
     "FrameStart,LineStart,EnumEntry_TriggerSelector_AcquisitionStart",
     "FrameStart,LineStart,EnumEntry_TriggerSelector_AcquisitionStart"},
    {"8 the entry opens by its name", "EnumEntry_TriggerSelector_AcquisitionStart",
     ZTGTL_NODE_SYMBOLIC, "AcquisitionStart", "AcquisitionStart"},
    {"8 the command keeps its name", "AcquisitionStart", ZTGTL_NODE_TYPE, "5", "5"},
    {"9 pValue to a formula", "PayloadSize", ZTGTL_NODE_VALUE_STR, "?-5", "?-5"},
    {"9 pMax to a formula", "OffsetY", ZTGTL_NODE_MAX, "?-5", "?-5"},
    {"9 the value beside a formula bound", "OffsetY", ZTGTL_NODE_VALUE_STR, "2768265492",
     "?-12"},
    {"10 a selector selecting its own register", "IndexLoop", ZTGTL_NODE_VALUE_STR, "?-5",
     "?-12"},
};
// clang-format on

std::string fixtureText()
{
	std::ifstream in(ZTGTL_FIXTURE_DIR "/shapes.xml");
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

std::string joinedNames(const std::string &block)
{
	std::string out;
	for (size_t at = 0; at + 8 <= block.size(); at += 8) {
		uint64_t offset = 0;
		std::memcpy(&offset, block.data() + at, 8);
		if (!offset || offset >= block.size())
			break;
		out += (out.empty() ? "" : ",") + std::string(block.c_str() + offset);
	}
	return out;
}

class cGtlShapesTest : public cGtlCameraTest
{
protected:
	void TearDown() override
	{
		// The board's next test reads its tree again only when no device holds it.
		if (dev)
			ZTGTLDevClose(dev);
		dev = nullptr;
		cGtlCameraTest::TearDown();
	}

	// The camera serving the description (or the built-in one, with the description named as
	// the tree file), its words at their starting values.
	void bringUpShapes(bool treeFile)
	{
		mTreeFile = treeFile;
		if (treeFile) {
			const std::string path = dir.file("shapes.xml");
			std::ofstream(path) << fixtureText();
			setenv(ZTGTL_TREE_FILE_ENV, path.c_str(), 1);
			ASSERT_TRUE(bringUp());
		} else {
			ASSERT_TRUE(bringUp(describe(fixtureText())));
		}
	}

	// A case starts on a device of its own, every value as the description and the starting
	// words give it.
	void start(const std::map<uint32_t, uint32_t> &words)
	{
		if (dev) {
			ASSERT_EQ(ZTGTLDevClose(dev), ZTGTL_SUCCESS);
		}
		dev = nullptr;
		ASSERT_EQ(ZTGTestReset(), 0);
		setCameraBytes(kBlock, std::string(kBlockEnd - kBlock, '\0'));
		for (const auto &[a, v] : words)
			setCameraWord(a, v);
		setCameraBytes(0x6000, std::string("Zentrel\0\0\0\0\0\0\0\0\0", 16));
		ASSERT_EQ(ZTGTLDevOpen(board, &dev), ZTGTL_SUCCESS);
		ZTSimCXPPacketLogClear(kHollis);
	}

	ZTGTLUtilStatus write(const char *name, const char *text)
	{
		ZTGTLNode n = nullptr;
		if (ZTGTLUtilStatus rc = ZTGTLNodeOpen(dev, name, &n))
			return rc;
		return text ? writeText(n, text) : ZTGTLNodeWrite(n, ZTGTL_NODE_VALUE, nullptr, 0);
	}

	// A field as text: codes and numbers in decimal, name lists joined, "?<status>" refused.
	std::string fieldText(const char *name, uint32_t field)
	{
		ZTGTLNode n = nullptr;
		if (ZTGTLUtilStatus rc = ZTGTLNodeOpen(dev, name, &n))
			return "?" + std::to_string(rc);
		ZTGTLUtilU64 size = 0;
		if (ZTGTLUtilStatus rc = ZTGTLNodeRead(n, field, nullptr, &size))
			return "?" + std::to_string(rc);
		std::string bytes(size, '\0');
		if (ZTGTLUtilStatus rc = ZTGTLNodeRead(n, field, bytes.data(), &size))
			return "?" + std::to_string(rc);
		switch (field) {
		case ZTGTL_NODE_TYPE:
		case ZTGTL_NODE_ACCESS: {
			uint32_t code = 0;
			std::memcpy(&code, bytes.data(), sizeof code);
			return std::to_string(code);
		}
		case ZTGTL_NODE_MIN:
		case ZTGTL_NODE_MAX:
		case ZTGTL_NODE_INC: {
			int64_t v = 0;
			std::memcpy(&v, bytes.data(), sizeof v);
			return std::to_string(v);
		}
		case ZTGTL_NODE_FEATURE_NAMES:
		case ZTGTL_NODE_ENTRY_SYMBOLICS:
			return joinedNames(bytes);
		default:
			return bytes.substr(0, bytes.find('\0'));
		}
	}

	// The description's words as the board reads them through the master link.
	std::map<uint32_t, uint32_t> wordsRead()
	{
		std::map<uint32_t, uint32_t> words;
		for (const auto &[a, v] : startingWords()) {
			tCIU32 got = 0;
			EXPECT_EQ(CiCXPreadReg(board, 0, a, &got), kCIEnoErr) << std::hex << a;
			words[a] = got;
		}
		return words;
	}

	void runWrites()
	{
		for (const tWriteCase &c : kWrites) {
			SCOPED_TRACE(c.item);
			std::map<uint32_t, uint32_t> words = startingWords();
			for (const auto &[a, v] : c.pokes)
				words[a] = v;
			start(words);
			for (const tStep &s : c.before) {
				ASSERT_EQ(write(s.node, s.text), ZTGTL_SUCCESS)
				    << s.node << " " << s.text;
			}
			const std::vector<uint8_t> block = cameraBytes(kBlock, kBlockEnd - kBlock);
			ZTSimCXPPacketLogClear(kHollis);
			EXPECT_EQ(write(c.node, c.text), mTreeFile ? c.treeFile : c.camera);
			if (mTreeFile) {
				EXPECT_TRUE(packets().empty())
				    << "a tree file sends nothing to the camera";
			} else {
				for (const auto &[a, v] : c.lands)
					words[a] = v;
				EXPECT_EQ(wordsRead(), words);
			}
			// Beyond the words, not a byte of the description's space moved.
			std::vector<uint8_t> expected = block;
			for (const auto &[a, v] : c.lands) {
				for (int i = 0; i < 4 && !mTreeFile; ++i)
					expected[a - kBlock + i] = uint8_t(v >> (24 - 8 * i));
			}
			EXPECT_EQ(cameraBytes(kBlock, kBlockEnd - kBlock), expected);
			if (c.after) {
				EXPECT_EQ(fieldText(c.after,
				                    c.after == std::string("TriggerSelectorInteger")
				                        ? ZTGTL_NODE_VALUE_STR
				                        : ZTGTL_NODE_ACCESS),
				          mTreeFile ? c.afterTree : c.afterCamera);
			}
		}
	}

	void runReads()
	{
		start(startingWords());
		for (const tReadCase &c : kReads) {
			SCOPED_TRACE(c.item);
			EXPECT_EQ(fieldText(c.node, c.field), mTreeFile ? c.treeFile : c.camera)
			    << c.node;
		}
		EXPECT_EQ(ZTGTLDevNodeExists(dev, "PayloadSizeCalc"), 0) << "a formula is no node";
		EXPECT_EQ(ZTGTLDevNodeExists(dev, "WidthReg"), mTreeFile ? 0 : 1);
	}

	bool mTreeFile = false;
};

} // namespace

TEST_F(cGtlShapesTest, OnTheCameraWritesLandOnTheRegistersGenICamNames)
{
	bringUpShapes(false);
	runWrites();
}

TEST_F(cGtlShapesTest, OnTheCameraReadsAnswerOrRefuse)
{
	bringUpShapes(false);
	runReads();
}

TEST_F(cGtlShapesTest, AsATreeFileWritesAreCheckedAndNothingReachesTheCamera)
{
	bringUpShapes(true);
	runWrites();
}

TEST_F(cGtlShapesTest, AsATreeFileReadsAnswerOrRefuse)
{
	bringUpShapes(true);
	runReads();
}
