// The first-generation Camera Link serial feature: the UART at CON52 to CON63 and the port's
// ownership, opening, receive and transmit, loopback, release and trace.
#include "board/gen1/ZTciLibCL1.h"

#include <unistd.h>

namespace
{

// The UART's registers and bits.
constexpr tCIU32 kCON0 = 0, kCON4 = 4;
constexpr tCIU32 kDataIn = 52, kDataOut = 53, kDivLow = 54, kIntEnable = 55, kDivHigh = 56,
                 kIntIdent = 57, kFifoControl = 58, kLineControl = 59, kModemControl = 60,
                 kLineStatus = 61;
constexpr tCIU32 kUartClock = 0x4000;       // CON0 SEL_UCLK_7MHZ
constexpr tCIU32 kSerialInt = 0x10;         // CON4 ENINT_SER
constexpr tCIU32 kAllInt = 0x100;           // CON4 ENINT_ALL
constexpr tCIU32 kPixelCount = 0x01800000u; // CON4 PCOUNT
constexpr tCIU32 kByte = 0xFF;
constexpr tCIU32 kReceiveInt = 0x01;  // CON55 NS_EINT_RECEIVE
constexpr tCIU32 kFifosActive = 0xC0; // CON57 NS_FIFOS_ACTIVE
constexpr tCIU32 kFifoSetup = 0x0F;   // enable, clear both, DMA-multiple mode, level 0
constexpr tCIU32 kStops = 0x04, kParityOn = 0x08, kParityEven = 0x10, kDivAccess = 0x80;
constexpr tCIU32 kLoop = 0x10;                                              // CON60 NS_LOOP
constexpr tCIU32 kDR = 0x01, kTHRE = 0x20, kTEMT = 0x40, kFifoError = 0x80; // CON61

constexpr tCIU32 kBaseBaud = 9600;
// Open drops at most 500 received bytes. If data is still ready after that, it fails rather than
// loop for as long as the line keeps sending.
constexpr unsigned kClearReads = 500; // bytes the UART may hold before it counts as stuck
constexpr unsigned kRoomRounds = 10, kRoomPolls = 10, kEndPolls = 100;
constexpr unsigned kClockReads = 101, kClockGapUs = 100;
constexpr unsigned kSettleUs = 100000;
constexpr unsigned kNoBaudCharUs = 1100;

struct tDivisor {
	tCIU32 multiple, divisor;
};
// Each pair multiplies to 48, so the divisor is 48 over the multiple of 9600 baud. A multiple that
// is not listed, such as 3, is refused.
constexpr tDivisor kDivisors[] = {{1, 48}, {2, 24}, {4, 12}, {6, 8}, {12, 4}, {24, 2}, {48, 1}};

const tZTserialTexts kTexts = {
    "CLSerial(1) Message",
    "CLSerial(1) Error",
    "cZTVFGCL1::CLsetOurs: we retry after %d data store count",
    "cZTVFGCL::CLsetOurs: we fail (%s)",
    "cZTVFGCL1::CLsetOurs: we have lock with %d data store count",
    "cZTVFGCL1::CLsetOurs(ERR:): store still stale after %d rounds",
    "cZTVFGCL1::CLsetOurs: owner %d is gone; we take the port over",
    "cZTVFGCL1::IsItOurs(ERR:): cannot get '%s'",
    "cZTVFGCL1::IsItOurs(ERR:): we have %d lock, driver has %d",
    "cZTVFGCL1::CLinfo: entry",
    "cZTVFGCL1::CLinfo(ERR:): cannot get '%s'",
    "cZTVFGCL1::CLterm(%d): we release %d",
    "CiCLstr: %s",
    "cZTVFGCL1::SetDebugCL: setting CL display to %p",
};

// The line control byte of a setting, or -1 when the board cannot send it.
int lineControlOf(tCIU32 dataBits, tCIU32 parity, tCIU32 stopBits)
{
	// The low two bits hold the data bits less five. Eight data bits, no parity and one stop bit
	// give 0x03; seven data bits, even parity and one stop bit give 0x02 | 0x18 = 0x1A.
	if (dataBits < 5 || dataBits > 8)
		return -1;
	tCIU32 byte = dataBits - 5;
	switch (parity) {
	case 0:
		break;
	case 1:
		byte |= kParityOn;
		break;
	case 2:
		byte |= kParityOn | kParityEven;
		break;
	default:
		return -1;
	}
	switch (stopBits) {
	case 0:
		break;
	case 1: // two stop bits
		// The UART has one stop bit flag, which means one and a half stop bits with five data bits
		// and two with any other width. Each setting is therefore refused at the width where the
		// flag would mean the other.
		if (dataBits == 5)
			return -1;
		byte |= kStops;
		break;
	case 2: // one and a half
		if (dataBits != 5)
			return -1;
		byte |= kStops;
		break;
	default:
		return -1;
	}
	return int(byte);
}

int divisorOf(tCIU32 baudMultiple)
{
	for (const tDivisor &d : kDivisors)
		if (d.multiple == baudMultiple)
			return int(d.divisor);
	return -1;
}

} // namespace

