// The CoaXPress feature object: construction, guards, links, naked I/O, lists, helpers, logging.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ZTci.h"
#include "ZTcxpTestFamily.h"
#include "support/DebugPrint.h"

namespace
{

using CXPfeature = cZTcxpTest;

// The messages print a method's full signature before "(ERR:): ", and the tests compare whole
// texts, so this string has to match the feature's own to the letter.
constexpr char kMasterLinkSig[] = "tCIU32 cZTVFGCXP1::CXPgetMasterLink(tCIU32)";
// The tests pass this signature to LinkArgumentOK and UseLink, which put it in front of their
// message. That tells a refusal reported for the caller from one that CXPgetMasterLink reports
// under its own name.
constexpr char kProbeSig[] = "tCIRC cZTtestCXP::Probe(tCIU32)";

TEST_F(CXPfeature, AFreshBoardHoldsTheConstructionValues)
{
	// The values are read straight after open, before a call of the test can change them. The -1
	// in masterLink means that no master link is cached yet; the mapping test below shows that a
	// link then keeps its own number.
	cZTtestCXP *b = open(kHollisNode);
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(b->masterLink, -1);
	EXPECT_EQ(b->nakedIO, 0);
	EXPECT_EQ(b->directLinks, 0);
	EXPECT_EQ(b->streamSizePending, 1);
	EXPECT_EQ(b->usualInit, 1);
	EXPECT_EQ(b->cxpVersion, 0x10001u);
	EXPECT_EQ(b->controlTimeout, -1);
	EXPECT_EQ(b->controlPacketSizeSetting, -1);
	EXPECT_EQ(b->streamPacketSizeSetting, -1);
	for (int link = 0; link < 4; ++link) {
		EXPECT_EQ(b->cameraOfLink[link], -1);
		EXPECT_EQ(b->writePayloadMax[link], 0u) << "sizes not known yet";
		EXPECT_EQ(b->CXPgetLinkList()[link], 0u);
	}
	EXPECT_EQ(b->cfgList, nullptr);
	EXPECT_EQ(b->camList, nullptr);
	// Register 454 is the one the Hollis table names PKT_CON, and the mask covers its two top
	// bits, 31 and 30.
	EXPECT_EQ(b->pktCtlReg, 454u);
	EXPECT_EQ(b->pktCtlMask, 0xC0000000u);
	// The core marks the object CoaXPress and second generation.
	EXPECT_EQ(b->IntOption(0), 1);
	EXPECT_EQ(b->IntOption(1), 1);
	EXPECT_EQ(b->VFGcirc(), kCIEnoErr) << "the feature never fails construction";
}

TEST_F(CXPfeature, ConstructionAndDestructionReportUnderTheFeaturesSource)
{
	// The constructor's entry message prints the retry count, so the variable must be set before
	// open. It is removed before the ASSERT, so that a failed open does not leave it set for later
	// tests.
	setenv("ZENTREL_CXP_RETRY", "3", 1);
	cZTtestCXP *b = open(kHollisSlaveNode);
	unsetenv("ZENTREL_CXP_RETRY");
	ASSERT_NE(b, nullptr);
	char entry[128];
	// The message prints the address of the cZTVFGCXP1 part, which need not equal that of the
	// whole test object, hence the inner cast before the one to void. The text is built while the
	// object still lives.
	std::snprintf(entry, sizeof entry, "cZTVFGCXP1::cZTVFGCXP1: entry for 7 ndx (%p) (retry 3)",
	              static_cast<void *>(static_cast<cZTVFGCXP1 *>(b)));
	// The destructor's message is among the expected texts, so the board is closed before the
	// messages are looked up.
	close(b);
	const std::string texts[] = {entry, "cZTVFGCXP1::FieldInitCXP1: done",
	                             "cZTVFGCXP1::~cZTVFGCXP1: entry for 7"};
	for (const std::string &text : texts) {
		SCOPED_TRACE(text);
		const std::vector<tPushed> p = pushed(text);
		// Exactly one: a message pushed twice, or once under each source, would fail here.
		ASSERT_EQ(p.size(), 1u);
		EXPECT_EQ(p[0].type, 1u);
		EXPECT_EQ(p[0].source, 4u);
		EXPECT_EQ(p[0].title, "CoaXPress Register Message");
	}
	// Every message of the feature has its source; the core's keep theirs.
	int core = 0;
	for (const tPushed &p : pushes_) {
		// rfind with start position 0 can match only at the beginning, so this is a prefix test.
		// The two prefixes exclude each other, since "cZTVFG" is followed by "C" in one and by ":"
		// in the other.
		if (p.text.rfind("cZTVFGCXP1::", 0) == 0) {
			EXPECT_EQ(p.source, 4u) << p.text;
		} else if (p.text.rfind("cZTVFG::", 0) == 0) {
			EXPECT_EQ(p.source, 1u) << p.text;
			++core;
		}
	}
	// Without at least one core message the source check for the core would pass without having
	// compared anything.
	EXPECT_GT(core, 0);
}

TEST_F(CXPfeature, VerboseTracesNeedTheVerboseDebugBit)
{
	// Bit 0x10 turns the traces on, alone or together with 0x8. The negative value has that bit
	// set too in two's complement (-16 is 0xFFFFFFF0), yet it must not turn them on.
	struct tCase {
		const char *debug;
		bool verbose;
	} cases[] = {{"0x10", true}, {"0x18", true}, {"0x8", false}, {"-16", false}};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.debug);
		// The variable is gone again before CXPverbose is called, so the setting has to be taken
		// over while the board opens.
		setenv("ZENTREL_DEBUG_PRIVATE", c.debug, 1);
		cZTtestCXP *b = open(kUloNode);
		unsetenv("ZENTREL_DEBUG_PRIVATE");
		ASSERT_NE(b, nullptr);
		// Drops what open itself pushed, leaving only the two probe messages to be counted.
		pushes_.clear();
		b->CXPverbose("cZTtestCXP::Probe(VERB): %d", 7);
		b->CXPwarn("cZTtestCXP::Probe(WARN:): %d", 8);
		const std::vector<tPushed> v = pushed("cZTtestCXP::Probe(VERB): 7");
		// ASSERT rather than EXPECT, because v[0] is read next and must exist.
		ASSERT_EQ(v.size(), c.verbose ? 1u : 0u);
		if (c.verbose) {
			EXPECT_EQ(v[0].type, 1u);
			EXPECT_EQ(v[0].source, 4u);
			EXPECT_EQ(v[0].title, "CoaXPress VERB Message");
		}
		// The warning is expected in all four cases: the verbose bit governs CXPverbose only. Type
		// and title differ as well, 4 and "Register Warning" against 1 and "VERB Message".
		const std::vector<tPushed> w = pushed("cZTtestCXP::Probe(WARN:): 8");
		ASSERT_EQ(w.size(), 1u);
		EXPECT_EQ(w[0].type, 4u);
		EXPECT_EQ(w[0].source, 4u);
		EXPECT_EQ(w[0].title, "CoaXPress Register Warning");
		close(b);
	}
}

