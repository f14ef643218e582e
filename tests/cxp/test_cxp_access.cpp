// Camera register and memory access against the simulated camera: replies, retries, blocks in
// chunks, the bootstrap pointers and the device description file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ZTci.h"
#include "ZTcxpCameraFixture.h"

namespace
{

using CXPaccess = cZTcxpCameraTest;

constexpr tCIU32 kMagic = 0xC0A79AE5u;
constexpr tCIU32 kVendor = 0x6000;
constexpr char kResetText[] =
    "cZTVFGCXP1::CXPcontrolChannelReset: 0 after wait 600000 + clearFIFOs";

// The camera's CRC of a read answer, stepped word by word.
tCIU32 crcOf(const std::vector<tCIU32> &words)
{
	tCIU32 crc = 0xFFFFFFFFu;
	for (tCIU32 w : words)
		crc = cZTVFGCXP1::CXPCRCstep(crc, w);
	return crc;
}

std::vector<tCIU8> patternBytes(size_t n, unsigned seed)
{
	std::vector<tCIU8> out(n);
	for (size_t k = 0; k < n; ++k)
		out[k] = tCIU8((k * 131u + seed * 17u + (k >> 8)) & 0xFFu);
	return out;
}

std::vector<tCIU8> cameraBytes(tCIU32 address, size_t n)
{
	std::vector<tCIU8> out(n);
	EXPECT_EQ(ZTSimCXPPeek(cZTcxpCameraTest::kNode, 0, address, out.data(), tCIU32(n)), 0);
	return out;
}

TEST_F(CXPaccess, ReadingStandardGivesTheMagicAndTheRepliesCrc)
{
	for (bool v2 : {false, true}) {
		SCOPED_TRACE(v2 ? "2.0" : "1.1");
		useVersion2(v2);
		board_->nextTag = 9;
		ZTSimCXPPacketLogClear(kNode);
		pushes_.clear();
		tCIU32 v = 0;
		ASSERT_EQ(CiCXPreadReg(handle_, 0, 0, &v), kCIEnoErr);
		EXPECT_EQ(v, kMagic);
		const auto p = packets();
		ASSERT_EQ(p.size(), 1u);
		const tCIU32 crc = v2 ? crcOf({0x09090909u, 0, 4, kMagic}) : 0xD44E1E80u;
		EXPECT_EQ(p[0].replyCrc, crc);
		char text[160];
		std::snprintf(
		    text, sizeof text,
		    "cZTVFGCXP1::CXPreadReg: read 0 from 0x00000000 gave 0xC0A79AE5 (magic) "
		    "(rd 0) 0x00000003/0x%08X on 6",
		    crc);
		EXPECT_EQ(pushed(text).size(), 1u);
		EXPECT_EQ(board_->readRetries[0], 0);
		EXPECT_EQ(board_->nakedIO, 0) << "the interface puts naked I/O back";
	}
	// Elsewhere the message shows the received and the computed CRC.
	useVersion2(false);
	ASSERT_EQ(ZTSimCXPPokeRegister(kNode, 0, kVendor, 0x01020304u), 0);
	tCIU32 v = 0;
	pushes_.clear();
	ASSERT_EQ(CiCXPreadReg(handle_, 0, kVendor, &v), kCIEnoErr);
	EXPECT_EQ(v, 0x01020304u);
	const tCIU32 crc = crcOf({0, 4, 0x01020304u});
	char text[160];
	std::snprintf(text, sizeof text,
	              "cZTVFGCXP1::CXPreadReg: read 0 from 0x00006000 gave 0x01020304 (rd 0) "
	              "3/0x%08X/0x%08X",
	              crc, crc);
	EXPECT_EQ(pushed(text).size(), 1u);
}

// A register value that is not the magic is read and reported as such.
TEST_F(CXPaccess, AReadOfAddressZeroWithoutTheMagicSaysSo)
{
	ASSERT_EQ(ZTSimCXPPokeRegister(kNode, 0, 0, 0x12345678u), 0);
	tCIU32 v = 0;
	ASSERT_EQ(CiCXPreadReg(handle_, 0, 0, &v), kCIEnoErr);
	EXPECT_EQ(v, 0x12345678u);
	EXPECT_EQ(pushedFrom("cZTVFGCXP1::CXPreadReg: read 0 from 0x00000000 gave 0x12345678 (NOT "
	                     "MAGIC) (rd 0) 0x00000003/")
	              .size(),
	          1u);
}

struct tMalformedCase {
	const char *fault;
	uint32_t value;
	const char *text;
	bool error; // logged as an error
};

// A reply without its size, with a wrong size, or shorter than its size word says (no data
// word, or one word of data and CRC missing): reset, failure, and the caller's value untouched,
// never the CRC word taken for the value.
TEST_F(CXPaccess, MalformedReadRepliesResetAndFail)
{
	const tMalformedCase cases[] = {
	    {"ackCode", 0, "cZTVFGCXP1::CXPreadReg(ERR:): got 0 rcv bytes from 0/0x00006000",
	     false},
	    {"replySize", 8, "cZTVFGCXP1::CXPreadReg(ERR:): got 8 size, not 4", true},
	    {"cutReply", 2,
	     "cZTVFGCXP1::CXPreadReg(ERR:): got 0 rcv bytes from 0/0x00006000 (expecting data)",
	     true},
	    {"fewerData", 1,
	     "cZTVFGCXP1::CXPreadReg(ERR:): got 1 rcv bytes from 0/0x00006000 (expecting data)",
	     true},
	    {"cutReply", 3,
	     "cZTVFGCXP1::CXPreadReg(ERR:): got 1 rcv bytes from 0/0x00006000 (expecting data)",
	     true},
	};
	for (const tMalformedCase &c : cases) {
		SCOPED_TRACE(c.fault);
		fault(c.fault, c.value);
		pushes_.clear();
		tCIU32 v = 0x5A5A5A5Au;
		EXPECT_EQ(CiCXPreadReg(handle_, 0, kVendor, &v), kCIEfailureErr);
		EXPECT_EQ(v, 0x5A5A5A5Au);
		const auto p = pushed(c.text);
		ASSERT_EQ(p.size(), 1u);
		EXPECT_EQ(p[0].type, c.error ? 8u : 1u);
		EXPECT_EQ(pushedFrom(kResetText).size(), 1u);
		EXPECT_EQ(board_->readRetries[0], 0);
		EXPECT_EQ(board_->hardAckError, 0);
		ZTSimCXPClearFaults(kNode);
	}
}

// Every camera access needs write access, reads included: refused before any traffic.
TEST_F(CXPaccess, AReadOnlyOpenReachesNoCamera)
{
	cZTtestCXP *b = openSecond(nullptr, 0);
	ASSERT_NE(b, nullptr);
	tCIp h = b->GetCIP();
	tCIU32 v = 7, n = 7;
	tCIU8 bytes[8] = {};
	ZTSimRequestLogClear();
	EXPECT_EQ(CiCXPreadReg(h, 0, 0, &v), -29989);
	EXPECT_EQ(CiCXPwriteReg(h, 0, kVendor, 1), -29989);
	EXPECT_EQ(CiCXPwriteData(h, 0, kVendor, bytes, 8), -29989);
	EXPECT_EQ(CiCXPreadData(h, 0, kVendor, bytes, 8, &n), -29989);
	EXPECT_EQ(v, 7u);
	EXPECT_EQ(b->CXPclearTxRxFIFOs(0), kCIEnoWrPermission);
	EXPECT_TRUE(packets().empty());
	EXPECT_TRUE(ZTsimRequestsOf(ZT_REGISTER_WRITE).empty());
	EXPECT_TRUE(ZTsimRequestsOf(ZT_REGISTER_READ).empty());
}

struct tRetryCase {
	const char *retry; // ZENTREL_CXP_RETRY
	unsigned attempts;
	std::vector<std::string> texts; // the retry rule's messages, in order
};

// A silent camera: each attempt times out (300 ms) and resets (600 ms); the budget decides how
// many are made.
TEST_F(CXPaccess, TheRetryBudgetDecidesTheAttempts)
{
	const tRetryCase cases[] = {
	    {nullptr, 1, {}},
	    {"1", 1, {}},
	    {"3",
	     3,
	     {"cZTVFGCXP1::CXPreadReg: RECURSE @ 7/0/0x00006000 2 of 3 (rd:handleAck)",
	      "cZTVFGCXP1::CXPreadReg: RECURSE @ 7/0/0x00006000 1 of 3 (rd:handleAck)",
	      "cZTVFGCXP1::CXPreadReg(ERR:): FAIL 7/0/0x00006000 at 1/3 (rd:handleAck)",
	      "cZTVFGCXP1::CXPreadReg(ERR:): FAIL 7/0/0x00006000 at 2/3 (rd:handleAck)"}},
	    // A budget beyond the cap makes the capped number of attempts.
	    {"250", 100, {}},
	};
	for (const tRetryCase &c : cases) {
		SCOPED_TRACE(c.retry ? c.retry : "unset");
		cZTtestCXP *b = openSecond(c.retry);
		ASSERT_NE(b, nullptr);
		fault("noAnswer", 0, 0, -1);
		ZTSimCXPPacketLogClear(kNode);
		pushes_.clear();
		tCIU32 v = 0x77u;
		EXPECT_EQ(CiCXPreadReg(b->GetCIP(), 0, kVendor, &v), kCIEtimeoutErr);
		EXPECT_EQ(v, 0x77u);
		const auto p = packets();
		ASSERT_EQ(p.size(), c.attempts);
		for (size_t k = 1; k < p.size(); ++k)
			EXPECT_GE(p[k].time - p[k - 1].time, 900000000u) << k;
		std::vector<std::string> texts;
		for (const tPushed &m : pushes_)
			if (m.text.find(": RECURSE @") != std::string::npos ||
			    m.text.find("): FAIL ") != std::string::npos ||
			    m.text.find(": SUCCEED ") != std::string::npos)
				texts.push_back(m.text);
		if (c.attempts < 100) {
			EXPECT_EQ(texts, c.texts);
		} else {
			EXPECT_EQ(texts.size(), 2u * 99u);
		}
		EXPECT_EQ(b->readRetries[0], 0);
		EXPECT_EQ(b->hardAckError, 0);
		ZTSimCXPClearFaults(kNode);
		close(b);
	}
}

TEST_F(CXPaccess, ARetryThatSucceedsReportsEachLevel)
{
	cZTtestCXP *b = openSecond("3");
	ASSERT_NE(b, nullptr);
	fault("noAnswer", 0, 0, 2);
	pushes_.clear();
	EXPECT_EQ(CiCXPwriteReg(b->GetCIP(), 0, kVendor, 0xFEEDu), kCIEnoErr);
	EXPECT_EQ(packets().size(), 3u);
	tCIU32 stored = 0;
	ASSERT_EQ(ZTSimCXPPeekRegister(kNode, 0, kVendor, &stored), 0);
	EXPECT_EQ(stored, 0xFEEDu);
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPwriteReg: SUCCEED 7/0/0x00006000 @ 1 of 3 (wr:handleAck)")
	              .size(),
	          1u);
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPwriteReg: SUCCEED 7/0/0x00006000 @ 2 of 3 (wr:handleAck)")
	              .size(),
	          1u);
	EXPECT_EQ(b->writeRetries[0], 0);
}

