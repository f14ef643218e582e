// A CoaXPress host made of raw register requests.
#include "CXPrawHost.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace
{

// Register offsets within one link's block; linkReg combines them with the link number.
constexpr uint32_t kSendControl = 108, kSendData = 109, kRcvControl = 110, kRcvData = 111;

} // namespace

// CRC-32 with the reflected polynomial and a start of all ones, but without the usual final
// inversion; the result is byte-swapped. No words at all give 0xFFFFFFFF.
uint32_t testCrc(const std::vector<uint32_t> &words)
{
	uint32_t r = 0xFFFFFFFFu;
	for (uint32_t w : words)
		for (int shift = 24; shift >= 0; shift -= 8) {
			// The top byte of each word goes in first: 0x01000004 is fed as 01, 00, 00, 04.
			r ^= (w >> shift) & 0xFFu;
			for (int bit = 0; bit < 8; bit++)
				r = (r >> 1) ^ ((r & 1) ? 0xEDB88320u : 0);
		}
	return __builtin_bswap32(r);
}

std::vector<uint32_t> withCrc(std::vector<uint32_t> words)
{
	words.push_back(testCrc(words));
	return words;
}

// A negative tag leaves the tag word out. Otherwise the tag fills all four bytes, 5 becoming
// 0x05050505, so it must lie between 0 and 255.
std::vector<uint32_t> readPacket(uint32_t address, uint32_t size, int tag)
{
	std::vector<uint32_t> w;
	if (tag >= 0)
		w.push_back(uint32_t(tag) * 0x01010101u);
	w.push_back(size);
	w.push_back(address);
	return withCrc(w);
}

std::vector<uint32_t> writePacket(uint32_t address, const std::vector<uint8_t> &bytes, int tag)
{
	std::vector<uint32_t> w;
	if (tag >= 0)
		w.push_back(uint32_t(tag) * 0x01010101u);
	// The top byte 1 marks a write, where a read has 0 there. The low 24 bits hold the unpadded
	// byte count: five bytes give 0x01000005.
	w.push_back(0x01000000u | uint32_t(bytes.size()));
	w.push_back(address);
	for (size_t i = 0; i < bytes.size(); i += 4) {
		uint32_t v = 0;
		// The first byte lands on top and the last word is filled with zeros: 11 22 33 44 55
		// becomes 0x11223344, 0x55000000.
		for (size_t k = 0; k < 4; k++)
			v = v << 8 | (i + k < bytes.size() ? bytes[i + k] : 0);
		w.push_back(v);
	}
	return withCrc(w);
}

// SetUp() opens video0 to video4, so a node added or removed here needs its loop and fd_ changed
// too.
std::string cCXPsimTest::boardSet() const
{
	return "defaults registers=2048 version=0x90921C84\n"
	       "video0 zentrel board=0 type=4 pci=0x7000 fg=0 master=1 name=\"HLS-PC2-CXP4, VFG0 "
	       "(master)\"\n"
	       "video1 zentrel board=0 type=4 pci=0x7000 fg=1 master=0 name=\"HLS-PC2-CXP4, "
	       "VFG1\"\n"
	       "video2 zentrel board=1 type=5 pci=0x7002 fg=0 master=1 name=\"HLS-PC2-CXP2\"\n"
	       "video3 zentrel board=2 type=11 pci=0xA001 fg=0 master=1 name=\"ULO-PC2-CXP1\"\n"
	       "video4 zentrel board=3 type=1 pci=0x4000 fg=0 master=1 name=\"PLR-PCE-CLB\"\n";
}

void cCXPsimTest::SetUp()
{
	cZTsimTest::SetUp();
	ASSERT_EQ(ZTSimUseVirtualTime(1), 0);
	for (unsigned n = 0; n < 5; n++) {
		fd_[n] = openNode(n, O_RDWR);
		ASSERT_GT(fd_[n], 0);
	}
}

void cCXPsimTest::TearDown()
{
	// The nodes are closed while the simulator is still up, before the base class takes it down.
	for (int &fd : fd_)
		if (fd > 0) {
			ZTdevice().close(fd);
			fd = -1;
		}
	for (const std::string &f : files_)
		std::remove(f.c_str());
	cZTsimTest::TearDown();
}