TEST_F(CXPfeature, OptionTracesOfTheFeatureStayWithTheCore)
{
	// The traces looked for are pushed while the board opens, so the verbose bit has to be in
	// place before that.
	setenv("ZENTREL_DEBUG_PRIVATE", "0x10", 1);
	cZTtestCXP *b = open(kRowanNode);
	unsetenv("ZENTREL_DEBUG_PRIVATE");
	ASSERT_NE(b, nullptr);
	// These are the two options that the construction test reads back as 1 through IntOption. They
	// are set for the feature but traced by the core's option code, so source and title are the
	// core's.
	for (const char *text :
	     {"ZTO_SETn(0/ - no key -)(VERB): is 1", "ZTO_SETn(1/ - no key -)(VERB): is 1"}) {
		SCOPED_TRACE(text);
		const std::vector<tPushed> p = pushed(text);
		ASSERT_EQ(p.size(), 1u);
		EXPECT_EQ(p[0].source, 1u);
		EXPECT_EQ(p[0].title, "VERB_LDB Message");
	}
}

// The rule refuses a bad link before anything else happens: no request reaches the driver.
TEST_F(CXPfeature, LinkRuleAcceptsHostLinksAndTheMasterLinkOnly)
{
	cZTtestCXP *b = open(kHollisNode);
	ASSERT_NE(b, nullptr);
	gPrinted.clear();
	// Sets all debug bits and installs the test's callback, whose output is compared with the
	// pushed messages at the end of each refused case.
	ASSERT_EQ(CiSetDebug(b->GetCIP(), tCIU32(-1), ZTtestPrint), kCIEnoErr);
	// Links as named: the rule alone, without a master-link discovery.
	b->nakedIO = 1;
	// The values sit on both sides of each limit: 3 and 4 for the host links, 254 and 256 around
	// the master link 255. The last one is printed as a signed number, hence "-1" for 0xFFFFFFFF.
	struct tCase {
		tCIU32 link;
		bool accepted;
		const char *shown; // the link as the message prints it
	} cases[] = {
	    {0, true, ""},       {1, true, ""},       {2, true, ""},
	    {3, true, ""},       {255, true, ""},     {4, false, "4"},
	    {254, false, "254"}, {256, false, "256"}, {0xFFFFFFFFu, false, "-1"},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.link);
		pushes_.clear();
		gPrinted.clear();
		ZTSimRequestLogClear();
		EXPECT_EQ(b->LinkArgumentOK(kProbeSig, c.link), c.accepted);
		// With nakedIO set an accepted link comes back unchanged, even 255. A refusal comes back
		// as the error code converted to unsigned, so a caller has to compare with
		// tCIU32(kCIErangeErr) and not look for a negative value.
		const tCIU32 mapped = b->CXPgetMasterLink(c.link);
		EXPECT_EQ(mapped, c.accepted ? c.link : tCIU32(kCIErangeErr));
		EXPECT_EQ(ZTSimRequestLogCount(), 0);
		if (c.accepted) {
			EXPECT_TRUE(pushes_.empty());
			continue;
		}
		const std::string probe = std::string(kProbeSig) + "(ERR:): BAD link " + c.shown;
		const std::string master =
		    std::string(kMasterLinkSig) + "(ERR:): BAD link " + c.shown;
		// The two calls above each report once: LinkArgumentOK under the signature it was given,
		// CXPgetMasterLink under its own.
		for (const std::string &text : {probe, master}) {
			const std::vector<tPushed> p = pushed(text);
			ASSERT_EQ(p.size(), 1u) << text;
			EXPECT_EQ(p[0].type, 8u);
			EXPECT_EQ(p[0].source, 4u);
			EXPECT_EQ(p[0].title, "CoaXPress Register Error");
		}
		// The debug callback sees the same message first.
		EXPECT_EQ(gPrinted, (std::vector<std::string>{probe, master}));
	}
}

