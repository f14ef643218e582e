// Version negotiation, the revision test, the link affinity in the driver's slot 7 and the map
// of the cameras over a board's host links.
#include "ZTcxpLinkBoards.h"

#include "ZTci.h"
#include "support/ZTseamHook.h"

namespace
{

// Register addresses in the camera, read over a link. They are not the board's own registers, such
// as the version register 119 + 32 * link used below.
constexpr uint32_t kRevision = 0x0004, kMasterHostLinkID = 0x4008, kVersionUsed = 0x4048;

// Adds nothing to the base; it gives these tests a suite name of their own.
class CXPversion : public cZTcxpLinkBoards
{
};

TEST_F(CXPversion, NegotiationFollowsHostCameraAndCameraFile)
{
	// A version is major << 16 | minor, so 0x10001 is 1.1. In `versions` bit 0 stands for 1.0, bit
	// 1 for 1.1 and bit 2 for 2.0. A Rowan host offers 6 (1.1 and 2.0): a camera with 1 shares
	// nothing with it, while one with 7 shares both, but a file that stops at 1.0 then leaves none
	// to choose. These two ways to fail have different messages.
	struct tCase {
		const char *what;
		unsigned node;
		std::string camera;
		std::vector<int> wiring;
		tCIU32 count, highest;
		tCIRC result;
		const char *said;
		uint32_t used; // VersionUsed afterwards; 0: nothing was written
	} cases[] = {
	    {"Hollis", kHollis4, "versions=7 revision=0x20000\n", {0}, 1, 0x20000, kCIEnoErr,
	     "cZTVFGCXP1::CXPversionNegotiate: host is CXP 1.1, running CXP 1.1.", 0},
	    {"Ulo", kUlo, "versions=7 revision=0x20000\n", {0}, 1, 0x20000, kCIEnoErr,
	     "cZTVFGCXP1::CXPversionNegotiate: host is CXP 1.1, running CXP 1.1.", 0},
	    {"Rowan, 1.1 camera", kRowan4, "connections=2 versions=3 revision=0x10001\n", {0, 1}, 2, 0x20000,
	     kCIEnoErr, "cZTVFGCXP1::CXPversionNegotiate: device is CXP 1.1, running CXP 1.1.", 0},
	    {"Rowan, file allows 1.1", kRowan4, "connections=2 versions=7 revision=0x20000\n", {0, 1}, 2,
	     0x10001, kCIEnoErr, "cZTVFGCXP1::CXPversionNegotiate: cxp revision set (1.1).",
	     0x10001},
	    {"Rowan, file allows 2.0", kRowan4, "connections=2 versions=7 revision=0x20000\n", {0, 1}, 2,
	     0x20000, kCIEnoErr, "cZTVFGCXP1::CXPversionNegotiate: cxp revision set (2.0).",
	     0x20000},
	    {"Rowan, 1.0-only camera", kRowan4, "connections=2 versions=1 revision=0x20000\n", {0, 1}, 2,
	     0x20000, kCIEdeviceRevisionErr,
	     "cZTVFGCXP1::CXPversionNegotiate(ERR:): host-device revisions incompliant "
	     "(0x00000006/0x00000001).",
	     0},
	    {"Rowan, file allows 1.0", kRowan4, "connections=2 versions=7 revision=0x20000\n", {0, 1}, 2,
	     0x10000, kCIEdeviceRevisionErr,
	     "cZTVFGCXP1::CXPversionNegotiate(ERR:): could not resolve host-device revisions "
	     "(0x00000006/0x00000007).",
	     0},
	    {"two links on a one-link Rowan", kRowan1, "versions=7 revision=0x20000\n", {0}, 2,
	     0x20000, kCIErangeErr, nullptr, 0},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.what);
		// The wiring is indexed by host link and holds the camera's connection there: {0, 1} puts
		// connections 0 and 1 on host links 0 and 1.
		attach(c.node, c.wiring, c.camera);
		// The links speak 1.1, as the resynchronisation leaves them; the master is known.
		for (uint32_t k = 0; k < 4; ++k)
			ASSERT_EQ(ZTSimRegisterPoke(c.node, 119 + 32 * k, 0x10001), 0);
		cZTtestCXP *b = open(c.node);
		ASSERT_NE(b, nullptr);
		// Looks for the master before the packet log is cleared, so that packets of the search
		// aren't counted as the negotiation's.
		ASSERT_EQ(b->CXPgetMasterLink(255), 0u);
		const uint32_t before = cameraReg(c.node, 0, kVersionUsed);
		ASSERT_EQ(ZTSimCXPPacketLogClear(c.node), 0);
		pushes_.clear();
		tCIU32 links[4] = {0, 1, 2, 3};
		EXPECT_EQ(b->CXPversionNegotiate(links, c.count, c.highest), c.result);
		if (c.said) {
			EXPECT_EQ(pushed(c.said).size(), 1u);
		}
		// Whether it succeeds at 1.1 or fails, a negotiation that writes nothing leaves the
		// camera's register and the object's version as they were.
		if (!c.used) {
			EXPECT_TRUE(writesTo(c.node, kVersionUsed).empty());
			EXPECT_EQ(cameraReg(c.node, 0, kVersionUsed), before);
			EXPECT_EQ(b->cxpVersion, 0x10001u);
			// On the four-link Rowan the camera has to be asked for its versions. In the other
			// rows the host's own limit or the link count settles the result before a packet is
			// sent.
			if (c.node != kRowan4) {
				EXPECT_TRUE(packets(c.node).empty()) << "no register access";
			}
		} else {
			EXPECT_EQ(cameraReg(c.node, 0, kVersionUsed), c.used);
			EXPECT_EQ(b->cxpVersion, c.used);
			// Every link taking part has to be switched, not just the master: for two links these
			// are registers 119 and 151.
			for (tCIU32 k = 0; k < c.count; ++k)
				EXPECT_EQ(boardReg(c.node, 119 + 32 * k), c.used) << "CXP_VER " << k;
			// The next command is framed for the version in use.
			ASSERT_EQ(ZTSimCXPPacketLogClear(c.node), 0);
			tCIU32 v = 0;
			EXPECT_EQ(b->CXPreadReg(0, kRevision, &v), kCIEnoErr);
			EXPECT_EQ(v, 0x20000u);
			const auto p = packets(c.node);
			ASSERT_FALSE(p.empty());
			// Commands carry a tag under 2.0 and none under 1.1, so the last packet shows that the
			// framing really changed along with the stored version.
			EXPECT_EQ(p.back().tag >= 0, c.used == 0x20000);
		}
		close(b);
		// Several rows share a node, and a camera left on a link would be part of the next row's
		// wiring.
		for (unsigned l = 0; l < 4; ++l)
			ZTSimCXPDetachCamera(c.node, l);
	}
}

