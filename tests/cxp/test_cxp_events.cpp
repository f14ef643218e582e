// CoaXPress events, heartbeat and host time on a simulated four-link board.
#include <cerrno>
#include <cstring>
#include <functional>

#include "ZTci.h"
#include "ZTcxpFourLinks.h"
#include "base/ZTclock.h"

namespace
{

using CXPevents = cZTcxpFourLinks;

// Register numbers within one link's block: linkReg(link, n) turns them into the board's address,
// so the same number serves all four links. Bits seen below are 0x20 (event received) and 1 << 14
// (heartbeat received) in the status register, and bits 4 to 11 of event control for the count of
// received events.
constexpr uint32_t kEventControl = 124, kStatus = 116, kHeartbeatControl = 113;
// An address in the camera's register space, reached with ZTSimCXPPokeRegister; it is not a board
// register and must not go through linkReg.
constexpr uint32_t kMasterHostLinkID = 0x4008;
constexpr char kWarningTitle[] = "CoaXPress Register Warning";

// Two messages: 20 bytes (namespace 1, event 1) and 16 bytes (namespace 3, event 0xABC).
std::vector<uint32_t> twoMessages()
{
	// A message is a header word, the timestamp's high word, its low word, then data. The header
	// holds the size in bytes in its upper half, the namespace from bit 14 and the event ID in the
	// low 12 bits: (1, 1) with two data words gives 20 << 16 | 1 << 14 | 1 = 0x00144001.
	std::vector<uint32_t> data = ZTcxpEventMessage(1, 1, 0x0000000100000002ull, {0xD0, 0xD1});
	const std::vector<uint32_t> second =
	    ZTcxpEventMessage(3, 0xABC, 0xFFFFFFFF00000007ull, {0xE0});
	data.insert(data.end(), second.begin(), second.end());
	return data;
}

TEST_F(CXPevents, ATwoMessagePacketIsReadAcknowledgedAndParsed)
{
	cZTtestCXP *b = open(kMaster);
	ASSERT_NE(b, nullptr);
	// The camera puts this register's value into its event packets, so a distinctive value shows
	// that connectionID was really read from the packet.
	ASSERT_EQ(ZTSimCXPPokeRegister(kMaster, 1, kMasterHostLinkID, 0x12345678u), 0);
	const std::vector<uint32_t> data = twoMessages();
	ASSERT_EQ(data[0], 0x00144001u);
	ASSERT_EQ(
	    ZTSimCXPInjectEvent(kMaster, 1, 7, data.data(), uint32_t(data.size()), nullptr, 0, 0),
	    0);

	tCiCXPeventPacket p;
	// Filled with 0xAA, not zeros, so a field the read leaves unset cannot pass by chance.
	std::memset(&p, 0xAA, sizeof p);
	// 1044 is the whole record: 256 data words (1024 bytes) and five 32-bit fields (20 bytes).
	ASSERT_EQ(CiCXPreadEventPacket(b->GetCIP(), 1, 1044, &p), kCIEnoErr);
	EXPECT_EQ(p.connectionID, 0x12345678u);
	EXPECT_EQ(p.tag, 7u);
	ASSERT_EQ(p.dataCount, data.size());
	EXPECT_EQ(std::vector<uint32_t>(p.data, p.data + p.dataCount), data);
	EXPECT_EQ(p.calcCRC, p.rcvCRC);
	const std::vector<tZTsimCXPEventAck> sent = acks();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].hostLink, 1u);
	EXPECT_EQ(sent[0].tag, 7u);
	// matched is 1 when the acknowledged tag is the one the camera was waiting for.
	EXPECT_EQ(sent[0].matched, 1u);
	EXPECT_EQ(eventWords(1), 0u);
	EXPECT_EQ((peek(linkReg(1, 130)) >> 8) & 0xFF, 1u) << "EVENT_SENT_CNT";

	tCiCXPeventMessage m;
	ASSERT_EQ(CiCXPparseEventPacket(b->GetCIP(), 0, sizeof p, &p, sizeof m, &m), kCIEnoErr);
	EXPECT_EQ(m.size, 20u);
	EXPECT_EQ(m.nameSpace, 1u);
	EXPECT_EQ(m.eventID, 1u);
	EXPECT_EQ(m.timestamp, 0x0000000100000002ull);
	// The parsed message points into p and holds no copy of the data, so p must outlive m and stay
	// unchanged while m is used. The data begins at word 3, behind the three header words.
	EXPECT_EQ(m.data, &p.data[3]);
	ASSERT_EQ(CiCXPparseEventPacket(b->GetCIP(), 1, sizeof p, &p, sizeof m, &m), kCIEnoErr);
	EXPECT_EQ(m.size, 16u);
	EXPECT_EQ(m.nameSpace, 3u);
	EXPECT_EQ(m.eventID, 0xABCu);
	EXPECT_EQ(m.timestamp, 0xFFFFFFFF00000007ull);
	EXPECT_EQ(m.data, &p.data[8]) << "the second message starts 5 words after the first";
	// Index 2 is the first past the end, and 0xFFFFFFFF checks that the walk stops at the end of
	// the packet. Neither is an error: the call succeeds and size 0 tells the caller to stop.
	for (tCIU32 index : {2u, 3u, 0xFFFFFFFFu}) {
		SCOPED_TRACE(index);
		std::memset(&m, 0x55, sizeof m);
		ASSERT_EQ(CiCXPparseEventPacket(b->GetCIP(), index, sizeof p, &p, sizeof m, &m),
		          kCIEnoErr);
		tCiCXPeventMessage zero;
		std::memset(&zero, 0, sizeof zero);
		// memcmp also covers padding bytes, so the parser has to clear the whole record, not just
		// its named fields.
		EXPECT_EQ(std::memcmp(&m, &zero, sizeof m), 0) << "no such message: all zero";
	}
}

