// Questions to an open board object: identity, open count, acquisition state and board traits.
#include "board/core/ZTciLibBase.h"

namespace {

// Answers both a failed state read and a setup level outside 1 to 6.
constexpr int kNoState = 9999;

// Handle kinds whose objects have a CoaXPress feature.
constexpr unsigned kKindSlots = 11;
// One table for the whole process, shared by the board objects. A kind that was never registered
// reads as nullptr.
cZTVFG::tNakedIOfn gNakedIO[kKindSlots] = {};

} // namespace

void cZTVFG::SetNakedIO(unsigned kind, tNakedIOfn fn)
{
	// A kind of 11 or more is ignored without a report, and NakedIOfor() then answers nullptr for
	// it.
	if (kind < kKindSlots)
		gNakedIO[kind] = fn;
}

cZTVFG::tNakedIOfn cZTVFG::NakedIOfor(uint64_t kind)
{
	return kind < kKindSlots ? gNakedIO[kind] : nullptr;
}

// All eight pointers are required. They are checked before the state is read, so neither a missing
// pointer nor a failed read leaves partly written results.
tCIRC cZTVFG::VFGqueryInfo(tCIU32 *type, tCIU32 *switchSetting, tCIU32 *deviceIndex, char *busName,
	tCIU32 *infoHi, tCIU32 *infoLo, char *vfgName, tCIU32 *numaNode)
{
	if (!type || !switchSetting || !deviceIndex || !busName || !infoHi || !infoLo || !vfgName || !numaNode)
		return kCIEnullArg;
	if (tCIRC rc = SetGSD(0))
		return rc;
	FillIdentity(mStatic, type, deviceIndex, busName, infoHi, infoLo, vfgName, numaNode);
	*switchSetting = mDynamic.switchSetting;
	return kCIEnoErr;
}

int cZTVFG::VFGGetOpenCount()
{
	if (SetGSD(0) != 0)
		return -1;
	return int(mDynamic.openCount);
}

// Setup levels 1 to 5 are returned as they are. Level 6 is refined by the masked state word: state
// 4 gives 7, state 5 gives 8, and a state such as 1 stays 6. A failed read also leaves 9999 in
// mLastStatus.
int cZTVFG::VFGqueryState()
{
	if (SetGSD(0) != 0)
		return mLastStatus = kNoState;
	const uint32_t setup = mDynamic.setupLevel;
	if (setup >= 1 && setup <= 5)
		return int(setup);
	if (setup != 6)
		return kNoState;
	switch (mDynamic.stateWord & kZTstateMask) {
	case 2: case 4: case 6: return 7;  // acquiring or stopping
	case 5: return 8;                  // error done
	default: return 6;
	}
}

// An option other than 0 is accepted just for the two CoaXPress link traits. Bad arguments are
// reported but return 0, which the caller cannot tell from a trait that is false.
int cZTVFG::VFGtest(unsigned trait, unsigned opt)
{
	if (opt != 0 && trait != kCIVTT_CXPlinkPowerUp && trait != kCIVTT_CXPlinkAlive) {
		Report(kZTlogError, kZTtitleError, "cZTVFG::VFGtest(ERR:): %d trait has unexpected opt (%d)", int(trait),
			int(opt));
		return 0;
	}
	if (trait >= kCIVTT_traitCount) {
		Report(kZTlogError, kZTtitleError, "cZTVFG::VFGtest(ERR:): unknown trait %d, opt %d", int(trait), int(opt));
		return 0;
	}
	return TraitTrue(trait, opt) ? 1 : 0;
}