// Static, so all boards opened in one process share this maximum; CLgetBytesAvail and CLreadBytes
// both hand it on.
tCIU32 cZTVFGCL1::sMaxBytesAvail = 0;

cZTVFGCL1::cZTVFGCL1(unsigned deviceIndex, unsigned openFlags)
    : cZTVFG(deviceIndex, openFlags), cZTserialClaim(deviceIndex, openFlags, kTexts)
{
	ReportFrom(kZTsourceSerial, kZTlogDebug, kTexts.messageTitle,
	           "cZTVFGCL1::cZTVFGCL1: entry for %d ndx (%p)", int(deviceIndex),
	           static_cast<void *>(this));
	mHeadGuardCL1 = kHeadGuardCL1;
	mTailGuardCL1 = kTailGuardCL1;
	SerialLogOpen("CL1", deviceIndex);
}

cZTVFGCL1::~cZTVFGCL1()
{
	ReportFrom(kZTsourceSerial, kZTlogDebug, kTexts.messageTitle,
	           "cZTVFGCL1::~cZTVFGCL1: entry for %d", mIndex);
	SerialLogClose();
	// With the guards zeroed, VerifyInstance no longer accepts this object and answers
	// kCIEbadToken.
	mHeadGuardCL1 = mTailGuardCL1 = 0;
}

// This version succeeds without setting uartClaimed, so SerialClaimHardware never reports a fresh
// claim through it. An override that takes a real claim has to set the flag.
tCIRC cZTVFGCL1::DoClaimUART()
{
	return kCIEnoErr;
}

tCIRC cZTVFGCL1::DoUnclaimUART()
{
	return kCIEnoErr;
}

tCIRC cZTVFGCL1::SerialClaimHardware(bool &fresh)
{
	const bool before = uartClaimed != 0;
	const tCIRC rc = DoClaimUART();
	// Fresh means that this very call took the claim: a claim already held before it leaves the
	// flag false.
	fresh = rc == kCIEnoErr && !before && uartClaimed;
	return rc;
}

tCIRC cZTVFGCL1::AfterLoadFirmware()
{
	// Lock and claim are only forgotten here; neither DoUnclaimUART nor SerialRelease is called.
	ownerLock = 0;
	uartClaimed = 0;
	return kCIEnoErr;
}

// Samples the PCOUNT bits of CON4 and answers 1 at the first change from the first sample. With no
// change it gives up after 100 gaps of 100 us, about 10 ms. A failed register access also answers
// 0, so 0 alone does not prove that the clock is missing.
int cZTVFGCL1::CLclockDetected()
{
	if (SetGSD(1) != kCIEnoErr)
		return 0;
	tCIU32 first = 0;
	for (unsigned k = 0; k < kClockReads; ++k) {
		tCIU32 con4 = 0;
		if (RegPeek(kCON4, &con4) != kCIEnoErr) {
			Say(true, "cZTVFGCL1::CLclockDetected(ERR:): got no PCOUNT");
			return 0;
		}
		if (k == 0)
			first = con4 & kPixelCount;
		else if ((con4 & kPixelCount) != first)
			return 1;
		if (k + 1 < kClockReads)
			DoDelay(kClockGapUs);
	}
	return 0;
}

