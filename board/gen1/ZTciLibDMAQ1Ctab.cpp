// CTAB tables of the first-generation boards: the camera file's CTAB entry decoded into the
// run-length words of both directions, a one-position pulse put into a table, and the load.
#include "board/gen1/ZTciLibDMAQ1.h"

namespace
{

constexpr tCIU32 kWords = 16;
constexpr tCIU32 kVerticalOffset = 256;
constexpr tCIU32 kFillBit = 1u << 25; // fill words carry a position beyond either table

struct tDirection {
	tCIU32 threshold; // the jump index marks the first word beyond it
	tCIU32 limit;     // positions beyond it end the decoding
	unsigned shift;   // of the direction's control byte in a pair's control word
	tCIU32 fill;      // position part of the fill words
	tCIU32 offset;
};
constexpr tDirection kDirections[2] = {
    {0x1FFF, 0x7FFF, 0, 0x27FFF00, 0},
    {0x7FFF, 0x1FFFF, 8, 0x3FFFF00, kVerticalOffset},
};

constexpr tCIU32 kCON2 = 2, kCON4 = 4, kCON8 = 8;
constexpr tCIU32 kCtabRLE = 0x8000, kCtabHold = 0x4000, kClDisable = 0x100000;
constexpr tCIU32 kRleLoadMask = 0xFF000000;

tCIU32 position(tCIU32 word)
{
	return word >> 8;
}

tCIU32 control(tCIU32 word)
{
	return word & 0xFF;
}

} // namespace

tCIRC cZTVFGDMAQ1::DecodeCTAB(int direction, const tCIU32 *entry, tCIU32 *tableOffset,
                              tCIU32 *wordCount, tCIU32 **table, tCIU32 *jumpIndex)
{
	Report("cZTVFGDMAQ1::DecodeCTAB: entry for %d", direction);
	if (!entry || !tableOffset || !wordCount || !table || !jumpIndex)
		return mLastStatus = kCIEnullArg;
	*table = nullptr;
	if (direction != 0 && direction != 1)
		return mLastStatus = kCIEinvalidArg;
	const tDirection &d = kDirections[direction];
	auto *words = static_cast<tCIU32 *>(Malloc(kWords * sizeof(tCIU32)));
	if (!words) {
		Error("cZTVFGDMAQ1::DecodeCTAB(ERR:): cannot get %d words", int(kWords));
		return mLastStatus = kCIEmemoryErr;
	}
	*wordCount = kWords;
	*tableOffset = d.offset;

	const tCIU32 pairs = entry[0];
	const tCIU32 *pair = entry + 1;
	tCIU32 next = 0;
	int32_t last = -1;
	int32_t jump = -1;
	// The table starts at position 0, also for an entry without pairs.
	if (pairs == 0 || pair[0] != 0) {
		words[next++] = 0;
		last = 0;
	}
	for (tCIU32 k = 0; k < pairs; ++k, pair += 2) {
		// Only a word of the table can be the jump: after 16 decoded words there is none.
		if (pair[0] > d.threshold && jump == -1 && next < kWords)
			jump = int32_t(next);
		if (pair[0] > d.limit)
			break;
		const int32_t c = int32_t((pair[1] >> d.shift) & 0xFF);
		if (c == last)
			continue;
		// More control changes than the board's table holds: the entry cannot be loaded.
		if (next == kWords) {
			Free(words);
			Error("cZTVFGDMAQ1::DecodeCTAB(ERR:): more than %d words for %d",
			      int(kWords), direction);
			return mLastStatus = kCIEbadFileFormat;
		}
		words[next++] = pair[0] << 8 | tCIU32(c);
		last = c;
	}
	if (next < kWords && jump == -1)
		jump = int32_t(next);
	for (; next < kWords; ++next)
		words[next] = tCIU32(last) | d.fill;
	*table = words;
	*jumpIndex = tCIU32(jump);
	Report("cZTVFGDMAQ1::DecodeCTABddr: jump is %d", int(jump));
	return mLastStatus = kCIEnoErr;
}

