// The Tessel family: its identity, the flash and CPLD words, serial number, revision and the
// dual-port memory.
#include "board/gen1/ZTciLibTessel.h"

#include "board/core/ZTciFamilyRegistry.h"

namespace
{

// CON27 drives the flash and CPLD bus; the word read appears in CON22 bits 0-15.
constexpr tCIU32 kFlashAddrReg = 27;
constexpr tCIU32 kFlashDataReg = 22;
// Address bits above these 26 are dropped, so they cannot reach the control bits of CON27.
constexpr tCIU32 kFlashAddressBits = 0x03FFFFFFu;
constexpr tCIU32 kFlashCE = 1u << 29;
constexpr tCIU32 kFlashOE = 1u << 30;
constexpr tCIU32 kCPLDspace = 1u << 28; // in an address: the CPLD rather than the flash

constexpr tCIU32 kCPLDrevision = kCPLDspace | 0;
constexpr tCIU32 kCPLDid = kCPLDspace | 2;
constexpr tCIU32 kSerialMarker = 0x200000;
constexpr tCIU32 kSerialHigh = 0x200001;
constexpr tCIU32 kSerialLow = 0x200002;

// The UART mailbox (CON19 bits 24-31) and UART_MASTER (CON11 bit 31).
constexpr tCIU32 kMailboxReg = 19, kMailboxBits = 0xFF000000u, kMutexBit = 0x01000000u;
constexpr tCIU32 kMasterReg = 11, kMasterBit = 0x80000000u;

} // namespace

const tZTgen1Family cZTVFGTessel::kFamily = {
    "cZTVFGTessel",
    4,
    "cfgTessel",
    "cZTVFGTessel:%d",
    "cZTVFGTessel:~cZTVFGTessel: entry for %d ndx",
    true,
    sTessel_fieldStruct.data(),
    kFieldRows,
    sTessel_activeReg.data(),
};

cZTVFGTessel::cZTVFGTessel(unsigned deviceIndex, unsigned openFlags)
    : cZTVFG(deviceIndex, openFlags), cZTVFGDMAQ1(deviceIndex, openFlags),
      cZTVFGIO1(deviceIndex, openFlags), cZTVFGCL1(deviceIndex, openFlags),
      cZTVFGgen1Family(deviceIndex, openFlags)
{
}

cZTVFGTessel::~cZTVFGTessel()
{
	// While this destructor runs, virtual calls still reach the Tessel DoUnclaimUART; in a base
	// destructor they no longer would.
	CLterm();
}

tCIRC cZTVFGTessel::FlashMemRead(tCIU32 address, tCIU32 *value)
{
	if (!value)
		return mLastStatus = kCIEnullArg;
	*value = 0;
	// OE is set for both spaces, CE for the flash alone. Flash address 0x200000 becomes
	// 0x60200000, and CPLD address 0x10000002 becomes 0x40000002.
	tCIU32 word = kFlashOE;
	if (address & kCPLDspace)
		address &= ~kCPLDspace;
	else
		word |= kFlashCE;
	word |= address & kFlashAddressBits;
	// The full mask replaces all of CON27, and this must come before the data register is read. On
	// failure the caller's value stays 0.
	if (tCIRC rc = RegPoke(kFlashAddrReg, word, 0xFFFFFFFFu); rc != kCIEnoErr) {
		Report("cZTVFGTessel::FlashMemRead: poke gave '%s'", ErrStr(rc));
		return rc;
	}
	tCIU32 data = 0;
	if (tCIRC rc = RegPeek(kFlashDataReg, &data); rc != kCIEnoErr) {
		Report("cZTVFGTessel::FlashMemRead: peek gave '%s'", ErrStr(rc));
		return rc;
	}
	*value = data & 0xFFFFu;
	return mLastStatus = kCIEnoErr;
}

tCIRC cZTVFGTessel::ReadHWrev(char *text)
{
	if (tCIRC rc = StartAnswer(text); rc != kCIEnoErr)
		return rc;
	tCIU32 word = 0;
	if (tCIRC rc = FlashMemRead(kCPLDid, &word); rc != kCIEnoErr)
		return rc;
	// The revision word is read only after the id matches; otherwise the text stays empty.
	if (word != kZTtesselCPLDid) {
		Report("cZTVFGTessel::CiReadHWrev: old CPLD");
		return mLastStatus = kCIEnotSupported;
	}
	if (tCIRC rc = FlashMemRead(kCPLDrevision, &word); rc != kCIEnoErr)
		return rc;
	// The word 0x0123 gives "1.23". A nibble above 9 prints as two digits, and even the longest
	// result, "15.1515", fits.
	std::snprintf(text, kSerialTextRoom, "%d.%d%d", int((word >> 8) & 0xF),
	              int((word >> 4) & 0xF), int(word & 0xF));
	return mLastStatus = kCIEnoErr;
}

tCIRC cZTVFGTessel::ReadSerialNo(char *text)
{
	if (tCIRC rc = StartAnswer(text); rc != kCIEnoErr)
		return rc;
	tCIU32 marker = 0, high = 0, low = 0;
	if (tCIRC rc = FlashMemRead(kSerialMarker, &marker); rc != kCIEnoErr)
		return rc;
	// Without the marker the serial words are not read and the text stays empty.
	if (marker != kZTtesselSerialMarker)
		return mLastStatus = kCIEinvalidStateErr;
	if (tCIRC rc = FlashMemRead(kSerialHigh, &high); rc != kCIEnoErr)
		return rc;
	if (tCIRC rc = FlashMemRead(kSerialLow, &low); rc != kCIEnoErr)
		return rc;
	// FlashMemRead returns 16-bit words, so this is exactly eight digits plus the terminator:
	// 0x0012 and 0x3456 give "00123456".
	std::snprintf(text, kSerialTextRoom, "%04X%04X", high, low);
	return mLastStatus = kCIEnoErr;
}

