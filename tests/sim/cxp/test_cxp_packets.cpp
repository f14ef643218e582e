// The simulated CoaXPress camera as a host sees it through raw registers: packet formats of
// both versions, the checks and their codes, latency, the address space and its XML file.
#include "CXPrawHost.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace
{

// Sends hand-built control packets to a simulated camera and compares its answers word by word.
// readPacket(), writePacket() and withCrc() build the commands, exchange() sends one and returns
// the reply, and lastPacket() tells how the camera logged it. The Peek and Poke calls look at or
// set the camera's memory without a packet, so an effect can be checked apart from its answer. The
// framing depends on the camera's VersionUsed: under 2.0 a tag leads each command and answer, and
// a test must build its packets for the version in force.
class CXPPackets : public cCXPsimTest
{
};

constexpr uint32_t kMagic = 0xC0A79AE5u;
constexpr uint32_t kVersionUsed = 0x4048, kLinkReset = 0x4000, kLinkConfig = 0x4014;

std::vector<uint8_t> bytesOf(uint32_t v)
{
	// Most significant byte first, as registers travel: 0xCAFE0001 becomes CA FE 00 01.
	return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// Builds the answer to a write or a refused command: one code word with no CRC, led under 2.0 by
// the tag in all four bytes. Tag 3 with code 1 gives 0x03030303, 1.
std::vector<uint32_t> codeOnly(uint32_t code, int tag = -1)
{
	std::vector<uint32_t> w;
	// A tag of 0 is valid, so it is the negative default that stands for no tag.
	if (tag >= 0)
		w.push_back(uint32_t(tag) * 0x01010101u);
	w.push_back(code);
	return w;
}

TEST_F(CXPPackets, ReadOfStandardCarriesTheKnownCrcs)
{
	// Pins the helper's CRC to a fixed value first, because later tests compute the CRCs they
	// expect with it.
	ASSERT_EQ(testCrc({4, 0}), 0x56865D6Fu);
	attach(0, {0});
	EXPECT_EQ(exchange(0, 0, readPacket(0, 4)),
	          (std::vector<uint32_t>{0, 4, kMagic, 0xD44E1E80u}));
	tZTsimCXPPacket p = lastPacket(0);
	EXPECT_EQ(p.words, 3u);
	EXPECT_EQ(p.tag, -1);
	EXPECT_EQ(p.command, 0u);
	EXPECT_EQ(p.size, 4u);
	EXPECT_EQ(p.address, 0u);
	EXPECT_EQ(p.crcReceived, 0x56865D6Fu);
	EXPECT_EQ(p.crcComputed, 0x56865D6Fu);
	EXPECT_EQ(p.crcOk, 1u);
	EXPECT_EQ(p.answer, 0);
	EXPECT_EQ(p.replyCrc, 0xD44E1E80u);
	ASSERT_EQ(p.dataBytes, 4u);
	EXPECT_EQ(std::vector<uint8_t>(p.data, p.data + 4), bytesOf(kMagic));
}

// The count covers the whole packet. Command, address and CRC make 3 words; the data word of a
// write and the tag of 2.0 add one each, up to 5.
struct tFormat {
	bool version2, write;
	uint32_t wordsSent;
};

TEST_F(CXPPackets, PacketFormatsOfBothVersions)
{
	attach(0, {0});
	// The reads use 0x6000 and the writes 0x6004, so a write cannot change the value the next read
	// expects.
	ASSERT_EQ(ZTSimCXPPokeRegister(0, 0, 0x6000, 0x11223344), 0);
	const int tag = 7;
	for (tFormat f : {tFormat{false, false, 3}, tFormat{false, true, 4},
	                  tFormat{true, false, 4}, tFormat{true, true, 5}}) {
		SCOPED_TRACE(testing::Message()
		             << (f.version2 ? "2.0 " : "1.x ") << (f.write ? "write" : "read"));
		// The version is poked and not written by packet, so the change needs no command framed
		// for the version before it.
		ASSERT_EQ(ZTSimCXPPokeRegister(0, 0, kVersionUsed, f.version2 ? 0x20000 : 0x10001),
		          0);
		int t = f.version2 ? tag : -1;
		std::vector<uint32_t> packet = f.write ? writePacket(0x6004, bytesOf(0xCAFE0001), t)
		                                       : readPacket(0x6000, 4, t);
		ASSERT_EQ(packet.size(), f.wordsSent);
		std::vector<uint32_t> want;
		if (f.version2)
			want.push_back(tag * 0x01010101u);
		if (f.write) {
			want.push_back(1);
		} else {
			want.insert(want.end(), {0, 4, 0x11223344});
			// The CRC goes in last because it covers every word before it, the tag included.
			want.push_back(testCrc(want));
		}
		EXPECT_EQ(exchange(0, 0, packet), want);
		tZTsimCXPPacket p = lastPacket(0);
		EXPECT_EQ(p.words, f.wordsSent);
		EXPECT_EQ(p.tag, t);
		EXPECT_EQ(p.crcOk, 1u);
	}
	uint32_t v = 0;
	ASSERT_EQ(ZTSimCXPPeekRegister(0, 0, 0x6004, &v), 0);
	EXPECT_EQ(v, 0xCAFE0001u);
}

// Under 2.0 the tag word is covered by the CRC and comes back with the answer.
TEST_F(CXPPackets, AnswersCarryTheTagOfTheirCommand)
{
	attach(0, {0});
	ASSERT_EQ(ZTSimCXPPokeRegister(0, 0, kVersionUsed, 0x20000), 0);
	// 255 and 0 are the ends of the tag's range. The commands are otherwise the same, so only the
	// tag can make their CRCs differ.
	std::vector<uint32_t> a = readPacket(0, 4, 255), b = readPacket(0, 4, 0);
	EXPECT_NE(a.back(), b.back());
	EXPECT_EQ(exchange(0, 0, a).front(), 0xFFFFFFFFu);
	EXPECT_EQ(exchange(0, 0, b).front(), 0u);
	EXPECT_EQ(exchange(0, 0, writePacket(0x6000, bytesOf(1), 0x5A)),
	          (std::vector<uint32_t>{0x5A5A5A5A, 1}));
	// A tag word whose bytes differ is as broken as a bad CRC.
	EXPECT_EQ(exchange(0, 0, withCrc({0x5A5A5A5B, 4, 0})),
	          (std::vector<uint32_t>{0x5B5B5B5B, 0x80}));
}

struct tCheck {
	const char *what;
	std::vector<uint32_t> packet;
	uint32_t code;
};

std::vector<uint32_t> flipped(std::vector<uint32_t> p, size_t word, uint32_t bit)
{
	// The packet already carries its CRC, so a flip in any word makes the two disagree. Word 1 is
	// the address here and word 2 the CRC itself.
	p[word] ^= bit;
	return p;
}

TEST_F(CXPPackets, ChecksAnswerTheirCodes)
{
	attach(0, {0});
	// Eight bytes at 0x4008 start in a writable register and end in read-only 0x400C; the camera
	// refuses the whole write with 0x43.
	const std::vector<uint8_t> four = bytesOf(0x10), eight = {0, 0, 0, 1, 0, 0, 0, 2};
	// The malformed packets made by withCrc() have a correct CRC, otherwise they would be answered
	// 0x80 before the check meant here. The oversized ones ask for 516 bytes, which is whole
	// words, so only the limit can refuse them.
	const tCheck cases[] = {
	    {"CRC word with a bit flipped", flipped(readPacket(0, 4), 2, 1), 0x80},
	    {"address with a bit flipped", flipped(readPacket(0, 4), 1, 0x100), 0x80},
	    {"opcode 2", withCrc({0x02000004, 0x6000}), 0x42},
	    {"opcode 0x81", withCrc({0x81000004, 0x6000}), 0x42},
	    {"read above ControlPacketDataSize", readPacket(0x6000, 516), 0x45},
	    {"write above ControlPacketDataSize", writePacket(0x6000, std::vector<uint8_t>(516, 1)),
	     0x45},
	    {"write missing a data word", withCrc({0x01000008, 0x6000, 1}), 0x46},
	    {"write with a word too many", withCrc({0x01000004, 0x6000, 1, 2}), 0x46},
	    {"read carrying data", withCrc({4, 0x6000, 1}), 0x46},
	    {"command without address", withCrc({4}), 0x46},
	    {"size 0", readPacket(0x6000, 0), 0x46},
	    {"address not word-aligned", readPacket(0x6002, 4), 0x46},
	    {"part of a register", readPacket(0x0004, 2), 0x46},
	    {"unmapped address", readPacket(0x5000, 4), 0x40},
	    {"past the vendor memory", readPacket(0x15FFC, 8), 0x40},
	    {"past the XML file", readPacket(0x100200 + 0x10000, 4), 0x40},
	    {"write Standard", writePacket(0x0000, four), 0x43},
	    {"write ControlPacketDataSize", writePacket(0x400C, four), 0x43},
	    {"write DeviceLinkID", writePacket(0x4004, four), 0x43},
	    {"write a device string", writePacket(0x2000, four), 0x43},
	    {"write running into a read-only register", writePacket(0x4008, eight), 0x43},
	    {"write the XML file", writePacket(0x100200, four), 0x43},
	    {"read LinkReset", readPacket(kLinkReset, 4), 0x44},
	    {"read a block that holds LinkReset", readPacket(kLinkReset, 16), 0x44},
	    {"VersionUsed of no version", writePacket(kVersionUsed, bytesOf(0x30000)), 0x41},
	    {"StreamPacketDataSize not whole words", writePacket(0x4010, bytesOf(6)), 0x41},
	    {"XmlManifestSelector past the manifest", writePacket(0x000C, bytesOf(1)), 0x41},
	};
	for (const tCheck &c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_EQ(exchange(0, 0, c.packet), codeOnly(c.code));
		EXPECT_EQ(lastPacket(0).answer, int32_t(c.code));
	}
	// Nothing refused was carried out.
	uint32_t v = 0;
	ASSERT_EQ(ZTSimCXPPeekRegister(0, 0, 0x4010, &v), 0);
	EXPECT_EQ(v, 2048u);
	ASSERT_EQ(ZTSimCXPPeekRegister(0, 0, 0, &v), 0);
	EXPECT_EQ(v, kMagic);
}

TEST_F(CXPPackets, VersionsSupportedLimitsVersionUsed)
{
	attach(0, {0}, "versions=0x3\n");
	// The refused write leaves 1.x framing in force, which is why the next command also goes
	// without a tag.
	EXPECT_EQ(exchange(0, 0, writePacket(kVersionUsed, bytesOf(0x20000))), codeOnly(0x41));
	EXPECT_EQ(exchange(0, 0, writePacket(kVersionUsed, bytesOf(0x10000))), codeOnly(1));
}

TEST_F(CXPPackets, AnswersStandWholeAfterTheLatency)
{
	attach(0, {0});
	for (uint64_t latency : {uint64_t(20000), uint64_t(1000000)}) {
		SCOPED_TRACE(testing::Message() << "latency " << latency << " ns");
		ASSERT_EQ(ZTSimCXPSetLatency(0, 0, latency), 0);
		send(0, 0, readPacket(0, 4));
		// One nanosecond short of the latency no word may show, and at the latency all four must:
		// nothing at 19999 ns, the full answer at 20000.
		ASSERT_EQ(ZTSimAdvanceTime(latency - 1), 0);
		EXPECT_EQ(rcvCount(0, 0), 0u);
		ASSERT_EQ(ZTSimAdvanceTime(1), 0);
		EXPECT_EQ(rcvCount(0, 0), 4u);
		// Empties the receive side, or these four words would count in the next round.
		drain(0, 0);
	}
}

// Writing VersionUsed changes the framing from the next command on; a link reset goes back.
TEST_F(CXPPackets, VersionUsedAndLinkResetChangeTheFraming)
{
	attach(0, {0}, "connections=2 speed=0x48\n");
	ASSERT_EQ(ZTSimCXPSetLatency(0, 0, 0), 0);
	EXPECT_EQ(exchange(0, 0, writePacket(kVersionUsed, bytesOf(0x20000))), codeOnly(1));
	EXPECT_EQ(exchange(0, 0, readPacket(0, 4)), codeOnly(0x80, 4))
	    << "a 1.x packet read as 2.0: its command word is taken for the tag";
	// LinkConfig is moved away from its default so that the reset below has something to restore.
	EXPECT_EQ(exchange(0, 0, writePacket(kLinkConfig, bytesOf(0x10028), 3)), codeOnly(1, 3));
	EXPECT_EQ(exchange(0, 0, writePacket(kLinkReset, bytesOf(0), 4)), codeOnly(1, 4))
	    << "LinkReset 0 is a write like any";
	EXPECT_TRUE(exchange(0, 0, writePacket(kLinkReset, bytesOf(1), 5)).empty())
	    << "a link reset is not answered";
	// The log keeps -1 for a command that got no answer, which sets it apart from code 0, a reply
	// with data.
	EXPECT_EQ(lastPacket(0).answer, -1);
	uint32_t used = 0, config = 0;
	ASSERT_EQ(ZTSimCXPPeekRegister(0, 0, kVersionUsed, &used), 0);
	ASSERT_EQ(ZTSimCXPPeekRegister(0, 0, kLinkConfig, &config), 0);
	EXPECT_EQ(used, 0x10001u);
	EXPECT_EQ(config, 0x20048u) << "LinkConfigDefault again";
	// Four words mean no tag, so the camera is back to 1.x framing.
	EXPECT_EQ(exchange(0, 0, readPacket(0, 4)).size(), 4u);
}

struct tBootRead {
	uint32_t address, value;
	const char *name;
};

TEST_F(CXPPackets, BootstrapRegistersReadAsDescribed)
{
	// Host link 0 carries connection 1 and host link 1 carries connection 0, so DeviceLinkID shows
	// whether the answer follows the camera's connection or the host's link number.
	attach(0, {1, 0},
	       "revision=0x10001 versions=0x2 connections=2 speed=0x48 packetsize=64\n"
	       "width=1920 height=1080 pixelformat=0x0101 streamsize=8192\n");
	const tBootRead cases[] = {
	    {0x0000, kMagic, "Standard"},
	    {0x0004, 0x10001, "Revision"},
	    {0x0008, 0, "XmlManifestSize without a file"},
	    {0x400C, 64, "ControlPacketDataSize"},
	    {0x4010, 8192, "StreamPacketDataSize"},
	    {0x4014, 0x20048, "LinkConfig"},
	    {0x4018, 0x20048, "LinkConfigDefault"},
	    {0x4044, 0x2, "VersionsSupported"},
	    {0x4048, 0x10001, "VersionUsed"},
	    {0x4004, 1, "DeviceLinkID of host link 0 (connection 1)"},
	};
	for (const tBootRead &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<uint32_t> got = exchange(0, 0, readPacket(c.address, 4));
		ASSERT_EQ(got.size(), 4u);
		EXPECT_EQ(got[2], c.value);
	}
	EXPECT_EQ(exchange(0, 1, readPacket(0x4004, 4))[2], 0u) << "connection 0 on host link 1";
	// The pointer registers lead into vendor memory.
	for (uint32_t row = 0; row < 2; row++) {
		// Registers 0x3000 and 0x3004 hold addresses, not values; a second read at that address
		// gives the width for row 0 and the height for row 1.
		uint32_t pointer = exchange(0, 0, readPacket(0x3000 + 4 * row, 4))[2];
		EXPECT_GE(pointer, 0x6000u);
		EXPECT_LT(pointer, 0x16000u);
		EXPECT_EQ(exchange(0, 0, readPacket(pointer, 4))[2], row ? 1080u : 1920u);
	}
	// MasterHostLinkID is the camera's, whichever connection writes it.
	EXPECT_EQ(exchange(0, 0, writePacket(0x4008, bytesOf(0x1000))), codeOnly(1));
	EXPECT_EQ(exchange(0, 1, readPacket(0x4008, 4))[2], 0x1000u);
}

TEST_F(CXPPackets, SixBytesTravelMostSignificantByteFirst)
{
	attach(0, {0});
	const std::vector<uint8_t> six = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
	EXPECT_EQ(exchange(0, 0, writePacket(0x6000, six)), codeOnly(1));
	tZTsimCXPPacket p = lastPacket(0);
	// The size field says 6 while the data fills two words, the last padded with two zero bytes.
	EXPECT_EQ(std::vector<uint32_t>(p.raw, p.raw + 4),
	          (std::vector<uint32_t>{0x01000006, 0x6000, 0x11223344, 0x55660000}));
	EXPECT_EQ(p.dataBytes, 6u);
	uint8_t mem[8] = {};
	ASSERT_EQ(ZTSimCXPPeek(0, 0, 0x6000, mem, 8), 0);
	EXPECT_EQ(std::vector<uint8_t>(mem, mem + 8),
	          (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0, 0}));
	// The reply states 6 bytes and pads in the same way, and its CRC covers the padding.
	std::vector<uint32_t> want = {0, 6, 0x11223344, 0x55660000};
	want.push_back(testCrc(want));
	EXPECT_EQ(exchange(0, 0, readPacket(0x6000, 6)), want);
}

// A thousand bytes in chunks: what the camera stored and what each chunk's log entry says.
TEST_F(CXPPackets, BlocksRoundTripInChunks)
{
	attach(0, {0});
	std::vector<uint8_t> data(1000);
	for (size_t i = 0; i < data.size(); i++)
		data[i] = uint8_t(i * 7 + 3);
	const uint32_t chunk = 256;
	// Clearing the log makes the count below that of this loop alone: 1000 bytes are three chunks
	// of 256 and one of 232, so 4 packets.
	ASSERT_EQ(ZTSimCXPPacketLogClear(0), 0);
	for (uint32_t off = 0; off < data.size(); off += chunk) {
		uint32_t n = std::min<uint32_t>(chunk, uint32_t(data.size()) - off);
		std::vector<uint8_t> part(data.begin() + off, data.begin() + off + n);
		ASSERT_EQ(exchange(0, 0, writePacket(0x8000 + off, part)), codeOnly(1));
		tZTsimCXPPacket p = lastPacket(0);
		EXPECT_EQ(p.address, 0x8000 + off);
		EXPECT_EQ(p.size, n);
	}
	EXPECT_EQ(ZTSimCXPPacketCount(0), 4);
	std::vector<uint8_t> mem(data.size());
	ASSERT_EQ(ZTSimCXPPeek(0, 0, 0x8000, mem.data(), uint32_t(mem.size())), 0);
	EXPECT_EQ(mem, data);
	std::vector<uint8_t> back;
	for (uint32_t off = 0; off < data.size(); off += chunk) {
		uint32_t n = std::min<uint32_t>(chunk, uint32_t(data.size()) - off);
		std::vector<uint32_t> got = exchange(0, 0, readPacket(0x8000 + off, n));
		// Code, size and CRC are 3 words, and the data is rounded up to whole words: the last
		// chunk of 232 bytes gives 3 + 58 = 61.
		ASSERT_EQ(got.size(), 3 + (n + 3) / 4);
		EXPECT_EQ(got[1], n);
		EXPECT_EQ(got.back(), testCrc({got.begin(), got.end() - 1}));
		// Takes the bytes out of each word from the top down. Byte 5 is in got[3], shifted right
		// by 16.
		for (uint32_t i = 0; i < n; i++)
			back.push_back(uint8_t(got[2 + i / 4] >> (24 - 8 * (i % 4))));
	}
	EXPECT_EQ(back, data);
}

TEST_F(CXPPackets, XmlFileIsFoundThroughTheManifest)
{
	std::string xml = "<?xml version=\"1.0\"?>\n<RegisterDescription>";
	// Grown past 3000 characters so that the file cannot come back in one read of 256 bytes.
	while (xml.size() < 3000)
		xml += "<Integer Name=\"F" + std::to_string(xml.size()) + "\"/>";
	xml += "</RegisterDescription>\n";
	std::string xmlPath = writeFile("sensor.xml", xml);
	attach(0, {0},
	       "xml=" + xmlPath.substr(xmlPath.rfind('/') + 1) +
	           " xmlversion=1.2.3 schema=1.1.0\n");
	// The manifest in one block read of the header registers.
	std::vector<uint32_t> header = exchange(0, 0, readPacket(0, 32));
	// Code, size, eight registers and the CRC. The register at address a is header[2 + a / 4], so
	// the URL's address at 0x18 is header[8].
	ASSERT_EQ(header.size(), 3u + 8);
	EXPECT_EQ(header[2], kMagic);
	EXPECT_EQ(header[4], 1u) << "XmlManifestSize";
	EXPECT_EQ(header[5], 0u) << "XmlManifestSelector";
	// Each part of the dotted version takes one byte: 1.2.3 becomes 0x010203.
	EXPECT_EQ(header[6], 0x010203u) << "XmlVersion";
	EXPECT_EQ(header[7], 0x010100u) << "XmlSchemaVersion";
	uint32_t urlAddress = header[8];
	std::string url = readBlock(0, 0, urlAddress, 512, 128);
	// The block is read at its full 512 bytes, so the text has to be cut at its first null.
	url = url.substr(0, url.find('\0'));
	char name[64] = {};
	unsigned address = 0, length = 0;
	// Address and length are both hexadecimal in the URL. The limit of 63 leaves room for the null
	// in name.
	ASSERT_EQ(std::sscanf(url.c_str(), "Local:%63[^;];%x;%x", name, &address, &length), 3)
	    << url;
	EXPECT_EQ(std::string(name), xmlPath.substr(xmlPath.rfind('/') + 1));
	EXPECT_EQ(length, xml.size());
	EXPECT_EQ(readBlock(0, 0, address, length, 256), xml);
}

// Descriptions run to megabytes: one is served whole, to the end of its file and no further, and
// a camera attached anew by another process serves its own description to this one.
TEST_F(CXPPackets, LargeXmlFilesAreServedWhole)
{
	// The seed shifts the letters, so texts with seeds 0 and 5 differ at every position and a
	// leftover of the first file would show in the second.
	auto text = [](size_t size, size_t seed) {
		std::string t(size, ' ');
		for (size_t i = 0; i < size; i++)
			t[i] = char('a' + (i * 7 + seed) % 26);
		return t;
	};
	auto urlLength = [] {
		char url[128] = {};
		EXPECT_EQ(ZTSimCXPPeek(0, 0, 0x100000, url, sizeof url - 1), 0);
		unsigned address = 0, length = 0;
		EXPECT_EQ(std::sscanf(url, "Local:%*[^;];%x;%x", &address, &length), 2) << url;
		EXPECT_EQ(address, 0x100200u);
		return length;
	};
	const uint32_t at = 0x100200;
	// The second file is 3 bytes longer than a whole number of words, so its end falls inside a
	// word.
	const std::string big = text(4u << 20, 0), other = text((1u << 20) + 3, 5);
	const std::string bigPath = writeFile("big.xml", big);
	attach(0, {0}, "xml=" + bigPath.substr(bigPath.rfind('/') + 1) + "\n");
	EXPECT_EQ(urlLength(), big.size());
	EXPECT_EQ(readBlock(0, 0, at, 4096, 512), big.substr(0, 4096));
	EXPECT_EQ(readBlock(0, 0, at + uint32_t(big.size()) - 4096, 4096, 512),
	          big.substr(big.size() - 4096));
	// The read starts on the file's last word and runs 4 bytes beyond it; the camera refuses all
	// of it and does not return the part that exists.
	exchange(0, 0, readPacket(at + uint32_t(big.size()) - 4, 8));
	EXPECT_EQ(lastPacket(0).answer, 0x40) << "nothing past the file";

	const std::string otherDescription =
	    writeFile("other.txt", "xml=" + writeFile("other.xml", other) + "\n");
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		const int link0[4] = {0, -1, -1, -1};
		bool ok = ZTSimCXPDetachCamera(0, 0) == 0 &&
		          ZTSimCXPAttachCamera(0, otherDescription.c_str(), link0) == 0;
		// The child reports by exit code alone, and _exit() keeps it from running the exit
		// handlers it inherited from the parent.
		_exit(ok ? 0 : 1);
	}
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	ASSERT_EQ(WEXITSTATUS(status), 0);
	EXPECT_EQ(urlLength(), other.size());
	// 1027 is 1024 + 3, so the read starts on a word boundary although the file's size is not a
	// multiple of four.
	EXPECT_EQ(readBlock(0, 0, at + uint32_t(other.size()) - 1027, 1027, 512),
	          other.substr(other.size() - 1027));
	char tail[3] = {};
	EXPECT_EQ(ZTSimCXPPeek(0, 0, at + uint32_t(other.size()) - 3, tail, 3), 0);
	EXPECT_EQ(std::string(tail, 3), other.substr(other.size() - 3));
}

