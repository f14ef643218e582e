// The control channel against the simulated camera: acknowledgements, waits, packets, FIFOs,
// resets and packet sizes.
#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ZTci.h"
#include "ZTcxpCameraFixture.h"

namespace
{

using CXPchannel = cZTcxpCameraTest;

constexpr char kResetText[] =
    "cZTVFGCXP1::CXPcontrolChannelReset: 0 after wait 600000 + clearFIFOs";

// A register write through the channel's two steps, as register access makes it.
tCIRC writeAndAck(cZTtestCXP &b, tCIU32 value = 0x11223344u)
{
	if (tCIRC rc = b.CXPsendCommand(0, 1, 0x6000, value, 4))
		return rc;
	return b.CXPhandleAcknowledgement(0, 0);
}

struct tAckCase {
	tCIU32 code;
	const char *fault; // what makes the camera answer so
	uint32_t value;
	tCIRC result;
	bool reset; // the channel is reset (600 ms of the default time-out doubled)
	int hard;
	const char *text; // the error-path text, when there is one
};

// Every code the camera may answer, with what the library makes of it.
TEST_F(CXPchannel, AcknowledgementCodesDecideResultResetAndHardError)
{
	const tAckCase cases[] = {
	    {0x00, "ackCode", 0x00, kCIEnoErr, false, 0, nullptr},
	    {0x01, "ackCode", 0x01, kCIEnoErr, false, 0, nullptr},
	    {0x02, "tentative", 3, kCIEnoErr, false, 0, nullptr},
	    {0x03, "ackCode", 0x03, kCIEnoErr, true, 0, nullptr},
	    {0x04, "waitOnce", 50, kCIEnoErr, false, 0, nullptr},
	    {0x40, "ackCode", 0x40, kCIEfailureErr, false, 1,
	     "(ERR:): 0 got (0x00000040 BADaddr) (1)"},
	    {0x41, "ackCode", 0x41, kCIEfailureErr, false, 1,
	     "(ERR:): 0 got (0x00000041 BADdata) (1)"},
	    {0x42, "ackCode", 0x42, kCIEfailureErr, false, 1,
	     "(ERR:): 0 got (0x00000042 BADopCode) (1)"},
	    {0x43, "ackCode", 0x43, kCIEfailureErr, false, 1,
	     "(ERR:): 0 got (0x00000043 BADro) (1)"},
	    {0x44, "ackCode", 0x44, kCIEfailureErr, false, 1,
	     "(ERR:): 0 got (0x00000044 BADwo) (1)"},
	    {0x45, "ackCode", 0x45, kCIEfailureErr, false, 1,
	     "(ERR:): 0 got (0x00000045 BADbig) (1)"},
	    {0x46, "ackCode", 0x46, kCIEfailureErr, false, 1,
	     "(ERR:): 0 got (0x00000046 BADsz) (1)"},
	    {0x80, "ackCode", 0x80, kCIEfailureErr, true, 0,
	     "(err:): 0 got (0x00000080 BADcrc) RESET (1)"},
	    {0x12, "ackCode", 0x12, kCIEfailureErr, true, 0,
	     "(err:): 0 got (0x00000012 BAD) RESET (1)"},
	};
	for (const tAckCase &c : cases) {
		SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << c.code);
		board_->hardAckError = 0;
		fault(c.fault, c.value);
		pushes_.clear();
		const double start = now();
		EXPECT_EQ(writeAndAck(*board_), c.result);
		const double took = now() - start;
		EXPECT_EQ(board_->lastAckCode, c.code == 0x02 || c.code == 0x04 ? 0x01u : c.code);
		EXPECT_EQ(board_->hardAckError, c.hard);
		EXPECT_EQ(pushedFrom(kResetText).size(), c.reset ? 1u : 0u);
		if (c.reset) {
			EXPECT_GE(took, 0.6);
		} else {
			EXPECT_LT(took, 0.3);
		}
		if (c.text) {
			const auto p =
			    pushed(std::string("cZTVFGCXP1::CXPhandleAcknowledgement") + c.text);
			ASSERT_EQ(p.size(), 1u);
			EXPECT_EQ(p[0].type, 1u);
			EXPECT_EQ(p[0].source, 4u);
		}
		ZTSimCXPClearFaults(kNode);
	}
	EXPECT_EQ(board_->tentativeAcks, 0u) << "the last send cleared it";
}

// A hard error leaves hardAckError set, and while it is set no error resets the channel.
TEST_F(CXPchannel, AHardErrorKeepsTheNextBadCrcFromResetting)
{
	fault("ackCode", 0x40);
	EXPECT_EQ(writeAndAck(*board_), kCIEfailureErr);
	fault("ackCode", 0x80);
	pushes_.clear();
	EXPECT_EQ(writeAndAck(*board_), kCIEfailureErr);
	EXPECT_TRUE(pushedFrom(kResetText).empty());
	EXPECT_EQ(
	    pushed("cZTVFGCXP1::CXPhandleAcknowledgement(ERR:): 0 got (0x00000080 BADcrc) (1)")
	        .size(),
	    1u);
	EXPECT_EQ(board_->hardAckError, 1);
}

TEST_F(CXPchannel, OkTentativeAnswersAreWaitedOutUpToTheirBound)
{
	fault("tentative", 2);
	EXPECT_EQ(writeAndAck(*board_), kCIEnoErr);
	EXPECT_EQ(board_->tentativeAcks, 2u);
	EXPECT_EQ(board_->lastAckCode, 0x01u);

	// A thousand in a row end the wait as a success, with the error logged.
	fault("tentative", 1200);
	pushes_.clear();
	EXPECT_EQ(writeAndAck(*board_), kCIEnoErr);
	EXPECT_EQ(board_->tentativeAcks, 1000u);
	EXPECT_EQ(board_->lastAckCode, 0x02u);
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPhandleAcknowledgment(ERR:): 1000 tentAck").size(), 1u);
}