// A message of its three header words alone, last or only in its packet, is a message; two
// words left at the end are none.
TEST_F(CXPevents, ABareHeaderEndingAPacketIsParsedAndDelivered)
{
	cZTtestCXP *b = open(kMaster);
	ASSERT_NE(b, nullptr);
	const std::vector<uint32_t> bare = ZTcxpEventMessage(2, 0x123, 0x0000000A0000000Bull, {});
	ASSERT_EQ(bare.size(), 3u);
	// Five words come first, so the bare header makes a packet of eight words and begins at word
	// 5.
	std::vector<uint32_t> after = ZTcxpEventMessage(1, 1, 1, {0xD0, 0xD1});
	after.insert(after.end(), bare.begin(), bare.end());
	std::vector<uint32_t> remnant = ZTcxpEventMessage(1, 1, 1, {0xD0, 0xD1});
	// Only the header word and the timestamp's high word are kept: seven words in all, with words
	// 5 and 6 too few for a header.
	remnant.insert(remnant.end(), bare.begin(), bare.begin() + 2);
	const struct {
		const char *name;
		std::vector<uint32_t> data;
		tCIU32 index; // of the last message
		bool bareIsThere;
	} cases[] = {
	    {"only message", bare, 0, true},
	    {"last of two", after, 1, true},
	    {"two words left", remnant, 1, false},
	};
	tCIU32 tag = 30;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_EQ(ZTSimCXPInjectEvent(kMaster, 2, tag, c.data.data(),
		                              uint32_t(c.data.size()), nullptr, 0, 0),
		          0);
		tCiCXPeventPacket p;
		std::memset(&p, 0xAA, sizeof p);
		ASSERT_EQ(CiCXPreadEventPacket(b->GetCIP(), 2, sizeof p, &p), kCIEnoErr);
		// The tag is stepped here, after its use in the injection above, so the three packets
		// carry 30, 31 and 32 and a stale packet would be noticed.
		EXPECT_EQ(p.tag, tag++);
		ASSERT_EQ(std::vector<uint32_t>(p.data, p.data + p.dataCount), c.data);
		EXPECT_EQ(p.rcvCRC, p.calcCRC);
		tCiCXPeventMessage m;
		std::memset(&m, 0x55, sizeof m);
		ASSERT_EQ(CiCXPparseEventPacket(b->GetCIP(), c.index, sizeof p, &p, sizeof m, &m),
		          kCIEnoErr);
		tCiCXPeventMessage zero;
		std::memset(&zero, 0, sizeof zero);
		if (c.bareIsThere) {
			EXPECT_EQ(m.size, 12u);
			EXPECT_EQ(m.nameSpace, 2u);
			EXPECT_EQ(m.eventID, 0x123u);
			EXPECT_EQ(m.timestamp, 0x0000000A0000000Bull);
			// The pointer would be word 3 of the message, which is already at dataCount; null
			// keeps a caller from reading beyond the packet.
			EXPECT_EQ(m.data, nullptr) << "no data word follows inside the count";
			// Where the bare header was found, the index behind it is parsed as well, so that the
			// zero check below holds for every case. The remnant case gets there with its first
			// parse.
			std::memset(&m, 0x55, sizeof m);
			ASSERT_EQ(CiCXPparseEventPacket(b->GetCIP(), c.index + 1, sizeof p, &p,
			                                sizeof m, &m),
			          kCIEnoErr);
		}
		EXPECT_EQ(std::memcmp(&m, &zero, sizeof m), 0) << "no message beyond the last";
	}
	EXPECT_EQ(acks().size(), 3u);
}

