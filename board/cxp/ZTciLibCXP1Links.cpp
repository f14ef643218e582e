// CoaXPress links: the master link and its discovery, link resets, link speed, the
// resynchronisation after a reset, proof of I/O on every link, and the power/alignment questions.
#include "board/cxp/ZTciLibCXP1.h"

#include <cstdio>

#include "board/core/ZTciLibBasePriv.h"

namespace
{

constexpr char kSigMaster[] = "tCIU32 cZTVFGCXP1::CXPgetMasterLink(tCIU32)";
constexpr char kSigConfigure[] = "tCIRC cZTVFGCXP1::CXPconfigureLinkSpeed(tCIU32, tCIU32, tCIU32, tCIU8)";
constexpr char kSigFind[] = "tCIRC cZTVFGCXP1::CXPfindLinkSpeed(tCIU32, tCIU32, tCIU32*)";
constexpr char kSigReset[] = "tCIRC cZTVFGCXP1::ResetLinks(tCIU32)";
constexpr char kSigResync[] = "tCIRC cZTVFGCXP1::CXPresyncFunc(tCIU32, tCIU32, tCIU32*)";
constexpr char kSigUntilGood[] =
    "tCIRC cZTVFGCXP1::CXPreadRegUntilGood(tCIU32, tCIU32, tCIU32, tCIU32*)";
constexpr char kSigPower[] = "virtual tCIU8 cZTVFGCXP1::CXPisPowerUp(tCIU32)";
constexpr char kSigAlive[] = "virtual tCIU8 cZTVFGCXP1::CXPisLinkAlive(tCIU32)";

// Camera bootstrap registers of the link code.
constexpr tCIU32 kRegStandard = 0x0000, kRegLinkReset = 0x4000, kRegDeviceLinkID = 0x4004,
                 kRegLinkConfig = 0x4014, kRegLinkConfigDefault = 0x4018;
// CXPverifyIO counts a link as heard only when register kRegStandard reads back as exactly this
// word.
constexpr tCIU32 kMagic = 0xC0A79AE5u;
constexpr tCIU32 kVersion11 = 0x10001, kVersion20 = 0x20000;
// One past the last index of CXPLinkSpeeds, so a row has to be compared with it before it is used
// as an index.
constexpr tCIU32 kNoSpeedRow = 8;
constexpr tCIU32 kDefaultLinks = 99; // "as many links as the camera's default"

void sleepMs(unsigned ms)
{
	// DoDelay counts in thousandths of this function's unit: a direct DoDelay(500) lasts half as
	// long as sleepMs(1).
	cZTVFG::DoDelay(ms * 1000u);
}

// Rows 1 to 7 in order; row 0 never matches.
tCIU32 speedRow(tCIU32 code)
{
	for (tCIU32 i = 1; i < 8; ++i)
		if (cZTVFGCXP1::CXPLinkSpeeds[i].code == code)
			return i;
	// Code 0x00 ends here too, although CXPspeedStr does find it in row 0.
	return kNoSpeedRow;
}

// Each row holds the PCI device ID, the number of host links, the highest index allowed into
// CXPLinkSpeeds and the CoaXPress version. The link count bounds loops over arrays of kHostLinks
// entries, so it must not exceed that. A highest index of 5 means 6.25 GHz, 7 means 12.5 GHz.
constexpr tCXPboardLinks kBoardLinks[] = {
    {0x7000, 4, 5, kVersion11}, {0x7002, 2, 5, kVersion11}, {0xA001, 1, 5, kVersion11},
    {0xB01E, 1, 7, kVersion20}, {0xB02A, 2, 7, kVersion20}, {0xB02E, 2, 7, kVersion20},
    {0xB06E, 2, 7, kVersion20}, {0xB04A, 4, 7, kVersion20}, {0xB04E, 4, 7, kVersion20},
    {0xB08E, 4, 7, kVersion20},
};

} // namespace

// The index is the speed number callers pass; the code is what goes into the camera's link
// configuration. Codes must rise with the index, because CXPfindLinkSpeed compares codes to cap a
// camera's default at the board's fastest.
const tCXPlinkSpeed cZTVFGCXP1::CXPLinkSpeeds[8] = {
    {"Default", 0x00}, {"1.25Ghz", 0x28}, {"2.50Ghz", 0x30}, {"3.125Ghz", 0x38},
    {"5.00Ghz", 0x40}, {"6.25Ghz", 0x48}, {"10.00Ghz", 0x50}, {"12.5Ghz", 0x58},
};

// Gives null for a device ID that is not in the table; callers have to test for it before using
// the row.
const tCXPboardLinks *cZTVFGCXP1::BoardLinks(tCIU32 pciId)
{
	for (const tCXPboardLinks &row : kBoardLinks)
		if (row.pciId == pciId)
			return &row;
	return nullptr;
}

