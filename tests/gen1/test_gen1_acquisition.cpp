// The first-generation acquisition: the requests of every start, stop, abort and reset, the
// bounded engine stops, frames after a start, the decimation factor, trigger modes and the
// diagnostic word.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ZTgen1Fixture.h"
#include "base/ZTclock.h"

namespace
{

using tTrace = std::vector<std::string>;

// The left operand is taken by value, so the shared constants stay unchanged when an expected
// trace is put together from them.
tTrace operator+(tTrace a, const tTrace &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

// What every start does after its state request, in pieces: the engine stop, the resets, ...
const tTrace kClearAqAndDMA = {"W(3,0x1,0x3)", "W(34,0x0,0x1)", "W(34,0x2,0x2)"};
// The check of the frame count falls between the second and third writes, so a snapshot of too
// many frames shows only the first two.
const tTrace kResets = {"W(14,0x1,0x1)", "W(2,0x1000,0x1000)", "W(1,0x0,0x380000)"};
// The second write clears bits 1 and 2 of CON34 along with setting bits 18 to 23. Bit 1 is the
// abort bit that kClearAqAndDMA left set, and no frame would come while it stays.
const tTrace kDMAfields = {"W(34,0x0,0x1)", "W(34,0xFC0000,0xFC0006)"};
const tTrace kSIPfields = {"W(1,0x9,0x3F)", "W(6,0x20000,0x20000)", "W(9,0x800000,0x800000)"};
// ... the standard interrupt set, the cleared events and, as the call mapped the buffers
// itself, their release.
const tTrace kReady = {"W(5,0xFFFFFFFF,0x1000000)", "W(4,0xFFFFFFFF,0x167)", "CLEAR(0x50000F43)",
                       "CLEAR(0x20000000)"};
// The decimal digits can stand after "0x" because the command is a single digit: 2 for one frame,
// 3 for longer snapshots and continuous capture.
tTrace start(tCIU32 command)
{
	return {"ADVISE", "W(34,0x1,0x1)", "W(3,0x" + std::to_string(command) + ",0x3)"};
}
// The count is in camera frames, so a caller multiplies by the decimation factor first: 10 frames
// at factor 16 are 160 and give "W(7,0xA0,0xFFFFF)".
tTrace snapshot(tCIU32 count)
{
	char text[32];
	std::snprintf(text, sizeof text, "W(7,0x%X,0xFFFFF)", count);
	return {"W(1,0x80000,0x380000)", text};
}
const tTrace kContinuous = {"W(7,0x0,0xFFFFF)", "W(1,0x0,0x380000)"};

// Code 1 in the two-bit field at bits 21 and 22 of CON8, which stands for 16 camera frames per DMA
// buffer.
constexpr uint32_t kAFPDF16 = 1u << 21;

class Acquisition : public cGen1AcqTest
{
protected:
	void setAFPDF(uint32_t bits) { poke(kNode, 8, bits, 0x600000); }
	// A continuous capture with buffers mapped by the test, so that they stay mapped.
	void startContinuous()
	{
		// Buffers are mapped once per test. Were they left to CiAqStart, it would map and release
		// them itself and add a CLEAR to the trace. Clearing both logs last leaves only what the
		// test does after the start.
		tCIU32 count = 0;
		tCIU8 **frames = nullptr;
		if (!mapped_) {
			ASSERT_EQ(board(h_)->MapFrameBuffers(0, &count, &frames), kCIEnoErr);
			mapped_ = true;
		}
		ASSERT_EQ(CiAqStart(h_, 0), kCIEnoErr);
		ZTSimRequestLogClear();
		gGen1Logged.clear();
	}
	uint32_t eofCount()
	{
		// SetGSD refreshes the status that DynamicStatus returns; without it the count could be an
		// old one.
		board(h_)->SetGSD(0);
		return board(h_)->DynamicStatus().counters[kZTicEOF];
	}
	// Bits 2 and 3 of CON3: the tests here see 3 while capturing, 1 after a finished snapshot and
	// 0 after a software reset.
	uint32_t aqStat() { return (peek(kNode, 3) >> 2) & 3; }

	bool mapped_ = false;
};

// Compares the full trace of each kind of start, so an added, missing or reordered request fails.
// Zero frames means continuous capture.
TEST_F(Acquisition, EachStartSendsItsSequence)
{
	const struct {
		const char *name;
		uint32_t afpdf;
		bool sip;
		tCIU32 frames;
		tTrace expected;
	} cases[] = {
	    {"one frame", 0, false, 1,
	     tTrace{"S(0x2,1)"} + kClearAqAndDMA + kResets + snapshot(1) + kDMAfields + kReady +
	         start(2)},
	    {"snapshot of 10 with AFPDF 1", kAFPDF16, false, 10,
	     tTrace{"S(0x2,10)"} + kClearAqAndDMA + kResets + snapshot(160) + kDMAfields + kReady +
	         start(3)},
	    {"continuous", 0, false, 0,
	     tTrace{"S(0x4,0)"} + kClearAqAndDMA + kResets + kContinuous + kDMAfields + kReady +
	         start(3)},
	    {"SIP snapshot of 5", 0, true, 5,
	     tTrace{"S(0x40000002,5)"} + kClearAqAndDMA + kResets + snapshot(5) + kDMAfields +
	         kSIPfields + kReady + start(3)},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		setAFPDF(c.afpdf);
		// The abort ends the previous row's capture. The log is cleared after it and after
		// setAFPDF, since both send requests of their own.
		ASSERT_EQ(board(h_)->AqAbort(), kCIEnoErr);
		ZTSimRequestLogClear();
		EXPECT_EQ(c.sip ? CiAqStartSIP(h_, c.frames) : CiAqStart(h_, c.frames), kCIEnoErr);
		EXPECT_EQ(trace(), c.expected);
		// State 2 is a snapshot and 4 a continuous capture; a SIP start adds its flag, as in
		// 0x40000002.
		EXPECT_EQ(state(), (c.frames ? 2u : 4u) | (c.sip ? kZTstateSIP : 0u));
	}
}

TEST_F(Acquisition, SnapshotsBeyondTheCounterAreRefused)
{
	// Too many frames: found after the resets, with the driver already in snapshot state.
	EXPECT_EQ(CiAqStart(h_, 0x100000), kCIErangeErr);
	// The trace stops after two resets: no count, no interrupt set and no ADVISE. The closing
	// CLEAR releases the buffers that the call had mapped.
	EXPECT_EQ(trace(), (tTrace{"S(0x2,1048576)"} + kClearAqAndDMA +
	                    tTrace{"W(14,0x1,0x1)", "W(2,0x1000,0x1000)", "CLEAR(0x20000000)"}));
	EXPECT_TRUE(
	    ZTgen1Logged("cZTVFGDMAQ1::AllButStartAq: 1048576 is too many frames for snapshot"));
	EXPECT_EQ(state(), 2u);

	// Decimated frames that AQ_COUNT cannot hold.
	ASSERT_EQ(board(h_)->AqAbort(), kCIEnoErr);
	// 0xFFFFF frames fit in 20 bits by themselves, but times 16 they come to 16777200. This
	// refusal answers kCIEinvalidArg, unlike the kCIErangeErr of a plain count that is too large.
	setAFPDF(kAFPDF16);
	EXPECT_EQ(CiAqStart(h_, 0xFFFFF), kCIEinvalidArg);
	// SIP frames are not decimated: refused before anything is written.
	ASSERT_EQ(board(h_)->AqAbort(), kCIEnoErr);
	// AFPDF still holds code 1 from the step above, which is what makes the SIP start fail.
	ZTSimRequestLogClear();
	EXPECT_EQ(CiAqStartSIP(h_, 5), kCIEnotSupported);
	EXPECT_EQ(trace(), tTrace{});
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::AqStartSIP(ERR:): not with decimation"));
}

// AQ_COUNT holds 20 bits: frames times the decimation factor may fill them, not pass them.
TEST_F(Acquisition, DecimatedSnapshotsFillTheCounterAndNoMore)
{
	// The rows sit on both sides of the limit of 0xFFFFF. 0xFFFF frames times 16 are 0xFFFF0 and
	// fit, while 0x10000 times 16 are 0x100000 and do not; 0x3FF and 0x400 frames do the same at
	// factor 1024.
	const struct {
		uint32_t afpdf, factor;
		tCIU32 frames;
		tCIRC rc;
	} cases[] = {
	    {0, 1, 0xFFFFF, kCIEnoErr},
	    {kAFPDF16, 16, 0xFFFF, kCIEnoErr},
	    {kAFPDF16, 16, 0x10000, kCIEinvalidArg},
	    {3u << 21, 1024, 0x3FF, kCIEnoErr},
	    {3u << 21, 1024, 0x400, kCIEinvalidArg},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.frames * c.factor);
		setAFPDF(c.afpdf);
		ASSERT_EQ(board(h_)->AqAbort(), kCIEnoErr);
		ZTSimRequestLogClear();
		gGen1Logged.clear();
		EXPECT_EQ(CiAqStart(h_, c.frames), c.rc);
		const tTrace sent = trace();
		// Element 1 is the AQ_COUNT write; element 0 only selects snapshot mode and would not show
		// which count was sent.
		const tTrace count = snapshot(c.frames * c.factor);
		const bool written = std::find(sent.begin(), sent.end(), count[1]) != sent.end();
		EXPECT_EQ(written, c.rc == kCIEnoErr) << "AQ_COUNT " << count[1];
		if (c.rc != kCIEnoErr) {
			char text[128];
			std::snprintf(
			    text, sizeof text,
			    "cZTVFGDMAQ1::AllButStartAq(ERR:): %u AQ_COUNT from %u frames and "
			    "%u AFPDF",
			    c.frames * c.factor, c.frames, c.factor);
			EXPECT_TRUE(ZTgen1Logged(text)) << text;
			// Element 0 of start() is "ADVISE" whatever the command, so none in the trace means
			// that the start never reached its last part.
			EXPECT_EQ(std::count(sent.begin(), sent.end(), start(3)[0]), 0)
			    << "not started";
		}
	}
	ASSERT_EQ(board(h_)->AqAbort(), kCIEnoErr);
}

TEST_F(Acquisition, StopAbortAndResetDuringContinuousCapture)
{
	// A stop is the driver's: no register is written.
	startContinuous();
	// The stop only changes the driver's state to 6; the next frame to arrive then completes it
	// and the state reads 7.
	EXPECT_EQ(CiAqStop(h_), kCIEnoErr);
	EXPECT_EQ(trace(), tTrace{"S(0x6,1)"});
	ASSERT_EQ(ZTSimEmitFrames(kNode, 1), 0);
	EXPECT_EQ(state(), 7u);

	// An abort waits for both engines, one poll for the acquisition engine and a few for the
	// DMA engine, then asks for idle with the abort bit.
	ASSERT_EQ(board(h_)->AqAbort(), kCIEnoErr);
	startContinuous();
	EXPECT_EQ(aqStat(), 3u);
	// Reading aqStat went through peek and logged an R(3), which would otherwise show up in the
	// trace below.
	ZTSimRequestLogClear();
	EXPECT_EQ(CiAqAbort(h_), kCIEnoErr);
	EXPECT_EQ(trace({3, 34}),
	          (tTrace{"W(3,0x1,0x3)", "R(3)", "R(3)", "W(34,0x0,0x1)", "W(34,0x2,0x2)", "R(34)",
	                  "R(34)", "R(34)", "S(0x20000001,0)"}));
	// Idle is 1, and the flag 0x20000000 stays in the state word to tell an abort from a plain
	// return to idle.
	EXPECT_EQ(state(), 0x20000001u);
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::ClearAqAndDMA: we see 1"));

	// The software reset: SWRESET, idle, then the driver's error and firmware events.
	startContinuous();
	EXPECT_EQ(CiAqSWreset(h_), kCIEnoErr);
	EXPECT_EQ(trace(), (tTrace{"W(14,0x1,0x1)", "S(0x1,0)", "CLEAR(0x40000000)"}));
	EXPECT_EQ(state(), 1u);
	EXPECT_EQ(aqStat(), 0u);
}

// The first failure is logged and retried. Only the result of the second request reaches the
// caller, so one failure still answers kCIEnoErr and two answer EIO.
TEST_F(Acquisition, AnAbortAsksForIdleTwiceAndAnswersWithTheSecond)
{
	const struct {
		int failures;
		tCIRC rc;
		tTrace requests;
	} cases[] = {
	    {1, kCIEnoErr, {"S(0x20000001,0) !5", "S(0x20000001,0)"}},
	    {2, EIO, {"S(0x20000001,0) !5", "S(0x20000001,0) !5"}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.failures);
		startContinuous();
		ASSERT_EQ(ZTSimFailRequest(kNode, ZT_STATE_TRANSITION, EIO, c.failures), 0);
		EXPECT_EQ(CiAqAbort(h_), c.rc);
		const tTrace all = trace();
		// Only the last two entries matter here; the engine stop comes before them. " !5" is EIO
		// as the trace renders it.
		EXPECT_EQ(tTrace(all.end() - 2, all.end()), c.requests);
		EXPECT_TRUE(ZTgen1Logged(
		    "cZTVFGDMAQ1::AqAbortWithStateFlag(ERR:): SetDriverState(0x20000000 gave "
		    "'Input/output error'"));
		// Takes away what is left of the fault, so that the abort below can bring the board to
		// idle for the next row.
		ZTSimClearFaults();
		ASSERT_EQ(board(h_)->AqAbort(), kCIEnoErr);
	}
}

// Makes sure a stuck engine costs a bounded time and still lets the DMA engine be aborted.
TEST_F(Acquisition, AStuckEngineStopIsBoundedAndStillAbortsTheDMA)
{
	// The waits are measured on ZTclock, so the test need not spend the whole second of the first
	// row in real time.
	ASSERT_EQ(ZTSimUseVirtualTime(1), 0);
	// Both rows poll 100 times: 1000 ms in all for the acquisition engine is 10 ms per poll, and
	// 100 ms for the DMA engine is 1 ms.
	const struct {
		const char *fault;
		uint32_t reg;
		uint64_t waitedMs;
		const char *error;
	} cases[] = {
	    {"AQSTAT stuck", 3, 1000, "cZTVFGDMAQ1::ClearAqAndDMA(ERR:): Aq did not stop (2)!"},
	    {"DMA busy stuck", 34, 100, "cZTVFGDMAQ1::ClearAqAndDMA(ERR:): DMA did not stop!"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.fault);
		ZTSimRequestLogClear();
		// -1 keeps the fault in force through all polls, until the call with 0 below removes it.
		ASSERT_EQ(ZTSimGen1InjectFault(kNode, c.fault, -1), 0);
		const uint64_t before = ZTclock::monotonicNs();
		EXPECT_EQ(acq()->ClearAqAndDMA(), kCIEfailureErr);
		const uint64_t waited = (ZTclock::monotonicNs() - before) / 1000000;
		// The lower bound shows that the whole limit was used, the upper one that little else was
		// waited for.
		EXPECT_GE(waited, c.waitedMs);
		EXPECT_LT(waited, c.waitedMs + 50);
		const tTrace t = trace({c.reg});
		EXPECT_EQ(std::count(t.begin(), t.end(), "R(" + std::to_string(c.reg) + ")"), 100);
		// The DMA abort has to be sent even when the acquisition engine never stopped, or the DMA
		// engine could go on writing to the buffers.
		EXPECT_NE(std::find(t.begin(), t.end(), "W(34,0x2,0x2)"), t.end());
		EXPECT_TRUE(ZTgen1Logged(c.error));
		ASSERT_EQ(ZTSimGen1InjectFault(kNode, c.fault, 0), 0);
		// Succeeds once the fault is gone, so a timeout leaves nothing behind that blocks a later
		// stop.
		EXPECT_EQ(acq()->ClearAqAndDMA(), kCIEnoErr);
	}
}

TEST_F(Acquisition, FramesArriveAfterAContinuousStart)
{
	tCIU32 count = 0;
	tCIU8 **frames = nullptr;
	ASSERT_EQ(board(h_)->MapFrameBuffers(0, &count, &frames), kCIEnoErr);
	ASSERT_EQ(count, kBuffers);
	// Before the start the simulator refuses to emit, so these two frames do not count towards the
	// three below.
	ASSERT_EQ(ZTSimEmitFrames(kNode, 2), EAGAIN) << "no acquisition yet";
	ASSERT_EQ(CiAqStart(h_, 0), kCIEnoErr);
	ASSERT_EQ(ZTSimEmitFrames(kNode, 3), 0);
	EXPECT_EQ(eofCount(), 3u);
	for (tCIU32 expected = 0; expected < 3; ++expected) {
		// 99 is neither a frame number nor a pattern expected here, so an output the call left
		// untouched fails the comparison.
		tCIU32 id = 99;
		tCIU8 *frame = nullptr;
		ASSERT_EQ(CiGetOldestNotDeliveredFrame(h_, &id, &frame), kCIEnoErr);
		EXPECT_EQ(id, expected);
		uint32_t pattern = 99;
		EXPECT_EQ(ZTSimCheckFrame(frame, 640 * 480, &pattern), 0);
		// The pattern number follows the frame number, which shows that each buffer holds its own
		// frame and not a neighbour's.
		EXPECT_EQ(pattern, expected);
	}
	// The acquisition engine counts its frames in FCOUNT and shows itself active.
	EXPECT_EQ(peek(kNode, 3) & 0xFC, 3u << 2 | 1u << 4 | 3u << 5);
}

TEST_F(Acquisition, SnapshotsEndAfterTheirFramesAndDMABuffersHoldDecimatedFrames)
{
	const struct {
		const char *name;
		uint32_t afpdf;
		tCIU32 frames;
	} cases[] = {
	    {"one frame", 0, 1},
	    {"three frames", 0, 3},
	    {"two buffers of 16 frames", kAFPDF16, 2},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		setAFPDF(c.afpdf);
		ASSERT_EQ(CiAqSWreset(h_), kCIEnoErr);
		ASSERT_EQ(CiAqStart(h_, c.frames), kCIEnoErr);
		// Two frames more than asked for are offered; the count must stay at c.frames, which
		// proves that the snapshot ended by itself.
		ASSERT_EQ(ZTSimEmitFrames(kNode, c.frames + 2), 0);
		EXPECT_EQ(eofCount(), c.frames);
		EXPECT_EQ(state() & kZTstateMask, 3u);
		EXPECT_EQ(aqStat(), 1u);
		// FCOUNT counts camera frames: each DMA buffer holds AFPDF's factor of them.
		const uint32_t camera = c.frames * (c.afpdf ? 16 : 1);
		// FCOUNT has three bits, so it is compared modulo 8: two buffers of 16 camera frames are
		// 32 and read 0, three plain frames read 3.
		EXPECT_EQ((peek(kNode, 3) >> 5) & 7, camera & 7);
	}
}

// The camera list in slot 3 holds 0x108 for CON8, where the AFPDF bits are clear. A factor other
// than 1 can therefore come only from the board's register.
TEST_F(Acquisition, TheDecimationFactorIsTheBoardsNotTheCameraFiles)
{
	for (const auto &[code, factor] : {std::pair{0u, 1u}, {1u, 16u}, {2u, 128u}, {3u, 1024u}}) {
		setAFPDF(code << 21);
		EXPECT_EQ(acq()->GetISRdecimate(), factor) << code;
		EXPECT_EQ(board(h_)->VFGcirc(), kCIEnoErr);
		EXPECT_EQ(board(h_)->IntOption(kZTioDecimateGuard), 0);
	}
	// Without a camera file, or one without CON8: factor 1, the reason in the last status.
	tCItypedData *list = nullptr;
	// A list with XSIZE alone takes the place of the camera in slot 3, so there is a list but no
	// CON8 in it.
	const tCIU32 xSize = 640;
	ASSERT_EQ(board(h_)->AddTDP(&list, kCItdpU32, 0, "XSIZE", &xSize), kCIEnoErr);
	ASSERT_EQ(board(h_)->TDPtoDriver(list, 3, 0), kCIEnoErr);
	cZTVFG::FreeTDP(list);
	// The register still holds code 3 from the loop, yet the answer is 1 and not 1024. Only
	// VFGcirc tells this fallback from a real factor of 1.
	EXPECT_EQ(acq()->GetISRdecimate(), 1u);
	EXPECT_EQ(board(h_)->VFGcirc(), kCIEfailureErr);
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::GetISRdecimate(ERR:): cannot find AFPDF"));
	ASSERT_EQ(board(h_)->TDPtoDriver(nullptr, 3, 0), kCIEnoErr);
	EXPECT_EQ(acq()->GetISRdecimate(), 1u);
	EXPECT_EQ(board(h_)->VFGcirc(), kCIEnotConfigured);
	EXPECT_EQ(board(h_)->IntOption(kZTioDecimateGuard), 0);
}

// The mask 0x3F003F also clears bits 16 to 21, so setting a mode drops an earlier snapshot freeze
// (bit 19) and ACQ_CON (bit 16).
TEST_F(Acquisition, TriggerModesRoundTrip)
{
	for (const auto &[mode, con1] : {std::pair{1u, 0x00u}, {2u, 0x01u}, {3u, 0x0Au}}) {
		ZTSimRequestLogClear();
		EXPECT_EQ(CiTrigModeSet(h_, mode), kCIEnoErr);
		char write[40];
		std::snprintf(write, sizeof write, "W(1,0x%X,0x3F003F)", con1);
		EXPECT_EQ(trace(), tTrace{write});
		tCIU32 back = 0;
		EXPECT_EQ(board(h_)->TrigModeGet(&back), kCIEnoErr);
		EXPECT_EQ(back, mode);
	}
	EXPECT_EQ(CiTrigModeSet(h_, 4), kCIEinvalidArg);
	// Mode 0 can be read back from a frozen board but not set.
	EXPECT_EQ(CiTrigModeSet(h_, 0), kCIEinvalidArg);
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::TrigModeSet: 4 is invalid"));
	// Read back only: a snapshot freezes (0), ACQ_CON or another pair is no mode.
	const struct {
		uint32_t con1;
		tCIU32 mode;
	} readBack[] = {
	    {0x00080000, 0}, {0x00010000, 0xFFFFFFFF}, {0x09, 0xFFFFFFFF}, {0x12, 0xFFFFFFFF}};
	for (const auto &r : readBack) {
		// Uses the default mask of all bits, so nothing of the previous row's value remains.
		poke(kNode, 1, r.con1);
		// 7 is none of the expected answers, so a call that wrote nothing would be noticed.
		tCIU32 back = 7;
		EXPECT_EQ(board(h_)->TrigModeGet(&back), kCIEnoErr);
		EXPECT_EQ(back, r.mode) << std::hex << r.con1;
	}
	EXPECT_EQ(board(h_)->TrigModeGet(nullptr), kCIEnullArg);
}

TEST_F(Acquisition, TheDiagnosticWordGathersTheEngineCounters)
{
	startContinuous();
	ASSERT_EQ(ZTSimEmitFrames(kNode, 5), 0);
	// Three two-bit fields get the values 1, 2 and 3, so two of them swapped in the diagnostic
	// word would be caught.
	poke(kNode, 4, 1u << 21 | 2u << 23 | 3u << 25, 0x07E00000);
	poke(kNode, 6, 0x1ABCDu | 2u << 28, 0x3001FFFF);
	// Starts with all bits set, so that a bit the call should clear, such as bit 31, cannot pass
	// by chance.
	tCIU32 word = 0xFFFFFFFF;
	EXPECT_EQ(CiGetDiag(h_, reinterpret_cast<tCIdiagStruct *>(&word)), kCIEnoErr);
	// From the bottom: the engine status 3 and the two bits above FCOUNT's place come from CON3,
	// with the 5 frames at bit 3. The three CON4 fields follow at bits 6, 8 and 10, then the 17
	// bits of CON6 at bit 12 and its two-bit field at bit 29.
	EXPECT_EQ(word, 3u | 1u << 2 | 5u << 3 | 1u << 6 | 2u << 8 | 3u << 10 | 0x1ABCDu << 12 |
	                    2u << 29);
	EXPECT_EQ(CiGetDiag(h_, nullptr), kCIEnullArg);
}

TEST_F(Acquisition, SyntheticSourcesAndTheDMASetUpsEnd)
{
	// The source is the four-bit field at bits 22 to 25 of CON10; 3 and 15 count as synthetic
	// here, 0 and 2 do not.
	for (const auto &[source, synthetic] : {std::pair{0u, 0}, {2u, 0}, {3u, 1}, {15u, 1}}) {
		poke(kNode, 10, source << 22, 0x03C00000);
		EXPECT_EQ(board(h_)->DataIsSynthetic(), synthetic) << source;
	}
	ZTSimRequestLogClear();
	EXPECT_EQ(acq()->AfterDMAsetup(), kCIEnoErr);
	EXPECT_EQ(trace(), (tTrace{"W(5,0xFFFFFFFF,0x1000000)", "W(4,0xFFFFFFFF,0x167)",
	                           "W(35,0x4B000,0xFFFFFFFF)"}));
}

// A test-only start on raw requests, one node per row: a frame comes only after every step of
// the start, in its order, on a window the board's registers and CTAB describe.
class StartSequence : public cZTsimTest
{
protected:
	std::string boardSet() const override
	{
		std::string set =
		    "defaults registers=64 unit=4096 version=0x90921C84 setup=5 fps=100\n";
		// Ten nodes for the ten rows of the test below. A new row needs another node here, as rows
		// do not share one.
		for (int n = 0; n < 10; ++n)
			set +=
			    "video" + std::to_string(n) + " zentrel board=" + std::to_string(n) +
			    " switch=0 type=1 pci=0x4000 config=0x1000 fgbits=0x0 fg=0 master=1\n";
		return set;
	}
};

// The first row shows that the full sequence yields three frames. The others leave out or alter
// one step, or swap two, so a row with no frames points at that step.
TEST_F(StartSequence, AnyMissingStepGivesNoFrame)
{
	enum tStep { kBuffers, kWindow, kCtab, kState, kAdvise, kArm, kArmWithAbort, kCommand };
	const struct {
		const char *name;
		std::vector<tStep> steps;
		uint32_t frames;
	} cases[] = {
	    {"every step", {kBuffers, kWindow, kCtab, kState, kAdvise, kArm, kCommand}, 3},
	    {"no buffers", {kWindow, kCtab, kState, kAdvise, kArm, kCommand}, 0},
	    {"no ACPL and ALPF", {kBuffers, kCtab, kState, kAdvise, kArm, kCommand}, 0},
	    {"no CTAB", {kBuffers, kWindow, kState, kAdvise, kArm, kCommand}, 0},
	    {"no state", {kBuffers, kWindow, kCtab, kAdvise, kArm, kCommand}, 0},
	    {"no advice", {kBuffers, kWindow, kCtab, kState, kArm, kCommand}, 0},
	    {"no DMA_AUTO_START", {kBuffers, kWindow, kCtab, kState, kAdvise, kCommand}, 0},
	    {"DMA_ABORT still set",
	     {kBuffers, kWindow, kCtab, kState, kAdvise, kArmWithAbort, kCommand},
	     0},
	    {"no AQCMD", {kBuffers, kWindow, kCtab, kState, kAdvise, kArm}, 0},
	    {"advice before the state",
	     {kBuffers, kWindow, kCtab, kAdvise, kState, kArm, kCommand},
	     0},
	};
	unsigned node = 0;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const int fd = openNode(node, O_RDWR);
		ASSERT_GE(fd, 0);
		ASSERT_EQ(ZTSimSetFramePeriod(node, 0), 0);
		for (tStep step : c.steps) {
			tZTbufferSetup setup = {4, 8, 1, 64, 8, 0, 0, 0, 0};
			tZTreqTwoWords advice = {0, 0};
			// Bit 0 arms the DMA engine and bit 1 is its abort: kArm writes 1, kArmWithAbort 3.
			// The mask 3 covers both bits, so kArm also clears an abort left over.
			tZTreqRegWrite arm = {34, step == kArm ? 1u : 3u, 3};
			tZTreqRegWrite command = {3, 3, 3};
			switch (step) {
			case kBuffers:
				ASSERT_EQ(request(fd, ZT_SET_DMA_FRAME_COUNT, &setup), 0);
				break;
			case kWindow: {
				// ACPL and ALPF of the record's window.
				tZTreqRegWrite writes[] = {{10, 64, 0x1FFFF}, {18, 8, 0x1FFFF}};
				for (tZTreqRegWrite &w : writes)
					ASSERT_EQ(request(fd, ZT_REGISTER_WRITE, &w), 0);
				break;
			}
			case kCtab: {
				// Both tables under CTABHOLD.
				tZTreqRegWrite hold = {2, 0x4000, 0x4000};
				ASSERT_EQ(request(fd, ZT_REGISTER_WRITE, &hold), 0);
				uint32_t words[16] = {};
				// Offsets 0 and 256 select the two tables; 16 words go into each, and the hold bit
				// is released only after both are written.
				for (uint32_t offset : {0u, 256u}) {
					tZTreqCTAB table = {16, offset, uint64_t(uintptr_t(words))};
					ASSERT_EQ(request(fd, ZT_CTAB_WRITE, &table), 0);
				}
				tZTreqRegWrite release = {2, 0, 0x4000};
				ASSERT_EQ(request(fd, ZT_REGISTER_WRITE, &release), 0);
				break;
			}
			case kState:
				// State 4 is continuous capture, so the three frames emitted below cannot end it
				// early.
				ASSERT_EQ(transition(fd, 4, 0), 0);
				break;
			case kAdvise:
				ASSERT_EQ(request(fd, ZT_ADVISE_START_DMA, &advice), 0);
				break;
			case kArm:
			case kArmWithAbort:
				ASSERT_EQ(request(fd, ZT_REGISTER_WRITE, &arm), 0);
				break;
			case kCommand:
				ASSERT_EQ(request(fd, ZT_REGISTER_WRITE, &command), 0);
				break;
			}
		}
		// The result is not checked, because a row with a missing step may be refused here; the
		// frame counter below decides.
		ZTSimEmitFrames(node, 3);
		EXPECT_EQ(dynamic(fd).counters[kZTicEOF], c.frames);
		ZTdevice().close(fd);
		// The next row gets a fresh node, so registers, tables and state from this one cannot
		// stand in for a step it leaves out.
		++node;
	}
}

} // namespace