// The camera sends its next packet only once the one before is acknowledged: nothing is lost.
TEST_F(CXPevents, PacketsThatWaitForTheirAcknowledgementAreReadInTurn)
{
	cZTtestCXP *b = open(kMaster);
	ASSERT_NE(b, nullptr);
	// Only the header word is taken from the helper; the 0 and 1 behind it are the timestamp's
	// high and low words.
	const uint32_t first[] = {ZTcxpEventMessage(0, 5, 1, {})[0], 0, 1};
	const uint32_t second[] = {ZTcxpEventMessage(0, 6, 2, {})[0], 0, 2};
	ASSERT_EQ(ZTSimCXPInjectEvent(kMaster, 2, 40, first, 3, nullptr, 0, 0), 0);
	ASSERT_EQ(ZTSimCXPInjectEvent(kMaster, 2, 41, second, 3, nullptr, 0, 0), 0);
	// One packet with three data words takes 7 header words + 3 + 1 CRC word = 11. Had both
	// arrived, the count would be 22.
	EXPECT_EQ(eventWords(2), 11u) << "the second packet waits";
	tCiCXPeventPacket p{};
	ASSERT_EQ(CiCXPreadEventPacket(b->GetCIP(), 2, sizeof p, &p), kCIEnoErr);
	EXPECT_EQ(p.tag, 40u);
	// The first read's acknowledgement released this packet; without it the FIFO would be empty
	// here and the read would fail.
	ASSERT_EQ(CiCXPreadEventPacket(b->GetCIP(), 2, sizeof p, &p), kCIEnoErr);
	EXPECT_EQ(p.tag, 41u);
	EXPECT_EQ(p.data[0] & 0xFFF, 6u);
	EXPECT_EQ(acks().size(), 2u);
	EXPECT_EQ(CiCXPreadEventPacket(b->GetCIP(), 2, sizeof p, &p), kCIEfailureErr)
	    << "an empty FIFO holds no packet";
}

// One damaged packet and what the read must make of it. Errors leave the packet unacknowledged,
// while warnings still deliver the data and answer the camera.
struct tMalformed {
	const char *what;
	// Name of the damage given to the injector; nullptr sends the packet intact.
	const char *fault;
	// Their meaning depends on the fault. "truncate" takes the number of words that still arrive,
	// "badHeader" the index of a header word and its replacement, "count" the data count to
	// announce.
	uint32_t value, value2;
	uint32_t dataWords;
	tCIRC rc;
	uint32_t tag;       // as read
	uint32_t dataCount; // as read
	bool acknowledged;
	uint32_t wordsLeft; // in the FIFO afterwards
	const char *text;   // the message that says what was wrong
	// Message class: 4 goes with the WARN texts and 8 with the ERR texts.
	unsigned type;
};

