// The link bring-up of a camera file: settings, camera power, the choice of host links, the
// discovery of the camera's links and the board's link programming, then the end block.
#include "board/cxp/ZTciLibCXP1.h"

#include <fcntl.h>

#include "board/core/ZTciLibBasePriv.h"
#include "board/core/ZTnodeLock.h"

namespace
{

// Brings up the links between the board and the camera once a camera file has been applied. One
// call runs at a time per node: it reads the settings, switches link power, picks host links,
// optionally resets the links and finds out which belong to which camera, then programs link order
// and interrupt routing. A tBringUp record carries the findings from phase to phase, while
// linkList, linkAligned and cameraOfLink keep the outcome in the object. Each phase sets a stage
// value that decides whether the next phase runs, the closing block runs, or the call returns at
// once. The closing block also runs after many failures, because it clears interrupt state and
// lowers bringUpBusy.
constexpr char kSig[] = "virtual tCIRC cZTVFGCXP1::AfterCONinit(tCITDP)";
constexpr tCIU32 kRegDeviceLinkID = 0x4004, kRegMasterHostLinkID = 0x4008,
                 kRegLinkConfigDefault = 0x4018;
// Host link i is announced to the camera as 0x1000 + i; MapCameraLinks subtracts the base to get
// the link back.
constexpr tCIU32 kHostIdBase = 0x1000;
constexpr tCIU32 kAffinitySlot = 7;
// Link-0 board registers of the per-link blocks.
constexpr tCIU32 kRegPower = 104, kRegIntDest = 115, kRegIntStatus = 116, kRegIntMask = 117,
                 kRegIntWP = 118, kRegPktCounts = 120, kRegSerdes = 127, kLinkStride = 32;
// Pokes take the value already shifted into place, so the want << 15 used for power has to match
// kPowerBit.
constexpr tCIU32 kPowerBit = 1u << 15, kAlignedBit = 1u << 30;
// A bring-up resets and programs the node's links and its camera: a second one at the same
// time, from any open of the node, would reset them under the first. It waits for the one that
// runs instead, up to what a bring-up may take (its power-up and alignment waits and the
// control channel's time-outs of every step), in real time.
constexpr uint64_t kBringUpWaitMs = 120000, kBringUpPauseUs = 10000;

// The node's bring-up byte while this bring-up runs.
class cBringUpTurn
{
public:
	// Waits up to 120000 ms, pausing 10 ms between tries, and keeps the outcome: Busy looks for
	// kBusy, while the destructor looks for kTaken.
	explicit cBringUpTurn(int fd)
	    : mFd(fd), mState(ZTtakeNodeLock(fd, kZTlockBringUpTurnstile, kZTlockBringUp, F_WRLCK,
	                                     kBringUpWaitMs, kBringUpPauseUs))
	{
	}
	// Gives the lock back only if this object took it; otherwise it would release one held by
	// another bring-up.
	~cBringUpTurn()
	{
		if (mState == tZTnodeLock::kTaken)
			ZTgiveNodeLock(mFd, kZTlockBringUp);
	}
	// A copy would give the same lock back twice.
	cBringUpTurn(const cBringUpTurn &) = delete;
	cBringUpTurn &operator=(const cBringUpTurn &) = delete;
	bool Busy() const { return mState == tZTnodeLock::kBusy; }

private:
	int mFd;
	tZTnodeLock mState;
};

void sleepMs(unsigned ms)
{
	cZTVFG::DoDelay(ms * 1000u);
}

// Maps a missing item, another type or a null value to an empty string, so callers can compare the
// result without a null check.
const char *textOf(const tCItdpEntry *item)
{
	return item && item->type == kCItdpStrz && item->value
	           ? static_cast<const char *>(item->value)
	           : "";
}

// Leaves *value untouched when it returns false, so a default set beforehand survives; the PoCXP
// disable mask depends on this.
bool u32Of(const tCItdpEntry *item, tCIU32 *value)
{
	if (!item || item->type != kCItdpU32 || !item->value)
		return false;
	*value = *static_cast<const tCIU32 *>(item->value);
	return true;
}

// PoCXP links in the order they are checked, by the board's host links.
struct tPowerOrder {
	tCIU32 count;
	tCIU32 links[4];
};
// A board with neither 4 nor 2 host links has just link 0 checked. Entries past count are zero
// filler and must not be used.
tPowerOrder powerOrder(tCIU32 boardLinks)
{
	switch (boardLinks) {
	case 4:
		return {4, {2, 3, 1, 0}};
	case 2:
		return {2, {1, 0}};
	default:
		return {1, {0}};
	}
}

// Lowest set bits 0..3 of a mask, ascending.
int lowBits(tCIU32 mask, tCIU32 *bits, int wanted)
{
	// For mask 0b1010, wanted 2 gives bits 1 and 3, and wanted 1 gives just 1. Entries beyond the
	// returned count keep what the caller put there, and mask bits above 3 are ignored.
	int found = 0;
	for (tCIU32 k = 0; k < 4 && found < wanted; ++k)
		if (mask & (1u << k))
			bits[found++] = k;
	return found;
}

} // namespace

