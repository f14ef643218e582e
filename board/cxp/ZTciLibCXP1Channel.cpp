// The CoaXPress control channel: command packets, acknowledgements, FIFOs, resets, packet sizes.
#include "board/cxp/ZTciLibCXP1.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <unistd.h>

#include "base/ZTclock.h"
#include "board/core/ZTdeviceSeam.h"
#include "board/core/ZTdriverRequests.h"
#include "board/core/ZTfieldIndex.h"

namespace
{

// These texts go as the first argument into UseLink, LinkPeek and LinkPoke, so that a failure
// logged in a shared helper still names the method it happened in.
constexpr char kSigSend[] = "tCIRC cZTVFGCXP1::CXPsendCommand(tCIU32, int, tCIU32, tCIU32, tCIU32)";
constexpr char kSigAck[] = "tCIRC cZTVFGCXP1::CXPhandleAcknowledgement(tCIU32, int)";
constexpr char kSigEmpty[] = "tCIRC cZTVFGCXP1::CXPemptyRcvFIFO(tCIU32)";
constexpr char kSigClear[] = "tCIRC cZTVFGCXP1::CXPclearTxRxFIFOs(tCIU32)";
constexpr char kSigReset[] = "void cZTVFGCXP1::CXPcontrolChannelReset(tCIU32)";
constexpr char kSigForce[] = "tCIRC cZTVFGCXP1::CXPforceReg(tCIU32, tCIU32, tCIU32)";
constexpr char kSigSizes[] = "tCIRC cZTVFGCXP1::CXPgetSizes(tCIU32)";

// The register distance from one link's block to the next, used where the table names a field for
// link 0 only: link 3 reads 96 above link 0's register.
constexpr tCIU32 kLinkStride = 32;

constexpr tCIU32 kVersion20 = 0x20000;
// Goes into the command word beside the size in bytes: a write of 4 bytes is 0x01000004, a read of
// 4 bytes is 0x00000004.
constexpr tCIU32 kCmdWrite = 0x01000000u;
// okTENT answers in a row that end a wait as a success.
constexpr tCIU32 kInterimBound = 1000;
// The longest wait an okWAIT may ask for.
constexpr tCIU32 kWaitCapMs = 10000;
// Room for the tag, command, address and CRC words of a packet beside its payload.
constexpr tCIU32 kPacketOverheadBytes = 16;

struct tAckName {
	tCIU32 code;
	const char *name;
};
// For the log only. AwaitAcknowledgement decides by the number, so a code added here changes no
// behaviour.
constexpr tAckName kAckNames[] = {
    {0x00, "okFrd"},   {0x01, "okFwr"},   {0x02, "okTENT"},    {0x03, "okFreset"}, {0x04, "okWAIT"},
    {0x40, "BADaddr"}, {0x41, "BADdata"}, {0x42, "BADopCode"}, {0x43, "BADro"},    {0x44, "BADwo"},
    {0x45, "BADbig"},  {0x46, "BADsz"},   {0x80, "BADcrc"},
};

// A code without an entry gives "BAD" and not null, so the result can always go to a %s.
const char *ackName(tCIU32 code)
{
	for (const tAckName &a : kAckNames)
		if (a.code == code)
			return a.name;
	return "BAD";
}

// A FIFO size field in words; 0 stands for 1024.
constexpr tCIU32 fifoWords(tCIU32 field)
{
	return field ? field : 1024u;
}

} // namespace

const char *const cZTVFGCXP1::sCXPlinkFields[kCXPlinkFields] = {
    "COM_RCV_FIFO_SIZE", "COM_SEND_FIFO_SIZE", "COM_SEND_FIFO_CLR",    "COM_SEND_GO",
    "COM_SEND_FIFO_CNT", "COM_SEND_DATA",      "COM_RCV_FIFO_CLR",     "COM_RCV_FIFO_CNT",
    "COM_RCV_DATA",      "CXP_VER",            "SERDES_ALIGNED",       "POCXP_24V_OK",
    "SERDES_LOST_ALIGN", "SERDES_LOST_ALIGN_WP", "LINK_SPEED",         "EVENT_WORD_CNT",
    "EVENT_DATA",        "EVENT_CLR_FIFO",     "EVENT_CLR_RCV_CNT",    "EVENT_RCVD_WP",
    "EVENT_RCVD",        "EVENT_TAG_TO_SEND",  "EVENT_SEND_ONE_ACK",   "HB_REG_SEL",
    "HB_CAP_EN",         "HB_DATA",
};