TEST_F(CXPevents, MalformedPacketsAreReportedAsTheyAllow)
{
	cZTtestCXP *b = open(kMaster);
	ASSERT_NE(b, nullptr);
	b->nakedIO = 1; // link 3 as named, also for the FIFO clear
	// A packet is 7 + dataWords + 1 words long, so with 6 data words 14 are due: cut to 11 it
	// lacks data and fails, cut to 13 it lacks only the CRC and passes with a warning. Header
	// words repeat one byte four times; for a malformed one the low byte counts, so 0x00000105
	// reads as tag 5. Of 300 data words the record keeps the 256 it has room for.
	const tMalformed cases[] = {
	    {"ten words only", "truncate", 10, 0, 3, kCIEfailureErr, 0, 0, false, 10,
	     "cZTVFGCXP1::CXPreadEventPacket(ERR:): fifo depth 10 less than 11", 8},
	    {"a connection word not replicated", "badHeader", 2, 0x00000012, 3, kCIEnoErr, 9, 3,
	     true, 0,
	     "cZTVFGCXP1::CXPreadEventPacket(WARN:): event master host connection ID malformed", 4},
	    {"tag word 0x00000105", "badHeader", 4, 0x00000105, 3, kCIEnoErr, 5, 3, true, 0,
	     "cZTVFGCXP1::CXPreadEventPacket(WARN:): event packet tag malformed", 4},
	    {"a count word not replicated", "badHeader", 6, 0x00000103, 3, kCIEnoErr, 9, 3, true, 0,
	     "cZTVFGCXP1::CXPreadEventPacket(WARN:): event number of data words malformed", 4},
	    {"300 data words", nullptr, 0, 0, 300, kCIEnoErr, 9, 256, true, 0,
	     "cZTVFGCXP1::CXPreadEventPacket(WARN:): CRC mismatch", 4},
	    {"truncated in its data", "truncate", 11, 0, 6, kCIEfailureErr, 9, 6, false, 0,
	     "cZTVFGCXP1::CXPreadEventPacket(ERR:): malformed event", 8},
	    {"count above the words sent", "count", 20, 0, 6, kCIEfailureErr, 9, 20, false, 0,
	     "cZTVFGCXP1::CXPreadEventPacket(ERR:): malformed event", 8},
	    // All its data came: the missing CRC word is a mismatch, and the camera is answered.
	    {"no CRC word", "truncate", 13, 0, 6, kCIEnoErr, 9, 6, true, 0,
	     "cZTVFGCXP1::CXPreadEventPacket(WARN:): CRC mismatch", 4},
	    {"bad CRC", "badCrc", 0x10, 0, 3, kCIEnoErr, 9, 3, true, 0,
	     "cZTVFGCXP1::CXPreadEventPacket(WARN:): CRC mismatch", 4},
	};
	for (const tMalformed &c : cases) {
		SCOPED_TRACE(c.what);
		// A fresh camera that waits for nothing, and an empty FIFO.
		ASSERT_EQ(ZTSimCXPDetachCamera(kMaster, 3), 0);
		const int wiring[4] = {0, 1, 2, 3};
		ASSERT_EQ(ZTSimCXPAttachCamera(kMaster, nullptr, wiring), 0);
		ASSERT_EQ(b->CXPclearEventFIFO(3), kCIEnoErr);
		// The acknowledgement log is not emptied between cases, so each case compares with the
		// count it started from.
		const size_t acked = acks().size();
		std::vector<uint32_t> data(c.dataWords);
		// The read does not interpret message headers, so plain numbered words serve as data and
		// show any shift or gap.
		for (uint32_t i = 0; i < c.dataWords; ++i)
			data[i] = 0x01000000u + i;
		ASSERT_EQ(ZTSimCXPInjectEvent(kMaster, 3, 9, data.data(), c.dataWords, c.fault,
		                              c.value, c.value2),
		          0);
		const uint32_t before = eventWords(3);
		// Cleared after the setup, because clearing the FIFO pushes messages of its own.
		pushes_.clear();
		tCiCXPeventPacket p{};
		EXPECT_EQ(CiCXPreadEventPacket(b->GetCIP(), 3, sizeof p, &p), c.rc);
		// With ten words the read gives up before taking any, and the record says nothing. The
		// other failures drain the FIFO and still report the tag and the announced count.
		if (c.rc == kCIEnoErr || c.wordsLeft == 0) {
			EXPECT_EQ(p.tag, c.tag);
			EXPECT_EQ(p.dataCount, c.dataCount);
		}
		if (c.rc == kCIEnoErr) {
			// Bounded by the count as read, not as sent: in the case with 300 words only 256 are
			// in the record.
			for (uint32_t i = 0; i < p.dataCount; ++i)
				ASSERT_EQ(p.data[i], data[i]) << i;
		}
		if (c.type == 4 && std::strstr(c.text, "CRC")) {
			EXPECT_NE(p.rcvCRC, p.calcCRC);
		}
		ASSERT_EQ(acks().size(), acked + (c.acknowledged ? 1 : 0));
		if (c.acknowledged) {
			EXPECT_EQ(acks().back().tag, c.tag);
		}
		EXPECT_EQ(eventWords(3), c.wordsLeft) << "of " << before;
		const std::vector<tPushed> said = pushed(c.text);
		// Exactly one: the problem must be reported and not repeated, though messages with other
		// texts are not counted here.
		ASSERT_EQ(said.size(), 1u);
		EXPECT_EQ(said[0].type, c.type);
		EXPECT_EQ(said[0].source, 4u);
		if (c.type == 4) {
			EXPECT_EQ(said[0].title, kWarningTitle);
		}
	}
}

// A packet that lacks only its CRC word is acknowledged, so the camera sends the one it held back.
TEST_F(CXPevents, APacketWithoutItsCrcWordLetsTheNextOneCome)
{
	cZTtestCXP *b = open(kMaster);
	ASSERT_NE(b, nullptr);
	// Seven header words and four data words: no CRC word.
	const std::vector<uint32_t> first = ZTcxpEventMessage(0, 5, 1, {0xD0});
	const uint32_t second[] = {ZTcxpEventMessage(0, 6, 2, {})[0], 0, 2};
	// The four data words are three header words and one datum, so 7 + 4 = 11 words arrive. That
	// is just the least depth the read accepts; one word fewer would be refused without an
	// acknowledgement.
	ASSERT_EQ(ZTSimCXPInjectEvent(kMaster, 1, 20, first.data(), 4, "truncate", 11, 0), 0);
	ASSERT_EQ(ZTSimCXPInjectEvent(kMaster, 1, 21, second, 3, nullptr, 0, 0), 0);
	EXPECT_EQ(eventWords(1), 11u) << "the second packet waits";
	tCiCXPeventPacket p{};
	ASSERT_EQ(CiCXPreadEventPacket(b->GetCIP(), 1, sizeof p, &p), kCIEnoErr);
	EXPECT_EQ(p.tag, 20u);
	EXPECT_EQ(std::vector<uint32_t>(p.data, p.data + p.dataCount), first);
	EXPECT_NE(p.rcvCRC, p.calcCRC);
	// Succeeds only because the packet above was acknowledged in spite of its CRC mismatch;
	// otherwise the camera would still hold this one back.
	ASSERT_EQ(CiCXPreadEventPacket(b->GetCIP(), 1, sizeof p, &p), kCIEnoErr);
	EXPECT_EQ(p.tag, 21u);
	EXPECT_EQ(p.data[0] & 0xFFF, 6u);
	EXPECT_EQ(p.rcvCRC, p.calcCRC);
	const std::vector<tZTsimCXPEventAck> sent = acks();
	ASSERT_EQ(sent.size(), 2u);
	EXPECT_EQ(sent[0].matched, 1u);
	EXPECT_EQ(sent[1].tag, 21u);
}

