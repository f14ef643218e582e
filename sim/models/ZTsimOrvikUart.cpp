// The Orvik camera serial port: RS232_BAUD_RATE one-hot, TX_GO takes TX_DATA and clears itself,
// TX_READY low for one character (11 bit times) at the programmed rate, RX_FIFO_CLEAR, loopback,
// a 16-byte receive FIFO that the driver empties into its ring while RS232_RX_INT_ENABLE is on,
// and the camera on the frame grabber's first connector, powered by its PoCL switch.
#include "sim/models/ZTsimOrvikUart.h"

#include "ZTsim.h"
#include "sim/ZTsimDriver.h"
#include "sim/models/ZTsimCLcamera.h"

#include <cerrno>
#include <cstring>

namespace ZTsim::orvik::uart
{

namespace
{

constexpr uint32_t kCON112 = 112, kCON490 = 490;
constexpr uint32_t kTxData = 0xFF, kTxGo = 1u << 8, kRxIntEnable = 1u << 9, kRxFifoClear = 1u << 10,
                   kLoopback = 1u << 13, kBaudShift = 16, kRxLevelShift = 24,
                   kRxOverflow = 1u << 29, kTxReady = 1u << 31;
constexpr uint32_t kDriven = 0xFF000000u; // level, overflow, request, ready
constexpr uint32_t kEnintAll = 1u << 8;
constexpr uint32_t kPoclPower = 1u << 15, kClockDetected = 1u << 10;
constexpr uint32_t kConnectorRegs[4] = {104, 136, 168, 200};
constexpr uint32_t kSerialSignal = 2;
constexpr uint32_t kFifoBytes = 16;
constexpr uint32_t kMultiples[8] = {1, 2, 4, 6, 12, 24, 48, 96};

struct tUart {
	uint32_t inFlight; // a byte is on the line
	uint8_t txByte;
	uint32_t txBaud;
	uint64_t txDoneNs;
	uint32_t rxLength;
	uint8_t rx[kFifoBytes];
	uint32_t overflow;
	int32_t readyHeld; // reads TX_READY stays 0 (-1 always)
	uint32_t selfPowered;
	uint32_t dropped; // TX_GO while a byte was on the line
	clcam::tCamera camera;
};

constexpr uint32_t kUarts = 4;
constexpr size_t kAreaOffset = 768u << 10;
struct tArea {
	tUart uarts[kUarts];
};
static_assert(kAreaOffset + sizeof(tArea) <= kBoardModelBytes);

// The frame grabber's place on its board: the zentrel nodes of the board before it.
uint32_t localIndex(cRegisterContext &c)
{
	return c.boardSlot() % kUarts;
}

tUart &uartOf(cRegisterContext &c)
{
	auto *base = static_cast<uint8_t *>(c.boardModel(kAreaOffset + sizeof(tArea)));
	return reinterpret_cast<tArea *>(base + kAreaOffset)->uarts[localIndex(c)];
}

clcam::tCamera *cameraOf(cRegisterContext &c)
{
	return &uartOf(c).camera;
}

// The connector of the frame grabber's camera: two per frame grabber on the E boards.
uint32_t cameraConnector(cRegisterContext &c)
{
	const uint32_t k = localIndex(c);
	return (c.boardType() == 6 || c.boardType() == 7) ? (2 * k) % 4 : k;
}

bool powered(cRegisterContext &c, tUart &u)
{
	return u.selfPowered || (c.reg(kConnectorRegs[cameraConnector(c)]) & kPoclPower);
}

uint32_t baudOf(uint32_t con112)
{
	const uint32_t code = (con112 >> kBaudShift) & 0xFF;
	for (uint32_t k = 0; k < 8; ++k)
		if (code == (1u << k))
			return 9600 * kMultiples[k];
	return 0; // no code or several: the line is dead
}

uint64_t charNs(uint32_t baud)
{
	return baud ? uint64_t(11) * 1000000000u / baud : 0;
}

// The driver takes bytes off the FIFO while the receive interrupt is enabled.
void deliver(cRegisterContext &c, tUart &u)
{
	if (!(c.reg(kCON112) & kRxIntEnable) || !u.rxLength)
		return;
	c.pushSerial(u.rx, u.rxLength);
	u.rxLength = 0;
	if (c.reg(kCON490) & kEnintAll)
		c.fireSignal(kSerialSignal);
}

void receive(cRegisterContext &c, tUart &u, const uint8_t *bytes, uint32_t count)
{
	for (uint32_t k = 0; k < count; ++k) {
		if (u.rxLength == kFifoBytes) {
			u.overflow = 1;
			continue;
		}
		u.rx[u.rxLength] = bytes[k];
		__atomic_store_n(&u.rxLength, u.rxLength + 1, __ATOMIC_RELEASE); // once it is in
		if (u.rxLength == kFifoBytes)
			deliver(c, u);
	}
	deliver(c, u);
}

void step(cRegisterContext &c, tUart &u, cNow &now)
{
	const uint32_t con112 = c.reg(kCON112);
	const uint32_t baud = baudOf(con112);
	const bool loop = con112 & kLoopback;
	if (u.inFlight && u.txDoneNs <= now()) {
		u.inFlight = 0;
		if (loop)
			receive(c, u, &u.txByte, 1);
		else if (powered(c, u))
			clcam::hear(u.camera, u.txByte, u.txBaud, u.txDoneNs, charNs(u.txBaud));
	}
	if (loop || !powered(c, u))
		return;
	uint8_t bytes[64];
	for (;;) {
		const uint32_t got = clcam::speak(u.camera, bytes, sizeof bytes, now,
		                                  charNs(clcam::baudOf(u.camera)));
		if (u.camera.mode == clcam::kStreaming) {
			// A camera that never stops reaches the ring whatever the enables: what
			// bounds the drain of an opening.
			c.pushSerial(bytes, got);
			return;
		}
		if (baud != clcam::baudOf(u.camera))
			for (uint32_t k = 0; k < got; ++k)
				bytes[k] = uint8_t(~bytes[k] ^ 0x55); // sampled at the wrong rate
		receive(c, u, bytes, got);
		if (got < sizeof bytes)
			return;
	}
}

void transmit(cRegisterContext &c, tUart &u, uint64_t now)
{
	const uint32_t con112 = c.reg(kCON112);
	if (u.inFlight) {
		u.dropped++;
		return;
	}
	const uint32_t baud = baudOf(con112);
	u.inFlight = 1;
	u.txByte = uint8_t(con112 & kTxData);
	u.txBaud = baud;
	u.txDoneNs = baud ? now + charNs(baud) : UINT64_MAX;
}

} // namespace

void read(cRegisterContext &c, uint32_t reg, uint32_t &value)
{
	for (uint32_t k = 0; k < 4; ++k)
		if (reg == kConnectorRegs[k]) {
			tUart &u = uartOf(c);
			const bool clock = k == cameraConnector(c) && powered(c, u);
			value = (value & ~kClockDetected) | (clock ? kClockDetected : 0);
			return;
		}
	if (reg != kCON112)
		return;
	tUart &u = uartOf(c);
	cNow now;
	step(c, u, now);
	bool ready = !u.inFlight;
	if (u.readyHeld) {
		ready = false;
		if (u.readyHeld > 0)
			u.readyHeld--;
	}
	value = (value & ~kDriven) | (ready ? kTxReady : 0) | (u.rxLength << kRxLevelShift) |
	        (u.overflow ? kRxOverflow : 0);
}

uint32_t readOnlyBits(uint32_t reg)
{
	if (reg == kCON112)
		return kDriven;
	for (uint32_t r : kConnectorRegs)
		if (reg == r)
			return kClockDetected;
	return 0;
}

void written(cRegisterContext &c, uint32_t reg, uint32_t value, uint32_t mask)
{
	if (reg == kCON490) {
		deliver(c, uartOf(c));
		return;
	}
	if (reg != kCON112)
		return;
	tUart &u = uartOf(c);
	cNow now;
	step(c, u, now);
	const uint32_t set = value & mask;
	if (set & kTxGo)
		transmit(c, u, now());
	if (set & kRxFifoClear) {
		u.rxLength = 0;
		u.overflow = 0;
	}
	c.reg(kCON112) &= ~(kTxGo | kRxFifoClear);
	deliver(c, u);
}

void advance(cRegisterContext &c, cNow &now)
{
	step(c, uartOf(c), now);
}

namespace
{
const clcam::cFinderRegistration s6(6, cameraOf), s7(7, cameraOf), s8(8, cameraOf), s9(9, cameraOf),
    s10(10, cameraOf);

template <typename tFn> int onOrvikUart(unsigned node, tFn fn)
{
	return onZentrelNode(node, [&](tHeader &h, tNode &n) {
		if (n.cfg.statics.boardType < 6 || n.cfg.statics.boardType > 10)
			return EINVAL;
		cRegisterContext c(h, node);
		return fn(uartOf(c));
	});
}
} // namespace

void reset(cRegisterContext &c)
{
	tUart &u = uartOf(c);
	u.selfPowered = c.cameraAtReset() ? 1 : 0;
	if (c.cameraAtReset())
		clcam::giveResetCamera(u.camera);
}

} // namespace ZTsim::orvik::uart

using namespace ZTsim::orvik::uart;

extern "C" {

int ZTSimOrvikUartHoldReady(unsigned node, int32_t reads)
{
	if (reads < -1)
		return EINVAL;
	return onOrvikUart(node, [&](tUart &u) {
		u.readyHeld = reads;
		return 0;
	});
}

int ZTSimOrvikCameraSelfPowered(unsigned node, int on)
{
	return onOrvikUart(node, [&](tUart &u) {
		u.selfPowered = on ? 1 : 0;
		return 0;
	});
}

} // extern "C"
