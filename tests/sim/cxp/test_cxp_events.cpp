// The simulated CoaXPress board's event FIFOs, acknowledgements, heartbeat capture and
// interrupts.
#include "CXPrawHost.h"

#include <poll.h>

#include <cerrno>
#include <cstring>

#include "base/ZTclock.h"

namespace
{

// Injects event packets and heartbeats into a camera wired to all four links of the first board,
// and checks what a host would see of them. A packet goes into its link's FIFO, raises a status
// bit and, where mask and enables allow, queues a driver signal that poll reports. The next packet
// of that link is held back until the host acknowledges the tag of the one before, so tests that
// send several must acknowledge, use the backToBack fault, or expect the wait. Time moves on in
// steps the tests ask for.
class CXPEvents : public cCXPsimTest
{
protected:
	void SetUp() override
	{
		cCXPsimTest::SetUp();
		attach(0, {0, 1, 2, 3});
	}
	// The upper half of the control register counts words, not packets. The FIFO belongs to the
	// board, so the node merely selects which window it is read through.
	uint32_t fifoWords(uint32_t link, unsigned node = 0)
	{
		return read(node, linkReg(link, kEventControl)) >> 16;
	}
	std::vector<uint32_t> takeAll(uint32_t link)
	{
		// Each read of the data port pops a word. The count is taken once at the start, so the
		// loop ends after the words that were there then.
		std::vector<uint32_t> out;
		for (uint32_t n = fifoWords(link); n; n--)
			out.push_back(read(0, linkReg(link, kEventData)));
		return out;
	}
	void acknowledge(uint32_t link, uint32_t tag)
	{
		// The tag must be in the register before bit 28 sends the acknowledgement, since that
		// strobe carries no tag itself. The mask keeps the write to the low byte; the last
		// received tag is read from the bits above it.
		write(0, linkReg(link, kEventTag), tag, 0xFF);
		write(0, linkReg(link, kEventAck), 1u << 28, 1u << 28);
	}
	std::vector<tZTsimCXPEventAck> acks()
	{
		// The log holds acknowledgements in the order they were sent, including those whose tag
		// matched no packet.
		std::vector<tZTsimCXPEventAck> out(size_t(ZTSimCXPEventAckCount(0)));
		for (size_t i = 0; i < out.size(); i++)
			EXPECT_EQ(ZTSimCXPEventAckEntry(0, unsigned(i), &out[i]), 0);
		return out;
	}
	// Signal `signal` of `node`: events queued in the driver.
	uint32_t queued(unsigned node, uint32_t signal)
	{
		tZTreqSignalQueue q{};
		// Operation 0 asks for the count and leaves the queue as it is; operation 3, used further
		// down, flushes it.
		q.operation = 0;
		q.signal = signal;
		EXPECT_EQ(request(fd_[node], ZT_SIGNAL_QUEUE, &q), 0);
		return q.count;
	}