// A camera that does not wait for its acknowledgement loses the packet behind: the
// acknowledgement empties the FIFO.
TEST_F(CXPevents, APacketBackToBackIsDroppedWithTheAcknowledgement)
{
	cZTtestCXP *b = open(kMaster);
	ASSERT_NE(b, nullptr);
	const uint32_t data[] = {ZTcxpEventMessage(0, 1, 1, {})[0], 0, 1};
	ASSERT_EQ(ZTSimCXPInjectEvent(kMaster, 0, 1, data, 3, nullptr, 0, 0), 0);
	// The "backToBack" fault makes the camera send at once, without waiting for the answer to tag
	// 1. Both packets then lie in the FIFO, 2 x 11 = 22 words.
	ASSERT_EQ(ZTSimCXPInjectEvent(kMaster, 0, 2, data, 3, "backToBack", 0, 0), 0);
	EXPECT_EQ(eventWords(0), 22u);
	tCiCXPeventPacket p{};
	ASSERT_EQ(CiCXPreadEventPacket(b->GetCIP(), 0, sizeof p, &p), kCIEnoErr);
	EXPECT_EQ(p.tag, 1u);
	EXPECT_EQ(eventWords(0), 0u);
	ASSERT_EQ(acks().size(), 1u);
	EXPECT_EQ(acks()[0].matched, 0u) << "the camera waits on the packet it sent last";
}

// A call that must be refused. The handle is a parameter so that the table can be run on the
// writable board; the read-only cases ignore it and use their own handle.
struct tRecordGuard {
	const char *what;
	std::function<tCIRC(tCIp)> call;
	tCIRC rc;
	const char *text; // nullptr: no message
};

