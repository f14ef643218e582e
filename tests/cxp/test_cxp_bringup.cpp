// The link bring-up of a camera file on the simulated boards: settings, power, the choice of
// host links, discovery of the camera's links and the board's link programming.
#include "ZTcxpLinkBoards.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "ZTci.h"
#include "board/core/ZTdriverRequests.h"

namespace
{

// These four are addresses inside the camera, compared with the addresses of logged link packets.
// The constants below them are board registers, read back with boardReg or looked for in the
// driver request log.
constexpr uint32_t kLinkReset = 0x4000, kMasterHostLinkID = 0x4008, kLinkConfig = 0x4014,
                   kVersionUsed = 0x4048;
constexpr uint32_t kPower = 104, kIntDest = 115, kIntStatus = 116, kIntWP = 118, kCounts = 120;
constexpr uint32_t kOrder = 361, kLinksNeeded = 360, kPfgReset = 358, kPktCtl = 454;
// Gives the number of a per-link register: every host link has its own bank, 32 registers further
// on. The power register of link 2 is 104 + 64 = 168, and the interrupt destination of link 3 is
// 115 + 96 = 211.
constexpr uint32_t reg(uint32_t link, uint32_t reg0) { return reg0 + 32 * link; }

// One camera-list item: a number, a text, or a register list (pairs of address and value).
struct tItem {
	// Only the member that matches kind carries data; the num, txt and regs helpers leave the
	// other two empty.
	std::string name;
	enum { kNumber, kText, kList } kind;
	tCIU32 number = 0;
	std::string text;
	// A flat sequence of address, value, address, value, so its length must be even: camera()
	// halves it to get the pair count.
	std::vector<tCIU32> pairs;
};
tItem num(const char *n, tCIU32 v) { return {n, tItem::kNumber, v, "", {}}; }
tItem txt(const char *n, const char *t) { return {n, tItem::kText, 0, t, {}}; }
tItem regs(const char *n, std::vector<tCIU32> p) { return {n, tItem::kList, 0, "", std::move(p)}; }

// The fixture builds the lists a bring-up reads, then judges the result from two sides: the
// register requests made to the driver (touched, pulses) and the packets sent over the links
// (firstWrite, and writesTo from the base class).
class CXPbringUp : public cZTcxpLinkBoards
{
protected:
	void TearDown() override
	{
		// The camera lists belong to the fixture, so a test must not free what camera() returned.
		// They go before the base class takes its own part down.
		for (tCItypedData *l : cams_)
			cZTVFG::FreeTDP(l);
		cZTcxpLinkBoards::TearDown();
	}

