// Trigger modes (how the Y and Z acquisition windows open and close) and the two timing
// sequencers of the second-generation engine.
#include "board/gen2/ZTciLibDMAQ2.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{

constexpr tCIU32 kYwinCon = 592, kZwinCon = 588;
constexpr tCIU32 kModeFreeRun = 1, kModeOneShot = 4, kModeStartStop = 5, kModeBothEdges = 6;
// What TrigModeGet reports when the window registers match none of the modes above.
constexpr tCIU32 kNoMode = 0xFFFFFFFFu;

// Nibbles of a window register.
constexpr tCIU32 kCloseTrigFunc = 0, kClose = 8, kOpenTrigFunc = 12, kOpen = 20;
tCIU32 nibble(tCIU32 word, tCIU32 shift)
{
	return (word >> shift) & 0xF;
}

// Words are reached in two steps: the slot number goes into the `index` register, then the `word`
// register is read or written for that slot.
struct tSequencer {
	const char *label;
	tCIU32 control, index, word;
};
// The position in this table is the `ts` argument: 0 for TSmain, 1 for TSaux.
constexpr tSequencer kSequencers[] = {{"TSmain", 604, 606, 607}, {"TSaux", 608, 610, 611}};

constexpr tCIU32 kSegmentBytes = sizeof(tCITSentry);
constexpr tCIU32 kMaxWords = 255; // indices 0 to 254; 255 is never written
// The count field is 10 bits wide, so one word holds at most 1023 counts.
constexpr tCIU32 kCountBits = 0x3FF;
constexpr tCIU32 kEndOfSequence = 0x80000000u;

// Resolution r counts kStepsPer[r] steps of the finest resolution, 0.0001 ms (100 ns).
constexpr double kStepsPerMs = 10000.0;
// One count therefore lasts 100 ns, 100 us, 100 ms or 100 s. Each step up is a factor of 1000, so
// the counts of the three lower resolutions stay at 999 or less and fit their field.
constexpr uint64_t kStepsPer[] = {1, 1000, 1000000, 1000000000};
const char *const kUnitNames[] = {"ns", "us", "ms", "sec"};

// A period split into counts of resolution 3, 2, 1 and 0, as the truncation of each in turn
// gives them: the whole steps of the period, split.
struct tCounts {
	tCIU32 count[4]; // by resolution
	bool fits;       // no count of resolution 3 above the field's 10 bits
};
// For 250.05 ms there are 2500500 steps: 0 of resolution 3, 2 of resolution 2, 500 of resolution 1
// and 500 of resolution 0.
tCounts splitPeriod(double p)
{
	tCounts c{};
	// Steps as a double are only near the integer they stand for (0.0003 ms is
	// 2.9999999999999996 steps): one within a millionth of a step, or the double's own error,
	// below an integer counts as that integer.
	const double steps = p * kStepsPerMs;
	// The fixed margin rules up to 1e9 steps; beyond that the relative one is larger.
	const double whole = std::floor(steps + std::max(1e-6, steps * 1e-15));
	// The limit is 1024 counts of 100 s, or 102400 s. NaN and infinity fail the comparison too, so
	// they never reach the integer conversion below.
	c.fits = whole < double((kCountBits + 1) * kStepsPer[3]);
	// A period under one step fits but has all counts zero, so it will need no word.
	if (!c.fits || !(whole >= 1))
		return c;
	uint64_t left = uint64_t(whole);
	for (int r = 3; r >= 0; --r) {
		c.count[r] = tCIU32(left / kStepsPer[r]);
		left %= kStepsPer[r];
	}
	return c;
}

} // namespace

// An unknown name gives a negative index, which is turned into kCIErangeErr before it could be
// used as a field number.
tCIRC cZTVFGDMAQ2::PokeNamed(const char *name, tCIU32 value)
{
	const int index = FieldNdxFromStr(name);
	const tCIRC rc = index < 0 ? kCIErangeErr : FieldPoke(tCIU32(index), value);
	if (rc != kCIEnoErr)
		Error("cZTVFGDMAQ2::FPS(ERR:): cannot get '%s'", name);
	return rc;
}