// Known codes return a name from the table. Others are formatted into one static buffer, so that
// text lasts only until the next unknown code. A code of 1 to 7 is taken for an index passed by
// mistake: 3 gives "--3: perhaps 3.125Ghz--".
const char *cZTVFGCXP1::CXPspeedStr(tCIU32 code)
{
	static char text[64];
	for (const tCXPlinkSpeed &row : CXPLinkSpeeds)
		if (row.code == code)
			return row.name;
	if (code < 8)
		std::snprintf(text, sizeof text, "--%d: perhaps %s--", int(code),
		              CXPLinkSpeeds[code].name);
	else
		std::snprintf(text, sizeof text, "--unknownSpeed-0x%08X--", code);
	return text;
}

// Finds the master once and keeps it in masterLink; later calls return the stored value. A bad
// argument yields an error code cast to the link type, which is why callers compare the result
// with kHostLinks before using it.
tCIU32 cZTVFGCXP1::CXPgetMasterLink(tCIU32 link)
{
	if (!LinkArgumentOK(kSigMaster, link))
		return tCIU32(kCIErangeErr);
	if (directLinks || nakedIO)
		return link;
	// Outside naked I/O every access goes to the master link, whatever link was named.
	if (masterLink >= 0 && masterLink < kHostLinks)
		return tCIU32(masterLink);
	// A call made while the search below is running gets its own link back. Otherwise the search
	// could start over from inside its own register reads instead of addressing each link in turn.
	if (inMasterSearch) {
		CXPlog("cZTVFGCXP1::CXPgetMasterLink: %d returns self for now on %d", int(link),
		       int(StaticStatus().deviceIndex));
		return link;
	}
	int aligned = 0;
	// One failed read abandons the search: the named link is returned and masterLink stays unset,
	// so a later call tries again.
	for (tCIU32 n = 0; n < tCIU32(kHostLinks); ++n) {
		tCIU32 up = 0;
		if (LinkPeek(kSigMaster, n, kCXPlfSerdesAligned, &up) != kCIEnoErr) {
			mIntOpt[kZTioCXPmaster] = masterLink;
			return link;
		}
		aligned += int(up);
	}
	// With no link aligned there is no camera to ask, so masterLink is left as it is and the next
	// call looks again.
	if (aligned) {
		inMasterSearch = 1;
		const tCIU32 pci = StaticStatus().pciDeviceId;
		const tCIU32 own = StaticStatus().fgNumber; // never an index above 3
		const tCXPboardLinks *board = BoardLinks(pci);
		if (!board) {
			CXPlog("cZTVFGCXP1::CXPgetMasterLink(ERR:): %d dDevID %d not known",
			       int(StaticStatus().deviceIndex), int(pci));
		} else if (board->hostLinks == 1) {
			CXPlog("cZTVFGCXP1::CXPgetMasterLink: 1 link so return self");
			if (own < tCIU32(kHostLinks))
				masterLink = int32_t(own);
		} else {
			// The preset is not 0, so a link that was not read, or whose read failed, cannot pass
			// for a master.
			tCIU32 ids[kHostLinks] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
			int zeros = 0;
			for (tCIU32 k = 0; k < board->hostLinks; ++k) {
				if (CXPreadReg(k, kRegDeviceLinkID, &ids[k]) != kCIEnoErr) {
					ids[k] = 0xFFFFFFFFu;
					CXPlog("cZTVFGCXP1::CXPgetMasterLink: rd DeviceLinkID %d fail (1)",
					       int(k));
				}
				// The master is the link whose DeviceLinkID is 0; the number of zeros decides
				// below how it is picked.
				zeros += ids[k] == 0;
			}
			int master = -1;
			if (own < tCIU32(kHostLinks)) {
				// The board's own link wins whenever it reads 0, however many other links do.
				if (ids[own] == 0) {
					master = int(own);
				} else if (zeros == 1) {
					// With a single zero the scan runs upward from the own link: own 0 on a
					// four-link board with only ids[2] at 0 gives master 2.
					for (tCIU32 k = own; k < board->hostLinks && master < 0; ++k)
						if (ids[k] == 0)
							master = int(k);
				} else {
					// Otherwise only the own pair, 0/1 or 2/3, is considered. With own 3 and IDs
					// 0, 1, 0, 1 the pair starts at 2, and ids[2] is 0, so the master is 2.
					const tCIU32 pair = own < 2 ? 0 : 2;
					if (ids[pair] == 0)
						master = int(pair);
					else if (ids[pair + 1] == 0)
						master = int(pair + 1);
				}
			}
			if (master < 0)
				CXPlog("cZTVFGCXP1::CXPgetMasterLink(ERR:): cannot find master -- rtn %d",
				       int(link));
			else
				masterLink = master;
		}
	}
	// Cleared on each way out of the search, found or not; left set, it would make later calls
	// return their own link without searching.
	inMasterSearch = 0;
	// Without a master the caller works on the link it named.
	const tCIU32 result = masterLink >= 0 ? tCIU32(masterLink) : link;
	CXPlog("cZTVFGCXP1::CXPgetMasterLink: out with %d (%d nl) on %d", int(result), aligned,
	       int(StaticStatus().deviceIndex));
	mIntOpt[kZTioCXPmaster] = masterLink;
	return result;
}