// A read answer short of its data word is retried like a missing data word, and the value is
// the register's, never the short answer's CRC.
TEST_F(CXPaccess, AShortReadAnswerIsRetriedForTheRealValue)
{
	cZTtestCXP *b = openSecond("3");
	ASSERT_NE(b, nullptr);
	ASSERT_EQ(ZTSimCXPPokeRegister(kNode, 0, kVendor, 0xC0DE0001u), 0);
	fault("fewerData", 1);
	pushes_.clear();
	tCIU32 v = 0;
	EXPECT_EQ(CiCXPreadReg(b->GetCIP(), 0, kVendor, &v), kCIEnoErr);
	EXPECT_EQ(v, 0xC0DE0001u);
	EXPECT_EQ(packets().size(), 2u);
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPreadReg: SUCCEED 7/0/0x00006000 @ 2 of 3 (rd:rcvCountZ)")
	              .size(),
	          1u);
	EXPECT_EQ(pushedFrom(kResetText).size(), 1u);
	EXPECT_EQ(b->readRetries[0], 0);
}

// A hard error is the camera's verdict: never retried, and the next access has its full budget.
TEST_F(CXPaccess, AHardErrorIsNeverRetried)
{
	cZTtestCXP *b = openSecond("3");
	ASSERT_NE(b, nullptr);
	fault("ackCode", 0x43);
	pushes_.clear();
	EXPECT_EQ(CiCXPwriteReg(b->GetCIP(), 0, kVendor, 1), kCIEfailureErr);
	EXPECT_EQ(packets().size(), 1u);
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPwriteReg(ERR:): hardFail @ 0/0x00006000 2 of 3 "
	                 "(wr:handleAck)")
	              .size(),
	          1u);
	EXPECT_TRUE(pushedFrom("cZTVFGCXP1::CXPwriteReg: RECURSE").empty());
	EXPECT_EQ(b->writeRetries[0], 0);
	EXPECT_EQ(b->hardAckError, 0);

	// The next access starts afresh: three attempts at a silent camera.
	fault("noAnswer", 0, 0, -1);
	ZTSimCXPPacketLogClear(kNode);
	EXPECT_EQ(CiCXPwriteReg(b->GetCIP(), 0, kVendor, 1), kCIEtimeoutErr);
	EXPECT_EQ(packets().size(), 3u);
}