tCIRC cZTVFGCL1::CLsetOurs(tCIU32 dataBits, tCIU32 parity, tCIU32 stopBits, tCIU32 baudMultiple)
{
	Say(false, "cZTVFGCL1::CLsetOurs: entry w/ %d %d %d %d", int(dataBits), int(parity),
	    int(stopBits), int(baudMultiple));
	// The claim carries the rate in bits per second: a multiple of 12 is passed as 115200. The
	// multiple is not checked against the divisor table until Open.
	return SerialClaim({dataBits, parity, stopBits, kBaseBaud * baudMultiple}, ownerLock);
}

tCIRC cZTVFGCL1::CLinit(tCIU32 dataBits, tCIU32 parity, tCIU32 stopBits, tCIU32 baudMultiple)
{
	if (tCIRC rc = SetGSD(1); rc != kCIEnoErr)
		return rc;
	// The claim comes first: a port that another owns is busy whatever the settings.
	if (tCIRC rc = CLsetOurs(dataBits, parity, stopBits, baudMultiple); rc != kCIEnoErr)
		return rc;
	// From here on the port is claimed, so each failure must go through CLterm to give it back.
	// The status is set after that call, so the caller sees the cause and not what the clean-up
	// left.
	if (tCIRC rc = Open(dataBits, parity, stopBits, baudMultiple); rc != kCIEnoErr) {
		CLterm();
		return mLastStatus = rc;
	}
	baudRate = kBaseBaud * baudMultiple;
	if (tCIRC rc = InterruptEnableCL(1); rc != kCIEnoErr) {
		CLterm();
		return mLastStatus = rc;
	}
	Say(false, "cZTVFGCL1::CLinit(%d): port open w/%d bits, %d parity, %d stop, %d baud",
	    mIndex, int(dataBits), int(parity), int(stopBits), int(baudRate));
	return kCIEnoErr;
}

// Programs and empties the UART of a claimed port; each setting is checked where it is
// first written.
tCIRC cZTVFGCL1::Open(tCIU32 dataBits, tCIU32 parity, tCIU32 stopBits, tCIU32 baudMultiple)
{
	// Either helper may give -1, which the casts below turn into 0xFFFFFFFF. The refused flags
	// stop the loop before such a value reaches a register; the one for the divisor sits on the
	// high byte, which is written before the low.
	const int line = lineControlOf(dataBits, parity, stopBits);
	const int divisor = divisorOf(baudMultiple);
	const tCIU32 lineControl = tCIU32(line), divisorLow = tCIU32(divisor);
	// The order matters: interrupts go off first, and the divisor is written between setting and
	// clearing kDivAccess. The clearing write masks that bit alone, so the line settings stay. The
	// high byte is always 0 because no divisor exceeds 48.
	const struct {
		tCIU32 reg, value, mask;
		bool refused; // the setting this write needs is one the UART cannot take
	} program[] = {
	    {kCON0, kUartClock, kUartClock, false},
	    {kIntEnable, 0, kByte, false},
	    {kLineControl, lineControl | kDivAccess, kByte, line < 0},
	    {kDivHigh, 0, kByte, divisor < 0},
	    {kDivLow, divisorLow, kByte, false},
	    {kLineControl, lineControl & ~kDivAccess, kDivAccess, false},
	    {kFifoControl, kFifoSetup, kByte, false},
	    {kFifoControl, kFifoSetup, kByte, false},
	    {kModemControl, 0, kByte, false},
	};
	for (const auto &w : program) {
		if (w.refused)
			return kCIEinvalidArg;
		if (tCIRC rc = RegPoke(w.reg, w.value, w.mask); rc != kCIEnoErr)
			return rc;
	}

	tCIU32 status = 0;
	if (tCIRC rc = RegPeek(kLineStatus, &status); rc != kCIEnoErr)
		return rc;
	// With nothing sent yet, the transmitter must be idle and the receive FIFO free of errors;
	// anything else fails the opening.
	if (!(status & kTHRE)) {
		Say(true, "cZTVFGCL1::CLinit(ERR:): transmit holding register not empty");
		return kCIEfailureErr;
	}
	if (!(status & kTEMT)) {
		Say(true, "cZTVFGCL1::CiCLinit(ERR:): transmit not empty");
		return kCIEfailureErr;
	}
	if (status & kFifoError) {
		Say(true, "cZTVFGCL1::CLinit(ERR:): error in rcvr FIFO (0x%02X LSR)", status);
		return kCIEfailureErr;
	}
	tCIU32 ident = 0;
	if (tCIRC rc = RegPeek(kIntIdent, &ident); rc != kCIEnoErr)
		return rc;
	// Both bits must be set: one alone does not count as active FIFOs.
	if ((ident & kFifosActive) != kFifosActive) {
		Say(true, "cZTVFGCL1::CLinit(ERR:): FIFOS not active (0x%08X)", ident);
		return kCIEfailureErr;
	}
	// Waits a tenth of a second; characters that arrive meanwhile are dropped by the loop below.
	DoDelay(kSettleUs);

	// What the UART still holds from before is dropped.
	for (int k = 0; k < 2; ++k)
		if (tCIRC rc = RegPeek(kLineStatus, &status); rc != kCIEnoErr)
			return rc;
	for (unsigned reads = 0; status & kDR;) {
		if (++reads > kClearReads) {
			Say(true, "cZTVFGCL1::CLinit(ERR:): have read %d char; port not clear",
			    int(reads));
			return kCIEfailureErr;
		}
		tCIU32 byte = 0;
		if (tCIRC rc = RegPeek(kDataIn, &byte); rc != kCIEnoErr)
			return rc;
		if (tCIRC rc = RegPeek(kLineStatus, &status); rc != kCIEnoErr)
			return rc;
	}

	// So is what waits in the driver's ring.
	if (tCIRC rc = SerialDrainRing("cZTVFGCL1::CLinit", false); rc != kCIEnoErr)
		return rc;
	// Enabled last, once UART and ring are empty, so that old characters raise no interrupt.
	// CLinit opens the board's own interrupt gate afterwards.
	return RegPoke(kIntEnable, kReceiveInt, kByte);
}

