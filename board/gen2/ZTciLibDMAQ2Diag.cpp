// The engine's diagnostic word: a CoaXPress link's packet counters and the trigger and encoder
// selections.
#include "board/gen2/ZTciLibDMAQ2.h"

#include <cstdio>

namespace
{

constexpr tCIU32 kCXPdeviceIds[] = {0x7000, 0x7002, 0xA001, 0xB01E, 0xB02A,
                                    0xB02E, 0xB04A, 0xB04E, 0xB06E, 0xB08E};
constexpr const char *kCounters[] = {"PKT_RCVD_CNT", "CRC_ERR_CNT", "PKT_DROP_CNT", "PKT_GNT_CNT"};
constexpr tCIU32 kTriggerReg = 62, kEncoderReg = 68;

} // namespace

// The result is built in a local word and copied out in one step at the end, so the caller does
// not see it half filled. A board whose device id is not in the table leaves the caller's word at
// zero.
tCIRC cZTVFGDMAQ2::GetDiag(tCIdiagStruct *diag)
{
	if (!diag)
		return kCIEnullArg;
	diag->allBits = 0;
	bool known = false;
	for (tCIU32 id : kCXPdeviceIds)
		known = known || id == mStatic.pciDeviceId;
	if (!known) {
		Error("cZTVFGDMAQ2::GetDiag(ERR:): unknown dev");
		return kCIEnotSupported;
	}
	tCIdiagStruct word{};
	auto &d = word.diagCXP;
	const int32_t master = mIntOpt[kZTioCXPmaster];
	// A master option of 0 to 3 picks the link; another value falls back to the frame grabber
	// number. With link 2 the second counter read is the field F_2_CRC_ERR_CNT.
	const tCIU32 link = (master >= 0 && master <= 3) ? tCIU32(master) : mStatic.fgNumber;
	tCIU32 counters[4] = {};
	for (unsigned i = 0; i < 4; ++i) {
		char name[64];
		std::snprintf(name, sizeof name, "F_%d_%s", int(link), kCounters[i]);
		// A counter that cannot be read is reported and taken as 0, and the call still succeeds.
		if (FieldPeek(tCIU32(FieldNdxFromStr(name)), &counters[i]) != kCIEnoErr) {
			Report("cZTVFGDMAQ2:GetDiag:ERR: peek '%s' fail", name);
			counters[i] = 0;
		}
	}
	// The low four bits of each counter are kept, so a count of 18 shows as 2 and one of 16 as 0.
	d.pktRcvdCnt = counters[0] & 0xF;
	d.crcErrCnt = counters[1] & 0xF;
	d.pktDropCnt = counters[2] & 0xF;
	d.pktGntCnt = counters[3] & 0xF;
	// The byte carries the link examined; the unexpected-tag count read beside it is unused.
	d.link = link & 0xFF;
	d.resyncMode = tCIU32(mIntOpt[8]) & 7;
	tCIU32 unexpected = 0;
	FieldPeek(tCIU32(FieldNdxFromStr("UNEXP_PKT_TAG_CNT")), &unexpected);
	tCIU32 con = 0;
	if (RegPeek(kTriggerReg, &con) != kCIEnoErr) {
		Report("cZTVFGDMAQ2::ERR: no CON_RD_TRIG_SELECTED %d", int(kTriggerReg));
		con = 0;
	}
	d.trigSelected = con >> 31 & 1;
	d.encASelected = con >> 30 & 1;
	d.encBSelected = con >> 29 & 1;
	if (RegPeek(kEncoderReg, &con) != kCIEnoErr) {
		Report("cZTVFGDMAQ2::ERR: no CON_RD_ENCQ_SELECTED %d", int(kEncoderReg));
		con = 0;
	}
	d.encQSelected = con & 1;
	d.encDivSelected = con >> 1 & 1;
	*diag = word;
	return kCIEnoErr;
}
