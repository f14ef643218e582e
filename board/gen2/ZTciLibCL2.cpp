// The second-generation Camera Link serial feature: opening and closing the port in CON112,
// receive through the driver's ring, paced transmission, loopback, the clock-detect bit, the
// serial-receive signal and the trace.
//
// Raw field writes on CON112 (CiFieldPoke) reach the hardware without any claim: the claim
// guards only the operations of this feature.
#include "board/gen2/ZTciLibCL2.h"

#include "base/ZTclock.h"

#include <cstdio>

namespace
{

constexpr tCIU32 kBaseBaud = 9600;
constexpr unsigned kRoomRounds = 10, kRoomPolls = 10, kEndPolls = 100;
// Stands in for the character time when no rate is set; close to the 1145 us that CharTimeUs gives
// at 9600 baud.
constexpr unsigned kNoBaudCharUs = 1100;
constexpr tCIU32 kSerialSignal = 2;
constexpr tCIU32 kReqSerial = 0x4, kReqGlobal = 0x8000;

struct tBaud {
	tCIU32 multiple, code;
};
// Each row pairs a multiple of 9600 with its one-hot code. The two part ways from 6 on: multiple
// 12 is 115200 baud and code 16. Multiples not listed, such as 3 or 8, are refused by CLinit.
constexpr tBaud kBauds[] = {{1, 1},   {2, 2},   {4, 4},   {6, 8},
                            {12, 16}, {24, 32}, {48, 64}, {96, 128}};

// The entries are matched by position, and several are formats whose conversions must fit the
// arguments they are used with, so neither their order nor their %d and %s can change alone.
const tZTserialTexts kTexts = {
    "CLSerial(2) Message",
    "CLSerial(2) Error",
    "cZTVFGCL2::CLsetOurs: we retry after %d data store count",
    "cZTVFGCL::CLsetOurs: we fail (%s)",
    "cZTVFGCL2::CLsetOurs: we have lock with %d data store count",
    "cZTVFGCL2::CLsetOurs(ERR:): store still stale after %d rounds",
    "cZTVFGCL2::CLsetOurs: owner %d is gone; we take the port over",
    "cZTVFGCL2::IsItOurs(ERR:): cannot get '%s'",
    "cZTVFGCL2::IsItOurs(ERR:): we have %d lock, driver has %d",
    "cZTVFGCL2::CLinfo: entry",
    "cZTVFGCL2::CLinfo(ERR:): cannot get '%s'",
    "cZTVFGCL2::CLterm(%d): we release %d",
    "CiCLstr: %s",
    "cZTVFGCL2::SetDebugCL: setting CL display to %p",
};

} // namespace

// One count for the whole process: all objects of this class share it, whichever port they serve.
tCIU32 cZTVFGCL2::sMaxBytesAvail = 0;

cZTVFGCL2::cZTVFGCL2(unsigned index, unsigned openFlags)
    : cZTVFG(index, openFlags), cZTserialClaim(index, openFlags, kTexts)
{
	Report("cZTVFGCL2::cZTVFGCL2: entry for %d ndx (%p)", int(index),
	       static_cast<void *>(this));
	mGuardA = kGuardA;
	mGuardB = kGuardB;
	SetIntOption(kZTioGen2, 1, mLastKey);
	SetIntOption(kZTioCXP, 0, mLastKey);
	SerialLogOpen("CL2", index);
}

cZTVFGCL2::~cZTVFGCL2()
{
	Report("cZTVFGCL2::~cZTVFGCL2: entry for %d", mIndex);
	SerialLogClose();
	mGuardA = mGuardB = 0;
}