tCIRC cZTVFGTessel::WrrdDPM(tCIU32 writeA, tCIU32 writeB, tCIU32 writeCount, tCIU32 *writeData,
                            tCIU32 readA, tCIU32 readB, tCIU32 readCount, tCIU32 *readData)
{
	if (tCIRC rc = VerifyInstance(); rc != kCIEnoErr)
		return mLastStatus = rc;
	// A null buffer is accepted where its count is 0.
	if ((writeCount && !writeData) || (readCount && !readData))
		return mLastStatus = kCIEnullArg;
	tZTreqDPM request{};
	request.w0 = writeA;
	request.w1 = writeB;
	request.writeCount = writeCount;
	request.writeData = uint64_t(uintptr_t(writeData));
	request.r0 = readA;
	request.r1 = readB;
	request.readCount = readCount;
	request.readData = uint64_t(uintptr_t(readData));
	return mLastStatus = ZTioctl(int(ZT_DPM_IO), &request);
}

tCIRC cZTVFGTessel::DoClaimUART()
{
	// Claims are not counted: after repeated claims, one DoUnclaimUART gives the UART up.
	if (uartClaimed) {
		Report("cZTVFGTessel::DoClaimUART: already claimed");
		return kCIEnoErr;
	}
	Report("cZTVFGTessel::DoClaimUART: entry");
	// Taken when the mailbox is free, already this frame grabber's, or all clear.
	const tCIU32 claim = ClaimValue();
	// The pairs are the accepted {value, mask} states. For device index 3 the claim is 0x07000000:
	// the mutex bit plus 3 shifted to bit 25.
	tZTreqRegWriteIfMatch request{kMailboxReg,
	                              claim,
	                              kMailboxBits,
	                              {{0, kMutexBit}, {claim, kMailboxBits}, {0, kMailboxBits}}};
	tCIRC rc = mLastStatus = ZTioctl(int(ZT_REGISTER_WRITE_IF_MATCH), &request);
	// The caller sees busy, while mLastStatus keeps the raw EAGAIN.
	if (rc != kCIEnoErr)
		return rc == EAGAIN ? kCIEresourceBusy : rc;
	Report("cZTVFGTessel::DoClaimUART: we own the UART_MUTEX");
	rc = RegPoke(kMasterReg, kMasterBit, kMasterBit);
	// Set before the poke's result is checked, because DoUnclaimUART returns early when it is
	// clear and the mailbox would stay claimed.
	uartClaimed = 1;
	if (rc != kCIEnoErr) {
		cZTVFG::Error("cZTVFGTessel::DoClaimUART(ERR:): failed to get UART!");
		// Its result is dropped so that the caller gets the error of the failed poke.
		DoUnclaimUART();
		return rc;
	}
	Report("cZTVFGTessel::DoClaimUART: we own the UART");
	return kCIEnoErr;
}

tCIRC cZTVFGTessel::DoUnclaimUART()
{
	Report("cZTVFGTessel::DoUnclaimUART: entry w/%d", int(uartClaimed));
	if (!uartClaimed)
		return kCIEnoErr;
	const tCIU32 claim = ClaimValue();
	// Writes 0 to the mailbox byte on condition that it still holds this frame grabber's claim.
	tZTreqRegWriteIfMatch request{
	    kMailboxReg, 0, kMailboxBits, {{claim, kMailboxBits}, {0, 0}, {0, 0}}};
	const tCIRC released = mLastStatus = ZTioctl(int(ZT_REGISTER_WRITE_IF_MATCH), &request);
	tCIRC cleared = kCIEnoErr;
	if (released == EAGAIN) {
		// The mailbox holds another frame grabber's claim: it stays theirs.
		uartClaimed = 0;
		return kCIEresourceBusy;
	}
	if (released != kCIEnoErr) {
		Report("cZTVFGTessel::DoUnclaimUART: rls UART_MUTEX gave error; override");
		// Cleared only while the bits still hold this frame grabber's claim.
		tCIU32 box = 0;
		cleared = RegPeek(kMailboxReg, &box);
		if (cleared == kCIEnoErr && (box & kMailboxBits) == claim)
			cleared = RegPoke(kMailboxReg, 0, kMailboxBits);
		if (cleared != kCIEnoErr)
			Report("cZTVFGTessel::DoUnclaimUART: rls MBOX gave error");
	}
	// Cleared even after a failure, so a further DoUnclaimUART does nothing and a new claim starts
	// afresh.
	uartClaimed = 0;
	// The first release error is reported even when the fallback cleared the mailbox.
	return released != kCIEnoErr ? released : cleared;
}

namespace
{
// The 4 must equal the kind in kFamily.
const cZTfamilyRegistration sRegistration(kCICT_Tessel, 4, ZTmakeFamily<cZTVFGTessel>,
                                          ZTkindCast<cZTVFGTessel>);
} // namespace
