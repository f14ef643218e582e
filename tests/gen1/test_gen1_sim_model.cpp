// The simulator's first-generation boards: the mailbox that a Tessel's frame grabbers share,
// the fixed Pilar serial digits, what new firmware does to a board, the bits the board drives
// itself, and the CTAB store's rules.
#include <fcntl.h>

#include <vector>

#include "ZTgen1Fixture.h"

namespace
{

using SimGen1 = cGen1Test;

TEST_F(SimGen1, TheTesselMailboxIsOneWordForTheBoard)
{
	// Bits 24-31 of CON19 are shared by both frame grabbers, bits 0-23 are each node's own.
	poke(2, 19, 0x03000123u);
	EXPECT_EQ(peek(2, 19), 0x03000123u);
	EXPECT_EQ(peek(3, 19), 0x03000000u);
	poke(3, 19, 0x00000456u, 0x00FFFFFFu);
	EXPECT_EQ(peek(3, 19), 0x03000456u);
	EXPECT_EQ(peek(2, 19), 0x03000123u);
	// On a Pilar the register is the node's own.
	poke(0, 19, 0x03000000u);
	EXPECT_EQ(peek(1, 19), 0u);
}

TEST_F(SimGen1, AClaimOnOneFrameGrabberHoldsOffTheOther)
{
	// The claim words of a frame grabber with device index 2, then 3.
	auto claim = [&](unsigned node) {
		const uint32_t value = (1u << 24) | ((node & 0x7Fu) << 25);
		tZTreqRegWriteIfMatch r{19,
		                        value,
		                        0xFF000000u,
		                        {{0, 0x01000000u}, {value, 0xFF000000u}, {0, 0xFF000000u}}};
		const int fd = openNode(node, O_RDWR);
		const int rc = request(fd, ZT_REGISTER_WRITE_IF_MATCH, &r);
		ZTdevice().close(fd);
		return rc;
	};
	EXPECT_EQ(claim(2), 0);
	EXPECT_EQ(claim(2), 0) << "its own claim matches";
	EXPECT_EQ(claim(3), EAGAIN);
	EXPECT_EQ(peek(3, 19) >> 24, (1u | (2u << 1)));
}

TEST_F(SimGen1, PilarSerialDigitsIgnoreWrites)
{
	const uint32_t con0 = peek(0, 0), con38 = peek(0, 38);
	poke(0, 0, 0xFFFFFFFFu);
	poke(0, 38, 0xFFFFFFFFu);
	EXPECT_EQ(peek(0, 0), 0xFFFFF0F0u | con0);
	EXPECT_EQ(peek(0, 38), 0xFFFF00FFu | con38);
}

TEST_F(SimGen1, TheBoardsOwnBitsIgnoreWrites)
{
	// AQSTAT, FACTIVE, FCOUNT and the inputs of CON3, CTAB_RLE, the inputs of CON5, SWRESET
	// (it acts and clears) and DMA_PLDA_BUSY; SW_TRIG and SW_ENC read back.
	const struct {
		uint32_t reg, written, read;
	} cases[] = {
	    {3, 0xFFFFFFFC, 0xC1FFFF00},  {2, 0x0, 0x8000},
	    {5, 0xFFFFFFFF, 0xFBFFC0FF},  {5, 0x88, 0x88},
	    {14, 0xFFFFFFFF, 0xFFFFFFFE}, {34, 0xFFFFFFFF, 0xFFFF7FFF},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.reg);
		poke(0, c.reg, c.written);
		EXPECT_EQ(peek(0, c.reg), c.read);
	}
	ASSERT_EQ(ZTSimGen1SetInput(0, "GPIN2", 1), 0);
	ASSERT_EQ(ZTSimGen1SetInput(0, "FEN", 1), 0);
	EXPECT_EQ(peek(0, 3) & 0x3E000000, 1u << 27);
	EXPECT_EQ(peek(0, 5) & 0x04003F00, 1u << 26);
	// A stop command leaves an engine that never ran stopped at once.
	poke(0, 3, 1, 3);
	EXPECT_EQ((peek(0, 3) >> 2) & 3, 1u);
}