// Resets the links belonging to this VFG, highest number first, and puts the board back to the
// protocol state a reset camera expects. The count decides which links: 4 takes links 3 down to 0,
// 2 takes the pair starting at the own link, 1 takes the own link alone.
tCIRC cZTVFGCXP1::ResetLinks(tCIU32 count)
{
	const tCIU32 own = StaticStatus().fgNumber;
	if (own >= tCIU32(kHostLinks)) {
		CXPerror("cZTVFGCXP1::ResetLinks(ERR:): VFG %d is no link", int(own));
		return mLastStatus = kCIEinvalidArg;
	}
	// Makes CXPgetMasterLink return the link it is given, so each reset reaches its own link and
	// not the master. Every return after this has to clear it again.
	directLinks = 1;
	// A slot of -1 is unused and is skipped by the loop that sends the resets.
	int reset[kHostLinks] = {-1, -1, -1, -1};
	switch (count) {
	case 4:
		for (int k = 0; k < 4; ++k)
			reset[k] = 3 - k;
		break;
	case 2:
		// A pair starts at link 0 or 2; own 2 resets link 3 and then link 2.
		if (own != 0 && own != 2) {
			CXPlog("cZTVFGCXP1::ResetLinks: %d is invalid for 2", int(own));
			directLinks = 0;
			return mLastStatus = kCIEinvalidArg;
		}
		reset[0] = int(own) + 1;
		reset[1] = int(own);
		break;
	case 1:
		reset[0] = int(own);
		break;
	default:
		break;
	}
	// A reset camera speaks its first version again, without tags, until the next negotiation:
	// the board follows it, or every later command would carry a tag the camera refuses.
	tCIRC version = kCIEnoErr;
	for (int link : reset)
		if (link >= 0) {
			CXPforceReg(tCIU32(link), kRegLinkReset, 1);
			// A failure is only noted, so the remaining links still get their reset; the last one
			// noted becomes the result.
			if (tCIRC rc = LinkPoke(kSigReset, tCIU32(link), kCXPlfCxpVer, kVersion11))
				version = rc;
			cxpVersion = kVersion11;
			nextTag = lastTagSent = lastTagReceived = 0;
		}
	CXPlog("cZTVFGCXP1::ResetLinks: master reset for %d (%d %d %d %d)", int(count), reset[0],
	       reset[1], reset[2], reset[3]);
	directLinks = 0;
	streamSizePending = 1;
	// Gives the cameras time to come back before the caller talks to them; CXPfindLinkSpeed waits
	// as long after its own reset.
	sleepMs(200);
	return mLastStatus = version;
}