// Caught: a differing read-back left the object and the master link at 2.0.
TEST_F(CXPversion, ADifferingReadBackGoesBackToOnePointOne)
{
	attach(kRowan1, {0}, "versions=7 revision=0x20000\n");
	cZTtestCXP *b = open(kRowan1);
	ASSERT_NE(b, nullptr);
	// The master is looked up before the fault is set, so that the fault meets the negotiation and
	// not the search.
	ASSERT_EQ(b->CXPgetMasterLink(255), 0u);
	// The camera takes VersionUsed, but a later write (its firmware) puts it back.
	ASSERT_EQ(ZTSimCXPInjectFault(kRowan1, 0, "ackCode", 0x41, 0, 1), 0);
	tCIU32 links[1] = {0};
	// Camera, host and limit all allow 2.0, so the negotiation gets as far as writing VersionUsed,
	// and the camera answers that write with the injected code.
	const tCIRC rc = b->CXPversionNegotiate(links, 1, 0x20000);
	EXPECT_NE(rc, kCIEnoErr) << "the refused write is the answer";
	EXPECT_EQ(b->cxpVersion, 0x10001u);
	// The board's links are raised only after the camera has accepted the version; otherwise the
	// two ends would frame their packets differently.
	EXPECT_EQ(boardReg(kRowan1, 119), 0u) << "never raised";
	// Accepted, then read back as another value.
	ASSERT_EQ(ZTSimCXPInjectFault(kRowan1, 0, "replySize", 4, 0, 0), 0);
	b->cxpVersion = 0x10001;
	ASSERT_EQ(ZTSimCXPPokeRegister(kRowan1, 0, 0x4044, 0x6), 0);
	EXPECT_EQ(b->CXPversionNegotiate(links, 1, 0x20000), kCIEnoErr);
	EXPECT_EQ(b->cxpVersion, 0x20000u);
}