TEST_F(CXPfeature, MappingFollowsTheMasterLinkOutsideNakedIO)
{
	cZTtestCXP *b = open(kHollisNode);
	ASSERT_NE(b, nullptr);
	// With neither switch set, a cached master replaces whatever link was named: master 3 turns
	// both 1 and 255 into 3. Naked I/O or direct links keep the named link, so 2 stays 2 although
	// the master is 0. With master -1 there is nothing to map to, and the link also stays.
	struct tCase {
		int master, naked, direct;
		tCIU32 link, mapped;
		tCIRC used; // what an operation gets for a per-link access
	} cases[] = {
	    {0, 0, 0, 2, 0, kCIEnoErr},
	    {0, 1, 0, 2, 2, kCIEnoErr},
	    {0, 0, 1, 2, 2, kCIEnoErr},
	    {3, 0, 0, 255, 3, kCIEnoErr},
	    {3, 0, 0, 1, 3, kCIEnoErr},
	    {-1, 0, 0, 1, 1, kCIEnoErr},
	    // No host link to use: refused before any per-link state is touched.
	    {0, 1, 0, 255, 255, kCIErangeErr},
	    {2, 0, 1, 255, 255, kCIErangeErr},
	    {-1, 0, 0, 255, 255, kCIErangeErr},
	};
	const std::string refused = std::string(kProbeSig) + "(ERR:): BAD link 255";
	for (const tCase &c : cases) {
		SCOPED_TRACE(testing::Message()
		             << c.master << " " << c.naked << " " << c.direct << " " << c.link);
		b->masterLink = c.master;
		b->nakedIO = c.naked;
		b->directLinks = c.direct;
		pushes_.clear();
		EXPECT_EQ(b->CXPgetMasterLink(c.link), c.mapped);
		// The 77 is no valid link, so finding it afterwards proves that a refused UseLink did not
		// write to its output.
		tCIU32 host = 77;
		// UseLink is stricter than the mapping: 255 may come out of CXPgetMasterLink unchanged,
		// but it is no index for per-link data, so here it ends in kCIErangeErr.
		EXPECT_EQ(b->UseLink(kProbeSig, c.link, &host), c.used);
		EXPECT_EQ(host, c.used == kCIEnoErr ? c.mapped : 77u);
		EXPECT_EQ(pushed(refused).size(), c.used == kCIEnoErr ? 0u : 1u);
		EXPECT_EQ(b->masterLink, c.master) << "mapping leaves the cached master as it is";
	}
}