// Puts both windows into free run first and then adds what the mode needs, so nothing of the
// previous mode remains. An invalid mode is refused only after that reset, which leaves free run
// set.
tCIRC cZTVFGDMAQ2::TrigModeSet(tCIU32 mode)
{
	if (tCIRC rc = SetGSD(1))
		return rc;
	// Free run first: the close function 1, nothing opened or closed by a trigger.
	if (tCIRC rc = RegPoke(kYwinCon, 1, 0x00F0FF0Fu)) {
		Error("cZTVFGDMAQ2::TrigModeSet(ERR:): cannot set Y defaults");
		return rc;
	}
	// This mask leaves out the close nibble at bit 8, which the Y mask covers.
	if (tCIRC rc = RegPoke(kZwinCon, 1, 0x00F0F00Fu)) {
		Error("cZTVFGDMAQ2::TrigModeSet(ERR:): cannot set Z defaults");
		return rc;
	}
	switch (mode) {
	case kModeFreeRun:
		break;
	case kModeOneShot:
		// Line-scan cameras open the Y window on the trigger, others the Z window; TrigModeGet
		// makes the same distinction.
		PokeNamed(mCamLineScan ? "Y_OPEN" : "Z_OPEN", 1);
		break;
	case kModeStartStop:
		PokeNamed("Y_OPEN", 1);
		PokeNamed("Y_CLOSE", 1);
		break;
	case kModeBothEdges:
		PokeNamed("Y_OPEN", 1);
		PokeNamed("Y_CLOSE", 1);
		// Function 2 for both opening and closing is what tells this mode from start/stop; it
		// replaces the close function 1 of the defaults.
		PokeNamed("Y_OPEN_TRIG_FUNC", 2);
		PokeNamed("Y_CLOSE_TRIG_FUNC", 2);
		break;
	default:
		Report("cZTVFGDMAQ2::TrigModeSet: %d is invalid", int(mode));
		return kCIEinvalidArg;
	}
	return kCIEnoErr;
}

// Works the mode out from the two window registers. The order of the tests matters: both edges
// comes first because its close function 2 would fail the next test, and start/stop precedes one
// shot because an open Y window alone means one shot on line scan.
tCIRC cZTVFGDMAQ2::TrigModeGet(tCIU32 *mode)
{
	if (!mode)
		return kCIEnullArg;
	tCIU32 y = 0, z = 0;
	if (tCIRC rc = RegPeek(kYwinCon, &y)) {
		Error("cZTVFGDMAQ2::TrigModeGet(ERR:): cannot get Y info");
		return rc;
	}
	if (tCIRC rc = RegPeek(kZwinCon, &z)) {
		Error("cZTVFGDMAQ2::TrigModeGet(ERR:): cannot get Z info");
		return rc;
	}
	// A Y word of 0x00100101 has open, close and close function all 1; with a Z close function of
	// 1 it reads as start/stop.
	const bool yOpen = nibble(y, kOpen) == 1, yClose = nibble(y, kClose) == 1;
	if (nibble(y, kOpenTrigFunc) == 2 && nibble(y, kCloseTrigFunc) == 2 && yClose && yOpen)
		*mode = kModeBothEdges;
	else if (nibble(y, kCloseTrigFunc) != 1 || nibble(z, kCloseTrigFunc) != 1)
		*mode = kNoMode;
	else if (yClose && yOpen)
		*mode = kModeStartStop;
	else if ((!mCamLineScan && nibble(z, kOpen) == 1) || (mCamLineScan && yOpen))
		*mode = kModeOneShot;
	else
		*mode = kModeFreeRun;
	return kCIEnoErr;
}

