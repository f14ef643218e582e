// Trigger modes (the Y and Z window registers and their read-back) and the timing sequencers
// (periods into table words, the size limits, the read-back of a program).
#include <gtest/gtest.h>

#include <cstring>

#include "ZTorvikFixture.h"
#include "base/ZTclock.h"

namespace
{

constexpr uint32_t kYwin = 592, kZwin = 588;
// Trigger selects and sync nibbles that every mode keeps; Z_CLOSE that no mode touches.
constexpr uint32_t kKeptY = 0x03050040u, kKeptZ = 0x03050140u;

// A table word: count, resolution, CT states (bits 0-3), condition, next, end mark.
uint32_t word(uint32_t count, uint32_t resolution, uint32_t cts, uint32_t condition,
              uint32_t next, bool end = false)
{
	return count << 17 | resolution << 10 | cts << 12 | condition << 27 | next |
	       (end ? 0x80000000u : 0);
}

tCITSentry segment(double period, uint32_t cts = 0, uint32_t wait = 0)
{
	return tCITSentry{period, cts & 1, (cts >> 1) & 1, (cts >> 2) & 1, (cts >> 3) & 1, wait};
}

} // namespace

class Timing : public cOrvikTest
{
protected:
	std::vector<uint32_t> table(uint32_t sequencer, uint32_t words)
	{
		std::vector<uint32_t> out;
		for (uint32_t i = 0; i < words; ++i) {
			uint32_t w = 0;
			EXPECT_EQ(ZTSimOrvikSequencerWord(kNode, sequencer, i, &w), 0);
			out.push_back(w);
		}
		return out;
	}
	tCIRC load(tCIp h, uint32_t ts, std::vector<tCITSentry> program, uint32_t defaults = 0,
	           uint32_t trigSel = 0)
	{
		return CiTSsequenceSet(h, ts, tCIU32(program.size() * sizeof(tCITSentry)),
		                       program.data(), defaults & 1, (defaults >> 1) & 1,
		                       (defaults >> 2) & 1, (defaults >> 3) & 1, trigSel);
	}
};

TEST_F(Timing, EachTriggerModeProgramsTheWindowsAndReadsBack)
{
	const struct {
		const char *what;
		tCIU32 mode;
		uint32_t lineScan;
		tCIRC expected;
		uint32_t y, z;
		tCIU32 readBack;
	} rows[] = {
	    {"free run", 1, 0, kCIEnoErr, kKeptY | 0x1, kKeptZ | 0x1, 1},
	    {"one-shot", 4, 0, kCIEnoErr, kKeptY | 0x1, kKeptZ | 0x00100001, 4},
	    {"one-shot, line scan", 4, 1, kCIEnoErr, kKeptY | 0x00100001, kKeptZ | 0x1, 4},
	    {"start-stop", 5, 0, kCIEnoErr, kKeptY | 0x00100101, kKeptZ | 0x1, 5},
	    {"start-stop on both edges", 6, 0, kCIEnoErr, kKeptY | 0x00102102, kKeptZ | 0x1, 6},
	    // Refused, but the free-run defaults are written already.
	    {"mode 2", 2, 0, kCIEinvalidArg, kKeptY | 0x1, kKeptZ | 0x1, 1},
	    {"mode 0", 0, 0, kCIEinvalidArg, kKeptY | 0x1, kKeptZ | 0x1, 1},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		gCamera.lineScan = r.lineScan;
		cTestOrvik *board = open(kNode, 2);
		ASSERT_NE(board, nullptr);
		ASSERT_EQ(board->DoGetCamInfo(nullptr), kCIEnoErr);
		tCIp h = handle(board);
		// Left by an earlier mode: every window nibble set.
		ASSERT_EQ(ZTSimRegisterPoke(kNode, kYwin, kKeptY | 0x00F0FF0F), 0);
		ASSERT_EQ(ZTSimRegisterPoke(kNode, kZwin, kKeptZ | 0x00F0F00F), 0);
		EXPECT_EQ(CiTrigModeSet(h, r.mode), r.expected);
		EXPECT_EQ(reg(kYwin), r.y);
		EXPECT_EQ(reg(kZwin), r.z);
		tCItrigConfig trig{}, enc{};
		tCIU32 mode = 0;
		EXPECT_EQ(CiTrigConfigGet(h, &trig, &enc, &mode), kCIEnoErr);
		EXPECT_EQ(mode, r.readBack);
		close(board);
	}
}

