// Master-link discovery, link resets, link speed, the resynchronisation and the proof of I/O, on
// simulated boards whose cameras align, re-train and reset as their links do.
#include "ZTcxpLinkBoards.h"

#include "ZTci.h"
#include "board/core/ZTciLibBasePriv.h"

namespace
{

constexpr uint32_t kLinkReset = 0x4000, kDeviceLinkID = 0x4004, kLinkConfig = 0x4014;
constexpr uint32_t kAligned = 1u << 30;

class CXPlinks : public cZTcxpLinkBoards
{
};

std::vector<uint32_t> hostLinksOf(const std::vector<cZTcxpLinkBoards::tWrite> &writes)
{
	std::vector<uint32_t> out;
	for (const auto &w : writes)
		out.push_back(w.hostLink);
	return out;
}

std::vector<uint32_t> valuesOf(const std::vector<cZTcxpLinkBoards::tWrite> &writes)
{
	std::vector<uint32_t> out;
	for (const auto &w : writes)
		out.push_back(w.value);
	return out;
}

TEST_F(CXPlinks, TheMasterIsChosenFromTheDeviceLinkIDsOfTheLinks)
{
	struct tCase {
		const char *what;
		unsigned board, node; // the board's first node, the node opened
		std::vector<std::vector<int>> cameras;
		tCIU32 result;
		int master;
		std::vector<uint32_t> asked; // host links whose DeviceLinkID is read
	} cases[] = {
	    {"one-link board", kUlo, kUlo, {{0}}, 0, 0, {}},
	    {"one camera, VFG 0", kHollis4, kHollis4, {{0, 1, 2, 3}}, 0, 0, {0, 1, 2, 3}},
	    {"two 2-link cameras, VFG 2", kHollis4, kHollis4 + 2, {{0, 1}, {-1, -1, 0, 1}}, 2, 2,
	     {0, 1, 2, 3}},
	    // Links 0 and 1 are not aligned: what is sent there reaches no camera.
	    {"the only master above own", kHollis4, kHollis4 + 1, {{-1, -1, 0, 1}}, 2, 2, {2, 3}},
	    {"no master connection", kHollis4, kHollis4, {{1, 2, 3, 4}}, 255, -1, {0, 1, 2, 3}},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.what);
		for (const auto &wiring : c.cameras)
			attach(c.board, wiring);
		cZTtestCXP *b = open(c.node);
		ASSERT_NE(b, nullptr);
		ASSERT_EQ(ZTSimCXPPacketLogClear(c.board), 0);
		pushes_.clear();
		EXPECT_EQ(b->CXPgetMasterLink(255), c.result);
		EXPECT_EQ(b->masterLink, c.master);
		EXPECT_EQ(b->IntOption(kZTioCXPmaster), c.master);
		EXPECT_EQ(readsOf(c.board, kDeviceLinkID), c.asked);
		if (c.master < 0) {
			EXPECT_EQ(pushed("cZTVFGCXP1::CXPgetMasterLink(ERR:): cannot find master -- rtn "
			                 "255")
			              .size(),
			          1u);
		}
		// Found once: later accesses use it, whatever link they name.
		EXPECT_EQ(b->CXPgetMasterLink(1), c.master < 0 ? 1u : tCIU32(c.master));
		close(b);
		for (unsigned l = 0; l < 4; ++l)
			ZTSimCXPDetachCamera(c.board, l);
	}
}

// Caught: a camera that comes up after the first access would never be found.
TEST_F(CXPlinks, NoAlignedLinkLeavesTheMasterUnknownUntilTheCameraComesUp)
{
	attach(kHollis4, {0, 1, 2, 3});
	tZTsimCXPLinkPhysics p{};
	p.bootNs = 500000000; // powered by the board, it boots in half a second
	physics(kHollis4, 0, p);
	cZTtestCXP *b = open(kHollis4);
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(b->CXPgetMasterLink(255), 255u);
	EXPECT_EQ(b->masterLink, -1);
	EXPECT_EQ(b->IntOption(kZTioCXPmaster), -1);
	EXPECT_EQ(b->CXPisPowerUp(0), 0) << "no PoCXP switched on";
	// The mapped 255 names no host link: refused before any register request.
	ZTSimRequestLogClear();
	tCIU32 v = 0;
	EXPECT_EQ(b->CXPreadReg(255, 0, &v), kCIErangeErr);
	EXPECT_TRUE(ZTsimRequestsOf(ZT_REGISTER_WRITE).empty());
	// Power on link 0; the camera boots and its links align.
	ASSERT_EQ(b->RegPoke(104, 1u << 15, 1u << 15), kCIEnoErr);
	EXPECT_EQ(b->CXPisPowerUp(0), 1);
	ASSERT_EQ(ZTSimAdvanceTime(600000000), 0);
	EXPECT_EQ(b->CXPisLinkAlive(0), 1);
	EXPECT_EQ(b->CXPgetMasterLink(255), 0u);
	EXPECT_EQ(b->IntOption(kZTioCXPmaster), 0);
}