// What one bring-up learns and decides; nothing of it outlives the call.
struct cZTVFGCXP1::tBringUp {
	tCItypedData *cameraList = nullptr;
	tCIU32 disable = 0, links = 0, ddma = 0, camTimeout = 0, linkConfigDefault = 0;
	tCIU32 speed = 0, linkMask = 0, maxVersion = 0xFFFFFFFFu, vfg = 0;
	// Register lists to write before and after link setup. The pointers lead into the camera
	// list's own storage, so that list must outlive the bring-up.
	tCIU32 beforeCount = 0, afterCount = 0;
	tCIU32 *before = nullptr, *after = nullptr;
	tCIU32 master = kCiCXPuseMasterLink;
	// A failed resynchronisation does not stop the work; its code waits here and becomes the
	// result if nothing later fails.
	tCIRC resync = 0;
	// True once this call has raised bringUpBusy, so an early return lowers only a flag it set
	// itself.
	bool busySet = false;
	// Here -1 means unknown. The first two hold ids read through each host link; ordinal numbers
	// the cameras by their master host link, and mine lists the host links of this camera.
	int32_t deviceId[kHostLinks], hostId[kHostLinks], ordinal[kHostLinks], mine[kHostLinks];
};

// Runs the phases in order and acts on the stage each one reports. Of the settings phase's
// outcomes, kGoOn leads to the link phase and kStop goes straight to BringUpEnd with the result in
// mLastStatus. kReturnAtOnce skips the closing block, and kDoneAtOnce is success with no links to
// set up.
tCIRC cZTVFGCXP1::AfterCONinit(tCItypedData *cameraList)
{
	// Held to the end of the call, so every return path, early ones included, gives the turn back.
	const cBringUpTurn turn(mFd);
	if (turn.Busy()) {
		CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): another bring-up of the node still runs "
		         "after %d s",
		         int(kBringUpWaitMs / 1000));
		return mLastStatus = kCIEtimeoutErr;
	}
	tBringUp b;
	b.cameraList = cameraList;
	// Forget the previous bring-up.
	for (int k = 0; k < kHostLinks; ++k) {
		linkControlPacketSize[k] = writePayloadMax[k] = readPayloadMax[k] = linkList[k] = 0;
		cameraOfLink[k] = -1;
		linkAligned[k] = 0;
		b.deviceId[k] = b.hostId[k] = b.ordinal[k] = b.mine[k] = -1;
	}
	masterLink = -1;
	if (tCIRC rc = TDPtoDriver(nullptr, kAffinitySlot, 0)) {
		CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): TDPtoDriver for linkInfo gave '%s'",
		         ErrStr(rc));
		return mLastStatus = rc;
	}
	int stage = 0;
	mLastStatus = BringUpSettings(b, &stage);
	// Without BringUpEnd, the busy flag has to be lowered here, and only if the settings phase got
	// far enough to raise it.
	if (stage == kReturnAtOnce) {
		if (b.busySet)
			bringUpBusy = 0;
		return mLastStatus;
	}
	if (stage == kDoneAtOnce)
		return kCIEnoErr;
	if (stage == kGoOn) {
		mLastStatus = BringUpLinks(b, &stage);
		// Reaching the link phase means bringUpBusy was raised, so it can be lowered without
		// looking at busySet.
		if (stage == kReturnAtOnce) {
			bringUpBusy = 0;
			return mLastStatus;
		}
	}
	return BringUpEnd(b);
}

