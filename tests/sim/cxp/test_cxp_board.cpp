// The simulated CoaXPress board's registers: board-wide link blocks, register bits, FIFOs.
#include "CXPrawHost.h"

#include <cerrno>

namespace
{

// Checks the board's register file through plain reads and writes, with the back door (peek and
// poke) as a second view of the same storage. The first tests need no camera and cover which
// registers the nodes share, how single bits react to a write, and how deep the send FIFO is. The
// later ones attach a camera, send read commands and look at the receive FIFO, the packet counters
// and the link state. Tests that check a flag or count first clear what an earlier step left
// there.
class CXPBoard : public cCXPsimTest
{
};

// These are the numbers for link 0; linkReg adds 32 per link, so kMask of link 2 is 117 + 64 =
// 181. Used bare, they address link 0.
constexpr uint32_t kSendControl = 108, kSendData = 109, kRcvControl = 110, kStatus = 116,
                   kMask = 117, kPermit = 118;

TEST_F(CXPBoard, LinkBlocksAreSharedByTheNodesOfOneBoard)
{
	write(0, linkReg(2, kMask), 0x4000, 0x4000);
	EXPECT_EQ(read(1, linkReg(2, kMask)), 0x4000u);
	uint32_t v = 0;
	ASSERT_EQ(ZTSimRegisterPeek(1, linkReg(2, kMask), &v), 0);
	EXPECT_EQ(v, 0x4000u) << "the back door sees the board's register too";
	ASSERT_EQ(ZTSimRegisterPoke(1, linkReg(2, kMask), 0x8000), 0);
	EXPECT_EQ(read(0, linkReg(2, kMask)), 0x8000u);
	write(1, 132, 0x55);
	EXPECT_EQ(read(0, 132), 0x55u) << "the whole range 102-227 is the board's";
	for (int i = 0; i < 3; i++)
		write(0, linkReg(3, kSendData), 0x1000u + i);
	EXPECT_EQ(read(1, linkReg(3, kSendControl)) >> 16, 3u);
	// Bit 0 is the clear strobe. Given through node 1, it empties the FIFO that node 0 filled, so
	// the nodes share the FIFO itself and not just its count.
	write(1, linkReg(3, kSendControl), 1, 1);
	EXPECT_EQ(read(0, linkReg(3, kSendControl)) >> 16, 0u);
	// Outside the link blocks each node keeps its own registers.
	write(0, 60, 0x01000000);
	// Registers 101 and 228 are the direct neighbours of the shared range 102-227, so a range that
	// is off by one at either end shows here.
	write(0, 101, 7);
	write(0, 228, 9);
	EXPECT_EQ(read(1, 60), 0u);
	EXPECT_EQ(read(1, 101), 0u);
	EXPECT_EQ(read(1, 228), 0u);
	EXPECT_EQ(read(0, 60), 0x01000000u);
}

// One link of one board, and whether that board has it.
struct tPresence {
	unsigned node;
	uint32_t link;
	bool present;
};

// Every board has all four blocks; those of links it lacks read 0 and take nothing.
TEST_F(CXPBoard, LinksABoardLacksReadZero)
{
	const tPresence cases[] = {
	    {0, 3, true},  {2, 0, true}, {2, 1, true},  {2, 2, false},
	    {2, 3, false}, {3, 0, true}, {3, 1, false}, {3, 3, false},
	};
	for (const tPresence &c : cases) {
		SCOPED_TRACE(testing::Message() << "node " << c.node << " link " << c.link);
		write(c.node, linkReg(c.link, kMask), 0x3FFFFF);
		// One word goes into the send FIFO, so the count in the upper half of the control register
		// must read 1 on a link that exists and 0 on one that does not.
		write(c.node, linkReg(c.link, kSendData), 0xABCD);
		EXPECT_EQ(read(c.node, linkReg(c.link, kMask)), c.present ? 0x3FFFFFu : 0u);
		EXPECT_EQ(read(c.node, linkReg(c.link, kSendControl)) >> 16, c.present ? 1u : 0u);
	}
}

// The value is written under the mask to the register's link 1 copy; readBack is the whole
// register afterwards.
struct tBitsCase {
	uint32_t reg0, value, mask, readBack;
	const char *what;
};

TEST_F(CXPBoard, RegisterBitsAreStoredReadOnlyOrStrobes)
{
	// For register 108, the strobes take away 0x0000000B, the packet count in bits 4-11 takes
	// 0x00000FF0 and the word count takes 0xFFFF0000, which leaves 0x0000F004 of a write of all
	// ones.
	const tBitsCase cases[] = {
	    {117, 0x12345678, 0x0000FFFF, 0x00005678, "masked write into plain storage"},
	    {119, 0x00020000, 0xFFFFFFFF, 0x00020000, "CXP_VER is plain storage"},
	    {108, 0xFFFFFFFF, 0xFFFFFFFF, 0x0000F004, "strobes 0, 1, 3 and the counts"},
	    {110, 0xFFFFFFFF, 0xFFFFFFFF, 0x0000F006, "strobes 0, 3 and the counts"},
	    {107, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000000, "FIFO sizes"},
	    {102, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000000, "test packet count"},
	    {120, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000000, "packet counts"},
	    {121, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000000, "drop and CRC error counts"},
	    {111, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000000, "receive port, empty"},
	    {127, 0xFFFFFFFF, 0xFFFFFFFF, 0xBC000000, "SERDES status without a camera"},
	    {104, 0xFFFFFFFF, 0xFFFFFFFF, 0x0000E80F, "PoCXP controls only"},
	    {kStatus, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000000, "status without write permit"},
	};
	for (const tBitsCase &c : cases) {
		SCOPED_TRACE(c.what);
		write(0, linkReg(1, c.reg0), c.value, c.mask);
		EXPECT_EQ(read(0, linkReg(1, c.reg0)), c.readBack);
	}
	// Status bits change only under their write-permit bits.
	write(0, linkReg(1, kPermit), 0x80);
	// With permit 0x80, a write of all ones sets bit 7 alone, and the write of 0 below can clear
	// it again: the permit governs both directions.
	write(0, linkReg(1, kStatus), 0xFFFFFFFF);
	EXPECT_EQ(read(0, linkReg(1, kStatus)), 0x80u);
	write(0, linkReg(1, kStatus), 0);
	EXPECT_EQ(read(0, linkReg(1, kStatus)), 0u);
	// A back-door poke sets storage: a count kept there shows, one the board computes does not.
	ASSERT_EQ(ZTSimRegisterPoke(0, linkReg(1, 102), 77), 0);
	EXPECT_EQ(read(0, linkReg(1, 102)), 77u);
	ASSERT_EQ(ZTSimRegisterPoke(0, linkReg(1, kSendControl), 0xFFFFFFFF), 0);
	EXPECT_EQ(read(0, linkReg(1, kSendControl)), 0x0000F004u);
	// The packet counts cannot be set, only cleared, each half under its mask.
	ASSERT_EQ(ZTSimRegisterPoke(0, linkReg(1, 120), 0x00050007), 0);
	// The value written does not matter. The mask covers the low half, so the 7 there becomes 0,
	// while the 5 in the upper half stays.
	write(0, linkReg(1, 120), 0x12345678, 0x0000FFFF);
	EXPECT_EQ(read(0, linkReg(1, 120)), 0x00050000u);
}

// A value of the FIFO size field and the depth in words it stands for.
struct tDepth {
	uint32_t field, words;
};

TEST_F(CXPBoard, SendFifoHoldsItsDepthAndFlagsTheWordsItDrops)
{
	// A size field of 0 means 1024 words; other values are the depth itself, up to 4096.
	for (const tDepth &d : {tDepth{0, 1024}, tDepth{8, 8}, tDepth{4096, 4096}}) {
		SCOPED_TRACE(testing::Message() << "size field " << d.field);
		ASSERT_EQ(ZTSimCXPSetFifoSizes(0, 1, d.field, 5), 0);
		EXPECT_EQ(read(0, linkReg(1, 107)), d.field << 16 | 5);
		// The size changes while words of the case before may still be queued, so the FIFO is
		// emptied first. The overflow flag is then cleared too, which needs its permit bit.
		write(0, linkReg(1, kSendControl), 1, 1);
		write(0, linkReg(1, kPermit), 0x100);
		write(0, linkReg(1, kStatus), 0);
		for (uint32_t i = 0; i < d.words; i++)
			write(0, linkReg(1, kSendData), i);
		EXPECT_EQ(read(0, linkReg(1, kStatus)) & 0x100, 0u);
		// One word more than the depth: it is dropped, the count stays at the depth and the flag
		// comes up.
		write(0, linkReg(1, kSendData), 0xDEAD);
		EXPECT_EQ(read(0, linkReg(1, kSendControl)) >> 16, d.words);
		EXPECT_EQ(read(0, linkReg(1, kStatus)) & 0x100, 0x100u) << "CTL_REQ_FIFO_OVF";
	}
	EXPECT_EQ(ZTSimCXPSetFifoSizes(0, 1, 4097, 0), EINVAL);
	EXPECT_EQ(ZTSimCXPSetFifoSizes(2, 2, 8, 8), EINVAL) << "a link the board lacks";
	EXPECT_EQ(ZTSimCXPSetFifoSizes(4, 0, 8, 8), ENXIO) << "not a CoaXPress board";
}

TEST_F(CXPBoard, ReceiveFifoKeepsWhatFitsOfAnAnswer)
{
	attach(0, {0});
	// The answer to this read is four words long, so with a depth of three its last word, the CRC,
	// is the one lost.
	ASSERT_EQ(ZTSimCXPSetFifoSizes(0, 0, 0, 3), 0);
	send(0, 0, readPacket(0, 4));
	ZTSimAdvanceTime(1000000);
	// Starts at 1 because the expected first word is 0; a peek that wrote nothing would otherwise
	// pass.
	uint32_t head = 1;
	ASSERT_EQ(ZTSimRegisterPeek(0, 111, &head), 0);
	EXPECT_EQ(head, 0u);
	ASSERT_EQ(ZTSimRegisterPeek(0, 110, &head), 0);
	EXPECT_EQ(head >> 16, 3u) << "a peek leaves the word in the FIFO";
	EXPECT_EQ(drain(0, 0), (std::vector<uint32_t>{0, 4, 0xC0A79AE5}));
	EXPECT_EQ(read(0, kStatus) & 0x80, 0x80u) << "CTL_RSP_FIFO_OVF";
	send(0, 0, readPacket(0, 4));
	ZTSimAdvanceTime(1000000);
	EXPECT_EQ(rcvCount(0, 0), 3u);
	write(0, kRcvControl, 1, 1);
	EXPECT_EQ(rcvCount(0, 0), 0u) << "COM_RCV_FIFO_CLR";
}

TEST_F(CXPBoard, PacketCountersCountAndClear)
{
	attach(0, {0});
	for (int i = 0; i < 3; i++)
		exchange(0, 0, readPacket(0, 4));
	// The shift binds tighter than the mask, so this takes bits 4-11 of the register.
	EXPECT_EQ(read(0, kSendControl) >> 4 & 0xFF, 3u) << "COM_SENT_CNT";
	EXPECT_EQ(read(0, kRcvControl) >> 4 & 0xFF, 3u) << "COM_RCV_CNT";
	EXPECT_EQ(read(0, kStatus) & 0x10, 0x10u) << "CTL_ACK_RCVD";
	write(0, kSendControl, 8, 8);
	write(0, kRcvControl, 8, 8);
	EXPECT_EQ(read(0, kSendControl) >> 4 & 0xFF, 0u);
	EXPECT_EQ(read(0, kRcvControl) >> 4 & 0xFF, 0u);
	// GO with an empty send FIFO sends nothing.
	write(0, kSendControl, 2, 2);
	EXPECT_EQ(read(0, kSendControl) >> 4 & 0xFF, 0u);
	// The packet log is separate from the counters: it still holds the three commands after the
	// clear, and the GO on an empty FIFO added no fourth.
	EXPECT_EQ(ZTSimCXPPacketCount(0), 3);
}

// A wired camera is powered and aligned at its default speed; a host link without one is not.
TEST_F(CXPBoard, WiredLinksArePoweredAndAligned)
{
	// The position in the wiring list is the host link and the value the camera connection, so
	// connection 0 sits on host link 1 and host link 0 stays bare.
	attach(0, {-1, 0}, "connections=1 speed=0x48\n");
	EXPECT_EQ(read(0, linkReg(1, 104)) & 0x400, 0x400u) << "POCXP_24V_OK";
	// The speed code sits in bits 8-15 (0x48 << 8 = 0x4800) and the aligned flag is bit 30.
	EXPECT_EQ(read(0, linkReg(1, 127)), 0x40004800u) << "SERDES_ALIGNED, LINK_SPEED 0x48";
	EXPECT_EQ(read(0, linkReg(0, 104)) & 0x400, 0u);
	EXPECT_EQ(read(0, linkReg(0, 127)), 0u);
	// Nothing answers on a host link without camera; the packet is still logged.
	EXPECT_TRUE(exchange(0, 0, readPacket(0, 4)).empty());
	tZTsimCXPPacket p = lastPacket(0);
	EXPECT_EQ(p.hostLink, 0u);
	EXPECT_EQ(p.camera, -1);
	EXPECT_EQ(p.answer, -1);
}

} // namespace