TEST_F(CXPevents, RecordsSizesPointersLinksAndAccessAreCheckedFirst)
{
	cZTtestCXP *b = open(kMaster);
	// Access 0 opens the slave without write permission. The calls that read packets, heartbeats
	// or host time need that permission even though they only return data.
	cZTtestCXP *readOnly = open(kSlave, 0);
	ASSERT_NE(b, nullptr);
	ASSERT_NE(readOnly, nullptr);
	tCiCXPeventPacket p{};
	p.dataCount = 3;
	tCiCXPeventMessage m{};
	tCiCXPheartbeat hb{};
	tCIU64 t = 0;
	tCIp ro = readOnly->GetCIP();
	// Each size is one byte below what is needed, to pin the limit. A null pointer, or a packet
	// size of 0, gives kCIEnullArg with no message, while a short record or bad link gives
	// kCIErangeErr with one. Links 4 and 256 lie on either side of 255, which is accepted
	// elsewhere as the master link.
	const tRecordGuard cases[] = {
	    {"packet 1043", [&](tCIp h) { return CiCXPreadEventPacket(h, 0, 1043, &p); },
	     kCIErangeErr, "cZTVFGCXP1::CXPreadEventPacket(ERR:): passed 1043 store, need 1044"},
	    {"packet null", [&](tCIp h) { return CiCXPreadEventPacket(h, 0, 1044, nullptr); },
	     kCIEnullArg, nullptr},
	    {"parse 1043", [&](tCIp h) { return CiCXPparseEventPacket(h, 0, 1043, &p, 32, &m); },
	     kCIErangeErr,
	     "cZTVFGCXP1::CXPparseEventPacket(ERR:): received 1043 event packet size, need 1044"},
	    {"parse message 31",
	     [&](tCIp h) { return CiCXPparseEventPacket(h, 0, 1044, &p, 31, &m); }, kCIErangeErr,
	     "cZTVFGCXP1::CXPparseEventPacket(ERR:): passed 31 store, need 32"},
	    {"parse size 0", [&](tCIp h) { return CiCXPparseEventPacket(h, 0, 0, &p, 32, &m); },
	     kCIEnullArg, nullptr},
	    {"parse null message",
	     [&](tCIp h) { return CiCXPparseEventPacket(h, 0, 1044, &p, 32, nullptr); },
	     kCIEnullArg, nullptr},
	    {"heartbeat 23", [&](tCIp h) { return CiCXPgetLastHeartbeat(h, 0, 23, &hb); },
	     kCIErangeErr, "cZTVFGCXP1::CXPgetLastHeartbeat(ERR:): passed 23 store, need 24"},
	    {"heartbeat null", [&](tCIp h) { return CiCXPgetLastHeartbeat(h, 0, 24, nullptr); },
	     kCIEnullArg, nullptr},
	    {"host time null", [&](tCIp h) { return CiCXPgetHostTime(h, 0, nullptr); }, kCIEnullArg,
	     nullptr},
	    {"link 4", [&](tCIp h) { return CiCXPgetHostTime(h, 4, &t); }, kCIErangeErr,
	     "virtual tCIRC cZTVFGCXP1::CXPgetHostTime(tCIU32, tCIU64*)(ERR:): BAD link 4"},
	    {"link 256", [&](tCIp h) { return CiCXPreadEventPacket(h, 256, 1044, &p); },
	     kCIErangeErr,
	     "virtual tCIRC cZTVFGCXP1::CXPreadEventPacket(tCIU32, tCIU32, tCICXPEP)(ERR:): BAD "
	     "link "
	     "256"},
	    {"read-only packet", [&](tCIp) { return CiCXPreadEventPacket(ro, 0, 1044, &p); },
	     kCIEnoWrPermission, nullptr},
	    {"read-only heartbeat", [&](tCIp) { return CiCXPgetLastHeartbeat(ro, 0, 24, &hb); },
	     kCIEnoWrPermission, nullptr},
	    {"read-only host time", [&](tCIp) { return CiCXPgetHostTime(ro, 0, &t); },
	     kCIEnoWrPermission, nullptr},
	};
	for (const tRecordGuard &c : cases) {
		SCOPED_TRACE(c.what);
		ASSERT_EQ(ZTSimRequestLogClear(), 0);
		pushes_.clear();
		EXPECT_EQ(c.call(b->GetCIP()), c.rc);
		// The order matters to callers: a refused call must not have taken words from the FIFO or
		// changed a capture setting.
		EXPECT_EQ(registerRequests(), 0u) << "refused before the board is asked";
		size_t errors = 0;
		// Only type 8 is counted, so other messages may be pushed without failing the case.
		for (const tPushed &push : pushes_)
			errors += push.type == 8;
		EXPECT_EQ(errors, c.text ? 1u : 0u);
		if (c.text) {
			EXPECT_EQ(pushed(c.text).size(), 1u);
		}
	}
	// The smallest records that fit are taken.
	EXPECT_EQ(CiCXPgetLastHeartbeat(b->GetCIP(), 0, 24, &hb), kCIEnoErr);
	EXPECT_EQ(CiCXPparseEventPacket(b->GetCIP(), 0, 1044, &p, 32, &m), kCIEnoErr);
}

// A record whose count was never the library's own: the walk stays inside the data array.
TEST_F(CXPevents, ParsingTrustsNoCountAndNoSizeOfTheCallersRecord)
{
	cZTtestCXP *b = open(kMaster);
	ASSERT_NE(b, nullptr);
	tCiCXPeventPacket p;
	std::memset(&p, 0, sizeof p);
	tCiCXPeventMessage m;
	// Refills m before each parse, so a result left over from the previous index cannot satisfy a
	// check.
	auto parse = [&](tCIU32 index) {
		std::memset(&m, 0x55, sizeof m);
		return CiCXPparseEventPacket(b->GetCIP(), index, sizeof p, &p, sizeof m, &m);
	};
	// Size 0 would never step on; an index of 2^32 - 1 must not walk for ever.
	p.dataCount = 8;
	// Message 0 has size 12 (0x000C), its header alone, so the next one starts at word 12 / 4 = 3.
	// The word there has size 0 and event ID 2.
	p.data[0] = 0x000C0001u;
	p.data[3] = 0x00000002u;
	ASSERT_EQ(parse(0), kCIEnoErr);
	EXPECT_EQ(m.size, 12u);
	// The pointer depends on the packet's count, not on the message's size: this message has no
	// data of its own, yet data is not null. A reader must take the length from size, here 12 - 12
	// = 0 bytes.
	EXPECT_EQ(m.data, &p.data[3]) << "word 3 is inside the count";
	ASSERT_EQ(parse(1), kCIEnoErr);
	EXPECT_EQ(m.size, 0u) << "a message of size 0 is none";
	ASSERT_EQ(parse(0xFFFFFFFFu), kCIEnoErr);
	EXPECT_EQ(m.data, nullptr);
	// A count beyond the array: the last message whose header fits is the last one.
	p.dataCount = 5000;
	// Fills the array with 64 messages of 16 bytes, four words each, with the word index as event
	// ID. Index 63 starts at word 252 and its data is word 255, the last of the array; index 64
	// would start at word 256, outside it, although the count of 5000 allows it.
	for (tCIU32 w = 0; w < kCImaxEventPayload; w += 4)
		p.data[w] = 16u << 16 | w;
	ASSERT_EQ(parse(63), kCIEnoErr);
	EXPECT_EQ(m.eventID, 252u);
	EXPECT_EQ(m.data, &p.data[255]);
	ASSERT_EQ(parse(64), kCIEnoErr);
	EXPECT_EQ(m.size, 0u);
	// A header in the last two words has no room for its timestamp.
	p.dataCount = 10;
	p.data[8] = 16u << 16 | 8;
	// Index 1 starts at word 4 and has its three header words inside the count of 10, so the
	// shorter count must not hide it.
	ASSERT_EQ(parse(1), kCIEnoErr);
	EXPECT_EQ(m.eventID, 4u);
	ASSERT_EQ(parse(2), kCIEnoErr);
	EXPECT_EQ(m.size, 0u) << "words 8 and 9 cannot hold a message header";
}

