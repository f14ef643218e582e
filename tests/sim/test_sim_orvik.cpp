// The simulated Orvik boards: active registers, the bits the board drives, the engines' run
// levels and states, the conditions of a capture, interrupt masks and tap tables.
#include "support/ZTsimFixture.h"

#include <fcntl.h>
#include <poll.h>

namespace
{

// Drives one simulated board through the driver's requests for registers, set-up, state and
// polling, and checks the answers partly through the simulator's own calls, which go by node
// number. The fixture opens the node afresh for each test and sets the frame period to 0, so
// frames come from ZTSimEmitFrames. A board reset ends the open descriptor: a test that goes on
// using fd_ after one closes it and opens the node again first.
constexpr unsigned kNode = 8; // the Orvik 2xE master of the default set

} // namespace

class SimOrvik : public cZTsimTest
{
protected:
	void SetUp() override
	{
		cZTsimTest::SetUp();
		fd_ = openNode(kNode, O_RDWR);
		ASSERT_GT(fd_, 0);
		ASSERT_EQ(ZTSimSetFramePeriod(kNode, 0), 0); // frames only when a test asks
	}
	void TearDown() override
	{
		ZTdevice().close(fd_);
		cZTsimTest::TearDown();
	}
	// Hands back the request's result unchecked, so a test can expect a refusal such as EFAULT.
	int write(uint32_t reg, uint32_t value, uint32_t mask = 0xFFFFFFFFu)
	{
		tZTreqRegWrite w{reg, value, mask};
		return request(fd_, ZT_REGISTER_WRITE, &w);
	}
	// Expects success itself, so a register that should refuse has to be read with request()
	// directly.
	uint32_t read(uint32_t reg)
	{
		tZTreqRegRead r{reg, 0};
		EXPECT_EQ(request(fd_, ZT_REGISTER_READ, &r), 0) << reg;
		return r.value;
	}
	// Driver buffers of 64 x 16 bytes, the window fields to match, the state continuous.
	void acquire(bool advise, bool run, bool window)
	{
		// Two buffers. A failed ASSERT in this helper leaves only the helper; the calling test
		// goes on.
		tZTbufferSetup s{2, 8, 1, 64, 16, 0, 0, 1, 0};
		ASSERT_EQ(request(fd_, ZT_SET_DMA_FRAME_COUNT, &s), 0);
		if (window) {
			// Register 597 takes the width in units of 16 bytes, here 64 / 16 = 4, and 593 the
			// height, 16.
			ASSERT_EQ(write(597, 64 / 16), 0);
			ASSERT_EQ(write(593, 16), 0);
		}
		ASSERT_EQ(transition(fd_, 4, 0), 0);
		if (advise) {
			// Comes after the start, because a start does not take over advice given before it.
			tZTreqTwoWords a{0, 0};
			ASSERT_EQ(request(fd_, ZT_ADVISE_START_DMA, &a), 0);
		}
		if (run) {
			ASSERT_EQ(write(486, 1, 0xF), 0);
			ASSERT_EQ(write(580, 1, 0xF), 0);
		}
	}
	// Counts frames that reached memory, also those whose interrupt was masked.
	uint32_t frames() { return dynamic(fd_).counters[kZTicEOF]; }

	int fd_ = -1;
};

TEST_F(SimOrvik, RegistersOutsideTheActiveListAreHoles)
{
	// Several holes lie right between active registers: 73 between 72 and 74, 82 between 81 and
	// 83, 605 between 604 and 606.
	for (uint32_t reg : {0u, 59u, 73u, 82u, 99u, 605u, 609u, 1000u, 1004u, 2047u}) {
		tZTreqRegRead r{reg, 0};
		EXPECT_EQ(request(fd_, ZT_REGISTER_READ, &r), EFAULT) << reg;
		EXPECT_EQ(write(reg, 1), EFAULT) << reg;
	}
	for (uint32_t reg : {61u, 72u, 74u, 81u, 83u, 90u, 604u, 606u, 1003u}) {
		// Writing and comparing the top byte alone keeps clear of bits the board drives, such as
		// 0x00800FFF in register 61.
		EXPECT_EQ(write(reg, 0x5A000000u, 0xFF000000u), 0) << reg;
		EXPECT_EQ(read(reg) >> 24, 0x5Au) << reg;
	}
	// Plain registers for tests of the driver alone, until the next reset.
	ASSERT_EQ(ZTSimUsePlainRegisters(kNode, 1), 0);
	EXPECT_EQ(write(73, 1), 0);
	ASSERT_EQ(ZTSimReset(), 0);
	ZTdevice().close(fd_);
	fd_ = openNode(kNode, O_RDWR);
	EXPECT_EQ(write(73, 1), EFAULT);
}