struct tSpreadCase {
	uint32_t answers, gapUs; // okTENT answers before the answer, and their spacing
	bool throughEntry;       // one CiCXPwriteReg instead of the channel's two steps
	tCIRC result;
	double atLeast, below; // seconds the call takes
	uint32_t counted;      // tentativeAcks afterwards
	const char *text;      // how the call ends, when it says so
};

// Each okTENT starts a fresh round of the control time-out, however long they go on: only
// their count ends them, never the time they take.
TEST_F(CXPchannel, OkTentativeAnswersEachStartAFreshRound)
{
	const tSpreadCase cases[] = {
	    {60, 250000, true, kCIEnoErr, 15.0, 15.1, 60, nullptr},
	    {60, 250000, false, kCIEnoErr, 15.0, 15.1, 60, nullptr},
	    // The thousandth, 999 gaps after the first, ends the wait.
	    {1200, 20000, false, kCIEnoErr, 19.98, 20.0, 1000,
	     "cZTVFGCXP1::CXPhandleAcknowledgment(ERR:): 1000 tentAck"},
	    // A gap longer than the time-out: the round after the first okTENT times out.
	    {3, 400000, false, kCIEtimeoutErr, 0.9, 0.95, 1,
	     "cZTVFGCXP1::CXPhandleAck(ERR:): 0/0 timed out after 601/0.300 RESET"},
	};
	for (const tSpreadCase &c : cases) {
		SCOPED_TRACE(testing::Message() << c.answers << " every " << c.gapUs << " us"
		                                << (c.throughEntry ? " (entry)" : ""));
		fault("tentative", c.answers, c.gapUs);
		pushes_.clear();
		const double start = now();
		EXPECT_EQ(c.throughEntry ? CiCXPwriteReg(handle_, 0, 0x6000, 0x11223344u)
		                         : writeAndAck(*board_),
		          c.result);
		const double took = now() - start;
		EXPECT_GE(took, c.atLeast);
		EXPECT_LT(took, c.below);
		EXPECT_EQ(board_->tentativeAcks, c.counted);
		EXPECT_EQ(pushedFrom(kResetText).size(), c.result ? 1u : 0u);
		if (c.text) {
			EXPECT_EQ(pushed(c.text).size(), 1u);
		}
		ZTSimCXPClearFaults(kNode);
		ZTSimAdvanceTime(20000000000ull); // what the camera still had on its way goes by
		ASSERT_EQ(board_->CXPclearTxRxFIFOs(0), kCIEnoErr);
	}
}

struct tWaitCase {
	uint32_t announcedMs;
	uint32_t answerUs; // after the okWAIT
	tCIRC result;
	double atLeast, below; // seconds the call takes
	bool capped;
};

// okWAIT replaces the 300 ms time-out for the rest of the call, capped at 10 s.
TEST_F(CXPchannel, OkWaitExtendsTheTimeoutUpToTenSeconds)
{
	const tWaitCase cases[] = {
	    {2000, 1500000, kCIEnoErr, 1.5, 1.6, false},
	    {20000, 9000000, kCIEnoErr, 9.0, 9.1, true},
	    // Not answered within the 10 s: time-out and a reset of the channel.
	    {20000, 15000000, kCIEtimeoutErr, 10.6, 10.7, true},
	};
	for (const tWaitCase &c : cases) {
		SCOPED_TRACE(c.announcedMs);
		SCOPED_TRACE(c.answerUs);
		fault("waitOnce", c.announcedMs, c.answerUs);
		pushes_.clear();
		const double start = now();
		EXPECT_EQ(writeAndAck(*board_), c.result);
		const double took = now() - start;
		EXPECT_GE(took, c.atLeast);
		EXPECT_LT(took, c.below);
		EXPECT_EQ(
		    pushed("cZTVFGCXP1::CXPhandleAcknowledgment(ERR:): 20000 wait time").size(),
		    c.capped ? 1u : 0u);
		const std::string waiting = "cZTVFGCXP1::CXPhandleAcknowledgment: WAITing up to  " +
		                            std::to_string(c.capped ? 10000 : c.announcedMs) +
		                            " mSec";
		EXPECT_EQ(pushed(waiting).size(), 1u);
		EXPECT_EQ(pushedFrom(kResetText).size(), c.result ? 1u : 0u);
		ZTSimCXPClearFaults(kNode);
		ZTSimAdvanceTime(20000000000ull); // the late answer goes by
		ASSERT_EQ(board_->CXPclearTxRxFIFOs(0), kCIEnoErr);
	}
}

struct tEndlessWaitCase {
	uint32_t announcedMs, everyUs;
	bool throughEntry; // one CiCXPreadReg instead of the channel's two steps
};