	// Link 0 numbers, to be moved with linkReg.
	static constexpr uint32_t kHeartbeatData = 112, kHeartbeatControl = 113, kStatus = 116,
	                          kMask = 117, kPermit = 118, kEventControl = 124, kEventData = 125,
	                          kEventAck = 130, kEventTag = 131;
};

uint32_t replicated(uint32_t byte)
{
	// The mask lets callers pass a shifted word as it is: 0xA1B2C3D4 >> 16 is 0xA1B2, of which
	// 0xB2 is kept, giving 0xB2B2B2B2.
	return (byte & 0xFF) * 0x01010101u;
}

// Connection ID, tag, count, the data and its CRC, each header byte four times.
std::vector<uint32_t> packetOf(uint32_t connection, uint32_t tag, const std::vector<uint32_t> &data)
{
	// Seven header words come before the data and one CRC word after it, so a packet is eight
	// words longer than its data. The count is split into two bytes: 500 words give 0x01010101 and
	// 0xF4F4F4F4. The CRC covers the data alone.
	std::vector<uint32_t> w = {replicated(connection >> 24),
	                           replicated(connection >> 16),
	                           replicated(connection >> 8),
	                           replicated(connection),
	                           replicated(tag),
	                           replicated(uint32_t(data.size()) >> 8),
	                           replicated(uint32_t(data.size()))};
	w.insert(w.end(), data.begin(), data.end());
	w.push_back(testCrc(data));
	return w;
}

TEST_F(CXPEvents, APacketArrivesWholeInItsLinksFifo)
{
	// The header's connection ID comes from this camera register. Four different bytes make a
	// wrong byte order visible.
	ASSERT_EQ(ZTSimCXPPokeRegister(0, 2, 0x4008, 0xA1B2C3D4u), 0);
	const std::vector<uint32_t> data = {0x00144001, 1, 2, 3, 4};
	ASSERT_EQ(ZTSimCXPInjectEvent(0, 2, 0x77, data.data(), 5, nullptr, 0, 0), 0);
	// 7 header words, 5 data words and the CRC.
	EXPECT_EQ(fifoWords(2), 13u);
	EXPECT_EQ(fifoWords(1), 0u) << "each link has its FIFO";
	EXPECT_EQ((read(1, linkReg(2, kEventControl)) >> 4) & 0xFF, 1u) << "EVENT_RCV_CNT";
	EXPECT_EQ(read(0, linkReg(2, kEventTag)) >> 8, 0x77u) << "EVENT_TAG_RX_LAST";
	EXPECT_EQ(read(0, linkReg(2, kStatus)), 1u << 5) << "EVENT_RCVD";
	uint32_t head = 0;
	ASSERT_EQ(ZTSimRegisterPeek(0, linkReg(2, kEventData), &head), 0);
	EXPECT_EQ(head, 0xA1A1A1A1u);
	EXPECT_EQ(fifoWords(2), 13u) << "a peek pops nothing";
	EXPECT_EQ(takeAll(2), packetOf(0xA1B2C3D4u, 0x77, data));
	EXPECT_EQ(read(0, linkReg(2, kEventData)), 0u) << "an empty FIFO reads 0";
	// The clear bits are strobes.
	ASSERT_EQ(ZTSimCXPInjectEvent(0, 1, 1, data.data(), 5, "backToBack", 0, 0), 0);
	// Bit 0 empties the FIFO and bit 3 clears the packet count; neither touches the other's part,
	// and both read back as 0.
	write(1, linkReg(1, kEventControl), 1, 1);
	EXPECT_EQ(read(0, linkReg(1, kEventControl)), 1u << 4) << "FIFO empty, count kept";
	write(0, linkReg(1, kEventControl), 8, 8);
	EXPECT_EQ(read(0, linkReg(1, kEventControl)), 0u);
	EXPECT_EQ(ZTSimCXPInjectEvent(2, 1, 1, data.data(), 5, nullptr, 0, 0), ENOENT)
	    << "a link without a camera";
	// A tag has eight bits, so 256 is refused, as are 513 data words.
	EXPECT_EQ(ZTSimCXPInjectEvent(0, 0, 256, data.data(), 5, nullptr, 0, 0), EINVAL);
	EXPECT_EQ(ZTSimCXPInjectEvent(0, 0, 1, data.data(), 513, nullptr, 0, 0), EINVAL);
	EXPECT_EQ(ZTSimCXPInjectEvent(0, 0, 1, data.data(), 5, "noSuchFault", 0, 0), EINVAL);
}

// A fault with its two values, and how the packet that arrives differs from the sound one.
struct tShape {
	const char *fault;
	uint32_t value, value2;
	size_t words;    // that arrive
	uint32_t change; // index of the word that differs from the sound packet
	uint32_t word;   // its value
};

TEST_F(CXPEvents, EventFaultsShapeThePacket)
{
	std::vector<const char *> names;
	for (unsigned i = 0; ZTSimCXPEventFaultName(i); i++)
		names.push_back(ZTSimCXPEventFaultName(i));
	EXPECT_EQ(names.size(), 5u);
	const std::vector<uint32_t> data = {0x000C0001, 0, 5};
	const std::vector<uint32_t> sound = packetOf(0, 3, data);
	// The sound packet has 7 + 3 + 1 = 11 words, so index 10 is the CRC. For badCrc, the value is
	// XORed into it, and 0 acts as 1. Index 99 lies past the end and means that no word changes.
	const tShape cases[] = {
	    {"badHeader", 4, 0x00000105, 11, 4, 0x00000105},
	    {"badCrc", 0x100, 0, 11, 10, sound[10] ^ 0x100},
	    {"badCrc", 0, 0, 11, 10, sound[10] ^ 1},
	    {"truncate", 6, 0, 6, 99, 0},
	    {"count", 300, 0, 11, 5, 0x01010101},
	};
	for (const tShape &c : cases) {
		SCOPED_TRACE(testing::Message() << c.fault << " " << c.value);
		ASSERT_EQ(ZTSimCXPInjectEvent(0, 1, 3, data.data(), 3, c.fault, c.value, c.value2),
		          0);
		std::vector<uint32_t> expected = sound;
		expected.resize(c.words);
		if (c.change < c.words)
			expected[c.change] = c.word;
		// The count fault alters two words, and the table holds one. 300 is 0x12C, so index 5
		// becomes 0x01010101 and index 6 becomes 0x2C2C2C2C.
		if (std::strcmp(c.fault, "count") == 0)
			expected[6] = replicated(300);
		EXPECT_EQ(takeAll(1), expected);
		// All cases use tag 3 on the same link; without this the packet of the next case would be
		// held back and the FIFO found empty.
		acknowledge(1, 3);
	}
}

// As a camera does: its next packet waits for the acknowledgement of the one before.
TEST_F(CXPEvents, ThePacketBehindWaitsForTheAcknowledgementOfItsTag)
{
	const uint32_t data[] = {0x000C0001, 0, 5};
	ASSERT_EQ(ZTSimCXPInjectEvent(0, 3, 10, data, 3, nullptr, 0, 0), 0);
	ASSERT_EQ(ZTSimCXPInjectEvent(0, 3, 11, data, 3, nullptr, 0, 0), 0);
	ASSERT_EQ(ZTSimCXPInjectEvent(0, 3, 12, data, 3, nullptr, 0, 0), 0);
	EXPECT_EQ(fifoWords(3), 11u);
	// Empties the FIFO so that a later count of 11 can only mean a newly arrived packet.
	write(0, linkReg(3, kEventControl), 1, 1);
	acknowledge(3, 11);
	EXPECT_EQ(fifoWords(3), 0u) << "an acknowledgement of another tag frees nothing";
	acknowledge(3, 10);
	EXPECT_EQ(fifoWords(3), 11u);
	EXPECT_EQ(read(0, linkReg(3, kEventTag)) >> 8, 11u);
	// The acknowledgement with the wrong tag was sent as well, so the counter shows two.
	EXPECT_EQ((read(0, linkReg(3, kEventAck)) >> 8) & 0xFF, 2u) << "EVENT_SENT_CNT";
	write(0, linkReg(3, kEventAck), 1u << 24, 1u << 24);
	EXPECT_EQ(read(0, linkReg(3, kEventAck)), 0u) << "EVENT_CLR_CNTS";
	const std::vector<tZTsimCXPEventAck> a = acks();
	ASSERT_EQ(a.size(), 2u);
	EXPECT_EQ(a[0].tag, 11u);
	EXPECT_EQ(a[0].matched, 0u);
	EXPECT_EQ(a[1].tag, 10u);
	EXPECT_EQ(a[1].matched, 1u);
	EXPECT_EQ(a[1].hostLink, 3u);
	// Four packets may wait, not five.
	for (uint32_t tag = 13; tag < 16; tag++)
		ASSERT_EQ(ZTSimCXPInjectEvent(0, 3, tag, data, 3, nullptr, 0, 0), 0);
	// Tag 11 has arrived and awaits its acknowledgement. Tags 12 to 15 are the four waiting behind
	// it, which leaves no room for 16.
	EXPECT_EQ(ZTSimCXPInjectEvent(0, 3, 16, data, 3, nullptr, 0, 0), ENOSPC);
	// A camera that leaves takes its packets with it; the next starts fresh.
	ASSERT_EQ(ZTSimCXPDetachCamera(0, 3), 0);
	attach(0, {0, 1, 2, 3});
	// The FIFO is the board's and still holds packet 11 after the camera has gone. Tag 20 then
	// arrives at once, although 11 was never acknowledged.
	write(0, linkReg(3, kEventControl), 1, 1);
	ASSERT_EQ(ZTSimCXPInjectEvent(0, 3, 20, data, 3, nullptr, 0, 0), 0);
	EXPECT_EQ(fifoWords(3), 11u);
}

TEST_F(CXPEvents, AFullFifoKeepsWhatFitsAndFlagsTheOverflow)
{
	// Each packet is 508 words long, so two take 1016 of the 1024 places and the third is cut
	// after 8 words. It still counts as received.
	std::vector<uint32_t> data(500, 0x11111111u);
	for (uint32_t tag = 0; tag < 3; tag++)
		ASSERT_EQ(ZTSimCXPInjectEvent(0, 0, tag, data.data(), 500, "backToBack", 0, 0), 0);
	EXPECT_EQ(fifoWords(0), 1024u);
	EXPECT_EQ(read(0, linkReg(0, kStatus)), (1u << 5) | (1u << 6))
	    << "EVENT_RCVD and EVENT_FIFO_OVERFLOW";
	EXPECT_EQ((read(0, linkReg(0, kEventControl)) >> 4) & 0xFF, 3u);
	// Status bits go only under their write permit.
	write(0, linkReg(0, kStatus), 0, 0x60);
	EXPECT_EQ(read(0, linkReg(0, kStatus)), 0x60u);
	write(0, linkReg(0, kPermit), 0x60, 0x60);
	write(0, linkReg(0, kStatus), 0, 0x60);
	EXPECT_EQ(read(0, linkReg(0, kStatus)), 0u);
}

TEST_F(CXPEvents, TheHeartbeatAndTheClockAreCapturedByEveryCaptureWrite)
{
	// Bits 0-2 select which word the data port shows; writing bit 4 takes the snapshot.
	auto capture = [&](uint32_t select) {
		write(0, linkReg(1, kHeartbeatControl), select, 0x7);
		write(0, linkReg(1, kHeartbeatControl), 0x10, 0x10);
	};
	// The mask leaves out bit 4, so choosing another word does not take a new snapshot.
	auto selected = [&](uint32_t select) {
		write(0, linkReg(1, kHeartbeatControl), select, 0x7);
		return read(0, linkReg(1, kHeartbeatData));
	};
	const uint64_t t0 = ZTclock::monotonicNs();
	ASSERT_EQ(ZTSimCXPInjectHeartbeat(0, 1, 0x1122334455667788ull, 0xCAFE), 0);
	EXPECT_EQ(read(0, linkReg(1, kStatus)), 1u << 14) << "HB_RCVD";
	ASSERT_EQ(ZTSimAdvanceTime(7000), 0);
	capture(0);
	// Selects 0 and 1 give the heartbeat's time, low half first, and 2 its second value. Selects 4
	// and 5 give the host clock when the heartbeat came, 6 and 7 the clock at the capture, 7000 ns
	// later.
	const uint32_t expected[8] = {0x55667788,
	                              0x11223344,
	                              0xCAFE,
	                              0,
	                              uint32_t(t0),
	                              uint32_t(t0 >> 32),
	                              uint32_t(t0 + 7000),
	                              uint32_t((t0 + 7000) >> 32)};
	for (uint32_t s = 0; s < 8; s++)
		EXPECT_EQ(selected(s), expected[s]) << "select " << s;
	// Time goes on, the capture stays; the capture bit stays set and captures again.
	ASSERT_EQ(ZTSimAdvanceTime(1ull << 33), 0);
	EXPECT_EQ(selected(6), expected[6]);
	EXPECT_NE(read(0, linkReg(1, kHeartbeatControl)) & 0x10, 0u);
	capture(6);
	// 2^33 ns adds 2 to the upper half and nothing to the lower one, so select 7 moves on while
	// select 6 reads the same as before.
	EXPECT_EQ(selected(7), uint32_t((t0 + 7000 + (1ull << 33)) >> 32));
	EXPECT_EQ(selected(6), uint32_t(t0 + 7000));
	EXPECT_EQ(ZTSimCXPInjectHeartbeat(0, 3, 1, 1), 0);
	EXPECT_EQ(ZTSimCXPInjectHeartbeat(2, 3, 1, 1), EINVAL) << "a link the board lacks";
}

// One combination of the three enables and the number of signals it should queue.
struct tEnables {
	const char *what;
	bool mask, enableCXP, enableAll;
	uint32_t fired;
};

// Interrupts to signals: the link's mask bit, ENINT_CXP and ENINT_ALL of the node, all three.
TEST_F(CXPEvents, AnArmedStatusBitFiresItsDriverSignal)
{
	const tEnables cases[] = {
	    {"all three", true, true, true, 1},
	    {"no mask bit", false, true, true, 0},
	    {"no ENINT_CXP", true, false, true, 0},
	    {"no ENINT_ALL", true, true, false, 0},
	};
	// Each link has 22 signals, and status bit n has the number 0x11 + n within them: bit 14 gives
	// 0x1F, so link 2 gives 44 + 31 = 75.
	const uint32_t signal = 22 * 2 + 0x1F; // HB_RCVD of link 2
	for (const tEnables &c : cases) {
		SCOPED_TRACE(c.what);
		write(0, linkReg(2, kMask), c.mask ? 1u << 14 : 0, 1u << 14);
		write(0, 60, c.enableCXP ? 1u << 24 : 0, 1u << 24);
		write(0, 490, c.enableAll ? 0x100 : 0, 0x100);
		// Empties the queue, so that the count below belongs to this case alone.
		tZTreqSignalQueue flush{3, signal, 0, 0, 0};
		ASSERT_EQ(request(fd_[0], ZT_SIGNAL_QUEUE, &flush), 0);
		ASSERT_EQ(ZTSimCXPInjectHeartbeat(0, 2, 1, 1), 0);
		EXPECT_EQ(queued(0, signal), c.fired);
		EXPECT_EQ(queued(1, signal), 0u) << "node 1 has no enables";
	}
	// Every node of the board with its enables hears it; poll shows 0x400.
	write(1, 60, 1u << 24, 1u << 24);
	// The last case left the link's mask bit set, and that register is shared by the board, so
	// node 1 needs just its own two enables.
	write(1, 490, 0x100, 0x100);
	pollfd p = {fd_[1], 0x400, 0};
	EXPECT_EQ(ZTdevice().poll(&p, 1, 0), 0);
	ASSERT_EQ(ZTSimCXPInjectHeartbeat(0, 2, 1, 1), 0);
	EXPECT_EQ(queued(1, signal), 1u);
	EXPECT_EQ(ZTdevice().poll(&p, 1, 0), 1);
	EXPECT_EQ(p.revents & 0x400, 0x400);
}

TEST_F(CXPEvents, AnswersEventsAndDownstreamTriggersHaveTheirSignalsAndPollBits)
{
	write(0, 60, 1u << 24, 1u << 24);
	write(0, 490, 0x100, 0x100);
	// CTL_ACK_RCVD of link 1 when the camera's answer arrives.
	write(0, linkReg(1, kMask), (1u << 4) | (1u << 5), 0xFFFFFFFF);
	exchange(0, 1, readPacket(0x0000, 4));
	EXPECT_EQ(queued(0, 22 + 0x15), 1u);
	const uint32_t data[] = {0x000C0001, 0, 5};
	ASSERT_EQ(ZTSimCXPInjectEvent(0, 1, 1, data, 3, nullptr, 0, 0), 0);
	EXPECT_EQ(queued(0, 22 + 0x16), 1u);
	// The driver announces the downstream trigger of each link with 0x100, the rest with 0x400.
	for (uint32_t link = 0; link < 4; link++) {
		SCOPED_TRACE(link);
		// 0x11 and 0x26 are the first and last of a link's 22 signals, 0x1A the downstream trigger
		// between them.
		for (uint32_t id : {0x11u, 0x1Au, 0x26u}) {
			ASSERT_EQ(ZTSimFireSignal(2, 22 * link + id), 0);
			pollfd p = {fd_[2], 0x1500, 0};
			ASSERT_EQ(ZTdevice().poll(&p, 1, 0), 1);
			// An exact comparison: the bit reported for the signal before must be gone, so a poll
			// uses up what it reports.
			EXPECT_EQ(p.revents, id == 0x1A ? 0x100 : 0x400) << id;
		}
	}
}

} // namespace