TEST_F(CXPevents, ClearingTheFifoWritesItsSequenceOnTheMappedLink)
{
	cZTtestCXP *b = open(kMaster);
	ASSERT_NE(b, nullptr);
	const uint32_t data[] = {ZTcxpEventMessage(0, 1, 1, {})[0], 0, 1};
	ASSERT_EQ(ZTSimCXPInjectEvent(kMaster, 1, 3, data, 3, nullptr, 0, 0), 0);
	ASSERT_NE(peek(linkReg(1, kStatus)) & 0x20, 0u) << "EVENT_RCVD";
	ASSERT_EQ((peek(linkReg(1, kEventControl)) >> 4) & 0xFF, 1u) << "EVENT_RCV_CNT";
	// Link 255 stands for the master link, so the clear below must act on link 1, where the packet
	// was injected.
	b->masterLink = 1;
	ASSERT_EQ(ZTSimRequestLogClear(), 0);
	ASSERT_EQ(b->CXPclearEventFIFO(255), kCIEnoErr);
	EXPECT_EQ(eventWords(1), 0u);
	// The sequence writes 0x1 and 0x8 to this register and never takes them back, yet it reads 0:
	// those bits do not stay set, and the event count has gone too.
	EXPECT_EQ(peek(linkReg(1, kEventControl)), 0u);
	EXPECT_EQ(peek(linkReg(1, kStatus)) & 0x20, 0u);
	EXPECT_EQ(peek(linkReg(1, 118)), 0u) << "the write permit is taken back";
	// Register, value and mask in the order they must be written. First the FIFO is cleared (0x1)
	// and 0x8 is written; then register 118 permits a change of status bit 0x20, the bit is
	// cleared, and the permit is withdrawn. The status write therefore has to stand between the
	// two permit writes.
	const tZTreqRegWrite expected[] = {
	    {linkReg(1, 124), 0x1, 0x1},   {linkReg(1, 124), 0x8, 0x8},
	    {linkReg(1, 118), 0x20, 0x20}, {linkReg(1, 116), 0x00, 0x20},
	    {linkReg(1, 118), 0x0, 0x20},
	};
	const std::vector<tZTsimRequestEntry> writes = ZTsimRequestsOf(ZT_REGISTER_WRITE);
	ASSERT_EQ(writes.size(), std::size(expected));
	for (size_t i = 0; i < writes.size(); ++i) {
		tZTreqRegWrite w{};
		// The log keeps the request as raw bytes, so it is copied into a typed record before its
		// fields are read.
		std::memcpy(&w, writes[i].in, sizeof w);
		EXPECT_EQ(w.reg, expected[i].reg) << i;
		EXPECT_EQ(w.value, expected[i].value) << i;
		EXPECT_EQ(w.mask, expected[i].mask) << i;
	}
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPclearEventFIFO: event fifo clear on 1").size(), 1u);
	// A failed write ends the sequence with its code and names its field on the mapped link.
	ASSERT_EQ(ZTSimRequestLogClear(), 0);
	// Makes the next register write fail once, so the sequence breaks at its first step and the
	// other four writes must not follow.
	ASSERT_EQ(ZTSimFailRequest(kMaster, ZT_REGISTER_WRITE, EIO, 1), 0);
	// The call names link 2 but the message below names link 1: with masterLink set, the mapping
	// here is not limited to 255.
	EXPECT_EQ(b->CXPclearEventFIFO(2), EIO);
	EXPECT_EQ(ZTsimRequestsOf(ZT_REGISTER_WRITE).size(), 1u);
	EXPECT_EQ(
	    pushed("tCIRC cZTVFGCXP1::CXPclearEventFIFO(tCIU32)(ERR:): CXP_FIELD_POKE failed for "
	           "(EVENT_CLR_FIFO/1)")
	        .size(),
	    1u);
}