// A camera that asks to wait without end holds one call at most its deadline: the longest wait
// it may ask for (10 s) plus the control time-out (300 ms) from its first okWAIT, then the
// channel is reset (600 ms). The log line says that the deadline ended the call.
TEST_F(CXPchannel, AnEndlessOkWaitEndsInATimeoutAtItsDeadline)
{
	const tEndlessWaitCase cases[] = {
	    {2, 1000, false},
	    {100, 50000, false},
	    {100, 50000, true},
	    // Announced waits that outlast the deadline: the last round is cut short by it.
	    {20000, 4000000, false},
	};
	for (const tEndlessWaitCase &c : cases) {
		SCOPED_TRACE(testing::Message() << c.announcedMs << " ms every " << c.everyUs
		                                << " us" << (c.throughEntry ? " (entry)" : ""));
		fault("waitForever", c.announcedMs, c.everyUs, -1);
		pushes_.clear();
		const double start = now();
		tCIU32 value = 0x5A5A5A5Au;
		EXPECT_EQ(c.throughEntry ? CiCXPreadReg(handle_, 0, 0x6000, &value)
		                         : writeAndAck(*board_),
		          kCIEtimeoutErr);
		const double took = now() - start;
		EXPECT_GE(took, 10.3 + 0.6);
		EXPECT_LT(took, 10.3 + 0.6 + 0.01); // the deadline, seen within a poll
		EXPECT_EQ(value, 0x5A5A5A5Au);
		const auto ended =
		    pushedFrom("cZTVFGCXP1::CXPhandleAck(ERR:): 0/0 okWAIT deadline passed after ");
		ASSERT_EQ(ended.size(), 1u);
		EXPECT_EQ(ended[0].type, 1u);
		EXPECT_TRUE(pushedFrom("cZTVFGCXP1::CXPhandleAck(ERR:): 0/0 timed out").empty());
		EXPECT_EQ(pushedFrom(kResetText).size(), 1u);
		ZTSimCXPClearFaults(kNode);
		ZTSimAdvanceTime(20000000000ull); // what the camera still had on its way goes by
		ASSERT_EQ(board_->CXPclearTxRxFIFOs(0), kCIEnoErr);
	}
}

// A silent camera: 300 ms of polls every 500 us, then the 600 ms reset.
TEST_F(CXPchannel, NoAnswerTimesOutAndResetsTheChannel)
{
	struct tCase {
		int retry;
		int linksReset;
		const char *tag;
	} cases[] = {{0, 0, "ERR:"}, {2, 0, "Err:"}, {0, 1, "noLink"}};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.tag);
		cZTtestCXP *b = c.retry ? openSecond("2") : board_;
		ASSERT_NE(b, nullptr);
		b->linksReset = c.linksReset;
		fault("noAnswer", 0);
		pushes_.clear();
		const double start = now();
		EXPECT_EQ(writeAndAck(*b), kCIEtimeoutErr);
		const double took = now() - start;
		EXPECT_GE(took, 0.9);
		EXPECT_LT(took, 0.95);
		// 601 polls: one at the start and one after each 500 us until 300 ms have passed.
		const auto timeout = pushed(std::string("cZTVFGCXP1::CXPhandleAck(") + c.tag +
		                            "): 0/0 timed out after 601/0.300 RESET");
		ASSERT_EQ(timeout.size(), 1u);
		EXPECT_EQ(timeout[0].type, 1u);
		EXPECT_EQ(pushedFrom(kResetText).size(), 1u);
		if (b != board_)
			close(b);
	}
}

TEST_F(CXPchannel, TheReceiveCountMustBeTheExpectedOne)
{
	// A write is answered by its code word alone.
	ASSERT_EQ(board_->CXPsendCommand(0, 1, 0x6000, 1, 4), kCIEnoErr);
	EXPECT_EQ(board_->CXPhandleAcknowledgement(0, 1), kCIEnoErr);
	ASSERT_EQ(board_->CXPsendCommand(0, 1, 0x6000, 1, 4), kCIEnoErr);
	pushes_.clear();
	EXPECT_EQ(board_->CXPhandleAcknowledgement(0, 2), kCIEfailureErr);
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPhandleAcknowledgement(ERR:): 1 rcvCount not 2 (0 got "
	                 "0x00000001 okFwr)")
	              .size(),
	          1u);
}

struct tPacketCase {
	bool version2, write;
	uint32_t words;
};

// What the camera decodes of each command form: words, tag, command, size, address, CRC.
TEST_F(CXPchannel, CommandPacketsAsTheCameraDecodesThem)
{
	const tPacketCase cases[] = {
	    {false, false, 3}, {false, true, 4}, {true, false, 4}, {true, true, 5}};
	for (const tPacketCase &c : cases) {
		SCOPED_TRACE(testing::Message() << c.version2 << c.write);
		useVersion2(c.version2);
		board_->nextTag = 255;
		ZTSimCXPPacketLogClear(kNode);
		for (int k = 0; k < 2; ++k) {
			ASSERT_EQ(board_->CXPsendCommand(0, c.write, 0x6004, 0xA5A5A5A5u, 4),
			          kCIEnoErr);
			ASSERT_EQ(board_->CXPhandleAcknowledgement(0, 0), kCIEnoErr);
			ASSERT_EQ(board_->CXPemptyRcvFIFO(0), kCIEnoErr);
		}
		const auto p = packets();
		ASSERT_EQ(p.size(), 2u);
		for (int k = 0; k < 2; ++k) {
			EXPECT_EQ(p[k].words, c.words);
			EXPECT_EQ(p[k].command, c.write ? 1u : 0u);
			EXPECT_EQ(p[k].size, 4u);
			EXPECT_EQ(p[k].address, 0x6004u);
			EXPECT_EQ(p[k].crcOk, 1u);
			EXPECT_EQ(p[k].answer, c.write ? 1 : 0);
		}
		// After tag 255 comes tag 0; without a tag word the counter stays.
		EXPECT_EQ(p[0].tag, c.version2 ? 255 : -1);
		EXPECT_EQ(p[1].tag, c.version2 ? 0 : -1);
		EXPECT_EQ(board_->nextTag, c.version2 ? 1u : 255u);
		if (c.version2) {
			EXPECT_EQ(board_->lastTagSent, 0u);
			EXPECT_EQ(p[0].raw[0], 0xFFFFFFFFu);
		}
		if (c.write) {
			EXPECT_EQ(p[0].raw[c.version2 ? 3 : 2], 0xA5A5A5A5u);
		}
	}
}

