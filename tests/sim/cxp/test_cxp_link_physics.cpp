// Link physics of the simulated cameras: power over the coax, boot, alignment at the board's
// speeds, LinkConfig re-training, link resets, lost alignment and the link faults.
#include "CXPrawHost.h"

#include <cerrno>

namespace
{

// Checks how a simulated camera's links gain power, align, change speed and fail, as the host's
// registers show it. A test attaches a camera, sets its delays with physics(), sends control
// packets with exchange() and moves simulated time with advanceMs(), then reads the link state
// back through aligned(), speed() and powerGood(). cameraReg() looks at the camera's own registers
// without sending a packet. Delays pass only in simulated time, so a test states both the moment
// before a change and the moment after it.
class CXPLinkPhysics : public cCXPsimTest
{
protected:
	// Bit 30 of this register is alignment, bits 16 to 25 count lost alignments and bits 8 to 15
	// hold the speed code.
	uint32_t serdes(uint32_t link) { return read(0, linkReg(link, 127)); }
	bool aligned(uint32_t link) { return (serdes(link) >> 30 & 1) != 0; }
	uint32_t speed(uint32_t link) { return serdes(link) >> 8 & 0xFF; }
	bool powerGood(uint32_t link) { return (read(0, linkReg(link, 104)) >> 10 & 1) != 0; }
	void physics(uint32_t link, const tZTsimCXPLinkPhysics &p)
	{
		// A failed ASSERT here leaves only this helper, and the calling test runs on.
		ASSERT_EQ(ZTSimCXPSetLinkPhysics(0, link, &p), 0);
	}
	uint32_t cameraReg(uint32_t link, uint32_t address)
	{
		uint32_t v = 0;
		EXPECT_EQ(ZTSimCXPPeekRegister(0, link, address, &v), 0);
		return v;
	}
	void advanceMs(uint64_t ms) { ASSERT_EQ(ZTSimAdvanceTime(ms * 1000000u), 0); }
};

constexpr uint32_t kLinkReset = 0x4000, kDeviceLinkID = 0x4004, kMasterHostLinkID = 0x4008,
                   kLinkConfig = 0x4014, kVersionUsed = 0x4048;
constexpr uint32_t kEnablePoCXP = 1u << 15, kLostAlign = 1u << 21;

std::vector<uint8_t> bytesOf(uint32_t v)
{
	return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

TEST_F(CXPLinkPhysics, ACameraIsPoweredByAnyOfItsLinksOrItsOwnSupplyAndThenBoots)
{
	struct tCase {
		const char *what;
		bool external;
		std::vector<uint32_t> enabled; // host links with PoCXP switched on
		const char *fault;             // on host link 1
		bool good0, good1, boots;
	} cases[] = {
	    {"no power", false, {}, nullptr, false, false, false},
	    {"power on link 1", false, {1}, nullptr, false, true, true},
	    {"power on both", false, {0, 1}, nullptr, true, true, true},
	    {"own supply", true, {}, nullptr, false, false, true},
	    {"supply fault on link 1", false, {1}, "powerFault", false, false, false},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.what);
		attach(0, {0, 1});
		tZTsimCXPLinkPhysics p{};
		p.externalPower = c.external;
		// Boot and alignment add up to 250 ms, so the checks at 240 and 260 ms fall on either side
		// of the end.
		p.bootNs = 200000000;
		p.alignNs = 50000000;
		physics(0, p);
		if (c.fault) {
			// The fault is in force before PoCXP is switched on, so power on link 1 does not
			// become good even for a moment.
			ASSERT_EQ(ZTSimCXPInjectFault(0, 1, c.fault, 0, 0, -1), 0);
		}
		for (uint32_t l : c.enabled)
			write(0, linkReg(l, 104), kEnablePoCXP, kEnablePoCXP);
		EXPECT_EQ(powerGood(0), c.good0);
		EXPECT_EQ(powerGood(1), c.good1);
		EXPECT_FALSE(aligned(0)) << "booting";
		EXPECT_TRUE(exchange(0, 0, readPacket(0, 4)).empty()) << "nobody listens yet";
		advanceMs(240);
		EXPECT_FALSE(aligned(1)) << "booted, still aligning";
		advanceMs(20);
		EXPECT_EQ(aligned(0), c.boots);
		EXPECT_EQ(aligned(1), c.boots);
		// With power on link 1 alone, link 0 answers as well, because power feeds the whole camera
		// and not one connection.
		EXPECT_EQ(exchange(0, 0, readPacket(0, 4)).size(), c.boots ? 4u : 0u);
		// Both enables are cleared so that this case's power cannot reach the next camera.
		for (uint32_t l : {0u, 1u})
			write(0, linkReg(l, 104), 0, kEnablePoCXP);
		ASSERT_EQ(ZTSimCXPClearFaults(0), 0);
		ZTSimCXPDetachCamera(0, 0);
	}
}

TEST_F(CXPLinkPhysics, LinkConfigIsAcknowledgedAtTheOldSpeedThenTheLinksRetrain)
{
	attach(0, {0, 1}, "connections=2 speed=0x28\n");
	tZTsimCXPLinkPhysics p{};
	p.autoPower = 1;
	p.alignNs = 30000000;
	physics(0, p);
	advanceMs(40);
	ASSERT_TRUE(aligned(0));
	EXPECT_EQ(speed(0), 0x28u);
	// The upper half of LinkConfig is the number of links and the lower half the speed code:
	// 0x10048 asks for one link at 0x48.
	EXPECT_EQ(exchange(0, 0, writePacket(kLinkConfig, bytesOf(0x10048))),
	          std::vector<uint32_t>{1});
	EXPECT_FALSE(aligned(0)) << "re-training";
	EXPECT_FALSE(aligned(1));
	advanceMs(40);
	EXPECT_TRUE(aligned(0));
	EXPECT_EQ(speed(0), 0x48u);
	EXPECT_FALSE(aligned(1)) << "one link asked for: connection 1 stays down";
	EXPECT_EQ(read(0, linkReg(1, 116)) & kLostAlign, kLostAlign);
	EXPECT_EQ(serdes(1) >> 16 & 0x3FF, 1u) << "LOST_ALIGN_CNT";
	EXPECT_EQ(ZTSimCXPLostAligns(0, 1), 1);
	// The status bit changes only under its write permit.
	write(0, linkReg(1, 116), 0, kLostAlign);
	EXPECT_EQ(read(0, linkReg(1, 116)) & kLostAlign, kLostAlign);
	// Register 118 holds the permit at the same bit position as the status in 116; the write that
	// failed above now clears it.
	write(0, linkReg(1, 118), kLostAlign, kLostAlign);
	write(0, linkReg(1, 116), 0, kLostAlign);
	EXPECT_EQ(read(0, linkReg(1, 116)) & kLostAlign, 0u);
	// 12.5 Gb/s is beyond a Hollis: the camera takes it, no link locks, the camera falls back
	// to its discovery word.
	EXPECT_EQ(exchange(0, 0, writePacket(kLinkConfig, bytesOf(0x20058))),
	          std::vector<uint32_t>{1});
	// This is well past the 30 ms of training, so the links are down because of the speed and not
	// because of the delay.
	advanceMs(100);
	EXPECT_FALSE(aligned(0));
	advanceMs(1000);
	EXPECT_TRUE(aligned(0));
	EXPECT_TRUE(aligned(1));
	EXPECT_EQ(speed(1), 0x28u);
	EXPECT_EQ(cameraReg(0, kLinkConfig), 0x20028u);
}

TEST_F(CXPLinkPhysics, ASpeedTheCameraCannotRunIsRefusedIgnoredOrLost)
{
	struct tCase {
		// Policy 0 refuses the write with 0x41 and keeps the old word. Policy 1 acknowledges and
		// stores the new word but runs on at the old speed. Policy 2 stores it too and loses the
		// link.
		uint32_t policy;
		std::vector<uint32_t> answer;
		uint32_t config;
		bool alignedAfter;
	} cases[] = {
	    {0, {0x41}, 0x10028, true}, {1, {1}, 0x10038, true}, {2, {1}, 0x10038, false}};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.policy);
		attach(0, {0}, "connections=1 speed=0x28\n");
		tZTsimCXPLinkPhysics p{};
		p.autoPower = 1;
		// The starting speed 0x28 is in the mask, and 0x38, asked for below, is not.
		p.speedMask = 1u << 1 | 1u << 5; // 1.25 and 6.25 Gb/s
		p.unsupported = c.policy;
		physics(0, p);
		EXPECT_EQ(exchange(0, 0, writePacket(kLinkConfig, bytesOf(0x10038))), c.answer);
		EXPECT_EQ(cameraReg(0, kLinkConfig), c.config);
		advanceMs(10);
		EXPECT_EQ(aligned(0), c.alignedAfter);
		if (c.alignedAfter) {
			EXPECT_EQ(speed(0), 0x28u) << "the old speed";
		}
		ZTSimCXPDetachCamera(0, 0);
	}
	// More links than the camera has is bad data whatever the policy.
	attach(0, {0}, "connections=1 speed=0x28\n");
	EXPECT_EQ(exchange(0, 0, writePacket(kLinkConfig, bytesOf(0x20028))),
	          std::vector<uint32_t>{0x41});
}