// Looks up each field of each link under a composed name such as "F_1_COM_SEND_GO" and fills
// linkFields with its register, lowest bit and mask. A spot with mask 0 means the board has no
// such field; LinkPeek and LinkPoke then answer kCIErangeErr without touching a register. Without
// a table every spot is left that way.
void cZTVFGCXP1::ResolveLinkFields()
{
	using tSpots = std::array<std::array<tLinkFieldSpot, kCXPlinkFields>, kHostLinks>;
	const tRegFieldStruct *table = GetRegFieldStruct();
	if (!table) {
		for (auto &link : linkFields)
			for (tLinkFieldSpot &spot : link)
				spot = {};
		return;
	}
	// The spots depend on the table alone: worked out once per table, copied by every object
	// (the CRC entry builds one for each word).
	static std::mutex lock;
	// Keyed by the table's address and never dropped: a table altered in place after its first use
	// would go on giving the old spots.
	static std::unordered_map<const tRegFieldStruct *, std::unique_ptr<const tSpots>> resolved;
	// Held through the lookup and the copy, so a second thread waits for finished spots and does
	// not build its own.
	std::lock_guard guard(lock);
	std::unique_ptr<const tSpots> &spots = resolved[table];
	if (!spots) {
		auto found = std::make_unique<tSpots>();
		auto spotOf = [&](tCIU32 link, int field, tLinkFieldSpot *spot) {
			char name[64];
			std::snprintf(name, sizeof name, "F_%u_%s", unsigned(link), sCXPlinkFields[field]);
			const int index = ZTfieldIndex::Find(table, name);
			if (index < 0)
				return false;
			const tRegFieldStruct &row = table[index];
			spot->reg = row.reg;
			spot->lowBit = row.lowBit;
			// A full-width field has its own case because shifting a 32-bit value by 32 is
			// undefined. A width of 4 at bit 8 gives ((1 << 4) - 1) << 8 = 0xF00.
			spot->mask =
			    row.width >= 32 ? 0xFFFFFFFFu : ((1u << row.width) - 1u) << row.lowBit;
			return true;
		};
		for (tCIU32 link = 0; link < tCIU32(kHostLinks); ++link)
			for (int field = 0; field < kCXPlinkFields; ++field) {
				tLinkFieldSpot &spot = (*found)[link][size_t(field)];
				spot = {};
				// Done when the link's own name was found, and also for an event field that was
				// not: that one keeps mask 0, since link 0's register plus a stride is not assumed
				// to hold for it.
				if (spotOf(link, field, &spot) || field >= kCXPlfEventWordCnt)
					continue;
				if (spotOf(0, field, &spot))
					spot.reg += kLinkStride * link;
			}
		// Stored only once it is complete, so an exception during the lookup leaves the entry null
		// and the next call starts again.
		spots = std::move(found);
	}
	for (size_t link = 0; link < size_t(kHostLinks); ++link)
		for (size_t field = 0; field < size_t(kCXPlinkFields); ++field)
			linkFields[link][field] = (*spots)[link][field];
}

// Reads the whole register and cuts the field out: with mask 0xF00 and lowest bit 8, the word
// 0x1234 gives 2. On an error it logs under the caller's signature and leaves *value untouched.
tCIRC cZTVFGCXP1::LinkPeek(const char *signature, tCIU32 link, tCXPlinkField field, tCIU32 *value)
{
	const tLinkFieldSpot *spot = link < tCIU32(kHostLinks) ? &linkFields[link][field] : nullptr;
	tCIU32 word = 0;
	const tCIRC rc = spot && spot->mask ? RegPeek(spot->reg, &word) : kCIErangeErr;
	if (rc != kCIEnoErr) {
		CXPerror("%s(ERR:): CXP_FIELD_PEEK failed for (%s/%d)", signature,
		         sCXPlinkFields[field], int(link));
		return rc;
	}
	*value = (word & spot->mask) >> spot->lowBit;
	return kCIEnoErr;
}

// The counterpart of LinkPeek. Bits of the value that do not fit the field are cut off by the
// mask, so they cannot spill into a neighbouring field.
tCIRC cZTVFGCXP1::LinkPoke(const char *signature, tCIU32 link, tCXPlinkField field, tCIU32 value)
{
	const tLinkFieldSpot *spot = link < tCIU32(kHostLinks) ? &linkFields[link][field] : nullptr;
	const tCIRC rc = spot && spot->mask
	                     ? RegPoke(spot->reg, (value << spot->lowBit) & spot->mask, spot->mask)
	                     : kCIErangeErr;
	if (rc != kCIEnoErr) {
		CXPerror("%s(ERR:): CXP_FIELD_POKE failed for (%s/%d)", signature,
		         sCXPlinkFields[field], int(link));
		return rc;
	}
	return kCIEnoErr;
}