// Asks the camera for a link count and speed, then polls for up to three seconds until the link is
// aligned and the board runs at that speed. The speed is an index into CXPLinkSpeeds, not a code.
tCIRC cZTVFGCXP1::CXPconfigureLinkSpeed(tCIU32 link, tCIU32 links, tCIU32 speed, tCIU8 force)
{
	tCIU32 L = 0;
	if (tCIRC rc = UseLink(kSigConfigure, link, &L))
		return mLastStatus = rc;
	if (speed > 7) {
		CXPerror("cZTVFGCXP1::CXPconfigureLinkSpeed(ERR:): %d is invalid speed", int(speed));
		return mLastStatus = kCIEinvalidArg;
	}
	// The link count goes in the upper half and the speed code in the lower: 4 links at index 5
	// give 0x00040048.
	tCIU32 want = links << 16 | CXPLinkSpeeds[speed].code;
	tCIU32 current = 0;
	CXPreadReg(L, kRegLinkConfig, &current);
	if (current == want) {
		CXPlog("cZTVFGCXP1::CXPconfigureLinkSpeed: %d already done", int(L));
		return mLastStatus = kCIEnoErr;
	}
	CXPlog("cZTVFGCXP1:CXPconfigureLinkSpeed: want 0x%08X, get 0x%08X (%d/%d)", want, current,
	       int(L), int(speed));
	// Without force the camera's register is not written; the code below only waits for the speed
	// to be reached.
	if (force)
		CXPforceReg(L, kRegLinkConfig, want);
	// The order matters: permit on, lost-alignment flag to 0, permit off. The flag is cleared
	// before the wait, so a loss from before this change does not linger.
	const struct {
		tCXPlinkField field;
		tCIU32 value;
	} clear[] = {{kCXPlfSerdesLostAlignWP, 1}, {kCXPlfSerdesLostAlign, 0},
	             {kCXPlfSerdesLostAlignWP, 0}};
	for (const auto &step : clear)
		if (tCIRC rc = LinkPoke(kSigConfigure, L, step.field, step.value))
			return mLastStatus = rc;

	const double start = GetTOD(), deadline = start + 3.0;
	DoDelay(100);
	for (;;) {
		tCIU32 aligned = 0;
		if (tCIRC rc = LinkPeek(kSigConfigure, L, kCXPlfSerdesAligned, &aligned))
			return mLastStatus = rc;
		// The camera's default can only be read over an aligned link, so it is fetched here and
		// not before the loop.
		if (aligned) {
			if (speed == 0) {
				tCIU32 fallback = 0;
				if (tCIRC rc = CXPreadReg(L, kRegLinkConfigDefault, &fallback)) {
					CXPlog("cZTVFGCXP1::CXPconfigureLinkSpeed(ERR:): %d could not get "
					       "default",
					       int(L));
					return mLastStatus = rc;
				}
				// Only the speed code is taken from the default; the link count stays the
				// caller's. A default of 0x00040048 with 2 links gives 0x00020048. A zero code
				// leaves the word unchanged.
				if (fallback & 0xFFFF)
					want = links << 16 | (fallback & 0xFFFF);
			}
			tCIU32 running = 0;
			if (tCIRC rc = LinkPeek(kSigConfigure, L, kCXPlfLinkSpeed, &running))
				return mLastStatus = rc;
			// Index 0 asks for the camera's default: the code of the word that replaced it.
			const tCIU32 code = speed == 0 ? (want & 0xFFFF) : CXPLinkSpeeds[speed].code;
			if (running == code) {
				CXPlog("cZTVFGCXP1::CXPconfigureLinkSpeed: %d is %s", int(L),
				       CXPspeedStr(code));
				sleepMs(20);
				// Emptied before and after the read, so words left over from the speed change are
				// not taken for this reply, nor this reply's remains for the next.
				CXPemptyRcvFIFO(L);
				tCIU32 word = 0xFFFFFFFFu;
				const tCIRC rc = CXPreadReg(L, kRegLinkConfig, &word);
				CXPemptyRcvFIFO(L);
				if (word == want)
					CXPlog("cZTVFGCXP1::CXPconfigureLinkSpeed: %d is %d (%s) (%d/%d)",
					       int(L), int(speed), CXPspeedStr(code), int(links),
					       int(force));
				else
					CXPerror("cZTVFGCXP1::CXPconfigureLinkSpeed(ERR:): %d0 is x%08X not "
					         "0x%08X",
					         int(L), word, want);
				return mLastStatus = rc;
			}
			CXPverbose("cZTVFGCXP1::CXPconfigureLinkSpeed(VERB): now 0x%08X not 0x%08X",
			           running, code);
		}
		const double now = GetTOD();
		// The time is tested only after a look at the link, so there is at least one try however
		// late it is.
		if (now < deadline) {
			DoDelay(500);
			continue;
		}
		// Only an explicitly chosen speed that times out while linksReset is 0 is marked as an
		// error in the log.
		const char *tag = speed == 0 ? "" : linksReset ? "(noLink)" : "(ERR:)";
		CXPlog("cZTVFGCXP1::CXPconfigureLinkSpeed%s: %d timed out after %.3lf (%d/%d/%d/%d)",
		       tag, int(L), now - start, int(links), int(speed), int(force), int(aligned));
		return mLastStatus = kCIEtimeoutErr;
	}
}

