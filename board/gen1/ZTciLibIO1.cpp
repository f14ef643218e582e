// The first-generation I/O feature: outputs, camera-control lines, inputs, trigger and encoder
// configuration, the software trigger, and outputs held low around a CTAB load.
#include "board/gen1/ZTciLibIO1.h"

#include <cstring>

namespace
{

// Turns each I/O request into masked writes or reads of the board's CON registers. The public
// setters and getters call SetGSD(1) first and stop if it fails; DoOutputsLO and DoRestoreOutputs
// go straight to the registers. Trigger settings pass through one field table in both directions,
// so what TrigConfigure writes is what TrigConfigGet decodes. The hold-low and restore steps
// likewise share one register table, and the restore takes its values from the camera file, not
// from what the registers held before.
constexpr tCIU32 kCON1 = 1, kCON2 = 2, kCON3 = 3, kCON4 = 4, kCON5 = 5, kCON6 = 6, kCON8 = 8;
constexpr tCIU32 kOutputs = 7, kSources = 8;
constexpr unsigned kGPOUTshift = 10; // GPOUT0 in CON4

// What the outputs are while held low, and the bits a restore takes from the camera file.
struct tOutputRegister {
	tCIU32 reg;
	const char *item; // the camera file's {mask, value} item
	tCIU32 mask;
	tCIU32 low;
	const char *lowFailure, *restoreFailure;
};
// CON2's low value puts 6 in each of the four 3-bit line fields from bit 16. The CON4 mask covers
// the seven output levels in bits 10-16, and the CON8 mask the seven 3-bit source fields in bits
// 0-20.
constexpr tOutputRegister kOutputRegisters[] = {
    {kCON2, "CON2", 0x0FFF0000, 0x0DB60000, "clear CCn failed", "restore CCn failed"},
    {kCON4, "CON4", 0x0001FC00, 0, "clear GPOUTn failed", "restore GPOUTn failed"},
    {kCON8, "CON8", 0x001FFFFF, 0, "clear GPOUTnCON failed", "restore GPOUTn_CON failed"},
};

// The width must stay below 32, or the shift is undefined. For example, bits(0x1400, 10, 7) gives
// 5.
tCIU32 bits(tCIU32 word, unsigned low, unsigned width)
{
	return (word >> low) & ((1u << width) - 1);
}

// The trigger word (its vCfg view) and the encoder word (its hCfg view), field by field on the
// board fields they set.
struct tTriggerWords {
	tCItrigConfig trigger, encoder;
};
struct tTriggerField {
	tCIU32 reg;
	unsigned board; // lowest bit in the register
	unsigned width;
	tCIU32 (*get)(const tTriggerWords &);
	void (*set)(tTriggerWords &, tCIU32);
};
// The lambdas capture nothing, so they convert to plain function pointers and the table can be
// constexpr.
#define ZT_TRIGGER_FIELD(word, view, field, reg, board, width)                                     \
	{                                                                                          \
		reg, board, width, [](const tTriggerWords &w) { return tCIU32(w.word.view.field); }, \
		    [](tTriggerWords &w, tCIU32 v) { w.word.view.field = v; }                      \
	}
// A new row takes part in both setting and reading back, but its register must also be in the
// lists that TrigConfigure and TrigConfigGet loop over.
constexpr tTriggerField kTriggerFields[] = {
    ZT_TRIGGER_FIELD(trigger, vCfg, trigIntCfg, kCON1, 30, 2), // INT_TRIGCON
    ZT_TRIGGER_FIELD(encoder, hCfg, encDiv, kCON6, 18, 10),    // ENC_DIV_M
    ZT_TRIGGER_FIELD(trigger, vCfg, trigDelay, kCON5, 14, 10), // TRIGGER_DELAY
    ZT_TRIGGER_FIELD(trigger, vCfg, trigSel, kCON5, 0, 2),     // SEL_TRIG
    ZT_TRIGGER_FIELD(trigger, vCfg, trigPol, kCON5, 2, 1),     // TRIGPOL
    ZT_TRIGGER_FIELD(trigger, vCfg, trigEnable, kCON5, 30, 1), // EN_TRIGGER
    ZT_TRIGGER_FIELD(encoder, hCfg, encSel, kCON5, 4, 2),      // SELENC
    ZT_TRIGGER_FIELD(encoder, hCfg, encPol, kCON5, 6, 1),      // ENCPOL
    ZT_TRIGGER_FIELD(encoder, hCfg, encEnable, kCON5, 31, 1),  // EN_ENCODER
};
#undef ZT_TRIGGER_FIELD

// The value and mask of one register's trigger fields, taken from the two words.
void triggerBits(tCIU32 reg, const tTriggerWords &words, tCIU32 &value, tCIU32 &mask)
{
	value = mask = 0;
	for (const tTriggerField &f : kTriggerFields) {
		if (f.reg != reg)
			continue;
		// For CON5 the mask comes to 0xC0FFC077. Bits 3 and 7, which SWtrigEnc drives, stay out of
		// it, so configuring the trigger does not disturb them.
		value |= f.get(words) << f.board;
		mask |= ((1u << f.width) - 1) << f.board;
	}
}

// The fields of one register read back into the two words.
void fromRegister(tCIU32 reg, tCIU32 content, tTriggerWords &words)
{
	// Fields of other registers keep their contents, so successive calls build up one complete
	// pair of words.
	for (const tTriggerField &f : kTriggerFields)
		if (f.reg == reg)
			f.set(words, bits(content, f.board, f.width));
}

} // namespace