TEST_F(CXPfeature, NakedIOSwitchAnswersThePreviousValue)
{
	cZTtestCXP *b = open(kUloNode);
	ASSERT_NE(b, nullptr);
	// Each pair is the new value and the previous one expected in return. The steps build on each
	// other, starting from the constructor's 0. The 5 is stored as given and not reduced to 1,
	// which the last step confirms by getting 5 back.
	const int steps[][2] = {{1, 0}, {1, 1}, {0, 1}, {5, 0}, {0, 5}};
	for (const auto &step : steps) {
		EXPECT_EQ(b->CXPsetNakedIO(step[0]), step[1]);
		EXPECT_EQ(b->nakedIO, step[0]);
	}
}

// The C interface's link wrap reaches the feature of every CoaXPress kind through its core.
TEST_F(CXPfeature, TheInterfacesLinkWrapSetsNakedIOForANamedLink)
{
	for (unsigned node : {kHollisNode, kUloNode, kRowanNode}) {
		SCOPED_TRACE(node);
		cZTtestCXP *b = open(node);
		ASSERT_NE(b, nullptr);
		// A cached master lets 255 map to 0 in the last two cases. With the constructor's -1 it
		// would stay 255.
		b->masterLink = 0;
		cZTVFG &core = *cZTVFG::FromHandle(b->GetCIP());
		// Only the low byte names the link: 0x102 behaves as link 2 and 0x1FF as 255. A named link
		// turns naked I/O on for the duration of the call, while 255 leaves it off so that the
		// mapping can go to the master.
		struct tCase {
			tCIU32 link, mapped;
			int nakedInside;
		} cases[] = {{2, 2, 1}, {0x102, 2, 1}, {255, 0, 0}, {0x1FF, 0, 0}};
		for (const tCase &c : cases) {
			// If the wrap never ran the function, the -1 would remain and match neither expected
			// value.
			int inside = -1;
			const tCIU32 mapped = core.WithNakedIO(c.link, [&] {
				inside = b->nakedIO;
				return b->CXPgetMasterLink(c.link & 0xFF);
			});
			EXPECT_EQ(mapped, c.mapped) << c.link;
			EXPECT_EQ(inside, c.nakedInside) << c.link;
			EXPECT_EQ(b->nakedIO, 0) << "put back after the call";
		}
	}
}

