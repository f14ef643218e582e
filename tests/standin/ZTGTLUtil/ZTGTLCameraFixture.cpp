// Fixture of the camera-tree tests.
#include "ZTGTLCameraFixture.h"

#include <cstdlib>
#include <fstream>

#ifndef ZT_INSTALL_FIXTURES
#error "ZT_INSTALL_FIXTURES names the folder of the installed camera files"
#endif

// Brings up a simulated camera behind one board and offers short helpers to open its device, use
// its nodes and look at its memory, packets and call trace. A test usually passes the text from
// treeOf through describe to bringUp, then opens a device on the board that bringUp left open. The
// device helpers depend on that board, and node also needs dev to be set by the test. Opened
// devices are remembered, so that TearDown can close them before the board.
void cGtlCameraTest::SetUp()
{
	cZTsimTest::SetUp();
	ASSERT_EQ(ZTGTestReset(), 0);
	unsetenv(ZTGTL_TREE_FILE_ENV);
	setenv("ZENTREL_INSTALL_DIRS", ZT_INSTALL_FIXTURES, 1);
}

void cGtlCameraTest::TearDown()
{
	closeDevices();
	ZTGTestReset();
	if (board)
		CiVFGclose(board);
	ZTSimCXPClearFaults(kHollis);
	unsetenv("ZENTREL_INSTALL_DIRS");
	cZTsimTest::TearDown();
}

// Can be called again in one test: the old board is closed and its camera detached before the new
// one is attached. The return value rests on a read through the whole path: the camera's word at
// address 0 must be 0xC0A79AE5, and a failed read leaves 0 and gives false.
bool cGtlCameraTest::bringUp(const std::string &description)
{
	std::string path;
	if (!description.empty()) {
		// The counter is shared with describe, so a description and the XML it names get different
		// files: camera0.xml, then camera1.txt.
		path = dir.file("camera" + std::to_string(mFiles++) + ".txt");
		std::ofstream(path) << description;
	}
	// Connection 0, the master, on host link 0.
	const int wiring[4] = {0, 1, -1, -1};
	if (board) {
		CiVFGclose(board);
		board = nullptr;
		ZTSimCXPDetachCamera(kHollis, 0);
	}
	EXPECT_EQ(ZTSimCXPAttachCamera(kHollis, path.empty() ? nullptr : path.c_str(), wiring), 0);
	EXPECT_EQ(CiVFGopen(kHollis, 1, &board), kCIEnoErr);
	if (!board)
		return false;
	char file[] = "cxp.ztml";
	EXPECT_EQ(CiVFGapplyCameraFile(board, file), kCIEnoErr);
	tCIU32 magic = 0;
	EXPECT_EQ(CiCXPreadReg(board, 255, 0, &magic), kCIEnoErr);
	// Cleared last, so that packets() starts with the test's own traffic and not with the reads
	// made while coming up.
	ZTSimCXPPacketLogClear(kHollis);
	return magic == 0xC0A79AE5u;
}

// Writes the XML at once and returns a single line of keys for bringUp, such as "connections=2
// xml=<folder>/camera0.xml".
std::string cGtlCameraTest::describe(const std::string &xml, const std::string &extra)
{
	const std::string path = dir.file("camera" + std::to_string(mFiles++) + ".xml");
	std::ofstream(path) << xml;
	return "connections=2 xml=" + path + " " + extra + "\n";
}

std::string cGtlCameraTest::treeOf(const std::string &nodes)
{
	return "<?xml version=\"1.0\"?>\n<RegisterDescription>\n" + nodes +
	       "\n<Port Name=\"Device\"/>\n</RegisterDescription>\n";
}

// A failed open is reported but does not stop the test, so the caller may get null. The handle is
// not stored in dev; the test does that itself.
ZTGTLDev cGtlCameraTest::openDevice()
{
	ZTGTLDev device = nullptr;
	EXPECT_EQ(ZTGTLDevOpen(board, &device), ZTGTL_SUCCESS);
	if (device)
		mOpened.push_back(device);
	return device;
}