// Goes through the entries twice: once to check and count words, once to write them. Each segment
// takes one word per non-zero count, up to four, all with the same output states.
tCIRC cZTVFGDMAQ2::TSsequenceSet(tCIU32 ts, tCIU32 sizeBytes, tCITSentry *entries,
                                 tCIU32 ct0Default, tCIU32 ct1Default, tCIU32 ct2Default,
                                 tCIU32 ct3Default, tCIU32 trigSel)
{
	if (ts >= std::size(kSequencers)) {
		Report("cZTVFGDMAQ2::TSsequenceSet: unknown TS ndx %d", int(ts));
		return kCIEinvalidArg;
	}
	const tSequencer &seq = kSequencers[ts];
	if (!entries) {
		Report("cZTVFGDMAQ2::TSsequenceSet: null TS array");
		return kCIEnullArg;
	}
	// Bytes beyond the last whole entry are ignored.
	const tCIU32 n = sizeBytes / kSegmentBytes;
	if (n == 0) {
		Report("cZTVFGDMAQ2::TSsequenceSet: %d size gives 0 seg cnt", int(sizeBytes));
		return kCIErangeErr;
	}
	if (n > kMaxWords) {
		Report("cZTVFGDMAQ2::TSsequenceSet: %d size gives %d seg cnt > %d max",
		       int(sizeBytes), int(n), int(kMaxWords));
		return kCIErangeErr;
	}
	// The whole program is checked before the sequencer is touched: a refused one leaves
	// the running program as it was.
	tCIU32 total = 0;
	for (tCIU32 i = 0; i < n; ++i) {
		const double p = entries[i].period;
		// Written as a negation so that NaN is refused along with negative periods.
		if (!(p >= 0)) {
			Report("cZTVFGDMAQ2::TSsequenceSet: %s %d seg has %f ms period", seq.label,
			       int(i), p);
			return kCIErangeErr;
		}
		const tCounts c = splitPeriod(p);
		if (!c.fits) {
			Report("cZTVFGDMAQ2::TSsequenceSet: %s %d seg of %f ms is too long",
			       seq.label, int(i), p);
			return kCIErangeErr;
		}
		// Counts words, not segments: a segment of 250.05 ms takes three. The write loop skips the
		// same zero counts, so it cannot run past the last slot.
		for (int r = 3; r >= 0; --r)
			if (c.count[r] && ++total > kMaxWords) {
				Report("cZTVFGDMAQ2::TSsequenceSet: %s %d seg/%s/%d ndx exceeds %d",
				       seq.label, int(i), kUnitNames[r], int(total), int(kMaxWords));
				return kCIErangeErr;
			}
	}
	// Every period was shorter than one step, so there would be no word to carry the end mark.
	if (total == 0) {
		Report("cZTVFGDMAQ2::TSsequenceSet: %s %d seg give no word", seq.label, int(n));
		return kCIErangeErr;
	}

	// The low three control bits hold 4 while the words are rewritten and go to 1 once the program
	// is complete.
	RegPoke(seq.control, 4, 0x7);
	// Output defaults sit in bits 4 to 7 and the trigger selection in bits 28 to 31: ct0 and ct2
	// on with selection 3 give 0x30000050.
	const tCIU32 defaults = (ct0Default & 1) << 4 | (ct1Default & 1) << 5 |
	                        (ct2Default & 1) << 6 | (ct3Default & 1) << 7 | (trigSel & 0xF) << 28;
	RegPoke(seq.control, defaults, 0xF00000F0u);
	tCIU32 w = 0;
	for (tCIU32 i = 0; i < n; ++i) {
		const tCITSentry &e = entries[i];
		tCIU32 word = (e.ct0state & 1) << 12 | (e.ct1state & 1) << 13 | (e.ct2state & 1) << 14 |
		              (e.ct3state & 1) << 15 | (e.waitForTrig & 7) << 27;
		const tCounts c = splitPeriod(e.period);
		for (int r = 3; r >= 0; --r) {
			if (!c.count[r])
				continue;
			// After the loops the index register still selects the last slot written, which the
			// end mark below relies on.
			RegPoke(seq.index, w, 0xFF);
			// Raised before it goes into the low byte, so each word names the slot after its own.
			// A first segment of 1.5 ms with only ct0 on and no wait is 15 counts of resolution 1:
			// 0x001E1401.
			++w;
			word = (word & ~(0x3FFu << 17 | 0x3u << 10 | 0xFFu | kEndOfSequence)) |
			       (c.count[r] & kCountBits) << 17 | tCIU32(r) << 10 | (w & 0xFF);
			RegPoke(seq.word, word, 0xFFFFFFFFu);
			word &= ~(0x7u << 27); // only a segment's first word waits
		}
		Report("%s %d ndx, %f ms, %d/%d/%d/%d CTs, %d trg", seq.label, int(w), e.period,
		       int(e.ct0state), int(e.ct1state), int(e.ct2state), int(e.ct3state),
		       int(e.waitForTrig));
	}
	// The last word written ends the program and points back to the first.
	RegPoke(seq.word, kEndOfSequence, 0x800000FFu);
	RegPoke(seq.control, 0, 0x00FF0000u);
	DoDelay(20000);
	RegPoke(seq.control, 1, 0x7);
	Report("%s running", seq.label);
	return kCIEnoErr;
}