TEST_F(CXPaccess, DuringTheBringUpEachRetryWaitsASecondMore)
{
	for (int busy : {0, 1}) {
		SCOPED_TRACE(busy);
		cZTtestCXP *b = openSecond("2");
		ASSERT_NE(b, nullptr);
		b->bringUpBusy = busy;
		fault("noAnswer", 0, 0, -1);
		ZTSimCXPPacketLogClear(kNode);
		tCIU32 v = 0;
		EXPECT_EQ(b->CXPreadReg(0, kVendor, &v), kCIEtimeoutErr);
		const auto p = packets();
		ASSERT_EQ(p.size(), 2u);
		const uint64_t gap = p[1].time - p[0].time;
		EXPECT_GE(gap, busy ? 1900000000u : 900000000u);
		EXPECT_LT(gap, busy ? 2000000000u : 1000000000u);
		ZTSimCXPClearFaults(kNode);
		close(b);
	}
}

// A family's override of the register read sees every retry, with the link already mapped.
class cCountingCXP : public cZTtestCXP
{
public:
	explicit cCountingCXP(unsigned node) : cZTVFG(node, 1), cZTtestCXP(7, node, 1) {}
	tCIRC CXPreadReg(tCIU32 link, tCIU32 address, tCIU32 *value) override
	{
		links.push_back(link);
		return cZTVFGCXP1::CXPreadReg(link, address, value);
	}
	std::vector<tCIU32> links;
};

