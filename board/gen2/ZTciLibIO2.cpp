// Second-generation input and output: camera-control routing, triggers, encoders, inputs, quiet
// outputs.
#include "board/gen2/ZTciLibIO2.h"

namespace
{

// Routing, trigger and encoder settings are packed into registers 60 to 64, and this code
// translates between them and the caller's arguments. Several settings share a register, so the
// setters write under a mask that covers only their own bits. Nothing is kept in the object:
// GPINget and TrigConfigGet read the registers afresh. DoOutputsLO is the exception to the masks,
// clearing whole registers.
constexpr tCIU32 kAllBits = 0xFFFFFFFFu;
constexpr tCIU32 kSoftwareReg = 60; // SW_TRIG 29, SW_ENCA 30, SW_ENCB 31
constexpr tCIU32 kCXPinputReg = 61; // RD_CXP_TRIG_OUT 23
constexpr tCIU32 kInputReg = 62;    // the RD_ inputs and the enables
constexpr tCIU32 kSelectReg = 63;   // SEL_TRIG, SEL_ENCA, SEL_ENCB, SEL_CC1, SEL_CC2
constexpr tCIU32 kPolarityReg = 64; // SEL_CC3, SEL_CC4 and the polarities
constexpr tCIU32 kMaxSource = 10;

// Where each camera-control output takes its source code.
struct tCCfield {
	tCIU32 reg;
	tCIU32 shift;
	tCIU32 mask;
};
// Indexed by camera control number minus one. Each mask is four bits wide and starts at the shift
// beside it.
constexpr tCCfield kCCfields[] = {
    {kSelectReg, 18, 0x003C0000u},
    {kSelectReg, 22, 0x03C00000u},
    {kPolarityReg, 0, 0x0000000Fu},
    {kPolarityReg, 4, 0x000000F0u},
};

// The GPINget word: its bit and the CON62 bit it reports.
struct tInputBit {
	tCIU32 result;
	tCIU32 source;
};
// Result bits 11, 14 and 15 have no source and stay 0; bit 21 is filled from register 61 instead.
constexpr tInputBit kInputBits[] = {
    {0, 10}, {1, 9},  {2, 11}, {3, 12}, {4, 3},   {5, 1},   {6, 0},   {7, 2},   {8, 6},
    {9, 5},  {10, 7}, {12, 4}, {13, 8}, {16, 13}, {17, 24}, {18, 31}, {19, 30}, {20, 29},
};
constexpr tCIU32 kCXPtrigOutSource = 23, kCXPtrigOutResult = 21;

// Registers 60 to 90 are cleared except these ranges (first register high, last low).
constexpr tCIU32 kExcluded[] = {(73u << 16) | 79u, (83u << 16) | 87u};
constexpr tCIU32 kFirstOutputReg = 60, kLastOutputReg = 90;
const char *const sZlist[] = {"TRIG_FILTER", "ENCA_FILTER", "ENCB_FILTER", "USE_SYNTHETIC_FRAME",
                              nullptr};

bool excluded(tCIU32 reg)
{
	// Both ends count as excluded: 73 and 79 are skipped, 80 is written.
	for (tCIU32 range : kExcluded)
		if (reg >= (range >> 16) && reg <= (range & 0xFFFF))
			return true;
	return false;
}

tCIU32 bit(tCIU32 word, tCIU32 position)
{
	return (word >> position) & 1u;
}

} // namespace

cZTVFGIO2::cZTVFGIO2(unsigned index, unsigned openFlags) : cZTVFG(index, openFlags)
{
	Report("cZTVFGIO2::cZTVFGIO2: entry for %d ndx (%p)", int(index),
	       static_cast<void *>(this));
}

cZTVFGIO2::~cZTVFGIO2()
{
	Report("cvZTVFGIO2::~cZTVFGIO2: entry for %d ndx", mIndex);
}

tCIRC cZTVFGIO2::GPOUTCONset(tCIU32, tCIU32)
{
	return kCIEnotSupported;
}