int cZTVFGCL2::CLclockDetected()
{
	// Board types 6 and 7 use every second connector number: fgNumber 1 looks for
	// F_2_CL_CLOCK_DETECTED there and for F_1_CL_CLOCK_DETECTED on other types.
	tCIU32 connector = mStatic.fgNumber;
	if (mStatic.boardType == 6 || mStatic.boardType == 7)
		connector *= 2;
	char name[48];
	std::snprintf(name, sizeof name, "F_%u_CL_CLOCK_DETECTED", unsigned(connector));
	const int index = FieldNdxFromStr(name);
	// A missing field and a failed read both answer 0, the same as no clock; only the trace tells
	// them apart.
	if (index < 0) {
		Say(true, "cZTVFGCL2::CLclockDetected(ERR:): found no '%s'", name);
		return 0;
	}
	tCIU32 value = 0;
	if (FieldPeek(tCIU32(index), &value) != kCIEnoErr) {
		Say(true, "cZTVFGCL2::CLclockDetected(ERR:): got no %s", name);
		return 0;
	}
	Say(false, "cZTVFGCL2::CLclockDetected: %d got %d", mIndex, int(value));
	return value != 0;
}

tCIRC cZTVFGCL2::CLsetOurs(tCIU32 dataBits, tCIU32 parity, tCIU32 stopBits, tCIU32 baudMultiple)
{
	Say(false, "cZTVFGCL2::CLsetOurs: entry w/ %d %d %d %d", int(dataBits), int(parity),
	    int(stopBits), int(baudMultiple));
	// The claim records the rate in bits per second, not as the multiple: 12 is passed on as
	// 115200.
	return SerialClaim({dataBits, parity, stopBits, kBaseBaud * baudMultiple}, mOwnerLock);
}

tCIRC cZTVFGCL2::CLinit(tCIU32 dataBits, tCIU32 parity, tCIU32 stopBits, tCIU32 baudMultiple)
{
	if (dataBits != 8 || parity != 0 || stopBits != 1) {
		Say(false, "cZTVFGCL2::CLinit: %d/8 %d/0 %d/1 not supported", int(dataBits),
		    int(parity), int(stopBits));
		return mLastStatus = kCIEnotSupported;
	}
	Say(false, "cZTVFGCL2::CLinit: %d %d %d passes", int(dataBits), int(parity), int(stopBits));
	// Cleared first, so that a multiple absent from the table leaves code 0, which is the test for
	// an unsupported rate below.
	mBaudCode = mBaudRate = 0;
	for (const tBaud &b : kBauds)
		if (b.multiple == baudMultiple)
			mBaudCode = b.code;
	if (!mBaudCode) {
		Say(false, "cZTVFGCL2::CLinit: %d baud9600 not supported", int(baudMultiple));
		return mLastStatus = kCIEnotSupported;
	}
	const tCIU32 code = mBaudCode;
	mBaudRate = kBaseBaud * baudMultiple;

	// The claim comes before any register write, so a process that does not get the port leaves
	// its owner's settings alone.
	if ((mLastStatus = CLsetOurs(dataBits, parity, stopBits, baudMultiple)) != kCIEnoErr) {
		Say(true, "cZTVFGCL2::CLinit(ERR:): failed to setOurs");
		return mLastStatus;
	}
	// Every failure from here on gives the port back.
	auto fail = [&](tCIRC rc) {
		// The cause is stored after CLterm has run, so that the status of closing does not replace
		// it.
		CLterm();
		return mLastStatus = rc;
	};
	if (tCIRC rc = FieldPoke(kFbaudRate, code); rc != kCIEnoErr) {
		Say(true, "cZTVFGCL2::CLinit(ERR:): failed to set %d/%d", int(baudMultiple),
		    int(code));
		return fail(rc);
	}
	if (tCIRC rc = FieldPoke(kFrxFifoClear, 1); rc != kCIEnoErr) {
		Say(true, "cZTVFGCL2::CLinit(ERR:): failed to clear FIFO");
		return fail(rc);
	}
	// What waits in the ring is dropped.
	if (tCIRC rc = SerialDrainRing("cZTVFGCL2::CLinit", true); rc != kCIEnoErr)
		return fail(rc);
	// The receive interrupt goes on last, when FIFO and ring have been emptied; earlier, bytes
	// from before the opening could be taken for new ones.
	if (tCIRC rc = InterruptEnableCL(1); rc != kCIEnoErr)
		return fail(rc);
	Say(false, "cZTVFGCL2::CLinit(%d): port open w/%d bits, %d parity, %d stop, %d/%d baud",
	    mIndex, int(dataBits), int(parity), int(stopBits), int(mBaudRate), int(code));
	return mLastStatus = kCIEnoErr;
}