// cZTVFG is a virtual base: in a family object the family class constructs it and this initializer
// is skipped.
cZTVFGIO1::cZTVFGIO1(unsigned deviceIndex, unsigned openFlags) : cZTVFG(deviceIndex, openFlags)
{
	Report("cZTVFGIO1::cZTVFGIO1: entry for %d ndx (%p)", int(deviceIndex),
	       static_cast<void *>(this));
}

cZTVFGIO1::~cZTVFGIO1()
{
	Report("cvZTVFGIO1::~cZTVFGIO1: entry for %d ndx", mIndex);
}

tCIRC cZTVFGIO1::GPOUTCONset(tCIU32 output, tCIU32 source)
{
	if (source >= kSources || output >= kOutputs)
		return mLastStatus = kCIEinvalidArg;
	if (SetGSD(1) != kCIEnoErr)
		return mLastStatus;
	// Output 2 with source 5 writes 0x140 under mask 0x1C0, leaving the other outputs' sources
	// alone.
	return mLastStatus = RegPoke(kCON8, source << 3 * output, 7u << 3 * output);
}

tCIRC cZTVFGIO1::CCnCONset(tCIU32 line, tCIU32 source)
{
	// Lines count from 1, while outputs count from 0.
	if (source >= kSources || line < 1 || line > 4)
		return mLastStatus = kCIEinvalidArg;
	if (SetGSD(1) != kCIEnoErr)
		return mLastStatus;
	const unsigned shift = 16 + 3 * (line - 1);
	return mLastStatus = RegPoke(kCON2, source << shift, 7u << shift);
}

tCIRC cZTVFGIO1::GPOUTset(tCIU32 mask, tCIU32 levels)
{
	if (SetGSD(1) != kCIEnoErr)
		return mLastStatus;
	// Mask bits above the seven outputs are dropped, and levels outside the mask are ignored. Mask
	// 0x05 with levels 0x0F writes 0x1400 under mask 0x1400.
	const tCIU32 outputs = mask & ((1u << kOutputs) - 1);
	return mLastStatus =
	           RegPoke(kCON4, (levels & outputs) << kGPOUTshift, outputs << kGPOUTshift);
}

tCIRC cZTVFGIO1::GPOUTget(tCIU32 *levels)
{
	// A null pointer is refused without being recorded in mLastStatus.
	if (!levels)
		return kCIEnullArg;
	if (SetGSD(1) != kCIEnoErr)
		return mLastStatus;
	*levels = 0;
	tCIU32 con4 = 0;
	if ((mLastStatus = RegPeek(kCON4, &con4)) != kCIEnoErr)
		return mLastStatus;
	*levels = bits(con4, kGPOUTshift, kOutputs);
	return mLastStatus = kCIEnoErr;
}

// Packs the inputs into one word: bits 0-4 from CON3 bits 25-29, bits 5-10 from CON5 bits 8-13,
// bit 11 from CON5 bit 26, and bits 12 and 13 from CON5 bits 3 and 7. If a read fails, the word
// keeps what was gathered before it.
tCIRC cZTVFGIO1::GPINget(tCIU32 *states)
{
	if (!states)
		return kCIEnullArg;
	if (SetGSD(1) != kCIEnoErr)
		return mLastStatus;
	*states = 0;
	tCIU32 con = 0;
	if ((mLastStatus = RegPeek(kCON3, &con)) != kCIEnoErr) {
		Error("cZTVFGIO1::GPINget(ERR:): get GPIN failed");
		return mLastStatus;
	}
	*states |= bits(con, 25, 5);
	if ((mLastStatus = RegPeek(kCON5, &con)) != kCIEnoErr) {
		Error("cZTVFGIO1::GPINget(ERR:): get TRIG failed");
		return mLastStatus;
	}
	*states |= bits(con, 8, 6) << 5 | bits(con, 26, 1) << 11;
	// This is a second read of CON5, so bits 12 and 13 may show a later moment than bits 5-11.
	if ((mLastStatus = RegPeek(kCON5, &con)) != kCIEnoErr) {
		Error("cZTVFGIO1::GPINget(ERR:): get SW_TRIG failed");
		return mLastStatus;
	}
	*states |= bits(con, 3, 1) << 12 | bits(con, 7, 1) << 13;
	return mLastStatus = kCIEnoErr;
}