// Under 2.0 an answer whose tag is not that of the command sent last is another command's: it
// is never taken for this one's, and the channel is reset.
TEST_F(CXPchannel, AnAnswerWithAnotherTagIsNotTaken)
{
	useVersion2(true);
	board_->nextTag = 7;
	ASSERT_EQ(board_->CXPsendCommand(0, 0, 0x6004, 0, 4), kCIEnoErr);
	EXPECT_EQ(board_->lastTagSent, 0x07070707u);
	board_->lastTagSent = 0x06060606u; // as if a later command of another caller were awaited
	pushes_.clear();
	EXPECT_EQ(board_->CXPhandleAcknowledgement(0, 0), kCIEfailureErr);
	EXPECT_EQ(board_->lastTagReceived, 0x07070707u);
	EXPECT_EQ(pushedFrom(kResetText).size(), 1u);
	tCIU32 value = 0;
	EXPECT_EQ(board_->CXPreadReg(0, 0, &value), kCIEnoErr) << "the next access is clean";
	EXPECT_EQ(value, 0xC0A79AE5u);
}

// The known CRC of a read of address 0 in both versions (tag 0 under 2.0).
TEST_F(CXPchannel, CommandCrcsHaveTheKnownValues)
{
	for (bool v2 : {false, true}) {
		useVersion2(v2);
		board_->nextTag = 0;
		ZTSimCXPPacketLogClear(kNode);
		ASSERT_EQ(board_->CXPsendCommand(0, 0, 0, 0, 4), kCIEnoErr);
		const auto p = packets();
		ASSERT_EQ(p.size(), 1u);
		EXPECT_EQ(p[0].crcReceived, v2 ? 0x509FAA71u : 0x56865D6Fu);
		EXPECT_EQ(p[0].crcOk, 1u);
		ASSERT_EQ(board_->CXPclearTxRxFIFOs(0), kCIEnoErr);
	}
}

// A bit flipped on the way: the camera answers BADcrc and the library resets the channel.
TEST_F(CXPchannel, ACorruptedCommandIsAnsweredBadCrcAndResets)
{
	fault("corruptCommand", 32 + 5); // word 1 (the address), bit 5
	pushes_.clear();
	EXPECT_EQ(writeAndAck(*board_), kCIEfailureErr);
	const auto p = packets();
	ASSERT_EQ(p.size(), 1u);
	EXPECT_EQ(p[0].crcOk, 0u);
	EXPECT_EQ(p[0].answer, 0x80);
	EXPECT_EQ(pushedFrom(kResetText).size(), 1u);
	EXPECT_EQ(board_->hardAckError, 0);
}

// The send count off by one: resent within the budget, refused past it.
TEST_F(CXPchannel, ASendCountMismatchIsResentWithinTheBudget)
{
	struct tCase {
		const char *retry;
		int faults;
		tCIRC result;
		unsigned attempts, resends;
	} cases[] = {
	    {nullptr, 1, kCIEfailureErr, 1, 0},
	    {"2", 2, kCIEnoErr, 3, 2},
	    {"2", 3, kCIEfailureErr, 3, 2},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.faults);
		cZTtestCXP *b = openSecond(c.retry);
		ASSERT_NE(b, nullptr);
		useVersion2(true);
		b->nextTag = 10;
		fault("sendCountOff", 1, 0, c.faults);
		ZTSimCXPPacketLogClear(kNode);
		pushes_.clear();
		EXPECT_EQ(b->CXPsendCommand(0, 0, 0x6000, 0, 4), c.result);
		// Every attempt takes a new tag; only a matching one is sent.
		EXPECT_EQ(b->nextTag, 10 + c.attempts);
		const auto p = packets();
		ASSERT_EQ(p.size(), c.result ? 0u : 1u);
		if (!c.result) {
			EXPECT_EQ(p[0].tag, int(10 + c.attempts - 1));
		}
		EXPECT_EQ(pushedFrom("cZTVFGCXP1::CXPsendCommand(err:): 5 not 4 (0/4) (").size(),
		          c.resends);
		EXPECT_EQ(pushed("cZTVFGCXP1::CXPsendCommand(ERR:): 5 not 4 (0/4)").size(),
		          c.result ? 1u : 0u);
		ZTSimCXPClearFaults(kNode);
		ASSERT_EQ(b->CXPclearTxRxFIFOs(0), kCIEnoErr);
		close(b);
	}
}