tCIRC cZTVFGCL2::InterruptEnableCL(int on)
{
	// Switching off leaves the global enable on, since interrupts other than the serial one depend
	// on it too.
	return on ? InterruptEnable(kReqGlobal | kReqSerial) : InterruptDisable(kReqSerial);
}

tCIRC cZTVFGCL2::CLgetBytesAvail(tCIU32 *count)
{
	return SerialBytesAvail(count, sMaxBytesAvail);
}

tCIRC cZTVFGCL2::CLreadBytes(tCIU32 size, tCIU32 *count, tCIU8 *buffer)
{
	if (tCIRC rc = IsItOurs(); rc != kCIEnoErr)
		return mLastStatus = rc;
	return SerialReadBytes(size, count, buffer, sMaxBytesAvail);
}

unsigned cZTVFGCL2::CharTimeUs(bool fifo)
{
	// Allows 11 bit times, one more than the 10 of a character with 8 data bits, no parity and 1
	// stop bit. At 115200 baud this is 95 us, at 9600 it is 1145 us.
	if (mBaudRate)
		return unsigned(11000000u / mBaudRate);
	// The flag chooses only which caller the message names and how it is logged; the time returned
	// is the same.
	if (fifo) {
		Report(kZTlogError, kZTtitleError,
		       "cZTVFGCL2::CLwriteBytesToFIFO(ERR:): 0 baudHz!");
		CLstr("%s", "cZTVFGCL2::CLwriteBytesToFIFO(ERR:): 0 baudHz!");
	} else {
		Say(true, "cZTVFGCL2::CLwriteBytes(ERR:): 0 baudHz!");
	}
	return kNoBaudCharUs;
}

uint64_t cZTVFGCL2::CharTimeNs() const
{
	// The same 11 bit times in nanoseconds, which keeps the fraction the microsecond form cuts
	// off: 95486 ns at 115200 baud. It logs nothing when the rate is 0, as CharTimeUs has already
	// done so.
	return mBaudRate ? 11000000000ull / mBaudRate : uint64_t(kNoBaudCharUs) * 1000u;
}

void cZTVFGCL2::SleepUntilTxDue()
{
	// The byte last started leaves the line at mTxDueNs: sleep to that microsecond, not a
	// poll earlier, so that the next byte follows it with no idle line between.
	const uint64_t now = ZTclock::monotonicNs();
	// Rounded up, so the sleep does not end early: 1500 ns left become 2 us. The comparison first
	// keeps the unsigned difference from wrapping when the time has passed.
	if (mTxDueNs > now)
		DoDelay(unsigned((mTxDueNs - now + 999u) / 1000u));
}

int cZTVFGCL2::WaitRoomAvail(unsigned microseconds)
{
	SleepUntilTxDue();
	// Ten rounds of ten polls, each round ending in one character time. At 115200 baud this gives
	// up after roughly 1 ms beyond the first sleep.
	for (unsigned round = 0; round < kRoomRounds; ++round) {
		for (unsigned poll = 0; poll < kRoomPolls; ++poll) {
			tCIU32 status = 0;
			// A status that cannot be read counts as no room and is tried again, so a lasting read
			// failure comes out as a timeout.
			if (CLgetOutputFIFOstatus(&status) == kCIEnoErr && (status & 1))
				return 0;
			if (poll + 1 < kRoomPolls)
				DoDelay(1); // polls 1 us apart
		}
		DoDelay(microseconds);
	}
	return 1;
}