TEST_F(CXPaccess, RetriesGoThroughTheVirtualInterfaceWithTheMappedLink)
{
	attachCamera({-1, 0});
	setenv("ZENTREL_CXP_RETRY", "3", 1);
	auto *b = new (std::nothrow) cCountingCXP(kHollisSlaveNode);
	unsetenv("ZENTREL_CXP_RETRY");
	ASSERT_NE(b, nullptr);
	b->masterLink = 1;
	ZTSimCXPInjectFault(kNode, 1, "noAnswer", 0, 0, -1);
	ZTSimCXPPacketLogClear(kNode);
	tCIU32 v = 0;
	EXPECT_EQ(static_cast<cZTVFG *>(b)->CXPreadReg(255, kVendor, &v), kCIEtimeoutErr);
	EXPECT_EQ(b->links, (std::vector<tCIU32>{255, 1, 1}));
	const auto p = packets();
	ASSERT_EQ(p.size(), 3u);
	for (const tZTsimCXPPacket &e : p)
		EXPECT_EQ(e.hostLink, 1u);
	EXPECT_EQ(b->readRetries[1], 0);
	EXPECT_EQ(b->readRetries[4], 0);
	delete b;
}

TEST_F(CXPaccess, ANonZeroLinkResetIsNotAwaited)
{
	struct tCase {
		tCIU32 value;
		bool reset;
	} cases[] = {{0, false}, {1, true}};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.value);
		ZTSimCXPPacketLogClear(kNode);
		pushes_.clear();
		const double start = now();
		EXPECT_EQ(CiCXPwriteReg(handle_, 0, 0x4000, c.value), kCIEnoErr);
		const auto p = packets();
		ASSERT_EQ(p.size(), 1u);
		EXPECT_EQ(p[0].answer, c.reset ? -1 : 1);
		EXPECT_EQ(pushedFrom(kResetText).size(), c.reset ? 1u : 0u);
		EXPECT_EQ(pushed("cZTVFGCXP1::CXPwriteReg: since 0 0x00004000 got 0x00000001 RESET")
		              .size(),
		          c.reset ? 1u : 0u);
		EXPECT_EQ(now() - start >= 0.6, c.reset);
	}
}

TEST_F(CXPaccess, ASixByteWriteFillsItsLastWordFromTheTop)
{
	tCIU8 bytes[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
	ASSERT_EQ(CiCXPwriteData(handle_, 0, kVendor, bytes, 6), kCIEnoErr);
	const auto p = packets();
	ASSERT_GE(p.size(), 1u);
	const tZTsimCXPPacket &w = p.back();
	EXPECT_EQ(w.words, 5u);
	EXPECT_EQ(std::vector<uint32_t>(w.raw, w.raw + 4),
	          (std::vector<uint32_t>{0x01000006u, 0x6000u, 0x11223344u, 0x55660000u}));
	EXPECT_EQ(w.crcOk, 1u);
	EXPECT_EQ(w.answer, 1);
	EXPECT_EQ(cameraBytes(kVendor, 6), std::vector<tCIU8>(bytes, bytes + 6));
}

// The words the send FIFO must hold before a data packet goes: one more under 2.0 (the tag).
TEST_F(CXPaccess, ADataPacketIsSentOnlyWhenTheFifoHoldsItWhole)
{
	tCIU8 bytes[6] = {1, 2, 3, 4, 5, 6};
	for (bool v2 : {false, true}) {
		SCOPED_TRACE(v2);
		useVersion2(v2);
		board_->writePayloadMax[0] = board_->readPayloadMax[0] = 0;
		ASSERT_EQ(board_->CXPgetSizes(0), kCIEnoErr);
		// The first use goes by with the clear before the packet, the second is the
		// packet's.
		fault("sendCountOff", 1, 0, 2);
		ZTSimCXPPacketLogClear(kNode);
		pushes_.clear();
		EXPECT_EQ(CiCXPwriteData(handle_, 0, kVendor, bytes, 6), kCIEfailureErr);
		const std::string text = v2 ? "cZTVFGCXP1::CXPwriteData(ERR:): 7 sz2 is not 6"
		                            : "cZTVFGCXP1::CXPwriteData(ERR:): 6 sz2 is not 5";
		EXPECT_EQ(pushed(text).size(), 1u);
		EXPECT_TRUE(packets().empty()) << "not sent, not retried";
		ZTSimCXPClearFaults(kNode);
		ASSERT_EQ(CiCXPwriteData(handle_, 0, kVendor, bytes, 6), kCIEnoErr);
		const auto p = packets();
		ASSERT_EQ(p.size(), 1u);
		EXPECT_EQ(p[0].words, v2 ? 6u : 5u);
		EXPECT_EQ(p[0].tag >= 0, v2);
	}
}

TEST_F(CXPaccess, ASixByteReadStoresSixBytes)
{
	const tCIU8 stored[8] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x77, 0x88};
	ASSERT_EQ(ZTSimCXPPoke(kNode, 0, kVendor, stored, 8), 0);
	tCIU8 buffer[8];
	std::memset(buffer, 0x5A, sizeof buffer);
	tCIU32 n = 0;
	ASSERT_EQ(CiCXPreadData(handle_, 0, kVendor, buffer, 6, &n), kCIEnoErr);
	EXPECT_EQ(n, 6u);
	EXPECT_EQ(std::vector<tCIU8>(buffer, buffer + 8),
	          (std::vector<tCIU8>{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x5A, 0x5A}));
	const auto p = packets();
	ASSERT_GE(p.size(), 1u);
	EXPECT_EQ(p.back().size, 6u);
	EXPECT_EQ(p.back().address, kVendor);
}