TEST_F(CXPfeature, EachBrokenGuardMakesTheHandleBad)
{
	cZTtestCXP *b = open(kHollisNode);
	ASSERT_NE(b, nullptr);
	// Guards 0 and 1 belong to the feature, 2 and 3 to the rest of the object. The full check has
	// to notice all four, the feature's own check just the first two.
	for (int which = 0; which < 4; ++which) {
		SCOPED_TRACE(which);
		const uint32_t kept = b->guard(which);
		// Flipping one bit is certain to change the word, whatever value it holds.
		b->guard(which) ^= 0x100;
		EXPECT_EQ(b->VerifyInstance(), kCIEbadToken);
		EXPECT_EQ(CiVerifyCIP(b->GetCIP()), kCIEbadToken);
		if (which < 2) {
			// The qualified name bypasses virtual dispatch and runs the feature's check alone.
			EXPECT_EQ(b->cZTVFGCXP1::VerifyInstance(), kCIEbadToken);
		} else {
			EXPECT_EQ(b->cZTVFGCXP1::VerifyInstance(), kCIEnoErr)
			    << "the feature checks only its own";
		}
		// Put back, so that the next round tests one broken guard and not two; the check that
		// follows shows that nothing else was keeping the handle bad.
		b->guard(which) = kept;
		EXPECT_EQ(CiVerifyCIP(b->GetCIP()), kCIEnoErr);
	}
}

TEST_F(CXPfeature, DestructionClearsTheFeaturesGuards)
{
	// The object is built in a local buffer because the storage must outlive it: the guard words
	// are read after the destructor has run. For the same reason the destructor is called by hand
	// and there is no delete.
	alignas(cZTtestCXP) unsigned char room[sizeof(cZTtestCXP)];
	auto *b = new (room) cZTtestCXP(7, 0xFFFFFFFFu, 0);
	// The addresses are taken now, since guard() may not be called once the object is destroyed.
	uint32_t *head = &b->guard(0), *tail = &b->guard(1);
	EXPECT_EQ(b->VerifyInstance(), kCIEnoErr);
	b->~cZTtestCXP();
	// The words themselves, read where the object was: a stale handle fails the check.
	uint32_t words[2];
	std::memcpy(&words[0], head, sizeof words[0]);
	std::memcpy(&words[1], tail, sizeof words[1]);
	EXPECT_EQ(words[0], 0u);
	EXPECT_EQ(words[1], 0u);
}

// A list stored in descriptor slot `slot` under one name.
void storeList(cZTtestCXP &b, tCIU32 slot, const char *name)
{
	// AddTDP creates the list through the null pointer, and the local copy is freed once
	// TDPtoDriver has passed it on. A failing ASSERT leaves only this helper; the calling test
	// goes on.
	tCItypedData *list = nullptr;
	tCIU32 one = 1;
	ASSERT_EQ(b.AddTDP(&list, 1, 0, name, &one), kCIEnoErr);
	ASSERT_EQ(b.TDPtoDriver(list, slot, 0), kCIEnoErr);
	cZTVFG::FreeTDP(list);
}