	// The camera list as the parser writes it (tests build what the parser would not).
	tCItypedData *camera(cZTtestCXP *b, const std::vector<tItem> &items)
	{
		// AddTDP gets the address of this pointer and so can set the head of the list. An empty
		// item vector leaves it null, and null is then what the bring-up receives.
		tCItypedData *l = nullptr;
		for (const tItem &i : items) {
			if (i.kind == tItem::kNumber) {
				EXPECT_EQ(b->AddTDP(&l, kCItdpU32, 0, i.name.c_str(), &i.number), kCIEnoErr);
			} else if (i.kind == tItem::kText) {
				EXPECT_EQ(b->AddTDP(&l, kCItdpStrz, 0, i.name.c_str(), i.text.c_str()),
				          kCIEnoErr);
			} else {
				// A register list starts with its number of pairs. The usual "before" list becomes
				// 2, 0x6000, 1, 0xDEADDEAD, 10, and an empty list becomes the single word 0, which
				// is an item that is present but holds no pairs.
				std::vector<tCIU32> words{tCIU32(i.pairs.size() / 2)};
				words.insert(words.end(), i.pairs.begin(), i.pairs.end());
				EXPECT_EQ(b->AddTDP(&l, kCItdpU32listPair, 0, i.name.c_str(), words.data()),
				          kCIEnoErr);
			}
		}
		// Recorded here so that the list outlives the board object and is freed in TearDown even
		// when an assertion ends the test early.
		cams_.push_back(l);
		return l;
	}
	// The usual camera file, with replacements and removals by name.
	std::vector<tItem> usual(std::vector<tItem> changes = {}, std::set<std::string> without = {})
	{
		std::vector<tItem> items = {num("CAMTIMEOUT", 1000), num("NUMLINKS", 4),
		                            num("LINKSPEED", 7),
		                            regs("CXPregBefore", {0x6000, 1, 0xDEADDEAD, 10}),
		                            regs("CXPregAfter", {0x6004, 2})};
		// A change whose name is already there replaces that item in its place; a new name goes to
		// the end. When two changes carry the same name the later one wins, because it finds the
		// earlier one and overwrites it.
		for (const tItem &c : changes) {
			auto at = std::find_if(items.begin(), items.end(),
			                       [&](const tItem &i) { return i.name == c.name; });
			if (at != items.end())
				*at = c;
			else
				items.push_back(c);
		}
		// Removal comes after the changes, so a name given in both arguments ends up absent.
		std::erase_if(items, [&](const tItem &i) { return without.count(i.name) != 0; });
		return items;
	}
	// The board configuration, through the driver's store as the open would leave it.
	void configuration(cZTtestCXP *b, std::vector<std::pair<std::string, std::string>> items)
	{
		// A failed ASSERT leaves only this helper, not the test that called it. The two cached
		// list pointers are set to null last, so that the bring-up cannot go on using lists the
		// object held before the store.
		tCItypedData *l = list(b, std::move(items));
		ASSERT_EQ(b->TDPtoDriver(l, 1, 0), kCIEnoErr);
		b->cfgList = b->camList = nullptr;
	}
	cZTtestCXP *board(unsigned node)
	{
		// ASSERT macros return without a value and cannot be used in a function that returns a
		// pointer. This one therefore only records the failure, and callers must check for null
		// themselves.
		cZTtestCXP *b = open(node);
		EXPECT_NE(b, nullptr);
		if (b)
			b->standIns.camFileInquire = [](tCItypedData *, tCIU32 query, tCIU32 *value,
			                                tCIU8) {
				if (query != 9)
					return kCIEnotSupported;
				*value = 0x20000;
				return kCIEnoErr;
			};
		return b;
	}
	// Board registers the library asked the driver for since the log was cleared.
	static std::set<uint32_t> touched()
	{
		// Takes the first four bytes of a request's input as the register number, for reads and
		// writes alike. This holds only while both request layouts begin with that number. The set
		// drops order and repeats.
		std::set<uint32_t> out;
		for (uint32_t code : {uint32_t(ZT_REGISTER_READ), uint32_t(ZT_REGISTER_WRITE)})
			for (const tZTsimRequestEntry &e : ZTsimRequestsOf(code)) {
				uint32_t r = 0;
				std::memcpy(&r, e.in, sizeof r);
				out.insert(r);
			}
		return out;
	}
	// PFG_RESET as the library wrote it since the request log was cleared.
	static std::vector<uint32_t> pulses()
	{
		std::vector<uint32_t> out;
		for (const tZTsimRequestEntry &e : ZTsimRequestsOf(ZT_REGISTER_WRITE)) {
			tZTreqRegWrite w{};
			std::memcpy(&w, e.in, sizeof w);
			// A masked write counts only when its mask covers bit 0; writes to other bits of the
			// same register are skipped. One full pulse thus appears as 1 followed by 0, and two
			// pulses as 1, 0, 1, 0.
			if (w.reg == kPfgReset && (w.mask & 1))
				out.push_back(w.value & 1);
		}
		return out;
	}
	static tCIU32 affinityWord(cZTtestCXP *b)
	{
		// Preset to a value no test expects, so a call that fails to write the word cannot pass
		// for an empty link record, which reads as 0.
		tCIU32 word = 0xDEAD;
		EXPECT_EQ(b->CXPgetLink(&word), kCIEnoErr);
		return word;
	}
	// Index of the first packet that is a write to `address`, -1 without.
	int firstWrite(unsigned node, uint32_t address)
	{
		// The result is a position in the packet log, so two results can be compared to prove
		// which write came first. As -1 is smaller than any position, a caller must also make sure
		// the earlier write was found.
		const std::vector<tZTsimCXPPacket> p = packets(node);
		for (size_t k = 0; k < p.size(); ++k)
			if (p[k].command == 1 && p[k].address == address)
				return int(k);
		return -1;
	}

private:
	std::vector<tCItypedData *> cams_;
};

// Connection k of the camera must end up in nibble k of the order register as a host link number.
// With wiring {2, 3, 0, 1}, connection 0 sits on link 2, 1 on link 3, 2 on link 0 and 3 on link 1,
// which reads 0x1032 from the high nibble down. The second wiring gives 0x2103 in the same way.
TEST_F(CXPbringUp, AFourConnectionCameraWiredOutOfOrder)
{
	struct tCase {
		std::vector<int> wiring; // camera connection on host link 0..3
		uint32_t order, master;  // CON361 bits 0-15, host link of connection 0
	} cases[] = {{{2, 3, 0, 1}, 0x1032, 2}, {{1, 2, 3, 0}, 0x2103, 3}};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.order);
		attach(kRowan4, c.wiring, "connections=4 versions=7 revision=0x20000\n");
		for (uint32_t n = 0; n < 4; ++n) {
			// A new camera speaks 1.1 until the version is negotiated again.
			ASSERT_EQ(ZTSimRegisterPoke(kRowan4, reg(n, 119), 0x10001), 0);
			// The registers are given non-zero contents first; otherwise the zeros expected after
			// the bring-up would prove nothing.
			ASSERT_EQ(ZTSimRegisterPoke(kRowan4, reg(n, kIntDest), 3), 0);
			ASSERT_EQ(ZTSimRegisterPoke(kRowan4, reg(n, kIntStatus), 0x10), 0);
			ASSERT_EQ(ZTSimRegisterPoke(kRowan4, reg(n, kCounts), 0x00050007), 0);
		}
		ASSERT_EQ(ZTSimRegisterPoke(kRowan4, kPktCtl, 0xC0000005u), 0);
		cZTtestCXP *b = board(kRowan4);
		ASSERT_NE(b, nullptr);
		// Both logs are cleared after the open, so that its packets and requests are not counted
		// as part of the bring-up. The simulator's pulse count has no such reset here and is
		// compared as a difference.
		ASSERT_EQ(ZTSimCXPPacketLogClear(kRowan4), 0);
		ZTSimRequestLogClear();
		const int pulsesBefore = ZTSimCXPResetPulses(kRowan4);
		EXPECT_EQ(b->AfterCONinit(camera(b, usual())), kCIEnoErr);
		EXPECT_EQ(ZTSimCXPResetPulses(kRowan4) - pulsesBefore, 2);
		// Two front-end pulses, each followed by the link count 0; packet control cleared.
		EXPECT_EQ(pulses(), (std::vector<uint32_t>{1, 0, 1, 0}));
		// Of the 0xC0000005 set before, the two top bits must be gone and the low bits 5 kept, so
		// the register may not simply be overwritten with 0.
		EXPECT_EQ(boardReg(kRowan4, kPktCtl), 5u);
		EXPECT_EQ(b->standIns.afterCXPinitCalls, 1);
		EXPECT_EQ(boardReg(kRowan4, kOrder) & 0xFFFF, c.order);
		EXPECT_EQ(boardReg(kRowan4, kLinksNeeded) & 7, 4u);
		for (uint32_t n = 0; n < 4; ++n) {
			SCOPED_TRACE(n);
			EXPECT_EQ(boardReg(kRowan4, reg(n, kIntDest)) & 3, 0u);
			EXPECT_EQ(boardReg(kRowan4, reg(n, kIntStatus)), 0u);
			EXPECT_EQ(boardReg(kRowan4, reg(n, kCounts)), 0u);
			EXPECT_EQ(b->linkList[n], c.order >> (4 * n) & 0xF);
		}
		// The camera is told its master link once, over the link that carries connection 0. For
		// the first wiring that is host link 2 with the value 0x1002.
		const std::vector<tWrite> ids = writesTo(kRowan4, kMasterHostLinkID);
		ASSERT_EQ(ids.size(), 1u);
		EXPECT_EQ(ids[0].hostLink, c.master);
		EXPECT_EQ(ids[0].value, 0x1000u + c.master);
		// The low bits hold one bit per host link, 0xF for all four, and the top byte is the speed
		// byte 0xFF. The order of the connections does not show in this word.
		EXPECT_EQ(affinityWord(b), 0xFF00000Fu);
		// The "before" list precedes the speed change, the "after" list follows the version.
		const int before = firstWrite(kRowan4, 0x6000),
		          speed = firstWrite(kRowan4, kLinkConfig),
		          version = firstWrite(kRowan4, kVersionUsed),
		          after = firstWrite(kRowan4, 0x6004);
		// Together these checks also prove that the other two writes exist: speed must exceed a
		// position that is at least 0, and after must exceed version, itself at least 0.
		EXPECT_GE(before, 0);
		EXPECT_LT(before, speed);
		EXPECT_GE(version, 0);
		EXPECT_GT(after, version);
		EXPECT_EQ(b->bringUpBusy, 0);
		EXPECT_EQ(b->linksReset, 1);
		close(b);
		// The camera has to come off before the next pass attaches one with another wiring to the
		// same four links.
		ASSERT_EQ(ZTSimCXPDetachCamera(kRowan4, 0), 0);
	}
}

