// A first-generation camera file applied to the board (registers, firmware, window, interrupts)
// and the answers of the camera-file inquiry.
#include "board/gen1/ZTciLibDMAQ1.h"

#include <cstdio>
#include <cstring>

namespace
{

constexpr tCIU32 kCON4 = 4, kCON11 = 11, kCON19 = 19, kCON26 = 26;
// The loop below runs CON0 to CON27, and the camera list must hold an entry for each of them.
constexpr tCIU32 kRegisters = 28;
constexpr tCIU32 kNTGreset = 0x40000000u;
// Bits that belong to the serial port's claim and interrupt and to the overall enable.
constexpr tCIU32 kKeepCON19 = 0xFF000000u; // UART_MUTEX, VFG_MBOX
constexpr tCIU32 kKeepCON11 = 0x80000000u; // UART_MASTER
constexpr tCIU32 kKeepCON4 = 0x110u;       // ENINT_SER, ENINT_ALL
constexpr tCIU32 kStandardInterrupts = 0x8079;

constexpr tCIU32 kIsDefault = tCIU32(kCIcamFile_isDefault);

// The inquiry keys 0 to 11: the camera-list entry behind a key, or its fixed answer.
struct tInquiryKey {
	const char *entry; // nullptr: fixed
	tCIU32 fixed;
};
// The key is the index, so the order is fixed: key 3 reads XSIZE, key 5 reads YSIZE, and key 9 has
// no entry and answers 0xFFFFFFFF.
constexpr tInquiryKey kKeys[] = {
    {"PIXBITDEPTH", 0}, {nullptr, 0},           {nullptr, 0},  {"XSIZE", 0},
    {nullptr, 0},       {"YSIZE", 0},           {"FORMAT", 0}, {"AQTIMEOUT", 0},
    {nullptr, 0},       {nullptr, 0xFFFFFFFFu}, {nullptr, 0},  {nullptr, 0},
};

} // namespace

// Nothing is rolled back: an error return leaves the board with whatever was written up to that
// step, and the driver state is set to idle only near the end.
tCIRC cZTVFGDMAQ1::DoApplyCamFile(tCItypedData *cameraList, tCIU32 flags)
{
	constexpr char kWho[] = "cZTVFGDMAQ1::DoApplyCamFile";
	if (flags != 0) {
		Error("%s(ERR:): unknown init flags %08X", kWho, flags);
		return mLastStatus = kCIEinvalidArg;
	}
	if (idAFPDF == -1)
		idAFPDF = FieldNdxFromStr("AFPDF");
	if (idAFPDF == -1) {
		Error("%s(ERR:): idAFPDF is -1", kWho);
	} else {
		// Code 0 is a decimation factor of 1 in GetISRdecimate. The outcome of this write is not
		// checked, and an unknown field is only logged, so neither ends the sequence.
		FieldPoke(tCIU32(idAFPDF), 0);
		Report("%s: idAFPDF is %d", kWho, int(idAFPDF));
	}
	if ((mLastStatus = DoLoadFirmware(cameraList)) != kCIEnoErr)
		return mLastStatus;
	if ((mLastStatus = RegPoke(kCON26, kNTGreset, kNTGreset)) != kCIEnoErr) {
		Error("%s(ERR:): set NTG_RESET failed", kWho);
		return mLastStatus;
	}
	if ((mLastStatus = DoOutputsLO()) != kCIEnoErr)
		return mLastStatus;

	Report("%s: about to set registers", kWho);
	for (tCIU32 n = 0; n < kRegisters; ++n) {
		char name[8];
		std::snprintf(name, sizeof name, "CON%u", unsigned(n));
		const tCItdpEntry *entry = FindInTDP(cameraList, name);
		// The entry must be a mask and value pair. A missing or differently typed one ends the
		// loop with the lower-numbered registers already written.
		if (!entry || entry->type != kCItdpU32pair || !entry->value) {
			Error("%s(ERR:): cannot find '%s'", kWho, name);
			return mLastStatus = kCIEfailureErr;
		}
		// The mask comes first, then the value; copying them out needs no alignment of the list's
		// data.
		tCIU32 pair[2];
		std::memcpy(pair, entry->value, sizeof pair);
		// Bits taken out of the mask keep what the board holds. A full mask for CON19 becomes
		// 0x00FFFFFF, and one for CON4 becomes 0xFFFFFEEF.
		tCIU32 mask = pair[0];
		if (n == kCON19) {
			mask &= ~kKeepCON19;
			Report("%s: not MBOX/MUTEX (0x%08X)", kWho, mask);
		} else if (n == kCON11) {
			mask &= ~kKeepCON11;
			Report("%s: not UART_MASTER (0x%08X)", kWho, mask);
		} else if (n == kCON4) {
			mask &= ~kKeepCON4;
			Report("%s: not master or serial intrpt (0x%08X)", kWho, mask);
		}
		if ((mLastStatus = RegPoke(n, pair[1], mask)) != kCIEnoErr) {
			Error("cZTVFGDMAQ1::DoApplyCameraFile(ERR:): set '%s' failed", RegName(n));
			return mLastStatus;
		}
	}
	// The loop has just written CON3, which holds the acquisition command, so the engines are
	// stopped before the DMA set-up.
	if (ClearAqAndDMA() != kCIEnoErr) {
		Error("%s(ERR:): ClearAqAndDMA() failed", kWho);
		return mLastStatus;
	}
	if ((mLastStatus = AfterCONinit(cameraList)) != kCIEnoErr)
		return mLastStatus;
	DecodeQTABMODEL(0);
	// Zero frames and no memory: this sets the full camera window from offset 0 without user
	// buffers.
	if (DoSetupDMA(0, camBitDepth, 0, camXSize, 0, camYSize, nullptr, 0, nullptr, 0) !=
	    kCIEnoErr)
		return mLastStatus;
	if ((mLastStatus = SetDriverState(1, 0)) != kCIEnoErr)
		return mLastStatus;
	// Interrupts come on last, once the set-up and the idle state are in place. The outcome is the
	// return value, and the exit line is logged either way.
	mLastStatus = InterruptEnable(kStandardInterrupts);
	Report("%s: exit on %d", kWho, mIndex);
	return mLastStatus;
}