// Collects the settings, then resets the front end, switches power and chooses host links. Values
// are checked before they are used as counts or indices. Most failures go through stop, which
// still lets the closing block run; atOnce is kept for a bad override and for failing power
// registers.
tCIRC cZTVFGCXP1::BringUpSettings(tBringUp &b, int *stage)
{
	auto stop = [&](tCIRC rc) {
		*stage = kStop;
		return rc;
	};
	auto atOnce = [&](tCIRC rc) {
		*stage = kReturnAtOnce;
		return rc;
	};
	tCItypedData *camera = b.cameraList;
	// Settings, from the lists of the camera file just applied.
	DropCfgCamData();
	tCItypedData *cfg = nullptr;
	if (tCIRC rc = CXPgetCfgCamData(&cfg, nullptr)) {
		CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): CXPgetCfgCamData gave '%s'", ErrStr(rc));
		return stop(rc);
	}
	// A missing item or one of another type gives -1, which stands for no setting.
	auto camU32 = [&](const char *key, int32_t *member) {
		tCIU32 v = 0;
		*member = u32Of(camera ? FindInTDP(camera, key) : nullptr, &v) ? int32_t(v) : -1;
	};
	camU32("stream_packet_data_size", &streamPacketSizeSetting);
	camU32("control_packet_data_size", &controlPacketSizeSetting);
	camU32("control_packet_response_timeout", &controlTimeout);
	// Configuration entries are applied after the camera list and so win over it. A text that is
	// not a valid number ends the bring-up here.
	struct {
		const char *key;
		int32_t *member;
		const char *invalid;
	} overrides[] = {
	    {"StreamPacketDataSize", &streamPacketSizeSetting,
	     "cZTVFGDMAQ2::AfterCONinit(ERR:): '%s'/'%s' is invalid"},
	    {"ControlPacketDataSize", &controlPacketSizeSetting,
	     "cZTVFGDMAQ2::VFGapplyCameraFile(ERR:): '%s'/'%s' is invalid"},
	    {"CXP_ControlTimeout", &controlTimeout,
	     "cZTVFGDMAQ2::VFGapplyCameraFile(ERR:): '%s'/'%s' is invalid"},
	};
	for (const auto &o : overrides) {
		const char *text = "";
		if (ListNumber(cfg, o.key, o.member, &text) < 0) {
			CXPerror(o.invalid, o.key, text);
			return atOnce(kCIEbadFileFormat);
		}
	}
	// Fetched again by the next use; this phase still reads its configuration list.
	const tListPtr settings(cfgList);
	// The local settings pointer now holds the list. Clearing the member first keeps
	// DropCfgCamData from taking away the list that cfg still points into.
	cfgList = nullptr;
	DropCfgCamData();

	// Discovery mode; only a text item says it.
	const tCItdpEntry *discovery = camera ? FindInTDP(camera, "cxp_discovery") : nullptr;
	// Off or No turns usualInit to 0. Another text leaves it as it was, and the configuration's
	// CXP_usualInit is then not consulted.
	if (discovery && discovery->type == kCItdpStrz) {
		const char *mode = textOf(discovery);
		if (StrIcmp(mode, "Off") == 0 || StrIcmp(mode, "No") == 0) {
			usualInit = 0;
			CXPlog("cZTVFGCXP1::AfterCONinit: we have %d camf usualInit", usualInit);
		}
	} else {
		const char *text = "";
		const int got = ListNumber(cfg, "CXP_usualInit", &usualInit, &text);
		if (got > 0)
			CXPlog("cZTVFGCXP1::AfterCONinit: we have %d cfgf usualInit", usualInit);
		else if (got < 0)
			CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): '%s'/'%s' is invalid",
			         "CXP_usualInit", text);
	}

	// PoCXP disable mask: the configuration's, else the camera list's.
	int32_t disable = 0;
	const char *disableText = "";
	// A negative result also enters this branch: an unreadable mask becomes 15, which disables
	// power on all four links, so a typing error does not switch power on.
	if (const int got = ListNumber(cfg, "DisablePoCXP", &disable, &disableText)) {
		if (got > 0) {
			b.disable = tCIU32(disable);
		} else {
			CXPerror(
			    "cZTVFGCXP1::AfterCONinit(ERR:): '%s'/'%s' is invalid (assume no pwr)",
			    "DisablePoCXP", disableText);
			b.disable = 15;
		}
		CXPlog("cZTVFGCXP1::AfterCONinit: ack disable PoCXP 0x%X", b.disable);
	} else if (u32Of(camera ? FindInTDP(camera, "DisablePoCXP") : nullptr, &b.disable)) {
		CXPlog("cZTVFGCXP1::AfterCONinit: ack disable PoCXP 0x%X", b.disable);
	} else {
		CXPlog("cZTVFGCXP1::AfterCONinit: default PoCXP disable 0x%X", b.disable);
	}

	auto required = [&](const char *key, tCIU32 *value) {
		if (u32Of(camera ? FindInTDP(camera, key) : nullptr, value))
			return true;
		CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): cannot find '%s'", key);
		return false;
	};
	if (!required("CAMTIMEOUT", &b.camTimeout))
		return stop(kCIEfailureErr);
	// A failed read is only logged and leaves 0. That matters later only if NUMLINKS or the link
	// speed asks for the camera's default.
	if (!DataIsSynthetic()) {
		const tCIU32 affinity = GetLinkAffinity();
		tCIU32 link = 0;
		if (!lowBits(affinity, &link, 1))
			CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): rd LinkConfigDefault (bad link "
			         "affinity %d)",
			         int(affinity));
		else if (CXPreadReg(link, kRegLinkConfigDefault, &b.linkConfigDefault) != kCIEnoErr) {
			b.linkConfigDefault = 0;
			CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): rd LinkConfigDefault failed");
		}
	}
	tCIU32 numl = 0;
	if (!required("NUMLINKS", &numl))
		return stop(kCIEfailureErr);
	// All ones means the camera decides: the upper half of LinkConfigDefault is the link count. A
	// value of 0x00040048 gives 4 links here, and its lower half 0x0048 is the speed code used in
	// discovery.
	if (numl == 0xFFFFFFFFu) {
		CXPlog("cZTVFGCXP1::AfterCONinit: NUMLINKS is Default");
		numl = b.linkConfigDefault >> 16;
		if (!numl) {
			CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): LinkConfigDefault gave no links");
			return stop(kCIEfailureErr);
		}
	}
	// Bit 16 is the ddma flag and the low four bits are the count, so 0x10002 means two links with
	// ddma. A count taken from the camera's default has at most 16 bits and so leaves ddma at 0.
	b.ddma = (numl >> 16) & 1u;
	b.links = numl & 0xFu;
	// Leaves before bringUpBusy is raised, so there is nothing to undo.
	if (!b.links) {
		CXPlog("cZTVFGCXP1::AfterCONinit: 0 num_links so no CXP init");
		*stage = kDoneAtOnce;
		return kCIEnoErr;
	}
	if (tCIRC rc = CamFileInquire(camera, kCIcamFile_maxCXPversion, &b.maxVersion, 0)) {
		(void)rc;
		CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): did not get max_cxp_version");
		return stop(kCIEfailureErr);
	}
	const tCXPboardLinks *row = BoardLinks(StaticStatus().pciDeviceId);
	if (!row) {
		CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): do not know link count");
		return stop(kCIEfailureErr);
	}
	boardLinks = row->hostLinks;
	// The count is stored only once it fits the board: every later loop indexes with it.
	if (b.links > boardLinks) {
		CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): %d links not available here", int(b.links));
		return stop(kCIEfailureErr);
	}
	numLinks = b.links;
	if (!required("LINKSPEED", &b.speed))
		return stop(kCIEfailureErr);
	CXPlog("cZTVFGCXP1::AfterCONinit: %d/%d nl/ddma, %d ls, %d cto", int(b.links), int(b.ddma),
	       int(b.speed), int(b.camTimeout));
	// With DeviceCommandCount present the two register lists are not looked up, and their counts
	// stay 0. Otherwise both must exist.
	if (!(camera && FindInTDP(camera, "DeviceCommandCount"))) {
		struct {
			const char *key;
			tCIU32 *count;
			tCIU32 **pairs;
		} lists[] = {{"CXPregBefore", &b.beforeCount, &b.before},
		             {"CXPregAfter", &b.afterCount, &b.after}};
		for (const auto &l : lists) {
			const tCItdpEntry *item = camera ? FindInTDP(camera, l.key) : nullptr;
			auto *words = item && item->type == kCItdpU32listPair
			                  ? static_cast<tCIU32 *>(item->value)
			                  : nullptr;
			// The first word is the number of pairs, with the pairs following it. It comes from
			// the camera file, so it is bounded before anything loops over it.
			if (!words || words[0] > kCItdpMaxPairs) {
				CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): cannot find '%s'", l.key);
				return stop(kCIEfailureErr);
			}
			*l.count = words[0];
			*l.pairs = words + 1;
		}
	}

	// Board reset and power.
	b.vfg = StaticStatus().fgNumber;
	// From here until it is lowered, failed register accesses wait a second before each repeat.
	// Paths that leave without BringUpEnd depend on busySet to undo it.
	bringUpBusy = 1;
	b.busySet = true;
	// Starts with link k at position k. A four-link camera keeps this order unless discovery
	// changes it.
	for (tCIU32 k = 0; k < tCIU32(kHostLinks); ++k)
		linkList[k] = k;
	PulseFrontEnd();
	RegPoke(pktCtlReg, 0, pktCtlMask);
	// Turns the disable mask into an enable mask: disable 0x5 gives 0xA, power on links 1 and 3.
	const tCIU32 wanted = ~b.disable & 0xFu;
	int changes = 0;
	const tPowerOrder order = powerOrder(boardLinks);
	for (tCIU32 k = 0; k < order.count; ++k) {
		const tCIU32 n = order.links[k];
		tCIU32 word = 0;
		// Per-link registers lie 32 apart, so the power word of link 2 is register 104 + 64 = 168.
		if (tCIRC rc = RegPeek(kRegPower + kLinkStride * n, &word)) {
			CXPerror("%s(ERR:): CXP_FIELD_PEEK failed for (%s/%d)", kSig,
			         "ENABLE_POCXP_SYSTEM", int(n));
			return atOnce(rc);
		}
		const tCIU32 want = (wanted >> n) & 1u;
		// Links already in the wanted state are not written; when none changes, the power-up wait
		// is skipped altogether.
		if (((word & kPowerBit) != 0) == (want != 0))
			continue;
		if (tCIRC rc = RegPoke(kRegPower + kLinkStride * n, want << 15, kPowerBit)) {
			CXPerror("%s(ERR:): CXP_FIELD_POKE failed for (%s/%d)", kSig,
			         "ENABLE_POCXP_SYSTEM", int(n));
			return atOnce(rc);
		}
		++changes;
	}
	if (changes) {
		// A time-out from the file is outside input: its microseconds may not fit 32 bits.
		const uint64_t us = b.camTimeout < 2000 ? 2000000u : uint64_t(b.camTimeout) * 1000u;
		// A time-out of 3000 ms waits 3000000 microseconds, and one below 2000 ms is raised to two
		// seconds. The cap also keeps the value positive when it is logged as an int.
		const tCIU32 waitUs = us > 0x7FFFFFFFu ? 0x7FFFFFFFu : tCIU32(us);
		CXPlog("cZTVFGCXP1::AfterCONinit: power enable now 0x%X (%d); wait %d uSec", wanted,
		       changes, int(waitUs));
		DoDelay(waitUs);
	} else {
		CXPlog("cZTVFGCXP1::AfterCONinit: power enable already 0x%X no wait", wanted);
	}

	// The host links of this camera.
	const tCIU32 affinity = b.links == 4 ? 0 : GetLinkAffinity();
	tCIU32 bits[2] = {0, 0};
	switch (b.links) {
	case 1:
		if (!lowBits(affinity, bits, 1)) {
			CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): %d is bad affinity for (1)",
			         int(affinity));
			return stop(kCIEfailureErr);
		}
		linkList[0] = bits[0];
		b.linkMask = 1u << bits[0];
		break;
	case 2: {
		if (b.vfg != 0 && b.vfg != 2) {
			CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): %d numl no good w/VFG %d", int(b.links),
			         int(b.vfg));
			return stop(kCIEfailureErr);
		}
		const int found = lowBits(affinity, bits, 2);
		if (!found) {
			CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): %d is bad affinity (2)", int(affinity));
			return stop(kCIEfailureErr);
		}
		// One affinity bit stands for a pair starting there: bit 2 gives links 2 and 3. Bit 3
		// would give link 4, which the range check further down refuses.
		if (found == 1)
			bits[1] = bits[0] + 1;
		linkList[0] = bits[0];
		linkList[1] = bits[1];
		b.linkMask = (1u << bits[0]) | (1u << bits[1]);
		break;
	}
	case 4:
		if (b.vfg != 0) {
			CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): %d numl no good w/VFG %d", int(b.links),
			         int(b.vfg));
			return stop(kCIEfailureErr);
		}
		b.linkMask = 0xF;
		break;
	default:
		CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): %d numl not supported (1)", int(b.links));
		return stop(kCIEfailureErr);
	}
	// The affinity is outside input: a host link the board lacks is never reached.
	for (tCIU32 i = 0; i < b.links; ++i)
		if (linkList[i] >= boardLinks) {
			CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): linkList[%d] is %d", int(i),
			         int(linkList[i]));
			return stop(kCIEfailureErr);
		}
	// With synthetic data there is no camera to talk to, so the link phase is skipped. The status
	// is success, so BringUpEnd still calls AfterCXPinit.
	if (DataIsSynthetic()) {
		CXPlog("cZTVFGCXP1::AfterCONinit: early out w/synthetic data");
		return stop(kCIEnoErr);
	}
	if (b.links == 1 && b.ddma && b.vfg != 0 && b.vfg != 2) {
		CXPlog("cZTVFGCXP1::AfterCONinit: %d vfgNum and ddma w/%d", int(b.vfg), int(b.links));
		return stop(kCIEfailureErr);
	}
	*stage = kGoOn;
	return kCIEnoErr;
}

