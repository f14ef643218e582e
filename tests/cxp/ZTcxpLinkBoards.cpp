// The link-layout boards of the CoaXPress link tests.
#include "ZTcxpLinkBoards.h"

#include <cstdio>
#include <fstream>

// Describes eleven nodes on five boards and lets each test wire cameras to them, then reads back
// what the cameras and boards saw. SetUp attaches no camera, so a test calls attach before it
// expects packets. The object keeps the description files and typed-data lists it makes and
// releases them in TearDown.
std::string cZTcxpLinkBoards::boardSet() const
{
	std::string set = "defaults registers=2048 unit=4096 version=0x90921C84 setup=5\n";
	for (int fg = 0; fg < 4; ++fg)
		set += "video" + std::to_string(fg) + " zentrel board=0 type=4 pci=0x7000 fg=" +
		       std::to_string(fg) + " master=" + (fg ? "0" : "1") + "\n";
	for (int fg = 0; fg < 4; ++fg)
		set += "video" + std::to_string(4 + fg) + " zentrel board=1 type=18 pci=0xB04E fg=" +
		       std::to_string(fg) + " master=" + (fg ? "0" : "1") + "\n";
	return set + "video8 zentrel board=2 type=11 pci=0xA001 fg=0 master=1\n"
	             "video9 zentrel board=3 type=12 pci=0xB01E fg=0 master=1\n"
	             "video10 zentrel board=4 type=4 pci=0x7000 fg=5 master=1\n";
}

void cZTcxpLinkBoards::SetUp()
{
	cZTcxpTest::SetUp();
	ASSERT_EQ(ZTSimUseVirtualTime(1), 0);
}

void cZTcxpLinkBoards::TearDown()
{
	for (const std::string &f : files_)
		std::remove(f.c_str());
	cZTcxpTest::TearDown();
	for (tCItypedData *l : lists_)
		cZTVFG::FreeTDP(l);
}

void cZTcxpLinkBoards::attach(unsigned node, std::vector<int> wiring,
                              const std::string &description)
{
	// Links not named are passed as -1, so the simulator gets four entries whatever the caller
	// gave.
	wiring.resize(4, -1);
	std::string path;
	if (!description.empty()) {
		// The count of files so far makes each name different, so a second camera's description
		// does not overwrite the first.
		path = "/tmp" + shmName_ + "-camera" + std::to_string(files_.size()) + ".txt";
		std::ofstream(path) << description;
		files_.push_back(path);
	}
	ASSERT_EQ(ZTSimCXPAttachCamera(node, path.empty() ? nullptr : path.c_str(), wiring.data()),
	          0);
}

void cZTcxpLinkBoards::physics(unsigned node, unsigned hostLink, const tZTsimCXPLinkPhysics &p)
{
	ASSERT_EQ(ZTSimCXPSetLinkPhysics(node, hostLink, &p), 0);
}

std::vector<tZTsimCXPPacket> cZTcxpLinkBoards::packets(unsigned node) const
{
	std::vector<tZTsimCXPPacket> out;
	const int n = ZTSimCXPPacketCount(node);
	for (int k = 0; k < n; ++k) {
		tZTsimCXPPacket p{};
		if (ZTSimCXPPacketEntry(node, unsigned(k), &p) == 0)
			out.push_back(p);
	}
	return out;
}

std::vector<cZTcxpLinkBoards::tWrite> cZTcxpLinkBoards::writesTo(unsigned node,
                                                                 uint32_t address) const
{
	// Keeps write packets with at least four data bytes, since four are read below. The first byte
	// is the highest: 00 02 00 00 becomes 0x00020000.
	std::vector<tWrite> out;
	for (const tZTsimCXPPacket &p : packets(node))
		if (p.command == 1 && p.address == address && p.dataBytes >= 4)
			out.push_back({p.hostLink,
			               uint32_t(p.data[0]) << 24 | uint32_t(p.data[1]) << 16 |
			                   uint32_t(p.data[2]) << 8 | p.data[3],
			               p.time});
	return out;
}

std::vector<uint32_t> cZTcxpLinkBoards::readsOf(unsigned node, uint32_t address) const
{
	// One host link per read packet, in log order and with repeats, so the size is the number of
	// reads.
	std::vector<uint32_t> out;
	for (const tZTsimCXPPacket &p : packets(node))
		if (p.command == 0 && p.address == address)
			out.push_back(p.hostLink);
	return out;
}

uint32_t cZTcxpLinkBoards::cameraReg(unsigned node, unsigned hostLink, uint32_t address) const
{
	uint32_t v = 0;
	EXPECT_EQ(ZTSimCXPPeekRegister(node, hostLink, address, &v), 0) << address;
	return v;
}

uint32_t cZTcxpLinkBoards::boardReg(unsigned node, uint32_t reg) const
{
	uint32_t v = 0;
	EXPECT_EQ(ZTSimRegisterPeek(node, reg, &v), 0) << reg;
	return v;
}

tCItypedData *cZTcxpLinkBoards::list(cZTtestCXP *b,
                                     std::vector<std::pair<std::string, std::string>> items)
{
	// The first AddTDP makes the block. An empty request would leave this null, so one unrelated
	// entry is added to obtain a real list. Items keep their order, and of two equal keys a lookup
	// finds the first.
	tCItypedData *l = nullptr;
	if (items.empty()) // a list without the keys asked for
		items.push_back({"Unrelated", "1"});
	for (const auto &[key, value] : items)
		EXPECT_EQ(b->AddTDP(&l, kCItdpStrz, 0, key.c_str(), value.c_str()), kCIEnoErr);
	// The fixture owns the list from here on: callers must not free it, and it stays valid until
	// TearDown.
	lists_.push_back(l);
	return l;
}

std::vector<tPushed> cZTcxpLinkBoards::pushedFrom(const std::string &prefix) const
{
	std::vector<tPushed> out;
	for (const tPushed &p : pushes_)
		if (p.text.rfind(prefix, 0) == 0)
			out.push_back(p);
	return out;
}
