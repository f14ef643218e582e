// The second-generation board-identity feature: flash words, serial number, build stamp,
// firmware mark and the CoaXPress and encoder interrupt bits.
#include "board/gen2/ZTciLibGn2.h"

#include <cstdio>

namespace
{

// The board's parallel flash is read through a register pair: 501 takes the address and the
// control lines, 500 gives the data. FlashMemRead is the one place that drives them, and the
// serial number is assembled from repeated calls to it. The build stamp comes from named register
// fields instead. The serial number, the build stamp and the firmware mark are refused on an
// object that is not the master.
constexpr tCIU32 kFlashData = 500, kFlashControl = 501;
constexpr tCIU32 kFlashWE = 1u << 31, kFlashOE = 1u << 30, kFlashCE = 1u << 29;
constexpr tCIU32 kFlashAddrMask = 0x03FFFFFFu, kNoChipEnable = 1u << 28;

// The interrupt-request bits handled here.
constexpr tCIU32 kReqCXP = 0x200, kReqQuad = 0x8;
constexpr tCIU32 kEncA = 0x10000, kEncB = 0x20000, kGlobal = 0x8000;

const char *const sFlist4[4] = {"F_0_DOWN_TRIG_RCVD_M", "F_1_DOWN_TRIG_RCVD_M",
                                "F_2_DOWN_TRIG_RCVD_M", "F_3_DOWN_TRIG_RCVD_M"};

} // namespace

cZTVFGGn2::cZTVFGGn2(unsigned index, unsigned openFlags) : cZTVFG(index, openFlags)
{
	Report("cZTVFGGn2::cZTVFGGn2: entry for %d ndx (%p)", int(index),
	       static_cast<void *>(this));
}

cZTVFGGn2::~cZTVFGGn2()
{
	Report("cvZTVFGGn2::~cZTVFGGn2: entry for %d ndx", mIndex);
}

tCIRC cZTVFGGn2::FlashMemRead(tCIU32 wordAddress, tCIU32 *value)
{
	const tCIU32 id = mStatic.pciDeviceId;
	if (id != 0x7000 && id != 0x7002) {
		Error("cZTVFGFGn2::FlashMemRead(ERR:): 0x%08X bad devID", id);
		return kCIEnotSupported;
	}
	if (!value)
		return kCIEnullArg;
	// Write enable goes off in a step of its own, before output enable and chip enable go on.
	RegPoke(kFlashControl, 0, kFlashWE);
	// Bit 28 of the request only decides on chip enable and is masked out of the address. Word
	// 0x700000 gives 0x60700000; with bit 28 set it gives 0x40700000.
	tCIU32 control = kFlashOE | (wordAddress & kFlashAddrMask & ~kNoChipEnable);
	if (!(wordAddress & kNoChipEnable))
		control |= kFlashCE;
	RegPoke(kFlashControl, control, 0xFFFFFFFFu);
	tCIU32 word = 0;
	RegPeek(kFlashData, &word);
	RegPoke(kFlashControl, 0, kFlashOE);
	*value = word & 0xFFFF;
	return kCIEnoErr;
}

tCIRC cZTVFGGn2::ReadSerialNo(char *text)
{
	if (!text)
		return kCIEnullArg;
	text[0] = '\0';
	if (!mStatic.isMaster)
		return kCIEnotMaster;
	tCIU32 marker = 0;
	FlashMemRead(kSerialBlock, &marker);
	// A board without the marker is not an error: the caller gets kCIEnoErr and an empty string,
	// so it has to look at the text.
	if (marker != kZTgen2SerialMarker) {
		Report("cZTVFGGn2::ReadSerialNo: not programmed");
		return kCIEnoErr;
	}
	// Twelve words follow the marker, two characters each, low byte first: 0x4241 becomes "AB".
	for (unsigned i = 0; i < kSerialChars / 2; ++i) {
		tCIU32 word = 0;
		FlashMemRead(kSerialBlock + 1 + i, &word);
		text[2 * i] = char(word & 0xFF);
		text[2 * i + 1] = char((word >> 8) & 0xFF);
	}
	text[kSerialChars] = '\0';
	return kCIEnoErr;
}