// Clears the trace first, so that entry 0 is the record of this very open. It also checks that a
// handle comes back exactly when the open succeeds.
ZTGTLUtilStatus cGtlCameraTest::tryOpen(std::string &why)
{
	ZTGTestTraceClear();
	ZTGTLDev device = nullptr;
	const ZTGTLUtilStatus rc = ZTGTLDevOpen(board, &device);
	if (device)
		mOpened.push_back(device);
	tZTGTestCall call{};
	ZTGTestTraceEntry(0, &call);
	why = call.valueText;
	if (rc == ZTGTL_SUCCESS) {
		EXPECT_NE(device, nullptr);
	} else {
		EXPECT_EQ(device, nullptr);
	}
	return rc;
}

void cGtlCameraTest::closeDevices()
{
	for (ZTGTLDev d : mOpened)
		ZTGTLDevClose(d);
	mOpened.clear();
	// This may be one of the handles just closed, so it must not be used again.
	dev = nullptr;
}

ZTGTLNode cGtlCameraTest::node(const char *name)
{
	ZTGTLNode n = nullptr;
	EXPECT_EQ(ZTGTLNodeOpen(dev, name, &n), ZTGTL_SUCCESS) << name;
	return n;
}

// Asks for the size with a null buffer, then reads into a buffer of that size and cuts the text at
// the first zero byte. A failed read gives "?" and the status number, so a comparison in a test
// shows the error.
std::string cGtlCameraTest::valueText(ZTGTLNode n)
{
	ZTGTLUtilU64 size = 0;
	if (ZTGTLUtilStatus rc = ZTGTLNodeRead(n, ZTGTL_NODE_VALUE_STR, nullptr, &size))
		return "?" + std::to_string(rc);
	std::string text(size, '\0');
	if (ZTGTLUtilStatus rc = ZTGTLNodeRead(n, ZTGTL_NODE_VALUE_STR, text.data(), &size))
		return "?" + std::to_string(rc);
	return text.substr(0, text.find('\0'));
}

// The size passed does not count a terminating zero.
ZTGTLUtilStatus cGtlCameraTest::writeText(ZTGTLNode n, const std::string &text)
{
	return ZTGTLNodeWrite(n, ZTGTL_NODE_VALUE_STR, text.data(), text.size());
}

uint32_t cGtlCameraTest::cameraWord(uint32_t address)
{
	uint32_t v = 0;
	EXPECT_EQ(ZTSimCXPPeekRegister(kHollis, 0, address, &v), 0);
	return v;
}

void cGtlCameraTest::setCameraWord(uint32_t address, uint32_t value)
{
	EXPECT_EQ(ZTSimCXPPokeRegister(kHollis, 0, address, value), 0);
}

std::vector<uint8_t> cGtlCameraTest::cameraBytes(uint32_t address, uint32_t size)
{
	std::vector<uint8_t> out(size);
	EXPECT_EQ(ZTSimCXPPeek(kHollis, 0, address, out.data(), size), 0);
	return out;
}

void cGtlCameraTest::setCameraBytes(uint32_t address, const std::string &bytes)
{
	EXPECT_EQ(ZTSimCXPPoke(kHollis, 0, address, bytes.data(), uint32_t(bytes.size())), 0);
}

std::vector<tZTsimCXPPacket> cGtlCameraTest::packets()
{
	std::vector<tZTsimCXPPacket> out(static_cast<size_t>(ZTSimCXPPacketCount(kHollis)));
	for (unsigned i = 0; i < out.size(); ++i)
		ZTSimCXPPacketEntry(kHollis, i, &out[i]);
	return out;
}

std::vector<tZTGTestCall> cGtlCameraTest::trace()
{
	std::vector<tZTGTestCall> calls(static_cast<size_t>(ZTGTestTraceCount()));
	for (unsigned i = 0; i < calls.size(); ++i)
		ZTGTestTraceEntry(i, &calls[i]);
	return calls;
}