TEST_F(SimGen1, TheCtabStoreTakesFullTablesOnlyWhileHeld)
{
	const int fd = openNode(0, O_RDWR);
	ASSERT_GE(fd, 0);
	uint32_t words[256] = {};
	const struct {
		const char *name;
		uint32_t con2, con4; // CTABHOLD bit 14, CL_DISABLE bit 20
		bool strict;
		uint32_t count, offset;
		int rc;
	} cases[] = {
	    {"held", 0x4000, 0x100000, true, 16, 0, 0},
	    {"held, vertical", 0x4000, 0, true, 16, 256, 0},
	    {"not held", 0, 0x100000, true, 16, 0, EBUSY},
	    {"short", 0x4000, 0, true, 8, 0, EINVAL},
	    {"long", 0x4000, 0, true, 256, 0, EINVAL},
	    {"not at a table", 0x4000, 0, true, 16, 16, EINVAL},
	    {"not held, lax", 0, 0, false, 16, 0, 0},
	};
	int logged = 0;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_EQ(ZTSimGen1SetStrictCtab(0, c.strict ? 1 : 0), 0);
		poke(0, 2, c.con2, 0x4000);
		poke(0, 4, c.con4, 0x100000);
		tZTreqCTAB w{c.count, c.offset, uint64_t(uintptr_t(words))};
		EXPECT_EQ(request(fd, ZT_CTAB_WRITE, &w), c.rc);
		if (c.rc)
			continue;
		ASSERT_EQ(ZTSimGen1CtabLogCount(0), ++logged);
		tZTsimGen1CtabWrite entry;
		ASSERT_EQ(ZTSimGen1CtabLogEntry(0, unsigned(logged - 1), &entry), 0);
		EXPECT_EQ(entry.rleLoad, 0u);
		EXPECT_EQ(entry.offset, c.offset);
		EXPECT_EQ(entry.hold, c.con2 ? 1u : 0u);
		EXPECT_EQ(entry.disable, c.con4 ? 1u : 0u);
	}
	// RLE_LOAD is recorded with the write that reaches it.
	poke(0, 8, 0x5A000000, 0xFF000000);
	tZTsimGen1CtabWrite entry;
	ASSERT_EQ(ZTSimGen1CtabLogEntry(0, unsigned(logged), &entry), 0);
	EXPECT_EQ(entry.rleLoad, 1u);
	EXPECT_EQ(entry.value, 0x5Au);
	EXPECT_EQ(ZTSimGen1CtabLogEntry(0, unsigned(logged + 1), &entry), ENOENT);
	ZTdevice().close(fd);
}

TEST_F(SimGen1, FaultsAndControlsAreNamed)
{
	std::vector<std::string> names;
	for (unsigned i = 0; const char *name = ZTSimGen1FaultName(i); ++i)
		names.push_back(name);
	EXPECT_EQ(names, (std::vector<std::string>{"AQSTAT stuck", "DMA busy stuck", "not RLE",
	                                           "FORMAT read-only"}));
	EXPECT_EQ(ZTSimGen1InjectFault(0, "no such fault", 1), EINVAL);
	// Only first-generation boards have them.
	EXPECT_EQ(ZTSimGen1InjectFault(8, "not RLE", 1), EINVAL);
	EXPECT_EQ(ZTSimGen1SetInput(8, "GPIN0", 1), EINVAL);
	EXPECT_EQ(ZTSimGen1RaiseEvent(8, "TRIG"), EINVAL);
	// A count of reads: the fault ends by itself.
	ASSERT_EQ(ZTSimGen1InjectFault(0, "not RLE", 2), 0);
	EXPECT_EQ(peek(0, 2) & 0x8000, 0u);
	EXPECT_EQ(peek(0, 2) & 0x8000, 0u);
	EXPECT_EQ(peek(0, 2) & 0x8000, 0x8000u);
}

