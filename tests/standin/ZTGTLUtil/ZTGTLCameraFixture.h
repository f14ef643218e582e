// Fixture of the camera-tree tests: the Hollis board of the built-in set opened through the board
// library's C entries, a simulated CoaXPress camera on its two host links, no tree file named.
#pragma once

#include <string>
#include <vector>

#include "ZTGTLUtil.h"
#include "ZTGTLUtilTest.h"
#include "ZTci.h"
#include "support/TempDir.h"
#include "support/ZTsimFixture.h"

class cGtlCameraTest : public cZTsimTest
{
public:
	static constexpr unsigned kHollis = 6;
	static constexpr uint32_t kXmlAt = 0x100200, kUrlAt = 0x100000;

protected:
	void SetUp() override;
	void TearDown() override;

	// Attaches a camera (the built-in one, or one of this description text) and opens the
	// board; false when it does not come up.
	bool bringUp(const std::string &description = "");
	// A description naming an XML file of this text; `extra` adds keys.
	std::string describe(const std::string &xml, const std::string &extra = "");
	// The root element around node elements.
	static std::string treeOf(const std::string &nodes);

	// Opens a device (closed at the end); fails the test when it does not open.
	ZTGTLDev openDevice();
	// The result of a device open, and what its trace record says (why it failed).
	ZTGTLUtilStatus tryOpen(std::string &why);
	// Closes the devices the test opened: the board's next open reads its camera again.
	void closeDevices();
	ZTGTLNode node(const char *name);

	std::string valueText(ZTGTLNode node);
	ZTGTLUtilStatus writeText(ZTGTLNode node, const std::string &text);

	// Camera memory by device address, as its host link 0 sees it.
	uint32_t cameraWord(uint32_t address);
	void setCameraWord(uint32_t address, uint32_t value);
	std::vector<uint8_t> cameraBytes(uint32_t address, uint32_t size);
	void setCameraBytes(uint32_t address, const std::string &bytes);
	// Command packets the camera decoded since the log was cleared, oldest first.
	static std::vector<tZTsimCXPPacket> packets();
	static std::vector<tZTGTestCall> trace();

	tCIp board = nullptr;
	ZTGTLDev dev = nullptr;
	TempDir dir;

private:
	std::vector<ZTGTLDev> mOpened;
	int mFiles = 0;
};