// CON5 goes last because it holds both enable bits; the divider and internal trigger fields are
// written before them. A failed write leaves the earlier registers changed.
tCIRC cZTVFGIO1::TrigConfigure(tCItrigConfig trigger, tCItrigConfig encoder)
{
	if (SetGSD(1) != kCIEnoErr)
		return mLastStatus;
	// Bits of the words outside the fields are not used.
	for (tCIU32 reg : {kCON1, kCON6, kCON5}) {
		tCIU32 value, mask;
		triggerBits(reg, tTriggerWords{trigger, encoder}, value, mask);
		if ((mLastStatus = RegPoke(reg, value, mask)) != kCIEnoErr)
			return mLastStatus;
	}
	return mLastStatus;
}

tCIRC cZTVFGIO1::TrigConfigGet(tCItrigConfig *trigger, tCItrigConfig *encoder, tCIU32 *mode)
{
	if (!trigger || !encoder || !mode)
		return kCIEnullArg;
	if (SetGSD(1) != kCIEnoErr)
		return mLastStatus;
	Report("cZTVFGIO1::TrigConfigGet: begin");
	trigger->allBits = encoder->allBits = 0;
	tTriggerWords words{};
	for (tCIU32 reg : {kCON1, kCON5, kCON6}) {
		tCIU32 content = 0;
		if ((mLastStatus = RegPeek(reg, &content)) != kCIEnoErr)
			return mLastStatus;
		// The caller's words are updated after each register, so a later failure leaves the fields
		// decoded so far.
		fromRegister(reg, content, words);
		*trigger = words.trigger;
		*encoder = words.encoder;
	}
	if ((mLastStatus = TrigModeGet(mode)) != kCIEnoErr) {
		Error("cZTVFGIO1::TrigConfigGet(ERR:): TrigModeGet failed");
		return mLastStatus;
	}
	Report("cZTVFGIO1::TrigConfigGet: out w/'%s'", ErrStr(mLastStatus));
	return mLastStatus;
}

// For either argument, 0 clears the bit, 1 sets it and a larger value leaves it as it is. Trigger
// 1 with encoder 2 writes 0x08 under mask 0x08.
tCIRC cZTVFGIO1::SWtrigEnc(tCIU32 trigger, tCIU32 encoder)
{
	if (SetGSD(1) != kCIEnoErr)
		return mLastStatus;
	constexpr tCIU32 kSWtrig = 1u << 3, kSWenc = 1u << 7;
	tCIU32 value = 0, mask = 0;
	if (trigger <= 1) {
		mask |= kSWtrig;
		value |= trigger ? kSWtrig : 0;
	}
	if (encoder <= 1) {
		mask |= kSWenc;
		value |= encoder ? kSWenc : 0;
	}
	return mLastStatus = RegPoke(kCON5, value, mask);
}

tCIRC cZTVFGIO1::DoOutputsLO()
{
	// Stops at the first failure; registers already written stay low.
	for (const tOutputRegister &r : kOutputRegisters)
		if ((mLastStatus = RegPoke(r.reg, r.low, r.mask)) != kCIEnoErr) {
			Error("cZTVFGIO1::DoOutputsLO(ERR:): %s", r.lowFailure);
			return mLastStatus;
		}
	return mLastStatus;
}

tCIRC cZTVFGIO1::DoRestoreOutputs()
{
	tCItypedData *camera = nullptr;
	if ((mLastStatus = VFGinquire2(nullptr, nullptr, nullptr, &camera, nullptr, nullptr,
	                               nullptr, nullptr, nullptr, nullptr)) != kCIEnoErr)
		return mLastStatus;
	// Without a camera file there is nothing to restore from, so the outputs stay as they are and
	// the call succeeds.
	if (!camera)
		return mLastStatus = kCIEnoErr;
	// The camera file's own mask is not used: only the output bits go back.
	for (const tOutputRegister &r : kOutputRegisters) {
		const tCItdpEntry *item = FindInTDP(camera, r.item);
		if (!item || item->type != kCItdpU32pair || !item->value) {
			Error("cZTVFGIO1::DoRestoreOutput(ERR:): cannot find '%s'", r.item);
			return mLastStatus = kCIEfailureErr;
		}
		tCIU32 value = 0;
		// The pair is mask first, value second, hence the 4-byte step; memcpy makes no demand on
		// alignment.
		std::memcpy(&value, static_cast<const char *>(item->value) + 4, sizeof value);
		if ((mLastStatus = RegPoke(r.reg, value, r.mask)) != kCIEnoErr) {
			Error("cZTVFGIO1::DoRestoreOutputs(ERR:): %s", r.restoreFailure);
			return mLastStatus;
		}
	}
	Report("cZTVFGIO1::DoRestoreOutputs: done");
	return mLastStatus = kCIEnoErr;
}
