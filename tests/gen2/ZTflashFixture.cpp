// Test fixture for board identity and the serial flash.
#include "ZTflashFixture.h"

#include <cstring>
#include <fstream>

#include "../core/ZTfirmwareWriter.h"

// Base for tests of board identity and serial flash. SetUp starts the simulated boards and routes
// pushed log lines into this global list, which has to be global because the hook is a plain
// function. Tests open boards through open, then inspect flash contents, counters, registers,
// logged requests and messages through the helpers. TearDown closes the boards before it removes
// the hook and ends the simulator.
std::vector<std::string> gFlashPushed;

namespace
{

int capture(unsigned, unsigned, const char *, const char *text)
{
	// Null text is stored as an empty string, since a std::string cannot be built from a null
	// pointer.
	gFlashPushed.emplace_back(text ? text : "");
	return 0;
}

} // namespace

std::string cFlashTest::boardSet() const
{
	// Seven nodes on five boards: nodes 0 and 1 share board 0, and nodes 5 and 6 share board 4,
	// which states setup=4 where the defaults line has 5.
	return "defaults registers=2048 unit=4096 version=0x90921C84 setup=5 fps=100\n"
	       "video0 zentrel board=0 type=7 pci=0x802E fg=0 master=1\n"
	       "video1 zentrel board=0 type=7 pci=0x802E fg=1 master=0\n"
	       "video2 zentrel board=1 type=6 pci=0x801E fg=0 master=1\n"
	       "video3 zentrel board=2 type=10 pci=0x804B fg=0 master=1\n"
	       "video4 zentrel board=3 type=8 pci=0x801B fg=0 master=1\n"
	       "video5 zentrel board=4 type=7 pci=0x802E fg=0 master=1 setup=4\n"
	       "video6 zentrel board=4 type=7 pci=0x802E fg=1 master=0 setup=4\n";
}

void cFlashTest::SetUp()
{
	cZTsimTest::SetUp();
	gFlashPushed.clear();
	ZTsetLogPush(capture);
	// The busy waits and the reset's pause run on the set's clock.
	ASSERT_EQ(ZTSimUseVirtualTime(1), 0);
}

void cFlashTest::TearDown()
{
	for (tCIp h : opened_)
		CiVFGclose(h);
	opened_.clear();
	ZTsetLogPush(nullptr);
	cZTsimTest::TearDown();
}

// Returns null on failure. The handle is remembered for TearDown, so the caller must not close the
// board itself.
cZTVFG *cFlashTest::open(unsigned node, unsigned flags)
{
	tCIp h = nullptr;
	if (CiVFGopen(node, flags, &h) != kCIEnoErr || !h)
		return nullptr;
	opened_.push_back(h);
	return cZTVFG::FromHandle(h);
}

std::string cFlashTest::firmwareFile(const std::string &name, const std::vector<uint8_t> &image,
                                     const char *selector, const char *product)
{
	tFirmwareText text;
	text.header = {";FileFormat: 1", std::string(";Product: ") + product,
	               std::string(";Selector: ") + selector};
	text.bytes = image;
	const std::string path = dir_.file(name);
	// The unnamed stream is destroyed at the end of this statement, so the file is complete before
	// its path is returned.
	std::ofstream(path, std::ios::binary) << text.Build();
	return path;
}

std::vector<uint8_t> cFlashTest::stored(unsigned node, uint32_t address, uint32_t size)
{
	std::vector<uint8_t> bytes(size);
	EXPECT_EQ(ZTSimOrvikFlashPeek(node, address, bytes.data(), size), 0);
	return bytes;
}

tZTsimFlashCounts cFlashTest::counts(unsigned node)
{
	tZTsimFlashCounts c{};
	EXPECT_EQ(ZTSimOrvikFlashCounts(node, &c), 0);
	return c;
}

uint32_t cFlashTest::reg(unsigned node, uint32_t number)
{
	uint32_t value = 0;
	EXPECT_EQ(ZTSimRegisterPeek(node, number, &value), 0);
	return value;
}

std::vector<tZTsimRequestEntry> cFlashTest::requests(uint32_t code, unsigned node)
{
	std::vector<tZTsimRequestEntry> out;
	for (const tZTsimRequestEntry &e : ZTsimRequestsOf(code))
		if (e.node == node)
			out.push_back(e);
	return out;
}

std::vector<std::string> cFlashTest::registerWrites(unsigned node, uint32_t onlyReg)
{
	std::vector<std::string> out;
	for (const tZTsimRequestEntry &e : requests(ZT_REGISTER_WRITE, node)) {
		tZTreqRegWrite w{};
		std::memcpy(&w, e.in, sizeof w);
		// An onlyReg of 0 lets all registers through, so register 0 cannot be picked out alone.
		if (onlyReg && w.reg != onlyReg)
			continue;
		char text[64];
		std::snprintf(text, sizeof text, "W%u %X/%X", w.reg, w.value, w.mask);
		out.emplace_back(text);
	}
	return out;
}

// Needs the whole line to match; pushedContaining accepts a part.
bool cFlashTest::pushed(const std::string &text) const
{
	for (const std::string &t : gFlashPushed)
		if (t == text)
			return true;
	return false;
}

bool cFlashTest::pushedContaining(const std::string &part) const
{
	for (const std::string &t : gFlashPushed)
		if (t.find(part) != std::string::npos)
			return true;
	return false;
}