// The first board object stays open while the second is brought up, so the second camera must be
// found and programmed with the first VFG still in place.
TEST_F(CXPbringUp, TwoTwoLinkCamerasOnOneBoard)
{
	attach(kRowan4, {0, 1, -1, -1}, "connections=2 versions=7 revision=0x20000\n");
	attach(kRowan4, {-1, -1, 0, 1}, "connections=2 versions=7 revision=0x20000\n");
	struct tCase {
		unsigned node;
		uint32_t master, first;
	} cases[] = {{kRowan4, 0, 0}, {kRowan4 + 2, 2, 2}};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.node);
		cZTtestCXP *b = board(c.node);
		ASSERT_NE(b, nullptr);
		ASSERT_EQ(ZTSimCXPPacketLogClear(kRowan4), 0);
		EXPECT_EQ(b->AfterCONinit(camera(b, usual({num("NUMLINKS", 2)}))), kCIEnoErr);
		const std::vector<tWrite> ids = writesTo(kRowan4, kMasterHostLinkID);
		// Collected as a set and tested for one member, so further writes of a master link do not
		// fail the test; the number of writes is only printed on failure.
		std::set<std::pair<uint32_t, uint32_t>> got;
		for (const tWrite &w : ids)
			got.insert({w.hostLink, w.value});
		EXPECT_TRUE(got.count({c.master, 0x1000 + c.master})) << ids.size();
		EXPECT_EQ(b->linkList[0], c.first);
		EXPECT_EQ(b->linkList[1], c.first + 1);
		// The destination field holds the number of the VFG that owns the link. VFG 0 starts at
		// link 0 and VFG 2 at link 2, which is why the first link number can serve as the expected
		// value.
		EXPECT_EQ(boardReg(kRowan4, reg(c.first, kIntDest)) & 3, c.first);
		EXPECT_EQ(boardReg(kRowan4, reg(c.first + 1, kIntDest)) & 3, c.first);
		// Two neighbouring bits from the first link on: 0x3 for VFG 0 and 3 << 2 = 0xC for VFG 2.
		EXPECT_EQ(affinityWord(b) & 0xF, 3u << c.first);
	}
}