TEST_F(CXPfeature, ConfigurationAndCameraListsAreAskedForUntilBothAreCached)
{
	cZTtestCXP *b = open(kHollisNode);
	ASSERT_NE(b, nullptr);
	// Slot 1 is read back as the configuration list, slot 3 further down as the camera list.
	storeList(*b, 1, "cfgKey");
	tCItypedData *cfg = nullptr, *cam = nullptr;

	// Only the configuration exists: every call asks again.
	for (int round = 0; round < 2; ++round) {
		// Cleared in each round, so the inquiry found in the second one was made by that call,
		// although the configuration list was already there.
		ZTSimRequestLogClear();
		ASSERT_EQ(b->CXPgetCfgCamData(&cfg, &cam), kCIEnoErr);
		EXPECT_FALSE(ZTsimRequestsOf(ZT_GET_STATUS_DYNAMIC).empty()) << round;
		ASSERT_NE(cfg, nullptr);
		EXPECT_NE(cZTVFG::FindInTDP(cfg, "cfgKey"), nullptr);
		EXPECT_EQ(cam, nullptr);
	}

	storeList(*b, 3, "camKey");
	ZTSimRequestLogClear();
	ASSERT_EQ(b->CXPgetCfgCamData(&cfg, &cam), kCIEnoErr);
	EXPECT_FALSE(ZTsimRequestsOf(ZT_GET_STATUS_DYNAMIC).empty());
	ASSERT_NE(cam, nullptr);
	EXPECT_NE(cZTVFG::FindInTDP(cam, "camKey"), nullptr);

	// Both cached: no inquiry, the same lists; either pointer may be left out.
	ZTSimRequestLogClear();
	// Getting the same addresses shows that the call hands out the feature's cached lists and not
	// copies, so a caller must not free them.
	tCItypedData *cfg2 = nullptr, *cam2 = nullptr;
	ASSERT_EQ(b->CXPgetCfgCamData(&cfg2, &cam2), kCIEnoErr);
	EXPECT_EQ(b->CXPgetCfgCamData(nullptr, nullptr), kCIEnoErr);
	EXPECT_EQ(ZTSimRequestLogCount(), 0);
	EXPECT_EQ(cfg2, cfg);
	EXPECT_EQ(cam2, cam);

	// The bring-up drops one to fetch a newly applied camera file: asked again.
	cZTVFG::FreeTDP(b->camList);
	// A null pointer is what marks a list as not cached; without this the freed list would be
	// handed out again. From here cam and cam2 point to freed memory until the next call sets cam2
	// anew.
	b->camList = nullptr;
	ZTSimRequestLogClear();
	ASSERT_EQ(b->CXPgetCfgCamData(nullptr, &cam2), kCIEnoErr);
	EXPECT_FALSE(ZTsimRequestsOf(ZT_GET_STATUS_DYNAMIC).empty());
	EXPECT_NE(cam2, nullptr);
}

TEST_F(CXPfeature, AFailedListInquiryIsReportedAndHandsOutNothing)
{
	cZTtestCXP *b = open(kHollisNode);
	ASSERT_NE(b, nullptr);
	// Both lists exist, so null pointers at the end can only come from the failed inquiry.
	storeList(*b, 1, "cfgKey");
	storeList(*b, 3, "camKey");
	ASSERT_EQ(ZTSimFailRequest(kHollisNode, ZT_GET_STATUS_DYNAMIC, EIO, -1), 0);
	// The address 1 is never dereferenced. It only makes both pointers non-null, to show that the
	// call clears them on failure instead of leaving them as they were.
	tCItypedData *cfg = reinterpret_cast<tCItypedData *>(1), *cam = cfg;
	const tCIRC rc = b->CXPgetCfgCamData(&cfg, &cam);
	ZTSimClearFaults();
	EXPECT_EQ(rc, EIO);
	// The error is kept in the object as well as returned.
	EXPECT_EQ(b->VFGcirc(), EIO);
	EXPECT_EQ(cfg, nullptr);
	EXPECT_EQ(cam, nullptr);
	const std::vector<tPushed> p =
	    pushed(std::string("cZTVFGCXP1::CXPgetCfgCamData(ERR:): VFGinquire2 gave '") +
	           CiErrStr(EIO) + "'");
	ASSERT_EQ(p.size(), 1u);
	EXPECT_EQ(p[0].source, 4u);
	EXPECT_EQ(p[0].type, 8u);
}