tCIRC cZTVFGIO2::GPOUTset(tCIU32, tCIU32)
{
	return kCIEnotSupported;
}

tCIRC cZTVFGIO2::GPOUTget(tCIU32 *)
{
	return kCIEnotSupported;
}

tCIRC cZTVFGIO2::CCnCONset(tCIU32 cc, tCIU32 source)
{
	// The range check has to come before the table lookup, because cc - 1 would wrap for 0.
	if (source > kMaxSource || cc < 1 || cc > 4)
		return kCIEinvalidArg;
	const tCCfield &f = kCCfields[cc - 1];
	// Control 2 with source 5 writes 0x01400000 under mask 0x03C00000, so the other selections in
	// register 63 keep their values.
	if (tCIRC rc = RegPoke(f.reg, (source & 0xF) << f.shift, f.mask)) {
		Error("cZTVFGIO2::CCnCONset(ERR:): set %d failed", int(f.reg));
		return rc;
	}
	return kCIEnoErr;
}

tCIRC cZTVFGIO2::SWtrigEnc(tCIU32 trig, tCIU32 enc)
{
	// Only the lines asked for change: 0 clears, 1 sets, anything else leaves a line alone.
	tCIU32 value = 0, mask = 0;
	auto line = [&](tCIU32 level, tCIU32 position) {
		if (level > 1)
			return;
		mask |= 1u << position;
		value |= level << position;
	};
	line(trig, 29);
	// The encoder argument holds two levels of two bits, A in the low pair and B in the next. With
	// 0x9, A is 1 and is set, while B is 2 and is left alone.
	line(enc & 3, 30);
	line((enc & 0xC) >> 2, 31);
	// One masked write changes all the requested lines together.
	if (tCIRC rc = RegPoke(kSoftwareReg, value, mask)) {
		Error("cZTVFGIO2::AqSWtrigEnc(ERR:): set %d failed", int(kSoftwareReg));
		return rc;
	}
	return kCIEnoErr;
}

tCIRC cZTVFGIO2::GPINget(tCIU32 *inputs)
{
	if (!inputs)
		return kCIEnullArg;
	*inputs = 0;
	tCIU32 word = 0;
	if (tCIRC rc = RegPeek(kCXPinputReg, &word)) {
		Report("cZTVFGIO2::GPINget: cannot read CON61 (%s)", ErrStr(rc));
		return rc;
	}
	*inputs |= bit(word, kCXPtrigOutSource) << kCXPtrigOutResult;
	// If this second read fails, the result may already hold bit 21, so it is meaningful only on
	// kCIEnoErr.
	if (tCIRC rc = RegPeek(kInputReg, &word)) {
		Report("cZTVFGIO2::GPINget: cannot read CON62 (%s)", ErrStr(rc));
		return rc;
	}
	for (const tInputBit &b : kInputBits)
		*inputs |= bit(word, b.source) << b.result;
	return kCIEnoErr;
}

tCIRC cZTVFGIO2::TrigConfigure(tCItrigConfig trig, tCItrigConfig enc)
{
	const auto &t = trig.vCfgCXP;
	const auto &e = enc.hCfgCXP;
	// Each mask covers exactly the fields packed beside it, which spares the camera-control
	// sources in registers 63 and 64. Trigger source 2, encoder A source 3 and encoder B source 1
	// pack to 0x10C2.
	const struct {
		tCIU32 reg, value, mask;
	} writes[] = {
	    {kInputReg, tCIU32(t.trigEnable) << 25 | tCIU32(e.encEnA) << 26 | tCIU32(e.encEnB) << 27,
	     0x0E000000u},
	    {kSelectReg, tCIU32(t.trigSel) | tCIU32(e.encSelA) << 6 | tCIU32(e.encSelB) << 12,
	     0x0003FFFFu},
	    {kPolarityReg, tCIU32(t.trigPol) << 13 | tCIU32(e.encPolA) << 14 | tCIU32(e.encPolB) << 15,
	     0x0000E000u},
	};
	for (const auto &w : writes) {
		// A failure stops here, with the registers before it already changed.
		if (tCIRC rc = RegPoke(w.reg, w.value, w.mask)) {
			Error("cZTVFGIO2::TrigConfigure(ERR:): set %d failed", int(w.reg));
			return rc;
		}
	}
	return kCIEnoErr;
}