TEST_F(CXPbringUp, NoCameraOnTheVfgsOwnLinkIsNotEnoughLinks)
{
	// VFG 2 takes host links 2 and 3; the only camera is on 3, its master found from there.
	attach(kRowan4, {-1, -1, -1, 0}, "connections=1 versions=7 revision=0x20000\n");
	cZTtestCXP *b = board(kRowan4 + 2);
	ASSERT_NE(b, nullptr);
	// Discovery does run and the camera on link 3 is told its master, yet that link does not count
	// towards the two wanted: the message reports 0. The failure must also leave the busy flag
	// down and the count of direct links at 0.
	EXPECT_EQ(b->AfterCONinit(camera(b, usual({num("NUMLINKS", 2)}))), kCIEfailureErr);
	EXPECT_EQ(pushed("cZTVFGCXP1::AfterCONinit: 0 is not enough links for 2").size(), 1u);
	const std::vector<tWrite> ids = writesTo(kRowan4, kMasterHostLinkID);
	ASSERT_EQ(ids.size(), 1u);
	EXPECT_EQ(ids[0].hostLink, 3u);
	EXPECT_EQ(ids[0].value, 0x1003u);
	EXPECT_EQ(b->cameraOfLink[2], -1);
	EXPECT_EQ(b->cameraOfLink[3], 0);
	EXPECT_EQ(b->standIns.afterCXPinitCalls, 0);
	EXPECT_EQ(b->bringUpBusy, 0);
	EXPECT_EQ(b->directLinks, 0);
}

TEST_F(CXPbringUp, WithoutDiscoveryTheAffinityChoosesTheLink)
{
	attach(kHollis4, {-1, -1, -1, 0}, "connections=1\n");
	// Here the counts are set so that they can be seen to survive: without discovery the bring-up
	// must leave them alone, unlike the case with four discovered links.
	for (uint32_t n = 0; n < 4; ++n)
		ASSERT_EQ(ZTSimRegisterPoke(kHollis4, reg(n, kCounts), 0x00050007), 0);
	struct tCase {
		const char *what;
		// In this mode the after list decides the result. An empty one succeeds, while one pair is
		// enough to make the bring-up fail, though only after the board's link registers have been
		// programmed.
		std::vector<tCIU32> after;
		tCIRC result;
	} cases[] = {{"empty after list", {}, kCIEnoErr},
	             {"an after list", {0x6004, 2}, kCIEfailureErr}};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.what);
		cZTtestCXP *b = board(kHollis4 + 1);
		ASSERT_NE(b, nullptr);
		// Affinity 8 has only bit 3 set and so selects host link 3. That is the 3 expected in the
		// lowest nibble of the order register, and link 3 must then point to VFG 1.
		configuration(b, {{"LinkAffinity", "8"}});
		ASSERT_EQ(ZTSimCXPPacketLogClear(kHollis4), 0);
		ZTSimRequestLogClear();
		pushes_.clear();
		const tCIRC rc = b->AfterCONinit(camera(
		    b, usual({num("NUMLINKS", 1), txt("cxp_discovery", "off"), regs("CXPregAfter", c.after)})));
		EXPECT_EQ(rc, c.result);
		EXPECT_EQ(b->usualInit, 0);
		EXPECT_EQ(pulses(), (std::vector<uint32_t>{1, 0, 1, 0}));
		EXPECT_EQ(boardReg(kHollis4 + 1, kOrder) & 0xF, 3u);
		EXPECT_EQ(boardReg(kHollis4 + 1, kLinksNeeded) & 7, 1u);
		EXPECT_EQ(boardReg(kHollis4, reg(3, kIntDest)) & 3, 1u);
		for (uint32_t n = 0; n < 4; ++n)
			EXPECT_EQ(boardReg(kHollis4, reg(n, kCounts)), 0x00050007u) << n;
		// With discovery off, neither a link reset nor a master link number may reach the camera,
		// whatever the after list holds.
		EXPECT_TRUE(writesTo(kHollis4, kLinkReset).empty());
		EXPECT_TRUE(writesTo(kHollis4, kMasterHostLinkID).empty());
		EXPECT_EQ(pushed("cZTVFGCXP1::AfterCONinit(ERR:): CXP reg after").size(),
		          c.result ? 1u : 0u);
		EXPECT_EQ(b->standIns.afterCXPinitCalls, c.result ? 0 : 1);
		// Without discovery the driver's link record stays empty.
		EXPECT_EQ(affinityWord(b), 0u);
		close(b);
	}
}