TEST_F(CXPlinks, AVfgNumberAboveThreeIsNeverALink)
{
	attach(kVfg5, {0});
	cZTtestCXP *b = open(kVfg5);
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(b->CXPgetMasterLink(2), 2u);
	EXPECT_EQ(b->masterLink, -1);
	ASSERT_EQ(ZTSimCXPPacketLogClear(kVfg5), 0);
	for (tCIU32 count : {1u, 2u, 4u})
		EXPECT_EQ(b->ResetLinks(count), kCIEinvalidArg) << count;
	EXPECT_TRUE(packets(kVfg5).empty());
	EXPECT_EQ(b->directLinks, 0);
}

TEST_F(CXPlinks, ResetsGoHighestLinkFirstToTheLinksOfTheVfg)
{
	struct tCase {
		unsigned vfg;
		tCIU32 count;
		tCIRC result;
		std::vector<uint32_t> reset;
	} cases[] = {
	    {0, 4, kCIEnoErr, {3, 2, 1, 0}}, {0, 2, kCIEnoErr, {1, 0}}, {2, 2, kCIEnoErr, {3, 2}},
	    {1, 2, kCIEinvalidArg, {}},      {0, 3, kCIEnoErr, {}},     {2, 1, kCIEnoErr, {2}},
	};
	attach(kHollis4, {0, 1, 2, 3});
	for (const tCase &c : cases) {
		SCOPED_TRACE(testing::Message() << "VFG " << c.vfg << " count " << c.count);
		cZTtestCXP *b = open(kHollis4 + c.vfg);
		ASSERT_NE(b, nullptr);
		b->masterLink = 0;
		b->streamSizePending = 0;
		ASSERT_EQ(ZTSimCXPPacketLogClear(kHollis4), 0);
		const double start = now();
		EXPECT_EQ(b->ResetLinks(c.count), c.result);
		const double took = now() - start;
		const auto writes = writesTo(kHollis4, kLinkReset);
		EXPECT_EQ(hostLinksOf(writes), c.reset);
		for (const auto &w : writes)
			EXPECT_EQ(w.value, 1u);
		EXPECT_EQ(b->directLinks, 0) << "mapping restored";
		EXPECT_EQ(b->CXPgetMasterLink(3), 0u);
		if (c.result == kCIEnoErr) {
			// Each reset waits the control time-out (300 ms), then 200 ms for all.
			EXPECT_GE(took, 0.3 * c.reset.size() + 0.2 - 1e-6);
			EXPECT_LT(took, 0.3 * c.reset.size() + 0.25);
			EXPECT_EQ(b->streamSizePending, 1);
		} else {
			EXPECT_LT(took, 0.01);
		}
		close(b);
	}
}

// A Rowan runs 12.5 Gb/s: a four-connection camera wired out of order follows on every link.
TEST_F(CXPlinks, ARowanBringsAllFourConnectionsToTheSpeedAsked)
{
	attach(kRowan4, {2, 3, 0, 1}, "connections=4 speed=0x48\n");
	cZTtestCXP *b = open(kRowan4);
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(b->CXPgetMasterLink(255), 2u) << "the host link of connection 0";
	tCIU32 links = 4;
	EXPECT_EQ(b->CXPfindLinkSpeed(255, 7, &links), kCIEnoErr);
	EXPECT_EQ(cameraReg(kRowan4, 2, kLinkConfig), 0x00040058u);
	for (uint32_t l = 0; l < 4; ++l) {
		const uint32_t serdes = boardReg(kRowan4, 127 + 32 * l);
		EXPECT_EQ(serdes & kAligned, kAligned) << l;
		EXPECT_EQ(serdes >> 8 & 0xFF, 0x58u) << l;
	}
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPfindLinkSpeed: got 12.5Ghz on 4 links").size(), 1u);
}