TEST_F(SimGen1, EachBoardHasItsCameraUntilATestGivesAnother)
{
	const struct {
		unsigned node;
		uint32_t width, height, bits;
	} cases[] = {
	    {0, 640, 480, 8}, {1, 1024, 768, 10}, {2, 1280, 1024, 12}, {3, 1280, 1024, 12}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.node);
		uint32_t width = 0, height = 0, bits = 0;
		ASSERT_EQ(ZTSimGen1GetCamera(c.node, &width, &height, &bits), 0);
		EXPECT_EQ(std::vector<uint32_t>({width, height, bits}),
		          std::vector<uint32_t>({c.width, c.height, c.bits}));
		EXPECT_STREQ(ZTSimGen1LastRefusal(c.node), "none");
	}
	uint32_t width = 0, height = 0, bits = 0;
	ASSERT_EQ(ZTSimGen1SetCamera(0, 2048, 16, 12, 0), 0);
	ASSERT_EQ(ZTSimGen1GetCamera(0, &width, &height, &bits), 0);
	EXPECT_EQ(std::vector<uint32_t>({width, height, bits}),
	          std::vector<uint32_t>({2048, 16, 12}));
	EXPECT_EQ(ZTSimGen1SetCamera(0, 0, 16, 8, 0), EINVAL);
	EXPECT_EQ(ZTSimGen1SetCamera(0, 16, 16, 17, 0), EINVAL);
	EXPECT_EQ(ZTSimGen1GetCamera(0, nullptr, &height, &bits), EINVAL);
	// Only first-generation boards have a camera of this kind.
	EXPECT_EQ(ZTSimGen1SetCamera(8, 16, 16, 8, 0), EINVAL);
	EXPECT_EQ(ZTSimGen1LastRefusal(8), nullptr);
	// A reset gives the board's camera back.
	ASSERT_EQ(ZTSimReset(), 0);
	ASSERT_EQ(ZTSimGen1GetCamera(0, &width, &height, &bits), 0);
	EXPECT_EQ(std::vector<uint32_t>({width, height, bits}),
	          std::vector<uint32_t>({640, 480, 8}));
}

TEST_F(SimGen1, TheDMABackDoorShowsWhatTheDriverTook)
{
	tZTsimDMASetup s{};
	EXPECT_EQ(ZTSimDMASetupPeek(0, nullptr, nullptr, nullptr, 0), EINVAL);
	ASSERT_EQ(ZTSimDMASetupPeek(0, &s, nullptr, nullptr, 0), 0);
	EXPECT_EQ(s.kind, 0u);
	const int fd = openNode(0, O_RDWR);
	ASSERT_GE(fd, 0);
	tZTbufferSetup setup = {3, 8, 1, 64, 8, 0, 0, 1, 0};
	ASSERT_EQ(request(fd, ZT_SET_DMA_FRAME_COUNT, &setup), 0);
	ASSERT_EQ(ZTSimDMASetupPeek(0, &s, nullptr, nullptr, 0), 0);
	EXPECT_EQ(s.kind, 1u);
	EXPECT_EQ(std::vector<uint32_t>(s.record, s.record + 9),
	          (std::vector<uint32_t>{3, 8, 1, 64, 8, 0, 0, 1, 0}));
	EXPECT_EQ(s.memory, 0u);
	ZTdevice().close(fd);
}