TEST_F(CXPbringUp, SettingsThatStopTheBringUp)
{
	struct tCase {
		const char *what;
		unsigned node;
		std::vector<tItem> changes;
		std::set<std::string> without;
		std::vector<std::pair<std::string, std::string>> cfg;
		tCIRC result;
		const char *said;
		// The two flags show how far a row gets. endBlock tells whether the closing step ran,
		// which also happens after many errors. powerTouched tells whether the power registers
		// were reached: 15 links are refused before that step, 3 links only after it.
		bool endBlock, powerTouched;
	} cases[] = {
	    {"no links", kHollis4, {num("NUMLINKS", 0)}, {}, {}, kCIEnoErr,
	     "cZTVFGCXP1::AfterCONinit: 0 num_links so no CXP init", false, false},
	    {"three links", kHollis4, {num("NUMLINKS", 3)}, {}, {}, kCIEfailureErr,
	     "cZTVFGCXP1::AfterCONinit(ERR:): 3 numl not supported (1)", true, true},
	    {"two links on a one-link board", kUlo, {num("NUMLINKS", 2)}, {}, {}, kCIEfailureErr,
	     "cZTVFGCXP1::AfterCONinit(ERR:): 2 links not available here", true, false},
	    {"fifteen links", kHollis4, {num("NUMLINKS", 15)}, {}, {}, kCIEfailureErr,
	     "cZTVFGCXP1::AfterCONinit(ERR:): 15 links not available here", true, false},
	    {"two links on VFG 1", kHollis4 + 1, {num("NUMLINKS", 2)}, {}, {}, kCIEfailureErr,
	     "cZTVFGCXP1::AfterCONinit(ERR:): 2 numl no good w/VFG 1", true, true},
	    {"default links without a default", kHollis4 + 3, {num("NUMLINKS", 0xFFFFFFFF)}, {}, {},
	     kCIEfailureErr, "cZTVFGCXP1::AfterCONinit(ERR:): LinkConfigDefault gave no links", true,
	     false},
	    {"no CAMTIMEOUT", kHollis4, {}, {"CAMTIMEOUT"}, {}, kCIEfailureErr,
	     "cZTVFGCXP1::AfterCONinit(ERR:): cannot find 'CAMTIMEOUT'", true, false},
	    {"no NUMLINKS", kHollis4, {}, {"NUMLINKS"}, {}, kCIEfailureErr,
	     "cZTVFGCXP1::AfterCONinit(ERR:): cannot find 'NUMLINKS'", true, false},
	    {"no LINKSPEED", kHollis4, {}, {"LINKSPEED"}, {}, kCIEfailureErr,
	     "cZTVFGCXP1::AfterCONinit(ERR:): cannot find 'LINKSPEED'", true, false},
	    {"no after list", kHollis4, {}, {"CXPregAfter"}, {}, kCIEfailureErr,
	     "cZTVFGCXP1::AfterCONinit(ERR:): cannot find 'CXPregAfter'", true, false},
	    {"a list of another type", kHollis4, {num("CXPregBefore", 3)}, {}, {}, kCIEfailureErr,
	     "cZTVFGCXP1::AfterCONinit(ERR:): cannot find 'CXPregBefore'", true, false},
	    {"device commands and no lists", kHollis4 + 1,
	     {num("DeviceCommandCount", 2), num("NUMLINKS", 2)}, {"CXPregBefore", "CXPregAfter"}, {},
	     kCIEfailureErr, "cZTVFGCXP1::AfterCONinit(ERR:): 2 numl no good w/VFG 1", true, true},
	    {"unreadable stream size", kHollis4, {}, {}, {{"StreamPacketDataSize", "x"}},
	     kCIEbadFileFormat, "cZTVFGDMAQ2::AfterCONinit(ERR:): 'StreamPacketDataSize'/'x' is invalid",
	     false, false},
	    {"unreadable control time-out", kHollis4, {}, {}, {{"CXP_ControlTimeout", " x1"}},
	     kCIEbadFileFormat,
	     "cZTVFGDMAQ2::VFGapplyCameraFile(ERR:): 'CXP_ControlTimeout'/' x1' is invalid", false,
	     false},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.what);
		cZTtestCXP *b = board(c.node);
		ASSERT_NE(b, nullptr);
		// Something the step that empties the link record must remove.
		ASSERT_EQ(b->CXPsetLink(0xFF000001u), kCIEnoErr);
		b->standIns.synthetic = c.node == kHollis4 + 3;
		// Rows without configuration entries skip the store altogether, so the bring-up sees the
		// configuration just as the open left it.
		if (!c.cfg.empty())
			configuration(b, c.cfg);
		pushes_.clear();
		ZTSimRequestLogClear();
		EXPECT_EQ(b->AfterCONinit(camera(b, usual(c.changes, c.without))), c.result);
		EXPECT_EQ(pushed(c.said).size(), 1u);
		// The follow-up step is due only after a success that went through the closing step. No
		// row has both, so 0 calls are expected throughout.
		EXPECT_EQ(b->standIns.afterCXPinitCalls, 0 + (c.result == 0 && c.endBlock));
		const bool ended =
		    !pushedFrom("cZTVFGCXP1::AfterCONinit: config complete; ints cleared").empty();
		EXPECT_EQ(ended, c.endBlock);
		const std::set<uint32_t> regs = touched();
		// The power registers of links 0 and 2, 104 and 168, stand for the whole power step. A set
		// counts either one as 0 or 1, and the sum is compared with 0.
		EXPECT_EQ(regs.count(kPower) + regs.count(reg(2, kPower)) > 0, c.powerTouched);
		EXPECT_EQ(b->bringUpBusy, 0);
		// Even a request for 15 links, or for the default marker 0xFFFFFFFF, must not leave a
		// count beyond the four links of a board.
		EXPECT_LE(b->numLinks, 4u);
		// Rows that end with an unreadable configuration value are exempt. All others must have
		// emptied the record set above, including the one with no links, which never reaches the
		// closing step.
		if (c.result != kCIEbadFileFormat) {
			EXPECT_EQ(affinityWord(b), 0u);
		}
		close(b);
	}
}