// Takes the link's control channel for one transaction. Takes nest: channelDepth counts them and
// only the outermost one asks the driver, so a method that holds the channel can call others that
// take it again. Each counted take needs its GiveChannel.
tCIRC cZTVFGCXP1::TakeChannel(tCIU32 link, bool resumed)
{
	if (link >= tCIU32(kHostLinks))
		return kCIErangeErr;
	// Without an open handle there is nothing to lock. The depth stays as it is, and GiveChannel
	// does nothing at depth 0.
	if (mFd < 0)
		return kCIEnoErr;
	// A forked process shares the handle's file with the one that opened it: the driver holds
	// the channel for that file, so it could not tell their transactions apart. Looked at on a
	// nested take too: a child forked inside a transaction inherits its depth.
	if (const pid_t self = getpid(); self != pid_t(openerPid)) {
		CXPerror("cZTVFGCXP1::TakeChannel(ERR:): %d the handle was opened by process %d, not "
		         "by this one (%d): a forked process opens the board itself to use the "
		         "control channel",
		         int(link), int(openerPid), int(self));
		return mLastStatus = kCIEinvalidStateErr;
	}
	// The old depth is tested: the first take sees 0 and goes on to the driver, a nested one
	// returns here with the channel already held.
	if (channelDepth[link]++)
		return kCIEnoErr;
	channelHeld[link] = 0;
	// Set once the driver has turned out to lack the request. Depth is still counted, but
	// channelHeld stays 0, so neither GiveChannel nor AnswerMayTake calls the driver.
	if (channelUnguarded)
		return kCIEnoErr;
	// The longest another caller may hold the channel for one transaction: its control
	// time-out, the longest okWAIT, the time-out after it and the reset's two, and one more for
	// what goes with it (a version switch, the drain after an unfinished one).
	const tCIU32 timeoutMs = ControlTimeoutMs();
	// With a control time-out of 200 ms the driver may wait 5 * 200 + 10000 = 11000 ms for the
	// channel.
	tZTreqChannelLock request{link, kZTchannelTake, 5 * timeoutMs + kWaitCapMs, timeoutMs, 0, 0};
	const uint64_t start = ZTclock::system().monotonicNs();
	if (ZTdevice().ioctl(mFd, ZT_CHANNEL_LOCK, &request) != 0) {
		const int e = errno;
		// ENOTTY means the driver does not know this request. The take counts as a success and the
		// depth stays at 1, to be undone by GiveChannel as usual.
		if (e == ENOTTY) {
			channelUnguarded = 1;
			CXPlog("cZTVFGCXP1::TakeChannel: %d the driver has no channel lock: the channel is "
			       "this object's alone to guard",
			       int(link));
			return kCIEnoErr;
		}
		// Taken back so that the next take asks the driver again; at depth 1 it would pass as
		// nested without the channel being held.
		channelDepth[link] = 0;
		if (e == ETIMEDOUT) {
			CXPerror("cZTVFGCXP1::TakeChannel(ERR:): %d control channel busy after %d ms",
			         int(link), int((ZTclock::system().monotonicNs() - start) / 1000000u));
			return mLastStatus = kCIEtimeoutErr;
		}
		CXPerror("cZTVFGCXP1::TakeChannel(ERR:): %d ZT_CHANNEL_LOCK failed '%s'", int(link),
		         std::strerror(e));
		return mLastStatus = kCIEfailureErr;
	}
	channelHeld[link] = 1;
	const bool own = request.flags & kZTchannelOwnUnfinished;
	// A transaction that goes on after a yield still has its answer coming, and GiveChannel must
	// know this if it ends before the answer is read.
	answerOwed[link] = own ? 1 : 0;
	// A caller let the channel go while an answer to it may still come (another caller that
	// died or gave up, or this one before it began this transaction): CoaXPress 1.x names no
	// command in an answer, so that answer is waited out and drained before a new command goes.
	// A transaction resumed after a yield goes on with its own.
	if ((request.flags & kZTchannelUnfinished) || (own && !resumed)) {
		// The driver's remaining time for the old answer, plus one control time-out as margin.
		const tCIU32 waitedMs = request.waitOutMs + timeoutMs;
		DoDelay(waitedMs * 1000u);
		// This takes the channel once more, but the depth is already 1, so that take returns early
		// and does not come back to this place.
		ClearLinkFIFOs(link);
		answerOwed[link] = 0;
		CXPlog("cZTVFGCXP1::TakeChannel: %d after an unfinished transaction: wait %d ms + "
		       "clearFIFOs",
		       int(link), int(waitedMs));
	}
	return kCIEnoErr;
}

// Only the last of the nested gives reaches the driver. If an answer is still owed,
// kZTchannelFinished is left out, so that the transaction does not pass as complete and the next
// taker can be told to wait the answer out.
void cZTVFGCXP1::GiveChannel(tCIU32 link)
{
	// The depth is tested before it is lowered, so a give without a counted take cannot drive it
	// below zero.
	if (link >= tCIU32(kHostLinks) || channelDepth[link] <= 0 || --channelDepth[link])
		return;
	if (channelHeld[link]) {
		tZTreqChannelLock request{link, kZTchannelGive, 0, 0,
		                          answerOwed[link] ? 0u : kZTchannelFinished, 0};
		ZTdevice().ioctl(mFd, ZT_CHANNEL_LOCK, &request);
	}
	channelHeld[link] = 0;
}

tCIRC cZTVFGCXP1::SetLinkVersion(const char *signature, tCIU32 link, tCIU32 version)
{
	// It frames every command and answer of the link: changed between transactions only.
	tChannelHold hold(*this, link);
	if (tCIRC rc = hold.Status())
		return rc;
	return LinkPoke(signature, link, kCXPlfCxpVer, version);
}

// Tells the driver how long the answer of the running transaction may still take, for an okWAIT
// that reaches past the time-out given in TakeChannel. Does nothing when the driver does not hold
// the channel for this object.
void cZTVFGCXP1::AnswerMayTake(tCIU32 link, tCIU32 ms)
{
	if (link >= tCIU32(kHostLinks) || !channelHeld[link])
		return;
	tZTreqChannelLock request{link, kZTchannelMark, 0, ms, 0, 0};
	ZTdevice().ioctl(mFd, ZT_CHANNEL_LOCK, &request);
}

int32_t cZTVFGCXP1::RetryBudget() const
{
	// A budget of 0 or less means a single attempt, since CXPsendCommand raises its counter before
	// comparing.
	return std::min(IntOption(kZTioCXPretry), kMaxRetries);
}