TEST_F(Timing, WindowsOfNoModeReadBackAsNone)
{
	cTestOrvik *board = open(kNode, 1);
	ASSERT_NE(board, nullptr);
	// A close function other than 1 in either window, without the both-edges pattern.
	const uint32_t windows[][2] = {
	    {0x0, 0x1}, {0x2, 0x1}, {0x00002102, 0x1}, {0x1, 0x0}, {0x00100101, 0x00100002}};
	for (const auto &w : windows) {
		ASSERT_EQ(ZTSimRegisterPoke(kNode, kYwin, w[0]), 0);
		ASSERT_EQ(ZTSimRegisterPoke(kNode, kZwin, w[1]), 0);
		tCIU32 mode = 0;
		EXPECT_EQ(board->TrigModeGet(&mode), kCIEnoErr);
		EXPECT_EQ(mode, 0xFFFFFFFFu) << std::hex << w[0] << " " << w[1];
	}
	EXPECT_EQ(board->TrigModeGet(nullptr), kCIEnullArg);
}

// Each period is split into counts of 100,000 ms, 100 ms, 0.1 ms and 0.0001 ms, truncating in
// that order; each count that is not zero is one word. A period whose double lies a hair below
// a whole 0.0001 ms step is that step.
TEST_F(Timing, PeriodsBecomeTheirTableWords)
{
	const struct {
		const char *what;
		std::vector<tCITSentry> program;
		std::vector<uint32_t> words;
	} rows[] = {
	    {"250.5 ms", {segment(250.5, 0x5, 1)}, {word(2, 2, 0x5, 1, 1), word(505, 1, 0x5, 0, 0, true)}},
	    {"100,000 ms", {segment(100000.0, 0x8)}, {word(1, 3, 0x8, 0, 0, true)}},
	    {"0.0001 ms", {segment(0.0001, 0x1, 3)}, {word(1, 0, 0x1, 3, 0, true)}},
	    {"99.9999 ms", {segment(99.9999)}, {word(999, 1, 0, 0, 1), word(999, 0, 0, 0, 0, true)}},
	    {"0.0003 ms", {segment(0.0003, 0x1)}, {word(3, 0, 0x1, 0, 0, true)}},
	    {"0.00035 ms", {segment(0.00035)}, {word(3, 0, 0, 0, 0, true)}},
	    {"102,299,999.9997 ms",
	     {segment(102299999.9997)},
	     {word(1022, 3, 0, 0, 1), word(999, 2, 0, 0, 2), word(999, 1, 0, 0, 3),
	      word(997, 0, 0, 0, 0, true)}},
	    // Below one unit a segment has no word: its states and condition vanish.
	    {"a segment below 0.0001 ms",
	     {segment(1.5, 0x1), segment(0.00005, 0x2, 1), segment(2.0, 0x4)},
	     {word(15, 1, 0x1, 0, 1), word(20, 1, 0x4, 0, 0, true)}},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		cTestOrvik *board = open(kNode, 2);
		ASSERT_NE(board, nullptr);
		tCIp h = handle(board);
		EXPECT_EQ(load(h, 0, r.program, 0xA, 5), kCIEnoErr);
		EXPECT_EQ(table(0, uint32_t(r.words.size()) + 1),
		          [&] {
			          std::vector<uint32_t> w = r.words;
			          w.push_back(0);
			          return w;
		          }());
		// Running, with the defaults and the trigger source; the index jump cleared.
		EXPECT_EQ(reg(604) & 0xF0FF00F7u, 0x500000A1u);
		close(board);
		ASSERT_EQ(ZTSimReset(), 0);
	}
}

