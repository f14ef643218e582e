// A camera file applied by the engine sets GenICam features of the CoaXPress camera through this
// library, which the engine's loader finds by its bare name on the loader's path.
#include "ZTGTLCameraFixture.h"

#include <gmock/gmock.h>

#include <cstring>
#include <fstream>

#include "board/core/ZTciLibBasePriv.h"

namespace
{

using ::testing::HasSubstr;

constexpr uint32_t kWidth = 0x15F00, kHeight = 0x15F04, kPixelFormat = 0x15F14;

std::vector<std::string> sLines;

int captureLine(unsigned, unsigned, const char *, const char *text)
{
	sLines.emplace_back(text ? text : "");
	return 0;
}

} // namespace

// The engine applies a camera file whose mode sets GenICam features of the camera: its loader
// finds this library by the bare name, and the features reach the camera's registers.
TEST_F(cGtlCameraTest, ACameraFilesGenICamCommandsReachTheCamera)
{
	ASSERT_TRUE(bringUp());
	std::ifstream in(ZT_INSTALL_FIXTURES "/cxp.ztml");
	std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	const std::string mode =
	    "<mode name=\"Genicam\"><comments>Camera features</comments><device_commands>"
	    "<command interface=\"camera_gentl\" invoke=\"after_setup\"><feature>Width</feature>"
	    "<value>1024</value></command>"
	    "<command interface=\"camera_gentl\" "
	    "invoke=\"after_setup\"><feature>PixelFormat</feature>"
	    "<value>Mono12</value></command>"
	    "<command interface=\"camera_gentl\" invoke=\"after_setup\"><feature>Height</feature>"
	    "<value>99999</value></command>"
	    "</device_commands></mode>";
	const size_t at = text.find("<modes>");
	ASSERT_NE(at, std::string::npos);
	text.insert(at + 7, mode);
	const std::string path = dir.file("gentl.ztml");
	std::ofstream(path) << text;
	setCameraWord(kWidth, 640);
	setCameraWord(kHeight, 480);
	ZTGTestTraceClear();
	sLines.clear();
	ZTsetLogPush(captureLine);
	std::string file = "Genicam@" + path;
	EXPECT_EQ(CiVFGapplyCameraFile(board, file.data()), kCIEnoErr);
	ZTsetLogPush(nullptr);
	std::string said;
	for (const std::string &line : sLines)
		if (line.find("DeviceCommands") != std::string::npos ||
		    line.find("ZTGTLUtil") != std::string::npos)
			said += line + "\n";
	EXPECT_THAT(said, HasSubstr("cZTVFGDMAQ2::DoApplyDeviceCommands: loaded ZTGTLUtil\n"));
	EXPECT_EQ(cameraWord(kWidth), 1024u);
	EXPECT_EQ(cameraWord(kPixelFormat), 0x0103u);
	EXPECT_EQ(cameraWord(kHeight), 480u) << "a value past Max is refused, the rest go on";
	std::vector<std::string> calls;
	for (const tZTGTestCall &c : trace())
		if (std::strcmp(c.entry, "ZTGTLNodeWrite") == 0)
			calls.push_back(std::string(c.nodeName) + "=" + c.valueText + ":" +
			                std::to_string(c.result));
	EXPECT_EQ(calls,
	          (std::vector<std::string>{"Width=1024:0", "PixelFormat=Mono12:0",
	                                    "Height=99999:" + std::to_string(ZTGTL_ERR_RANGE)}));
	const std::vector<tZTGTestCall> t = trace();
	ASSERT_FALSE(t.empty());
	EXPECT_STREQ(t.front().entry, "ZTGTLDevOpenEx") << "the engine's loader opens the device";
}