tCIRC cZTVFGCL1::InterruptEnableCL(tCIU32 on)
{
	if (tCIRC rc = SetGSD(1); rc != kCIEnoErr)
		return rc;
	// The mask picks the bits to change, so the all-ones value sets only these two.
	return on ? RegPoke(kCON4, 0xFFFFFFFFu, kSerialInt | kAllInt)
	          : RegPoke(kCON4, 0, kSerialInt);
}

tCIRC cZTVFGCL1::CLgetBytesAvail(tCIU32 *count)
{
	return SerialBytesAvail(count, sMaxBytesAvail);
}

tCIRC cZTVFGCL1::CLreadBytes(tCIU32 size, tCIU32 *count, tCIU8 *buffer)
{
	if (tCIRC rc = IsItOurs(); rc != kCIEnoErr)
		return mLastStatus = rc;
	return SerialReadBytes(size, count, buffer, sMaxBytesAvail);
}

unsigned cZTVFGCL1::CharTimeUs(const char *who)
{
	if (!baudRate) {
		Say(true, "%s(ERR:): 0 baud!", who);
		return kNoBaudCharUs;
	}
	// Allows eleven bit times a character: start, eight data, parity and stop. That is 1145 us at
	// 9600 baud and 95 us at 115200.
	return unsigned(11000000u / baudRate);
}

// A failed status read counts as no room and is simply polled again. At 9600 baud the wait ends
// after about 10 * (10 + 1145) us, or 11.5 ms, plus the register reads.
bool cZTVFGCL1::WaitRoomAvail(unsigned charTimeUs)
{
	for (unsigned round = 0; round < kRoomRounds; ++round) {
		for (unsigned poll = 0; poll < kRoomPolls; ++poll) {
			tCIU32 state = 0;
			if (CLgetOutputFIFOstatus(&state) == kCIEnoErr && (state & 1))
				return true;
			DoDelay(1);
		}
		DoDelay(charTimeUs);
	}
	return false;
}