TEST_F(SimOrvik, InputAndIdentityBitsIgnoreWrites)
{
	const struct {
		uint32_t reg, readOnly;
	} rows[] = {{60, 0x00FFFFFF},
	            {61, 0x00800FFF},
	            {62, 0xE1003FFF},
	            {357, 0x00FFFFFF}, // build time and revision
	            {460, 0x00200000}};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.reg);
		const uint32_t before = read(r.reg) & r.readOnly;
		ASSERT_EQ(write(r.reg, 0xFFFFFFFFu), 0);
		// The writable bits take the ones, the others stay. For 460 with bit 21 clear this gives
		// 0xFFDFFFFF.
		EXPECT_EQ(read(r.reg), ~r.readOnly | before);
		ASSERT_EQ(write(r.reg, 0), 0);
		EXPECT_EQ(read(r.reg), before);
		// The simulator can change what a register write cannot. The writable bits are 0 from the
		// write before, so exactly the readOnly bits read as set. A mask that touches writable
		// bits is refused.
		ASSERT_EQ(ZTSimOrvikSetInputs(kNode, r.reg, 0xFFFFFFFFu, r.readOnly), 0);
		EXPECT_EQ(read(r.reg), r.readOnly);
		EXPECT_EQ(ZTSimOrvikSetInputs(kNode, r.reg, 0, ~r.readOnly), EINVAL);
	}
	// A reset board is a first revision without extended tap tables.
	ASSERT_EQ(ZTSimReset(), 0);
	// Peeks need no descriptor, so the node is not opened again after the reset.
	uint32_t revision = 0, tap = 0;
	ASSERT_EQ(ZTSimRegisterPeek(kNode, 357, &revision), 0);
	ASSERT_EQ(ZTSimRegisterPeek(kNode, 460, &tap), 0);
	EXPECT_EQ(revision & 0x00FF0000u, 1u << 16);
	EXPECT_EQ(tap & 0x00200000u, 0u);
	ASSERT_EQ(ZTSimOrvikSetMark(kNode, 2), 0);
	ASSERT_EQ(ZTSimRegisterPeek(kNode, 357, &revision), 0);
	ASSERT_EQ(ZTSimRegisterPeek(kNode, 460, &tap), 0);
	EXPECT_EQ(revision & 0x00FF0000u, 2u << 16);
	EXPECT_EQ(tap & 0x00200000u, 0x00200000u);
	ASSERT_EQ(ZTSimOrvikSetMark(kNode, 1), 0);
	ASSERT_EQ(ZTSimRegisterPeek(kNode, 357, &revision), 0);
	EXPECT_EQ(revision & 0x00FF0000u, 1u << 16);
	EXPECT_EQ(ZTSimOrvikSetMark(kNode, 3), EINVAL);
	EXPECT_EQ(ZTSimOrvikSetMark(10, 2), EINVAL) << "the Ulo board is no Orvik";
}