// 1000 bytes go out and come back in chunks of the link's payload limits, in both versions.
TEST_F(CXPaccess, AThousandBytesRoundTripInChunks)
{
	for (bool v2 : {false, true}) {
		SCOPED_TRACE(v2 ? "2.0" : "1.1");
		useVersion2(v2);
		ZTSimCXPPacketLogClear(kNode);
		pushes_.clear();
		const std::vector<tCIU8> bytes = patternBytes(1000, v2 ? 4 : 3);
		const tCIU32 at = kVendor + 0x100;
		ASSERT_EQ(CiCXPwriteData(handle_, 0, at, const_cast<tCIU8 *>(bytes.data()), 1000),
		          kCIEnoErr);
		EXPECT_EQ(cameraBytes(at, 1000), bytes);
		std::vector<tCIU8> back(1000, 0);
		tCIU32 n = 0;
		ASSERT_EQ(CiCXPreadData(handle_, 0, at, back.data(), 1000, &n), kCIEnoErr);
		EXPECT_EQ(n, 1000u);
		EXPECT_EQ(back, bytes);
		EXPECT_TRUE(pushedFrom("cZTVFGCXP1::CXPreadData(ERR?)").empty())
		    << "reply CRCs hold";

		// What the camera saw: chunks of at most the payload limit, back to back.
		const tCIU32 writeMax = board_->writePayloadMax[0],
		             readMax = board_->readPayloadMax[0];
		EXPECT_EQ(writeMax, 256u);
		EXPECT_EQ(readMax, 256u);
		std::vector<std::pair<tCIU32, tCIU32>> writes, reads, wantWrites, wantReads;
		for (const tZTsimCXPPacket &p : packets()) {
			if (p.address < at || p.address >= at + 1000)
				continue;
			(p.command ? writes : reads).push_back({p.address - at, p.size});
			EXPECT_EQ(p.crcOk, 1u);
			EXPECT_EQ(p.tag >= 0, v2);
		}
		for (tCIU32 off = 0; off < 1000; off += writeMax)
			wantWrites.push_back({off, std::min(writeMax, 1000 - off)});
		for (tCIU32 off = 0; off < 1000; off += readMax)
			wantReads.push_back({off, std::min(readMax, 1000 - off)});
		EXPECT_EQ(writes, wantWrites);
		EXPECT_EQ(reads, wantReads);
		EXPECT_GE(writes.size(), 3u);
	}
}

struct tReplyCase {
	tCIU32 address, size;
	const char *fault;
	uint32_t value;
	tCIRC result;
	tCIU32 count;
	const char *text;
};

// What a block read makes of a reply of another length than asked.
TEST_F(CXPaccess, RepliesOfAnotherLengthThanAsked)
{
	// The sizes are asked first, so that the fault meets the block read.
	ASSERT_EQ(board_->CXPgetSizes(0), kCIEnoErr);
	const tReplyCase cases[] = {
	    // Shorter: what came is kept, and the read still succeeds.
	    {kVendor, 8, "replySize", 6, kCIEnoErr, 6, nullptr},
	    {kVendor, 300, "replySize", 10, kCIEnoErr, 10 + 44, nullptr},
	    // Longer: only for a bootstrap register of that size.
	    {0x2000, 16, "replySize", 32, kCIEnoErr, 16, nullptr},
	    {0x2000, 16, "replySize", 36, kCIErangeErr, 0,
	     "cZTVFGCXP1::CXPreadData(ERR:): for 0 at 0 asked for 16, got 36 on 6"},
	    {kVendor, 16, "replySize", 20, kCIErangeErr, 0,
	     "cZTVFGCXP1::CXPreadData(ERR:): for 0 at 0 asked for 16, got 20 on 6"},
	};
	const std::vector<tCIU8> vendorName = patternBytes(32, 9);
	ASSERT_EQ(ZTSimCXPPoke(kNode, 0, 0x2000, vendorName.data(), 32), 0);
	for (const tReplyCase &c : cases) {
		SCOPED_TRACE(testing::Message() << c.address << " " << c.size << " " << c.value);
		fault(c.fault, c.value);
		pushes_.clear();
		std::vector<tCIU8> buffer(c.size, 0xA5);
		tCIU32 n = 99;
		EXPECT_EQ(CiCXPreadData(handle_, 0, c.address, buffer.data(), c.size, &n),
		          c.result);
		EXPECT_EQ(n, c.count);
		if (c.text) {
			EXPECT_EQ(pushed(c.text).size(), 1u);
		} else {
			EXPECT_TRUE(pushedFrom("cZTVFGCXP1::CXPreadData(ERR?)").empty())
			    << "the CRC covered every word";
			const std::vector<tCIU8> want =
			    cameraBytes(c.address, std::min(c.size, c.value));
			EXPECT_EQ(
			    std::vector<tCIU8>(buffer.begin(), buffer.begin() + long(want.size())),
			    want);
		}
		ZTSimCXPClearFaults(kNode);
		ASSERT_EQ(board_->CXPclearTxRxFIFOs(0), kCIEnoErr);
	}
}

