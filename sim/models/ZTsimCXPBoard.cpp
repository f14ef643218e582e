// Register model of the CoaXPress boards: the board-wide link blocks with their control FIFOs
// and the first-revision Hollis flash; every other register is the node's own plain storage.
#include "sim/models/ZTsimCXP.h"
#include "sim/models/ZTsimSequencerTable.h"

#include "sim/ZTsimState.h"

#include <algorithm>
#include <string>

namespace ZTsim::cxp
{

static_assert(sizeof(tArea) <= kBoardModelBytes, "the CoaXPress state must fit a board's area");

namespace
{

constexpr uint32_t kBlockFirst = 102, kBlockLast = 227, kBlockStride = 32, kBlockRegs = 30;

// Link-0 numbers of the registers that act.
constexpr uint32_t kPower = 104, kFifoSizes = 107, kSendControl = 108, kSendData = 109,
                   kRcvControl = 110, kRcvData = 111, kStatus = 116, kWritePermit = 118, kPktCounts = 120,
                   kSerdes = 127;

// Strobes of the send and receive control registers.
constexpr uint32_t kSendClear = 0x1, kSendGo = 0x2, kClearSent = 0x8;
constexpr uint32_t kRcvClear = 0x1, kClearRcvd = 0x8;
constexpr uint32_t kPower24VOk = 1u << 10, kSerdesAligned = 1u << 30;

// By link-0 register: bits the board drives (counts, sizes, status) and so read-only, those of
// them it computes on each read (storage a back-door poke set does not show), and bits that act
// without being stored. Registers not listed are plain storage.
struct tBits {
	uint32_t reg, readOnly, computed, strobe;
};
const tBits kBits[] = {
    {102, 0xFFFFFFFFu, 0, 0},
    {103, 0xFFFFFFFFu, 0, 0},
    {112, 0xFFFFFFFFu, 0xFFFFFFFFu, 0},
    {kPower, 0xFFFF17F0u, kPower24VOk, 0},
    {kFifoSizes, 0xFFFFFFFFu, 0, 0},
    {kSendControl, 0xFFFF0FF0u, 0xFFFF0FF0u, kSendClear | kSendGo | kClearSent},
    {kSendData, 0xFFFFFFFFu, 0xFFFFFFFFu, 0},
    {kRcvControl, 0xFFFF0FF0u, 0xFFFF0FF0u, kRcvClear | kClearRcvd},
    {kRcvData, 0xFFFFFFFFu, 0xFFFFFFFFu, 0},
    {kStatus, 0xFFFFFFFFu, 0, 0},
    {kPktCounts, 0xFFFFFFFFu, 0, 0},
    {121, 0xFFFFFFFFu, 0, 0},
    {122, 0x80FFFFFFu, 0, 0},
    {123, 0x8000FFFFu, 0, 0x40000000u},
    {124, 0xFFFF0FF0u, 0xFFFF0FF0u, 0x9},
    {125, 0xFFFFFFFFu, 0xFFFFFFFFu, 0},
    {126, 0x0000FFFFu, 0, 0x11000000u},
    {kSerdes, 0x43FFFFFFu, kSerdesAligned | 0x03FFFF00u, 0},
    {129, 0xFFFF00F0u, 0, 0x1},
    {130, 0x0000FFFFu, 0x0000FF00u, 0x11000000u},
    {131, 0x0000FF00u, 0x0000FF00u, 0},
};

const tBits &bitsOf(uint32_t reg0)
{
	static const tBits plain{0, 0, 0, 0};
	for (const tBits &b : kBits)
		if (b.reg == reg0)
			return b;
	return plain;
}

uint32_t depth(uint32_t field)
{
	return std::min(field ? field : kFifoDefault, kFifoMax);
}

struct tLinkRegister {
	uint32_t link, reg0;
};

// Register r as (link, link-0 register) when it is one of a link block's.
bool linkRegister(uint32_t r, tLinkRegister &out)
{
	if (r < kBlockFirst || r > kBlockLast || (r - kBlockFirst) % kBlockStride >= kBlockRegs)
		return false;
	out = {(r - kBlockFirst) / kBlockStride, kBlockFirst + (r - kBlockFirst) % kBlockStride};
	return true;
}

uint32_t &word(cRegisterContext &c, uint32_t link, uint32_t reg0)
{
	return c.boardWord(reg0 + kBlockStride * link);
}

// Answers whose time has come go into the receive FIFO whole, or as far as it has room.
void catchUp(cRegisterContext &c, tArea &a, uint32_t link)
{
	tHostLink &l = a.links[link];
	uint32_t limit = depth(word(c, link, kFifoSizes) & 0xFFFF);
	uint32_t packet[kReplyMax];
	uint32_t count = 0;
	uint64_t now = nowNs();
	for (uint32_t guard = 0; guard < kFifoMax && nextAnswer(a, link, now, packet, count);
	     guard++) {
		for (uint32_t i = 0; i < count; i++) {
			if (l.rcvEnds.size() >= limit) {
				raiseStatus(c, link, kStatusRspOverflow);
				continue;
			}
			l.rcv[l.rcvEnds.next()] = packet[i];
			l.rcvEnds.put();
		}
		l.rcvdPackets = (l.rcvdPackets + 1) & 0xFF;
		raiseStatus(c, link, kStatusAckReceived);
	}
}

uint32_t sendCountSeen(tArea &a, uint32_t link)
{
	tFaultSlot f{};
	int64_t n = a.links[link].sendCount;
	if (fault(a, kSendCountOff, link, f, false))
		n += f.value ? int32_t(f.value) : 1;
	return uint32_t(std::clamp<int64_t>(n, 0, 0xFFFF));
}

// A send FIFO's content ends: sent or cleared. The count fault lasts for one such fill.
void endFill(tArea &a, uint32_t link)
{
	tFaultSlot f{};
	fault(a, kSendCountOff, link, f);
	a.links[link].sendCount = 0;
}

// What a read gives; `take` for a read request, which pops the receive port and uses faults.
uint32_t readLink(cRegisterContext &c, tArea &a, uint32_t link, uint32_t reg0, bool take)
{
	tHostLink &l = a.links[link];
	const tBits &b = bitsOf(reg0);
	uint32_t stored = word(c, link, reg0) & ~(b.computed | b.strobe);
	tFaultSlot f{};
	uint32_t value = 0;
	if (eventRead(c, a, link, reg0, stored, take, value))
		return value;
	switch (reg0) {
	case kPower:
		return stored | (linkPowered(c, a, link) ? kPower24VOk : 0);
	case kSendControl:
		return stored | (l.sentPackets & 0xFF) << 4 | sendCountSeen(a, link) << 16;
	case kSendData:
		return 0;
	case kRcvControl: {
		uint32_t n =
		    fault(a, kRcvCountStuck, link, f, take) ? f.value & 0xFFFF : l.rcvEnds.size();
		return stored | (l.rcvdPackets & 0xFF) << 4 | n << 16;
	}
	case kRcvData: {
		if (!l.rcvEnds.size())
			return 0;
		uint32_t w = l.rcv[l.rcvEnds.first()];
		if (take)
			l.rcvEnds.take();
		return w;
	}
	case kSerdes:
		return stored | std::min(lostAligns(a, link), 0x3FFu) << 16 |
		       (linkAligned(c, a, link) ? kSerdesAligned | linkSpeedCode(a, link) << 8 : 0);
	default:
		return stored;
	}
}

void writeLink(cRegisterContext &c, tArea &a, uint32_t link, uint32_t reg0, uint32_t value,
               uint32_t mask)
{
	tHostLink &l = a.links[link];
	if (reg0 == kSendData) {
		// A port: the merge with what it reads (0) goes in as one word.
		if (l.sendCount < depth(word(c, link, kFifoSizes) >> 16)) {
			l.send[l.sendCount] = value & mask;
			__atomic_store_n(&l.sendCount, l.sendCount + 1, __ATOMIC_RELEASE); // once it is in
		} else {
			raiseStatus(c, link, kStatusReqOverflow);
		}
		return;
	}
	const tBits &b = bitsOf(reg0);
	uint32_t writable = mask & ~(b.readOnly | b.strobe);
	if (reg0 == kStatus)
		writable = mask & word(c, link, kWritePermit) & 0x003FFFFFu;
	uint32_t &stored = word(c, link, reg0);
	stored = (stored & ~writable) | (value & writable);
	if (reg0 == kPktCounts) // PKT_RCVD_CNT / PKT_GNT_CNT: a write clears the counts it covers
		stored &= ~mask;
	eventWrite(c, a, link, reg0, value, mask);
	uint32_t act = value & mask & b.strobe;
	if (reg0 == kSendControl) {
		// A clear in the same write comes first.
		if (act & kSendClear)
			endFill(a, link);
		if ((act & kSendGo) && l.sendCount) {
			takePacket(a, link, l.send, l.sendCount, nowNs(), linkAligned(c, a, link));
			l.sentPackets = (l.sentPackets + 1) & 0xFF;
			endFill(a, link);
		}
		if (act & kClearSent)
			l.sentPackets = 0;
	} else if (reg0 == kRcvControl) {
		if (act & kRcvClear)
			l.rcvEnds.clear();
		if (act & kClearRcvd)
			l.rcvdPackets = 0;
	}
}

// A board set that gives cameras attaches to each frame grabber the built-in camera, its
// connection 0 on the host link of the frame grabber's number, as a board with a camera per
// frame grabber is wired.
void attachResetCamera(cRegisterContext &c)
{
	if (!c.cameraAtReset() || c.fgNumber() >= boardLinks(c.boardType()))
		return;
	tArea *a = area(c);
	tDescription d;
	std::string error;
	if (!a || !readDescription(nullptr, d, error))
		return;
	d.connections = 1;
	int wiring[kLinks] = {-1, -1, -1, -1};
	wiring[c.fgNumber()] = 0;
	attachCamera(c, *a, d, wiring);
}

static_assert(kModelSequencers * sizeof(uint32_t) + sizeof(tSequencerTables) <=
              kModelWords * sizeof(uint32_t));

// The node's word of a sequencer's table that `r` stands for; nullptr for another register.
uint32_t *sequencerWord(cRegisterContext &c, uint32_t r)
{
	auto &tables = *reinterpret_cast<tSequencerTables *>(c.modelWords() + kModelSequencers);
	return ZTsim::sequencerWord(c, tables, r);
}

class cCXPBoardModel : public cRegisterModel
{
public:
	uint32_t read(cRegisterContext &c, uint32_t r) const override { return get(c, r, true); }
	void reset(cRegisterContext &c) const override
	{
		eventReset(c);
		norFlashReset(c);
		attachResetCamera(c);
	}
	uint32_t peek(cRegisterContext &c, uint32_t r) const override { return get(c, r, false); }
	tFrameGate frameGate(cRegisterContext &c, const tZTbufferSetup &s) const override
	{
		return streamGate(c, s);
	}
	bool frameInterrupt(cRegisterContext &c) const override { return streamInterrupt(c); }