// A set whose boards get their cameras at its first reset serves their descriptions from the
// start, and takes them along when it is destroyed.
TEST(CXPCameraAtReset, AFreshSetServesItsCamerasXml)
{
	const std::string name = ZTsimUniqueName("xml"), spec = "/tmp" + name + ".set";
	// The stream is a temporary and closes at the end of the statement, so the spec is complete on
	// disk before ZTSimActivate reads it.
	std::ofstream(spec) << "defaults registers=2048 version=0x90921C84 camera=1\n"
	                       "video0 zentrel board=0 type=4 pci=0x7000 fg=0 master=1 "
	                       "name=\"HLS-PC2-CXP4\"\n";
	ASSERT_EQ(ZTSimActivate(spec.c_str(), name.c_str()), 0);
	char url[64] = {}, head[6] = {};
	EXPECT_EQ(ZTSimCXPPeek(0, 0, 0x100000, url, sizeof url - 1), 0);
	// rfind() with position 0 can match only at the start, which makes this a test for the prefix.
	EXPECT_EQ(std::string(url).rfind("Local:ZTsimCXP.xml;100200;", 0), 0u) << url;
	EXPECT_EQ(ZTSimCXPPeek(0, 0, 0x100200, head, 5), 0);
	EXPECT_STREQ(head, "<?xml");
	EXPECT_EQ(ZTSimDeactivate(), 0);
	EXPECT_EQ(ZTSimDestroy(name.c_str()), 0);
	// No shared-memory entry of this name may be left once the set is destroyed.
	EXPECT_NE(access(("/dev/shm" + name + "-x0-0").c_str(), F_OK), 0);
	std::remove(spec.c_str());
}

