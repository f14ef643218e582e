// The family operations: serial numbers, the Tessel hardware revision, flash words and
// dual-port memory, and what a firmware load leaves of the serial port's ownership.
#include <cstring>

#include "ZTgen1Fixture.h"
#include "core/ZTfirmwareWriter.h"

namespace
{

constexpr uint32_t kFlashWE = 1u << 31, kFlashCE = 1u << 29;
constexpr uint32_t kCPLD = 1u << 28;

class BoardOps : public cGen1Test
{
protected:
	// Programs one flash (or, with kCPLD in the address, CPLD) word of the board behind a node,
	// as a board leaves the factory.
	void program(unsigned node, uint32_t address, uint16_t value)
	{
		poke(node, 22, value, 0xFFFF);
		const uint32_t space = (address & kCPLD) ? 0 : kFlashCE;
		poke(node, 27, kFlashWE | space | (address & 0x03FFFFFFu));
	}
	// The register writes the library sent, as {register, value, mask}.
	std::vector<std::vector<uint32_t>> writes()
	{
		std::vector<std::vector<uint32_t>> out;
		for (const tZTsimRequestEntry &e : ZTsimRequestsOf(ZT_REGISTER_WRITE)) {
			tZTreqRegWrite w;
			std::memcpy(&w, e.in, sizeof w);
			out.push_back({w.reg, w.value, w.mask});
		}
		return out;
	}
};

TEST_F(BoardOps, TesselSerialNumberFromTheFlashSerialBlock)
{
	const struct {
		uint16_t marker, high, low;
		tCIRC rc;
		const char *text;
	} cases[] = {
	    {kZTtesselSerialMarker, 0x00AB, 0x12CD, kCIEnoErr, "00AB12CD"},
	    {kZTtesselSerialMarker, 0xBEEF, 0x0001, kCIEnoErr, "BEEF0001"},
	    {0x1234, 0x00AB, 0x12CD, kCIEinvalidStateErr, ""},
	};
	tCIp h = open(2);
	ASSERT_NE(h, nullptr);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		program(2, 0x200000, c.marker);
		program(2, 0x200001, c.high);
		program(2, 0x200002, c.low);
		char text[16] = "junk";
		EXPECT_EQ(CiReadSerialNo(h, text), c.rc);
		EXPECT_STREQ(text, c.text);
	}
	// The slave frame grabber of the board does not answer for it.
	tCIp slave = open(3);
	ASSERT_NE(slave, nullptr);
	char text[16] = "junk";
	EXPECT_EQ(CiReadSerialNo(slave, text), kCIEnotMaster);
	EXPECT_STREQ(text, "");
	EXPECT_EQ(CiReadSerialNo(h, nullptr), kCIEnullArg);
}

TEST_F(BoardOps, TesselHardwareRevisionFromTheCPLD)
{
	tCIp master = open(2), slave = open(3);
	ASSERT_NE(master, nullptr);
	ASSERT_NE(slave, nullptr);
	const struct {
		uint16_t id, revision;
		tCIRC rc;
		const char *text;
	} cases[] = {
	    {kZTtesselCPLDid, 0x0123, kCIEnoErr, "1.23"},
	    {kZTtesselCPLDid, 0x0A07, kCIEnoErr, "10.07"},
	    {0x0001, 0x0123, kCIEnotSupported, ""},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		program(2, kCPLD | 2, c.id);
		program(2, kCPLD | 0, c.revision);
		char text[16] = "junk";
		EXPECT_EQ(CiReadHWrev(master, text), c.rc);
		EXPECT_STREQ(text, c.text);
	}
	EXPECT_TRUE(ZTgen1Logged("cZTVFGTessel::CiReadHWrev: old CPLD"));
	char text[16] = "junk";
	EXPECT_EQ(CiReadHWrev(slave, text), kCIEnotMaster);
	EXPECT_STREQ(text, "");
}

TEST_F(BoardOps, PilarSerialNumberFromCON38AndCON0)
{
	ASSERT_EQ(ZTSimRegisterPoke(0, 38, 0x4200), 0);
	ASSERT_EQ(ZTSimRegisterPoke(0, 0, 0x305), 0);
	ASSERT_EQ(ZTSimRegisterPoke(1, 38, 0xFFA1FF), 0); // only bits 8-15 count
	ASSERT_EQ(ZTSimRegisterPoke(1, 0, 0xF0F9F6), 0);
	const struct {
		unsigned node;
		const char *text;
	} cases[] = {{0, "4235"}, {1, "A196"}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.node);
		tCIp h = open(c.node);
		ASSERT_NE(h, nullptr);
		char text[16] = "junk";
		EXPECT_EQ(CiReadSerialNo(h, text), kCIEnoErr);
		EXPECT_STREQ(text, c.text);
		// Pilar boards have no CPLD revision and no flash words of their own.
		EXPECT_EQ(CiReadHWrev(h, text), kCIEnotSupported);
		tCIU32 word = 7;
		EXPECT_EQ(board(h)->FlashMemRead(0x200000, &word), kCIEnotSupported);
		EXPECT_EQ(CiWrrdDPM(h, 0, 0, 0, nullptr, 0, 0, 0, nullptr), kCIEnotSupported);
	}
}