// A mapped link outside 0 to 3 (255 under naked I/O, or no master known) reaches no register.
TEST_F(CXPchannel, EveryOperationRefusesALinkItCannotUse)
{
	tCIU32 value = 0, count = 0;
	tCIU8 bytes[8] = {};
	struct tCase {
		const char *signature;
		std::function<tCIRC(tCIU32)> call;
	} cases[] = {
	    {"tCIRC cZTVFGCXP1::CXPsendCommand(tCIU32, int, tCIU32, tCIU32, tCIU32)",
	     [&](tCIU32 l) { return board_->CXPsendCommand(l, 0, 0, 0, 4); }},
	    {"tCIRC cZTVFGCXP1::CXPhandleAcknowledgement(tCIU32, int)",
	     [&](tCIU32 l) { return board_->CXPhandleAcknowledgement(l, 0); }},
	    {"tCIRC cZTVFGCXP1::CXPemptyRcvFIFO(tCIU32)",
	     [&](tCIU32 l) { return board_->CXPemptyRcvFIFO(l); }},
	    {"tCIRC cZTVFGCXP1::CXPclearTxRxFIFOs(tCIU32)",
	     [&](tCIU32 l) { return board_->CXPclearTxRxFIFOs(l); }},
	    {"void cZTVFGCXP1::CXPcontrolChannelReset(tCIU32)",
	     [&](tCIU32 l) {
		     board_->CXPcontrolChannelReset(l);
		     return kCIErangeErr;
	     }},
	    {"tCIRC cZTVFGCXP1::CXPforceReg(tCIU32, tCIU32, tCIU32)",
	     [&](tCIU32 l) { return board_->CXPforceReg(l, 0x6000, 1); }},
	    {"tCIRC cZTVFGCXP1::CXPgetSizes(tCIU32)",
	     [&](tCIU32 l) { return board_->CXPgetSizes(l); }},
	    {"virtual tCIRC cZTVFGCXP1::CXPwriteReg(tCIU32, tCIU32, tCIU32)",
	     [&](tCIU32 l) { return board_->CXPwriteReg(l, 0x6000, 1); }},
	    {"virtual tCIRC cZTVFGCXP1::CXPreadReg(tCIU32, tCIU32, tCIU32*)",
	     [&](tCIU32 l) { return board_->CXPreadReg(l, 0x6000, &value); }},
	    {"virtual tCIRC cZTVFGCXP1::CXPwriteData(tCIU32, tCIU32, tCIU8*, tCIU32)",
	     [&](tCIU32 l) { return board_->CXPwriteData(l, 0x6000, bytes, 8); }},
	    {"virtual tCIRC cZTVFGCXP1::CXPreadData(tCIU32, tCIU32, tCIU8*, tCIU32, tCIU32*)",
	     [&](tCIU32 l) { return board_->CXPreadData(l, 0x6000, bytes, 8, &count); }},
	};
	for (int naked : {0, 1}) {
		board_->nakedIO = naked;
		// Without naked I/O the link is refused as an argument; with it, 255 maps to
		// itself.
		const tCIU32 link = naked ? 255 : 4;
		for (const tCase &c : cases) {
			SCOPED_TRACE(c.signature);
			ZTSimRequestLogClear();
			pushes_.clear();
			EXPECT_EQ(c.call(link), kCIErangeErr);
			EXPECT_EQ(pushed(std::string(c.signature) + "(ERR:): BAD link " +
			                 std::to_string(link))
			              .size(),
			          1u);
			EXPECT_EQ(ZTSimRequestLogCount(), 0);
		}
	}
	EXPECT_TRUE(packets().empty());
}

// The drain takes up to the FIFO's depth whatever its trace holds, and reports what is left.
TEST_F(CXPchannel, TheDrainGoesOnPastItsTraceUpToTheFifoDepth)
{
	setenv("ZENTREL_DEBUG_PRIVATE", "0x10", 1);
	cZTtestCXP *b = open(kHollisSlaveNode);
	unsetenv("ZENTREL_DEBUG_PRIVATE");
	ASSERT_NE(b, nullptr);
	// A 2400-byte answer: code, size, 600 data words and the CRC.
	ASSERT_EQ(ZTSimCXPPokeRegister(kNode, 0, 0x400C, 4096), 0);
	ASSERT_EQ(b->CXPsendCommand(0, 0, 0x6000, 0, 2400), kCIEnoErr);
	ZTSimAdvanceTime(1000000);
	pushes_.clear();
	EXPECT_EQ(b->CXPemptyRcvFIFO(0), kCIEnoErr);
	EXPECT_EQ(b->rcvFifoWords, 1024u) << "a size field of 0 is 1024 words";
	EXPECT_EQ(b->droppedWords[0], 603u);
	const auto trace = pushedFrom("(VERB): cZTVFGCXP1::CXPemptyRcvFIFO: 0 dumps up to 1024/");
	ASSERT_EQ(trace.size(), 1u);
	EXPECT_EQ(trace[0].text.size(), std::string("(VERB): ").size() + 512 + 3);
	EXPECT_EQ(trace[0].text.substr(trace[0].text.size() - 3), "...");

	// A count that never falls: the drain stops at the depth and says so.
	ZTSimCXPInjectFault(kNode, 0, "rcvCountStuck", 5, 0, -1);
	pushes_.clear();
	EXPECT_EQ(b->CXPemptyRcvFIFO(0), kCIEfailureErr);
	EXPECT_EQ(b->droppedWords[0], 603u + 1024u);
	EXPECT_EQ(pushedFrom("cZTVFGCXP1::CXPemptyRcvFIFO(ERR:): 0 dumped 1024/1024 (").size(), 1u);
	ZTSimCXPClearFaults(kNode);
}

