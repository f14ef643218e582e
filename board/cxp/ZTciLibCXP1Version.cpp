// CoaXPress version negotiation, the link affinity a board object publishes in the driver, and
// the map of the cameras over a board's host links.
#include "board/cxp/ZTciLibCXP1.h"

#include <cstdio>
#include <optional>

namespace
{

constexpr char kSigNegotiate[] = "tCIRC cZTVFGCXP1::CXPversionNegotiate(tCIU32*, tCIU32, tCIU32)";

constexpr tCIU32 kRegRevision = 0x0004, kRegDeviceLinkID = 0x4004,
                 kRegMasterHostLinkID = 0x4008, kRegLinkConfig = 0x4014,
                 kRegLinkConfigDefault = 0x4018, kRegVersionsSupported = 0x4044,
                 kRegVersionUsed = 0x4048;
// Versions are packed as major in the upper half and minor in the lower, the split CXPtestRevision
// undoes: 0x10001 is 1.1 and 0x20000 is 2.0.
constexpr tCIU32 kVersion11 = 0x10001, kVersion20 = 0x20000;
// CXPsetLink writes this driver slot and CXPgetLink reads it back through the eighth argument of
// VFGinquire2, so the two must change together.
constexpr tCIU32 kAffinitySlot = 7;
// Marks an unused record entry and a host link without a camera, and ends sSupportConfigs, whose
// last row spells the same 255 as a literal.
constexpr tCIU32 kNone = 255;
// A NUMLINKS of 99 in the driver's camera data leaves the camera's own default link count in
// force.
constexpr tCIU32 kDefaultLinks = 99;

} // namespace

// Rows must stay in ascending code order: CXPversionNegotiate stops at the first code above the
// caller's limit and keeps the last row that matched. The bit is tested against the camera's
// supported versions, the third column is written to the camera and the fourth goes to the board's
// links.
const tCXPversion cZTVFGCXP1::CXPVersions[3] = {
    {"1.0", 0x1, 0x10000, 0x10000},
    {"1.1", 0x2, kVersion11, kVersion11},
    {"2.0", 0x4, kVersion20, kVersion20},
};

// {VFG, links, master}: the pods a camera may occupy, searched in order.
#define ZT_POD(vfg, links, master)                                                                 \
	{                                                                                          \
		vfg, links, master, {255, 255, 255, 255}, { 0, 0, 0, 0 }                           \
	}
// A row covers host links VFG to VFG + links - 1, so {2, 2, 3} is links 2 and 3 with the master on
// 3. Each pair of link count and master occurs once, which lets CXPmapCameraLinks stop at the
// first match. No row has three links, so a camera found on three keeps VFG 255.
const tCXPlinkRecord cZTVFGCXP1::sSupportConfigs[13] = {
    ZT_POD(0, 4, 0), ZT_POD(0, 4, 1), ZT_POD(0, 4, 2), ZT_POD(0, 4, 3),       ZT_POD(0, 2, 0),
    ZT_POD(0, 2, 1), ZT_POD(2, 2, 2), ZT_POD(2, 2, 3), ZT_POD(0, 1, 0),       ZT_POD(1, 1, 1),
    ZT_POD(2, 1, 2), ZT_POD(3, 1, 3), ZT_POD(255, 255, 255),
};
#undef ZT_POD

