// Frames on the Hollis, Ulo and Rowan boards: a camera file applied, driver buffers set up and
// an acquisition started deliver whole frames of the camera's geometry; a camera whose own
// Width, Height, PixelFormat or tap geometry disagree with the set-up makes a DMA error instead.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ZTci.h"
#include "support/TempDir.h"
#include "support/ZTsimFixture.h"

namespace
{

// The camera's own registers, where its bootstrap pointers lead (Width, Height, ...).
constexpr tCIU32 kWidth = 0x15F00, kHeight = 0x15F04, kPixelFormat = 0x15F14,
                 kTapGeometry = 0x15F18;
constexpr tCIU32 kMono8 = 0x0101, kMono10 = 0x01100003, kMono12 = 0x0103;
constexpr tCIU64 kFramePeriodNs = 1000000; // 1000 frames a second

// One board of each family, each the master of its own board.
enum : unsigned { kHollis = 0, kUlo = 1, kRowan = 2 };

// A camera: its links, and the geometry its registers hold after the file's lists ran.
struct tCamera {
	unsigned node;
	std::vector<int> wiring;
	unsigned links;
	tCIU32 width, height, pixelFormat, bits;
};

class CXPframes : public cZTsimTest
{
protected:
	std::string boardSet() const override
	{
		return "defaults registers=2048 unit=4096 version=0x90921C84 setup=5 fps=100\n"
		       "video0 zentrel board=0 type=4 pci=0x7000 fg=0 master=1\n"
		       "video1 zentrel board=1 type=11 pci=0xA001 fg=0 master=1\n"
		       "video2 zentrel board=2 type=18 pci=0xB04E fg=0 master=1\n";
	}
	// Virtual time: the bring-up's waits and the camera's frame period cost no real time, and
	// a slow check of a frame cannot overrun the buffers.
	void SetUp() override
	{
		cZTsimTest::SetUp();
		ASSERT_EQ(ZTSimUseVirtualTime(1), 0);
	}
	void TearDown() override
	{
		for (tCIp h : opened_)
			CiVFGclose(h);
		ZTSimUseVirtualTime(0);
		cZTsimTest::TearDown();
	}

	// The built-in camera with `links` connections, wired as given.
	void attach(const tCamera &c)
	{
		const std::string description =
		    dir_.file("camera" + std::to_string(c.node) + ".txt");
		std::ofstream(description) << "connections=" << c.links << "\n";
		int wiring[4] = {-1, -1, -1, -1};
		for (size_t l = 0; l < c.wiring.size() && l < 4; ++l)
			wiring[l] = c.wiring[l];
		ASSERT_EQ(ZTSimCXPAttachCamera(c.node, description.c_str(), wiring), 0);
		ASSERT_EQ(ZTSimSetFramePeriod(c.node, kFramePeriodNs), 0);
	}

	// A camera file of that geometry whose register list after link set-up puts `regs` into
	// the camera (address, value pairs).
	std::string cameraFile(const std::string &name, const tCamera &c, tCIU32 xsize,
	                       tCIU32 ysize, const std::vector<std::pair<tCIU32, tCIU32>> &regs,
	                       const char *format = "1X-1Y")
	{
		std::string list;
		char line[160];
		for (const auto &r : regs) {
			std::snprintf(
			    line, sizeof line,
			    "          <reg><address>0x%X</address><data>%u</data></reg>\n",
			    unsigned(r.first), unsigned(r.second));
			list += line;
		}
		const std::string path = dir_.file(name);
		std::ofstream(path)
		    << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zentrel_config>\n  <camera>\n"
		    << "    <features>\n      <standard>CoaXPress</standard>\n"
		    << "      <make>Zentrel</make>\n      <model>Simulated CXP</model>\n"
		    << "      <xsize>" << xsize << "</xsize>\n      <ysize>" << ysize
		    << "</ysize>\n"
		    << "      <bitdepth>" << c.bits << "</bitdepth>\n"
		    << "      <acquisition_timeout>infinite</acquisition_timeout>\n"
		    << "      <format>" << format << "</format>\n"
		    << "      <scan_type>Area Scan</scan_type>\n"
		    << "      <max_cxp_version>2.0</max_cxp_version>\n"
		    << "      <num_links>" << c.links << "</num_links>\n"
		    << "      <link_speed>6.25</link_speed>\n"
		    << "      <sync_mode>LinkResetWO</sync_mode>\n"
		    << "      <aq_off_when_closing>No</aq_off_when_closing>\n"
		    << "      <requires_tlparamslocked>off</requires_tlparamslocked>\n"
		    << "      <power_links><control_packet_response_timeout>200"
		    << "</control_packet_response_timeout></power_links>\n"
		    << "    </features>\n    <modes>\n"
		    << "      <mode name=\"Default\">\n        <comments>Camera set</comments>\n"
		    << "        <cxp_regs_after>\n"
		    << list << "        </cxp_regs_after>\n      </mode>\n    </modes>\n"
		    << "  </camera>\n</zentrel_config>\n";
		return path;
	}