// Holds the reset for 10 ms and waits another 10 ms after releasing it. It also sets the needed
// link count to 0, so BringUpLinks must program that count again after calling this.
void cZTVFGCXP1::PulseFrontEnd()
{
	FieldPoke(tCIU32(fieldIndex[kCXP1fPFG_RESET]), 1);
	sleepMs(10);
	FieldPoke(tCIU32(fieldIndex[kCXP1fPFG_RESET]), 0);
	sleepMs(10);
	FieldPoke(tCIU32(fieldIndex[kCXP1fNUM_LINKS_NEEDED]), 0);
	CXPlog("cZTVFGCXP1::AfterCONinit: PFG_RESET done");
}

// Counts over all host links and marks the aligned ones, but does not clear marks of links that
// have dropped. Callers that want a fresh picture clear linkAligned first.
tCIRC cZTVFGCXP1::CountAligned(int *count)
{
	*count = 0;
	for (tCIU32 n = 0; n < tCIU32(kHostLinks); ++n) {
		tCIU32 word = 0;
		if (tCIRC rc = RegPeek(kRegSerdes + kLinkStride * n, &word)) {
			CXPerror("%s(ERR:): CXP_FIELD_PEEK failed for (%s/%d)", kSig, "SERDES_ALIGNED",
			         int(n));
			return rc;
		}
		if (word & kAlignedBit) {
			linkAligned[n] = 1;
			++*count;
		}
	}
	return kCIEnoErr;
}