// Picks the highest version that host, camera and `highest` share, then switches the camera, the
// board's links and cxpVersion to it. links[0] is the camera's master link and is read even when
// count is 0. The checks and the choice all come before the first write, so an error there leaves
// both sides as they were. A board or camera below 2.0 ends early with kCIEnoErr and nothing
// written.
tCIRC cZTVFGCXP1::CXPversionNegotiate(tCIU32 *links, tCIU32 count, tCIU32 highest)
{
	if (!links)
		return mLastStatus = kCIEnullArg;
	tCIU32 M = 0;
	if (tCIRC rc = UseLink(kSigNegotiate, links[0], &M))
		return mLastStatus = rc;
	const tCXPboardLinks *board = BoardLinks(StaticStatus().pciDeviceId);
	if (!board) {
		CXPerror("cZTVFGCXP1::CXPversionNegotiate(ERR:): dDevID %d not known",
		         int(StaticStatus().pciDeviceId));
		return mLastStatus = kCIEfailureErr;
	}
	if (board->hostVersion < kVersion20) {
		CXPlog("cZTVFGCXP1::CXPversionNegotiate: host is CXP 1.1, running CXP 1.1.");
		return mLastStatus = kCIEnoErr;
	}
	if (count > board->hostLinks)
		return mLastStatus = kCIErangeErr;
	// The host's side of the match, in the bits of CXPVersions: 0x2 for 1.1 and 0x4 for 2.0.
	// Without 0x1, version 1.0 can't be chosen.
	const tCIU32 hostMask = 0x6;

	tCIU32 revision = 0;
	if (tCIRC rc = CXPreadReg(M, kRegRevision, &revision)) {
		CXPerror("cZTVFGCXP1::CXPversionNegotiate(ERR:): unable to determine CXP device "
		         "revision.");
		return mLastStatus = rc;
	}
	if (revision < kVersion20) {
		CXPlog("cZTVFGCXP1::CXPversionNegotiate: device is CXP 1.1, running CXP 1.1.");
		return mLastStatus = kCIEnoErr;
	}
	tCIU32 device = 0;
	if (tCIRC rc = CXPreadReg(M, kRegVersionsSupported, &device)) {
		CXPerror("cZTVFGCXP1::CXPversionNegotiate(ERR:): unable to determine CXP device "
		         "version support.");
		return mLastStatus = rc;
	}
	if (!(device & hostMask)) {
		CXPerror("cZTVFGCXP1::CXPversionNegotiate(ERR:): host-device revisions incompliant "
		         "(0x%08X/0x%08X).",
		         hostMask, device);
		return mLastStatus = kCIEdeviceRevisionErr;
	}
	// With device bits 0x7 and highest 0x20000, row 1.1 matches first and 2.0 then replaces it;
	// with highest 0x10001 the loop breaks before 2.0 and 1.1 stays. Device bits 0x4 with highest
	// 0x10001 pass the mask check above yet leave nothing chosen.
	const tCXPversion *chosen = nullptr;
	for (const tCXPversion &row : CXPVersions) {
		if (row.code > highest)
			break;
		if (row.bit & hostMask & device)
			chosen = &row;
	}
	if (!chosen) {
		CXPerror("cZTVFGCXP1::CXPversionNegotiate(ERR:): could not resolve host-device "
		         "revisions (0x%08X/0x%08X).",
		         hostMask, device);
		return mLastStatus = kCIEdeviceRevisionErr;
	}
	// A set indexed by host link: a link listed twice is held and switched once, and walking it by
	// index gives the link order the holds need.
	bool cameraLink[kHostLinks] = {};
	cameraLink[M] = true;
	for (tCIU32 i = 1; i < count; ++i) {
		if (links[i] >= tCIU32(kHostLinks)) {
			CXPerror("%s(ERR:): BAD link %d", kSigNegotiate, int(links[i]));
			return mLastStatus = kCIErangeErr;
		}
		cameraLink[links[i]] = true;
	}
	auto setBoards = [&](tCIU32 version) -> tCIRC {
		for (tCIU32 l = 0; l < tCIU32(kHostLinks); ++l)
			if (cameraLink[l])
				if (tCIRC rc = SetLinkVersion(kSigNegotiate, l, version))
					return rc;
		return kCIEnoErr;
	};
	{
		// The camera and the board change their framing together: no other caller's command
		// goes in between on any of the camera's links. Taken in link order, as by every caller
		// that holds several.
		std::optional<tChannelHold> holds[kHostLinks];
		// A hold that fails returns out of this block, which destroys the holds already taken;
		// nothing has been written by then.
		for (tCIU32 l = 0; l < tCIU32(kHostLinks); ++l)
			if (cameraLink[l])
				if (tCIRC rc = holds[l].emplace(*this, l).Status())
					return mLastStatus = rc;
		CXPlog("cZTVFGCXP1::CXPversionNegotiate: set device to version (0x%08X).",
		       chosen->code);
		// The camera goes first, while both ends still share the old framing. If this write fails,
		// the board's links and cxpVersion stay unchanged.
		if (tCIRC rc = CXPwriteReg(M, kRegVersionUsed, chosen->code)) {
			CXPerror("cZTVFGCXP1::CXPversionNegotiate(ERR:): could not set device version");
			return mLastStatus = rc;
		}
		CXPlog("cZTVFGCXP1::CXPversionNegotiate: set board to version (0x%08X).",
		       chosen->board);
		cxpVersion = chosen->code;
		if (tCIRC rc = setBoards(chosen->board))
			return mLastStatus = rc;
		// DoDelay counts microseconds, so this is 50 ms for both ends to settle, spent with the
		// links still held.
		DoDelay(50000);
	}
	// The register is read back over the new framing; a failed read and a different value both
	// lead to the fall-back to 1.1.
	tCIU32 used = 0;
	const tCIRC readBack = CXPreadReg(M, kRegVersionUsed, &used);
	if (readBack != kCIEnoErr || used != chosen->code) {
		CXPerror("cZTVFGCXP1::CXPversionNegotiate(ERR:): error changing device revision. "
		         "running default version.");
		// The links and the object go back to what every link still speaks.
		cxpVersion = kVersion11;
		setBoards(kVersion11);
		return mLastStatus = readBack;
	}
	CXPlog("cZTVFGCXP1::CXPversionNegotiate: cxp revision set (%s).", chosen->name);
	return mLastStatus = kCIEnoErr;
}