TEST_F(CXPchannel, ClearingAllFifosFollowsTheLinkListOrder)
{
	struct tCase {
		tCIU32 count;
		tCIRC result;
		std::vector<uint32_t> cleared; // receive-FIFO registers written, in order
	} cases[] = {
	    {4, kCIEnoErr, {110 + 64, 110 + 96, 110 + 32, 110}},
	    {2, kCIEnoErr, {110 + 32, 110}},
	    {1, kCIEnoErr, {110}},
	    {3, kCIErangeErr, {}},
	    {0, kCIErangeErr, {}},
	};
	tCIU32 *linkList = board_->CXPgetLinkList();
	for (tCIU32 k = 0; k < 4; ++k)
		linkList[k] = k; // as the bring-up leaves it
	board_->directLinks = 1; // and its per-link accesses, links as named
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.count);
		ZTSimRequestLogClear();
		pushes_.clear();
		const double start = now();
		EXPECT_EQ(board_->CXPclearAllTxRxFIFOs(c.count), c.result);
		std::vector<uint32_t> cleared;
		for (const tZTsimRequestEntry &e : ZTsimRequestsOf(ZT_REGISTER_WRITE)) {
			tZTreqRegWrite w;
			std::memcpy(&w, e.in, sizeof w);
			if ((w.reg - 110) % 32 == 0 && w.mask == 1)
				cleared.push_back(w.reg);
		}
		EXPECT_EQ(cleared, c.cleared);
		if (c.result) {
			EXPECT_EQ(pushed("cZTVFGCXP1::CXPclearAllTxRxFIFOs(ERR:): " +
			                 std::to_string(c.count) + " count?")
			              .size(),
			          1u);
		} else {
			EXPECT_GE(now() - start, 0.1);
		}
	}
}

TEST_F(CXPchannel, AForcedWriteIsSentAndNotAwaited)
{
	fault("noAnswer", 0);
	const double start = now();
	EXPECT_EQ(board_->CXPforceReg(0, 0x6000, 0x12345678u), kCIEnoErr);
	EXPECT_GE(now() - start, 0.3);
	const auto p = packets();
	ASSERT_EQ(p.size(), 1u);
	EXPECT_EQ(p[0].command, 1u);
	EXPECT_EQ(p[0].address, 0x6000u);
	EXPECT_EQ(p[0].raw[2], 0x12345678u);
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPforceReg: forcing 0 to 0x00006000/0x12345678").size(), 1u);
}

// A list in descriptor slot 1 (the board configuration) with one text item.
void storeConfig(cZTtestCXP &b, const char *key, const char *text)
{
	tCItypedData *list = nullptr;
	ASSERT_EQ(b.AddTDP(&list, kCItdpStrz, 0, key, text), kCIEnoErr);
	ASSERT_EQ(b.TDPtoDriver(list, 1, 0), kCIEnoErr);
	cZTVFG::FreeTDP(list);
	b.cfgList = b.camList = nullptr;
}

struct tSizeCase {
	uint32_t device;              // the camera's ControlPacketDataSize
	int32_t setting;              // from the camera file, -1 none
	uint32_t sendWords, rcvWords; // FIFO size fields
	tCIRC result;
	uint32_t size, write, read, sendBytes, rcvBytes;
	const char *text;
};

TEST_F(CXPchannel, PacketSizesComeFromTheCameraAndTheFifos)
{
	const tSizeCase cases[] = {
	    {64, -1, 0, 0, kCIEnoErr, 32, 32, 32, 4096, 4096, nullptr},
	    {18, -1, 0, 0, kCIEnoErr, 8, 8, 8, 4096, 4096, nullptr},
	    {17, -1, 0, 0, kCIEnoErr, 8, 8, 8, 4096, 4096, nullptr},
	    {16, -1, 0, 0, kCIEnoErr, 16, 16, 16, 4096, 4096, nullptr},
	    {4, -1, 0, 0, kCIEnoErr, 4, 4, 4, 4096, 4096, nullptr},
	    // Such a camera cannot even answer the read of its size.
	    {2, -1, 0, 0, kCIEfailureErr, 0, 0, 0, 0, 0,
	     "cZTVFGCXP1::CXPgetSizes: cannot get ControlPacketDataSize"},
	    {512, 2, 0, 0, kCIEfailureErr, 0, 0, 0, 0, 0,
	     "cZTVFGCXP1::CXPgetSizes(ERR:): 0 ControlPacketDataSize is 0"},
	    {512, 7, 0, 0, kCIEnoErr, 4, 4, 4, 4096, 4096, nullptr},
	    // Room for the packet's own words is kept in each FIFO.
	    {512, -1, 64, 0, kCIEnoErr, 256, 240, 256, 256, 4096, nullptr},
	    {512, -1, 1024, 32, kCIEnoErr, 256, 256, 112, 4096, 128, nullptr},
	    {8192, -1, 0, 0, kCIEnoErr, 4096, 4080, 4080, 4096, 4096, nullptr},
	};
	for (const tSizeCase &c : cases) {
		SCOPED_TRACE(testing::Message() << c.device << " " << c.setting << " "
		                                << c.sendWords << "/" << c.rcvWords);
		cZTtestCXP *b = open(kHollisSlaveNode);
		ASSERT_NE(b, nullptr);
		b->nakedIO = 1; // VFG 1 finds no master of its own
		b->controlPacketSizeSetting = c.setting;
		ASSERT_EQ(ZTSimCXPPokeRegister(kNode, 0, 0x400C, c.device), 0);
		ASSERT_EQ(ZTSimCXPSetFifoSizes(kNode, 0, c.sendWords, c.rcvWords), 0);
		pushes_.clear();
		EXPECT_EQ(b->CXPgetSizes(0), c.result);
		EXPECT_EQ(b->linkControlPacketSize[0], c.size);
		EXPECT_EQ(b->writePayloadMax[0], c.write);
		EXPECT_EQ(b->readPayloadMax[0], c.read);
		EXPECT_EQ(b->sendFifoBytes[0], c.sendBytes);
		EXPECT_EQ(b->rcvFifoBytes[0], c.rcvBytes);
		if (c.text) {
			EXPECT_EQ(pushed(c.text).size(), 1u);
		}
		close(b);
	}
}