TEST_F(CXPLinkPhysics, ALinkResetDropsEveryConnectionAndComesBackAtTheDiscoveryWord)
{
	// The list is indexed by host link, so host link 0 carries connection 1 and host link 1
	// carries connection 0. Version 2.0 is in use from the start, hence the tags in the packets
	// below.
	attach(0, {1, 0}, "connections=2 speed=0x48 versions=7 versionused=0x20000\n");
	tZTsimCXPLinkPhysics p{};
	p.autoPower = 1;
	p.resetNs = 100000000;
	// One link at 0x28: after the reset only connection 0 returns, which is host link 1.
	p.resetWord = 0x10028;
	physics(0, p);
	EXPECT_EQ(exchange(0, 1, writePacket(kMasterHostLinkID, bytesOf(0xF0000000u), 1)),
	          (std::vector<uint32_t>{0x01010101u, 1}));
	EXPECT_EQ(cameraReg(0, kMasterHostLinkID), 0xF0000000u) << "one value per camera";
	EXPECT_TRUE(exchange(0, 1, writePacket(kLinkReset, bytesOf(1), 2)).empty());
	EXPECT_FALSE(aligned(0));
	EXPECT_FALSE(aligned(1));
	advanceMs(110);
	EXPECT_TRUE(aligned(1));
	EXPECT_FALSE(aligned(0)) << "the discovery word has one link";
	EXPECT_EQ(speed(1), 0x28u);
	EXPECT_EQ(cameraReg(1, kVersionUsed), 0x20000u) << "the camera's base version";
	EXPECT_EQ(cameraReg(1, kMasterHostLinkID), 0u);
	// DeviceLinkID answers the connection of the host link asked.
	const auto reply = exchange(0, 1, readPacket(kDeviceLinkID, 4, 3));
	// Tag, code, size, data and CRC; the tag moves the value from index 2 to index 3.
	ASSERT_EQ(reply.size(), 5u);
	EXPECT_EQ(reply[3], 0u);
}