// A period of whole steps reads back as the double it was set as, not as a sum of its words.
TEST_F(Timing, PeriodsReadBackExactly)
{
	cTestOrvik *board = open(kNode, 2);
	ASSERT_NE(board, nullptr);
	tCIp h = handle(board);
	for (double period : {0.0003, 0.0007, 1.0001, 33.3333, 99.9999, 250.5, 92365.525,
	                      100000.0003, 102299999.9997, 102300000.0}) {
		SCOPED_TRACE(period);
		ASSERT_EQ(load(h, 0, {segment(period, 0x1), segment(period, 0x2)}), kCIEnoErr);
		tCITSentry got[2] = {};
		tCIU32 size = sizeof got;
		ASSERT_EQ(CiTSsequenceGet(h, 0, &size, got, nullptr, nullptr, nullptr, nullptr,
		                          nullptr),
		          kCIEnoErr);
		EXPECT_EQ(size, 64u);
		EXPECT_EQ(got[0].period, period);
		EXPECT_EQ(got[1].period, period);
	}
	close(board);
}

TEST_F(Timing, ProgramsAreLoadedInTheirRequestsWithTheStartDelay)
{
	cTestOrvik *board = open(kNode, 2);
	ASSERT_NE(board, nullptr);
	mark();
	const uint64_t start = ZTclock::monotonicNs();
	EXPECT_EQ(load(handle(board), 1, {segment(250.5, 0x3, 2)}, 0x1, 0xF), kCIEnoErr);
	EXPECT_GE(ZTclock::monotonicNs() - start, 20000000u) << "20 ms before the run level";
	EXPECT_EQ(sequence(), "W608 4/7 W608 F0000010/F00000F0 W610 0/FF W611 10043801/FFFFFFFF "
	                      "W610 1/FF W611 3F23402/FFFFFFFF W611 80000000/800000FF "
	                      "W608 0/FF0000 W608 1/7");
	EXPECT_EQ(table(1, 2), (std::vector<uint32_t>{word(2, 2, 0x3, 2, 1),
	                                              word(505, 1, 0x3, 0, 0, true)}));
}

// A refused program leaves the sequencer as it was: nothing is written before every segment
// has its words and the words fit.
TEST_F(Timing, ProgramsThatDoNotFitAreRefusedBeforeAnyWrite)
{
	const std::vector<tCITSentry> ones(255, segment(1.0));
	std::vector<tCITSentry> threes(85, segment(100.15));
	std::vector<tCITSentry> oneMore = threes;
	oneMore.push_back(segment(1.0));
	const struct {
		const char *what;
		std::vector<tCITSentry> program;
		tCIU32 bytes;
		tCIRC expected;
		uint32_t lastIndex; // of the end mark
		const char *message;
	} rows[] = {
	    {"31 bytes", ones, 31, kCIErangeErr, 0, "31 size gives 0 seg cnt"},
	    {"8160 bytes", ones, 8160, kCIEnoErr, 254, ""},
	    {"8192 bytes", std::vector<tCITSentry>(256, segment(1.0)), 8192, kCIErangeErr, 0,
	     "8192 size gives 256 seg cnt > 255 max"},
	    {"85 three-word segments", threes, 85 * 32, kCIEnoErr, 254, ""},
	    {"one word more", oneMore, 86 * 32, kCIErangeErr, 0,
	     "TSmain 85 seg/us/256 ndx exceeds 255"},
	    {"a negative period", {segment(1.0), segment(-1.0)}, 64, kCIErangeErr, 0,
	     "TSmain 1 seg has -1.000000 ms period"},
	    {"a count of 1024 at 100,000 ms", {segment(102400000.0)}, 32, kCIErangeErr, 0,
	     "TSmain 0 seg of 102400000.000000 ms is too long"},
	    {"no word at all", {segment(0.00005), segment(0.0)}, 64, kCIErangeErr, 0,
	     "TSmain 2 seg give no word"},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		cTestOrvik *board = open(kNode, 2);
		ASSERT_NE(board, nullptr);
		std::vector<tCITSentry> program = r.program;
		mark();
		EXPECT_EQ(CiTSsequenceSet(handle(board), 0, r.bytes, program.data(), 0, 0, 0, 0, 0),
		          r.expected);
		if (r.expected != kCIEnoErr) {
			EXPECT_TRUE(registerWrites().empty());
			EXPECT_TRUE(pushed(r.message)) << r.message;
		} else {
			const std::vector<uint32_t> words = table(0, 256);
			EXPECT_EQ(words[r.lastIndex] & 0x800000FFu, 0x80000000u);
			for (uint32_t i = 0; i < r.lastIndex; ++i)
				EXPECT_EQ(words[i] & 0x800000FFu, i + 1) << i;
			EXPECT_EQ(words[255], 0u) << "index 255 is never written";
		}
		close(board);
		ASSERT_EQ(ZTSimReset(), 0);
	}
}