// Closes the bring-up on success and on most failures. It takes the result so far from
// mLastStatus, clears interrupt state on the chosen links and calls AfterCXPinit only if there was
// no error; that call's result then becomes the final one.
tCIRC cZTVFGCXP1::BringUpEnd(tBringUp &b)
{
	tCIRC result = mLastStatus;
	CXPlog("cZTVFGCXP1::AfterCONinit: cl(%d %d %d %d) la(%d %d %d %d) rc(%d %d %d %d)",
	       cameraOfLink[0], cameraOfLink[1], cameraOfLink[2], cameraOfLink[3],
	       int(linkAligned[0]), int(linkAligned[1]), int(linkAligned[2]), int(linkAligned[3]),
	       b.hostId[0], b.hostId[1], b.hostId[2], b.hostId[3]);
	CXPlog("cZTVFGCXP1::AfterCONinit: tr(%d %d %d %d) l2c(%d %d %d %d) ll(%d %d %d %d)",
	       b.ordinal[0], b.ordinal[1], b.ordinal[2], b.ordinal[3], b.mine[0], b.mine[1],
	       b.mine[2], b.mine[3], int(linkList[0]), int(linkList[1]), int(linkList[2]),
	       int(linkList[3]));
	bringUpBusy = 0;
	for (tCIU32 i = 0; i < numLinks && i < tCIU32(kHostLinks); ++i) {
		const tCIU32 L = linkList[i];
		CXPlog("cZTVFGCXP1::AfterCONinit: clearing CXP interrupt bits on (%u/%u)", i, L);
		// After a failed choice of links, linkList may hold a number the board lacks, such as the
		// 4 from an affinity of bit 3.
		if (L >= boardLinks)
			continue;
		const tCIU32 base = kLinkStride * L;
		// WP and mask are saved, changed for the clearing and then put back. For each of the 32
		// bits, WP holds just that bit around the write of 0 to the status register and returns to
		// 0 before the next.
		tCIU32 wp = 0, mask = 0;
		RegPeek(kRegIntWP + base, &wp);
		RegPoke(kRegIntWP + base, 0, 0xFFFFFFFFu);
		RegPeek(kRegIntMask + base, &mask);
		RegPoke(kRegIntMask + base, 0xFFFFFFFFu, 0xFFFFFFFFu);
		for (tCIU32 k = 0; k < 32; ++k) {
			RegPoke(kRegIntWP + base, 1u << k, 0xFFFFFFFFu);
			RegPoke(kRegIntStatus + base, 0, 0xFFFFFFFFu);
			RegPoke(kRegIntWP + base, 0, 0xFFFFFFFFu);
		}
		RegPoke(kRegIntWP + base, wp, 0xFFFFFFFFu);
		RegPoke(kRegIntMask + base, mask, 0xFFFFFFFFu);
	}
	if (result == kCIEnoErr)
		result = AfterCXPinit(b.cameraList);
	CXPlog("cZTVFGCXP1::AfterCONinit: config complete; ints cleared (%s)", ErrStr(result));
	return mLastStatus = result;
}