// Loads a whole packet into the send FIFO, checks that every word arrived, and only then starts
// the transmission. A wrong count clears the FIFOs and builds the packet anew. It takes no channel
// itself: the caller holds it, as CXPforceReg does, and keeps it until the answer has been read or
// waited out.
tCIRC cZTVFGCXP1::CXPsendCommand(tCIU32 link, int write, tCIU32 address, tCIU32 value, tCIU32 size)
{
	CXPlog("cZTVFGCXP1::CXPsendCommand: %d link, %d wrCmd, 0x%08X addr, 0x%08X val, %d sz",
	       int(link), write, address, value, int(size));
	if (!LinkArgumentOK(kSigSend, link))
		return kCIErangeErr;
	int32_t retries = 0;
	for (;;) {
		tCIU32 L = 0;
		if (tCIRC rc = UseLink(kSigSend, link, &L))
			return rc;
		// Makes the next CXPemptyRcvFIFO wait 100 microseconds before it looks, as an answer may
		// be on its way.
		++commandPending[L];
		tCIU32 version = 0;
		if (tCIRC rc = LinkPeek(kSigSend, L, kCXPlfCxpVer, &version))
			return rc;
		// The longest packet: tag, command, address, value and CRC.
		tCIU32 words[5];
		tCIU32 count = 0;
		if (version == kVersion20) {
			// The tag byte is repeated in all four bytes: 0x12 goes out as 0x12121212. After 0xFF
			// it starts again at 0. Each attempt takes a new tag, and AwaitAcknowledgement
			// compares the answer with the last one sent.
			words[count++] = lastTagSent = nextTag * 0x01010101u;
			nextTag = (nextTag + 1) & 0xFFu;
		}
		words[count++] = write ? (size | kCmdWrite) : size;
		words[count++] = address;
		if (write)
			words[count++] = value;
		// Covers every word put in so far, the tag included, so it must be computed last.
		const tCIU32 crc = CXPCRCwords(0xFFFFFFFFu, words, count);
		words[count++] = crc;
		for (tCIU32 k = 0; k < count; ++k)
			if (tCIRC rc = LinkPoke(kSigSend, L, kCXPlfSendData, words[k]))
				return rc;
		CXPverbose("cZTVFGCXP1::CXPsendCommand(VERB): CRC is 0x%08X", crc);

		tCIU32 inFifo = 0;
		if (tCIRC rc = LinkPeek(kSigSend, L, kCXPlfSendFifoCnt, &inFifo))
			return rc;
		// An exact match is required: fewer words mean some were lost, more mean old ones were
		// still in the FIFO. A read takes 3 words and a write 4, each one more with a tag.
		if (inFifo == count) {
			if (tCIRC rc = LinkPoke(kSigSend, L, kCXPlfSendGo, 1))
				return rc;
			// Set only after the start bit was written: before that, no answer can come. The
			// okTENT count starts over with each command.
			answerOwed[L] = 1;
			tentativeAcks = 0;
			return kCIEnoErr;
		}
		// With a budget of 2 there are three attempts, and the third mismatch gives up.
		if (++retries > RetryBudget()) {
			CXPerror("cZTVFGCXP1::CXPsendCommand(ERR:): %d not %d (%d/%d)", int(inFifo),
			         int(count), write, int(size));
			return kCIEfailureErr;
		}
		CXPerror("cZTVFGCXP1::CXPsendCommand(err:): %d not %d (%d/%d)", int(inFifo),
		         int(count), write, int(size));
		// The words already loaded must go, or the next attempt would be added behind them and
		// never match its count.
		if (tCIRC rc = LinkPoke(kSigSend, L, kCXPlfSendFifoClr, 1))
			return rc;
		CXPemptyRcvFIFO(L);
		CXPerror("cZTVFGCXP1::CXPsendCommand(err:): %d not %d (%d/%d) (%d %d)", int(inFifo),
		         int(count), write, int(size), retries, IntOption(kZTioCXPretry));
	}
}

tCIRC cZTVFGCXP1::CXPhandleAcknowledgement(tCIU32 link, int expectedCount)
{
	return AwaitAcknowledgement(link, expectedCount, nullptr);
}

