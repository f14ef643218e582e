// The simulated CoaXPress board's event FIFOs, event acknowledgements, heartbeat and host-time
// capture, and its interrupts, which reach the driver's signal queues.
#include "sim/models/ZTsimCXP.h"

#include "sim/ZTsimState.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ZTsim::cxp
{

namespace
{

constexpr uint32_t kStride = 32;
// Link-0 numbers of the registers this file acts on.
constexpr uint32_t kHeartbeatData = 112, kHeartbeatControl = 113, kStatus = 116, kMask = 117,
                   kEventControl = 124, kEventData = 125, kEventAck = 130, kEventTag = 131;
// kSelect picks one of the eight latched words that latch() fills.
constexpr uint32_t kCaptureEnable = 1u << 4, kSelect = 0x7;
constexpr uint32_t kClearFifo = 1u << 0, kClearReceived = 1u << 3;
constexpr uint32_t kClearCounts = 1u << 24, kSendOneAck = 1u << 28;
constexpr uint32_t kStatusEventReceived = 1u << 5, kStatusEventOverflow = 1u << 6,
                   kStatusHeartbeat = 1u << 14;
// Also the number of signals per link, which keeps links apart: link 0 ends at signal 0x11 + 21 =
// 38 and link 1 starts at 39.
constexpr uint32_t kStatusBits = 22;
constexpr uint32_t kMasterHostLinkID = 0x4008; // camera register the connection ID comes from

// Per node: CoaXPress interrupts (ENINT_CXP) and the board's interrupts (ENINT_ALL).
constexpr uint32_t kEnableCXPReg = 60, kEnableCXPBit = 1u << 24;
constexpr uint32_t kEnableAllReg = 490, kEnableAllBit = 1u << 8;

// Driver signal of status bit k of link L: 22 L + 0x11 + k; a downstream trigger (bit 9)
// announces itself with its own poll bit.
constexpr uint32_t kFirstSignal = 0x11, kDownTrigger = 9;
constexpr uint32_t kPollDownTrigger = 0x0100;

// Finds a link's copy of a link-0 register: the status word of link 2 is 116 + 64 = 180. The link
// is not checked here.
uint32_t &word(cRegisterContext &c, uint32_t link, uint32_t reg0)
{
	return c.boardWord(reg0 + kStride * link);
}

// Repeats the low byte in all four: 0x12 becomes 0x12121212. Higher bits are dropped, so a count
// is sent as two such words.
uint32_t replicated(uint32_t byte)
{
	return (byte & 0xFFu) * 0x01010101u;
}

// The packet goes into the FIFO as far as it has room; what does not fit is lost.
void deliver(cRegisterContext &c, tEventLink &e, uint32_t link, const tEventPacket &p)
{
	uint32_t lost = 0;
	for (uint32_t i = 0; i < p.count; i++) {
		if (e.ends.size() == kEventFifo) {
			lost++;
			continue;
		}
		e.fifo[e.ends.next()] = p.words[i];
		e.ends.put();
	}
	// A packet counts as received even if words were lost. The counter is 8 bits wide and goes
	// from 255 to 0.
	e.received = (e.received + 1) & 0xFF;
	e.lastTag = p.tag;
	// From here a further event queues until this tag is acknowledged. A back-to-back packet
	// overwrites the tag, so then only the newer one matches.
	e.awaiting = 1;
	e.awaitTag = p.tag;
	raiseStatus(c, link, kStatusEventReceived | (lost ? kStatusEventOverflow : 0));
}

void acknowledge(cRegisterContext &c, tArea &a, uint32_t link)
{
	tEventLink &e = a.events[link];
	uint32_t tag = word(c, link, kEventTag) & 0xFF;
	bool matched = e.awaiting && e.awaitTag == tag;
	// Logged whether it matches or not; an acknowledgement with a wrong tag leaves the event
	// waiting.
	a.acks[a.ackTotal++ % kEventAckLog] = tZTsimCXPEventAck{nowNs(), link, tag, matched, 0};
	e.sent = (e.sent + 1) & 0xFF;
	if (!matched)
		return;
	e.awaiting = 0;
	if (e.queued) {
		// Copied out first because the move overwrites slot 0. deliver() then sets awaiting again,
		// so one matching acknowledgement releases one queued packet.
		tEventPacket next = e.queue[0];
		std::memmove(&e.queue[0], &e.queue[1], sizeof(tEventPacket) * (e.queued - 1));
		e.queued--;
		deliver(c, e, link, next);
	}
}

// Freezes all values at one moment, so a host reading the 32-bit halves one by one gets parts that
// belong together. Low halves come first.
void latch(tEventLink &e)
{
	uint64_t now = nowNs();
	const uint64_t wide[4] = {e.heartbeatTime, e.heartbeatWord, e.heartbeatHostTime, now};
	e.latched[0] = uint32_t(wide[0]);
	e.latched[1] = uint32_t(wide[0] >> 32);
	e.latched[2] = uint32_t(wide[1]);
	e.latched[3] = 0;
	e.latched[4] = uint32_t(wide[2]);
	e.latched[5] = uint32_t(wide[2] >> 32);
	e.latched[6] = uint32_t(wide[3]);
	e.latched[7] = uint32_t(wide[3] >> 32);
}

} // namespace

void raiseStatus(cRegisterContext &c, uint32_t link, uint32_t bits)
{
	if (link >= boardLinks(c.boardType()))
		return;
	// The status bit is set even when masked; the mask only decides whether nodes are signalled.
	word(c, link, kStatus) |= bits;
	uint32_t armed = bits & word(c, link, kMask) & ((1u << kStatusBits) - 1);
	if (!armed)
		return;
	for (uint32_t n = 0; n < c.nodeCount(); n++) {
		if (!c.sameBoard(n))
			continue;
		cRegisterContext other = c.at(n);
		if (!(other.reg(kEnableCXPReg) & kEnableCXPBit) ||
		    !(other.reg(kEnableAllReg) & kEnableAllBit))
			continue;
		for (uint32_t k = 0; k < kStatusBits; k++)
			if (armed & (1u << k)) {
				// Bit 5 of link 1 fires signal 22 + 17 + 5 = 44.
				other.fireSignal(kStatusBits * link + kFirstSignal + k);
				other.countEvent(kZTicCXP);
			}
	}
}

bool eventRead(cRegisterContext &c, tArea &a, uint32_t link, uint32_t reg0, uint32_t stored,
               bool take, uint32_t &value)
{
	tEventLink &e = a.events[link];
	switch (reg0) {
	case kHeartbeatData:
		value = e.latched[word(c, link, kHeartbeatControl) & kSelect];
		return true;
	case kEventControl:
		// Three packets received and ten words waiting add 0x000A0030 to the stored bits. The cap
		// keeps the word count within its 16 bits.
		value = stored | (e.received & 0xFF) << 4 | std::min(e.ends.size(), 0xFFFFu) << 16;
		return true;
	case kEventData:
		value = e.ends.size() ? e.fifo[e.ends.first()] : 0;
		// Only a read with `take` removes the word; an empty FIFO reads as 0.
		if (e.ends.size() && take)
			e.ends.take();
		return true;
	case kEventAck:
		value = stored | (e.sent & 0xFF) << 8;
		return true;
	case kEventTag:
		value = stored | (e.lastTag & 0xFF) << 8;
		return true;
	default:
		return false;
	}
}

void eventWrite(cRegisterContext &c, tArea &a, uint32_t link, uint32_t reg0, uint32_t value,
                uint32_t mask)
{
	tEventLink &e = a.events[link];
	// Only bits the write really covers may trigger an action.
	uint32_t act = value & mask;
	switch (reg0) {
	case kHeartbeatControl:
		// Every write that sets the capture bit captures, also while it is set already.
		if (act & kCaptureEnable)
			latch(e);
		break;
	case kEventControl:
		// Empties the words but not the wait: the last event still needs its acknowledgement.
		if (act & kClearFifo)
			e.ends.clear();
		if (act & kClearReceived)
			e.received = 0;
		break;
	case kEventAck:
		// Clearing comes before sending, so a write with both bits leaves the count at 1.
		if (act & kClearCounts)
			e.sent = 0;
		if (act & kSendOneAck)
			acknowledge(c, a, link);
		break;
	default:
		break;
	}
}

void eventReset(cRegisterContext &c)
{
	for (uint32_t link = 0; link < kLinks; link++)
		for (uint32_t k = 0; k < kStatusBits; k++)
			c.setSignalPollBits(kStatusBits * link + kFirstSignal + k,
			                    k == kDownTrigger ? kPollDownTrigger : kPollCXP);
}

int sendEvent(cRegisterContext &c, tArea &a, uint32_t link, uint32_t tag, const uint32_t *data,
              uint32_t words, uint32_t fault, uint32_t value, uint32_t value2)
{
	tEventLink &e = a.events[link];
	bool now = !e.awaiting || fault == kBackToBack;
	if (!now && e.queued == kEventQueue)
		return ENOSPC;
	uint8_t id[4] = {};
	peekCamera(a, link, kMasterHostLinkID, id, 4);
	// The count fault changes just the announced length; the data sent stays the same.
	uint32_t count = fault == kCount ? value : words;
	tEventPacket p{};
	p.tag = tag;
	for (uint32_t k = 0; k < 4; k++)
		p.words[k] = replicated(id[k]);
	p.words[4] = replicated(tag);
	p.words[5] = replicated(count >> 8);
	p.words[6] = replicated(count);
	std::copy(data, data + words, p.words + 7);
	// The CRC covers the data, not the seven header words. A badCrc value of 0 would leave it
	// correct, so 1 is used.
	p.words[7 + words] = crcOver(data, words) ^ (fault == kBadCrc ? (value ? value : 1) : 0);
	p.count = 8 + words;
	if (fault == kBadHeader && value < 7)
		p.words[value] = value2;
	// Can shorten but not lengthen the packet. With 0 no word arrives, yet deliver() still counts
	// it and raises the status.
	if (fault == kTruncate)
		p.count = std::min(p.count, value);
	if (now)
		deliver(c, e, link, p);
	else
		e.queue[e.queued++] = p;
	return 0;
}

void sendHeartbeat(cRegisterContext &c, tArea &a, uint32_t link, uint64_t cameraTime, uint32_t word)
{
	tEventLink &e = a.events[link];
	// The host sees these values only after a write with the capture bit has latched them.
	e.heartbeatTime = cameraTime;
	e.heartbeatWord = word;
	e.heartbeatHostTime = nowNs();
	raiseStatus(c, link, kStatusHeartbeat);
}

void forgetEvents(tArea &a, uint32_t link)
{
	// Words already in the FIFO and the counters stay.
	a.events[link].awaiting = 0;
	a.events[link].queued = 0;
}

} // namespace ZTsim::cxp