// Programs the board for the links found. Every return counts as kStop unless stated otherwise, so
// BringUpEnd normally follows. Discovery runs only when usualInit is 1; otherwise the link order
// chosen from the settings is used and only the master link is looked up.
tCIRC cZTVFGCXP1::BringUpLinks(tBringUp &b, int *stage)
{
	*stage = kStop;
	tCIU32 local = b.links; // the resynchronisation may change it
	if (usualInit == 1) {
		if (tCIRC rc = BringUpDiscovery(b, &local, stage))
			return rc;
		// Discovery returns kCIEnoErr in this case and leaves the real code in mLastStatus, so the
		// stage has to be tested as well as the return value.
		if (*stage == kReturnAtOnce)
			return mLastStatus;
		*stage = kStop;
	} else {
		b.master = CXPgetMasterLink(linkList[0]);
	}

	// The board's link programming.
	if (DataIsSynthetic())
		return kCIEnoErr;
	PulseFrontEnd();
	RegPoke(pktCtlReg, 0, pktCtlMask);
	if (tCIRC rc = CXPversionNegotiate(linkList, numLinks, b.maxVersion)) {
		CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): CXP version indeterminate");
		return rc;
	}
	// The count may have changed during resynchronisation. It indexes linkList and the message
	// table below, so other values must stop here.
	if (local != 1 && local != 2 && local != 4) {
		CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): %d numl not supported (3)", int(local));
		return kCIEfailureErr;
	}
	static const char *const kOrderFailed[] = {
	    "cZTVFGCXP1::AfterCONinit(ERR:): set LINK_0_ORDER (1) failed",
	    "cZTVFGCXP1::AfterCONinit(ERR:): set LINK_0_ORDER (2) failed",
	    "cZTVFGCXP1::AfterCONinit(ERR:): set LINK_1_ORDER (3) failed",
	    "cZTVFGCXP1::AfterCONinit(ERR:): set LINK_0_ORDER (4) failed",
	    "cZTVFGCXP1::AfterCONinit(ERR:): set LINK_1_ORDER (5) failed",
	    "cZTVFGCXP1::AfterCONinit(ERR:): set LINK_2_ORDER (6) failed",
	    "cZTVFGCXP1::AfterCONinit(ERR:): set LINK_3_ORDER (7) failed",
	};
	// The messages are grouped by link count: entry 0 for one link, 1 and 2 for two, 3 to 6 for
	// four.
	const tCIU32 firstText = local == 1 ? 0 : local == 2 ? 1 : 3;
	for (tCIU32 i = 0; i < local; ++i)
		if (tCIRC rc = FieldPoke(tCIU32(fieldIndex[kCXP1fLINK_0_ORDER + int(i)]), linkList[i])) {
			CXPerror(kOrderFailed[firstText + i]);
			return rc;
		}
	// Set after the order fields; PulseFrontEnd has left this count at 0 until now.
	if (tCIRC rc = FieldPoke(tCIU32(fieldIndex[kCXP1fNUM_LINKS_NEEDED]), local)) {
		CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): %d set NUM_LINKS_NEEDED failed",
		         int(linkList[0]));
		return rc;
	}
	CXPlog("cZTVFGCXP1::AfterCONinit: %d numl, ll (%d/%d/%d/%d)", int(local), int(linkList[0]),
	       int(linkList[1]), int(linkList[2]), int(linkList[3]));
	sleepMs(500);

	// Interrupt destinations and, for cameras of several links, the packet counters.
	tCIU32 first = 0, count = 0, dest = 0;
	// Two-link cameras use the pair starting at the VFG number: VFG 2 routes links 2 and 3 to
	// destination 2. Four links all go to destination 0, and a single link goes to its own VFG.
	if (local == 2) {
		if (b.vfg != 0 && b.vfg != 2) {
			CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): %d not valid as 2 link", int(b.vfg));
			return kCIEfailureErr;
		}
		first = b.vfg, count = 2, dest = b.vfg;
	} else if (local == 4) {
		first = 0, count = 4, dest = 0;
	} else {
		first = linkList[0], count = 1, dest = b.vfg & 3u;
	}
	for (tCIU32 n = first; n < first + count; ++n)
		if (tCIRC rc = RegPoke(kRegIntDest + kLinkStride * n, dest, 3)) {
			CXPerror("%s(ERR:): CXP_FIELD_POKE failed for (%s/%d)", kSig, "LINK_INT_DEST",
			         int(n));
			*stage = kReturnAtOnce;
			return rc;
		}
	if (local > 1)
		for (tCIU32 n = first; n < first + count; ++n)
			RegPoke(kRegPktCounts + kLinkStride * n, 0, 0xFFFFFFFFu);

	CXPlog("cZTVFGCXP1::AfterCONinit: front end management done");
	CXPclearAllTxRxFIFOs(local);
	streamSizePending = 1;
	CXPgetSizes(b.master);
	// Discovery switches this enable off before it resets the links; it comes back on only if
	// linksReset is 0 by now.
	if (tCIRC rc = FieldPoke(tCIU32(fieldIndex[kCXP1fENINT_CXP]), linksReset ? 0 : 1))
		return rc;
	// An error in this list does not skip the final FIFO clearing. It is returned ahead of a
	// stored resynchronisation error.
	tCIRC status = CXPwriteRegList(b.master, b.afterCount, b.after);
	if (status)
		CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): CXP reg after");
	CXPclearAllTxRxFIFOs(local);
	return status ? status : b.resync;
}