// The board's DMA engine takes a list of process addresses only as 64-bit words, frame by
// frame: the driver refuses what the library should never have sent, and the list back door
// shows what it took as offsets from the caller's memory.
TEST_F(SimGen1, AListMustHoldWholeFramesOf64BitWords)
{
	std::vector<uint8_t> memory(4096);
	const uint64_t base = uint64_t(uintptr_t(memory.data()));
	const struct {
		const char *name;
		std::vector<uint64_t> lengths; // for frames of 64 x 8 = 512 bytes
		uint32_t flags;
		int error;
	} cases[] = {
	    {"two frames of lines", {64, 64, 64, 64, 64, 64, 64, 64, 256, 256}, 1, 0},
	    {"a length of 12 bytes", {12, 500, 512}, 1, EINVAL},
	    {"an entry across a frame's end", {256, 512, 256}, 1, EINVAL},
	    {"half a frame left over", {512, 256}, 1, EINVAL},
	    {"bus addresses across a frame's end", {256, 512, 256}, 3, 0},
	};
	const int fd = openNode(0, O_RDWR);
	ASSERT_GE(fd, 0);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<tZTsgEntry> list;
		uint64_t at = 0;
		for (uint64_t length : c.lengths) {
			list.push_back({base + at, length});
			at += length;
		}
		tZTreqUserDMA r{{1, 8, 1, 64, 8, 0, 0, 1, c.flags}, 0,
		                uint64_t(uintptr_t(list.data())), list.size()};
		EXPECT_EQ(request(fd, ZT_USER_DMA_SETUP, &r), c.error);
		if (c.error || c.flags != 1)
			continue;
		std::vector<uint64_t> offsets(list.size()), lengths(list.size());
		uint32_t entries = 0;
		ASSERT_EQ(ZTSimDMAListPeek(0, base, offsets.data(), lengths.data(),
		                           uint32_t(list.size()), &entries),
		          0);
		EXPECT_EQ(entries, list.size());
		EXPECT_EQ(offsets[1], 64u);
		EXPECT_EQ(lengths, c.lengths);
		EXPECT_EQ(ZTSimDMAListPeek(0, base + 128, offsets.data(), nullptr, 1, &entries), 0);
		EXPECT_EQ(offsets[0], UINT64_MAX); // below the base
	}
	tZTbufferSetup none{};
	ASSERT_EQ(request(fd, ZT_SET_DMA_FRAME_COUNT, &none), 0);
	uint32_t entries = 0;
	EXPECT_EQ(ZTSimDMAListPeek(0, base, nullptr, nullptr, 0, &entries), ENODATA);
	ZTdevice().close(fd);
}

class SimGen1NoSwitch : public cGen1Test
{
protected:
	std::string boardSet() const override { return "gen1-noswitch"; }
};

TEST_F(SimGen1NoSwitch, NewFirmwareGivesTheBoardItsSwitchAndFreshRegisters)
{
	poke(3, 19, 0x05000000u); // a claim in the mailbox
	poke(3, 7, 0x1234u);
	poke(4, 7, 0x5678u);
	const int fd = openNode(3, O_RDWR);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(dynamic(fd).switchSetting, 0xFFFFFFFFu);
	EXPECT_EQ(dynamic(fd).setupLevel, 4u);
	uint8_t image[16] = {1, 2, 3};
	tZTreqFlashWrite w{sizeof image, 0, uint64_t(uintptr_t(image))};
	ASSERT_EQ(request(fd, ZT_FLASH_WRITE, &w), 0);
	EXPECT_EQ(dynamic(fd).switchSetting, 2u);
	EXPECT_EQ(dynamic(fd).setupLevel, 5u);
	ZTdevice().close(fd);
	// Both frame grabbers of the board start afresh; the other boards keep theirs.
	EXPECT_EQ(peek(3, 19), 0u);
	EXPECT_EQ(peek(4, 19), 0u);
	EXPECT_EQ(peek(3, 7), 0u);
	EXPECT_EQ(peek(4, 7), 0u);
	const int other = openNode(0, O_RDONLY);
	EXPECT_EQ(dynamic(other).switchSetting, 0xFFFFFFFFu);
	ZTdevice().close(other);
	// Registers CON0 to CON63, every one answering.
	const int any = openNode(1, O_RDONLY);
	for (uint32_t reg : {0u, 39u, 50u, 63u}) {
		tZTreqRegRead r{reg, 0};
		EXPECT_EQ(request(any, ZT_REGISTER_READ, &r), 0) << reg;
	}
	tZTreqRegRead beyond{64, 0};
	EXPECT_EQ(request(any, ZT_REGISTER_READ, &beyond), EINVAL);
	ZTdevice().close(any);
	// The flash keeps its words: the serial block reads as before.
	tCIp h = open(3);
	ASSERT_NE(h, nullptr);
	char text[16];
	EXPECT_EQ(CiReadSerialNo(h, text), kCIEnoErr);
	EXPECT_STREQ(text, "00AB12CD");
}

} // namespace