tCIRC cZTVFGDMAQ1::CamFileInquire(tCItypedData *cameraList, tCIU32 which, tCIU32 *answer,
                                  tCIU8 verbose)
{
	constexpr char kWho[] = "cZTVFGDMAQ1::CamFileInquire";
	if (!answer) {
		Error("%s(ERR:): null arg", kWho);
		return mLastStatus = kCIEnullArg;
	}
	// The default flag is stripped to get the key; the full word is kept for the messages.
	const tCIU32 key = which & ~kIsDefault;
	const bool isDefault = (which & kIsDefault) != 0;

	// These two keys ask about driver state, so they are answered before any camera list is
	// needed.
	if (key == kCIcamFile_loadedToDrvr || key == kCIcamFile_appliedToVFG) {
		if (isDefault) {
			*answer = 0;
			if (verbose)
				Report("%s: 0x%08X no auto on spcl", kWho, which);
			return mLastStatus = kCIEnoErr;
		}
		tCIU32 valid = 0;
		const tCIRC rc = GetCameraDataApplied(0, nullptr, &valid);
		if (key == kCIcamFile_loadedToDrvr) {
			// For this key "not loaded" is a valid answer of 0, whereas the applied key below
			// returns the same code as an error.
			if (rc != kCIEnoErr && rc != kCIEcfgNotLoaded)
				return mLastStatus = rc;
			*answer = rc == kCIEnoErr ? 1 : 0;
			return mLastStatus = kCIEnoErr;
		}
		if (rc != kCIEnoErr)
			return mLastStatus = rc;
		*answer = valid;
		return mLastStatus = kCIEnoErr;
	}

	// A caller without a list gets the one the driver holds.
	tCItypedData *list = cameraList;
	if (!list) {
		if (tCIRC rc = VFGinquire2(nullptr, nullptr, nullptr, &list, nullptr, nullptr,
		                           nullptr, nullptr, nullptr, nullptr);
		    rc != kCIEnoErr) {
			Error("%s(ERR:): cannot get driver camera info", kWho);
			return mLastStatus = rc;
		}
		if (!list)
			return mLastStatus = kCIEnotConfigured;
	}
	// Checked after the list is found, so an unknown key with no list available reports the list's
	// error instead. Keys from 12 up end here.
	if (key >= sizeof kKeys / sizeof kKeys[0]) {
		Error("%s(ERR:): do not know 0x%08X", kWho, which);
		return mLastStatus = kCIErangeErr;
	}
	const tInquiryKey &k = kKeys[key];
	// Fixed answers ignore the default flag: key 9 gives 0xFFFFFFFF with or without it.
	if (!k.entry) {
		*answer = k.fixed;
		if (verbose)
			Report("%s: 0x%08X is 0x%08X (default)", kWho, which, k.fixed);
		return mLastStatus = kCIEnoErr;
	}
	const tCItdpEntry *entry = FindInTDP(list, k.entry);
	if (!entry || entry->type != kCItdpU32 || !entry->value) {
		Error("%s(ERR:): cannot get %s", kWho, k.entry);
		return mLastStatus = kCIEfailureErr;
	}
	// The entry is looked up first, so a default request for a missing entry fails rather than
	// answering 0.
	if (isDefault) {
		*answer = 0;
		Report("%s: 0x%08X (%s) no auto on this HW", kWho, which, k.entry);
		return mLastStatus = kCIEnoErr;
	}
	std::memcpy(answer, entry->value, sizeof *answer);
	if (verbose)
		Report("%s: 0x%08X (%s) is 0x%08X", kWho, which, k.entry, *answer);
	return mLastStatus = kCIEnoErr;
}