tCIRC cZTVFGCL2::CLwriteBytesToFIFO(tCIU32 count, tCIU8 *data)
{
	if (tCIRC rc = IsItOurs(); rc != kCIEnoErr)
		return mLastStatus = rc;
	if (!data)
		return mLastStatus = kCIEnullArg;
	if (!count)
		return kCIEnoErr;
	// Asked once for the whole write, so a missing rate is logged once and not for every byte.
	const unsigned charTime = CharTimeUs(true);
	const uint64_t charNs = CharTimeNs();
	if (mSerialDisplay)
		CLbytes("wr", count, data);
	for (tCIU32 k = 0; k < count; ++k) {
		// On a timeout the bytes before k have already gone out, and the caller gets no count of
		// them; repeating the whole buffer would send them twice.
		if (WaitRoomAvail(charTime)) {
			Say(false, "cZTVFGCL2::CLwriteBytesToFIFO: timed out at byte %d of %d",
			    int(k), int(count));
			return mLastStatus = kCIEtimeoutErr;
		}
		if (tCIRC rc = FieldPoke(kFtxData, data[k]); rc != kCIEnoErr)
			return mLastStatus = rc;
		// The data field must hold the byte before this write starts it.
		if (tCIRC rc = FieldPoke(kFtxGo, 1); rc != kCIEnoErr)
			return mLastStatus = rc;
		// Taken after the start, so the next byte's wait counts from the moment this one could
		// begin to leave.
		mTxDueNs = ZTclock::monotonicNs() + charNs;
	}
	return mLastStatus = kCIEnoErr;
}

tCIRC cZTVFGCL2::CLwriteBytes(tCIU32 count, tCIU8 *data)
{
	Say(false, "cZTVFGCL2::CLwriteBytes: entry for %d", int(count));
	if (!data)
		return mLastStatus = kCIEnullArg;
	if (!count)
		return kCIEnoErr;
	if (tCIRC rc = CLwriteBytesToFIFO(count, data); rc != kCIEnoErr) {
		Say(true, "cZTVFGCL2::CLwriteBytes(ERR:): CLwriteBytesToFIFO failed (%s)",
		    ErrStr(rc));
		return mLastStatus = rc;
	}
	const unsigned charTime = CharTimeUs(false);
	SleepUntilTxDue();
	// CLwriteBytesToFIFO returns once the last byte is started; this loop adds the wait for the
	// line to empty, for up to 100 character times, about 115 ms at 9600 baud.
	for (unsigned poll = 0; poll < kEndPolls; ++poll) {
		tCIU32 status = 0;
		if (CLgetOutputFIFOstatus(&status) == kCIEnoErr && (status & 3) == 3)
			return mLastStatus = kCIEnoErr;
		DoDelay(charTime);
	}
	Say(false, "cZTVFGCL2::CLwriteBytes: timed out at end");
	return mLastStatus = kCIEtimeoutErr;
}

tCIRC cZTVFGCL2::CLgetOutputFIFOstatus(tCIU32 *status)
{
	if (!status)
		return mLastStatus = kCIEnullArg;
	*status = 0;
	if (tCIRC rc = FieldPeek(kFtxReady, status); rc != kCIEnoErr)
		return rc;
	// One hardware flag answers both questions: bit 0 is what WaitRoomAvail tests for room, and
	// CLwriteBytes wants bits 0 and 1 together as the end of sending.
	if (*status)
		*status = 3;
	return kCIEnoErr;
}