// A block reply whose CRC does not match fails and resets the channel: its bytes may not be
// the camera's.
TEST_F(CXPaccess, ABlockReplyWithABadCrcFails)
{
	// The sizes are asked first, so that the fault meets the block read.
	ASSERT_EQ(board_->CXPgetSizes(0), kCIEnoErr);
	const std::vector<tCIU8> bytes = patternBytes(16, 5);
	ASSERT_EQ(ZTSimCXPPoke(kNode, 0, kVendor, bytes.data(), 16), 0);
	fault("replyCrc", 0x100);
	pushes_.clear();
	std::vector<tCIU8> buffer(16, 0);
	tCIU32 n = 99;
	EXPECT_EQ(CiCXPreadData(handle_, 0, kVendor, buffer.data(), 16, &n), kCIEbadCRC);
	EXPECT_EQ(n, 0u);
	EXPECT_EQ(pushedFrom("cZTVFGCXP1::CXPreadData(ERR:): for 0 at 0 CRC was ").size(), 1u);
	EXPECT_EQ(pushedFrom(kResetText).size(), 1u);
	// The next read is whole.
	EXPECT_EQ(CiCXPreadData(handle_, 0, kVendor, buffer.data(), 16, &n), kCIEnoErr);
	EXPECT_EQ(buffer, bytes);
}

struct tBadReplyCase {
	const char *fault;
	uint32_t value;
	const char *retry; // ZENTREL_CXP_RETRY
	tCIRC result;
};

// A register reply its CRC does not vouch for is no value: the read resets the channel and
// fails, or a retry asks again for the register's value.
TEST_F(CXPaccess, ARegisterReplyWithABadCrcIsNoValue)
{
	const tBadReplyCase cases[] = {
	    {"replyCrc", 0x100, "1", kCIEfailureErr},
	    {"replyCrc", 0x100, "3", kCIEnoErr},
	    // A word more than its size says: the CRC is read where the extra word is.
	    {"moreData", 1, "1", kCIEfailureErr},
	    {"moreData", 1, "3", kCIEnoErr},
	};
	ASSERT_EQ(ZTSimCXPPokeRegister(kNode, 0, kVendor, 0xC0DE0002u), 0);
	for (bool v2 : {false, true}) {
		useVersion2(v2);
		for (const tBadReplyCase &c : cases) {
			SCOPED_TRACE(testing::Message() << c.fault << " " << c.retry << " " << v2);
			cZTtestCXP *b = openSecond(c.retry);
			ASSERT_NE(b, nullptr);
			fault(c.fault, c.value);
			ZTSimCXPPacketLogClear(kNode);
			pushes_.clear();
			tCIU32 v = 0x77u;
			EXPECT_EQ(CiCXPreadReg(b->GetCIP(), 0, kVendor, &v), c.result);
			EXPECT_EQ(v, c.result == kCIEnoErr ? 0xC0DE0002u : 0x77u);
			EXPECT_EQ(packets().size(), c.result == kCIEnoErr ? 2u : 1u);
			EXPECT_EQ(pushedFrom("cZTVFGCXP1::CXPreadReg(ERR:): read 0 from 0x00006000 gave ")
			              .size(),
			          1u);
			EXPECT_EQ(pushedFrom(kResetText).size(), 1u);
			ZTSimCXPClearFaults(kNode);
			close(b);
		}
	}
}