TEST_F(CXPlinks, AFailedSpeedStepsDownFromTheBoardsFastestAfterAResetEach)
{
	struct tCase {
		const char *what;
		unsigned node;
		tCIU32 asked;
		uint32_t speedMask; // of the camera; 0 runs every speed
		std::vector<uint32_t> configs; // LinkConfig words written, in order
		uint32_t ends;
	} cases[] = {
	    // The Hollis cannot lock 12.5 Gb/s: the camera takes it, no link aligns.
	    {"Hollis asked for 7", kHollis4, 7, 0, {0x10058, 0x10048}, 0x10048},
	    {"Rowan camera refusing 3", kRowan1, 3, 0x2,
	     {0x10038, 0x10058, 0x10050, 0x10048, 0x10040, 0x10038, 0x10030}, 0x10028},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.what);
		attach(c.node, {0}, "connections=1 speed=0x28\n");
		tZTsimCXPLinkPhysics p{};
		p.autoPower = 1;
		p.speedMask = c.speedMask;
		physics(c.node, 0, p);
		cZTtestCXP *b = open(c.node);
		ASSERT_NE(b, nullptr);
		ASSERT_EQ(ZTSimCXPPacketLogClear(c.node), 0);
		tCIU32 links = 1;
		EXPECT_EQ(b->CXPfindLinkSpeed(0, c.asked, &links), kCIEnoErr);
		const auto configs = writesTo(c.node, kLinkConfig);
		EXPECT_EQ(valuesOf(configs), c.configs);
		EXPECT_EQ(cameraReg(c.node, 0, kLinkConfig), c.ends);
		EXPECT_EQ(boardReg(c.node, 127) >> 8 & 0xFF, c.ends & 0xFF);
		// Every step after the first comes after a link reset and 200 ms.
		const auto resets = writesTo(c.node, kLinkReset);
		const size_t steps = c.ends == c.configs.back() ? c.configs.size() - 1
		                                                : c.configs.size();
		ASSERT_EQ(resets.size(), steps);
		for (size_t k = 0; k + 1 < configs.size(); ++k)
			EXPECT_GE(configs[k + 1].time - resets[k].time, 200000000u) << k;
		ZTSimCXPDetachCamera(c.node, 0);
		close(b);
	}
}

TEST_F(CXPlinks, NinetyNineLinksTakesTheCamerasDefaultCount)
{
	attach(kHollis4, {0, 1}, "connections=2 speed=0x48\n");
	cZTtestCXP *b = open(kHollis4);
	ASSERT_NE(b, nullptr);
	tCIU32 links = 99;
	EXPECT_EQ(b->CXPfindLinkSpeed(0, 5, &links), kCIEnoErr);
	EXPECT_EQ(links, 2u);
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPconfigureLinkSpeed: 0 already done").size(), 1u);
}

// Caught: index 0 compared LINK_SPEED with 0x00 and timed out on a camera at its default.
TEST_F(CXPlinks, SpeedIndexZeroComparesWithTheDefaultsCode)
{
	attach(kRowan1, {0}, "connections=1 speed=0x50\n");
	cZTtestCXP *b = open(kRowan1);
	ASSERT_NE(b, nullptr);
	const double start = now();
	EXPECT_EQ(b->CXPconfigureLinkSpeed(0, 1, 0, 1), kCIEnoErr);
	EXPECT_LT(now() - start, 1.0);
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPconfigureLinkSpeed: 0 is 0 (10.00Ghz) (1/1)").size(), 1u);
	EXPECT_EQ(b->CXPconfigureLinkSpeed(0, 1, 8, 1), kCIEinvalidArg);
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPconfigureLinkSpeed(ERR:): 8 is invalid speed").size(), 1u);
	// A read-back that differs is logged and is no failure of the read.
	ASSERT_EQ(ZTSimCXPInjectFault(kRowan1, 0, "linkConfigOff", 0x100, 0, 2), 0);
	pushes_.clear();
	EXPECT_EQ(b->CXPconfigureLinkSpeed(0, 1, 4, 1), kCIEnoErr);
	EXPECT_EQ(
	    pushed("cZTVFGCXP1::CXPconfigureLinkSpeed(ERR:): 00 is x00010140 not 0x00010040").size(),
	    1u);
	EXPECT_EQ(cameraReg(kRowan1, 0, kLinkConfig), 0x10040u);
}