// Resets the links, waits for them to align again, settles speed and link count, then works out
// which host links belong to this camera. Errors from the alignment count go through atOnce, which
// stores the code in mLastStatus and itself returns success; others are returned directly.
tCIRC cZTVFGCXP1::BringUpDiscovery(tBringUp &b, tCIU32 *local, int *stage)
{
	auto atOnce = [&](tCIRC rc) {
		*stage = kReturnAtOnce;
		mLastStatus = rc;
		return kCIEnoErr;
	};
	for (int k = 0; k < kHostLinks; ++k)
		linkAligned[k] = 0;
	// The number aligned before the reset is the target of the wait after it.
	int before = 0;
	if (tCIRC rc = CountAligned(&before))
		return atOnce(rc);
	CXPlog("cZTVFGCXP1::AfterCONinit: %d numl, %d ALIGNED, %d synthetic", int(numLinks),
	       before, int(DataIsSynthetic()));
	if (tCIRC rc = FieldPoke(tCIU32(fieldIndex[kCXP1fENINT_CXP]), 0)) {
		CXPlog("cZTVFGCXP1::AfterCONinit: could not clear ENINT_CXP!");
		return rc;
	}
	ResetLinks(numLinks);
	linksReset = 1;
	// The time-out is in milliseconds and GetTOD in seconds, so 3000 gives a deadline three
	// seconds ahead.
	const double deadline = GetTOD() + b.camTimeout / 1000.0;
	for (int k = 0; k < kHostLinks; ++k)
		linkAligned[k] = 0;
	int after = 0;
	// Checks at least once, whatever the time-out. Running out of time is not an error: the work
	// goes on with the links that did align.
	do {
		sleepMs(10);
		if (tCIRC rc = CountAligned(&after))
			return atOnce(rc);
	} while (after < before && GetTOD() < deadline);
	CXPlog("cZTVFGCXP1::AfterCONinit: after reset %d/%d numl, %d ALIGNED)", after,
	       int(numLinks), before);
	if (tCIRC rc = CXPverifyIO(1))
		return rc;
	b.master = CXPgetMasterLink(linkList[0]);
	CXPlog("cZTVFGCXP1::AfterCONinit: the linkNum is %d (%d %d %d %d)", int(b.master),
	       int(linkList[0]), int(linkList[1]), int(linkList[2]), int(linkList[3]));
	if (CXPwriteRegList(b.master, b.beforeCount, b.before))
		CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): CXP reg before");
	if (tCIRC rc = CXPgetSizes(b.master))
		return rc;
	// Speed 0 asks for the camera's default. Its low byte is looked up in CXPLinkSpeeds and the
	// index of the first match becomes the speed; without a match, index 1 is used.
	if (b.speed == 0) {
		const tCIU32 code = b.linkConfigDefault & 0xFFFFu;
		b.speed = 1;
		bool found = false;
		for (tCIU32 i = 0; i < 8 && !found; ++i)
			if (CXPLinkSpeeds[i].code == (code & 0xFFu)) {
				b.speed = i;
				found = true;
			}
		if (found)
			CXPlog("cZTVFGCXP1::AfterCONinit: lspeed was 0, is now %d", int(b.speed));
		else
			CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): lspeed 0, no find 0x%08X, using 1",
			         code);
	}
	// May change *local, and the steps after it use the new count.
	b.resync = CXPresyncFunc(b.master, b.speed, local);
	// The low byte of option 8 goes into bits 24 to 31 above the link bits: option 5 with links 0
	// and 1 gives 0x05000003. It must be in place before CXPsetLink.
	b.linkMask |= (tCIU32(IntOption(8)) & 0xFFu) << 24;
	if (b.resync)
		CXPlog("cZTVFGCXP1::AfterCONinit: %d continue anyway", int(b.master));
	// A fresh count: links that aligned after the reset and dropped since are not mapped.
	for (int k = 0; k < kHostLinks; ++k)
		linkAligned[k] = 0;
	int aligned = 0;
	if (tCIRC rc = CountAligned(&aligned))
		return atOnce(rc);
	CXPlog("cZTVFGCXP1::AfterCONinit: after resync %d numl, %d ALIGNED", int(*local), aligned);
	sleepMs(100);
	if (tCIRC rc = CXPverifyIO(*local))
		return rc;
	CXPclearAllTxRxFIFOs(*local);
	streamSizePending = 1;
	if (tCIRC rc = CXPgetSizes(b.master))
		return rc;
	CXPclearAllTxRxFIFOs(*local);
	if (tCIRC rc = CXPsetLink(b.linkMask)) {
		CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): CXPsetLink %d/%d/%d gave '%s'",
		         int(StaticStatus().deviceIndex), int(b.vfg), int(b.linkMask), ErrStr(rc));
		return rc;
	}
	return MapCameraLinks(b, *local);
}