	// The file that sets the camera to its own row.
	std::string matchingFile(const tCamera &c)
	{
		return cameraFile(
		    "frames" + std::to_string(c.node) + ".ztml", c, c.width, c.height,
		    {{kWidth, c.width}, {kHeight, c.height}, {kPixelFormat, c.pixelFormat}});
	}

	tCIp open(unsigned node)
	{
		tCIp h = nullptr;
		if (CiVFGopen(node, 2, &h) != kCIEnoErr || !h)
			return nullptr;
		opened_.push_back(h);
		return h;
	}

	// Opened and the camera file applied; nullptr when either failed.
	tCIp applied(unsigned node, const std::string &file)
	{
		tCIp h = open(node);
		if (!h)
			return nullptr;
		std::vector<char> path(file.begin(), file.end());
		path.push_back('\0');
		const tCIRC rc = CiVFGapplyCameraFile(h, path.data());
		EXPECT_EQ(rc, kCIEnoErr) << file;
		return rc == kCIEnoErr ? h : nullptr;
	}

	static tCIU32 cameraRegister(unsigned node, tCIU32 address)
	{
		tCIU32 v = 0;
		EXPECT_EQ(ZTSimCXPPeekRegister(node, 0, address, &v), 0);
		return v;
	}

	// Waits for the next frame and checks every byte of it against the frame its header
	// names: frame k of `width` x `height` pixels of `bits`.
	static void expectFrames(tCIp h, tCIU32 buffers, tCIU32 frames, tCIU32 width, tCIU32 height,
	                         tCIU32 bits)
	{
		tCIU32 count = 0;
		tCIU8 **map = nullptr;
		ASSERT_EQ(CiMapFrameBuffers(h, 0, &count, &map), kCIEnoErr);
		ASSERT_EQ(count, buffers);
		const tCIU64 bytes = tCIU64(width) * height * ((bits + 7) / 8);
		ASSERT_EQ(CiAqStart(h, 0), kCIEnoErr);
		for (tCIU32 k = 0; k < frames; ++k) {
			SCOPED_TRACE(k);
			ASSERT_EQ(CiWaitNextUndeliveredFrame(h, 1000), kCIEnoErr);
			tCIU32 id = 0xFFFFFFFFu, stamped = 0xFFFFFFFFu;
			tCIU8 *frame = nullptr;
			ASSERT_EQ(CiGetOldestNotDeliveredFrame(h, &id, &frame), kCIEnoErr);
			EXPECT_EQ(id, k);
			EXPECT_EQ(frame, map[k % buffers]);
			ASSERT_EQ(ZTSimCheckFrame(frame, bytes, &stamped), 0);
			EXPECT_EQ(stamped, k);
			tCIU32 header[4] = {};
			std::memcpy(header, frame, sizeof header);
			EXPECT_EQ(header[2], width);
			EXPECT_EQ(header[3], height);
		}
		EXPECT_EQ(CiAqAbort(h), kCIEnoErr);
	}

	// The driver's state after a DMA error: state 5 and error bit 0x4.
	static void expectDriverDMAError(unsigned node)
	{
		tCIU32 state = 0, errors = 0;
		ASSERT_EQ(ZTSimGetStatusField(node, 1, 20, &state), 0);
		ASSERT_EQ(ZTSimGetStatusField(node, 1, 28, &errors), 0);
		EXPECT_EQ(state & 0xF, 5u);
		EXPECT_NE(errors & 0x4, 0u);
	}