TEST_F(CXPlinks, TheResyncPollsDeviceLinkIDWhenLinkResetWOIsSetAnywhere)
{
	struct tCase {
		const char *what;
		std::vector<std::pair<std::string, std::string>> cfg, cam;
		uint32_t polled;
	} cases[] = {
	    {"configuration item", {{"LinkResetWO", "1"}}, {}, kDeviceLinkID},
	    // A number is read as "%d" reads it: what follows its digits does not count.
	    {"configuration item with text after it", {{"LinkResetWO", "1x"}}, {}, kDeviceLinkID},
	    {"the other key likewise", {{"ResyncWithDeviceLinkID", " +1 always"}}, {},
	     kDeviceLinkID},
	    {"camera text item", {}, {{"LinkResetWO", "1x"}}, kDeviceLinkID},
	    {"camera item", {}, {{"LinkResetWO", "1"}}, kDeviceLinkID},
	    {"camera sync_mode", {}, {{"sync_mode", "linkresetWO"}}, kDeviceLinkID},
	    {"other sync_mode", {}, {{"sync_mode", "LinkReset"}}, kLinkReset},
	    {"neither", {}, {}, kLinkReset},
	    {"configuration over camera", {{"LinkResetWO", "0"}}, {{"LinkResetWO", "1"}},
	     kLinkReset},
	};
	attach(kUlo, {0}, "connections=1 speed=0x48\n");
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.what);
		cZTtestCXP *b = open(kUlo);
		ASSERT_NE(b, nullptr);
		b->cfgList = list(b, c.cfg);
		b->camList = list(b, c.cam);
		b->numLinks = 1;
		b->cxpVersion = 0x20000;
		ASSERT_EQ(ZTSimCXPPacketLogClear(kUlo), 0);
		tCIU32 links = 1;
		EXPECT_EQ(b->CXPresyncFunc(0, 5, &links), kCIEnoErr);
		EXPECT_EQ(b->VFGcirc(), kCIEnoErr);
		EXPECT_EQ(b->cxpVersion, 0x10001u);
		EXPECT_EQ(hostLinksOf(writesTo(kUlo, kLinkReset)), std::vector<uint32_t>{0});
		const auto polls = readsOf(kUlo, c.polled);
		EXPECT_FALSE(polls.empty());
		EXPECT_TRUE(readsOf(kUlo, c.polled == kLinkReset ? kDeviceLinkID : kLinkReset).empty());
		b->cfgList = b->camList = nullptr;
		close(b);
	}
}

TEST_F(CXPlinks, AnUnreadableResyncSettingIsABadFile)
{
	attach(kUlo, {0});
	cZTtestCXP *b = open(kUlo);
	ASSERT_NE(b, nullptr);
	b->cfgList = list(b, {{"ResyncWithDeviceLinkID", "yes"}});
	b->camList = list(b, {});
	tCIU32 links = 1;
	EXPECT_EQ(b->CXPresyncFunc(0, 5, &links), kCIEbadFileFormat);
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPresyncFunc(ERR:): 'ResyncWithDeviceLinkID'/'yes' is "
	                 "invalid")
	              .size(),
	          1u);
	b->cfgList = list(b, {});
	b->camList = list(b, {{"LinkResetWO", "x"}});
	EXPECT_EQ(b->CXPresyncFunc(0, 5, &links), kCIEbadFileFormat);
	b->cfgList = b->camList = nullptr;
}

TEST_F(CXPlinks, ASyntheticBoardsResyncTouchesNoRegister)
{
	attach(kUlo, {0});
	cZTtestCXP *b = open(kUlo);
	ASSERT_NE(b, nullptr);
	b->standIns.synthetic = 1;
	ZTSimRequestLogClear();
	tCIU32 links = 1;
	EXPECT_EQ(b->CXPresyncFunc(0, 6, &links), kCIEnoErr);
	EXPECT_EQ(b->IntOption(8), 6);
	EXPECT_TRUE(ZTsimRequestsOf(ZT_REGISTER_READ).empty());
	EXPECT_TRUE(ZTsimRequestsOf(ZT_REGISTER_WRITE).empty());
}