// Polls the receive FIFO until words arrive, checks the tag on a 2.0 link, and acts on the
// answer's code. okTENT and okWAIT lead to another round; time-outs and most bad codes reset the
// channel. For okFrd and okFwr only the tag and the code word are taken: what follows stays in the
// FIFO for the caller. expectedCount covers the whole answer, tag and code included, and 0 skips
// that check.
tCIRC cZTVFGCXP1::AwaitAcknowledgement(tCIU32 link, int expectedCount, tCIU32 *version)
{
	if (!LinkArgumentOK(kSigAck, link))
		return kCIErangeErr;
	// Also what is left after a time-out, and the same number as okFrd: only the returned status
	// tells the two apart.
	lastAckCode = 0;
	tCIU32 waitMs = 0;
	const double callStart = GetTOD();
	DoDelay(100);
	tCIU32 L = 0;
	if (tCIRC rc = UseLink(kSigAck, link, &L))
		return rc;
	auto tag = [&] {
		return linksReset ? "noLink" : IntOption(kZTioCXPretry) > 0 ? "Err:" : "ERR:";
	};
	// okTENT answers are bounded by their count; okWAIT answers by one deadline, counted from
	// the first of them: the longest wait a camera may ask for, plus the control time-out.
	tCIU32 waitRounds = 0;
	double waitDeadline = 0;
	bool afterWait = false;
	// Ends a series of okWAIT answers that has used up its common deadline, whether noticed while
	// polling or when yet another okWAIT arrives.
	auto pastDeadline = [&](double now) {
		CXPcontrolChannelReset(L);
		CXPlog("cZTVFGCXP1::CXPhandleAck(%s): %d/%d okWAIT deadline passed after %d waits/"
		       "%.3lf RESET",
		       tag(), int(StaticStatus().reserved72), int(L), int(waitRounds),
		       now - callStart);
		return kCIEtimeoutErr;
	};
	for (;;) {
		int polls = 0;
		const double start = GetTOD();
		// After an okWAIT of 3000 the round lasts 3 s, without one it lasts the control time-out.
		const double roundEnd = start + (waitMs ? waitMs : ControlTimeoutMs()) / 1000.0;
		// The common deadline cuts a round short only after an okWAIT. With a control time-out of
		// 200 ms it lies 10.2 s after the first okWAIT; one that arrives at 9 s and asks for 5 s
		// is polled until 10.2 s, not 14 s.
		const bool cut = afterWait && waitDeadline < roundEnd;
		const double deadline = cut ? waitDeadline : roundEnd;
		tCIU32 received = 0;
		for (;;) {
			if (tCIRC rc = LinkPeek(kSigAck, L, kCXPlfRcvFifoCnt, &received))
				return rc;
			if (received)
				break;
			++polls;
			// The clock is read after the FIFO count, so an answer that came in during the last
			// delay is still taken even if the deadline has passed meanwhile.
			const double now = GetTOD();
			if (now < deadline) {
				DoDelay(500);
				continue;
			}
			if (cut)
				return pastDeadline(now);
			// The reset waits and drains, so that an answer arriving late is not read as the one
			// to the next command.
			CXPcontrolChannelReset(L);
			CXPlog("cZTVFGCXP1::CXPhandleAck(%s): %d/%d timed out after %d/%.3lf RESET",
			       tag(), int(StaticStatus().reserved72), int(L), polls, now - start);
			return kCIEtimeoutErr;
		}

		tCIU32 ver = 0;
		if (tCIRC rc = LinkPeek(kSigAck, L, kCXPlfCxpVer, &ver))
			return rc;
		if (version)
			*version = ver;
		if (ver == kVersion20) {
			// The tag stands before the code word and must be taken even when it matches, or it
			// would be read as the code.
			if (tCIRC rc = LinkPeek(kSigAck, L, kCXPlfRcvData, &lastTagReceived))
				return rc;
			// An answer to another command is never taken for this one's.
			if (lastTagReceived != lastTagSent) {
				CXPcontrolChannelReset(L);
				CXPlog("cZTVFGCXP1::CXPhandleAck(%s): %d/%d tag 0x%08X, not 0x%08X RESET",
				       tag(), int(StaticStatus().reserved72), int(L), lastTagReceived,
				       lastTagSent);
				return kCIEfailureErr;
			}
		}
		tCIU32 word = 0;
		if (tCIRC rc = LinkPeek(kSigAck, L, kCXPlfRcvData, &word))
			return rc;
		char text[64];
		// Copied because CXPstrForAck returns a shared buffer that its next call overwrites.
		std::snprintf(text, sizeof text, "%s", CXPstrForAck(word));
		lastAckCode = word & 0xFFu;
		answerOwed[L] = 0; // unless it is an interim answer

		// The three words of an interim answer after its code word. They are taken out so that the
		// next round counts only the next answer.
		tCIU32 rest[3];
		auto readRest = [&]() -> tCIRC {
			for (tCIU32 &w : rest)
				if (tCIRC rc = LinkPeek(kSigAck, L, kCXPlfRcvData, &w))
					return rc;
			return kCIEnoErr;
		};
		bool interim = false;
		switch (lastAckCode) {
		case 0x00:
		case 0x01:
			break;
		case 0x03:
			// The drain empties the FIFO, but received was read before it, so the count check
			// below still judges the answer as it came.
			CXPcontrolChannelReset(L);
			break;
		case 0x02:
			if (tCIRC rc = readRest())
				return rc;
			// Answers 1 to 999 start another round. The 1000th falls through to the count check
			// and ends the wait as a success.
			if (++tentativeAcks < kInterimBound) {
				interim = true;
				break;
			}
			CXPerror("cZTVFGCXP1::CXPhandleAcknowledgment(ERR:): %d tentAck",
			         int(tentativeAcks));
			break;
		case 0x04:
			if (tCIRC rc = readRest())
				return rc;
			waitMs = rest[1];
			if (waitMs > kWaitCapMs) {
				CXPerror("cZTVFGCXP1::CXPhandleAcknowledgment(ERR:): %d wait time",
				         int(waitMs));
				waitMs = kWaitCapMs;
			}
			CXPlog("cZTVFGCXP1::CXPhandleAcknowledgment: WAITing up to  %d mSec",
			       int(waitMs));
			// The capped wait is what counts: a request for 20000 ms is marked as 10000 plus the
			// control time-out.
			AnswerMayTake(L, waitMs + ControlTimeoutMs());
			interim = true;
			break;
		default: {
			// BADaddr to BADsz set hardAckError, which suppresses the reset and goes to the log as
			// ERR:. Another code, such as BADcrc, resets the channel unless that mark is already
			// set.
			if (lastAckCode >= 0x40 && lastAckCode <= 0x46)
				hardAckError = 1;
			const bool reset = !hardAckError;
			if (reset)
				CXPcontrolChannelReset(L);
			CXPlog("cZTVFGCXP1::CXPhandleAcknowledgement(%s): %d got (%s) %s(%d)",
			       reset ? "err:" : "ERR:", int(L), text, reset ? "RESET " : "",
			       int(received));
			return kCIEfailureErr;
		}
		}
		if (interim) {
			// Takes back the clearing above: the final answer is still to come, and a give at this
			// point must not report the transaction as finished.
			answerOwed[L] = 1;
			afterWait = lastAckCode == 0x04;
			if (afterWait) {
				const double now = GetTOD();
				// Only the first okWAIT sets the deadline. If later ones moved it, a camera
				// repeating okWAIT could hold the caller without end.
				if (!waitRounds++)
					waitDeadline =
					    now + (kWaitCapMs + ControlTimeoutMs()) / 1000.0;
				else if (now >= waitDeadline)
					return pastDeadline(now);
			}
			continue;
		}

		if (expectedCount && tCIU32(expectedCount) != received) {
			CXPerror("cZTVFGCXP1::CXPhandleAcknowledgement(ERR:): %d rcvCount not %d "
			         "(%d got %s)",
			         int(received), expectedCount, int(L), text);
			return kCIEfailureErr;
		}
		CXPverbose("cZTVFGCXP1::CXPhandleAcknowledgement(VERB): %d got (%s) (%d)", int(L),
		           text, int(received));
		return kCIEnoErr;
	}
}