TEST_F(CXPLinkPhysics, LinkFaultsActWhileInForce)
{
	attach(0, {0, 1}, "connections=2 speed=0x28\n");
	// The last argument is how long a fault holds: -1 until it is cleared, 0 withdraws it, and 1
	// spends it on a single use.
	ASSERT_EQ(ZTSimCXPInjectFault(0, 1, "dropLink", 0, 0, -1), 0);
	EXPECT_TRUE(aligned(0));
	EXPECT_FALSE(aligned(1));
	ASSERT_EQ(ZTSimCXPInjectFault(0, 1, "dropLink", 0, 0, 0), 0);
	EXPECT_TRUE(aligned(1));
	// Ignored: acknowledged, the links keep their speed and LinkConfig reads as written.
	ASSERT_EQ(ZTSimCXPInjectFault(0, 0, "speedIgnored", 0, 0, -1), 0);
	EXPECT_EQ(exchange(0, 0, writePacket(kLinkConfig, bytesOf(0x20048))),
	          std::vector<uint32_t>{1});
	EXPECT_EQ(speed(0), 0x28u);
	ASSERT_EQ(ZTSimCXPClearFaults(0), 0);
	// Never re-aligns after the next training.
	ASSERT_EQ(ZTSimCXPInjectFault(0, 0, "neverAlign", 0, 0, -1), 0);
	EXPECT_EQ(exchange(0, 0, writePacket(kLinkConfig, bytesOf(0x20040))),
	          std::vector<uint32_t>{1});
	// Longer than the camera needs to fall back to discovery, so the fault must hold there too.
	advanceMs(5000);
	EXPECT_FALSE(aligned(0));
	EXPECT_FALSE(aligned(1));
	ASSERT_EQ(ZTSimCXPClearFaults(0), 0);
	advanceMs(1100);
	EXPECT_TRUE(aligned(0)) << "back at discovery once the fault is gone";
	// A read-back that differs, once.
	ASSERT_EQ(ZTSimCXPInjectFault(0, 0, "linkConfigOff", 0x10, 0, 1), 0);
	// The peek shows the stored word and does not use up the fault, which is left for the packet
	// read below. If 0x20028 is stored, that read gives 0x20038.
	const uint32_t config = cameraReg(0, kLinkConfig);
	auto r = exchange(0, 0, readPacket(kLinkConfig, 4));
	ASSERT_EQ(r.size(), 4u);
	EXPECT_EQ(r[2], config ^ 0x10);
	r = exchange(0, 0, readPacket(kLinkConfig, 4));
	ASSERT_EQ(r.size(), 4u);
	EXPECT_EQ(r[2], config);
	tZTsimCXPLinkPhysics bad{};
	bad.unsupported = 3;
	EXPECT_EQ(ZTSimCXPSetLinkPhysics(0, 0, &bad), EINVAL);
	EXPECT_EQ(ZTSimCXPSetLinkPhysics(0, 2, &bad), EINVAL);
}

} // namespace