TEST_F(CXPbringUp, AnAffinityBeyondTheBoardStopsBeforeAnyLinkAccess)
{
	attach(kRowan4, {0, 1, -1, -1}, "connections=2\n");
	cZTtestCXP *b = board(kRowan4 + 2);
	ASSERT_NE(b, nullptr);
	// Bit 3 selects host link 3, and the second wanted link is then the next one, 4, which a board
	// with links 0 to 3 does not have.
	configuration(b, {{"LinkAffinity", "8"}});
	ZTSimRequestLogClear();
	EXPECT_EQ(b->AfterCONinit(camera(b, usual({num("NUMLINKS", 2)}))), kCIEfailureErr);
	EXPECT_EQ(pushed("cZTVFGCXP1::AfterCONinit(ERR:): linkList[1] is 4").size(), 1u);
	// Registers 228 to 255 are offsets 100 to 127 in the bank where a fifth link would lie (100 +
	// 4 * 32 = 228). No request to the driver may name one of them.
	for (uint32_t r : touched())
		EXPECT_FALSE(r == reg(4, kIntStatus) || (r >= 228 && r < 256)) << r;
	EXPECT_TRUE(writesTo(kRowan4, kLinkReset).empty());
}

// A set bit in DisablePoCXP switches that link's power off: 2 leaves 0xD, and 12 leaves 0x3. The
// rows depend on their order, because the simulated board keeps its power state between them; "no
// change" waits 0 s only because the row before it set the same mask.
TEST_F(CXPbringUp, PowerFollowsTheDisableMask)
{
	attach(kHollis4, {0, 1, 2, 3}, "connections=4\n");
	struct tCase {
		const char *what;
		std::vector<std::pair<std::string, std::string>> cfg;
		std::vector<tItem> cam;
		tCIU32 timeout;
		uint32_t powered; // bit 15 of link n at bit n
		// Seconds spent waiting after a power change. A time-out of 1000 ms still gives 2 s, the
		// lower limit, while 5000 ms gives the full 5 s.
		double waited;
	} cases[] = {
	    {"camera list 0x2", {}, {num("DisablePoCXP", 2)}, 1000, 0xD, 2.0},
	    {"no change", {}, {num("DisablePoCXP", 2)}, 1000, 0xD, 0.0},
	    {"all on, long time-out", {}, {}, 5000, 0xF, 5.0},
	    {"configuration over camera", {{"DisablePoCXP", "12"}}, {num("DisablePoCXP", 1)}, 1000,
	     0x3, 2.0},
	    {"unreadable configuration", {{"DisablePoCXP", "x"}}, {}, 1000, 0x0, 2.0},
	    // Microseconds beyond 32 bits: the wait is capped, then the base delay's 10 s apply.
	    {"time-out beyond 32 bits of microseconds", {}, {}, 0xFFFFFFFF, 0xF, 10.483647},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.what);
		cZTtestCXP *b = board(kHollis4);
		ASSERT_NE(b, nullptr);
		b->standIns.synthetic = 1; // ends after the power step
		configuration(b, c.cfg);
		std::vector<tItem> items = c.cam;
		items.push_back(num("CAMTIMEOUT", c.timeout));
		ZTSimRequestLogClear();
		const int pulsesBefore = ZTSimCXPResetPulses(kHollis4);
		const double start = now();
		EXPECT_EQ(b->AfterCONinit(camera(b, usual(items))), kCIEnoErr);
		// The 10 ms edges of the front-end pulse come on top.
		EXPECT_NEAR(now() - start, c.waited + 0.02, 0.05);
		// Keeps the order in which the power registers are read, as link numbers: register 168
		// gives (168 - 104) / 32 = 2. Links 2 and 3 must come before 1 and 0.
		std::vector<uint32_t> order;
		for (const tZTsimRequestEntry &e : ZTsimRequestsOf(ZT_REGISTER_READ)) {
			uint32_t r = 0;
			std::memcpy(&r, e.in, sizeof r);
			if ((r - kPower) % 32 == 0 && r >= kPower && r < kPower + 128)
				order.push_back((r - kPower) / 32);
		}
		EXPECT_EQ(order, (std::vector<uint32_t>{2, 3, 1, 0}));
		// The synthetic source ends after the first front-end reset.
		EXPECT_EQ(ZTSimCXPResetPulses(kHollis4) - pulsesBefore, 1);
		uint32_t powered = 0;
		for (uint32_t n = 0; n < 4; ++n)
			powered |= (boardReg(kHollis4, reg(n, kPower)) >> 15 & 1) << n;
		EXPECT_EQ(powered, c.powered);
		EXPECT_EQ(b->standIns.afterCXPinitCalls, 1);
		close(b);
	}
}