// The links never come back: with a time-out of 0 one pass is made, reported in the status.
TEST_F(CXPlinks, AResyncTimeoutOfZeroRunsOnePass)
{
	attach(kUlo, {0});
	cZTtestCXP *b = open(kUlo);
	ASSERT_NE(b, nullptr);
	b->cfgList = list(b, {});
	b->camList = list(b, {});
	b->numLinks = 1;
	b->standIns.cxpTimeout = 0;
	ASSERT_EQ(b->CXPgetMasterLink(255), 0u);
	ASSERT_EQ(ZTSimCXPInjectFault(kUlo, 0, "neverAlign", 0, 0, -1), 0);
	ASSERT_EQ(ZTSimCXPPacketLogClear(kUlo), 0);
	tCIU32 links = 1;
	EXPECT_EQ(b->CXPresyncFunc(255, 5, &links), kCIEnoErr);
	EXPECT_EQ(b->VFGcirc(), kCIEfailureErr);
	EXPECT_EQ(writesTo(kUlo, kLinkReset).size(), 1u);
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPresyncFunc(ERR:): we failed for 5/1").size(), 1u);
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPresyncFunc: exit w/'" + std::string(CiErrStr(kCIEfailureErr)) +
	                 "'")
	              .size(),
	          1u);
	b->cfgList = b->camList = nullptr;
}

TEST_F(CXPlinks, VerifyingIOAsksStandardOnEveryLinkOfTheList)
{
	attach(kHollis4, {0, 1});
	cZTtestCXP *b = open(kHollis4);
	ASSERT_NE(b, nullptr);
	ASSERT_EQ(ZTSimCXPPacketLogClear(kHollis4), 0);
	EXPECT_EQ(b->CXPverifyIO(3), kCIEfailureErr);
	EXPECT_TRUE(packets(kHollis4).empty());
	EXPECT_EQ(pushed("cZTVFGCXP1::CXPverifyIO(ERR:): bad 3 nLinks").size(), 1u);
	tCIU32 *list = b->CXPgetLinkList();
	list[0] = 0;
	list[1] = 1;
	b->nakedIO = 1;
	const double start = now();
	EXPECT_EQ(b->CXPverifyIO(2), kCIEnoErr);
	EXPECT_LT(now() - start, 0.1) << "answered at once: no sleep";
	EXPECT_EQ(readsOf(kHollis4, 0), (std::vector<uint32_t>{0, 1}));
	// A silent link: 1 s between passes, within 30 s.
	ASSERT_EQ(ZTSimCXPInjectFault(kHollis4, 1, "dropLink", 0, 0, -1), 0);
	const double t0 = now();
	EXPECT_EQ(b->CXPverifyIO(2), kCIEfailureErr);
	// The window is restarted once, at the second pass: link 0 answered in the first.
	EXPECT_GE(now() - t0, 31.0);
	EXPECT_LT(now() - t0, 33.0);
}

TEST_F(CXPlinks, SpeedNamesAndGuesses)
{
	EXPECT_STREQ(cZTVFGCXP1::CXPspeedStr(0x48), "6.25Ghz");
	EXPECT_STREQ(cZTVFGCXP1::CXPspeedStr(3), "--3: perhaps 3.125Ghz--");
	EXPECT_STREQ(cZTVFGCXP1::CXPspeedStr(0x99), "--unknownSpeed-0x00000099--");
	EXPECT_STREQ(cZTVFGCXP1::CXPspeedStr(0), "Default");
}

} // namespace

namespace
{

// The Ulo table names links 1 to 3 only for some registers: the channel still reaches the
// board-wide link registers, an event field the table lacks is refused.
TEST_F(CXPlinks, LinkFieldsComeFromTheBoardsTableOnce)
{
	attach(kUlo, {0});
	cZTtestCXP *b = open(kUlo);
	ASSERT_NE(b, nullptr);
	b->nakedIO = 1;
	ZTSimRequestLogClear();
	pushes_.clear();
	EXPECT_EQ(b->CXPisLinkAlive(1), 0);
	EXPECT_EQ(b->CXPisLinkAlive(0), 1);
	EXPECT_EQ(ZTsimRequestsOf(ZT_REGISTER_READ).size(), 2u);
	EXPECT_TRUE(pushedFrom("virtual tCIU8 cZTVFGCXP1::CXPisLinkAlive(tCIU32)(ERR:)").empty());
	EXPECT_EQ(b->CXPclearEventFIFO(1), kCIErangeErr);
	EXPECT_EQ(pushed("tCIRC cZTVFGCXP1::CXPclearEventFIFO(tCIU32)(ERR:): CXP_FIELD_POKE failed "
	                 "for (EVENT_RCVD_WP/1)")
	              .size(),
	          1u);
	EXPECT_EQ(b->CXPclearEventFIFO(0), kCIEnoErr);
}

} // namespace