TEST_F(CXPfeature, FieldsAreResolvedAgainstTheBoardsOwnTable)
{
	cZTtestCXP *b = open(kHollisNode);
	ASSERT_NE(b, nullptr);
	// The values follow the order of sCXP1fields, from PFG_RESET to ENINT_CXP, not that of the
	// table, which is why 829 stands before 828 and 24 comes last.
	const int hollis[kCXP1fields] = {818, 821, 826, 827, 829, 828, 822, 823, 824, 825, 24};
	for (int k = 0; k < kCXP1fields; ++k)
		EXPECT_EQ(b->fieldIndex[k], hollis[k]) << cZTVFGCXP1::sCXP1fields[k];
	// A null entry behind the last name ends the array.
	EXPECT_EQ(cZTVFGCXP1::sCXP1fields[kCXP1fields], nullptr);

	// A table without most of the names: those keep -1 and are each reported.
	const tRegFieldStruct few[] = {
	    {0, 60, 1, 24, "ENINT_CXP"},
	    {1, 358, 1, 0, "PFG_RESET"},
	    {-1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr},
	};
	// The count is 2: the end row with index -1 is not included.
	const tZTcxpRegisterMap small{few, 2, nullptr, 0};
	b->map = &small;
	pushes_.clear();
	b->FieldInitCXP1();
	EXPECT_EQ(b->fieldIndex[kCXP1fPFG_RESET], 1);
	EXPECT_EQ(b->fieldIndex[kCXP1fENINT_CXP], 0);
	// The loop needs the enumerators between these two to be consecutive. The entries held valid
	// indices since open, for instance 821, so finding -1 shows that a second run overwrites old
	// results.
	for (int k = kCXP1fNUM_LINKS_NEEDED; k <= kCXP1fLINK_3_ORDER; ++k) {
		EXPECT_EQ(b->fieldIndex[k], -1);
		const std::string missing =
		    std::string("cZTVFGCXP1::FieldInitCXP1(ERR:): cannot find '") +
		    cZTVFGCXP1::sCXP1fields[k] + "'";
		const std::vector<tPushed> p = pushed(missing);
		ASSERT_EQ(p.size(), 1u) << missing;
		EXPECT_EQ(p[0].type, 8u);
		EXPECT_EQ(p[0].source, 4u);
	}
	// Makes sure that back() is not called on an empty vector.
	ASSERT_FALSE(pushes_.empty());
	EXPECT_EQ(pushes_.back().text, "cZTVFGCXP1::FieldInitCXP1: done");
	// The small table lives on this test's stack, so the board must not keep pointing to it after
	// the test returns.
	b->map = &sHlsCXP_map();
}

// Boards of two families in one process: each writes PFG_RESET through its own index.
TEST_F(CXPfeature, BoardsOfDifferentFamiliesPulseTheirOwnResetField)
{
	// All three are open at the same time, so an index shared between objects would be overwritten
	// by the board opened last.
	cZTtestCXP *hollis = open(kHollisNode);
	cZTtestCXP *ulo = open(kUloNode);
	cZTtestCXP *rowan = open(kRowanNode);
	ASSERT_NE(hollis, nullptr);
	ASSERT_NE(ulo, nullptr);
	ASSERT_NE(rowan, nullptr);
	EXPECT_EQ(hollis->fieldIndex[kCXP1fPFG_RESET], 818);
	EXPECT_EQ(rowan->fieldIndex[kCXP1fPFG_RESET], 818);
	EXPECT_EQ(ulo->fieldIndex[kCXP1fPFG_RESET], 431);
	for (cZTtestCXP *b : {hollis, ulo, rowan})
		EXPECT_EQ(b->fieldIndex[kCXP1fENINT_CXP], 24);

	struct tBoard {
		cZTtestCXP *b;
		unsigned node;
	} boards[] = {{hollis, kHollisNode}, {ulo, kUloNode}};
	for (const tBoard &t : boards) {
		SCOPED_TRACE(t.node);
		// The bits set here lie outside PFG_RESET, which is bit 0. They must survive both writes:
		// 0x00AB0000 becomes 0x00AB0001 and then 0x00AB0000 again.
		ASSERT_EQ(ZTSimRegisterPoke(t.node, 358, 0x00AB0000u), 0); // FPGA_TEMP beside it
		ZTSimRequestLogClear();
		const tCIU32 field = tCIU32(t.b->fieldIndex[kCXP1fPFG_RESET]);
		ASSERT_EQ(t.b->FieldPoke(field, 1), kCIEnoErr);
		uint32_t value = 0;
		ASSERT_EQ(ZTSimRegisterPeek(t.node, 358, &value), 0);
		EXPECT_EQ(value, 0x00AB0001u);
		ASSERT_EQ(t.b->FieldPoke(field, 0), kCIEnoErr);
		ASSERT_EQ(ZTSimRegisterPeek(t.node, 358, &value), 0);
		EXPECT_EQ(value, 0x00AB0000u);

		std::vector<std::vector<uint32_t>> writes;
		for (const tZTsimRequestEntry &e : ZTsimRequestsOf(ZT_REGISTER_WRITE)) {
			tZTreqRegWrite w;
			std::memcpy(&w, e.in, sizeof w);
			EXPECT_EQ(e.node, t.node);
			writes.push_back({w.reg, w.value, w.mask});
		}
		// Each entry is register, value and mask. Both boards produce the same two writes, 1 and
		// then 0 under mask 1, although they start from different field indices, 818 and 431.
		EXPECT_EQ(writes, (std::vector<std::vector<uint32_t>>{{358, 1, 1}, {358, 0, 1}}));
	}
}