// Most answers come from the static status already held, without reading the state again. Some
// traits go to the hardware, and EncDiv and NTG even write to a field for a moment, so asking is
// not free of side effects. Traits built on others call this method again with option 0 or the
// master link.
bool cZTVFG::TraitTrue(unsigned trait, unsigned opt)
{
	const int family = GetIfaceType(&mStatic);
	const uint32_t type = mStatic.boardType;
	// Keeps bits 12 to 15. An infoHi of 0x2041 gives 0x2000, which answers true for Tsl2 and false
	// for Tsl4.
	const uint32_t boards = mStatic.infoHi & 0xF000u;
	const uint32_t fgBits = mStatic.infoLo;
	const bool cxp = family == kCICT_HlsCXP || family == kCICT_UloCXP || family == kCICT_RwnCXP;
	switch (trait) {
	case kCIVTT_M52: return family >= 2 && family <= 5;
	case kCIVTT_CL: return family == kCICT_Tessel || family == kCICT_OrvCL;
	case kCIVTT_CXP: return cxp;
	case kCIVTT_Tsl: return family == kCICT_TslCXP;
	case kCIVTT_Tsl2: return family == kCICT_TslCXP && boards == 0x2000;
	case kCIVTT_Tsl4: return family == kCICT_TslCXP && boards == 0x4000;
	case kCIVTT_TslBase: return family == kCICT_TslCXP && (fgBits & 0xF) == 0;
	case kCIVTT_TslFull: return family == kCICT_TslCXP && (fgBits & 0xF) == 4;
	case kCIVTT_Pilar: return family == kCICT_PilarDIF;
	case kCIVTT_PilarBase: return family == kCICT_PilarDIF && boards == 0x1000;
	case kCIVTT_PilarD: return type == 1 && boards == 0x2000;
	case kCIVTT_PilarQ: return type == 1 && boards == 0x4000;
	case kCIVTT_PilarDif: return type == 2;
	case kCIVTT_Master: return mStatic.isMaster != 0;
	case kCIVTT_Slave: return mStatic.isMaster == 0;
	case kCIVTT_EncDiv:
		// The family tests come first so that the trial writes never reach a board of another
		// family.
		return (TraitTrue(kCIVTT_M52, 0) || TraitTrue(kCIVTT_Gn2, 0)) && VFGtestField("ENC_DIV_N", 7, 5);
	case kCIVTT_NTG: return TraitTrue(kCIVTT_M52, 0) && VFGtestField("NTG_EXPOSURE", 0x555555, 0xAAAAAA);
	case kCIVTT_Gn2: return cxp;
	case kCIVTT_Hls: return family == kCICT_HlsCXP;
	case kCIVTT_HlsCXP2: return type == 5;
	case kCIVTT_HlsCXP4: return type == 4;
	case kCIVTT_HlsII: return family == kCICT_HlsCXP && PeekFPGAidMaster() > 1;
	case kCIVTT_Orv: return family == kCICT_OrvCL;
	case kCIVTT_OrvBase: return type == 9 || type == 10;
	case kCIVTT_Orv1xE: return type == 6;
	case kCIVTT_Orv2xE: return type == 7;
	case kCIVTT_Orv1xB: return type == 8;
	case kCIVTT_Orv2xB: return type == 9;
	case kCIVTT_Orv4xB: return type == 10;
	case kCIVTT_OrvII: return family == kCICT_OrvCL && PeekFPGAidMaster() > 1;
	case kCIVTT_Ulo: return family == kCICT_UloCXP;
	case kCIVTT_UloCXP1: return type == 11;
	case kCIVTT_UloII: return family == kCICT_UloCXP && PeekFPGAidMaster() > 1;
	case kCIVTT_Rwn: return family == kCICT_RwnCXP;
	case kCIVTT_RwnCXP1: return type == 12;
	case kCIVTT_RwnCXP2: return type == 15 || type == 17;
	case kCIVTT_RwnCXP4: return type == 16 || type == 18;
	case kCIVTT_HasSerialPort: return family == kCICT_PilarDIF || family == kCICT_Tessel || family == kCICT_OrvCL;
	case kCIVTT_Synthetic: return DataIsSynthetic() != 0;
	// The family test stops other boards before any link access is tried.
	case kCIVTT_CXPlinkPowerUp: return cxp && WithNakedIO(opt, [&] { return CXPisPowerUp(opt); }) != 0;
	case kCIVTT_CXPlinkAlive: return cxp && WithNakedIO(opt, [&] { return CXPisLinkAlive(opt); }) != 0;
	case kCIVTT_CLclockDetected: return TraitTrue(kCIVTT_CL, 0) && CLclockDetected() != 0;
	case kCIVTT_CameraReady:
		// The clock is asked first. The link test follows when there is none, and is itself false
		// on a board outside the CoaXPress families.
		return TraitTrue(kCIVTT_CLclockDetected, 0) || TraitTrue(kCIVTT_CXPlinkAlive, kCiCXPuseMasterLink);
	default: return false;
	}
}

// Finds out whether a field really stores values by writing two patterns and reading each back.
// One match is enough. The field holds the patterns until the end, so the board should not depend
// on it during the test.
int cZTVFG::VFGtestField(const char *fieldName, unsigned a, unsigned b)
{
	const int index = FieldNdxFromStr(fieldName);
	if (index < 0)
		return 0;
	const tCIU32 field = tCIU32(index);
	tCIU32 kept = 0;
	// Without the field's value there is nothing to put back: leave the board alone.
	if (FieldPeek(field, &kept) != 0)
		return 0;
	auto writeAndRead = [&](tCIU32 value) {
		// Starts as the complement of the value, so a read that leaves it untouched cannot pass
		// for a match.
		tCIU32 back = ~value;
		FieldPoke(field, value);
		return FieldPeek(field, &back) == 0 && back == value;
	};
	const bool first = writeAndRead(a);
	// Kept in its own variable so the second pattern is written whatever the first one gave.
	const bool second = writeAndRead(b);
	// Puts back the value read at the start, on success and failure alike.
	FieldPoke(field, kept);
	return (first || second) ? 1 : 0;
}