// Takes waiting words out one at a time and writes them to the trace. The FIFO's depth bounds the
// loop, so a link that keeps receiving cannot hold it forever; the result is a success only if the
// FIFO is empty at the end.
tCIRC cZTVFGCXP1::CXPemptyRcvFIFO(tCIU32 link)
{
	if (!LinkArgumentOK(kSigEmpty, link))
		return kCIErangeErr;
	if (link >= tCIU32(kHostLinks)) { // a physical link is asked for: 255 has no FIFO
		CXPerror("%s(ERR:): BAD link %d", kSigEmpty, int(link));
		return kCIErangeErr;
	}
	tChannelHold hold(*this, link);
	if (tCIRC rc = hold.Status())
		return rc;
	if (commandPending[link])
		DoDelay(100);
	commandPending[link] = 0;
	// Read from the board on the first drain and kept, as 0 is never a valid depth: fifoWords
	// turns a field of 0 into 1024.
	if (!rcvFifoWords) {
		tCIU32 field = 0;
		if (tCIRC rc = LinkPeek(kSigEmpty, link, kCXPlfRcvFifoSize, &field))
			return rc;
		rcvFifoWords = fifoWords(field);
	}

	// An entry begun just below the cut has at least 33 bytes left, more than the longest "0x%08X
	// (%d)/" needs, so length never runs past the buffer.
	constexpr size_t kTextRoom = 4096, kTextCut = 4064;
	char text[kTextRoom];
	size_t length = size_t(std::snprintf(text, sizeof text,
	                                     "cZTVFGCXP1::CXPemptyRcvFIFO: %d dumps up to %d/",
	                                     int(link), int(rcvFifoWords)));
	tCIU32 taken = 0;
	// The trace is cut when it is full; the drain goes on to the FIFO's depth.
	while (taken < rcvFifoWords) {
		DoDelay(100);
		tCIU32 waiting = 0;
		if (tCIRC rc = LinkPeek(kSigEmpty, link, kCXPlfRcvFifoCnt, &waiting))
			return rc;
		if (!waiting)
			break;
		tCIU32 word = 0;
		if (tCIRC rc = LinkPeek(kSigEmpty, link, kCXPlfRcvData, &word))
			return rc;
		++taken;
		if (length < kTextCut)
			length += size_t(std::snprintf(text + length, sizeof text - length,
			                               "0x%08X (%d)/", word, int(waiting)));
	}
	// Summed over several drains until CXPcontrolChannelReset logs the total and sets it back to
	// 0.
	droppedWords[link] += taken;

	auto trace = [&] { CXPverbose("(VERB): %.*s%s", 512, text, length > 512 ? "..." : ""); };
	// Asked again because the loop may have stopped at the depth and not at an empty FIFO.
	tCIU32 waiting = 0;
	if (tCIRC rc = LinkPeek(kSigEmpty, link, kCXPlfRcvFifoCnt, &waiting))
		return rc;
	if (!waiting) {
		if (taken)
			trace();
		return kCIEnoErr;
	}
	CXPerror("cZTVFGCXP1::CXPemptyRcvFIFO(ERR:): %d dumped %d/%d (%zu) and not empty",
	         int(link), int(rcvFifoWords), int(taken), size_t(kTextRoom - 1 - length));
	trace();
	return kCIEfailureErr;
}

tCIRC cZTVFGCXP1::CXPclearTxRxFIFOs(tCIU32 link)
{
	tCIU32 L = 0;
	if (tCIRC rc = UseWritableLink(kSigClear, link, &L))
		return rc;
	return ClearLinkFIFOs(L);
}

// Drains first and clears afterwards, so that the trace shows the words the clear would discard.
// The drain's own result is not needed, as the clear follows anyway. Words left at the end are
// logged but do not fail the call.
tCIRC cZTVFGCXP1::ClearLinkFIFOs(tCIU32 L)
{
	if (!WriteAccess())
		return kCIEnoWrPermission;
	tChannelHold hold(*this, L);
	if (tCIRC rc = hold.Status())
		return rc;
	CXPemptyRcvFIFO(L);
	if (tCIRC rc = LinkPoke(kSigClear, L, kCXPlfRcvFifoClr, 1))
		return rc;
	if (tCIRC rc = LinkPoke(kSigClear, L, kCXPlfSendFifoClr, 1))
		return rc;
	tCIU32 rcv = 0, send = 0;
	if (tCIRC rc = LinkPeek(kSigClear, L, kCXPlfRcvFifoCnt, &rcv))
		return rc;
	if (tCIRC rc = LinkPeek(kSigClear, L, kCXPlfSendFifoCnt, &send))
		return rc;
	if (rcv || send)
		CXPerror("cZTVFGCXP1::CXPclearTxRxFIFOs(ERR:): now %d and %d", int(rcv), int(send));
	else
		CXPverbose("cZTVFGCXP1::CXPclearTxRxFIFOs(VERB): cleared on %d", int(L));
	return kCIEnoErr;
}