tCIRC cZTVFGCL1::CLwriteBytesToFIFO(tCIU32 count, tCIU8 *data)
{
	if (tCIRC rc = IsItOurs(); rc != kCIEnoErr)
		return mLastStatus = rc;
	if (!data)
		return mLastStatus = kCIEnullArg;
	if (!count)
		return kCIEnoErr;
	const unsigned charTime = CharTimeUs("cZTVFGCL1::CLwriteBytesToFIFO");
	SerialBytes("wr", count, data);
	for (tCIU32 k = 0; k < count; ++k) {
		// Room is awaited for each byte. On a timeout the bytes before k have already gone to the
		// UART, and the caller learns their number only from the trace.
		if (!WaitRoomAvail(charTime)) {
			Say(false, "cZTVFGCL1::CLwriteBytesToFIFO: timed out at byte %d of %d",
			    int(k), int(count));
			return mLastStatus = kCIEtimeoutErr;
		}
		if (tCIRC rc = RegPoke(kDataOut, data[k], kByte); rc != kCIEnoErr)
			return mLastStatus = rc;
	}
	return kCIEnoErr;
}

tCIRC cZTVFGCL1::CLwriteBytes(tCIU32 count, tCIU8 *data)
{
	if (tCIRC rc = CLwriteBytesToFIFO(count, data); rc != kCIEnoErr)
		return rc;
	// Waits for both status bits, so success means the last character has left the transmitter.
	// The limit is 100 character times, about 115 ms at 9600 baud. A count of 0 still waits here
	// for bytes queued earlier.
	const unsigned charTime = CharTimeUs("cZTVFGCL1::CLwriteBytes");
	for (unsigned poll = 0; poll < kEndPolls; ++poll) {
		tCIU32 state = 0;
		if (CLgetOutputFIFOstatus(&state) == kCIEnoErr && (state & 3) == 3)
			return kCIEnoErr;
		DoDelay(charTime);
	}
	Say(false, "cZTVFGCL1::CLwriteBytes: timed out at end");
	return mLastStatus = kCIEtimeoutErr;
}

// Bit 0 says the holding register is empty, bit 1 that the whole transmitter is. A line status of
// 0x60 gives 3 and 0x20 gives 1; a failed read leaves 0.
tCIRC cZTVFGCL1::CLgetOutputFIFOstatus(tCIU32 *state)
{
	if (!state)
		return mLastStatus = kCIEnullArg;
	*state = 0;
	tCIU32 status = 0;
	if (tCIRC rc = RegPeek(kLineStatus, &status); rc != kCIEnoErr)
		return rc;
	*state = (status & kTEMT ? 2u : 0u) | (status & kTHRE ? 1u : 0u);
	return kCIEnoErr;
}

// The outputs are written only on success. The rate comes back in bits per second, whereas CLinit
// takes a multiple of 9600.
tCIRC cZTVFGCL1::CLinfo(tCIU32 *dataBits, tCIU32 *parity, tCIU32 *stopBits, tCIU32 *baud)
{
	if (!dataBits || !parity || !stopBits || !baud)
		return mLastStatus = kCIEnullArg;
	tZTserialSettings s{};
	if (tCIRC rc = SerialInfo(s); rc != kCIEnoErr)
		return mLastStatus = rc;
	*dataBits = s.dataBits;
	*parity = s.parity;
	*stopBits = s.stopBits;
	*baud = s.baud;
	return kCIEnoErr;
}

tCIRC cZTVFGCL1::CLloopback(tCIU32 on)
{
	if (tCIRC rc = IsItOurs(); rc != kCIEnoErr)
		return mLastStatus = rc;
	// Any non-zero value turns the loop on. Off writes 0, the same value Open leaves.
	if (tCIRC rc = RegPoke(kModemControl, on ? kLoop : 0, kByte); rc != kCIEnoErr) {
		Say(true, "cZTVFGCL1::CLloopback(ERR:): failed to set %d", int(on));
		return mLastStatus = rc;
	}
	Say(false, "cZTVFGCL1::CLloopback: now %d", int(on));
	return kCIEnoErr;
}

tCIRC cZTVFGCL1::CLterm()
{
	baudRate = 0;
	// Ownership is checked before the hardware is touched, so a caller without the port cannot
	// switch off the interrupt of its owner.
	if (tCIRC rc = IsItOurs(); rc != kCIEnoErr)
		return rc;
	// The port is released last; otherwise another process could take it and then lose its
	// interrupt to this call. Both results are ignored so that the release is always reached.
	InterruptEnableCL(0);
	DoUnclaimUART();
	return SerialRelease(ownerLock);
}