// Polling a register until a good reply comes takes only a reply its CRC vouches for.
TEST_F(CXPaccess, AReadUntilGoodTakesOnlyAReplyItsCrcVouchesFor)
{
	ASSERT_EQ(ZTSimCXPPokeRegister(kNode, 0, kVendor, 0xC0DE0003u), 0);
	for (bool v2 : {false, true}) {
		SCOPED_TRACE(v2 ? "2.0" : "1.1");
		useVersion2(v2);
		fault("replyCrc", 0x100);
		ZTSimCXPPacketLogClear(kNode);
		pushes_.clear();
		tCIU32 v = 0x77u;
		EXPECT_EQ(board_->CXPreadRegUntilGood(0, kVendor, 1000, &v), kCIEnoErr);
		EXPECT_EQ(v, 0xC0DE0003u);
		EXPECT_EQ(packets().size(), 2u);
		EXPECT_EQ(pushedFrom("cZTVFGCXP1::CXPreadRegUntilGood: exit ok (0/2)").size(), 1u);

		// Never vouched for: the poll times out, the value untouched.
		fault("replyCrc", 0x100, 0, -1);
		v = 0x77u;
		EXPECT_EQ(board_->CXPreadRegUntilGood(0, kVendor, 100, &v), kCIEtimeoutErr);
		EXPECT_EQ(v, 0x77u);
		ZTSimCXPClearFaults(kNode);
	}
}

TEST_F(CXPaccess, ABlockReadGivesUpAfterASecondAndResets)
{
	// The sizes are asked first, so that the fault meets the block read.
	ASSERT_EQ(board_->CXPgetSizes(0), kCIEnoErr);
	fault("cutReply", 1); // only the code word arrives
	std::vector<tCIU8> buffer(16, 0);
	tCIU32 n = 0;
	const double start = now();
	EXPECT_EQ(CiCXPreadData(handle_, 0, kVendor, buffer.data(), 16, &n), kCIEtimeoutErr);
	EXPECT_GE(now() - start, 1.6);
	EXPECT_EQ(n, 0u);
	EXPECT_EQ(pushedFrom("cZTVFGCXP1::CXPreadData(ERR:): we timed out after 1.000 (").size(),
	          1u);
	EXPECT_EQ(pushedFrom(kResetText).size(), 1u);
}

TEST_F(CXPaccess, BlockAccessNeedsAnAlignedLink)
{
	ZTSimCXPDetachCamera(kNode, 0);
	tCIU8 bytes[4] = {};
	tCIU32 n = 0;
	EXPECT_EQ(CiCXPwriteData(handle_, 0, kVendor, bytes, 4), kCIEfailureErr);
	EXPECT_EQ(CiCXPreadData(handle_, 0, kVendor, bytes, 4, &n), kCIEfailureErr);
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPwriteData(ERR:): link 0 not aligned").size(), 1u);
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPreadData(ERR:): link 0 not aligned").size(), 1u);
}

// Nothing to move: no traffic, not even the link's mapping (255 under naked I/O is fine here).
TEST_F(CXPaccess, EmptyBlocksAndMissingPointers)
{
	tCIU8 bytes[4] = {};
	tCIU32 n = 5;
	board_->nakedIO = 1;
	ZTSimRequestLogClear();
	EXPECT_EQ(board_->CXPreadData(255, kVendor, bytes, 0, &n), kCIEnoErr);
	EXPECT_EQ(n, 0u);
	EXPECT_EQ(board_->CXPwriteData(255, kVendor, bytes, 0), kCIEnoErr);
	EXPECT_EQ(ZTSimRequestLogCount(), 0);
	board_->nakedIO = 0;
	EXPECT_EQ(board_->CXPreadData(0, kVendor, nullptr, 4, &n), kCIEnullArg);
	EXPECT_EQ(board_->CXPreadData(0, kVendor, bytes, 4, nullptr), kCIEnullArg);
	EXPECT_EQ(board_->CXPwriteData(0, kVendor, nullptr, 4), kCIEnullArg);
	EXPECT_EQ(board_->CXPreadReg(0, kVendor, nullptr), kCIEnullArg);
	EXPECT_EQ(board_->CXPreadData(4, kVendor, bytes, 0, &n), kCIErangeErr);
	EXPECT_TRUE(packets().empty());
}