TEST_F(CXPchannel, PacketSizeSettingsComeBeforeTheCamerasOwn)
{
	struct tCase {
		int32_t setting;
		const char *config; // ControlPacketDataSize in the board configuration
		uint32_t size;
		const char *text;
		bool askedCamera;
	} cases[] = {
	    {200, "100", 200, "cZTVFGCXP1::CXPgetSizes: acknowledge camf 0 ctl pkt sz 200", false},
	    {-1, "100", 100, "cZTVFGCXP1::CXPgetSizes: acknowledge cfg 100 ctl pkt sz", false},
	    {-1, "abc", 256,
	     "cZTVFGCXP1::CXPgetSizes(ERR:): 'ControlPacketDataSize'/'abc' is invalid", true},
	    {-1, nullptr, 256, nullptr, true},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.size);
		cZTtestCXP *b = open(kHollisSlaveNode);
		ASSERT_NE(b, nullptr);
		b->nakedIO = 1; // VFG 1 finds no master of its own
		if (c.config)
			storeConfig(*b, "ControlPacketDataSize", c.config);
		b->controlPacketSizeSetting = c.setting;
		ZTSimCXPPacketLogClear(kNode);
		pushes_.clear();
		ASSERT_EQ(b->CXPgetSizes(0), kCIEnoErr);
		EXPECT_EQ(b->linkControlPacketSize[0], c.size);
		if (c.text) {
			EXPECT_EQ(pushed(c.text).size(), 1u);
		}
		bool asked = false;
		for (const tZTsimCXPPacket &p : packets())
			asked |= p.address == 0x400C;
		EXPECT_EQ(asked, c.askedCamera);
		close(b);
	}
}

// The stream packet size goes to the camera once per pending flag.
TEST_F(CXPchannel, TheStreamPacketSizeIsWrittenOncePerPendingFlag)
{
	storeConfig(*board_, "StreamPacketDataSize", "4096");
	auto streamWrites = [&] {
		int n = 0;
		for (const tZTsimCXPPacket &p : packets())
			n += p.command == 1 && p.address == 0x4010;
		return n;
	};
	ASSERT_EQ(board_->CXPgetSizes(0), kCIEnoErr);
	EXPECT_EQ(board_->streamPacketSize, 4096u);
	EXPECT_EQ(board_->streamSizePending, 0);
	EXPECT_EQ(
	    pushed("cZTVFGCXP1::CXPgetSizes: 0 rewr StreamPacketDataSize 4096 from 2048").size(),
	    1u);
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPgetSizes: 0 has 256 for wr, 256 for rd, 4096 strm").size(),
	          1u);
	tCIU32 stream = 0;
	ASSERT_EQ(ZTSimCXPPeekRegister(kNode, 0, 0x4010, &stream), 0);
	EXPECT_EQ(stream, 4096u);
	EXPECT_EQ(streamWrites(), 1);
	ASSERT_EQ(board_->CXPgetSizes(0), kCIEnoErr);
	EXPECT_EQ(streamWrites(), 1) << "sizes known, nothing pending";
	board_->streamSizePending = 1;
	ASSERT_EQ(board_->CXPgetSizes(0), kCIEnoErr);
	EXPECT_EQ(streamWrites(), 2);
	// Without the usual initialisation the camera keeps its own.
	board_->streamSizePending = 1;
	board_->usualInit = 0;
	ASSERT_EQ(board_->CXPgetSizes(0), kCIEnoErr);
	EXPECT_EQ(streamWrites(), 2);
	EXPECT_EQ(board_->streamSizePending, 0);
}

// Every step that touches a host link's channel (its FIFOs, a command, an answer, the link's
// framing) waits while another open of the board is in the middle of a transaction: the
// holder's answer, in the receive FIFO, stays whole for it to read, no command goes meanwhile,
// and the step goes on once the channel is given. (The version switch: test_cxp_version.)
TEST_F(CXPchannel, EveryStepOnTheChannelWaitsForAnotherOpensTransaction)
{
	cZTtestCXP *holder = open(kNode);
	ASSERT_NE(holder, nullptr);
	ASSERT_EQ(holder->CXPgetMasterLink(kCiCXPuseMasterLink), 0u);
	tCIU32 value = 0, count = 0;
	tCIU8 bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	struct tCase {
		const char *step;
		std::function<tCIRC()> call;
	} cases[] = {
	    {"CXPreadReg", [&] { return board_->CXPreadReg(0, 0x6000, &value); }},
	    {"CXPwriteReg", [&] { return board_->CXPwriteReg(0, 0x6000, 5); }},
	    {"CXPreadData", [&] { return board_->CXPreadData(0, 0x6000, bytes, 8, &count); }},
	    {"CXPwriteData", [&] { return board_->CXPwriteData(0, 0x6000, bytes, 8); }},
	    {"CXPemptyRcvFIFO", [&] { return board_->CXPemptyRcvFIFO(0); }},
	    {"CXPclearTxRxFIFOs", [&] { return board_->CXPclearTxRxFIFOs(0); }},
	    {"CXPclearAllTxRxFIFOs", [&] { return board_->CXPclearAllTxRxFIFOs(1); }},
	    {"CXPcontrolChannelReset",
	     [&] {
		     board_->CXPcontrolChannelReset(0);
		     return kCIEnoErr;
	     }},
	    {"CXPforceReg", [&] { return board_->CXPforceReg(0, 0x6000, 1); }},
	    {"CXPreadRegUntilGood", [&] { return board_->CXPreadRegUntilGood(0, 0, 1000, &value); }},
	    {"SetLinkVersion", [&] { return board_->SetLinkVersion("test", 0, 0x10001u); }},
	    {"ResetLinks", [&] { return board_->ResetLinks(1); }},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.step);
		// The holder's read of Standard: its answer in the FIFO, the code word taken.
		ASSERT_EQ(holder->TakeChannel(0), kCIEnoErr);
		ASSERT_EQ(holder->CXPsendCommand(0, 0, 0x0, 0, 4), kCIEnoErr);
		ASSERT_EQ(holder->CXPhandleAcknowledgement(0, 0), kCIEnoErr);
		ASSERT_EQ(ZTSimRequestLogClear(), 0);
		ASSERT_EQ(ZTSimCXPPacketLogClear(kNode), 0);
		std::atomic<tCIRC> rc{-1};
		std::thread step([&] { rc = c.call(); });
		EXPECT_TRUE(aTakeWaits());
		tCIU32 size = 0, data = 0;
		EXPECT_EQ(holder->LinkPeek("test", 0, kCXPlfRcvData, &size), kCIEnoErr);
		EXPECT_EQ(holder->LinkPeek("test", 0, kCXPlfRcvData, &data), kCIEnoErr);
		EXPECT_EQ(size, 4u);
		EXPECT_EQ(data, 0xC0A79AE5u);
		EXPECT_TRUE(packets().empty()) << "a command went meanwhile";
		EXPECT_EQ(holder->CXPemptyRcvFIFO(0), kCIEnoErr);
		holder->GiveChannel(0);
		step.join();
		EXPECT_EQ(rc.load(), kCIEnoErr);
	}
}