TEST_F(CXPfeature, AVFGNumberAboveThreeNamesNoHostLink)
{
	// The limits are 0 and 3. The last value would be -1 as a signed number and would pass a
	// signed comparison with the upper limit.
	struct tCase {
		unsigned node;
		uint32_t vfg;
		bool known;
	} cases[] = {{kHollisNode, 0, true},
	             {kHollisSlaveNode, 1, true},
	             {kHollisNode, 3, true},
	             {kHollisNode, 4, false},
	             {kHollisSlaveNode, 0xFFFFFFFFu, false}};
	for (const tCase &c : cases) {
		SCOPED_TRACE(testing::Message() << c.node << " " << c.vfg);
		// Set before open, so that the board finds the number whenever it reads it.
		ASSERT_EQ(ZTSimSetStatusField(c.node, 0, 96, c.vfg), 0);
		cZTtestCXP *b = open(c.node);
		ASSERT_NE(b, nullptr);
		tCIU32 own = 77;
		EXPECT_EQ(b->OwnHostLink(&own), c.known);
		EXPECT_EQ(own, c.known ? c.vfg : 77u);
		// Closed in each round, because the next one may open the same node with another number.
		close(b);
	}
}

TEST(CXPwords, WordHelpers)
{
	// ByteBitRev mirrors the bits inside each byte and leaves the bytes in place: in 0x12345678
	// the byte 0x12 (00010010) becomes 0x48 (01001000). CheckRedundant answers 0 when all four
	// bytes are equal, as in 0x05050505, and 1 otherwise. Swap reverses the order of the bytes.
	struct tCase {
		tCIU32 word, byteBitRev, redundant, swapped;
	} cases[] = {
	    {0x00000001u, 0x00000080u, 1, 0x01000000u}, {0x80000000u, 0x01000000u, 1, 0x00000080u},
	    {0x05050505u, 0xA0A0A0A0u, 0, 0x05050505u}, {0x00000105u, 0x000080A0u, 1, 0x05010000u},
	    {0x12345678u, 0x482C6A1Eu, 1, 0x78563412u}, {0x00000000u, 0x00000000u, 0, 0x00000000u},
	    {0xFFFFFFFEu, 0xFFFFFF7Fu, 1, 0xFEFFFFFFu},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.word);
		EXPECT_EQ(cZTVFGCXP1::ByteBitRev(c.word), c.byteBitRev);
		// Mirroring twice gives the word back, so the function is its own inverse.
		EXPECT_EQ(cZTVFGCXP1::ByteBitRev(c.byteBitRev), c.word);
		EXPECT_EQ(cZTVFGCXP1::CheckRedundant(c.word), c.redundant);
		EXPECT_EQ(cZTVFGCXP1::Swap(c.word), c.swapped);
	}
	// The bit number counts modulo 32: 63 reads bit 31 and 32 reads bit 0.
	struct tBit {
		tCIU32 word, n, bit;
	} bits[] = {{0x80000000u, 31, 1}, {0x80000000u, 63, 1}, {0x00000001u, 32, 1},
	            {0x00000002u, 0, 0},  {0x00000002u, 1, 1},  {0x7FFFFFFFu, 31, 0}};
	for (const tBit &c : bits)
		EXPECT_EQ(cZTVFGCXP1::BitOp(c.word, c.n), c.bit) << c.word << " " << c.n;
}

} // namespace