TEST_F(CXPaccess, BootstrapPointersLeadToTheirRegisters)
{
	tCIU32 v = 0;
	ASSERT_EQ(board_->CXPreadBootAddr(0, kCXPbrWidthAddress, &v), kCIEnoErr);
	EXPECT_EQ(v, 640u);
	ASSERT_EQ(board_->CXPreadBootAddr(0, 15, &v), kCIEnoErr);
	EXPECT_EQ(v, 480u);
	tCIU32 pointer = 0;
	ASSERT_EQ(board_->CXPgetBootAddr(0, 15, &pointer), kCIEnoErr);
	ASSERT_EQ(board_->CXPwriteBootAddr(0, 15, 1234), kCIEnoErr);
	tCIU32 stored = 0;
	ASSERT_EQ(ZTSimCXPPeekRegister(kNode, 0, pointer, &stored), 0);
	EXPECT_EQ(stored, 1234u);

	struct tCase {
		tCIU32 row;
		tCIRC result;
		const char *text;
	} cases[] = {
	    {13, kCIEinvalidArg, "cZTVFGCXP1::CXPgetBootAddr(ERR:): unsupported boot reg 13"},
	    {21, kCIEinvalidArg, "cZTVFGCXP1::CXPgetBootAddr(ERR:): unsupported boot reg 21"},
	};
	for (const tCase &c : cases) {
		pushes_.clear();
		EXPECT_EQ(board_->CXPgetBootAddr(0, c.row, &pointer), c.result);
		EXPECT_EQ(board_->CXPreadBootAddr(0, c.row, &v), c.result);
		EXPECT_EQ(board_->CXPwriteBootAddr(0, c.row, 1), c.result);
		EXPECT_EQ(pushed(c.text).size(), 3u);
	}
	pushes_.clear();
	EXPECT_EQ(board_->CXPreadBootAddr(0, 46, &v), kCIEinvalidArg);
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPreadBootAddr(ERR:): cannot read (46/BAD)").size(), 1u);
	EXPECT_EQ(board_->CXPgetBootAddr(0, 14, nullptr), kCIEnullArg);
	EXPECT_EQ(board_->CXPreadBootAddr(0, 14, nullptr), kCIEnullArg);
	// A pointer into nothing: the camera refuses, the message names the register.
	ASSERT_EQ(ZTSimCXPPokeRegister(kNode, 0, 0x3000, 0x00F00000u), 0);
	pushes_.clear();
	EXPECT_EQ(board_->CXPreadBootAddr(0, kCXPbrWidthAddress, &v), kCIEfailureErr);
	EXPECT_EQ(pushedFrom("cZTVFGCXP1::CXPreadBootAddr(ERR:): cannot dereference WidthAddress "
	                     "(0x00F00000/")
	              .size(),
	          1u);
}

TEST_F(CXPaccess, TheBootstrapTableHasTheStandardAddresses)
{
	struct tRow {
		unsigned row;
		const char *name;
		tCIU32 address, size;
	} rows[] = {
	    {0, "Standard", 0x0000, 4},
	    {6, "XmlUrlAddress", 0x0018, 4},
	    {10, "DeviceManufacturerInfo", 0x2040, 48},
	    {13, "DeviceUserID", 0x20C0, 16},
	    {14, "WidthAddress", 0x3000, 4},
	    {22, "LinkReset", 0x4000, 4},
	    {25, "ControlPacketDataSize", 0x400C, 4},
	    {32, "TestPacketCountTx", 0x4028, 8},
	    {38, "VersionUsed", 0x4048, 4},
	    {45, "VendorSpace", 0x6000, 0},
	};
	for (const tRow &r : rows) {
		EXPECT_STREQ(cZTVFGCXP1::CXPBootRegs[r.row].name, r.name);
		EXPECT_EQ(cZTVFGCXP1::CXPBootRegs[r.row].address, r.address) << r.name;
		EXPECT_EQ(cZTVFGCXP1::CXPBootRegs[r.row].size, r.size) << r.name;
	}
	for (unsigned k = 1; k < kCXPbootRegRows; ++k)
		EXPECT_LT(cZTVFGCXP1::CXPBootRegs[k - 1].address,
		          cZTVFGCXP1::CXPBootRegs[k].address);
}

// The camera's device description file, found through its manifest and URL, comes back whole.
TEST_F(CXPaccess, TheDescriptionFileComesThroughManifestAndUrl)
{
	std::string xml = "<?xml version=\"1.0\"?>\n<RegisterDescription>\n";
	for (int k = 0; xml.size() < 30000; ++k)
		xml += "  <Integer Name=\"Feature" + std::to_string(k) + "\"><Address>0x" +
		       std::to_string(0x6000 + 4 * k) + "</Address></Integer>\n";
	xml += "</RegisterDescription>\n";
	const std::string file = writeFile("camera.xml", xml);
	attachCamera({0}, "model=XmlCam xml=" + file.substr(file.rfind('/') + 1));

	tCIU32 entries = 0, url = 0;
	ASSERT_EQ(CiCXPreadReg(handle_, 0, 0x0008, &entries), kCIEnoErr);
	ASSERT_GE(entries, 1u);
	ASSERT_EQ(CiCXPwriteReg(handle_, 0, 0x000C, 0), kCIEnoErr);
	ASSERT_EQ(CiCXPreadReg(handle_, 0, 0x0018, &url), kCIEnoErr);
	char text[513] = {};
	tCIU32 n = 0;
	ASSERT_EQ(CiCXPreadData(handle_, 0, url, reinterpret_cast<tCIU8 *>(text), 512, &n),
	          kCIEnoErr);
	ASSERT_EQ(n, 512u);
	char name[256] = {};
	unsigned address = 0, length = 0;
	ASSERT_EQ(std::sscanf(text, "Local:%255[^;];%x;%x", name, &address, &length), 3) << text;
	EXPECT_EQ(length, xml.size());
	std::vector<tCIU8> got(length, 0);
	ASSERT_EQ(CiCXPreadData(handle_, 0, address, got.data(), length, &n), kCIEnoErr);
	EXPECT_EQ(n, length);
	EXPECT_EQ(std::string(got.begin(), got.end()), xml);
}

} // namespace