TEST_F(CXPversion, TheRevisionTestComparesMajorThenMinor)
{
	// The result is a difference and not just a sign. Against 1.1, revision 2.0 gives 2 - 1 = 1
	// from the majors, with the minors ignored; at equal majors 1.3 gives 3 - 1 = 2 and 1.0 gives
	// 0 - 1 = -1.
	struct tCase {
		uint32_t revision;
		int result;
	} cases[] = {{0x20000, 1}, {0x10001, 0}, {0x10000, -1}, {0x10003, 2}};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.revision);
		attach(kUlo, {0}, "revision=" + std::to_string(c.revision) + "\n");
		cZTtestCXP *b = open(kUlo);
		ASSERT_NE(b, nullptr);
		EXPECT_EQ(b->CXPtestRevision(1, 1), c.result);
		close(b);
		ZTSimCXPDetachCamera(kUlo, 0);
	}
	// No camera answers: -1, as for an older one.
	cZTtestCXP *b = open(kUlo);
	ASSERT_NE(b, nullptr);
	// Names a master although the last camera was detached above, so it is the read of the
	// revision that fails. A caller can't tell this -1 from that of a 1.0 camera.
	b->masterLink = 0;
	EXPECT_EQ(b->CXPtestRevision(1, 1), -1);
}

TEST_F(CXPversion, TheAffinityWordIsKeptWholeInSlotSeven)
{
	cZTtestCXP *b = open(kHollis4);
	ASSERT_NE(b, nullptr);
	const tCIp h = b->GetCIP();
	// Starts at 1 so that the 0 of an empty slot is seen to be written.
	tCIU32 word = 1;
	EXPECT_EQ(CiCXPgetLink(h, &word), kCIEnoErr);
	EXPECT_EQ(word, 0u) << "an empty slot";
	EXPECT_EQ(CiCXPsetLink(h, 0xFF00000Cu), kCIEnoErr);
	EXPECT_EQ(CiCXPgetLink(h, &word), kCIEnoErr);
	EXPECT_EQ(word, 0xFF00000Cu);
	EXPECT_EQ(CiCXPsetLink(h, 0x48000005u), kCIErangeErr);
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPsetLink(ERR:): 0x48000005 is bad link spec").size(), 1u);
	EXPECT_EQ(CiCXPgetLink(h, &word), kCIEnoErr);
	EXPECT_EQ(word, 0xFF00000Cu) << "a refused word changes nothing";
	// The masks accepted are one link, the pair 0 and 1 (3), the pair 2 and 3 (12), or all four
	// (15).
	for (tCIU32 mask : {1u, 2u, 3u, 4u, 8u, 12u, 15u})
		EXPECT_EQ(CiCXPsetLink(h, mask), kCIEnoErr) << mask;
	// Together with the list above this covers each value from 1 to 15. Two neighbouring links
	// aren't enough: 6 is links 1 and 2, which belong to different pairs.
	for (tCIU32 mask : {5u, 6u, 7u, 9u, 10u, 11u, 13u, 14u})
		EXPECT_EQ(CiCXPsetLink(h, mask), kCIErangeErr) << mask;
	// A word whose mask is 0 is accepted and reads back as 0, like an empty slot, although its
	// upper byte is set.
	EXPECT_EQ(CiCXPsetLink(h, 0xFF000000u), kCIEnoErr);
	EXPECT_EQ(CiCXPgetLink(h, &word), kCIEnoErr);
	EXPECT_EQ(word, 0u);
	EXPECT_EQ(b->VFGcirc(), kCIEnoErr);
	EXPECT_EQ(CiCXPgetLink(h, nullptr), kCIEnullArg);
	cZTtestCXP *ro = open(kHollis4, 0);
	ASSERT_NE(ro, nullptr);
	// 3 is a valid mask, so the refusal can only come from the missing write permission.
	EXPECT_EQ(CiCXPsetLink(ro->GetCIP(), 3), kCIEnoWrPermission);
}