// Returns a difference, not a status: positive when the camera is newer than major.minor, 0 when
// equal, negative when older. A camera at 0x20000 tested against 1.1 gives 2 - 1 = 1; one at
// 0x10000 gives 0 - 1 = -1. An unreadable revision also gives -1, so a caller can't tell it from
// an older camera.
tCIRC cZTVFGCXP1::CXPtestRevision(int major, int minor)
{
	CXPverbose("cZTVFGCXP1::CXPtestRevision(VERB): testing v%d.%d", major, minor);
	tCIU32 own = 0, revision = 0;
	if (!OwnHostLink(&own) || CXPreadReg(own, kRegRevision, &revision) != kCIEnoErr)
		return -1;
	const int cameraMajor = int(revision >> 16), cameraMinor = int(revision & 0xFFFF);
	CXPlog("cZTVFGCXP1::CXPtestRevision: camera revision v%d.%d (testing v%d.%d)", cameraMajor,
	       cameraMinor, major, minor);
	return cameraMajor != major ? cameraMajor - major : cameraMinor - minor;
}

// Fetches the affinity word that CXPsetLink left in the driver. The word is zeroed before the
// inquiry, so an empty slot reads as 0 with kCIEnoErr, meaning no affinity is set.
tCIRC cZTVFGCXP1::CXPgetLink(tCIU32 *word)
{
	if (tCIRC rc = VerifyInstance())
		return rc;
	if (!word)
		return mLastStatus = kCIEnullArg;
	*word = 0;
	tCItypedData *slot7 = nullptr;
	mLastStatus = VFGinquire2(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
	                          &slot7, nullptr, nullptr);
	if (mLastStatus != kCIEnoErr) {
		CXPerror("cZTVFGCXP1::CXPgetLink(ERR:): VFGinquire2 gave '%s'", ErrStr(mLastStatus));
		return mLastStatus;
	}
	if (!slot7)
		return kCIEnoErr;
	// The type is checked before the cast because list entries carry untyped value pointers.
	const tCItdpEntry *item = FindInTDP(slot7, "linkAffinity");
	if (item && item->type == kCItdpU32 && item->value) {
		*word = *static_cast<const tCIU32 *>(item->value);
		return kCIEnoErr;
	}
	CXPerror("cZTVFGCXP1:CXPgetLink(ERR:): FindInTDP gave '%s'", ErrStr(mLastStatus));
	return mLastStatus;
}