	// After a start, no frame arrives: the board refused the stream as a DMA error.
	static void expectDMAError(tCIp h, unsigned node, const char *why)
	{
		ASSERT_EQ(CiAqStart(h, 0), kCIEnoErr);
		// The wait sees no frame; the driver holds the DMA error.
		EXPECT_EQ(CiWaitNextUndeliveredFrame(h, 100), kCIEtimeoutErr);
		expectDriverDMAError(node);
		const char *refusal = ZTSimCXPLastRefusal(node);
		ASSERT_NE(refusal, nullptr);
		EXPECT_STREQ(refusal, why);
		tCIU8 *frame = nullptr;
		tCIU32 id = 0;
		EXPECT_NE(CiGetOldestNotDeliveredFrame(h, &id, &frame), kCIEnoErr);
		CiAqAbort(h);
	}

	TempDir dir_;
	std::vector<tCIp> opened_;
};

const tCamera kCameras[] = {
    {kHollis, {0, 1, 2, 3}, 4, 1024, 768, kMono8, 8},
    {kUlo, {0}, 1, 640, 480, kMono10, 10},
    {kRowan, {0, 1}, 2, 2048, 256, kMono12, 12},
};

TEST_F(CXPframes, EachFamilyDeliversAHundredIntactFramesOfTheCamerasGeometry)
{
	for (const tCamera &c : kCameras) {
		SCOPED_TRACE(c.node);
		attach(c);
		tCIp h = applied(c.node, matchingFile(c));
		ASSERT_NE(h, nullptr);
		// The file's list left the camera at its geometry.
		EXPECT_EQ(cameraRegister(c.node, kWidth), c.width);
		EXPECT_EQ(cameraRegister(c.node, kHeight), c.height);
		EXPECT_EQ(cameraRegister(c.node, kPixelFormat), c.pixelFormat);
		ASSERT_EQ(CiDrvrBuffConfigure(h, 8, 0, 0, 0, 0), kCIEnoErr);
		expectFrames(h, 8, 100, c.width, c.height, c.bits);
		EXPECT_STREQ(ZTSimCXPLastRefusal(c.node), "none");
	}
}

TEST_F(CXPframes, AnAutomaticCameraFileTakesTheCamerasOwnWidthAndDepth)
{
	// The installed file's "Auto" mode asks the camera for its width and bit depth; its
	// height stays the file's 1024 lines.
	const int wiring[4] = {0, 1, 2, 3};
	ASSERT_EQ(ZTSimCXPAttachCamera(kHollis, nullptr, wiring), 0);
	ASSERT_EQ(ZTSimSetFramePeriod(kHollis, kFramePeriodNs), 0);
	ASSERT_EQ(ZTSimCXPPokeRegister(kHollis, 0, kWidth, 1280), 0);
	ASSERT_EQ(ZTSimCXPPokeRegister(kHollis, 0, kHeight, 1024), 0);
	ASSERT_EQ(ZTSimCXPPokeRegister(kHollis, 0, kPixelFormat, kMono12), 0);
	tCIp h = applied(kHollis, "Auto@" ZT_INSTALL_FIXTURES "/cxp.ztml");
	ASSERT_NE(h, nullptr);
	ASSERT_EQ(CiDrvrBuffConfigure(h, 4, 0, 0, 0, 0), kCIEnoErr);
	expectFrames(h, 4, 10, 1280, 1024, 12);
}

TEST_F(CXPframes, AWindowInsideTheCameraImageIsTakenAsSetUp)
{
	const tCamera &c = kCameras[kHollis];
	attach(c);
	tCIp h = applied(c.node, matchingFile(c));
	ASSERT_NE(h, nullptr);
	ASSERT_EQ(CiDrvrBuffConfigure(h, 4, 16, 512, 8, 256), kCIEnoErr);
	expectFrames(h, 4, 10, 512, 256, 8);
}

TEST_F(CXPframes, ACameraThatDisagreesWithTheSetUpIsADMAError)
{
	const tCamera &c = kCameras[kHollis]; // 1024 x 768 Mono8 by the file
	const std::vector<std::pair<tCIU32, tCIU32>> right = {
	    {kWidth, 1024}, {kHeight, 768}, {kPixelFormat, kMono8}};
	auto with = [&](tCIU32 address, tCIU32 value) {
		auto regs = right;
		regs.push_back({address, value});
		return regs;
	};
	const struct {
		const char *name;
		std::vector<std::pair<tCIU32, tCIU32>> regs;
		const char *format;
		const char *why;
	} rows[] = {
	    {"narrower camera", with(kWidth, 1000), "1X-1Y", "width"},
	    {"fewer lines", with(kHeight, 767), "1X-1Y", "height"},
	    {"10-bit pixels for an 8-bit file", with(kPixelFormat, kMono10), "1X-1Y",
	     "pixel format"},
	    {"a format the board cannot lay out", with(kPixelFormat, 0x12345678), "1X-1Y",
	     "pixel format"},
	    {"lines in 1X-2YE order", with(kTapGeometry, 0x41), "1X-1Y", "tap geometry"},
	    {"the built-in 640 x 480 camera left as it is", {}, "1X-1Y", "width"},
	};
	attach(c);
	for (const auto &r : rows) {
		SCOPED_TRACE(r.name);
		// Back to the built-in camera's registers, then what the row's file leaves.
		ASSERT_EQ(ZTSimCXPPokeRegister(c.node, 0, kWidth, 640), 0);
		ASSERT_EQ(ZTSimCXPPokeRegister(c.node, 0, kHeight, 480), 0);
		ASSERT_EQ(ZTSimCXPPokeRegister(c.node, 0, kPixelFormat, kMono8), 0);
		ASSERT_EQ(ZTSimCXPPokeRegister(c.node, 0, kTapGeometry, 0), 0);
		const std::string file = cameraFile("bad.ztml", c, 1024, 768, r.regs, r.format);
		tCIp h = applied(c.node, file);
		ASSERT_NE(h, nullptr);
		ASSERT_EQ(CiDrvrBuffConfigure(h, 4, 0, 0, 0, 0), kCIEnoErr);
		expectDMAError(h, c.node, r.why);
		CiVFGclose(h);
		opened_.pop_back();
	}
}

TEST_F(CXPframes, ABoardWindowOrPackingOtherThanTheRecordIsADMAError)
{
	const tCamera &c = kCameras[kUlo]; // 640 x 480 Mono10, unpacked into 16-bit pixels
	// Board registers changed behind the library's back after the set-up.
	const struct {
		const char *name;
		tCIU32 reg, bits, value;
		const char *why;
	} rows[] = {
	    {"X_SIZE one unit short", 597, 0x0000FFFF, 79, "window"},
	    {"X_OFFS moved", 597, 0xFFFF0000, 1u << 16, "window"},
	    {"Y_SIZE one line more", 593, 0x0000FFFF, 481, "window"},
	    {"Y_SIZE_MSB set", 594, 0x000000FF, 1, "window"},
	    {"PACK_PIXELS set", 428, 0x00000002, 2, "packing"},
	};
	attach(c);
	tCIp h = applied(c.node, matchingFile(c));
	ASSERT_NE(h, nullptr);
	for (const auto &r : rows) {
		SCOPED_TRACE(r.name);
		ASSERT_EQ(CiDrvrBuffConfigure(h, 4, 0, 0, 0, 0), kCIEnoErr);
		tCIU32 was = 0;
		ASSERT_EQ(ZTSimRegisterPeek(c.node, r.reg, &was), 0);
		ASSERT_EQ(ZTSimRegisterPoke(c.node, r.reg, (was & ~r.bits) | r.value), 0);
		expectDMAError(h, c.node, r.why);
		ASSERT_EQ(ZTSimRegisterPoke(c.node, r.reg, was), 0);
	}
	// With the registers as the library left them, the same set-up captures.
	ASSERT_EQ(CiDrvrBuffConfigure(h, 4, 0, 0, 0, 0), kCIEnoErr);
	expectFrames(h, 4, 3, c.width, c.height, c.bits);
}

TEST_F(CXPframes, ARegisterWriteReshapesTheStream)
{
	const tCamera &c = kCameras[kRowan]; // 2048 x 256 Mono12 by the file
	attach(c);
	// The file leaves the camera 1024 pixels wide: too narrow, until a write widens it.
	tCIp h =
	    applied(c.node, cameraFile("narrow.ztml", c, 2048, 256,
	                               {{kWidth, 1024}, {kHeight, 256}, {kPixelFormat, kMono12}}));
	ASSERT_NE(h, nullptr);
	ASSERT_EQ(CiDrvrBuffConfigure(h, 4, 0, 0, 0, 0), kCIEnoErr);
	expectDMAError(h, c.node, "width");
	ASSERT_EQ(CiCXPwriteReg(h, 255, kWidth, 2048), kCIEnoErr);
	ASSERT_EQ(CiDrvrBuffConfigure(h, 4, 0, 0, 0, 0), kCIEnoErr);
	expectFrames(h, 4, 10, 2048, 256, 12);
	// A write that narrows it while frames come ends the capture with a DMA error: the frames
	// before it are whole, and no short one follows.
	ASSERT_EQ(CiUnmapFrameBuffers(h), kCIEnoErr);
	ASSERT_EQ(CiDrvrBuffConfigure(h, 4, 0, 0, 0, 0), kCIEnoErr);
	tCIU32 count = 0;
	tCIU8 **map = nullptr;
	ASSERT_EQ(CiMapFrameBuffers(h, 0, &count, &map), kCIEnoErr);
	ASSERT_EQ(CiAqStart(h, 0), kCIEnoErr);
	ASSERT_EQ(CiWaitNextUndeliveredFrame(h, 1000), kCIEnoErr);
	ASSERT_EQ(CiCXPwriteReg(h, 255, kWidth, 2040), kCIEnoErr);
	tCIRC rc = kCIEnoErr;
	for (int k = 0; k < 8 && rc == kCIEnoErr; ++k) {
		tCIU32 id = 0;
		tCIU8 *frame = nullptr;
		if ((rc = CiGetOldestNotDeliveredFrame(h, &id, &frame)) != kCIEnoErr)
			break;
		EXPECT_EQ(ZTSimCheckFrame(frame, 2048 * 256 * 2, nullptr), 0) << id;
		rc = CiWaitNextUndeliveredFrame(h, 100);
	}
	EXPECT_EQ(rc, kCIEtimeoutErr);
	expectDriverDMAError(c.node);
	EXPECT_STREQ(ZTSimCXPLastRefusal(c.node), "width");
	CiAqAbort(h);
}

TEST_F(CXPframes, WithoutItsCameraOrItsLinkTheBoardTakesNothing)
{
	const tCamera &c = kCameras[kUlo];
	attach(c);
	tCIp h = applied(c.node, matchingFile(c));
	ASSERT_NE(h, nullptr);
	ASSERT_EQ(CiDrvrBuffConfigure(h, 4, 0, 0, 0, 0), kCIEnoErr);
	ASSERT_EQ(ZTSimCXPInjectFault(c.node, 0, "dropLink", 0, 0, -1), 0);
	ASSERT_EQ(CiAqStart(h, 0), kCIEnoErr);
	EXPECT_EQ(CiWaitNextUndeliveredFrame(h, 50), kCIEtimeoutErr);
	EXPECT_STREQ(ZTSimCXPLastRefusal(c.node), "link down");
	ASSERT_EQ(ZTSimCXPClearFaults(c.node), 0);
	EXPECT_EQ(CiWaitNextUndeliveredFrame(h, 1000), kCIEnoErr);
	EXPECT_EQ(CiAqAbort(h), kCIEnoErr);
	ASSERT_EQ(ZTSimCXPDetachCamera(c.node, 0), 0);
	ASSERT_EQ(CiAqStart(h, 0), kCIEnoErr);
	EXPECT_EQ(CiWaitNextUndeliveredFrame(h, 50), kCIEtimeoutErr);
	EXPECT_STREQ(ZTSimCXPLastRefusal(c.node), "no camera");
	EXPECT_EQ(CiAqAbort(h), kCIEnoErr);
}

} // namespace