tCIRC cZTVFGCXP1::CXPclearAllTxRxFIFOs(tCIU32 count)
{
	CXPlog("cZTVFGCXP1::CXPclearAllTxRxFIFOs: clear %d FIFOs (%d %d %d %d)", int(count),
	       int(linkList[0]), int(linkList[1]), int(linkList[2]), int(linkList[3]));
	// Positions in linkList, not link numbers. Position 0 comes last in each order.
	static constexpr int kOrder4[] = {2, 3, 1, 0}, kOrder2[] = {1, 0}, kOrder1[] = {0};
	const int *order = nullptr;
	size_t entries = 0;
	switch (count) {
	case 4:
		order = kOrder4, entries = 4;
		break;
	case 2:
		order = kOrder2, entries = 2;
		break;
	case 1:
		order = kOrder1, entries = 1;
		break;
	default:
		CXPerror("cZTVFGCXP1::CXPclearAllTxRxFIFOs(ERR:): %d count?", int(count));
		return kCIErangeErr;
	}
	DoDelay(100000);
	// The results are not looked at, so a link that fails does not keep the others from being
	// cleared.
	for (size_t k = 0; k < entries; ++k)
		CXPclearTxRxFIFOs(linkList[order[k]]);
	return kCIEnoErr;
}

// Brings a link back to a known state after a failed transaction: it waits until a late answer
// must have come in, then drops it along with everything else in the FIFOs.
void cZTVFGCXP1::CXPcontrolChannelReset(tCIU32 link)
{
	if (!LinkArgumentOK(kSigReset, link))
		return;
	if (link >= tCIU32(kHostLinks)) {
		CXPerror("%s(ERR:): BAD link %d", kSigReset, int(link));
		return;
	}
	// In microseconds, for DoDelay: a control time-out of 200 ms gives 400000.
	const tCIU32 waitedUs = 2 * ControlTimeoutMs() * 1000;
	// Taken before the wait, so that no other caller's command goes out in the meantime and loses
	// its answer to the clear.
	tChannelHold hold(*this, link);
	if (hold.Status())
		return;
	DoDelay(waitedUs);
	ClearLinkFIFOs(link);
	answerOwed[link] = 0; // waited out
	CXPlog("cZTVFGCXP1::CXPcontrolChannelReset: %d after wait %d + clearFIFOs (rd %d)",
	       int(link), int(waitedUs), int(droppedWords[link]));
	droppedWords[link] = 0;
}

// Writes a register without judging the answer: it sends, waits one control time-out and drains
// whatever came. kCIEnoErr therefore does not say that the camera accepted the write, nor that the
// command went out.
tCIRC cZTVFGCXP1::CXPforceReg(tCIU32 link, tCIU32 address, tCIU32 value)
{
	tCIU32 L = 0;
	if (tCIRC rc = UseLink(kSigForce, link, &L))
		return rc;
	CXPlog("cZTVFGCXP1::CXPforceReg: forcing %d to 0x%08X/0x%08X", int(L), address, value);
	tChannelHold hold(*this, L);
	if (tCIRC rc = hold.Status())
		return rc;
	ClearLinkFIFOs(L);
	CXPsendCommand(L, 1, address, value, 4);
	DoDelay(ControlTimeoutMs() * 1000);
	CXPemptyRcvFIFO(L);
	answerOwed[L] = 0; // waited out
	return kCIEnoErr;
}

// The buffer is shared by all objects and overwritten by the next call, so a caller that keeps the
// text has to copy it.
char *cZTVFGCXP1::CXPstrForAck(tCIU32 word)
{
	static char text[64];
	std::snprintf(text, sizeof text, "0x%08X %s", word, ackName(word & 0xFFu));
	return text;
}

// True only when the key holds a usable number. An invalid entry is logged and then treated like a
// missing one, so the caller goes on to its next source.
bool cZTVFGCXP1::ConfigNumber(tCItypedData *cfg, const char *key, int32_t *value)
{
	const char *text = "";
	const int got = ListNumber(cfg, key, value, &text);
	if (got < 0)
		CXPerror("cZTVFGCXP1::CXPgetSizes(ERR:): '%s'/'%s' is invalid", key, text);
	return got > 0;
}