TEST_F(CXPPackets, BuiltInCameraHasItsOwnXml)
{
	attach(0, {0, 1});
	uint32_t urlAddress = 0;
	ASSERT_EQ(ZTSimCXPPeekRegister(0, 0, 0x0018, &urlAddress), 0);
	char url[128] = {};
	ASSERT_EQ(ZTSimCXPPeek(0, 0, urlAddress, url, sizeof url - 1), 0);
	EXPECT_EQ(std::string(url).rfind("Local:ZTsimCXP.xml;100200;", 0), 0u) << url;
	uint32_t config = 0;
	ASSERT_EQ(ZTSimCXPPeekRegister(0, 0, 0x4018, &config), 0);
	// The upper half of the word is the connection count, and two host links were wired above.
	EXPECT_EQ(config >> 16, 2u) << "as many connections as it was given";
}

struct tBadDescription {
	const char *text;
	const char *what;
};

TEST_F(CXPPackets, BadDescriptionsAndWiringsAreRefused)
{
	// Each text breaks a single rule; the vendor string, for one, has 33 characters.
	const tBadDescription bad[] = {
	    {"connections=5\n", "connections above 4"},
	    {"speed=0x10000\n", "speed code above 16 bits"},
	    {"vendor=\"123456789012345678901234567890123\"\n", "string too long"},
	    {"xml=/nonexistent/file.xml\n", "missing xml file"},
	    {"colour=1\n", "unknown key"},
	    {"xmlversion=1.2\n", "version not dotted in three"},
	    {"width\n", "no value"},
	};
	const int link0[4] = {0, -1, -1, -1};
	for (const tBadDescription &b : bad) {
		SCOPED_TRACE(b.what);
		std::string path = writeFile("bad.txt", b.text);
		EXPECT_EQ(ZTSimCXPAttachCamera(0, path.c_str(), link0), EINVAL);
	}
	// A wiring is indexed by host link and holds the camera's connection there, with -1 for a link
	// left open.
	struct {
		unsigned node;
		int wiring[4];
		int error;
	} wirings[] = {
	    {2, {-1, -1, 0, -1}, EINVAL}, // host link 2 on a two-link board
	    {3, {0, 1, -1, -1}, EINVAL},  // host link 1 on a one-link board
	    {0, {0, 0, -1, -1}, EINVAL},  // one connection on two host links
	    {0, {-1, -1, -1, -1}, EINVAL}, {4, {0, -1, -1, -1}, ENXIO},
	};
	for (const auto &w : wirings)
		EXPECT_EQ(ZTSimCXPAttachCamera(w.node, nullptr, w.wiring), w.error);
	std::string one = writeFile("one.txt", "connections=1\n");
	const int two[4] = {0, 1, -1, -1};
	EXPECT_EQ(ZTSimCXPAttachCamera(0, one.c_str(), two), EINVAL) << "connection 1 it lacks";
	ASSERT_EQ(ZTSimCXPAttachCamera(0, nullptr, two), 0);
	// Node 1 asks for host links 1 and 2, and link 1 is already held by the camera attached
	// through node 0: the nodes share the board's links.
	const int overlap[4] = {-1, 0, 1, -1};
	EXPECT_EQ(ZTSimCXPAttachCamera(1, nullptr, overlap), EBUSY) << "through the other node";
	// Detaching at host link 1 frees host link 0 as well, as the peek below shows.
	EXPECT_EQ(ZTSimCXPDetachCamera(0, 1), 0);
	// No camera is attached now and the result is still EINVAL, so the null pointer is refused
	// before the camera is looked up.
	EXPECT_EQ(ZTSimCXPPeekRegister(0, 0, 0, nullptr), EINVAL);
	uint32_t v = 0;
	EXPECT_EQ(ZTSimCXPPeekRegister(0, 0, 0, &v), ENOENT) << "detached from all its links";
	EXPECT_EQ(ZTSimCXPAttachCamera(1, nullptr, overlap), 0);
	// With a camera in place, an unmapped address gives EFAULT, apart from ENOENT for no camera.
	EXPECT_EQ(ZTSimCXPPeekRegister(0, 1, 0x5000, &v), EFAULT);
}