// Tries the requested speed first, then steps down through the board's speeds until one holds. The
// link count is both input and output: kDefaultLinks is replaced by the count from the camera's
// default.
tCIRC cZTVFGCXP1::CXPfindLinkSpeed(tCIU32 link, tCIU32 speed, tCIU32 *links)
{
	if (!links)
		return mLastStatus = kCIEnullArg;
	CXPlog("cZTVFGCXP1::CXPfindLinkSpeed: entry for %d/%d/%d", int(link), int(speed),
	       int(*links));
	if (!LinkArgumentOK(kSigFind, link))
		return mLastStatus = kCIErangeErr;
	tCIU32 fallback = 0;
	if (tCIRC rc = CXPreadReg(link, kRegLinkConfigDefault, &fallback)) {
		CXPerror("cZTVFGCXP1::CXPfindLinkSpeed(ERR:): couldn't get LinkConfigDefault on %d",
		         int(link));
		return mLastStatus = rc;
	}
	// The default holds the link count in bits 16 to 19 and the speed code in the low byte:
	// 0x00040058 is 4 links at 12.5 GHz.
	const tCIU32 defaultLinks = (fallback >> 16) & 0xF;
	tCIU32 defaultCode = fallback & 0xFF;
	const tCXPboardLinks *board = BoardLinks(StaticStatus().pciDeviceId);
	if (!board) {
		CXPerror("cZTVFGCXP1::CXPfindLinkSpeed(ERR:): dDevID %d not known",
		         int(StaticStatus().pciDeviceId));
		return mLastStatus = kCIEfailureErr;
	}
	const tCIU32 highest = board->highestSpeed;
	// The camera may be faster than the board. A default of 0x58 on a board whose highest index is
	// 5 becomes 0x48.
	if (CXPLinkSpeeds[highest].code < defaultCode)
		defaultCode = CXPLinkSpeeds[highest].code;
	const tCIU32 defaultIndex = speedRow(defaultCode);
	tCIU32 current = 0;
	if (tCIRC rc = CXPreadReg(link, kRegLinkConfig, &current)) {
		CXPerror("cZTVFGCXP1::CXPfindLinkSpeed(ERR:): couldn't get LinkConfig on %d",
		         int(link));
		return mLastStatus = rc;
	}
	// speedRow does not return 0, so a request for speed 0 always goes on to
	// CXPconfigureLinkSpeed, even if the camera already runs at its default.
	bool done = speedRow(current & 0xFF) == speed && *links == ((current >> 16) & 0xF);
	if (!done) {
		// If the default code is in no row, this is kNoSpeedRow, which CXPconfigureLinkSpeed
		// refuses; the step-down below then takes over.
		const tCIU32 wanted = speed == 0 ? defaultIndex : speed;
		if (*links == kDefaultLinks)
			*links = defaultLinks;
		done = CXPconfigureLinkSpeed(link, *links, wanted, 1) == kCIEnoErr;
		// Step down from the board's fastest, each try from a fresh link reset.
		for (tCIU32 i = highest; !done && i >= 1; --i) {
			CXPwriteReg(link, kRegLinkReset, 1);
			sleepMs(200);
			done = CXPconfigureLinkSpeed(link, defaultLinks, i, 1) == kCIEnoErr;
		}
	}
	if (!done) {
		CXPerror("cZTVFGCXP1::CXPfindLinkSpeed(ERR:): unable to set speed");
		return mLastStatus = kCIEfailureErr;
	}
	tCIU32 now = 0;
	// Read back for the log only; it does not affect the result.
	CXPreadReg(link, kRegLinkConfig, &now);
	const tCIU32 row = speedRow(now & 0xFF);
	CXPlog("cZTVFGCXP1::CXPfindLinkSpeed: got %s on %d links",
	       row < kNoSpeedRow ? CXPLinkSpeeds[row].name : CXPspeedStr(now & 0xFF),
	       int(now >> 16));
	return mLastStatus = kCIEnoErr;
}