tCIRC cZTVFGIO2::TrigConfigGet(tCItrigConfig *trig, tCItrigConfig *enc, tCIU32 *mode)
{
	if (!trig || !enc || !mode)
		return kCIEnullArg;
	if (tCIRC rc = SetGSD(1))
		return rc;
	Report("cZTVFGIO2::TrigConfigGet: begin");
	// Clearing both words first makes every field that is not read back come out as 0.
	trig->allBits = 0;
	enc->allBits = 0;
	tCIU32 words[3] = {};
	// The order must match the unpacking of words[0] to words[2] below.
	const tCIU32 regs[3] = {kInputReg, kSelectReg, kPolarityReg};
	for (int i = 0; i < 3; ++i) {
		if (tCIRC rc = RegPeek(regs[i], &words[i])) {
			Error("cZTVFGIO2::TrigConfigGet(ERR:): get %d failed", int(regs[i]));
			return rc;
		}
	}
	const tCIU32 enables = words[0], selects = words[1], polarities = words[2];
	// The trigger delay is neither written nor read back.
	trig->vCfgCXP.trigSel = selects & 0x3F;
	trig->vCfgCXP.trigPol = bit(polarities, 13);
	trig->vCfgCXP.trigEnable = bit(enables, 25);
	enc->hCfgCXP.encSelA = (selects >> 6) & 0x3F;
	enc->hCfgCXP.encPolA = bit(polarities, 14);
	enc->hCfgCXP.encEnA = bit(enables, 26);
	enc->hCfgCXP.encSelB = (selects >> 12) & 0x3F;
	enc->hCfgCXP.encPolB = bit(polarities, 15);
	enc->hCfgCXP.encEnB = bit(enables, 27);
	// The mode is fetched last, so on failure the trigger and encoder words are already filled in.
	if (tCIRC rc = TrigModeGet(mode)) {
		Error("cZTVFGIO2::TrigConfigGet(ERR:): TrigModeGet failed");
		return rc;
	}
	Report("cZTVFGIO2::TrigConfigGet: out w/'%s'", ErrStr(mLastStatus));
	return kCIEnoErr;
}

tCIRC cZTVFGIO2::DoOutputsLO()
{
	int registers = 0, fields = 0;
	for (tCIU32 reg = kFirstOutputReg; reg <= kLastOutputReg; ++reg) {
		if (excluded(reg))
			continue;
		// A refused register is logged and the loop goes on, so that one failure does not leave
		// the later outputs active.
		if (RegPoke(reg, 0, kAllBits) != kCIEnoErr)
			Error("cZTVFGIO2::DoOutputsLO(ERR:): %d not valid reg", int(reg));
		++registers;
	}
	// These fields are cleared by name because the loop above does not reach them: the Orvik
	// table, for one, has them in registers 583 and 1001 to 1003.
	for (const char *const *name = sZlist; *name; ++name) {
		const int index = FieldNdxFromStr(*name);
		if (index < 0) {
			Error("cZTVFGIO2::DoOutputsLO(ERR:): '%s' not recognized", *name);
			continue;
		}
		if (FieldPoke(tCIU32(index), 0) != kCIEnoErr)
			Error("cZTVFGIO2::DoOutputsLO(ERR:): '%s'/%d ndx recognized", *name, index);
		++fields;
	}
	Report("cZTVFGIO2::DoOutputsLO: zeroed %d from 60 and %d others", registers, fields);
	return kCIEnoErr;
}

tCIRC cZTVFGIO2::DoRestoreOutputs()
{
	// DoOutputsLO saves no earlier values, so there is nothing to put back.
	return kCIEnoErr;
}