// Two processes drive one camera: the child through the other node of the board.
TEST_F(CXPPackets, TwoProcessesSeeOneCamera)
{
	attach(0, {0});
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		int fd = openNode(1, O_RDWR);
		// A failed call returns all ones, which matches neither the word count nor the
		// acknowledgement tested below.
		auto rw = [&](uint32_t reg, uint32_t value, bool write) {
			tZTreqRegWrite w{reg, value, 0xFFFFFFFFu};
			tZTreqRegRead r{reg, 0};
			int e = write ? ZTdevice().ioctl(fd, ZT_REGISTER_WRITE, &w)
			              : ZTdevice().ioctl(fd, ZT_REGISTER_READ, &r);
			return e == 0 ? r.value : 0xFFFFFFFFu;
		};
		// The words are queued through register 109 one at a time, and the write to 108 then sends
		// them as one packet.
		for (uint32_t w : writePacket(0x6100, {1, 2, 3, 4, 5, 6, 7, 8}))
			rw(109, w, true);
		rw(108, 2, true);
		ZTSimAdvanceTime(1000000);
		// The upper half of register 110 is the number of words received. It is read before 111
		// hands over the single acknowledgement word.
		bool ok = fd > 0 && rw(110, 0, false) >> 16 == 1 && rw(111, 0, false) == 1;
		ZTdevice().close(fd);
		_exit(ok ? 0 : 1);
	}
	int status = 0;
	// The parent waits for the child to finish, so the packet has been carried out before the
	// memory and the log are checked.
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);
	uint8_t mem[8] = {};
	ASSERT_EQ(ZTSimCXPPeek(0, 0, 0x6100, mem, 8), 0);
	EXPECT_EQ(std::vector<uint8_t>(mem, mem + 8),
	          (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
	EXPECT_EQ(lastPacket(0).address, 0x6100u);
	EXPECT_EQ(exchange(0, 0, readPacket(0x6100, 4))[2], 0x01020304u);
}

} // namespace