TEST_F(SimOrvik, EngineStatesFollowTheirRunLevels)
{
	// The AE engine has two rows because both 3 and 5 stop it; level 0, written at the end of the
	// loop, stops either engine.
	const struct {
		const char *engine;
		uint32_t runLevelReg, stateReg, stop;
	} engines[] = {
	    {"AE_STATE", 580, 581, 3}, {"AE_STATE", 580, 581, 5}, {"BM_STATE", 486, 528, 2}};
	for (const auto &e : engines) {
		SCOPED_TRACE(testing::Message() << e.engine << " " << e.stop);
		EXPECT_EQ(read(e.stateReg) & 7, 0u);
		ASSERT_EQ(write(e.runLevelReg, 1, 0xF), 0);
		EXPECT_EQ(read(e.stateReg) & 7, 1u);
		// Clearing the status register does not stop the engine.
		ASSERT_EQ(write(e.stateReg, 0), 0);
		EXPECT_EQ(read(e.stateReg) & 7, 1u);
		ASSERT_EQ(write(e.runLevelReg, e.stop, 0xF), 0);
		EXPECT_EQ(read(e.stateReg) & 7, 0u) << "one read by default";
		// With 3, the third read after a stop is the first to show 0, so the reads below give 1,
		// 1, 0, 0.
		ASSERT_EQ(ZTSimOrvikSetStopReads(kNode, e.engine, 3), 0);
		// The engine has to run again, or there would be no stop to delay.
		ASSERT_EQ(write(e.runLevelReg, 1, 0xF), 0);
		ASSERT_EQ(write(e.runLevelReg, e.stop, 0xF), 0);
		uint32_t before = 0, after = 0;
		ASSERT_EQ(ZTSimOrvikStateReads(kNode, e.engine, &before), 0);
		EXPECT_EQ(read(e.stateReg) & 7, 1u);
		EXPECT_EQ(read(e.stateReg) & 7, 1u);
		EXPECT_EQ(read(e.stateReg) & 7, 0u);
		EXPECT_EQ(read(e.stateReg) & 7, 0u);
		// Only the four register reads count; asking for the number adds none.
		ASSERT_EQ(ZTSimOrvikStateReads(kNode, e.engine, &after), 0);
		EXPECT_EQ(after - before, 4u);
		// A held state reads its value whatever the run level.
		ASSERT_EQ(ZTSimOrvikHoldState(kNode, e.engine, 6), 0);
		EXPECT_EQ(read(e.stateReg) & 7, 6u);
		ASSERT_EQ(write(e.runLevelReg, 1, 0xF), 0);
		EXPECT_EQ(read(e.stateReg) & 7, 6u);
		ASSERT_EQ(ZTSimOrvikHoldState(kNode, e.engine, -1), 0);
		// The run level written during the hold took effect underneath: 1, not the stop level from
		// before it.
		EXPECT_EQ(read(e.stateReg) & 7, 1u);
		// The second AE row relies on the default of one read, and every row on starting from
		// state 0.
		ASSERT_EQ(ZTSimOrvikSetStopReads(kNode, e.engine, 1), 0);
		ASSERT_EQ(write(e.runLevelReg, 0, 0xF), 0);
		EXPECT_EQ(read(e.stateReg) & 7, 0u);
	}
	EXPECT_EQ(ZTSimOrvikHoldState(kNode, "XX_STATE", 1), EINVAL);
	EXPECT_EQ(ZTSimOrvikHoldState(kNode, "AE_STATE", 8), EINVAL);
}

TEST_F(SimOrvik, FramesNeedTheAdviceTheRunningEnginesAndTheirWindow)
{
	const struct {
		const char *what;
		bool advise, run, window;
		uint32_t frames, state;
	} rows[] = {
	    {"all there", true, true, true, 1, 4},
	    {"not advised", false, true, true, 0, 4},
	    {"engines stopped", true, false, true, 0, 4},
	    // A window the record does not describe: a DMA error, never a quietly right frame.
	    {"window of another size", true, true, false, 0, 5},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		// Without a reset the last row would find the window the earlier rows wrote, and the frame
		// count would carry over.
		ASSERT_EQ(ZTSimReset(), 0);
		ASSERT_EQ(ZTSimSetFramePeriod(kNode, 0), 0);
		ZTdevice().close(fd_);
		fd_ = openNode(kNode, O_RDWR);
		acquire(r.advise, r.run, r.window);
		ASSERT_EQ(ZTSimEmitFrames(kNode, 1), 0);
		EXPECT_EQ(frames(), r.frames);
		const tZTstatusDynamic d = dynamic(fd_);
		EXPECT_EQ(d.stateWord & 0xF, r.state);
		EXPECT_EQ(d.errorBits & 0x4, r.state == 5 ? 0x4u : 0u);
	}
	// The advice counts for the acquisition it was given to: a new start needs its own.
	ASSERT_EQ(transition(fd_, 1, 0), 0);
	ASSERT_EQ(write(597, 64 / 16), 0);
	ASSERT_EQ(transition(fd_, 4, 0), 0);
	ASSERT_EQ(ZTSimEmitFrames(kNode, 1), 0);
	EXPECT_EQ(frames(), 0u);
}

