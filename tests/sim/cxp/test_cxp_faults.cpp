// Named faults of the simulated CoaXPress camera and board, as a host sees them.
#include "CXPrawHost.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

namespace
{

// Injects named faults into a camera wired to host links 0 and 1, then sends commands and compares
// the words that come back with the sound answer. Most of the tests read address 0, whose answer
// is kStandard, and many end with a sound exchange to show that the fault is used up. Delays are
// checked from both sides by moving the virtual clock to just before and just after the expected
// moment. The last two tests bend the board's FIFO counts instead of the camera's answers.
class CXPFaults : public cCXPsimTest
{
protected:
	void SetUp() override
	{
		cCXPsimTest::SetUp();
		attach(0, {0, 1});
	}
	// Link 255 stands for all host links. The count says how many times the fault acts: -1 means
	// until it is removed, and 0 removes it.
	void inject(const char *name, uint32_t value, uint32_t value2 = 0, int count = 1,
	            unsigned link = 255)
	{
		ASSERT_EQ(ZTSimCXPInjectFault(0, link, name, value, value2, count), 0) << name;
	}
};

constexpr uint32_t kMagic = 0xC0A79AE5u, kStandardCrc = 0xD44E1E80u;
// Acknowledge code 0, a size of 4 bytes, the data word and the CRC. The CRC is a fixed number
// here, so the sound answer is checked without help from testCrc.
const std::vector<uint32_t> kStandard = {0, 4, kMagic, kStandardCrc};

std::vector<uint32_t> interim(uint32_t code, uint32_t ms)
{
	// Code 2 is a tentative answer and code 4 a wait; the data word is the announced time in
	// milliseconds.
	return withCrc({code, 4, ms});
}

std::vector<uint32_t> join(std::initializer_list<std::vector<uint32_t>> parts)
{
	std::vector<uint32_t> all;
	for (const auto &p : parts)
		all.insert(all.end(), p.begin(), p.end());
	return all;
}

TEST_F(CXPFaults, NamesAreListedAndCheckedOnUse)
{
	std::set<std::string> names;
	for (unsigned i = 0; ZTSimCXPFaultName(i); i++)
		names.insert(ZTSimCXPFaultName(i));
	const std::set<std::string> want = {
	    "noAnswer", "lateAnswer",     "tentative",    "waitOnce",     "waitForever",
	    "ackCode",  "replyCrc",       "replySize",    "fewerData",    "moreData",
	    "cutReply", "corruptCommand", "sendCountOff", "rcvCountStuck", "neverAlign",
	    "dropLink", "powerFault",     "speedIgnored", "linkConfigOff"};
	// The sets must be equal, so a new fault name has to be added here as well.
	EXPECT_EQ(names, want);
	EXPECT_EQ(ZTSimCXPInjectFault(0, 255, "slowAnswer", 0, 0, 1), EINVAL);
	EXPECT_EQ(ZTSimCXPInjectFault(0, 4, "noAnswer", 0, 0, 1), EINVAL);
	EXPECT_EQ(ZTSimCXPInjectFault(0, 255, "noAnswer", 0, 0, -2), EINVAL);
	EXPECT_EQ(ZTSimCXPInjectFault(4, 255, "noAnswer", 0, 0, 1), ENXIO);
}

// A fault, its value and the full answer the host then receives.
struct tAnswerFault {
	const char *name;
	uint32_t value;
	std::vector<uint32_t> answer; // to a 1.x read of Standard
};

TEST_F(CXPFaults, AnswerFaultsShapeTheNextAnswer)
{
	// The size and data faults come with a CRC that fits the altered words, so a host finds them
	// by the length alone. With replySize 8 the answer really carries 8 bytes, the second word
	// being that of address 4. For replyCrc, the value is XORed into the CRC, and 0 acts as 1.
	const tAnswerFault cases[] = {
	    {"noAnswer", 0, {}},
	    {"tentative", 3, join({interim(2, 0), interim(2, 0), interim(2, 0), kStandard})},
	    {"ackCode", 0x40, {0x40}},
	    {"ackCode", 0x00, {0x00}}, // a read answer that ends after its code
	    {"replyCrc", 0, {0, 4, kMagic, kStandardCrc ^ 1}},
	    {"replyCrc", 0x80000000u, {0, 4, kMagic, kStandardCrc ^ 0x80000000u}},
	    {"replySize", 8, withCrc({0, 8, kMagic, 0x20000})},
	    {"fewerData", 1, withCrc({0, 4})},
	    {"moreData", 2, withCrc({0, 4, kMagic, 0x20000, 1})},
	    {"cutReply", 2, {0, 4}},
	    {"corruptCommand", 33, {0x80}},
	};
	for (const tAnswerFault &c : cases) {
		SCOPED_TRACE(testing::Message() << c.name << " " << c.value);
		inject(c.name, c.value);
		EXPECT_EQ(exchange(0, 0, readPacket(0, 4)), c.answer);
		EXPECT_EQ(exchange(0, 0, readPacket(0, 4)), kStandard) << "used up by one command";
	}
}

TEST_F(CXPFaults, CountsScopeAndRemoval)
{
	inject("ackCode", 0x41, 0, 2, 1);
	// A command on link 0 gets a sound answer and does not use up the count of 2 kept for link 1.
	EXPECT_EQ(exchange(0, 0, readPacket(0, 4)), kStandard) << "on host link 1 only";
	EXPECT_EQ(exchange(0, 1, readPacket(0, 4)), (std::vector<uint32_t>{0x41}));
	EXPECT_EQ(exchange(0, 1, readPacket(0, 4)), (std::vector<uint32_t>{0x41}));
	EXPECT_EQ(exchange(0, 1, readPacket(0, 4)), kStandard);
	inject("ackCode", 0x42, 0, -1);
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(exchange(0, i % 2, readPacket(0, 4)), (std::vector<uint32_t>{0x42}));
	inject("ackCode", 0, 0, 0);
	EXPECT_EQ(exchange(0, 0, readPacket(0, 4)), kStandard);
	inject("noAnswer", 0, 0, -1);
	ASSERT_EQ(ZTSimCXPClearFaults(0), 0);
	EXPECT_EQ(exchange(0, 0, readPacket(0, 4)), kStandard);
}

// A refused command is not carried out, even when the code it gets says success.
TEST_F(CXPFaults, CommandsAnsweredByAFaultAreNotCarriedOut)
{
	// 0x40 is a refusal and 0x01 a success code; the register must stay 0 after both.
	for (uint32_t code : {0x40u, 0x01u}) {
		inject("ackCode", code);
		EXPECT_EQ(exchange(0, 0, writePacket(0x6000, {9, 9, 9, 9})),
		          (std::vector<uint32_t>{code}));
		uint32_t v = 1;
		ASSERT_EQ(ZTSimCXPPeekRegister(0, 0, 0x6000, &v), 0);
		EXPECT_EQ(v, 0u);
	}
	inject("noAnswer", 0);
	EXPECT_TRUE(exchange(0, 0, writePacket(0x6000, {9, 9, 9, 9}), 2000000).empty());
	uint32_t v = 1;
	ASSERT_EQ(ZTSimCXPPeekRegister(0, 0, 0x6000, &v), 0);
	EXPECT_EQ(v, 0u);
	EXPECT_EQ(lastPacket(0).answer, -1);
}

TEST_F(CXPFaults, LateAnswerComesAfterItsDelay)
{
	inject("lateAnswer", 5000);
	// The value is in microseconds and comes on top of the usual answer time, so 5000 us are not
	// quite enough and 20 us more are.
	EXPECT_TRUE(exchange(0, 0, readPacket(0, 4), 5000).empty());
	ZTSimAdvanceTime(20000);
	EXPECT_EQ(drain(0, 0), kStandard);
	// The camera answers in order: the next command's answer waits behind a late one.
	inject("lateAnswer", 2000);
	send(0, 0, readPacket(0, 4));
	ZTSimAdvanceTime(1000000);
	EXPECT_TRUE(drain(0, 0).empty());
	// 1.5 ms have passed since the first command, whose answer is due after 2 ms. The second
	// answer would be ready but has to wait; 1 ms later both are there, in order.
	EXPECT_TRUE(exchange(0, 0, readPacket(0x0004, 4), 500).empty());
	ZTSimAdvanceTime(1000000);
	EXPECT_EQ(drain(0, 0), join({kStandard, withCrc({0, 4, 0x20000})}));
}

// okTENT packets a second value apart, the answer as far after the last.
TEST_F(CXPFaults, TentativeAnswersComeTheirGapApart)
{
	// The gap is 250000 us. The exchange takes 1 ms, so 248 ms more make 249 and nothing has come,
	// and another 2 ms make 251. The next round checks 499 and 501 ms in the same way.
	inject("tentative", 2, 250000);
	EXPECT_EQ(exchange(0, 0, readPacket(0, 4)), interim(2, 0));
	for (const std::vector<uint32_t> &next : {interim(2, 0), kStandard}) {
		ZTSimAdvanceTime(248000000);
		EXPECT_TRUE(drain(0, 0).empty());
		ZTSimAdvanceTime(2000000);
		EXPECT_EQ(drain(0, 0), next);
	}
}

TEST_F(CXPFaults, WaitOnceAnnouncesItsTimeThenAnswers)
{
	// Announces 20000 ms but answers after 15000000 us, that is 15 s: nothing at 14.001 s, the
	// answer at 15.001 s.
	inject("waitOnce", 20000, 15000000);
	EXPECT_EQ(exchange(0, 0, readPacket(0, 4)), interim(4, 20000));
	ZTSimAdvanceTime(14000000000ull);
	EXPECT_TRUE(drain(0, 0).empty());
	ZTSimAdvanceTime(1000000000ull);
	EXPECT_EQ(drain(0, 0), kStandard);
	// Without a second value the answer follows after half the time announced.
	inject("waitOnce", 100);
	// Half of 100 ms is 50 ms, so 49 ms bring just the announcement and 2 ms more the answer.
	EXPECT_EQ(exchange(0, 0, readPacket(0, 4), 49000), interim(4, 100));
	ZTSimAdvanceTime(2000000);
	EXPECT_EQ(drain(0, 0), kStandard);
}

TEST_F(CXPFaults, WaitForeverKeepsWaitingUntilTheNextCommand)
{
	inject("waitForever", 100, 50000);
	EXPECT_EQ(exchange(0, 0, readPacket(0, 4)), interim(4, 100));
	for (int round = 0; round < 20; round++) {
		ZTSimAdvanceTime(50000000);
		EXPECT_EQ(drain(0, 0), interim(4, 100)) << "round " << round;
	}
	EXPECT_EQ(lastPacket(0).answer, -1);
	// The next command ends the wait: its answer alone follows.
	EXPECT_EQ(exchange(0, 0, readPacket(0, 4)), kStandard);
	// At one wait every 50 ms, a second would bring about twenty more if the old wait were still
	// running.
	ZTSimAdvanceTime(1000000000ull);
	EXPECT_TRUE(drain(0, 0).empty());
}

TEST_F(CXPFaults, WaitsAndTentativeAnswersCarryTheTagUnder2_0)
{
	// With 0x20000 in this register the camera takes tagged commands, and its answers open with
	// the tag byte four times.
	ASSERT_EQ(ZTSimCXPPokeRegister(0, 0, 0x4048, 0x20000), 0);
	// Both faults act on the same command: first the tentative packet, then the wait, then the
	// answer.
	inject("tentative", 1);
	inject("waitOnce", 10, 1000);
	std::vector<uint32_t> got = exchange(0, 0, readPacket(0, 4, 9), 5000);
	std::vector<uint32_t> want =
	    join({withCrc({0x09090909, 2, 4, 0}), withCrc({0x09090909, 4, 4, 10}),
	          withCrc({0x09090909, 0, 4, kMagic})});
	EXPECT_EQ(got, want);
}

TEST_F(CXPFaults, SendCountIsOffForOneFill)
{
	// The value is added to the true count of 3, and 0 acts as 1: 3 + 1 = 4, while 0xFFFFFFFF is
	// -1 and gives 2.
	for (uint32_t value : {0u, 0xFFFFFFFFu}) {
		SCOPED_TRACE(testing::Message() << "offset " << int32_t(value));
		inject("sendCountOff", value);
		for (uint32_t w : readPacket(0, 4))
			write(0, 109, w);
		EXPECT_EQ(read(0, 108) >> 16, value ? 2u : 4u);
		EXPECT_EQ(read(0, 108) >> 16, value ? 2u : 4u) << "the whole fill long";
		// Clearing the FIFO ends the fill and the fault with it; reading the count does not.
		write(0, 108, 1, 1);
		for (uint32_t w : readPacket(0, 4))
			write(0, 109, w);
		EXPECT_EQ(read(0, 108) >> 16, 3u) << "the next fill counts right";
		write(0, 108, 1, 1);
	}
}

TEST_F(CXPFaults, ReceiveCountStuck)
{
	// Here the count is in reads of the register: three show 7, the fourth the true 0.
	inject("rcvCountStuck", 7, 0, 3);
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(rcvCount(0, 0), 7u);
	EXPECT_EQ(rcvCount(0, 0), 0u);
	inject("rcvCountStuck", 0, 0, -1);
	send(0, 0, readPacket(0, 4));
	ZTSimAdvanceTime(1000000);
	EXPECT_EQ(rcvCount(0, 0), 0u) << "an answer there, a count that does not show it";
	EXPECT_EQ(read(0, 111), 0u);
	// An empty port reads 0 too, so it is this second word, the size, that proves the answer was
	// there.
	EXPECT_EQ(read(0, 111), 4u);
}

} // namespace