TEST_F(Timing, BadSequencerOrArrayIsRefused)
{
	cTestOrvik *board = open(kNode, 2);
	ASSERT_NE(board, nullptr);
	tCIp h = handle(board);
	tCITSentry one = segment(1.0);
	tCIU32 size = 32;
	mark();
	EXPECT_EQ(CiTSsequenceSet(h, 2, 32, &one, 0, 0, 0, 0, 0), kCIEinvalidArg);
	EXPECT_EQ(CiTSsequenceSet(h, 0, 32, nullptr, 0, 0, 0, 0, 0), kCIEnullArg);
	EXPECT_EQ(CiTSsequenceGet(h, 2, &size, &one, nullptr, nullptr, nullptr, nullptr, nullptr),
	          kCIEinvalidArg);
	EXPECT_EQ(CiTSsequenceGet(h, 0, nullptr, &one, nullptr, nullptr, nullptr, nullptr, nullptr),
	          kCIEnullArg);
	EXPECT_TRUE(requests().empty());
}

// Words of equal states whose condition is 0 or the same belong to one segment; a capacity
// smaller than the program takes its first segments and hears the whole size.
TEST_F(Timing, ReadBackMergesWordsIntoSegmentsAndReportsTheWholeSize)
{
	cTestOrvik *board = open(kNode, 2);
	ASSERT_NE(board, nullptr);
	tCIp h = handle(board);
	ASSERT_EQ(load(h, 0,
	               {segment(10.0, 0x1), segment(5.0, 0x1), segment(0.5, 0x4, 1),
	                segment(250.5, 0x4), segment(3.0, 0x4, 2)},
	               0x6, 3),
	          kCIEnoErr);
	const struct {
		const char *what;
		bool withEntries;
		tCIU32 capacity;
		size_t stored;
	} rows[] = {
	    {"room for all", true, 4 * 32, 3},
	    {"room for one", true, 32 + 31, 1},
	    {"a size query", false, 0, 0},
	};
	const tCITSentry expected[] = {segment(15.0, 0x1), segment(251.0, 0x4, 1),
	                               segment(3.0, 0x4, 2)};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		std::vector<tCITSentry> got(4, segment(-7.0, 0xF, 7));
		tCIU32 size = r.capacity, ct[4] = {9, 9, 9, 9}, trigSel = 99;
		EXPECT_EQ(CiTSsequenceGet(h, 0, &size, r.withEntries ? got.data() : nullptr, &ct[0],
		                          &ct[1], &ct[2], &ct[3], &trigSel),
		          kCIEnoErr);
		EXPECT_EQ(size, 3u * 32);
		EXPECT_EQ(std::vector<tCIU32>(ct, ct + 4), (std::vector<tCIU32>{0, 1, 1, 0}));
		EXPECT_EQ(trigSel, 3u);
		for (size_t i = 0; i < got.size(); ++i) {
			SCOPED_TRACE(i);
			const tCITSentry want = i < r.stored ? expected[i] : segment(-7.0, 0xF, 7);
			EXPECT_NEAR(got[i].period, want.period, 1e-9);
			EXPECT_EQ(got[i].ct0state, want.ct0state);
			EXPECT_EQ(got[i].ct2state, want.ct2state);
			EXPECT_EQ(got[i].waitForTrig, want.waitForTrig);
		}
	}
	// Every pointer but the size may be left out.
	tCIU32 size = 0;
	EXPECT_EQ(CiTSsequenceGet(h, 0, &size, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
	          kCIEnoErr);
	EXPECT_EQ(size, 96u);
}