// Resets the links, waits for the camera to answer and sets the speed, round after round until it
// works or the time is up. Once the rounds have ended, the return value is kCIEnoErr either way
// and the outcome is in mLastStatus, so callers must look there.
tCIRC cZTVFGCXP1::CXPresyncFunc(tCIU32 link, tCIU32 speed, tCIU32 *links)
{
	if (!links)
		return mLastStatus = kCIEnullArg;
	CXPlog("cZTVFGCXP1::CXPresyncFunc: entry for %d/%d/%d", int(link), int(speed),
	       int(*links));
	if (!LinkArgumentOK(kSigResync, link))
		return mLastStatus = kCIErangeErr;
	// Synthetic data needs no link: the speed is only recorded in option 8 and no register is
	// touched.
	if (DataIsSynthetic()) {
		CXPlog("cZTVFGCXP1::CXPresyncFunc: early out for synthetic");
		mIntOpt[8] = int32_t(speed);
		CXPverbose("cZTVFGCXP1::CXPresyncFunc(VERB): option 8 is %d", mIntOpt[8]);
		return kCIEnoErr;
	}
	tCIU32 L = 0;
	if (tCIRC rc = UseLink(kSigResync, link, &L))
		return mLastStatus = rc;
	tCItypedData *cfg = nullptr, *cam = nullptr;
	if (tCIRC rc = CXPgetCfgCamData(&cfg, &cam)) {
		CXPerror("cZTVFGCXP1::CXPresyncFunc(ERR:): could not get cfg/cam file");
		return rc;
	}
	int32_t withID = 0, resetWO = 0, camResetWO = 0;
	const char *text = "";
	const char *keyID = "ResyncWithDeviceLinkID", *keyWO = "LinkResetWO";
	for (const char *key : {keyID, keyWO}) {
		int32_t &into = key == keyID ? withID : resetWO;
		// A negative result means the entry is invalid, 0 that it is absent, and a positive one
		// that the value was found.
		const int got = ListNumber(cfg, key, &into, &text);
		if (got < 0) {
			CXPerror("cZTVFGCXP1::CXPresyncFunc(ERR:): '%s'/'%s' is invalid", key, text);
			return mLastStatus = kCIEbadFileFormat;
		}
		if (got > 0) {
			CXPlog("cZTVFGCXP1::CXPresyncFunc: ack %d %s", int(into), key);
			continue;
		}
		// Only LinkResetWO has further sources: the camera file's own entry, then its sync_mode
		// text. ResyncWithDeviceLinkID counts only in the configuration file.
		if (key != keyWO)
			continue;
		const int camGot = ListNumber(cam, keyWO, &camResetWO, &text);
		if (camGot < 0) {
			CXPerror("cZTVFGCXP1::CXPresyncFunc(ERR:): (2) '%s'/'%s' is invalid", keyWO,
			         text);
			return mLastStatus = kCIEbadFileFormat;
		}
		if (camGot > 0) {
			CXPlog("cZTVFGCXP1::CXPresyncFunc: ack cam %d %s", int(camResetWO), keyWO);
			continue;
		}
		// The camera file says it in words.
		const tCItdpEntry *mode = cam ? FindInTDP(cam, "sync_mode") : nullptr;
		if (mode && mode->type == kCItdpStrz && mode->value &&
		    StrIcmp(static_cast<const char *>(mode->value), keyWO) == 0)
			camResetWO = 1;
	}
	// After a reset the camera is polled with reads of one register. Any of the three settings
	// being nonzero moves that poll from the reset register to DeviceLinkID.
	const tCIU32 poll = withID || resetWO || camResetWO ? kRegDeviceLinkID : kRegLinkReset;

	// Version and tags must be back at their starting values before the first command, as
	// ResetLinks leaves them after each reset.
	cxpVersion = kVersion11;
	if (tCIRC rc = LinkPoke(kSigResync, L, kCXPlfCxpVer, kVersion11))
		return mLastStatus = rc;
	nextTag = lastTagSent = lastTagReceived = 0;
	CXPclearTxRxFIFOs(L);

	const tCIU32 timeoutMs = GetCXPtimeout();
	const double deadline = GetTOD() + timeoutMs / 1000.0;
	for (;;) {
		CXPlog("cZTVFGCXP1::CXPresyncFunc will reset link %d", int(L));
		if (tCIRC rc = ResetLinks(numLinks))
			return rc;
		tCIU32 scratch = 0;
		// Up to three polls, each with a tenth of the time-out: 1000 ms gives 100 ms apiece. Their
		// failure is not final and the value read is not used; CXPfindLinkSpeed decides the round.
		for (int attempt = 0; attempt < 3; ++attempt)
			if (CXPreadRegUntilGood(L, poll, timeoutMs / 10, &scratch) == kCIEnoErr)
				break;
		if (CXPfindLinkSpeed(L, speed, links) == kCIEnoErr) {
			mLastStatus = kCIEnoErr;
			break;
		}
		// Tested only after a failed round, so one full round runs even with a tiny time-out, and
		// the last one may overrun it.
		if (GetTOD() < deadline)
			continue;
		CXPerror("cZTVFGCXP1::CXPresyncFunc(ERR:): we failed for %d/%d", int(speed),
		         int(*links));
		mLastStatus = kCIEfailureErr;
		break;
	}
	// Kept aside because emptying the FIFO may overwrite mLastStatus, which carries the outcome to
	// the caller.
	const tCIRC outcome = mLastStatus;
	CXPemptyRcvFIFO(L);
	mLastStatus = outcome;
	CXPlog("cZTVFGCXP1::CXPresyncFunc: exit w/'%s'", ErrStr(mLastStatus));
	return kCIEnoErr;
}

