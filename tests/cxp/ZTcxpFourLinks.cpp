// The four-link CoaXPress board fixture.
#include "ZTcxpFourLinks.h"

// Sets up a two-node board with a camera on four links and reads its state through the simulator,
// so that checking a register adds no request of the library's to the log. It also builds event
// messages for the tests to use.
std::string cZTcxpFourLinks::boardSet() const
{
	return "defaults registers=2048 unit=4096 version=0x90921C84 setup=5\n"
	       "video0 zentrel board=0 type=4 pci=0x7000 fg=0 master=1 name=\"HLS-PC2-CXP4, VFG0 "
	       "(master)\"\n"
	       "video1 zentrel board=0 type=4 pci=0x7000 fg=1 master=0 name=\"HLS-PC2-CXP4, "
	       "VFG1\"\n";
}

void cZTcxpFourLinks::SetUp()
{
	cZTcxpTest::SetUp();
	ASSERT_EQ(ZTSimUseVirtualTime(1), 0);
	const int wiring[4] = {0, 1, 2, 3};
	ASSERT_EQ(ZTSimCXPAttachCamera(kMaster, nullptr, wiring), 0);
}

uint32_t cZTcxpFourLinks::peek(uint32_t reg, unsigned node)
{
	uint32_t v = 0;
	EXPECT_EQ(ZTSimRegisterPeek(node, reg, &v), 0) << "register " << reg;
	return v;
}

std::vector<tZTsimCXPEventAck> cZTcxpFourLinks::acks()
{
	std::vector<tZTsimCXPEventAck> out;
	for (int i = 0; i < ZTSimCXPEventAckCount(kMaster); ++i) {
		tZTsimCXPEventAck a{};
		EXPECT_EQ(ZTSimCXPEventAckEntry(kMaster, unsigned(i), &a), 0);
		out.push_back(a);
	}
	return out;
}

size_t cZTcxpFourLinks::registerRequests()
{
	return ZTsimRequestsOf(ZT_REGISTER_READ).size() + ZTsimRequestsOf(ZT_REGISTER_WRITE).size();
}

std::vector<uint32_t> ZTcxpEventMessage(uint32_t nameSpace, uint32_t eventID, uint64_t timestamp,
                                        const std::vector<uint32_t> &data)
{
	const uint32_t bytes = 4 * uint32_t(3 + data.size());
	// Two data words make 4 * 5 = 20 bytes; with namespace 1 and event 5 the first word is
	// 0x00144005. The event ID must stay below 0x4000 or it would run into the namespace bits. The
	// timestamp goes upper half first.
	std::vector<uint32_t> m = {bytes << 16 | nameSpace << 14 | eventID,
	                           uint32_t(timestamp >> 32), uint32_t(timestamp)};
	m.insert(m.end(), data.begin(), data.end());
	return m;
}