// Reads slots from 0 up to the end mark and joins words back into segments. With null `entries` it
// only measures: `*sizeInOut` receives the bytes needed. The default and trigger pointers may each
// be null.
tCIRC cZTVFGDMAQ2::TSsequenceGet(tCIU32 ts, tCIU32 *sizeInOut, tCITSentry *entries,
                                 tCIU32 *ct0Default, tCIU32 *ct1Default, tCIU32 *ct2Default,
                                 tCIU32 *ct3Default, tCIU32 *trigSel)
{
	if (ts >= std::size(kSequencers)) {
		Report("cZTVFGDMAQ2::TSsequenceGet: unknown TS ndx %d", int(ts));
		return kCIEinvalidArg;
	}
	const tSequencer &seq = kSequencers[ts];
	tCIU32 capacity = 0;
	if (entries) {
		if (!sizeInOut) {
			Report("cZTVFGDMAQ2::TSsequenceGet: TS array requires TS array size");
			return kCIEnullArg;
		}
		capacity = *sizeInOut / kSegmentBytes;
	}
	tCIU32 control = 0;
	if (tCIRC rc = RegPeek(seq.control, &control)) {
		Report("cZTVFGDMAQ2::TSsequenceGet: %s no TS_CONTROL", seq.label);
		return rc;
	}
	tCIU32 *const defaults[] = {ct0Default, ct1Default, ct2Default, ct3Default};
	for (int k = 0; k < 4; ++k)
		if (defaults[k])
			*defaults[k] = (control >> (4 + k)) & 1;
	if (trigSel)
		*trigSel = control >> 28;

	tCITSentry current{};
	// Summed in whole steps and made milliseconds once: a period comes back as it was set.
	uint64_t steps = 0;
	tCIU32 segments = 0;
	// `segments` already counts the current one, hence the index of one less. Segments beyond the
	// capacity are counted but not stored, and the first call, with none open yet, does nothing.
	auto store = [&](const char *end) {
		current.period = double(steps) / kStepsPerMs;
		if (segments && segments <= capacity) {
			entries[segments - 1] = current;
			Report("%s %d seg, %f prd, %d/%d/%d/%d CTs, %d trig%s", seq.label,
			       int(segments - 1), current.period, int(current.ct0state),
			       int(current.ct1state), int(current.ct2state), int(current.ct3state),
			       int(current.waitForTrig), end);
		}
	};
	for (tCIU32 index = 0;;) {
		RegPoke(seq.index, index, 0xFF);
		++index;
		// Slot 254 is the last one read; a program without an end mark up to there is refused.
		if (index > kMaxWords) {
			Report("cZTVFGDMAQ2::TSsequenceGet: %s %d seg/%d ndx exceeds %d", seq.label,
			       int(segments), int(index), int(kMaxWords));
			return kCIErangeErr;
		}
		tCIU32 word = 0;
		if (tCIRC rc = RegPeek(seq.word, &word)) {
			Report("cZTVFGDMAQ2::TSsequenceGet: %s no TS_CONTROL", seq.label);
			return rc;
		}
		const tCIU32 ct[4] = {(word >> 12) & 1, (word >> 13) & 1, (word >> 14) & 1,
		                      (word >> 15) & 1};
		const tCIU32 condition = (word >> 27) & 7;
		// A wait of 0 does not start a segment, because only a segment's first word carries its
		// wait. Neighbours with equal outputs and no new wait are therefore joined: two such
		// segments of 1 ms come back as one of 2 ms.
		const bool changed = ct[0] != current.ct0state || ct[1] != current.ct1state ||
		                     ct[2] != current.ct2state || ct[3] != current.ct3state ||
		                     (condition != 0 && condition != current.waitForTrig);
		if (segments == 0 || changed) {
			store("");
			++segments;
			current = tCITSentry{0.0, ct[0], ct[1], ct[2], ct[3], condition};
			steps = 0;
		}
		// The word 0x001E1401 adds 15 x 1000 steps, which store turns back into 1.5 ms.
		steps += ((word >> 17) & kCountBits) * kStepsPer[(word >> 10) & 3];
		if (word & kEndOfSequence)
			break;
	}
	// The last segment has no following change to store it, so it is stored here.
	store(", END");
	// The full size is returned even when less was stored: with room for three of five segments,
	// the caller gets three entries and the size of five.
	if (sizeInOut)
		*sizeInOut = segments * kSegmentBytes;
	// Pointers the caller left out appear as -1 in the log.
	auto shown = [](const tCIU32 *p) { return p ? int(*p) : -1; };
	Report("%s rtrn %d/%d segs, %d sz, %d/%d/%d/%d CTs, %d trig", seq.label,
	       int(std::min(segments, capacity)), int(segments), sizeInOut ? int(*sizeInOut) : -1,
	       shown(ct0Default), shown(ct1Default), shown(ct2Default), shown(ct3Default),
	       shown(trigSel));
	return kCIEnoErr;
}