	void poke(cRegisterContext &c, uint32_t r, uint32_t value) const override
	{
		tLinkRegister lr{};
		if (r < kBlockFirst || r > kBlockLast)
			c.reg(r) = value;
		else if (!linkRegister(r, lr) || lr.link < boardLinks(c.boardType()))
			c.boardWord(r) = value;
	}

	void write(cRegisterContext &c, uint32_t r, uint32_t value, uint32_t mask) const override
	{
		tLinkRegister lr{};
		if (norFlashWrite(c, r, value, mask))
			return;
		if (uint32_t *entry = sequencerWord(c, r)) {
			writeSequencerWord(*entry, value, mask);
			return;
		}
		if (r < kBlockFirst || r > kBlockLast) {
			const uint32_t was = c.reg(r);
			c.reg(r) = (was & ~mask) | (value & mask);
			if (r == kRegPfgReset && (was & 1) && !(c.reg(r) & 1))
				c.modelWords()[kModelResetPulses]++; // the end of one front-end reset
			return;
		}
		if (!linkRegister(r, lr)) {
			c.boardWord(r) = (c.boardWord(r) & ~mask) | (value & mask);
			return;
		}
		if (lr.link >= boardLinks(c.boardType()))
			return;
		tArea *a = area(c);
		linkUpdate(c, *a);
		catchUp(c, *a, lr.link);
		writeLink(c, *a, lr.link, lr.reg0, value, mask);
		if (lr.reg0 == kPower)
			linkUpdate(c, *a);
	}

private:
	uint32_t get(cRegisterContext &c, uint32_t r, bool take) const
	{
		tLinkRegister lr{};
		uint32_t flash = 0;
		if (norFlashRead(c, r, take, flash))
			return flash;
		if (const uint32_t *entry = sequencerWord(c, r))
			return *entry;
		if (r < kBlockFirst || r > kBlockLast)
			return c.reg(r);
		if (!linkRegister(r, lr))
			return c.boardWord(r);
		if (lr.link >= boardLinks(c.boardType()))
			return 0; // the link a board lacks reads 0
		tArea *a = area(c);
		linkUpdate(c, *a);
		catchUp(c, *a, lr.link);
		return readLink(c, *a, lr.link, lr.reg0, take);
	}
};

const cCXPBoardModel model;

const uint32_t kBoardTypes[] = {4, 5, 11, 12, 13, 14, 15, 16, 17, 18};

struct tRegistration {
	tRegistration()
	{
		for (uint32_t t : kBoardTypes)
			registerModelFor(t, &model);
	}
} registration;

} // namespace

uint32_t boardLinks(uint32_t boardType)
{
	switch (boardType) {
	case 4:
	case 14:
	case 16:
	case 18:
		return 4;
	case 5:
	case 13:
	case 15:
	case 17:
		return 2;
	case 11:
	case 12:
		return 1;
	default:
		return 0;
	}
}

tArea *area(cRegisterContext &c)
{
	if (!boardLinks(c.boardType()))
		return nullptr;
	auto *a = static_cast<tArea *>(c.boardModel(sizeof(tArea)));
	// What a dead holder of the board's lock left under way is ended before anyone looks.
	if (a && __atomic_load_n(&a->change.op, __ATOMIC_ACQUIRE) != kNoCameraChange)
		finishCameraChange(*a);
	return a;
}

} // namespace ZTsim::cxp