// Sends a read command and parses the reply word by word, starting over until one reply is
// complete and its CRC matches. The value is written only then; on failure the caller's variable
// is untouched.
tCIRC cZTVFGCXP1::CXPreadRegUntilGood(tCIU32 link, tCIU32 address, tCIU32 timeoutMs,
                                      tCIU32 *value)
{
	CXPlog("cZTVFGCXP1::CXPreadRegUntilGood: entry for %d/%d/%d", int(link), int(address),
	       int(timeoutMs));
	if (!value)
		return mLastStatus = kCIEnullArg;
	tCIU32 L = 0;
	if (tCIRC rc = UseLink(kSigUntilGood, link, &L))
		return mLastStatus = rc;
	const double deadline = GetTOD() + timeoutMs / 1000.0;
	tCIU32 aligned = 0;
	if (tCIRC rc = LinkPeek(kSigUntilGood, L, kCXPlfSerdesAligned, &aligned))
		return mLastStatus = rc;
	// Waiting for alignment uses up the same deadline as the reads that follow.
	while (!aligned && GetTOD() < deadline) {
		sleepMs(1);
		if (tCIRC rc = LinkPeek(kSigUntilGood, L, kCXPlfSerdesAligned, &aligned))
			return mLastStatus = rc;
	}
	if (tCIRC rc = LinkPeek(kSigUntilGood, L, kCXPlfSerdesAligned, &aligned))
		return mLastStatus = rc;
	if (!aligned) {
		CXPerror("cZTVFGCXP1::CXPreadRegUntilGood(ERR:): link %d not aligned", int(L));
		return mLastStatus = kCIEfailureErr;
	}
	// Taken after the wait for alignment, so the channel is not held while nothing can be sent.
	tChannelHold hold(*this, L);
	if (tCIRC rc = hold.Status())
		return rc;
	CXPclearTxRxFIFOs(L);
	// Attempts and how far each stage got, for the time-out message.
	int attempts = 0, counted = 0, coded = 0, sized = 0, valued = 0, crced = 0;
	for (;;) {
		++attempts;
		// A late reply to the previous attempt would otherwise be read as the answer to this one.
		CXPemptyRcvFIFO(L);
		CXPsendCommand(L, 0, address, 0, 4);
		sleepMs(10);
		tCIU32 waiting = 0;
		if (tCIRC rc = LinkPeek(kSigUntilGood, L, kCXPlfRcvFifoCnt, &waiting))
			return mLastStatus = rc;
		if (waiting) {
			++counted;
			tCIU32 version = 0, code = 0;
			if (tCIRC rc = LinkPeek(kSigUntilGood, L, kCXPlfCxpVer, &version))
				return mLastStatus = rc;
			// A version 2.0 reply starts with a tag word, which must be taken out first or every
			// later word would be read one place off. Then come code, size, data and CRC.
			if (version == kVersion20)
				if (tCIRC rc = LinkPeek(kSigUntilGood, L, kCXPlfRcvData, &lastTagReceived))
					return mLastStatus = rc;
			if (tCIRC rc = LinkPeek(kSigUntilGood, L, kCXPlfRcvData, &code))
				return mLastStatus = rc;
			tCIU32 size = 0;
			// The size word is read only after code 0; other replies are dropped here and emptied
			// from the FIFO on the next attempt.
			if (code == 0) {
				++coded;
				if (tCIRC rc = LinkPeek(kSigUntilGood, L, kCXPlfRcvData, &size))
					return mLastStatus = rc;
			}
			if (code == 0 && size == 4) {
				++sized;
				if (tCIRC rc = LinkPeek(kSigUntilGood, L, kCXPlfRcvFifoCnt, &waiting))
					return mLastStatus = rc;
				if (waiting) {
					++valued;
					tCIU32 data = 0;
					if (tCIRC rc = LinkPeek(kSigUntilGood, L, kCXPlfRcvData, &data))
						return mLastStatus = rc;
					if (tCIRC rc = LinkPeek(kSigUntilGood, L, kCXPlfRcvFifoCnt, &waiting))
						return mLastStatus = rc;
					tCIU32 crc = 0;
					// If the CRC word has not arrived, waiting is 0 and the test below rejects the
					// reply.
					if (waiting)
						if (tCIRC rc = LinkPeek(kSigUntilGood, L, kCXPlfRcvData, &crc))
							return mLastStatus = rc;
					// A reply its CRC does not vouch for is no good reply either.
					tCIU32 reply[4], words = 0;
					// The CRC covers the words before it in the order received: code 0, size 4 and
					// the data, preceded by the tag in version 2.0. That makes three or four
					// words, the most this array holds.
					if (version == kVersion20)
						reply[words++] = lastTagReceived;
					reply[words++] = 0;
					reply[words++] = 4;
					reply[words++] = data;
					const tCIU32 computed = CXPCRCwords(0xFFFFFFFFu, reply, words);
					if (waiting && crc == computed) {
						++crced;
						*value = data;
						CXPlog("cZTVFGCXP1::CXPreadRegUntilGood: exit ok (%d/%d) 0x%08X",
						       int(L), attempts, crc);
						return mLastStatus = kCIEnoErr;
					}
				}
			}
		}
		if (GetTOD() < deadline) {
			// Gives up the channel between attempts; if it cannot be had again, the read ends with
			// that status.
			if (tCIRC rc = hold.Yield())
				return mLastStatus = rc;
			continue;
		}
		// The counters narrow from stage to stage, so the first one that drops shows where replies
		// fail: with 9 attempts, 9 counted and 0 coded, the camera answers but with a nonzero
		// code.
		CXPlog("cZTVFGCXP1::CXPreadRegUntilGood: exit w/to (%d/%d/%d/%d/%d/%d)", attempts,
		       counted, coded, sized, valued, crced);
		return mLastStatus = kCIEtimeoutErr;
	}
}