// Publishes a link mask in the driver, or clears the slot when the masked bits are 0. The accepted
// masks are the pods of sSupportConfigs: single links 1, 2, 4 and 8, the pairs 3 and 12, and 15
// for all four; a mask such as 6, which straddles two pairs, is refused. Bits outside
// kCiCXPlinkBitMask aren't checked but are published with the word.
tCIRC cZTVFGCXP1::CXPsetLink(tCIU32 word)
{
	if (!WriteAccess())
		return mLastStatus = kCIEnoWrPermission;
	switch (word & tCIU32(kCiCXPlinkBitMask)) {
	case 0:
		CXPlog("cZTVFGCXP1::CXPsetLink: removing");
		return mLastStatus = TDPtoDriver(nullptr, kAffinitySlot, 0);
	case 1:
	case 2:
	case 3:
	case 4:
	case 8:
	case 12:
	case 15:
		break;
	default:
		CXPerror("cZTVFGCXP1::CXPsetLink(ERR:): 0x%08X is bad link spec", word);
		return mLastStatus = kCIErangeErr;
	}
	// The list belongs to this method, so each path from here on frees it, after a successful
	// TDPtoDriver too.
	tCItypedData *list = nullptr;
	if (tCIRC rc = AddTDP(&list, kCItdpU32, 0, "linkAffinity", &word)) {
		CXPerror("cZTVFGCXP1::CXPsetLink(ERR:): AddTDP gave '%s'", ErrStr(rc));
		FreeTDP(list);
		return mLastStatus = rc;
	}
	if (tCIRC rc = TDPtoDriver(list, kAffinitySlot, 0)) {
		CXPerror("cZTVFGCXP1::CXPsetLink(ERR:): TDPtoDriver gave '%s'", ErrStr(rc));
		FreeTDP(list);
		return mLastStatus = rc;
	}
	FreeTDP(list);
	CXPlog("cZTVFGCXP1::CXPsetLink: set v4l/dev %d/%d to 0x%08X mask", mIndex,
	       int(StaticStatus().deviceIndex), word);
	return mLastStatus = kCIEnoErr;
}

// Later sources override earlier ones: the bit of the object's own number, then the driver's word,
// then LinkAffinity from the configuration file. Object 2 alone gives 4; a driver word of 12 makes
// it 12; a file value of 3 makes it 3. If the driver can't be asked, the own bit is returned
// without looking at the file.
tCIU32 cZTVFGCXP1::GetLinkAffinity()
{
	const tCIU32 own = StaticStatus().fgNumber;
	// Shifting a 32-bit value by 32 or more is undefined, so such a number yields an empty mask.
	tCIU32 mask = own < 32 ? 1u << own : 0;
	tCIU32 word = 0;
	if (tCIRC rc = CXPgetLink(&word)) {
		CXPerror("cZTVFGCXP1::GetLinkAffinity(ERR:): CXPgetLink gave '%s'", ErrStr(rc));
		return mask;
	}
	char suffix[32] = "";
	if (word & tCIU32(kCiCXPlinkBitMask)) {
		mask = word & tCIU32(kCiCXPlinkBitMask);
		CXPlog("cZTVFGCXP1::GetLinkAffinity: %d/0x%08X from driver", int(mask), word);
		std::snprintf(suffix, sizeof suffix, " (%d from driver)", int(mask));
	}
	tCItypedData *cfg = nullptr;
	if (CXPgetCfgCamData(&cfg, nullptr) != kCIEnoErr) {
		CXPerror("cZTVFGCXP1::GetLinkAffinity(ERR:): could not get cfg file");
		return mask;
	}
	int32_t value = 0;
	const char *text = "";
	// Negative means the entry is there but isn't a valid number, 0 that it is absent, positive
	// that value is set.
	const int got = ListNumber(cfg, "LinkAffinity", &value, &text);
	if (got < 0) {
		CXPerror("cZTVFGCXP1::GetLinkAffinity(ERR:): '%s'/'%s' is invalid", "LinkAffinity",
		         text);
		return mask;
	}
	if (got > 0) {
		// A file value is returned as it stands, without the mask or the pod check of CXPsetLink.
		// Zero would select no link, so it is logged and the mask found so far is used.
		if (value) {
			CXPlog("cZTVFGCXP1::GetLinkAffinity: %d from cfg", value);
			return tCIU32(value);
		}
		CXPerror("cZTVFGCXP1::GetLinkAffinity(ERR:): cfg file setting was %d", value);
	}
	CXPlog("cZTVFGCXP1::GetLinkAffinity: %d default%s", int(mask), suffix);
	return mask;
}