TEST_F(CXPversion, TheAffinityComesFromTheFileThenTheDriverThenTheVfg)
{
	// The configuration wins over the driver's word, and that over the default of 1 << VFG, which
	// is 4 for VFG 2. A setting of 0 or one that starts with no number is reported and passed
	// over: "0" falls back to the driver's 3, "two" with an empty slot to 4. Text after a number
	// is ignored, so "12 links" gives 12.
	struct tCase {
		const char *what;
		unsigned vfg;
		tCIU32 driver; // 0: slot left empty
		std::vector<std::pair<std::string, std::string>> cfg;
		tCIU32 mask;
		const char *said;
	} cases[] = {
	    {"VFG 2 alone", 2, 0, {}, 4, "cZTVFGCXP1::GetLinkAffinity: 4 default"},
	    {"driver", 0, 0xFF000003u, {}, 3, "cZTVFGCXP1::GetLinkAffinity: 3 default (3 from driver)"},
	    {"configuration", 0, 0xFF000003u, {{"LinkAffinity", "12"}}, 12,
	     "cZTVFGCXP1::GetLinkAffinity: 12 from cfg"},
	    {"configuration with text after its number", 0, 0xFF000003u,
	     {{"LinkAffinity", "12 links"}}, 12, "cZTVFGCXP1::GetLinkAffinity: 12 from cfg"},
	    {"configuration 0", 0, 0xFF000003u, {{"LinkAffinity", "0"}}, 3,
	     "cZTVFGCXP1::GetLinkAffinity(ERR:): cfg file setting was 0"},
	    {"unreadable", 2, 0, {{"LinkAffinity", "two"}}, 4,
	     "cZTVFGCXP1::GetLinkAffinity(ERR:): 'LinkAffinity'/'two' is invalid"},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.what);
		cZTtestCXP *b = open(kHollis4 + c.vfg);
		ASSERT_NE(b, nullptr);
		ASSERT_EQ(b->CXPsetLink(c.driver), kCIEnoErr);
		// The lists are set on the object directly, so no camera file has to be applied. The
		// camera list is empty and can't supply an affinity.
		b->cfgList = list(b, c.cfg);
		b->camList = list(b, {});
		pushes_.clear();
		EXPECT_EQ(b->GetLinkAffinity(), c.mask);
		EXPECT_EQ(pushed(c.said).size(), 1u);
		// The word lives in the driver and not in the object, so closing the board would not
		// remove it.
		b->CXPsetLink(0);
		b->cfgList = b->camList = nullptr;
		close(b);
	}
}

// What one record should hold. The two link lists run in parallel: entry k of the camera's links
// is the connection found on entry k of the host links.
struct tRecord {
	tCIU32 vfg, links, master;
	std::vector<tCIU32> hostLinks, cameraLinks;
};

void expectRecord(const tCXPlinkRecord &r, const tRecord &want)
{
	EXPECT_EQ(r.VFG, want.vfg);
	EXPECT_EQ(r.numLinks, want.links);
	EXPECT_EQ(r.Master, want.master);
	// Has to come before the two copies below, which take numLinks entries; a larger count would
	// read past the record's arrays. It ends only this helper, not the calling test.
	ASSERT_LE(r.numLinks, 4u);
	EXPECT_EQ(std::vector<tCIU32>(r.myLinks, r.myLinks + r.numLinks), want.hostLinks);
	EXPECT_EQ(std::vector<tCIU32>(r.CamLinks, r.CamLinks + r.numLinks),
	          want.cameraLinks);
}