// Reads kRegStandard on the first entries of linkList until all of them answer in the same pass.
// Only 1, 2 and 4 links are accepted; each becomes a mask with one bit per entry.
tCIRC cZTVFGCXP1::CXPverifyIO(tCIU32 count)
{
	tCIU32 full = 0;
	switch (count) {
	case 1:
		full = 0x1;
		break;
	case 2:
		full = 0x3;
		break;
	case 4:
		full = 0xF;
		break;
	default:
		CXPerror("cZTVFGCXP1::CXPverifyIO(ERR:): bad %d nLinks", int(count));
		return mLastStatus = kCIEfailureErr;
	}
	double deadline = GetTOD() + 30.0;
	bool heard = false, restarted = false;
	int passes = 0;
	tCIU32 remaining = full;
	for (;;) {
		// The first link heard restarts the 30 seconds, once only, so cameras that come up late
		// still leave time for the other links.
		if (heard && !restarted) {
			deadline = GetTOD() + 30.0;
			restarted = true;
		}
		++passes;
		// Each pass starts from the full mask: a link heard earlier must answer again together
		// with the others.
		remaining = full;
		bool bad = false;
		for (tCIU32 n = 0; n < 4 && remaining; ++n) {
			if (!(remaining & (1u << n)))
				continue;
			const tCIU32 L = linkList[n];
			tCIU32 value = 0;
			// A list entry outside the host links is not accessed but counts as bad, so the check
			// cannot succeed with it.
			const bool usable = L < tCIU32(kHostLinks);
			if (usable)
				CXPclearTxRxFIFOs(L);
			if (usable && CXPreadReg(L, kRegStandard, &value) == kCIEnoErr &&
			    value == kMagic) {
				remaining &= ~(1u << n);
				heard = true;
				CXPverbose("cZTVFGCXP1::CXPverifyIO(VERB): %d heard from Standard", int(L));
			} else {
				bad = true;
				sleepMs(1);
			}
			if (usable)
				CXPclearTxRxFIFOs(L);
		}
		if (!bad) {
			CXPlog("cZTVFGCXP1::CXPverifyIO: OK for %d links after %d/%d", int(count), passes,
			       restarted ? 2 : 1);
			return mLastStatus = kCIEnoErr;
		}
		CXPverbose("cZTVFGCXP1::CXPverifyIO(VERB): link BAD 0x%X", remaining);
		// The pause comes before the time test, so a failed check always ends with this extra
		// second.
		sleepMs(1000);
		if (GetTOD() >= deadline)
			break;
	}
	CXPlog("cZTVFGCXP1::CXPverifyIO(ERR:): failed for %d (%d/%d) (%d:%d %d %d %d)", int(count),
	       passes, int(remaining), int(linkList[0]), int(linkList[1]), int(linkList[2]),
	       int(linkList[3]), 0);
	return mLastStatus = kCIEfailureErr;
}

// Answers for the master link, whichever link was named. A bad link or a failed register read also
// gives 0, so 0 does not prove that the power is off.
tCIU8 cZTVFGCXP1::CXPisPowerUp(tCIU32 link)
{
	CXPverbose("cZTVFGCXP1::CXPisPowerUp(VERB): testing %d", int(link));
	if (!LinkArgumentOK(kSigPower, link))
		return 0;
	const tCIU32 L = CXPgetMasterLink(link);
	// Catches an error code returned in place of a link number.
	if (L >= tCIU32(kHostLinks)) {
		CXPerror("%s(ERR:): BAD link %d", kSigPower, int(L));
		return 0;
	}
	tCIU32 good = 0;
	if (LinkPeek(kSigPower, L, kCXPlfPoCXP24VOk, &good) != kCIEnoErr)
		return 0;
	CXPlog("cZTVFGCXP1::CXPisPowerUp: %d returning %d", int(L), int(good));
	return tCIU8(good);
}

// Reports the alignment bit of the master link, not of the link named. As in CXPisPowerUp, 0 also
// stands for a bad argument or a failed read.
tCIU8 cZTVFGCXP1::CXPisLinkAlive(tCIU32 link)
{
	CXPverbose("cZTVFGCXP1::CXPisLinkAlive(VERB): testing %d", int(link));
	if (!LinkArgumentOK(kSigAlive, link))
		return 0;
	const tCIU32 L = CXPgetMasterLink(link);
	if (L >= tCIU32(kHostLinks)) {
		CXPerror("%s(ERR:): BAD link %d", kSigAlive, int(L));
		return 0;
	}
	tCIU32 aligned = 0;
	if (LinkPeek(kSigAlive, L, kCXPlfSerdesAligned, &aligned) != kCIEnoErr)
		return 0;
	CXPlog("cZTVFGCXP1::CXPisLinkAlive: %d returning %d", int(L), int(aligned));
	return tCIU8(aligned);
}