tCIRC cZTVFGDMAQ1::DoGetDefaultCTAB(tCIU32 *hOffset, tCIU32 *hCount, tCIU32 *vOffset,
                                    tCIU32 *vCount, tCIU32 **hTable, tCIU32 **vTable, tCIU32 *hJump,
                                    tCIU32 *vJump)
{
	constexpr char kWho[] = "cZTVFGDMAQ1::DoGetDefaultCTAB";
	if (!hTable || !vTable)
		return mLastStatus = kCIEnullArg;
	*hTable = *vTable = nullptr;
	tCItypedData *camera = nullptr;
	if (tCIRC rc = VFGinquire2(nullptr, nullptr, nullptr, &camera, nullptr, nullptr, nullptr,
	                           nullptr, nullptr, nullptr);
	    rc != kCIEnoErr) {
		Report("%s(ERR:): can't get drvr camera info (%s)", kWho, ErrStr(rc));
		return mLastStatus = rc;
	}
	if (!camera) {
		Error("%s(ERR:): empty drvr camera info", kWho);
		return mLastStatus = kCIEfailureErr;
	}
	const tCItdpEntry *ctab = FindInTDP(camera, "CTAB");
	if (!ctab || ctab->type != kCItdpU32listPair || !ctab->value) {
		Error("%s(ERR:): cannot find CTAB", kWho);
		return mLastStatus = kCIEfailureErr;
	}
	const auto *entry = static_cast<const tCIU32 *>(ctab->value);
	tCIRC rc = DecodeCTAB(0, entry, hOffset, hCount, hTable, hJump);
	if (rc == kCIEnoErr) {
		rc = DecodeCTAB(1, entry, vOffset, vCount, vTable, vJump);
		if (rc != kCIEnoErr) {
			Free(*hTable);
			*hTable = nullptr;
		}
	}
	return mLastStatus = rc;
}

tCIRC cZTVFGDMAQ1::DoModifyCTAB(tCIU32 count, tCIU32 *table, tCIU32 bits, tCIU32 p,
                                tCIU32 *jumpIndex)
{
	if (!table || !jumpIndex)
		return kCIEnullArg;
	if (count == 0 || count > kWords)
		return kCIErangeErr;
	bits &= 0xFF; // control bits only: the positions stay as they are
	for (tCIU32 k = 0; k < count; ++k)
		table[k] &= ~bits;
	const tCIU32 lastPosition = position(table[count - 1]);

	// The edits are made on a copy and kept only when the whole pulse fits.
	tCIU32 work[kWords];
	for (tCIU32 k = 0; k < count; ++k)
		work[k] = table[k];
	int32_t jump = int32_t(*jumpIndex);
	// Inserting after word j pushes the last word out, which must be a fill word.
	auto insertAfter = [&](tCIU32 j, tCIU32 word) {
		if (!(work[count - 1] & kFillBit))
			return false;
		if (jump >= int32_t(j) && position(work[j + 1]) != lastPosition)
			++jump;
		for (tCIU32 k = count - 1; k > j + 1; --k)
			work[k] = work[k - 1];
		work[j + 1] = word;
		return true;
	};

	tCIU32 pulse = count;
	for (tCIU32 i = 0; i + 1 < count && pulse == count; ++i) {
		if (position(work[i]) == p) {
			work[i] |= bits;
			pulse = i;
		} else if (position(work[i]) < p && p < position(work[i + 1])) {
			if (!insertAfter(i, p << 8 | control(work[i]) | bits))
				return kCIErangeErr;
			pulse = i + 1;
		}
	}
	if (pulse == count) {
		if (position(work[count - 1]) != p)
			return kCIErangeErr;
		work[count - 1] |= bits;
		pulse = count - 1;
	}
	if (pulse + 1 < count && position(work[pulse + 1]) != p + 1 &&
	    !insertAfter(pulse, (p + 1) << 8 | (control(work[pulse]) & ~bits)))
		return kCIErangeErr;

	for (tCIU32 k = 0; k < count; ++k)
		table[k] = work[k];
	*jumpIndex = tCIU32(jump);
	return kCIEnoErr;
}

void cZTVFGDMAQ1::DoClearSetCTAB(tCIU32 count, tCIU32 *table, tCIU32 clearBits, tCIU32 setBits)
{
	if (!table)
		return;
	for (tCIU32 k = 0; k < count; ++k)
		table[k] = (table[k] & ~clearBits) | setBits;
}