// Fills one record per camera in three passes: number the cameras and set their link counts,
// survey what each live link carries, then group the links and match them to a pod. `records` must
// hold `count` entries. A camera access that fails is logged and costs only that link or step, so
// kCIEnoErr doesn't mean a camera was found; numLinks of 0 marks an empty record.
tCIRC cZTVFGCXP1::CXPmapCameraLinks(tCIU32 count, tCXPlinkRecord *records)
{
	if (!StaticStatus().isMaster) {
		CXPerror("cZTVFGCXP1::CXPmapCameraLinks(ERR:): master only");
		return mLastStatus = kCIErangeErr;
	}
	if (count > tCIU32(kHostLinks)) {
		CXPerror("cZTVFGCXP1::CXPmapCameraLinks(ERR:): %d links, at most %d", int(count),
		         kHostLinks);
		return mLastStatus = kCIErangeErr;
	}
	if (!records && count)
		return mLastStatus = kCIEnullArg;
	CXPverbose("cZTVFGCXP1::CXPmapCameraLinks(VERB): entry");
	// Naked I/O keeps each link number below a plain host link instead of being mapped to a
	// master. The earlier setting has to be restored on every exit after this line.
	const int previous = CXPsetNakedIO(1);
	const int device = int(StaticStatus().deviceIndex);

	tCIU32 cameraOf[kHostLinks], cameraLink[kHostLinks], isMaster[kHostLinks];
	for (tCIU32 j = 0; j < count; ++j) {
		records[j] = {kNone, 0, kNone, {kNone, kNone, kNone, kNone}, {kNone, kNone, kNone, kNone}};
		cameraOf[j] = cameraLink[j] = kNone;
		isMaster[j] = 0;
	}

	// Numbering: each master connection learns which camera it is.
	tCIU32 cams = 0;
	int32_t wanted = -1;
	bool asked = false;
	tCItypedData *driverCam = nullptr;
	tListPtr ownCam; // the camera accesses below may fetch the cached lists again
	for (tCIU32 k = 0; k < count; ++k) {
		tCIU32 id = 0;
		// DeviceConnectionID 0 marks a camera's master connection. Extension connections and links
		// that don't answer are passed over, so each camera is numbered once.
		if (CXPreadReg(k, kRegDeviceLinkID, &id) != kCIEnoErr || id != 0)
			continue;
		// The low byte carries the camera number and bits 16 and up the host link: link 2 with the
		// second camera gives 0xF0020001. The survey reads this register on each live link and
		// takes the low byte to tell which camera it reached.
		if (CXPwriteReg(k, kRegMasterHostLinkID, 0xF0000000u | k << 16 | cams) != kCIEnoErr)
			CXPwarn("cZTVFGCXP1::CXPmapCameraLinks(WARN:): %d/%d possible issue setting "
			        "MasterHostConnectionID",
			        device, int(k));
		++cams;
		// The driver is asked at most once, at the first master link, while the lookup in the
		// copied list is repeated for each camera until it yields a number.
		if (wanted == -1) {
			if (!asked) {
				asked = true;
				if (VFGinquire2(nullptr, nullptr, nullptr, &driverCam, nullptr, nullptr,
				                nullptr, nullptr, nullptr, nullptr) != kCIEnoErr) {
					CXPwarn("cZTVFGCXP1::CXPmapCameraLinks(WARN:): %d cannot get driver "
					        "camera info",
					        device);
					driverCam = nullptr;
				}
				tCItypedData *copy = nullptr;
				if (CopyTDP(driverCam, &copy) != kCIEnoErr)
					copy = nullptr;
				// ownCam frees the copy on return. A failed copy leaves driverCam null, which ends
				// in the warning below and the camera's own default count.
				ownCam.reset(copy);
				driverCam = copy;
			}
			const tCItdpEntry *item = driverCam ? FindInTDP(driverCam, "NUMLINKS") : nullptr;
			if (!item)
				CXPwarn("cZTVFGCXP1::CXPmapCameraLinks(WARN:): %d/%d got no '%s'", device,
				        int(k), "num_links");
			else if (item->type != kCItdpU32 || !item->value)
				CXPwarn("cZTVFGCXP1::CXPmapCameraLinks(WARN:): %d/%d invalid '%s'", device,
				        int(k), "num_links");
			else
				wanted = int32_t(*static_cast<const tCIU32 *>(item->value));
		}
		tCIU32 fallback = 0, config = 0;
		if (CXPreadReg(k, kRegLinkConfigDefault, &fallback) != kCIEnoErr) {
			CXPerror("cZTVFGCXP1::CXPmapCameraLinks(ERR:): %d/%d got no "
			         "ConnectionConfigDefault",
			         device, int(k));
			continue;
		}
		if (CXPreadReg(k, kRegLinkConfig, &config) != kCIEnoErr) {
			CXPerror("cZTVFGCXP1::CXPmapCameraLinks(ERR:): %d/%d got no ConnectionConfig",
			         device, int(k));
			continue;
		}
		// The upper half is the link count. With wanted 2, a default of 0x00040028 becomes
		// 0x00020028.
		if (wanted != -1 && wanted != int32_t(kDefaultLinks) && tCIU32(wanted) != fallback >> 16)
			fallback = (fallback & 0xFFFF) | tCIU32(wanted) << 16;
		// When the count already fits, nothing is written, which spares the links a needless
		// re-training.
		if (((config >> 16) & 0xFF) == ((fallback >> 16) & 0xFF))
			continue;
		// Only the count changes; the low half stays as the camera runs now. Config 0x00010028
		// with fallback 0x00020038 gives 0x00020028.
		const tCIU32 word = (config & 0xFFFF) | (fallback & 0xFF0000);
		if (CXPwriteReg(k, kRegLinkConfig, word) != kCIEnoErr) {
			CXPerror("cZTVFGCXP1::CXPmapCameraLinks(ERR:): %d/%d problem setting "
			         "ConnectionConfig",
			         device, int(k));
			continue;
		}
		// The links re-train; the wait ends when the camera shows the word written.
		DoDelay(100);
		const double start = GetTOD();
		for (;;) {
			tCIU32 now = 0;
			// Taken before the read, so one more read is made at or past the limit before giving
			// up. Failed reads while the links train just count as not ready.
			const double elapsed = GetTOD() - start;
			if (CXPreadReg(k, kRegLinkConfig, &now) == kCIEnoErr && now == word) {
				CXPlog("cZTVFGCXP1::CXPmapCameraLinks: %d/%d 0x%08x cfg, aligned after %f",
				       device, int(k), word, GetTOD() - start);
				break;
			}
			if (elapsed >= 3.0) {
				CXPwarn("cZTVFGCXP1::CXPmapCameraLinks(WARN:): %d/%d 0x%08x cfg, no "
				        "alignment after %f",
				        device, int(k), word, elapsed);
				break;
			}
			DoDelay(500);
		}
	}
	// The records keep their blank values here, and the call still reports success.
	if (cams == 0) {
		CXPerror("cZTVFGCXP1::CXPmapCameraLinks(ERR:): No master links on %d", device);
		CXPsetNakedIO(previous);
		return mLastStatus = kCIEnoErr;
	}

	// Survey: which camera, and which of its connections, each live host link carries.
	for (tCIU32 l = 0; l < count; ++l) {
		// Asked only now because the new link counts may have brought up links that were silent
		// during numbering.
		if (!CXPisLinkAlive(l)) {
			CXPverbose("cZTVFGCXP1::CXPmapCameraLinks(VERB): %d/%d link inactive", device,
			           int(l));
			continue;
		}
		CXPverbose("cZTVFGCXP1::CXPmapCameraLinks(VERB): %d/%d link alive", device, int(l));
		tCIU32 host = 0, id = 0;
		if (CXPreadReg(l, kRegMasterHostLinkID, &host) != kCIEnoErr) {
			CXPerror("cZTVFGCXP1::CXPmapCameraLinks(ERR:): %d/%d got no "
			         "MasterHostConnectionID",
			         device, int(l));
			continue;
		}
		if (CXPreadReg(l, kRegDeviceLinkID, &id) != kCIEnoErr) {
			CXPerror("cZTVFGCXP1::CXPmapCameraLinks(ERR:): %d/%d got no DeviceConnectionID",
			         device, int(l));
			continue;
		}
		if (id > 3) {
			CXPerror("cZTVFGCXP1::CXPmapCameraLinks(ERR:): %d/%d bad DeviceConnectionID %d",
			         device, int(l), int(id));
			continue;
		}
		// A low byte of 255 equals kNone, so such a link is treated as not aligned.
		cameraOf[l] = host & 0xFF;
		cameraLink[l] = id;
		isMaster[l] = id == 0;
	}
	for (tCIU32 l = 0; l < count; ++l) {
		if (cameraOf[l] == kNone)
			CXPlog("cZTVFGCXP1::CXPmapCameraLinks: %d/%d not aligned", device, int(l));
		else
			CXPlog("cZTVFGCXP1::CXPmapCameraLinks: %d/%d cam %d, cam-lnk %d, master %d",
			       device, int(l), int(cameraOf[l]), int(cameraLink[l]), int(isMaster[l]));
	}
	for (tCIU32 l = 0; l < count; ++l) {
		const tCIU32 c = cameraOf[l];
		if (c == kNone)
			continue;
		// The number comes from the camera's register and may not be one given above; used
		// unchecked, it could index past `records`.
		if (c >= count) {
			CXPwarn("cZTVFGCXP1::CXPmapCameraLinks(WARN:): %d/%d cam %d has no record",
			        device, int(l), int(c));
			continue;
		}
		tCXPlinkRecord &r = records[c];
		if (r.numLinks >= tCIU32(kHostLinks))
			continue;
		if (isMaster[l])
			r.Master = l;
		// myLinks and CamLinks are filled in parallel and in host link order. A camera whose
		// connections 1 and 0 sit on host links 0 and 1 gets myLinks 0/1, CamLinks 1/0, Master 1
		// and numLinks 2, which matches pod {0, 2, 1}.
		r.myLinks[r.numLinks] = l;
		r.CamLinks[r.numLinks] = cameraLink[l];
		++r.numLinks;
	}
	for (tCIU32 c = 0; c < cams && c < count; ++c) {
		tCXPlinkRecord &r = records[c];
		for (const tCXPlinkRecord &row : sSupportConfigs) {
			if (row.VFG == kNone)
				break;
			if (row.Master != r.Master || row.numLinks != r.numLinks)
				continue;
			// Count and master alone don't prove the pod: links 1 and 3 with master 3 match {2, 2,
			// 3}, but link 1 lies outside 2 to 3, so VFG stays 255.
			const tCIU32 first = row.VFG, last = row.VFG + row.numLinks - 1;
			bool inside = true;
			for (tCIU32 i = 0; i < r.numLinks; ++i)
				if (r.myLinks[i] < first || r.myLinks[i] > last) {
					inside = false;
					CXPwarn("cZTVFGCXP1::CXPmapCameraLinks(WARN:): %d/%d host link %d not "
					        "in pod %d/%d",
					        device, int(c), int(r.myLinks[i]), int(first), int(last));
				}
			if (inside)
				r.VFG = row.VFG;
			break;
		}
		// Unused entries hold 255 in the record and are logged as -1.
		auto entry = [&](const tCIU32 *list, tCIU32 i) {
			return i < r.numLinks ? int(list[i]) : -1;
		};
		CXPlog("cZTVFGCXP1::CXPmapCameraLinks: CamNum: %d, Dev: %d, VFG: %d, numLinks: %d, "
		       "Master: %d, myLinks: %d/%d/%d/%d, CamLinks: %d/%d/%d/%d",
		       int(c), device, int(r.VFG), int(r.numLinks), int(r.Master),
		       entry(r.myLinks, 0), entry(r.myLinks, 1), entry(r.myLinks, 2),
		       entry(r.myLinks, 3), entry(r.CamLinks, 0), entry(r.CamLinks, 1),
		       entry(r.CamLinks, 2), entry(r.CamLinks, 3));
	}
	CXPsetNakedIO(previous);
	return mLastStatus = kCIEnoErr;
}