// One-shot: a frame only after a rising edge of the selected trigger, one per edge; the
// software trigger line is set and cleared through the C entries.
TEST_F(Timing, OneShotModeCapturesOneFramePerTriggerEdge)
{
	cTestOrvik *board = configured(4);
	ASSERT_NE(board, nullptr);
	tCIp h = handle(board);
	ASSERT_EQ(CiTrigModeSet(h, 4), kCIEnoErr);
	const tCItrigConfig software{(8u << 10) | (1u << 17)}, none{0};
	ASSERT_EQ(CiTrigConfigure(h, software, none), kCIEnoErr);
	ASSERT_EQ(CiAqStart(h, 0), kCIEnoErr);
	tCIU32 id = 0;
	tCIU8 *frame = nullptr;
	EXPECT_EQ(CiWaitNextUndeliveredFrame(h, 200), kCIEtimeoutErr) << "no trigger, no frame";
	EXPECT_EQ(CiAqSWtrigEnc(h, 1, 0), kCIEnoErr);
	EXPECT_EQ(CiAqSWtrigEnc(h, 0, 0), kCIEnoErr);
	EXPECT_EQ(CiWaitNextUndeliveredFrame(h, 200), kCIEnoErr);
	EXPECT_EQ(CiGetOldestNotDeliveredFrame(h, &id, &frame), kCIEnoErr);
	EXPECT_EQ(id, 0u);
	ASSERT_EQ(ZTSimCheckFrame(frame, 640 * 480, nullptr), 0);
	EXPECT_EQ(CiWaitNextUndeliveredFrame(h, 200), kCIEtimeoutErr) << "one frame per edge";
	// The next rising edge is the next frame, and only that one.
	EXPECT_EQ(CiAqSWtrigEnc(h, 1, 0), kCIEnoErr);
	EXPECT_EQ(CiWaitNextUndeliveredFrame(h, 200), kCIEnoErr);
	EXPECT_EQ(CiGetOldestNotDeliveredFrame(h, &id, &frame), kCIEnoErr);
	EXPECT_EQ(id, 1u);
	EXPECT_EQ(CiWaitNextUndeliveredFrame(h, 200), kCIEtimeoutErr) << "a high level is no edge";
	EXPECT_EQ(CiAqAbort(h), kCIEnoErr);
}

// Start-stop: the window opens at one rising edge and closes at the next.
TEST_F(Timing, StartStopModeCapturesBetweenTwoEdges)
{
	cTestOrvik *board = configured(4);
	ASSERT_NE(board, nullptr);
	tCIp h = handle(board);
	ASSERT_EQ(CiTrigModeSet(h, 5), kCIEnoErr);
	const tCItrigConfig ttl{(3u << 10) | (1u << 17)}, none{0};
	ASSERT_EQ(CiTrigConfigure(h, ttl, none), kCIEnoErr);
	ASSERT_EQ(CiAqStart(h, 0), kCIEnoErr);
	EXPECT_EQ(CiWaitNextUndeliveredFrame(h, 100), kCIEtimeoutErr);
	ASSERT_EQ(ZTSimOrvikSetInputs(kNode, 62, 1, 1), 0); // RD_TRIG_TTL rises: open
	ASSERT_EQ(ZTSimOrvikSetInputs(kNode, 62, 0, 1), 0);
	EXPECT_EQ(CiWaitNextUndeliveredFrame(h, 100), kCIEnoErr);
	EXPECT_EQ(CiWaitNextUndeliveredFrame(h, 100), kCIEnoErr) << "open until the next edge";
	ASSERT_EQ(ZTSimOrvikSetInputs(kNode, 62, 1, 1), 0); // close
	tCIU32 id = 0;
	tCIU8 *frame = nullptr;
	while (CiGetOldestNotDeliveredFrame(h, &id, &frame) == kCIEnoErr)
		;
	EXPECT_EQ(CiWaitNextUndeliveredFrame(h, 100), kCIEtimeoutErr);
	EXPECT_EQ(CiAqAbort(h), kCIEnoErr);
}