// Works out the largest read and write payloads of a link once and keeps them, then writes the
// stream packet size to the camera. The control size comes from the explicit setting, else the
// configuration, else the camera's own register. A zero in either payload maximum marks the link
// as not worked out yet.
tCIRC cZTVFGCXP1::CXPgetSizes(tCIU32 link)
{
	const tCIU32 controlSizeAt = CXPBootRegs[kCXPbrControlPacketDataSize].address,
	             streamSizeAt = CXPBootRegs[kCXPbrStreamPacketDataSize].address;
	tCIU32 L = 0;
	if (tCIRC rc = UseLink(kSigSizes, link, &L))
		return rc;
	if (!writePayloadMax[L] || !readPayloadMax[L]) {
		tCItypedData *cfg = nullptr;
		bool haveCfg = false;
		// haveCfg lets the stream size further down use the same configuration without fetching it
		// twice.
		auto fetchCfg = [&]() -> tCIRC {
			tCIRC rc = CXPgetCfgCamData(&cfg, nullptr);
			if (rc)
				CXPerror(
				    "cZTVFGCXP1::CXPgetSizes(ERR:): CXPgetCfgCamData gave '%s'",
				    ErrStr(rc));
			haveCfg = rc == kCIEnoErr;
			return rc;
		};

		int64_t S = 0;
		int32_t number = 0;
		// -1 stands for no setting.
		if (controlPacketSizeSetting != -1) {
			S = controlPacketSizeSetting;
			CXPlog("cZTVFGCXP1::CXPgetSizes: acknowledge camf %d ctl pkt sz %d", int(L),
			       controlPacketSizeSetting);
		} else {
			if (tCIRC rc = fetchCfg())
				return rc;
			if (ConfigNumber(cfg, "ControlPacketDataSize", &number)) {
				S = number;
				CXPlog("cZTVFGCXP1::CXPgetSizes: acknowledge cfg %d ctl pkt sz",
				       number);
			} else {
				tCIU32 device = 0;
				if (tCIRC rc = CXPreadReg(L, controlSizeAt, &device)) {
					CXPlog("cZTVFGCXP1::CXPgetSizes: cannot get "
					       "ControlPacketDataSize");
					return rc;
				}
				// Only the camera's own figure is halved, and only above 16: 1024 becomes 512, 16
				// stays 16.
				S = device > 16 ? device / 2 : device;
			}
		}
		// Rounded down to whole words: 1026 becomes 1024, and 1 to 3 become 0, which the next
		// check refuses along with negative numbers.
		if (S > 0)
			S &= ~int64_t(3);
		if (S <= 3) {
			CXPerror("cZTVFGCXP1::CXPgetSizes(ERR:): %d ControlPacketDataSize is %d",
			         int(L), int(S));
			return kCIEfailureErr;
		}
		tCIU32 sendField = 0, rcvField = 0;
		if (tCIRC rc = LinkPeek(kSigSizes, L, kCXPlfSendFifoSize, &sendField))
			return rc;
		if (tCIRC rc = LinkPeek(kSigSizes, L, kCXPlfRcvFifoSize, &rcvField))
			return rc;
		const tCIU32 sendBytes = 4 * fifoWords(sendField),
		             rcvBytes = 4 * fifoWords(rcvField);
		// A packet needs its payload and its overhead words in the FIFO at once.
		if (sendBytes < kPacketOverheadBytes + 4 || rcvBytes < kPacketOverheadBytes + 4) {
			CXPerror(
			    "cZTVFGCXP1::CXPgetSizes(ERR:): %d FIFOs of %d/%d bytes hold no packet",
			    int(L), int(sendBytes), int(rcvBytes));
			return kCIEfailureErr;
		}
		// The bound is the largest multiple of four that fits 32 bits, so the cast keeps both the
		// value and its word alignment.
		linkControlPacketSize[L] = tCIU32(std::min<int64_t>(S, 0xFFFFFFFCu));
		sendFifoBytes[L] = sendBytes;
		rcvFifoBytes[L] = rcvBytes;
		// A FIFO field of 0 means 1024 words or 4096 bytes, which leaves 4080 for the payload; a
		// control size of 512 then stays 512, one of 8192 becomes 4080. The check above keeps the
		// subtraction from wrapping below zero.
		writePayloadMax[L] =
		    std::min(linkControlPacketSize[L], sendBytes - kPacketOverheadBytes) & ~3u;
		readPayloadMax[L] =
		    std::min(linkControlPacketSize[L], rcvBytes - kPacketOverheadBytes) & ~3u;

		// Stays in force when neither the setting nor the configuration gives a size.
		tCIU32 stream = 2048;
		if (streamPacketSizeSetting != -1) {
			stream = tCIU32(streamPacketSizeSetting);
			CXPlog("cZTVFGCXP1::CXPgetSizes: acknowledge camf %d stream pkt sz",
			       streamPacketSizeSetting);
		} else {
			if (!haveCfg) {
				if (tCIRC rc = fetchCfg()) {
					// Found again on the next call, not taken half-known.
					writePayloadMax[L] = readPayloadMax[L] = 0;
					return rc;
				}
			}
			if (ConfigNumber(cfg, "StreamPacketDataSize", &number)) {
				stream = tCIU32(number);
				CXPlog("cZTVFGCXP1::CXPgetSizes: acknowledge %d stream pkt sz",
				       number);
			}
		}
		streamPacketSize = stream;
		streamSizePending = 1;
	}

	tCIRC rc = kCIEnoErr;
	// Without usualInit the size is kept in streamPacketSize but not written to the camera.
	if (streamSizePending && usualInit) {
		tCIU32 present = 0;
		// The present value serves the log only, yet a camera that cannot be read here is not
		// written to either.
		if ((rc = CXPreadReg(L, streamSizeAt, &present))) {
			CXPlog("cZTVFGCXP1::CXPgetSizes: fail get present StreamPacketDataSize");
			streamSizePending = 0;
			return rc;
		}
		CXPlog("cZTVFGCXP1::CXPgetSizes: %d rewr StreamPacketDataSize %d from %d", int(L),
		       int(streamPacketSize), int(present));
		if ((rc = CXPwriteReg(L, streamSizeAt, streamPacketSize)))
			CXPerror(
			    "cZTVFGCXP1::CXPgetSizes(ERR:): %d cannot set StreamPacketDataSize",
			    int(L));
		else
			CXPlog("cZTVFGCXP1::CXPgetSizes: %d has %d for wr, %d for rd, %d strm",
			       int(L), int(writePayloadMax[L]), int(readPayloadMax[L]),
			       int(streamPacketSize));
	}
	// Cleared after a failed write too, so later calls do not repeat it; the failure reaches the
	// caller through rc and mLastStatus.
	streamSizePending = 0;
	mLastStatus = rc;
	return rc;
}