// An operation on host link 0's channel through descriptor `fd`: 0 or the errno.
int channelOp(int fd, uint32_t operation, uint32_t flags = 0)
{
	tZTreqChannelLock r{0, operation, 20000, 300, flags, 0};
	errno = 0;
	return ZTdevice().ioctl(fd, ZT_CHANNEL_LOCK, &r) == 0 ? 0 : errno;
}

// Another open's take of host link 0's channel, in a thread: its answer, -1 until it came.
struct tRawTake {
	int fd = -1;
	std::atomic<int> result{-1};
	std::thread taker;
	void start(int descriptor)
	{
		fd = descriptor;
		taker = std::thread([this] { result = channelOp(fd, kZTchannelTake); });
	}
	~tRawTake()
	{
		if (taker.joinable())
			taker.join();
		if (fd >= 0)
			ZTdevice().close(fd);
	}
};

// A take that timed out leaves the handle's channel guarded: the next access takes it again,
// so it waits while another open holds the channel instead of going past it.
TEST_F(CXPchannel, ATimedOutTakeLeavesTheChannelGuarded)
{
	tCIU32 value = 0;
	ASSERT_EQ(ZTSimFailRequest(kNode, ZT_CHANNEL_LOCK, ETIMEDOUT, 1), 0);
	EXPECT_EQ(CiCXPreadReg(handle_, 0, 0, &value), kCIEtimeoutErr);
	EXPECT_EQ(board_->channelDepth[0], 0);
	cZTtestCXP *holder = open(kNode);
	ASSERT_NE(holder, nullptr);
	ASSERT_EQ(holder->TakeChannel(0), kCIEnoErr);
	ASSERT_EQ(ZTSimRequestLogClear(), 0);
	ASSERT_EQ(ZTSimCXPPacketLogClear(kNode), 0);
	std::atomic<tCIRC> rc{-1};
	std::thread reader([&] { rc = CiCXPreadReg(handle_, 0, 0, &value); });
	EXPECT_TRUE(aTakeWaits());
	EXPECT_TRUE(packets().empty());
	holder->GiveChannel(0);
	reader.join();
	EXPECT_EQ(rc.load(), kCIEnoErr);
	EXPECT_EQ(value, 0xC0A79AE5u);
}

// Takes nested inside a transaction (its FIFO clears, a reset) share the outer one while another
// open waits in line: the transaction goes through, the driver sees one take and one give of
// the handle, and the waiter has the channel next.
TEST_F(CXPchannel, NestedTakesShareTheOuterOneWhileAnotherOpenWaits)
{
	ASSERT_EQ(board_->TakeChannel(0), kCIEnoErr);
	tRawTake waiter;
	ASSERT_EQ(ZTSimRequestLogClear(), 0);
	waiter.start(openNode(kNode, O_RDWR));
	ASSERT_TRUE(aTakeWaits());
	tCIU32 value = 0;
	EXPECT_EQ(board_->CXPreadReg(0, 0, &value), kCIEnoErr);
	EXPECT_EQ(value, 0xC0A79AE5u);
	EXPECT_EQ(board_->CXPclearTxRxFIFOs(0), kCIEnoErr);
	board_->CXPcontrolChannelReset(0);
	EXPECT_EQ(waiter.result.load(), -1) << "the waiter took the channel inside the transaction";
	board_->GiveChannel(0);
	waiter.taker.join();
	EXPECT_EQ(waiter.result.load(), 0);
	int takes = 0, gives = 0;
	for (const tZTsimRequestEntry &e : ZTsimRequestsOf(ZT_CHANNEL_LOCK)) {
		if (e.fd == waiter.fd)
			continue;
		tZTreqChannelLock r{};
		std::memcpy(&r, e.in, sizeof r);
		EXPECT_EQ(e.error, 0);
		takes += r.operation == kZTchannelTake;
		gives += r.operation == kZTchannelGive;
	}
	EXPECT_EQ(takes, 0) << "the outer take came before the log was cleared";
	EXPECT_EQ(gives, 1);
	EXPECT_EQ(channelOp(waiter.fd, kZTchannelGive, kZTchannelFinished), 0);
	EXPECT_EQ(CiCXPreadReg(handle_, 0, 0, &value), kCIEnoErr) << "the channel is free";
}

} // namespace
