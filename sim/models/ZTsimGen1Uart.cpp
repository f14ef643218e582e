// The first-generation UART: a 16-byte receive FIFO with overrun, a 16-byte transmitter that
// needs the UART clock (CON0 bit 14) and shifts one character time per byte at the divisor's
// baud (460800 / divisor), the divisor latch behind LCR bit 7, loopback, scratch, and the
// delivery of received bytes into the driver's ring while the serial interrupt is on.
#include "sim/models/ZTsimGen1Uart.h"

#include "ZTsim.h"
#include "sim/models/ZTsimCLcamera.h"
#include "sim/models/ZTsimGen1.h"

#include <cstring>

namespace ZTsim::gen1::uart
{

namespace
{

constexpr uint32_t kFirst = 52, kLast = 63;
constexpr uint32_t kRBR = 52, kTHR = 53, kDLL = 54, kIER = 55, kDLM = 56, kIIR = 57, kFCR = 58,
                   kLCR = 59, kMCR = 60, kLSR = 61, kMSR = 62, kSCR = 63;
constexpr uint32_t kCON0 = 0, kCON4 = 4, kCON11 = 11;
constexpr uint32_t kUartClock = 1u << 14;
constexpr uint32_t kSerialEnables = 0x110; // ENINT_SER and ENINT_ALL
constexpr uint32_t kPixelCount = 0x01800000u, kPixelCountShift = 23;
constexpr uint32_t kUartMaster = 1u << 31;
constexpr uint32_t kDLAB = 0x80, kLoop = 0x10;
constexpr uint32_t kDR = 0x01, kOE = 0x02, kFE = 0x08, kTHRE = 0x20, kTEMT = 0x40, kRxError = 0x80;
constexpr uint32_t kFifoBytes = 16;
constexpr uint32_t kClockBaud = 460800;
constexpr uint64_t kStuck = UINT64_MAX;

enum tFault : uint32_t { kTHREstuck, kTEMTstuck, kLSRbit7, kFaults };
const char *const kFaultNames[kFaults] = {"THRE never set", "TEMT never set", "LSR bit 7 set"};

struct tUart {
	uint32_t ier, lcr, mcr, scr, dll, dlm, fcr;
	uint32_t lineErrors; // OE, FE: until the LSR is read
	tRingEnds<kFifoBytes> rxEnds;
	uint8_t rx[kFifoBytes];
	tRingEnds<kFifoBytes> txEnds;
	uint8_t tx[kFifoBytes];
	uint32_t txBaud[kFifoBytes];
	uint64_t txDone[kFifoBytes]; // when each byte has left
	uint64_t lastNs;             // the time of the last look
	uint32_t fast;               // bytes leave and arrive at once
	int32_t faults[kFaults];
	uint32_t master; // Tessel: 1 + the node that set UART_MASTER last, 0 none
	clcam::tCamera camera;
};

// The UARTs of a board: one per node index (Tessel uses the first), above what the board's
// other models keep in the area.
constexpr size_t kAreaOffset = 512 * 1024;
struct tArea {
	tUart uarts[kMaxNodes];
};
static_assert(kAreaOffset + sizeof(tArea) <= kBoardModelBytes);

tUart &uartOf(cRegisterContext &c)
{
	auto *base = static_cast<uint8_t *>(c.boardModel(kAreaOffset + sizeof(tArea)));
	tArea &area = *reinterpret_cast<tArea *>(base + kAreaOffset);
	return area.uarts[c.boardType() == kTessel ? 0 : c.nodeIndex() % kMaxNodes];
}

clcam::tCamera *cameraOf(cRegisterContext &c)
{
	return &uartOf(c).camera;
}

bool fault(tUart &u, tFault kind, bool take)
{
	int32_t &left = u.faults[kind];
	if (!left)
		return false;
	if (take && left > 0)
		left--;
	return true;
}

uint32_t divisor(const tUart &u)
{
	return (u.dlm << 8) | u.dll;
}
uint32_t baud(const tUart &u)
{
	const uint32_t d = divisor(u);
	return d ? kClockBaud / d : 0;
}
// Start, data, parity and stop bits of one character.
uint64_t charNs(const tUart &u)
{
	const uint32_t b = baud(u);
	if (u.fast || !b)
		return 0;
	const uint32_t bits =
	    1 + 5 + (u.lcr & 3) + ((u.lcr & 0x08) ? 1 : 0) + ((u.lcr & 0x04) ? 2 : 1);
	return uint64_t(bits) * 1000000000u / b;
}

// The Tessel board's one UART runs once any of its frame grabbers selected the clock.
bool clockOn(cRegisterContext &c)
{
	if (c.boardType() != kTessel)
		return c.reg(kCON0) & kUartClock;
	for (uint32_t n = 0; n < c.nodeCount(); ++n)
		if (c.sameBoard(n) && (c.at(n).reg(kCON0) & kUartClock))
			return true;
	return false;
}

// The node whose ring receives: on Tessel the UART_MASTER holder (the last one set winning),
// else the node itself; -1 when none.
int ringNode(cRegisterContext &c, tUart &u)
{
	if (c.boardType() != kTessel)
		return int(c.nodeIndex());
	if (u.master && c.sameBoard(u.master - 1) && (c.at(u.master - 1).reg(kCON11) & kUartMaster))
		return int(u.master - 1);
	for (uint32_t n = 0; n < c.nodeCount(); ++n)
		if (c.sameBoard(n) && (c.at(n).reg(kCON11) & kUartMaster))
			return int(n);
	return -1;
}

void receive(cRegisterContext &c, tUart &u, uint8_t byte)
{
	if (u.ier & 1) {
		const int node = ringNode(c, u);
		if (node >= 0) {
			cRegisterContext ring = c.at(uint32_t(node));
			if ((ring.reg(kCON4) & kSerialEnables) == kSerialEnables) {
				ring.pushSerial(&byte, 1);
				return;
			}
		}
	}
	if (u.rxEnds.size() == kFifoBytes) {
		u.lineErrors |= kOE;
		return;
	}
	u.rx[u.rxEnds.next()] = byte;
	u.rxEnds.put();
}

void step(cRegisterContext &c, tUart &u, uint64_t now)
{
	u.lastNs = now;
	while (u.txEnds.size() && u.txDone[u.txEnds.first()] <= now) {
		const uint8_t byte = u.tx[u.txEnds.first()];
		const uint32_t sentBaud = u.txBaud[u.txEnds.first()];
		u.txEnds.take();
		if (u.mcr & kLoop)
			receive(c, u, byte);
		else
			clcam::hear(u.camera, byte, sentBaud, now, charNs(u));
	}
	if (u.mcr & kLoop || !clockOn(c))
		return;
	uint8_t bytes[64];
	for (;;) {
		cNow at(now);
		const uint32_t got = clcam::speak(u.camera, bytes, sizeof bytes, at, charNs(u));
		if (baud(u) == clcam::baudOf(u.camera) || u.camera.mode == clcam::kStreaming) {
			if (u.camera.mode == clcam::kStreaming) {
				// A camera that never stops: the driver keeps receiving, whatever
				// the UART's enables, which is what bounds the drain of an opening.
				const int node = ringNode(c, u);
				if (node >= 0)
					c.at(uint32_t(node)).pushSerial(bytes, got);
				return;
			}
			for (uint32_t k = 0; k < got; ++k)
				receive(c, u, bytes[k]);
		} else if (got) {
			u.lineErrors |= kFE; // another speed: framing errors, no data
		}
		if (got < sizeof bytes)
			return;
	}
}

uint32_t lineStatus(tUart &u, bool take)
{
	uint32_t v = u.lineErrors;
	if (u.rxEnds.size())
		v |= kDR;
	if (!u.txEnds.size() && !fault(u, kTHREstuck, take))
		v |= kTHRE;
	if (!u.txEnds.size() && !fault(u, kTEMTstuck, take))
		v |= kTEMT;
	if (fault(u, kLSRbit7, take) || (u.lineErrors & kFE))
		v |= kRxError;
	if (take)
		u.lineErrors = 0;
	return v;
}

uint32_t identification(const tUart &u)
{
	uint32_t v = (u.fcr & 1) ? 0xC0 : 0;
	if ((u.ier & 1) && u.rxEnds.size())
		return v | 0x04;
	if ((u.ier & 2) && !u.txEnds.size())
		return v | 0x02;
	return v | 0x01;
}

void transmit(cRegisterContext &c, tUart &u, uint8_t byte, uint64_t now)
{
	if (u.txEnds.size() == kFifoBytes)
		return; // a full transmitter drops what comes
	const uint32_t at = u.txEnds.next();
	uint64_t start = now;
	if (u.txEnds.size()) {
		const uint64_t before = u.txDone[(at + kFifoBytes - 1) % kFifoBytes];
		start = before > now ? before : now;
	}
	u.tx[at] = byte;
	u.txBaud[at] = baud(u);
	// Without its clock the transmitter never shifts.
	u.txDone[at] =
	    clockOn(c) && baud(u) ? (start == kStuck ? kStuck : start + charNs(u)) : kStuck;
	u.txEnds.put();
}

} // namespace

bool read(cRegisterContext &c, uint32_t r, bool take, uint32_t &value)
{
	if (r == kCON4) {
		tUart &u = uartOf(c);
		uint32_t &con4 = c.reg(kCON4);
		if (take && u.camera.clockOn)
			con4 =
			    (con4 & ~kPixelCount) |
			    ((((con4 & kPixelCount) >> kPixelCountShift) + 1) << kPixelCountShift &
			     kPixelCount);
		return false;
	}
	if (r < kFirst || r > kLast)
		return false;
	tUart &u = uartOf(c);
	if (take)
		step(c, u, nowNs());
	switch (r) {
	case kRBR:
		value = u.rxEnds.size() ? u.rx[u.rxEnds.first()] : 0;
		if (take && u.rxEnds.size())
			u.rxEnds.take();
		break;
	case kTHR:
		value = 0;
		break;
	case kDLL:
		value = (u.lcr & kDLAB) ? u.dll : 0;
		break;
	case kIER:
		value = u.ier;
		break;
	case kDLM:
		value = (u.lcr & kDLAB) ? u.dlm : 0;
		break;
	case kIIR:
		value = identification(u);
		break;
	case kFCR:
		value = u.fcr;
		break;
	case kLCR:
		value = u.lcr;
		break;
	case kMCR:
		value = u.mcr;
		break;
	case kLSR:
		value = lineStatus(u, take);
		break;
	case kMSR:
		value = 0;
		break;
	case kSCR:
		value = u.scr;
		break;
	}
	return true;
}

// PCOUNT stays writable: tests set the counter to a value of their choice.
uint32_t readOnlyBits(uint32_t)
{
	return 0;
}

bool write(cRegisterContext &c, uint32_t r, uint32_t value, uint32_t mask)
{
	if (r == kCON11 && c.boardType() == kTessel && (mask & value & kUartMaster))
		uartOf(c).master = c.nodeIndex() + 1;
	if (r < kFirst || r > kLast)
		return false;
	tUart &u = uartOf(c);
	const uint64_t now = nowNs();
	step(c, u, now);
	auto merge = [&](uint32_t old, uint32_t bits) {
		return ((old & ~mask) | (value & mask)) & bits;
	};
	switch (r) {
	case kTHR:
		// With the latch open this address is the divisor's; nothing is sent.
		if ((mask & 0xFF) && !(u.lcr & kDLAB))
			transmit(c, u, uint8_t(value & mask), now);
		break;
	case kDLL:
		if (u.lcr & kDLAB)
			u.dll = merge(u.dll, 0xFF);
		break;
	case kDLM:
		if (u.lcr & kDLAB)
			u.dlm = merge(u.dlm, 0xFF);
		break;
	case kIER:
		u.ier = merge(u.ier, 0x0F);
		break;
	case kFCR: {
		const uint32_t v = merge(0, 0xFF);
		u.fcr = v & 0xC9;
		if (v & 0x02)
			u.rxEnds.clear();
		if (v & 0x04)
			u.txEnds.clear();
		break;
	}
	case kLCR:
		u.lcr = merge(u.lcr, 0xFF);
		break;
	case kMCR:
		u.mcr = merge(u.mcr, 0x1F);
		break;
	case kSCR:
		u.scr = merge(u.scr, 0xFF);
		break;
	default:
		break; // receive data, identification and status ignore writes
	}
	return true;
}

bool poke(cRegisterContext &c, uint32_t r, uint32_t value)
{
	if (r < kFirst || r > kLast)
		return false;
	tUart &u = uartOf(c);
	switch (r) {
	case kRBR:
		receive(c, u, uint8_t(value));
		break; // a byte as if it had come in
	case kDLL:
		u.dll = value & 0xFF;
		break;
	case kIER:
		u.ier = value & 0x0F;
		break;
	case kDLM:
		u.dlm = value & 0xFF;
		break;
	case kFCR:
		u.fcr = value & 0xC9;
		break;
	case kLCR:
		u.lcr = value & 0xFF;
		break;
	case kMCR:
		u.mcr = value & 0x1F;
		break;
	case kSCR:
		u.scr = value & 0xFF;
		break;
	default:
		break;
	}
	return true;
}

void advance(cRegisterContext &c, uint64_t nowNs)
{
	step(c, uartOf(c), nowNs);
}

void restart(cRegisterContext &c)
{
	tUart &u = uartOf(c);
	const clcam::tCamera camera = u.camera;
	const uint32_t fast = u.fast;
	std::memset(static_cast<void *>(&u), 0, sizeof u);
	u.camera = camera;
	u.camera.outEnds.clear();
	u.camera.lineBytes = 0;
	u.fast = fast;
	if (c.cameraAtReset())
		clcam::giveResetCamera(u.camera);
}

namespace
{
const clcam::cFinderRegistration sPilar(kPilar, cameraOf);
const clcam::cFinderRegistration sPilarDIF(kPilarDIF, cameraOf);
const clcam::cFinderRegistration sTessel(kTessel, cameraOf);
} // namespace

} // namespace ZTsim::gen1::uart

using namespace ZTsim;
using namespace ZTsim::gen1;

extern "C" {

int ZTSimGen1UartFast(unsigned node, int on)
{
	return onGen1Node(node, [&](cRegisterContext &c) {
		uart::uartOf(c).fast = on ? 1 : 0;
		return 0;
	});
}

const char *ZTSimGen1UartFaultName(unsigned index)
{
	return index < uart::kFaults ? uart::kFaultNames[index] : nullptr;
}

int ZTSimGen1UartInjectFault(unsigned node, const char *name, int count)
{
	if (!name || count < -1)
		return EINVAL;
	for (uint32_t kind = 0; kind < uart::kFaults; ++kind)
		if (std::strcmp(uart::kFaultNames[kind], name) == 0)
			return onGen1Node(node, [&](cRegisterContext &c) {
				uart::uartOf(c).faults[kind] = count;
				return 0;
			});
	return EINVAL;
}

} // extern "C"