tCIRC cZTVFGCL2::CLinfo(tCIU32 *dataBits, tCIU32 *parity, tCIU32 *stopBits, tCIU32 *baud)
{
	if (!dataBits || !parity || !stopBits || !baud)
		return mLastStatus = kCIEnullArg;
	// Filled from the caller's values, so a setting that is not found goes back as it came.
	tZTserialSettings s{*dataBits, *parity, *stopBits, *baud};
	const tCIRC rc = SerialInfo(s);
	// What was found before a missing item stays written.
	if (rc == kCIEnoErr || rc == kCIEfailureErr) {
		*dataBits = s.dataBits;
		*parity = s.parity;
		*stopBits = s.stopBits;
		*baud = s.baud;
	}
	return mLastStatus = rc;
}

tCIRC cZTVFGCL2::CLloopback(tCIU32 on)
{
	Say(false, "cZTVFGCL2::CLloopback: go to %d", int(on));
	// Loopback cuts the owner off its camera: only the owner may switch it.
	if (tCIRC rc = IsItOurs(); rc != kCIEnoErr)
		return mLastStatus = rc;
	return mLastStatus = FieldPoke(kFloopback, on != 0);
}

tCIRC cZTVFGCL2::CLterm()
{
	// Forgotten even when the port turns out not to be ours; a due time of 0 also spares the next
	// opening a sleep for an old byte.
	mBaudCode = mBaudRate = 0;
	mTxDueNs = 0;
	if (tCIRC rc = IsItOurs(); rc != kCIEnoErr)
		return rc;
	// Done while the claim still holds. After the release another process may own the port, and
	// this would switch off its receive interrupt.
	InterruptEnableCL(0);
	DoUnclaimUART();
	return SerialRelease(mOwnerLock);
}

tCIRC cZTVFGCL2::AfterLoadFirmware()
{
	// The claim ends with the old firmware; an owner record left behind would lock every
	// process out until someone cleared it by hand.
	if (mOwnerLock && IsItOurs() == kCIEnoErr) {
		TDPtoDriver(nullptr, kOwnerSlot, 0);
		mDescCounter = 0;
	}
	// Dropped even when the port is no longer ours; the driver's record, by contrast, is cleared
	// only for the real owner.
	mOwnerLock = 0;
	return kCIEnoErr;
}

tCIRC cZTVFGCL2::SetSignalEnabled(tPrivateSignalHandle *handle, tCIU8 enable)
{
	if (!handle)
		return mLastStatus = kCIEnullArg;
	if (handle->link)
		return mLastStatus = kCIErangeErr;
	if (handle->signal != kSerialSignal)
		return mLastStatus = kCIEnotSupported;
	if (mOpenFlags & 3) {
		// Another owner's receive interrupt stays on when a bystander lets go of the
		// signal.
		bool leave = false;
		// The interrupt is left alone only if all three hold: the call disables, this object is
		// not the owner, and the driver has an owner record. With no owner recorded, the disable
		// goes through.
		if (!enable && IsItOurs() != kCIEnoErr) {
			tCItypedData *owner = nullptr;
			if (VFGinquire2(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
			                &owner, nullptr, nullptr, nullptr) == kCIEnoErr &&
			    owner)
				leave = true;
		}
		if (!leave) {
			if (tCIRC rc = FieldPoke(kFrxIntEnable, enable != 0); rc != kCIEnoErr)
				return mLastStatus = rc;
			if (enable)
				if (tCIRC rc = FieldPoke(kFenintAll, 1); rc != kCIEnoErr)
					return mLastStatus = rc;
		}
	} else {
		Report("cZTVFGCL2::SetSignalEnabled(WARN:): no write permission. int masks "
		       "unmodified.");
	}
	// Reached without write permission too: such a handle is still filled in, with the interrupt
	// masks left as they are.
	handle->driverSignal = uint8_t(kSerialSignal);
	handle->pollBits = uint16_t(PollConfigure(kReqSerial));
	Say(false, "cZTVFGCL2::SetSignalEnabled: set %d on SERIAL/%d %d/%d", int(enable != 0),
	    int(handle->link), int(handle->driverSignal), int(handle->pollBits));
	return mLastStatus = kCIEnoErr;
}