TEST_F(SimOrvik, EndOfFrameReachesTheDriverOnlyWhileEnabled)
{
	acquire(true, true, true);
	ASSERT_EQ(ZTSimSetFrameSignal(kNode, 5), 0);
	// The timeout of 0 asks without waiting, so a missing event cannot hang the test.
	auto polled = [&]() {
		pollfd p{fd_, POLLIN | 0x1, 0};
		return ZTdevice().poll(&p, 1, 0) > 0 && (p.revents & 0x1);
	};
	auto signalled = [&]() {
		tZTreqSignalQueue q{0, 5, 0, 0, 0};
		EXPECT_EQ(request(fd_, ZT_SIGNAL_QUEUE, &q), 0);
		return q.count;
	};
	// One frame at each of three stages: no enable, 548 alone, then 490 as well. All three are
	// counted, but one signal is queued at the end, so masked frames are not delivered late.
	ASSERT_EQ(ZTSimEmitFrames(kNode, 1), 0);
	EXPECT_EQ(frames(), 1u) << "the frame reaches memory";
	EXPECT_FALSE(polled());
	EXPECT_EQ(signalled(), 0u);
	ASSERT_EQ(write(548, 1, 1), 0);
	ASSERT_EQ(ZTSimEmitFrames(kNode, 1), 0);
	EXPECT_FALSE(polled()) << "ENINT_ALL is still clear";
	ASSERT_EQ(write(490, 0x100, 0x100), 0);
	ASSERT_EQ(ZTSimEmitFrames(kNode, 1), 0);
	EXPECT_TRUE(polled());
	EXPECT_EQ(signalled(), 1u);
	EXPECT_EQ(frames(), 3u);
}

TEST_F(SimOrvik, TapTableElementsAreStoredUnderTheirSelection)
{
	auto select = [&](uint32_t type, uint32_t index, uint32_t group, uint32_t offset) {
		// select(2, 3, 5, 1) writes 0x02030501; register 462 then reaches the element chosen.
		return write(461, (type << 24) | (index << 16) | (group << 8) | offset);
	};
	ASSERT_EQ(select(0, 9, 7, 7), 0);
	ASSERT_EQ(write(462, 0x1234), 0);
	ASSERT_EQ(select(2, 3, 5, 1), 0);
	// Stored as 0xFFFFFD80, and given back as the signed -640 by ZTSimOrvikTapElement.
	ASSERT_EQ(write(462, uint32_t(-640)), 0);
	int32_t v = 0;
	ASSERT_EQ(ZTSimOrvikTapElement(kNode, 0, 9, 7, 7, &v), 0);
	EXPECT_EQ(v, 0x1234);
	ASSERT_EQ(ZTSimOrvikTapElement(kNode, 0, 9, 7, 6, &v), 0);
	EXPECT_EQ(v, 0);
	// Starts and steps have one element per tap, whatever group and offset say.
	ASSERT_EQ(ZTSimOrvikTapElement(kNode, 2, 3, 0, 0, &v), 0);
	EXPECT_EQ(v, -640);
	ASSERT_EQ(select(2, 3, 0, 0), 0);
	EXPECT_EQ(read(462), uint32_t(-640));
	// Going back to the first selection shows that the later write left its element alone.
	ASSERT_EQ(select(0, 9, 7, 7), 0);
	EXPECT_EQ(read(462), 0x1234u);
	EXPECT_EQ(ZTSimOrvikTapElement(kNode, 5, 0, 0, 0, &v), EINVAL);
	// Index 9 is accepted above and 10 is refused.
	EXPECT_EQ(ZTSimOrvikTapElement(kNode, 0, 10, 0, 0, &v), EINVAL);
}