// Finds out how host links and camera links are wired and rewrites linkList in the camera's own
// order. It marks each camera through its link 0 with the number of the host link, then reads the
// mark back through all aligned links; links that return the same mark lead to the same camera.
tCIRC cZTVFGCXP1::MapCameraLinks(tBringUp &b, tCIU32 local)
{
	// The loops below address host links by board number and not by position in linkList. The flag
	// must be lowered again on every way out, the failing read included.
	directLinks = 1;
	for (tCIU32 i = 0; i < boardLinks; ++i) {
		if (!linkAligned[i])
			continue;
		tCIU32 id = 0;
		if (CXPreadReg(i, kRegDeviceLinkID, &id) != kCIEnoErr) {
			CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): read DeviceLinkID %d failed", int(i));
			directLinks = 0;
			return kCIEfailureErr;
		}
		b.deviceId[i] = int32_t(id);
	}
	// Device link 0 receives the mark. With a camera on host links 2 and 3 and its link 0 on host
	// link 2, the camera is given 0x1002.
	for (tCIU32 i = 0; i < boardLinks; ++i)
		if (b.deviceId[i] == 0)
			if (tCIRC rc = CXPwriteReg(i, kRegMasterHostLinkID, kHostIdBase + i))
				CXPlog("cZTVFGCXP1::AfterCONinit: wr MasterHostLinkID %d/0x%08X gave '%s'",
				       int(i), b.linkMask, ErrStr(rc));
	// A separate loop, because all marks must be written before any is read. In the example above,
	// links 2 and 3 both return 0x1002.
	for (tCIU32 i = 0; i < boardLinks; ++i) {
		if (!linkAligned[i])
			continue;
		tCIU32 id = 0;
		if (tCIRC rc = CXPreadReg(i, kRegMasterHostLinkID, &id))
			CXPlog("cZTVFGCXP1::AfterCONinit: rd MasterHostLinkID %d/0x%08X gave '%s'",
			       int(i), b.linkMask, ErrStr(rc));
		else
			b.hostId[i] = int32_t(id);
	}
	directLinks = 0;

	// Equal host ids group the host links by camera; each camera's master link names it.
	auto masterOf = [&](tCIU32 i) { return tCIU32(b.hostId[i]) - kHostIdBase; };
	// Cameras are numbered in order of their first host link. Ids 0x1000, 0x1000, 0x1002, 0x1002
	// set ordinal[0] = 0 and ordinal[2] = 1, and cameraOfLink becomes 0, 0, 1, 1.
	int32_t cameras = 0;
	for (tCIU32 i = 0; i < boardLinks; ++i)
		if (b.hostId[i] != -1 && masterOf(i) < boardLinks && b.ordinal[masterOf(i)] == -1)
			b.ordinal[masterOf(i)] = cameras++;
	for (tCIU32 i = 0; i < boardLinks; ++i)
		if (b.hostId[i] != -1 && masterOf(i) < boardLinks)
			cameraOfLink[i] = b.ordinal[masterOf(i)];
	if (b.vfg >= tCIU32(kHostLinks)) {
		CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): VFG %d has no camera link", int(b.vfg));
		return kCIEfailureErr;
	}
	// This camera is the one on the host link whose number equals the VFG number; that is why the
	// VFG was checked against kHostLinks first.
	const int32_t my = cameraOfLink[b.vfg];
	tCIU32 found = 0;
	if (my != -1)
		for (tCIU32 p = 0; p < tCIU32(kHostLinks); ++p)
			if (cameraOfLink[p] == my)
				b.mine[found++] = int32_t(p);
	// Finding more links than needed is accepted, and the lowest numLinks of them are used.
	if (found < numLinks) {
		CXPlog("cZTVFGCXP1::AfterCONinit: %d is not enough links for %d", int(found),
		       int(numLinks));
		return kCIEfailureErr;
	}
	for (tCIU32 i = 0; i < numLinks; ++i) {
		const tCIU32 p = tCIU32(b.mine[i]);
		// The device link id is the position in linkList. If host links 2 and 3 carry device links
		// 1 and 0, linkList starts 3, 2. An unknown id of -1 turns into a huge number and is only
		// logged.
		const tCIU32 d = tCIU32(b.deviceId[p]);
		if (d < boardLinks)
			linkList[d] = p;
		else
			CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): DeviceLinkID %d is %d", int(i),
			         int(b.deviceId[p]));
	}
	// Positions that no device link filled keep their earlier value, so the whole list is checked
	// again before it is used to program the board.
	for (tCIU32 i = 0; i < numLinks; ++i)
		if (linkList[i] >= boardLinks) {
			CXPerror("cZTVFGCXP1::AfterCONinit(ERR:): linkList[%d] is %d", int(i),
			         int(linkList[i]));
			return kCIEfailureErr;
		}
	CXPlog("cZTVFGCXP1::AfterCONinit: clear %d FIFOs after linkspeed", int(local));
	CXPclearAllTxRxFIFOs(local);
	return kCIEnoErr;
}