tCIRC cZTVFGDMAQ1::DoLoadCTAB(tCIU32 hOffset, tCIU32 hCount, tCIU32 *hTable, tCIU32 hJump,
                              tCIU32 vOffset, tCIU32 vCount, tCIU32 *vTable, tCIU32 vJump)
{
	constexpr char kWho[] = "cZTVFGDMAQ1::DoLoadCTAB";
	if (!hTable || !vTable)
		return mLastStatus = kCIEnullArg;
	// Nothing is rolled back: a failure leaves the board as the steps before it made it.
	auto poke = [&](tCIU32 reg, tCIU32 value, tCIU32 mask, const char *failure) {
		if ((mLastStatus = RegPoke(reg, value, mask)) != kCIEnoErr)
			Error("%s(ERR:): %s", kWho, failure);
		return mLastStatus == kCIEnoErr;
	};
	auto write = [&](tCIU32 count, tCIU32 offset, tCIU32 *words, const char *which) {
		tZTreqCTAB request = {count, offset, uint64_t(reinterpret_cast<uintptr_t>(words))};
		if ((mLastStatus = ZTioctl(int(ZT_CTAB_WRITE), &request)) != kCIEnoErr)
			Error("%s(ERR:): cannot write %d at %d to %s", kWho, int(count),
			      int(offset), which);
		return mLastStatus == kCIEnoErr;
	};

	tCIU32 con2 = 0;
	if ((mLastStatus = RegPeek(kCON2, &con2)) != kCIEnoErr) {
		Error("%s(ERR:): get CON_CTAB_RLE failed", kWho);
		return mLastStatus;
	}
	if (!(con2 & kCtabRLE)) {
		Error("%s(ERR:): not an RLE CTAB", kWho);
		return mLastStatus = kCIEfailureErr;
	}
	if ((mLastStatus = DoOutputsLO()) != kCIEnoErr)
		return mLastStatus;
	tCIU32 con4 = 0;
	if ((mLastStatus = RegPeek(kCON4, &con4)) != kCIEnoErr) {
		Error("%s(ERR:): get CON_CL_DISABLE failed", kWho);
		return mLastStatus;
	}
	const tCIU32 rleLoad = ((vJump & 0xF) << 4 | (hJump & 0xF)) << 24;
	if (!poke(kCON4, kClDisable, kClDisable, "set CL_DISABLE failed") ||
	    !poke(kCON2, kCtabHold, kCtabHold, "set CTABHOLD failed") ||
	    !write(hCount, hOffset, hTable, "hCTAB") || !write(vCount, vOffset, vTable, "vCTAB") ||
	    !poke(kCON8, rleLoad, kRleLoadMask, "set RLE_LOAD failed") ||
	    !poke(kCON4, con4, kClDisable, "restore CL_DISABLE failed") ||
	    !poke(kCON2, 0, kCtabHold, "unset CTABHOLD failed"))
		return mLastStatus;
	if ((mLastStatus = DoRestoreOutputs()) != kCIEnoErr)
		return mLastStatus;
	Report("%s: success; h (%d/%d/%d), v (%d/%d/%d)", kWho, int(hOffset), int(hCount),
	       int(hJump), int(vOffset), int(vCount), int(vJump));
	return mLastStatus = kCIEnoErr;
}

tCIRC cZTVFGDMAQ1::DoLoadDefaultCTAB()
{
	tCIU32 hOffset = 0, hCount = 0, vOffset = 0, vCount = 0, hJump = 0, vJump = 0;
	tCIU32 *hTable = nullptr, *vTable = nullptr;
	if (tCIRC rc = DoGetDefaultCTAB(&hOffset, &hCount, &vOffset, &vCount, &hTable, &vTable,
	                                &hJump, &vJump);
	    rc != kCIEnoErr) {
		Error("cZTVFGDMAQ1::DoLoadDefaultCTAB(ERR:): cannot get default CTAB");
		return mLastStatus = rc;
	}
	const tCIRC rc = DoLoadCTAB(hOffset, hCount, hTable, hJump, vOffset, vCount, vTable, vJump);
	Free(hTable);
	Free(vTable);
	return mLastStatus = rc;
}