TEST_F(CXPversion, TheCameraMapNumbersTheCamerasAndPlacesThemOnPods)
{
	// In a wiring -1 means that the host link isn't on this camera, so {-1, -1, 0, 1} is a camera
	// on links 2 and 3. The master is the host link on connection 0. A camera on links 1 and 2
	// fits no pod and gets VFG 255, with a warning but no error.
	struct tCase {
		const char *what;
		std::vector<std::vector<int>> cameras;
		std::vector<tRecord> records;
		// The master's host link is in bits 16 and up and the camera's number in the low bits,
		// under a fixed 0xF at the top: 0xF0020001 is camera 1 with its master on link 2.
		std::vector<uint32_t> masterIDs; // MasterHostLinkID read on the records' masters
		const char *said;
	} cases[] = {
	    {"two 2-link cameras",
	     {{0, 1}, {-1, -1, 0, 1}},
	     {{0, 2, 0, {0, 1}, {0, 1}}, {2, 2, 2, {2, 3}, {0, 1}}},
	     {0xF0000000u, 0xF0020001u},
	     nullptr},
	    {"four links, master on 1", {{1, 0, 2, 3}}, {{0, 4, 1, {0, 1, 2, 3}, {1, 0, 2, 3}}},
	     {0xF0010000u}, nullptr},
	    {"master outside its pod",
	     {{-1, 0, 1}},
	     {{255, 2, 1, {1, 2}, {0, 1}}},
	     {0xF0010000u},
	     "cZTVFGCXP1::CXPmapCameraLinks(WARN:): 0/0 host link 2 not in pod 0/1"},
	    {"four 1-link cameras",
	     {{0}, {-1, 0}, {-1, -1, 0}, {-1, -1, -1, 0}},
	     {{0, 1, 0, {0}, {0}}, {1, 1, 1, {1}, {0}}, {2, 1, 2, {2}, {0}}, {3, 1, 3, {3}, {0}}},
	     {0xF0000000u, 0xF0010001u, 0xF0020002u, 0xF0030003u},
	     nullptr},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.what);
		for (const auto &wiring : c.cameras)
			attach(kHollis4, wiring);
		cZTtestCXP *b = open(kHollis4);
		ASSERT_NE(b, nullptr);
		pushes_.clear();
		tCXPlinkRecord records[4];
		EXPECT_EQ(b->CXPmapCameraLinks(4, records), kCIEnoErr);
		EXPECT_EQ(b->nakedIO, 0);
		for (size_t k = 0; k < c.records.size(); ++k) {
			SCOPED_TRACE(k);
			expectRecord(records[k], c.records[k]);
			// Read back from the camera through its own master link, so the number must have
			// reached the right camera and not merely the record.
			EXPECT_EQ(cameraReg(kHollis4, c.records[k].master, kMasterHostLinkID),
			          c.masterIDs[k]);
		}
		// Records beyond the cameras found are filled in as well, with 255 for VFG and master and
		// no links. The array was not initialised here, so the map must have written them.
		for (size_t k = c.records.size(); k < 4; ++k)
			expectRecord(records[k], {255, 0, 255, {}, {}});
		if (c.said) {
			EXPECT_EQ(pushed(c.said).size(), 1u);
		}
		close(b);
		for (unsigned l = 0; l < 4; ++l)
			ZTSimCXPDetachCamera(kHollis4, l);
	}
}

TEST_F(CXPversion, TheCameraMapRefusesWhatItCannotHold)
{
	cZTtestCXP *b = open(kHollis4);
	ASSERT_NE(b, nullptr);
	// Room for five, so the call with 5 breaks only the limit of four records and not the array.
	tCXPlinkRecord records[5];
	EXPECT_EQ(b->CXPmapCameraLinks(5, records), kCIErangeErr);
	// No camera: nothing to number, naked I/O as it was.
	b->nakedIO = 0;
	// A board without cameras is no failure to the caller: the message is logged, the result is
	// still kCIEnoErr, and the records have to be looked at to find out.
	EXPECT_EQ(b->CXPmapCameraLinks(4, records), kCIEnoErr);
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPmapCameraLinks(ERR:): No master links on 0").size(), 1u);
	EXPECT_EQ(b->nakedIO, 0);
	expectRecord(records[0], {255, 0, 255, {}, {}});
	cZTtestCXP *slave = open(kHollis4 + 1);
	ASSERT_NE(slave, nullptr);
	// Only the master may number the cameras; another VFG of the board gets the same code as a bad
	// count and differs by its message.
	EXPECT_EQ(slave->CXPmapCameraLinks(4, records), kCIErangeErr);
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPmapCameraLinks(ERR:): master only").size(), 1u);
	// A camera number read back that has no record is skipped.
	attach(kHollis4, {-1, 0});
	ASSERT_EQ(ZTSimCXPPokeRegister(kHollis4, 1, kMasterHostLinkID, 0), 0);
	// The same message was already logged above, and the count of 1 below must be of this call
	// alone.
	pushes_.clear();
	EXPECT_EQ(b->CXPmapCameraLinks(1, records), kCIEnoErr);
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPmapCameraLinks(ERR:): No master links on 0").size(), 1u);
}