uint32_t cCXPsimTest::read(unsigned node, uint32_t reg)
{
	tZTreqRegRead r{reg, 0};
	EXPECT_EQ(request(fd_[node], ZT_REGISTER_READ, &r), 0) << "register " << reg;
	return r.value;
}

void cCXPsimTest::write(unsigned node, uint32_t reg, uint32_t value, uint32_t mask)
{
	tZTreqRegWrite w{reg, value, mask};
	EXPECT_EQ(request(fd_[node], ZT_REGISTER_WRITE, &w), 0) << "register " << reg;
}

void cCXPsimTest::send(unsigned node, uint32_t link, const std::vector<uint32_t> &words)
{
	for (uint32_t w : words)
		write(node, linkReg(link, kSendData), w);
	// The control write comes last, after every word of the packet is in; value and mask both name
	// bit 1 alone.
	write(node, linkReg(link, kSendControl), 2, 2);
}

uint32_t cCXPsimTest::rcvCount(unsigned node, uint32_t link)
{
	// The count sits in the upper half: 0x00030000 means three words.
	return read(node, linkReg(link, kRcvControl)) >> 16;
}

std::vector<uint32_t> cCXPsimTest::drain(unsigned node, uint32_t link)
{
	std::vector<uint32_t> out;
	// The count is taken once, and each read of the same register yields the next word. An empty
	// queue gives an empty vector.
	for (uint32_t n = rcvCount(node, link); n; n--)
		out.push_back(read(node, linkReg(link, kRcvData)));
	return out;
}

std::vector<uint32_t> cCXPsimTest::exchange(unsigned node, uint32_t link,
                                            const std::vector<uint32_t> &p, uint64_t waitUs)
{
	send(node, link, p);
	// Microseconds become the nanoseconds of the virtual clock. drain() does not wait, so a reply
	// due later than waitUs is missed.
	EXPECT_EQ(ZTSimAdvanceTime(waitUs * 1000u), 0);
	return drain(node, link);
}

// Reads in steps of chunk bytes, which must be above 0 for the loop to advance. One bad reply
// discards everything read so far and gives an empty string.
std::string cCXPsimTest::readBlock(unsigned node, uint32_t link, uint32_t address, uint32_t size,
                                   uint32_t chunk)
{
	std::string out;
	for (uint32_t off = 0; off < size; off += chunk) {
		uint32_t n = std::min(chunk, size - off);
		std::vector<uint32_t> got = exchange(node, link, readPacket(address + off, n));
		// A good reply is a zero word, the byte count, the data rounded up to words and one
		// closing word: 6 bytes make 3 + 2 = 5 words.
		if (got.size() != 3 + (n + 3) / 4 || got[0] != 0 || got[1] != n)
			return "";
		for (uint32_t i = 0; i < n; i++)
			out.push_back(char(got[2 + i / 4] >> (24 - 8 * (i % 4))));
	}
	return out;
}

std::string cCXPsimTest::writeFile(const std::string &name, const std::string &text)
{
	std::string path = "/tmp" + shmName_ + "-" + name;
	// The temporary stream closes at the end of this statement, so the file is complete before its
	// path is handed out.
	std::ofstream(path, std::ios::binary) << text;
	files_.push_back(path);
	return path;
}

void cCXPsimTest::attach(unsigned node, std::vector<int> wiring, const std::string &description)
{
	// Links not given count as unconnected: {0} becomes {0, -1, -1, -1}. The call gets a bare
	// pointer, so all four must exist.
	wiring.resize(4, -1);
	std::string path = description.empty() ? "" : writeFile("camera.txt", description);
	ASSERT_EQ(ZTSimCXPAttachCamera(node, path.empty() ? nullptr : path.c_str(), wiring.data()),
	          0);
}

tZTsimCXPPacket cCXPsimTest::lastPacket(unsigned node)
{
	tZTsimCXPPacket p{};
	int n = ZTSimCXPPacketCount(node);
	EXPECT_GT(n, 0);
	// Entries count from 0, so the newest is n - 1.
	EXPECT_EQ(ZTSimCXPPacketEntry(node, unsigned(n - 1), &p), 0);
	return p;
}