TEST_F(CXPbringUp, AFailedResyncContinuesAndEndsWithItsError)
{
	attach(kUlo, {0}, "connections=1\n");
	cZTtestCXP *b = board(kUlo);
	ASSERT_NE(b, nullptr);
	// The unreadable value makes the link reset step fail. The bring-up must go on to the link
	// count and the after list, yet still return this error and skip the follow-up step.
	configuration(b, {{"LinkResetWO", "x"}});
	EXPECT_EQ(b->AfterCONinit(camera(b, usual({num("NUMLINKS", 1), num("LINKSPEED", 5)}))),
	          kCIEbadFileFormat);
	EXPECT_EQ(pushed("cZTVFGCXP1::AfterCONinit: 0 continue anyway").size(), 1u);
	EXPECT_EQ(b->standIns.afterCXPinitCalls, 0);
	// The rest of the bring-up still ran.
	EXPECT_EQ(boardReg(kUlo, kLinksNeeded) & 7, 1u);
	EXPECT_FALSE(writesTo(kUlo, 0x6004).empty());
}

TEST_F(CXPbringUp, ALaterBringUpLeavesTheInterruptOff)
{
	attach(kUlo, {0}, "connections=1\n");
	cZTtestCXP *b = board(kUlo);
	ASSERT_NE(b, nullptr);
	const int enint = b->fieldIndex[kCXP1fENINT_CXP];
	// A negative index means the field was not found; cast to unsigned below, it would turn into a
	// huge field number.
	ASSERT_GE(enint, 0);
	tCIU32 v = 7;
	// Both bring-ups run on the same object without a close between them, so the second starts
	// from the state the first one left. That is also why the follow-up calls add up to 2.
	EXPECT_EQ(b->AfterCONinit(camera(b, usual({num("NUMLINKS", 1), num("LINKSPEED", 5)}))),
	          kCIEnoErr);
	EXPECT_EQ(b->FieldPeek(tCIU32(enint), &v), kCIEnoErr);
	EXPECT_EQ(v, 0u);
	// Also without discovery, once the links have been reset.
	EXPECT_EQ(b->AfterCONinit(camera(
	              b, usual({num("NUMLINKS", 1), txt("cxp_discovery", "No"), regs("CXPregAfter", {})}))),
	          kCIEnoErr);
	EXPECT_EQ(b->FieldPeek(tCIU32(enint), &v), kCIEnoErr);
	EXPECT_EQ(v, 0u);
	EXPECT_EQ(b->standIns.afterCXPinitCalls, 2);
}

// A text item in the camera list decides first, in any case of letters shown here, and beats the
// configuration. If there is none, or the item is a number, CXP_usualInit is used; if that cannot
// be read, discovery stays on.
TEST_F(CXPbringUp, DiscoveryModeComesFromTextOnly)
{
	attach(kHollis4, {0}, "connections=1\n");
	struct tCase {
		const char *what;
		std::vector<tItem> cam;
		std::vector<std::pair<std::string, std::string>> cfg;
		int32_t usual;
	} cases[] = {
	    {"Off", {txt("cxp_discovery", "OFF")}, {}, 0},
	    {"other text", {txt("cxp_discovery", "On")}, {{"CXP_usualInit", "0"}}, 1},
	    {"a number item counts as absent", {num("cxp_discovery", 0)}, {{"CXP_usualInit", "0"}}, 0},
	    {"configuration", {}, {{"CXP_usualInit", "0"}}, 0},
	    {"unreadable configuration", {}, {{"CXP_usualInit", "z"}}, 1},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.what);
		cZTtestCXP *b = board(kHollis4);
		ASSERT_NE(b, nullptr);
		// The synthetic source ends the bring-up early with success, which is enough here because
		// the mode has been settled by then.
		b->standIns.synthetic = 1;
		configuration(b, c.cfg);
		std::vector<tItem> items = c.cam;
		items.push_back(num("NUMLINKS", 1));
		EXPECT_EQ(b->AfterCONinit(camera(b, usual(items))), kCIEnoErr);
		EXPECT_EQ(b->usualInit, c.usual);
		close(b);
	}
}

} // namespace