// At run level 1 the main sequencer steps through its words in the set's time; a camera
// control set to a CT output follows the programmed periods, round and round.
TEST_F(Timing, MainSequencerDrivesTheCameraControlsInTime)
{
	cTestOrvik *board = open(kNode, 2);
	ASSERT_NE(board, nullptr);
	tCIp h = handle(board);
	ASSERT_EQ(CiCCnCONset(h, 1, 2), kCIEnoErr); // CT0
	ASSERT_EQ(CiCCnCONset(h, 2, 3), kCIEnoErr); // CT1
	ASSERT_EQ(CiCCnCONset(h, 3, 1), kCIEnoErr); // High
	auto levels = [&] {
		uint32_t l = 0;
		EXPECT_EQ(ZTSimOrvikCameraControls(kNode, &l), 0);
		return l;
	};
	ASSERT_EQ(load(h, 0, {segment(10.0, 0x1), segment(30.0, 0x2)}, 0xA), kCIEnoErr);
	const struct {
		uint64_t advanceMs;
		uint32_t levels;
	} steps[] = {{0, 0b101}, {9, 0b101}, {2, 0b110}, {28, 0b110}, {6, 0b101}, {40, 0b101},
	             {20, 0b110}};
	for (const auto &s : steps) {
		ASSERT_EQ(ZTSimAdvanceTime(s.advanceMs * 1000000u), 0);
		EXPECT_EQ(levels(), s.levels) << s.advanceMs;
	}
	// Held at another run level, the defaults hold: CT0 low, CT1 high.
	ASSERT_EQ(CiRegPoke(h, 604, 4, 0x7), kCIEnoErr);
	EXPECT_EQ(levels(), 0b110u);
}

// TSCT0 as the trigger of a one-shot acquisition: one frame per rising edge of CT0, as the
// main sequencer's program makes them (5 ms high in every 50 ms).
TEST_F(Timing, SequencerOutputAsTheTriggerGivesAFramePerPeriod)
{
	cTestOrvik *board = configured(8);
	ASSERT_NE(board, nullptr);
	tCIp h = handle(board);
	ASSERT_EQ(load(h, 0, {segment(5.0, 0x1), segment(45.0, 0x0)}), kCIEnoErr);
	ASSERT_EQ(CiTrigModeSet(h, 4), kCIEnoErr);
	const tCItrigConfig tsct0{(5u << 10) | (1u << 17)}, none{0};
	ASSERT_EQ(CiTrigConfigure(h, tsct0, none), kCIEnoErr);
	ASSERT_EQ(CiAqStart(h, 0), kCIEnoErr);
	ASSERT_EQ(ZTSimAdvanceTime(200000000u), 0);
	tCIU32 id = 0, count = 0;
	tCIU8 *frame = nullptr;
	while (CiGetOldestNotDeliveredFrame(h, &id, &frame) == kCIEnoErr) {
		EXPECT_EQ(id, count);
		++count;
	}
	EXPECT_EQ(count, 4u) << "edges at 50, 100, 150 and 200 ms";
	EXPECT_EQ(CiAqAbort(h), kCIEnoErr);
}