TEST_F(CXPevents, HostTimeIsTheBoardsClockCapturedOnce)
{
	cZTtestCXP *b = open(kMaster);
	ASSERT_NE(b, nullptr);
	// Just below the next carry out of the low word.
	const uint64_t now = ZTclock::monotonicNs();
	// Rounds up to the next multiple of 2^32. With now = 0x380000000 the carry is at 0x400000000,
	// and the target 0x10 before it is 0x3FFFFFFF0.
	const uint64_t carry = ((now >> 32) + 1) << 32;
	const uint64_t target = carry - 0x10;
	ASSERT_EQ(ZTSimAdvanceTime(target - now), 0);
	tCIU64 first = 0, second = 0;
	ASSERT_EQ(CiCXPgetHostTime(b->GetCIP(), 2, &first), kCIEnoErr);
	// Exact equality relies on the simulated time moving only by ZTSimAdvanceTime between these
	// calls.
	EXPECT_EQ(first, target);
	// The latched value, as the board holds it after the library's reads (select 7).
	EXPECT_EQ(peek(linkReg(2, 112)), uint32_t(target >> 32));
	// 0x17 is the enable bit 0x10 with select 7 in the low bits, the half that was read last.
	EXPECT_EQ(peek(linkReg(2, kHeartbeatControl)), 0x17u) << "HB_CAP_EN stays set";
	// Moves from 0x10 before the carry to 0x10 after it. Halves taken at different moments could
	// be wrong by 2^32 ns, over four seconds, which is why both must come from one capture.
	ASSERT_EQ(ZTSimAdvanceTime(0x20), 0);
	ASSERT_EQ(CiCXPgetHostTime(b->GetCIP(), 2, &second), kCIEnoErr);
	EXPECT_EQ(second, carry + 0x10) << "both halves after the carry";
	EXPECT_GT(second, first);
	EXPECT_EQ(
	    pushed("cZTVFGCXP1::CXPgetHostTime: host time is " + std::to_string(second)).size(),
	    1u);

	// A failed read leaves the output alone.
	ASSERT_EQ(ZTSimFailRequest(kMaster, ZT_REGISTER_READ, EIO, 1), 0);
	tCIU64 kept = 77;
	EXPECT_EQ(CiCXPgetHostTime(b->GetCIP(), 2, &kept), EIO);
	// 77 is a value the call would not produce, so it shows that no half-read time was stored.
	EXPECT_EQ(kept, 77u);
	EXPECT_EQ(pushed("virtual tCIRC cZTVFGCXP1::CXPgetHostTime(tCIU32, tCIU64*)(ERR:): "
	                 "CXP_FIELD_PEEK failed for (HB_DATA/2)")
	              .size(),
	          1u);
}

TEST_F(CXPevents, TheLastHeartbeatIsReadAsTheBoardCapturedIt)
{
	cZTtestCXP *b = open(kMaster);
	ASSERT_NE(b, nullptr);
	ASSERT_EQ(ZTSimAdvanceTime(5000), 0);
	// Noted before the injection and with no advance in between, so it is the time at which the
	// board receives the heartbeat.
	const uint64_t received = ZTclock::monotonicNs();
	ASSERT_EQ(ZTSimCXPInjectHeartbeat(kMaster, 3, 0x0000000ABCDEF012ull, 0x5A5A0001u), 0);
	EXPECT_NE(peek(linkReg(3, kStatus)) & (1u << 14), 0u) << "HB_RCVD";
	// One millisecond passes before the read, so capture45 can equal the received time only if the
	// board latched it on arrival and not when asked.
	ASSERT_EQ(ZTSimAdvanceTime(1000000), 0);
	tCiCXPheartbeat hb{};
	ASSERT_EQ(CiCXPgetLastHeartbeat(b->GetCIP(), 3, sizeof hb, &hb), kCIEnoErr);
	// capture01 and capture2 are the two values the heartbeat carried; capture45 is the board's
	// own clock, added on reception.
	EXPECT_EQ(hb.capture01, 0x0000000ABCDEF012ull);
	EXPECT_EQ(hb.capture2, 0x5A5A0001u);
	EXPECT_EQ(hb.capture45, received);
	// Again the enable bit 0x10, now with select 5, the last word of the heartbeat to be read.
	EXPECT_EQ(peek(linkReg(3, kHeartbeatControl)), 0x15u) << "HB_CAP_EN stays set";
	// The text gives the values in the order capture01, capture45, capture2, which is not their
	// numeric order.
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPgetLastHeartbeat: last is " +
	                 std::to_string(0x0000000ABCDEF012ull) + "/" + std::to_string(received) +
	                 "/" + std::to_string(0x5A5A0001u))
	              .size(),
	          1u);
	// Link 255 goes to the master link, once it is known.
	b->masterLink = 3;
	tCiCXPheartbeat again{};
	ASSERT_EQ(CiCXPgetLastHeartbeat(b->GetCIP(), 255, sizeof again, &again), kCIEnoErr);
	// The same heartbeat comes back a second time: reading does not use it up, unlike an event
	// packet.
	EXPECT_EQ(again.capture01, hb.capture01);
}

} // namespace