tCIRC cZTVFGGn2::ReadHWrev(char *text)
{
	if (!text)
		return kCIEnullArg;
	text[0] = '\0';
	if (!mStatic.isMaster)
		return kCIEnotMaster;
	static const char *const kStamp[] = {"FW_BUILD_YEAR", "FW_BUILD_MONTH", "FW_BUILD_DAY",
	                                     "FW_BUILD_HOUR", "FW_BUILD_MIN"};
	tCIU32 part[5] = {};
	for (int i = 0; i < 5; ++i) {
		const int index = FieldNdxFromStr(kStamp[i]);
		if (tCIRC rc = FieldPeek(tCIU32(index), &part[i]); rc != kCIEnoErr)
			return rc;
	}
	// The parts are printed in hex, so a year field of 0x2024 reads 2024. The masks hold the text
	// to 16 characters and the terminator.
	std::snprintf(text, 17, "%04x-%02x-%02x_%02x:%02x", part[0] & 0xFFFF, part[1] & 0xFF,
	              part[2] & 0xFF, part[3] & 0xFF, part[4] & 0xFF);
	return kCIEnoErr;
}

tCIRC cZTVFGGn2::MarkFirmwareLoaded(char *note, tCIU32 *scratch)
{
	if (mLastStatus != kCIEnoErr)
		return mLastStatus;
	if (!mStatic.isMaster)
		return kCIEnotMaster;
	SetGSD(0);
	if (mDynamic.setupLevel > 4)
		return kCIEnoErr;
	// The driver reads the block: without one, it gets zeros rather than whatever lies there.
	tCIU32 zeros[kMarkBytes / 4] = {};
	tZTreqFlashWrite request{kMarkBytes, 0, uint64_t(uintptr_t(scratch ? scratch : zeros))};
	const tCIRC rc = ZTioctl(int(ZT_FLASH_WRITE), &request);
	const char *text = note ? note : "";
	if (rc != kCIEnoErr)
		Error("cZTVFGGn2::MarkFirmwareLoaded(ERR:): failed to 'load firmware' (%d/%s) (%s)",
		      rc, ErrStr(rc), text);
	else
		Report("cZTVFGGn2::MarkFirmwareLoaded: master faked loading firmware (%s)", text);
	return rc;
}

tCIRC cZTVFGGn2::InterruptAlso(tCIU32 *flags, int enable)
{
	mLastStatus = kCIEnoErr;
	if (!flags || !(*flags & kReqCXP))
		return mLastStatus;
	*flags &= ~kReqCXP;
	// With synthetic data an enable request writes 0.
	const tCIU32 on = (enable && !DataIsSynthetic()) ? 1 : 0;
	if ((mLastStatus = FieldPoke(tCIU32(FieldNdxFromStr("ENINT_CXP")), on)) != kCIEnoErr)
		return mLastStatus;
	// Only objects with the CoaXPress feature route the quad bit to a link's down trigger.
	if (mIntOpt[kZTioCXP] > 0 && (*flags & kReqQuad)) {
		*flags &= ~kReqQuad;
		// A master link of 0 to 3 wins; otherwise the grabber number picks the trigger, cut to two
		// bits so that it stays inside the table.
		const int32_t master = mIntOpt[kZTioCXPmaster];
		const tCIU32 link =
		    (master >= 0 && master <= 3) ? tCIU32(master) : mStatic.fgNumber;
		mLastStatus = FieldPoke(tCIU32(FieldNdxFromStr(sFlist4[link & 3])), enable ? 1 : 0);
	}
	return mLastStatus;
}

tCIRC cZTVFGGn2::EncInterruptEnable(tCIU32 encoderB)
{
	// Encoder A asks for 0x18000. Disabling leaves the global bit out of its request, since the
	// other encoder may still need it.
	return InterruptEnable((encoderB ? kEncB : kEncA) | kGlobal);
}

tCIRC cZTVFGGn2::EncInterruptDisable(tCIU32 encoderB)
{
	return InterruptDisable(encoderB ? kEncB : kEncA);
}
