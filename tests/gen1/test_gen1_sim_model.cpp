// The simulator's first-generation boards: the mailbox that a Tessel's frame grabbers share,
// the fixed Pilar serial digits, and what new firmware does to a board.
#include <fcntl.h>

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