namespace
{

TEST_F(CXPbringUp, ACameraThatBootsLaterThanThePowerWait)
{
	attach(kUlo, {0}, "connections=1\n");
	// The fields not set below stay 0 through the empty braces. The boot time of 3000000000 still
	// fits an unsigned 32-bit number but not a signed one, hence the suffix.
	tZTsimCXPLinkPhysics p{};
	p.bootNs = 3000000000u; // powered by the board only, up 3 s after power comes
	p.alignNs = 100000000u;
	p.resetNs = 10000000u;
	physics(kUlo, 0, p);
	struct tCase {
		tCIU32 timeout;
		// After the 2 s minimum wait the camera, which needs 3 s, is not yet up and 0 links are
		// aligned. After 5 s it has also had its 0.1 s of alignment, so 1 is.
		const char *seen; // the alignment count before the link reset
	} cases[] = {{1000, "cZTVFGCXP1::AfterCONinit: 1 numl, 0 ALIGNED, 0 synthetic"},
	             {5000, "cZTVFGCXP1::AfterCONinit: 1 numl, 1 ALIGNED, 0 synthetic"}};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.timeout);
		// Without this the second pass would find the camera powered and booted by the first, and
		// the wait would not be tested.
		ASSERT_EQ(ZTSimRegisterPoke(kUlo, kPower, 0), 0); // switched off since
		cZTtestCXP *b = board(kUlo);
		ASSERT_NE(b, nullptr);
		pushes_.clear();
		const tCIRC rc = b->AfterCONinit(camera(
		    b, usual({num("NUMLINKS", 1), num("LINKSPEED", 5), num("CAMTIMEOUT", c.timeout)})));
		EXPECT_EQ(pushed(c.seen).size(), 1u);
		EXPECT_EQ(pushed("cZTVFGCXP1::AfterCONinit: power enable now 0xF (1); wait " +
		                 std::to_string(c.timeout < 2000 ? 2000000 : c.timeout * 1000) + " uSec")
		              .size(),
		          1u);
		// The proof of I/O waits for the late camera: the bring-up still succeeds.
		EXPECT_EQ(rc, kCIEnoErr);
		close(b);
	}
}

} // namespace

namespace
{

// Affinity 2 has only bit 1 set, so the list starts at host link 1 and the second link is the one
// after it. Both runs choose links 1 and 2; the difference is that only discovery hands them to
// the driver's record, which refuses them.
TEST_F(CXPbringUp, OneAffinityBitForTwoLinksTakesTheNextLinkToo)
{
	attach(kRowan4, {-1, 0, 1, -1}, "connections=2 versions=7 revision=0x20000\n");
	struct tCase {
		const char *what;
		std::vector<tItem> changes;
		tCIRC result;
	} cases[] = {
	    // Host links 1 and 2 are no pair the driver's link record can hold.
	    {"with discovery", {}, kCIErangeErr},
	    {"without discovery",
	     {txt("cxp_discovery", "Off"), regs("CXPregAfter", {})},
	     kCIEnoErr},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.what);
		cZTtestCXP *b = board(kRowan4);
		ASSERT_NE(b, nullptr);
		configuration(b, {{"LinkAffinity", "2"}});
		std::vector<tItem> items = c.changes;
		items.push_back(num("NUMLINKS", 2));
		pushes_.clear();
		EXPECT_EQ(b->AfterCONinit(camera(b, usual(items))), c.result);
		EXPECT_EQ(b->linkList[0], 1u);
		// The number in the message below is the link word printed as signed: bits 1 and 2 make 6,
		// and 0xFF000006 reads as -16777216 + 6 = -16777210.
		EXPECT_EQ(b->linkList[1], 2u);
		// Device 4, VFG 0, links 1 and 2 with the speed byte 0xFF.
		EXPECT_EQ(pushedFrom("cZTVFGCXP1::AfterCONinit(ERR:): CXPsetLink 4/0/-16777210 gave")
		              .size(),
		          c.result ? 1u : 0u);
		// On success the order register must name link 1 in its lowest nibble and link 2 in the
		// next, which gives 0x21.
		if (!c.result) {
			EXPECT_EQ(boardReg(kRowan4, kOrder) & 0xFF, 0x21u);
		}
		close(b);
	}
}

} // namespace