TEST_F(BoardOps, FlashWordsAreReadThroughCON27AndCON22)
{
	tCIp h = open(2);
	ASSERT_NE(h, nullptr);
	program(2, 0x123, 0x4321);
	program(2, kCPLD | 2, 0x5555);
	ZTSimRequestLogClear();
	const struct {
		tCIU32 address;
		uint32_t word; // written to CON27
		tCIU32 value;
	} cases[] = {
	    {0x10000002, 0x40000002, 0x5555}, // CPLD: FLASH_CE stays clear
	    {0x123, 0x60000123, 0x4321},
	    {0x0FFFFFFF, 0x63FFFFFF, 0xFFFF}, // no word there: erased
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.address);
		ZTSimRequestLogClear();
		tCIU32 value = 0;
		EXPECT_EQ(board(h)->FlashMemRead(c.address, &value), kCIEnoErr);
		EXPECT_EQ(value, c.value);
		EXPECT_EQ(writes(),
		          (std::vector<std::vector<uint32_t>>{{27, c.word, 0xFFFFFFFFu}}));
		EXPECT_EQ(ZTsimRequestsOf(ZT_REGISTER_READ).size(), 1u);
	}
	// A failed bus write ends the read with its code.
	ASSERT_EQ(ZTSimFailRequest(2, ZT_REGISTER_WRITE, EIO, 1), 0);
	tCIU32 value = 9;
	EXPECT_EQ(board(h)->FlashMemRead(0x123, &value), EIO);
	EXPECT_EQ(value, 0u);
	EXPECT_TRUE(ZTgen1Logged("cZTVFGTessel::FlashMemRead: poke gave 'Input/output error'"));
}

TEST_F(BoardOps, DualPortMemoryRequestsPassEveryValueThrough)
{
	tCIp h = open(2);
	ASSERT_NE(h, nullptr);
	tCIU32 out[3] = {0x11, 0x22, 0x33}, in[3] = {};
	EXPECT_EQ(CiWrrdDPM(h, 5, 0xAAAA5555u, 3, out, 5, 0x5555AAAAu, 3, in), kCIEnoErr);
	EXPECT_EQ(std::vector<tCIU32>(in, in + 3), (std::vector<tCIU32>{0x11, 0x22, 0x33}));
	EXPECT_EQ(CiWrrdDPM(h, 0, 0, 0, nullptr, 0, 0, 0, nullptr), kCIEnoErr);
	const std::vector<tZTsimRequestEntry> sent = ZTsimRequestsOf(ZT_DPM_IO);
	ASSERT_EQ(sent.size(), 2u);
	tZTreqDPM r;
	std::memcpy(&r, sent[0].in, sizeof r);
	EXPECT_EQ(r.w0, 5u);
	EXPECT_EQ(r.w1, 0xAAAA5555u);
	EXPECT_EQ(r.writeCount, 3u);
	EXPECT_EQ(r.writeData, uint64_t(uintptr_t(out)));
	EXPECT_EQ(r.r0, 5u);
	EXPECT_EQ(r.r1, 0x5555AAAAu);
	EXPECT_EQ(r.readCount, 3u);
	EXPECT_EQ(r.readData, uint64_t(uintptr_t(in)));
	std::memcpy(&r, sent[1].in, sizeof r);
	EXPECT_EQ(r.writeData, 0u);
	EXPECT_EQ(r.readData, 0u);

	// Counts without memory are refused here; counts beyond the memory by the driver.
	ZTSimRequestLogClear();
	EXPECT_EQ(CiWrrdDPM(h, 0, 0, 1, nullptr, 0, 0, 0, nullptr), kCIEnullArg);
	EXPECT_EQ(CiWrrdDPM(h, 0, 0, 0, nullptr, 0, 0, 1, nullptr), kCIEnullArg);
	EXPECT_TRUE(ZTsimRequestsOf(ZT_DPM_IO).empty());
	EXPECT_EQ(CiWrrdDPM(h, 1023, 0, 2, out, 0, 0, 0, nullptr), EINVAL);
}

TEST_F(BoardOps, AFirmwareLoadEmptiesTheSerialOwnerSlot)
{
	tFirmwareText fw;
	const std::string path = write("Tsl2DBase.fsh", fw.Build());
	for (unsigned node : {0u, 2u}) {
		SCOPED_TRACE(node);
		tCIp h = open(node);
		ASSERT_NE(h, nullptr);
		// Someone owns the port: slot 6 holds an owner record.
		tCItypedData *owner = nullptr;
		const tCIU32 lock = 1;
		ASSERT_EQ(CiAddTDP(&owner, kCItdpU32, 0, const_cast<char *>("SerialOwnerLock"),
		                   const_cast<tCIU32 *>(&lock)),
		          kCIEnoErr);
		ASSERT_EQ(board(h)->SetGSD(0), kCIEnoErr);
		ASSERT_EQ(
		    board(h)->TDPtoDriver(owner, 6, tCIU32(board(h)->DynamicStatus().descCounter)),
		    kCIEnoErr);
		CiFreeTDP(owner);
		ASSERT_FALSE(slotEmpty(node, 6));
		std::string name = path;
		EXPECT_EQ(CiLoadFirmware(h, name.data()), kCIEnoErr);
		EXPECT_TRUE(slotEmpty(node, 6));
	}
	EXPECT_TRUE(ZTgen1Logged("cZTVFGPilar::AfterLoadFirmware: entry"));
	EXPECT_TRUE(ZTgen1Logged("cZTVFGTessel::AfterLoadFirmware: entry"));
}

} // namespace
