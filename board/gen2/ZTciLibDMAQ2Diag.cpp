// The engine's diagnostic word: a CoaXPress link's packet counters and the trigger and encoder
// selections.
#include "board/gen2/ZTciLibDMAQ2.h"

#include <cstdio>
#include <cstring>

namespace
{

constexpr tCIU32 kCXPdeviceIds[] = {0x7000, 0x7002, 0xA001, 0xB01E, 0xB02A,
                                    0xB02E, 0xB04A, 0xB04E, 0xB06E, 0xB08E};
constexpr const char *kCounters[] = {"PKT_RCVD_CNT", "CRC_ERR_CNT", "PKT_DROP_CNT", "PKT_GNT_CNT"};
constexpr tCIU32 kTriggerReg = 62, kEncoderReg = 68;

} // namespace

tCIRC cZTVFGDMAQ2::GetDiag(tCIdiagStruct *diag)
{
	if (!diag)
		return kCIEnullArg;
	tCIU32 word = 0;
	auto store = [&]() { std::memcpy(static_cast<void *>(diag), &word, sizeof word); };
	store();
	bool known = false;
	for (tCIU32 id : kCXPdeviceIds)
		known = known || id == mStatic.pciDeviceId;
	if (!known) {
		Error("cZTVFGDMAQ2::GetDiag(ERR:): unknown dev");
		return kCIEnotSupported;
	}
	const int32_t master = mIntOpt[kZTioCXPmaster];
	const tCIU32 link = (master >= 0 && master <= 3) ? tCIU32(master) : mStatic.fgNumber;
	for (unsigned i = 0; i < 4; ++i) {
		char name[64];
		std::snprintf(name, sizeof name, "F_%d_%s", int(link), kCounters[i]);
		tCIU32 value = 0;
		if (FieldPeek(tCIU32(FieldNdxFromStr(name)), &value) != kCIEnoErr) {
			Report("cZTVFGDMAQ2:GetDiag:ERR: peek '%s' fail", name);
			value = 0;
		}
		word |= (value & 0xF) << (4 * i);
	}
	// The byte carries the link examined; the unexpected-tag count read beside it is unused.
	word |= (link & 0xFF) << 16;
	word |= (tCIU32(mIntOpt[8]) & 7) << 24;
	tCIU32 unexpected = 0;
	FieldPeek(tCIU32(FieldNdxFromStr("UNEXP_PKT_TAG_CNT")), &unexpected);
	tCIU32 con = 0;
	if (RegPeek(kTriggerReg, &con) != kCIEnoErr) {
		Report("cZTVFGDMAQ2::ERR: no CON_RD_TRIG_SELECTED %d", int(kTriggerReg));
		con = 0;
	}
	word |= con & 0xE0000000u;
	if (RegPeek(kEncoderReg, &con) != kCIEnoErr) {
		Report("cZTVFGDMAQ2::ERR: no CON_RD_ENCQ_SELECTED %d", int(kEncoderReg));
		con = 0;
	}
	word |= (con & 1) << 28 | ((con >> 1) & 1) << 27;
	store();
	return kCIEnoErr;
}