// The link count of each camera follows the driver's camera list; the wait ends on the word.
TEST_F(CXPversion, TheCameraMapSetsTheLinkCountOfTheCameraFile)
{
	attach(kHollis4, {0, 1}, "connections=2 speed=0x48\n");
	// The upper half holds the number of links and the lower half the speed 0x48. Starting from
	// one link gives the map something to change: 0x10048 has to become 0x20048 with the speed
	// kept.
	ASSERT_EQ(ZTSimCXPPokeRegister(kHollis4, 0, 0x4014, 0x10048), 0);
	cZTtestCXP *b = open(kHollis4);
	ASSERT_NE(b, nullptr);
	tCXPlinkRecord records[4];
	EXPECT_EQ(b->CXPmapCameraLinks(4, records), kCIEnoErr);
	EXPECT_EQ(cameraReg(kHollis4, 0, 0x4014), 0x20048u) << "the default's count";
	// Compares just the start of the message, as the text after it isn't known in advance.
	EXPECT_EQ(pushedFrom("cZTVFGCXP1::CXPmapCameraLinks: 0/0 0x00020048 cfg, aligned after")
	              .size(),
	          1u);
	expectRecord(records[0], {0, 2, 0, {0, 1}, {0, 1}});
}

// Another open stores a camera list while the map reads the one it took, and the object
// inquires again in between: the map goes on with the list it took, which that fetch frees.
TEST_F(CXPversion, TheCameraMapReadsTheListItTookWhateverAFetchBrings)
{
	for (const std::vector<int> &wiring : {std::vector<int>{0}, std::vector<int>{-1, -1, 0}})
		attach(kHollis4, wiring);
	cZTtestCXP *b = open(kHollis4);
	ASSERT_NE(b, nullptr);
	// The two lists differ in having a link count, so the warnings at the end tell which of them
	// the map read.
	tCItypedData *without = list(b, {{"MODEL", "no link count"}});
	tCItypedData *with = nullptr;
	const tCIU32 one = 1;
	ASSERT_EQ(b->AddTDP(&with, kCItdpU32, 0, "NUMLINKS", &one), kCIEnoErr);
	// Frees the list when the test ends, on an early return too.
	const cZTVFG::tListPtr owned(with);
	cZTseamHook other(kHollis4);
	ASSERT_EQ(other.Store(3, without, true), 0);
	// Armed by the map's own fetch; fires at its next register read.
	bool fetched = false, stored = false;
	// Runs before each request to the node. The map's fetch of the descriptors sets the first
	// flag, and the next register read finds the map between taking its list and using it for both
	// masters. The new list is stored and fetched right there, so the overlap happens at the same
	// place every time.
	other.Before([&](unsigned long code, const void *) {
		if (code == ZT_DESC_GET)
			fetched = true;
		if (code != ZT_REGISTER_READ || !fetched || stored)
			return;
		// Set before the calls below, so that requests of theirs which come through this hook
		// can't start it again.
		stored = true;
		EXPECT_EQ(other.Store(3, with, true), 0);
		tCItypedData *camera = nullptr;
		EXPECT_EQ(b->VFGinquire2(nullptr, nullptr, nullptr, &camera, nullptr, nullptr, nullptr,
		                         nullptr, nullptr, nullptr),
		          kCIEnoErr);
		// Proves that the object now holds the new list; without this the warnings below could
		// also mean that the exchange had not taken place.
		EXPECT_NE(cZTVFG::FindInTDP(camera, "NUMLINKS"), nullptr);
	});
	pushes_.clear();
	tCXPlinkRecord records[4];
	EXPECT_EQ(b->CXPmapCameraLinks(4, records), kCIEnoErr);
	// The hook refers to local flags that are destroyed before `other` is, so it is stopped while
	// they still exist.
	other.Stop();
	// If the hook never fired, the two warnings would appear anyway and prove nothing.
	EXPECT_TRUE(stored);
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPmapCameraLinks(WARN:): 0/0 got no 'num_links'").size(), 1u);
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPmapCameraLinks(WARN:): 0/2 got no 'num_links'").size(), 1u)
	    << "the second master reads the list the map took";
	close(b);
}

} // namespace
