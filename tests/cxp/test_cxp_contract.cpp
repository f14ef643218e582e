// What the core, the C interface and the engine rely on of the CoaXPress layer, one row per
// promise, each shown through the C interface on a Hollis, Ulo or Rowan object of the factory.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../core/ZTfirmwareWriter.h"
#include "ZTci.h"
#include "ZTciIface.h"
#include "ZTciTools.h"
#include "board/cxp/ZTciLibCXP1.h"
#include "support/ZTsimFixture.h"

namespace
{

std::vector<std::string> *gTexts = nullptr;

int keepText(unsigned, unsigned, const char *, const char *text)
{
	if (gTexts && text)
		gTexts->push_back(text);
	return 0;
}

class CXPcontract : public cZTsimTest
{
public:
	// A four-link Hollis (VFG 0 to 3), a Ulo, a four-link Rowan with two frame grabbers.
	static constexpr unsigned kHollis = 0, kUlo = 4, kRowan = 5, kNodes = 7;

	std::string boardSet() const override
	{
		return "defaults registers=2048 unit=4096 version=0x90921C84 setup=5\n"
		       "video0 zentrel board=0 type=4 pci=0x7000 fg=0 master=1\n"
		       "video1 zentrel board=0 type=4 pci=0x7000 fg=1 master=0\n"
		       "video2 zentrel board=0 type=4 pci=0x7000 fg=2 master=0\n"
		       "video3 zentrel board=0 type=4 pci=0x7000 fg=3 master=0\n"
		       "video4 zentrel board=1 type=11 pci=0xA001 fg=0 master=1\n"
		       "video5 zentrel board=2 type=18 pci=0xB04E fg=0 master=1\n"
		       "video6 zentrel board=2 type=18 pci=0xB04E fg=1 master=0\n";
	}
	void SetUp() override
	{
		cZTsimTest::SetUp();
		ASSERT_EQ(ZTSimUseVirtualTime(1), 0);
		gTexts = &texts_;
		ZTsetLogPush(keepText);
	}
	void TearDown() override
	{
		for (tCIp h : opened_)
			CiVFGclose(h);
		ZTsetLogPush(nullptr);
		gTexts = nullptr;
		for (const std::string &f : files_)
			std::remove(f.c_str());
		unsetenv("ZENTREL_INSTALL_DIRS");
		cZTsimTest::TearDown();
	}

	tCIp open(unsigned node, unsigned flags = 1)
	{
		tCIp h = nullptr;
		EXPECT_EQ(CiVFGopen(node, flags, &h), kCIEnoErr) << node;
		if (h)
			opened_.push_back(h);
		return h;
	}
	void close(tCIp h)
	{
		std::erase(opened_, h);
		EXPECT_EQ(CiVFGclose(h), kCIEnoErr);
	}
	void attach(unsigned node, std::vector<int> wiring, const std::string &description = "")
	{
		wiring.resize(4, -1);
		std::string path;
		if (!description.empty())
			path = writeFile("camera.txt", description);
		ASSERT_EQ(ZTSimCXPAttachCamera(node, path.empty() ? nullptr : path.c_str(),
		                               wiring.data()),
		          0);
	}
	std::string writeFile(const std::string &name, const std::string &bytes)
	{
		const std::string path = "/tmp" + shmName_ + "-" + name;
		std::ofstream(path, std::ios::binary) << bytes;
		files_.push_back(path);
		return path;
	}
	// The command packets of a board since its log was cleared.
	static std::vector<tZTsimCXPPacket> packets(unsigned node)
	{
		std::vector<tZTsimCXPPacket> out;
		const int n = ZTSimCXPPacketCount(node);
		for (int k = 0; k < n; ++k) {
			tZTsimCXPPacket p{};
			if (ZTSimCXPPacketEntry(node, unsigned(k), &p) == 0)
				out.push_back(p);
		}
		return out;
	}
	static uint32_t boardReg(unsigned node, uint32_t reg)
	{
		uint32_t v = 0;
		EXPECT_EQ(ZTSimRegisterPeek(node, reg, &v), 0);
		return v;
	}
	static uint32_t cameraReg(unsigned node, unsigned hostLink, uint32_t address)
	{
		uint32_t v = 0;
		EXPECT_EQ(ZTSimCXPPeekRegister(node, hostLink, address, &v), 0);
		return v;
	}
	static uint32_t diag(tCIp h)
	{
		uint32_t word = 0;
		EXPECT_EQ(CiGetDiag(h, reinterpret_cast<tCIdiagStruct *>(&word)), kCIEnoErr);
		return word;
	}
	static cZTVFGCXP1 *feature(tCIp h)
	{
		return dynamic_cast<cZTVFGCXP1 *>(cZTVFG::FromHandle(h));
	}
	size_t said(const std::string &text) const
	{
		return size_t(std::count(texts_.begin(), texts_.end(), text));
	}
	size_t saidFrom(const std::string &prefix) const
	{
		return size_t(
		    std::count_if(texts_.begin(), texts_.end(),
		                  [&](const std::string &t) { return t.rfind(prefix, 0) == 0; }));
	}
	// A CoaXPress camera file of one mode; `features` (num_links at least, ahead of the
	// defaults) and `mode` are inner XML.
	std::string cameraFile(const std::string &name, const std::string &features,
	                       const std::string &mode = "")
	{
		return writeFile(
		    name, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zentrel_config><camera>"
		          "<features>" +
		              features +
		              "<standard>CoaXPress</standard><make>Zentrel</make>"
		              "<model>Simulated CXP</model><xsize>2048</xsize>"
		              "<ysize>1024</ysize><bitdepth>8</bitdepth>"
		              "<format>1X-1Y</format><scan_type>Area Scan</scan_type>"
		              "<acquisition_timeout>infinite</acquisition_timeout>"
		              "<max_cxp_version>2.0</max_cxp_version>"
		              "<aq_off_when_closing>Yes</aq_off_when_closing>"
		              "<requires_tlparamslocked>off</requires_tlparamslocked>"
		              "<link_speed>Default</link_speed><power_links/>"
		              "</features><modes><mode name=\"Default\">"
		              "<comments>one mode</comments>" +
		              mode + "</mode></modes></camera></zentrel_config>\n");
	}

	std::vector<std::string> texts_;

private:
	std::vector<tCIp> opened_;
	std::vector<std::string> files_;
};

constexpr uint32_t kStandard = 0x0, kDeviceLinkID = 0x4004, kVendor = 0x6000;
// Where AcquisitionStartAddress (0x300C) points on the simulated camera.
constexpr uint32_t kAcqStart = 0x15F0C;
constexpr uint32_t kVersionUsed = 0x4048;

// The factory builds each family with its kind; a closed handle is refused. The file tools'
// object of the Hollis family parses a camera file and lists its modes without a device.
void factoryObjects(CXPcontract &t)
{
	const struct {
		unsigned node;
		uint64_t kind;
		tCIU32 trait;
	} rows[] = {{0, 7, kCIVTT_Hls},
	            {1, 7, kCIVTT_Hls},
	            {CXPcontract::kUlo, 8, kCIVTT_Ulo},
	            {CXPcontract::kRowan, 9, kCIVTT_Rwn},
	            {6, 9, kCIVTT_Rwn}};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.node);
		tCIp h = t.open(r.node);
		ASSERT_NE(h, nullptr);
		EXPECT_EQ(h->kind, r.kind);
		EXPECT_EQ(CiVFGtest(h, r.trait, 0), 1);
		EXPECT_EQ(CiVFGtest(h, kCIVTT_CXP, 0), 1);
		EXPECT_EQ(CiVFGtest(h, kCIVTT_Gn2, 0), 1);
		t.close(h);
		EXPECT_EQ(CiVerifyCIP(h), kCIEbadToken);
	}
	const std::string file = t.cameraFile("tool.ztml", "<num_links>2</num_links>");
	std::vector<char> path(file.begin(), file.end());
	path.push_back(0);
	ASSERT_EQ(ZTSimRequestLogClear(), 0);
	tCItypedData *list = nullptr;
	EXPECT_EQ(CiParseCamFile(path.data(), 0, &list), kCIEnoErr);
	ASSERT_NE(list, nullptr);
	const tCItdpEntry *links = cZTVFG::FindInTDP(list, "NUMLINKS");
	ASSERT_NE(links, nullptr);
	EXPECT_EQ(*static_cast<const tCIU32 *>(links->value), 2u);
	CiFreeTDP(list);
	tCItypedData *modes = nullptr;
	EXPECT_EQ(CiGetZTMLmodes(path.data(), &modes), kCIEnoErr);
	EXPECT_NE(modes, nullptr);
	CiFreeTDP(modes);
	EXPECT_EQ(ZTSimRequestLogCount(), 0) << "no device was asked";
}

// The interface names a host link on its own only for the one call: the flag is back after it,
// whatever the call answered, and without the interface a named link is the master's.
void nakedIOWrap(CXPcontract &t)
{
	t.attach(t.kHollis, {0, 1, 2, 3});
	tCIp h = t.open(t.kHollis);
	ASSERT_NE(h, nullptr);
	tCIU32 v = 0;
	ASSERT_EQ(CiCXPreadReg(h, 255, kStandard, &v), kCIEnoErr);
	ASSERT_EQ(ZTSimCXPPacketLogClear(t.kHollis), 0);
	ASSERT_EQ(CiCXPreadReg(h, 2, kDeviceLinkID, &v), kCIEnoErr);
	EXPECT_EQ(v, 2u) << "the camera's connection on host link 2";
	ASSERT_EQ(ZTSimCXPInjectFault(t.kHollis, 3, "noAnswer", 0, 0, -1), 0);
	EXPECT_EQ(CiCXPreadReg(h, 3, kStandard, &v), kCIEtimeoutErr);
	cZTVFGCXP1 *cxp = t.feature(h);
	ASSERT_NE(cxp, nullptr);
	EXPECT_EQ(cxp->CXPsetNakedIO(0), 0) << "put back after the failed call too";
	ASSERT_EQ(cZTVFG::FromHandle(h)->CXPreadReg(2, kDeviceLinkID, &v), kCIEnoErr);
	EXPECT_EQ(v, 0u) << "outside the wrap link 2 maps to the master";
	const auto sent = CXPcontract::packets(t.kHollis);
	ASSERT_GE(sent.size(), 3u);
	EXPECT_EQ(sent.front().hostLink, 2u);
	EXPECT_EQ(sent.back().hostLink, 0u);
	EXPECT_TRUE(std::any_of(sent.begin(), sent.end(),
	                        [](const tZTsimCXPPacket &p) { return p.hostLink == 3; }));
}

// The live search asks the board's master for its camera map and copies each record into the
// entry of the frame grabber the record names.
void cameraLinksInTheLiveEntries(CXPcontract &t)
{
	t.attach(t.kHollis, {0, 1});
	t.attach(t.kHollis, {-1, -1, 0, 1});
	tCIvfgStateEntry entries[CXPcontract::kNodes];
	std::memset(entries, 0xA5, sizeof entries);
	ASSERT_EQ(CiSysFindLiveVFGs(int(sizeof entries), entries), kCIEnoErr);
	const struct {
		unsigned node;
		uint8_t alive;
		tCIU32 count, hostLink;
		std::vector<tCIU32> hostLinks, cameraLinks;
	} rows[] = {
	    {0, 1, 2, 0, {0, 1, 255, 255}, {0, 1, 255, 255}},
	    {1, 0, 0, 255, {255, 255, 255, 255}, {255, 255, 255, 255}},
	    {2, 1, 2, 2, {2, 3, 255, 255}, {0, 1, 255, 255}},
	    {3, 0, 0, 255, {255, 255, 255, 255}, {255, 255, 255, 255}},
	    {4, 0, 0, 255, {255, 255, 255, 255}, {255, 255, 255, 255}},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.node);
		const tCIvfgStateEntry &e = entries[r.node];
		EXPECT_EQ(e.isCXP, 1);
		EXPECT_EQ(e.isAlive, r.alive);
		EXPECT_EQ(e.cameraLinkCount, r.count);
		EXPECT_EQ(e.hostLink, r.hostLink);
		EXPECT_EQ(std::vector<tCIU32>(e.hostLinks, e.hostLinks + 4), r.hostLinks);
		EXPECT_EQ(std::vector<tCIU32>(e.cameraLinks, e.cameraLinks + 4), r.cameraLinks);
	}
	EXPECT_EQ(entries[0].boardLinkCount, 4u);
	EXPECT_EQ(entries[4].boardLinkCount, 1u);
	EXPECT_EQ(ZTSimOpenDescriptorCount(), 0) << "every board it opened is closed again";
}

// Traits 39, 40 and 42: power and life of a named link (asked as that link), and a camera ready
// on the master link.
void linkTraits(CXPcontract &t)
{
	t.attach(t.kHollis, {-1, -1, 0});
	tCIp h = t.open(t.kHollis);
	ASSERT_NE(h, nullptr);
	const struct {
		tCIU32 trait, link;
		int expected;
	} rows[] = {
	    {kCIVTT_CXPlinkPowerUp, 2, 1}, {kCIVTT_CXPlinkAlive, 2, 1}, {kCIVTT_CXPlinkAlive, 0, 0},
	    {kCIVTT_CXPlinkAlive, 1, 0},   {kCIVTT_CameraReady, 0, 1},
	};
	for (const auto &r : rows)
		EXPECT_EQ(CiVFGtest(h, r.trait, r.link), r.expected) << r.trait << "/" << r.link;
	EXPECT_EQ(t.feature(h)->CXPsetNakedIO(0), 0);
	ASSERT_EQ(ZTSimCXPDetachCamera(t.kHollis, 2), 0);
	EXPECT_EQ(CiVFGtest(h, kCIVTT_CXPlinkAlive, 2), 0);
	EXPECT_EQ(CiVFGtest(h, kCIVTT_CameraReady, 0), 0);
}

// A DMA signal on link 0 is the engine's alone; a CoaXPress signal on link 2 the feature's, on
// link 2's register block; what neither knows, or a bad link, is refused.
void signalRouting(CXPcontract &t)
{
	for (unsigned node : {CXPcontract::kHollis, CXPcontract::kRowan}) {
		SCOPED_TRACE(node);
		tCIp h = t.open(node);
		ASSERT_NE(h, nullptr);
		t.texts_.clear();
		tCIsignalHandle dma = nullptr;
		EXPECT_EQ(CiSignalSetup(h, 1, 0, &dma), kCIEnoErr);
		EXPECT_NE(dma, nullptr);
		EXPECT_EQ(t.saidFrom("cZTVFGCXP1::SetSignalEnabled"), 0u);
		tCIsignalHandle hb = nullptr;
		EXPECT_EQ(CiSignalSetup(h, 0x1F, 2, &hb), kCIEnoErr);
		ASSERT_NE(hb, nullptr);
		EXPECT_EQ(hb->link, 2u);
		EXPECT_EQ(hb->driverSignal, 2u * 22 + 31);
		EXPECT_EQ(hb->pollBits, 0x400u);
		EXPECT_EQ(CXPcontract::boardReg(node, 2 * 32 + 117), 1u << 14);
		EXPECT_GT(t.saidFrom("cZTVFGCXP1::SetSignalEnabled"), 0u);
		tCIsignalHandle bad = nullptr;
		EXPECT_EQ(CiSignalSetup(h, 0x1F, 5, &bad), kCIErangeErr);
		EXPECT_EQ(bad, nullptr);
		EXPECT_EQ(
		    t.said("virtual tCIRC cZTVFGCXP1::SetSignalEnabled(tPSigHP, tCIU8)(ERR:): "
		           "BAD link 5"),
		    1u);
		EXPECT_EQ(CiSignalSetup(h, 0x30, 2, &bad), kCIEnotSupported) << "no row of either";
		EXPECT_EQ(bad, nullptr);
		EXPECT_EQ(CiSignalCleanup(h, hb, 0, nullptr), kCIEnoErr);
		EXPECT_EQ(CXPcontract::boardReg(node, 2 * 32 + 117), 0u);
		EXPECT_EQ(CiSignalCleanup(h, dma, 0, nullptr), kCIEnoErr);
	}
}

// A flush without a handle empties the event FIFOs of all four links; with an event signal,
// that of its link.
void signalQueueFlush(CXPcontract &t)
{
	tCIp h = t.open(t.kHollis);
	ASSERT_NE(h, nullptr);
	tCIsignalHandle ev = nullptr;
	ASSERT_EQ(CiSignalSetup(h, 0x16, 2, &ev), kCIEnoErr);
	// The registers written, as offsets in the link's block of 32 and the link.
	auto written = [] {
		std::vector<std::pair<uint32_t, uint32_t>> out;
		for (const tZTsimRequestEntry &e : ZTsimRequestsOf(ZT_REGISTER_WRITE)) {
			tZTreqRegWrite w{};
			std::memcpy(&w, e.in, sizeof w);
			out.push_back({w.reg >= 96 ? (w.reg - 96) % 32 : w.reg,
			               w.reg >= 96 ? (w.reg - 96) / 32 : 99});
		}
		return out;
	};
	ASSERT_EQ(ZTSimRequestLogClear(), 0);
	tCIU32 count = 0;
	EXPECT_EQ(CiSignalQueueOp(h, ev, 3, &count), kCIEnoErr);
	const auto one = written();
	ASSERT_FALSE(one.empty());
	for (const auto &w : one)
		EXPECT_EQ(w.second, 2u) << "only link 2's block";
	ASSERT_EQ(ZTSimRequestLogClear(), 0);
	EXPECT_EQ(CiSignalQueueOp(h, nullptr, 3, &count), kCIEnoErr);
	std::vector<std::pair<uint32_t, uint32_t>> all;
	for (uint32_t link = 0; link < 4; ++link)
		for (const auto &w : one)
			all.push_back({w.first, link});
	EXPECT_EQ(written(), all) << "the same for links 0, 1, 2 and 3 in turn";
	ASSERT_EQ(ZTSimRequestLogClear(), 0);
	EXPECT_EQ(CiSignalQueueOp(h, nullptr, 1, &count), kCIEnoErr);
	EXPECT_TRUE(written().empty()) << "only a flush clears";
	EXPECT_EQ(CiSignalCleanup(h, ev, 0, nullptr), kCIEnoErr);
}

// The field tables as the interface sees them: rows, names at both ends, active registers.
void fieldTables(CXPcontract &t)
{
	const struct {
		unsigned node;
		int fields, active;
	} rows[] = {{CXPcontract::kHollis, 1422, 230},
	            {CXPcontract::kUlo, 981, 176},
	            {CXPcontract::kRowan, 1422, 230}};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.node);
		tCIp h = t.open(r.node);
		ASSERT_NE(h, nullptr);
		const char *last = CiFieldNameFromNdx(h, r.fields - 1);
		ASSERT_NE(last, nullptr);
		EXPECT_NE(*last, 0);
		char name[128];
		std::snprintf(name, sizeof name, "%s", last);
		EXPECT_EQ(CiFieldNdxFromStr(h, name), r.fields - 1);
		const char *beyond = CiFieldNameFromNdx(h, r.fields);
		EXPECT_TRUE(beyond == nullptr || *beyond == 0);
		const tCIU32 *active = CiGetActiveRegList(h);
		ASSERT_NE(active, nullptr);
		int n = 0;
		while (active[n] != 0xFFFFFFFFu)
			++n;
		EXPECT_EQ(n, r.active);
	}
}

// The link affinity lives in the driver's slot 7: written by the interface's set-link, read back
// by get-link, emptied by a word without links.
void linkAffinityInSlotSeven(CXPcontract &t)
{
	tCIp h = t.open(t.kRowan);
	ASSERT_NE(h, nullptr);
	std::vector<uint8_t> slot(kCItdpBlockBytes);
	EXPECT_EQ(ZTSimDescPeek(t.kRowan, 7, slot.data(), uint32_t(slot.size())), ENODATA);
	EXPECT_EQ(CiCXPsetLink(h, 0x05000003u), kCIEnoErr);
	EXPECT_EQ(ZTSimDescPeek(t.kRowan, 7, slot.data(), uint32_t(slot.size())), 0);
	tCIU32 word = 0;
	EXPECT_EQ(CiCXPgetLink(h, &word), kCIEnoErr);
	EXPECT_EQ(word, 0x05000003u);
	// Another object of the same frame grabber reads what the first stored.
	tCIp again = t.open(t.kRowan);
	ASSERT_NE(again, nullptr);
	EXPECT_EQ(CiCXPgetLink(again, &word), kCIEnoErr);
	EXPECT_EQ(word, 0x05000003u);
	EXPECT_EQ(CiCXPsetLink(h, 0), kCIEnoErr);
	EXPECT_EQ(ZTSimDescPeek(t.kRowan, 7, slot.data(), uint32_t(slot.size())), ENODATA);
	EXPECT_EQ(CiCXPgetLink(again, &word), kCIEnoErr);
	EXPECT_EQ(word, 0u);
}

// Camera register and data access: each failure has its code, a good call does what it says.
void cameraRegisterAccess(CXPcontract &t)
{
	t.attach(t.kHollis, {0});
	tCIp h = t.open(t.kHollis);
	tCIp ro = t.open(t.kHollis, 0);
	ASSERT_NE(h, nullptr);
	ASSERT_NE(ro, nullptr);
	tCIU32 v = 0;
	uint8_t bytes[16] = {};
	tCIU32 got = 99;
	EXPECT_EQ(CiCXPwriteReg(h, 255, kVendor, 0x1234), kCIEnoErr);
	EXPECT_EQ(CXPcontract::cameraReg(t.kHollis, 0, kVendor), 0x1234u);
	EXPECT_EQ(CiCXPreadReg(h, 255, kVendor, &v), kCIEnoErr);
	EXPECT_EQ(v, 0x1234u);
	EXPECT_EQ(CiCXPreadData(h, 255, 0x2000, bytes, sizeof bytes, &got), kCIEnoErr);
	EXPECT_LE(got, tCIU32(sizeof bytes));
	t.texts_.clear();
	const struct {
		const char *what;
		std::function<tCIRC()> call;
		tCIRC expected;
	} rows[] = {
	    {"bad link", [&] { return CiCXPreadReg(h, 4, kStandard, &v); }, kCIErangeErr},
	    {"bad link, write", [&] { return CiCXPwriteReg(h, 7, kStandard, 0); }, kCIErangeErr},
	    {"no value", [&] { return CiCXPreadReg(h, 255, kStandard, nullptr); }, kCIEnullArg},
	    {"no data", [&] { return CiCXPwriteData(h, 255, 0x2000, nullptr, 4); }, kCIEnullArg},
	    {"no count", [&] { return CiCXPreadData(h, 255, 0x2000, bytes, 4, nullptr); },
	     kCIEnullArg},
	    {"read-only read", [&] { return CiCXPreadReg(ro, 255, kStandard, &v); },
	     kCIEnoWrPermission},
	    {"read-only write", [&] { return CiCXPwriteReg(ro, 255, kVendor, 1); },
	     kCIEnoWrPermission},
	    {"no camera answers on link 1", [&] { return CiCXPreadReg(h, 1, kStandard, &v); },
	     kCIEtimeoutErr},
	    {"data to a link not aligned", [&] { return CiCXPwriteData(h, 1, kVendor, bytes, 4); },
	     kCIEfailureErr},
	    {"refused by the camera", [&] { return CiCXPwriteReg(h, 255, kStandard, 1); },
	     kCIEfailureErr},
	    {"no answer",
	     [&] {
		     EXPECT_EQ(ZTSimCXPInjectFault(t.kHollis, 0, "noAnswer", 0, 0, -1), 0);
		     const tCIRC rc = CiCXPwriteReg(h, 255, kVendor, 5);
		     ZTSimCXPClearFaults(t.kHollis);
		     return rc;
	     },
	     kCIEtimeoutErr},
	};
	for (const auto &r : rows)
		EXPECT_EQ(r.call(), r.expected) << r.what;
	EXPECT_EQ(t.said("virtual tCIRC cZTVFGCXP1::CXPreadReg(tCIU32, tCIU32, tCIU32*)(ERR:): "
	                 "BAD link 4"),
	          1u);
	EXPECT_EQ(t.said("virtual tCIRC cZTVFGCXP1::CXPwriteReg(tCIU32, tCIU32, tCIU32)(ERR:): "
	                 "BAD link 7"),
	          1u);
	EXPECT_EQ(CXPcontract::cameraReg(t.kHollis, 0, kVendor), 0x1234u);
}

// Applying a camera file runs the bring-up between the board registers and the source
// selection; its failure is the application's answer.
void bringUpFromTheCameraFile(CXPcontract &t)
{
	const std::string file = t.cameraFile("up.ztml", "<num_links>1</num_links>");
	std::vector<char> path(file.begin(), file.end());
	path.push_back(0);
	t.attach(t.kRowan, {0});
	tCIp h = t.open(t.kRowan);
	ASSERT_NE(h, nullptr);
	t.texts_.clear();
	EXPECT_EQ(CiVFGapplyCameraFile(h, path.data()), kCIEnoErr);
	EXPECT_EQ(t.saidFrom("cZTVFGCXP1::AfterCONinit: config complete"), 1u);
	EXPECT_EQ(CXPcontract::cameraReg(t.kRowan, 0, kVersionUsed), 0x20000u);
	tCIU32 v = 0;
	EXPECT_EQ(CiCXPreadReg(h, 255, kStandard, &v), kCIEnoErr);
	EXPECT_EQ(v, 0xC0A79AE5u);
	// Without a camera the bring-up fails, and so does the application.
	ASSERT_EQ(ZTSimCXPDetachCamera(t.kRowan, 0), 0);
	t.texts_.clear();
	const tCIRC rc = CiVFGapplyCameraFile(h, path.data());
	EXPECT_NE(rc, kCIEnoErr);
	EXPECT_EQ(t.said(std::string("cZTVFGCXP1::AfterCONinit: config complete; ints cleared (") +
	                 CiErrStr(rc) + ")"),
	          1u);
}

// The mode's register lists go to the camera through the list writer: a pair at address 0 is
// passed over, "autostart" writes the register that AcquisitionStartAddress names, "delay"
// waits; with the usual initialisation off nothing is written.
void registerListsOfTheCameraFile(CXPcontract &t)
{
	const std::string lists =
	    "<cxp_regs_before><reg><address>0x6000</address><data>7</data></reg>"
	    "<reg><address>0</address><data>9</data></reg>"
	    "<reg><address>delay</address><data>50</data></reg>"
	    "<reg><address>autostart</address><data>3</data></reg></cxp_regs_before>";
	struct {
		const char *what, *features;
		bool written;
	} const rows[] = {
	    {"usual", "<num_links>1</num_links>", true},
	    {"discovery off", "<num_links>1</num_links><cxp_discovery>Off</cxp_discovery>", false},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		const std::string file = t.cameraFile(
		    std::string(r.what[0] == 'u' ? "u" : "o") + ".ztml", r.features, lists);
		std::vector<char> path(file.begin(), file.end());
		path.push_back(0);
		t.attach(t.kHollis, {0});
		tCIp h = t.open(t.kHollis);
		ASSERT_NE(h, nullptr);
		ASSERT_EQ(ZTSimCXPPacketLogClear(t.kHollis), 0);
		t.texts_.clear();
		const tCIRC rc = CiVFGapplyCameraFile(h, path.data());
		const auto sent = CXPcontract::packets(t.kHollis);
		auto writeTo = [&](uint32_t address) {
			return std::find_if(sent.begin(), sent.end(),
			                    [&](const tZTsimCXPPacket &p) {
				                    return p.address == address &&
				                           p.dataBytes == 4 && p.command == 1;
			                    });
		};
		if (r.written) {
			EXPECT_EQ(rc, kCIEnoErr);
			EXPECT_EQ(CXPcontract::cameraReg(t.kHollis, 0, 0x6000), 7u);
			EXPECT_EQ(CXPcontract::cameraReg(t.kHollis, 0, kAcqStart), 3u);
			const auto first = writeTo(0x6000), start = writeTo(kAcqStart);
			ASSERT_NE(first, sent.end());
			ASSERT_NE(start, sent.end());
			EXPECT_GE(start->time - first->time, 50000000u) << "the delay pair waits";
			EXPECT_EQ(writeTo(0), sent.end());
		} else {
			EXPECT_EQ(CXPcontract::cameraReg(t.kHollis, 0, 0x6000), 0u);
			EXPECT_EQ(CXPcontract::cameraReg(t.kHollis, 0, kAcqStart), 0u);
		}
		// Closing with acquisition off replays the list, or says why it does not.
		ASSERT_EQ(ZTSimCXPPokeRegister(t.kHollis, 0, 0x6000, 0), 0);
		t.texts_.clear();
		t.close(h);
		EXPECT_EQ(CXPcontract::cameraReg(t.kHollis, 0, 0x6000), r.written ? 7u : 0u);
		EXPECT_EQ(t.said("cZTVFGCXP1::CXPwriteRegList: 0 usualInit so ignore 4 CXP reg"),
		          r.written ? 0u : 1u);
		ZTSimCXPDetachCamera(t.kHollis, 0);
	}
}

// A mode's device commands of the before-setup phase run again when a file that asks for
// acquisition off at close is closed, in place of the register list.
void deviceCommandsAtClose(CXPcontract &t)
{
	const std::string file =
	    t.cameraFile("commands.ztml", "<num_links>1</num_links>",
	                 "<device_commands><command interface=\"cxp_reg\" invoke=\"before_setup\">"
	                 "<feature>0x6000</feature><value>7</value></command></device_commands>");
	std::vector<char> path(file.begin(), file.end());
	path.push_back(0);
	t.attach(t.kHollis, {0});
	tCIp h = t.open(t.kHollis);
	ASSERT_NE(h, nullptr);
	ASSERT_EQ(CiVFGapplyCameraFile(h, path.data()), kCIEnoErr);
	EXPECT_EQ(CXPcontract::cameraReg(t.kHollis, 0, 0x6000), 7u);
	ASSERT_EQ(ZTSimCXPPokeRegister(t.kHollis, 0, 0x6000, 0), 0);
	t.texts_.clear();
	t.close(h);
	EXPECT_EQ(t.said("cZTVFGDMAQ2::VFGclose: acq off at close"), 1u);
	EXPECT_EQ(CXPcontract::cameraReg(t.kHollis, 0, 0x6000), 7u) << "the command ran again";
	EXPECT_EQ(t.saidFrom("cZTVFGDMAQ2::VFGclose(ERR:)"), 0u);
	EXPECT_EQ(t.saidFrom("cZTVFGCXP1::CXPwriteRegList"), 0u) << "no register list";
}

// Option 5 follows the master link that discovery found (-1 before), option 8 the speed the
// resynchronisation recorded on a synthetic source (-1 until then); the diagnostic word
// reports both.
void masterLinkAndResyncModeInTheDiag(CXPcontract &t)
{
	t.attach(t.kHollis, {-1, -1, 0});
	tCIp h = t.open(t.kHollis);
	ASSERT_NE(h, nullptr);
	uint32_t word = CXPcontract::diag(h);
	EXPECT_EQ((word >> 16) & 0xFF, 0u) << "no master yet: the VFG number";
	EXPECT_EQ((word >> 24) & 7, 7u) << "option 8 unset (-1)";
	tCIU32 v = 0;
	ASSERT_EQ(CiCXPreadReg(h, 255, kStandard, &v), kCIEnoErr);
	word = CXPcontract::diag(h);
	EXPECT_EQ((word >> 16) & 0xFF, 2u) << "the master on host link 2";
	// A synthetic source: the bring-up ends early; a resynchronisation only records the speed.
	const std::string file = t.cameraFile(
	    "syn.ztml", "<num_links>1</num_links>",
	    "<zentrel_regs><reg><address>USE_SYNTHETIC_FRAME</address><data>1</data></reg>"
	    "</zentrel_regs>");
	std::vector<char> path(file.begin(), file.end());
	path.push_back(0);
	tCIp r = t.open(t.kRowan);
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(CiVFGapplyCameraFile(r, path.data()), kCIEnoErr);
	EXPECT_EQ(t.said("cZTVFGCXP1::AfterCONinit: early out w/synthetic data"), 1u);
	EXPECT_EQ((CXPcontract::diag(r) >> 24) & 7, 7u) << "the bring-up leaves before resyncing";
	tCIU32 links = 1;
	ASSERT_EQ(t.feature(r)->CXPresyncFunc(255, 5, &links), kCIEnoErr);
	EXPECT_EQ(t.said("cZTVFGCXP1::CXPresyncFunc: early out for synthetic"), 1u);
	EXPECT_EQ((CXPcontract::diag(r) >> 24) & 7, 5u);
}

// The CRC step of the C entry is that of every family's object.
void crcStep(CXPcontract &t)
{
	for (unsigned node : {CXPcontract::kHollis, CXPcontract::kUlo, CXPcontract::kRowan}) {
		tCIp h = t.open(node);
		ASSERT_NE(h, nullptr);
		for (tCIU32 word : {0u, 1u, 0x02020202u, 0xFFFFFFFFu})
			EXPECT_EQ(tCIU32(cZTVFG::FromHandle(h)->ZTCXPCRC(0xFFFFFFFFu, word)),
			          ZTCXPCRC(0xFFFFFFFFu, word))
			    << node << "/" << word;
	}
	EXPECT_EQ(ZTCXPCRC(0, 1), 0x96300777u);
}

// Loading a firmware file asks the family's identity check first: a file for another family or
// board is refused with the check's code and its text, before anything reaches the flash.
void firmwareCheckBeforeTheFlash(CXPcontract &t)
{
	const struct {
		unsigned node;
		const char *product, *selector;
		tCIRC expected; // 0: accepted
		const char *said;
	} rows[] = {
	    {CXPcontract::kHollis, "Ulo-CXP", "HLS-PC2-CXP4, MK II", kCIEbadFileFormat,
	     "cZTVFGHlsCXP::ValidateFirmware(ERR:): 'Ulo-CXP' is incorrect Product"},
	    {CXPcontract::kHollis, "Hollis-CXP", "HLS-PC2-CXP4", kCIEbadFileFormat,
	     "cZTVFGHlsCXP::ValidateFirmware(ERR:): 'HLS-PC2-CXP4' is not 'HLS-PC2-CXP4, MK II' "
	     "Selector"},
	    {CXPcontract::kUlo, "Rowan-CXP", "ULO-PC2-CXP1, Mk II", kCIEbadFileFormat,
	     "cZTVFGUloCXP::ValidateFirmware(ERR:): 'Rowan-CXP' is incorrect Product"},
	    {CXPcontract::kRowan, "Rowan-CXP", "RWN-PC3-CXP4-E", 0,
	     "cZTVFGRwnCXP::ValidateFirmware: we validate"},
	    {CXPcontract::kRowan, "Rowan-CXP", "RWN-PC3-CXP1-E", kCIEbadFileFormat,
	     "cZTVFGRwnCXP::ValidateFirmware(ERR:): 'RWN-PC3-CXP1-E' is not 'RWN-PC3-CXP4-E' "
	     "Selector"},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.said);
		ASSERT_EQ(ZTSimRegisterPoke(r.node, 357, 2u << 16), 0); // FPGA_ID: Mark II
		tCIp h = t.open(r.node);
		ASSERT_NE(h, nullptr);
		tFirmwareText text;
		text.header = {";FileFormat: 1", std::string(";Product: ") + r.product,
		               std::string(";Selector: ") + r.selector};
		const std::string path = t.writeFile("fw.fsh", text.Build());
		std::vector<char> name(path.begin(), path.end());
		name.push_back(0);
		ASSERT_EQ(ZTSimRequestLogClear(), 0);
		t.texts_.clear();
		const tCIRC rc = CiLoadFirmware(h, name.data());
		EXPECT_EQ(t.said(r.said), 1u);
		// Past the check the load reaches the flash; the simulated board has no flash model
		// of its own, so only the way there is looked at.
		const bool reached =
		    t.said("cZTVFGAAAA::LoadFirmware: setting Mark II write enable") == 1;
		if (r.expected == kCIEnoErr) {
			EXPECT_TRUE(reached);
			EXPECT_NE(rc, kCIEbadFileFormat);
		} else {
			EXPECT_EQ(rc, r.expected);
			EXPECT_FALSE(reached);
			EXPECT_TRUE(ZTsimRequestsOf(ZT_FLASH_WRITE).empty());
		}
		t.close(h);
	}
}

// A size the camera file leaves to the camera is asked of the camera's own registers, once its
// bootstrap revision says it has them.
void autoInquiryAsksTheCamera(CXPcontract &t)
{
	const std::string file =
	    t.cameraFile("auto.ztml", "<num_links>1</num_links><xsize>Default</xsize>");
	std::vector<char> path(file.begin(), file.end());
	path.push_back(0);
	const struct {
		const char *camera;
		tCIRC expected;
		tCIU32 width;
	} rows[] = {{"width=1280\n", kCIEnoErr, 1280},
	            {"width=1280\nrevision=0x10000\n", kCIEnotSupported, 0}};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.camera);
		t.attach(t.kHollis, {0}, r.camera);
		tCIp h = t.open(t.kHollis);
		ASSERT_NE(h, nullptr);
		t.texts_.clear();
		const tCIRC applied = CiVFGapplyCameraFile(h, path.data());
		tCIU32 v = 0;
		EXPECT_EQ(CiCamFileInquire(h, 0x80000003u, &v), kCIEnoErr);
		EXPECT_EQ(v, 1u) << "the width is the camera's";
		EXPECT_EQ(CiCamFileInquire(h, 0x80000005u, &v), kCIEnoErr);
		EXPECT_EQ(v, 0u) << "the height is the file's";
		v = 0;
		EXPECT_EQ(CiCamFileInquire(h, 3, &v), r.expected);
		EXPECT_EQ(v, r.width);
		EXPECT_EQ(CiCamFileInquire(h, 5, &v), kCIEnoErr);
		EXPECT_EQ(v, 1024u);
		if (r.expected == kCIEnoErr) {
			EXPECT_EQ(applied, kCIEnoErr);
		}
		t.close(h);
		ZTSimCXPDetachCamera(t.kHollis, 0);
	}
}

struct tRow {
	const char *name;
	void (*check)(CXPcontract &);
};

const tRow kRows[] = {
    {"FactoryObjects", factoryObjects},
    {"NakedIOWrap", nakedIOWrap},
    {"CameraLinksInTheLiveEntries", cameraLinksInTheLiveEntries},
    {"LinkTraits", linkTraits},
    {"SignalRouting", signalRouting},
    {"SignalQueueFlush", signalQueueFlush},
    {"FieldTables", fieldTables},
    {"LinkAffinityInSlotSeven", linkAffinityInSlotSeven},
    {"CameraRegisterAccess", cameraRegisterAccess},
    {"BringUpFromTheCameraFile", bringUpFromTheCameraFile},
    {"RegisterListsOfTheCameraFile", registerListsOfTheCameraFile},
    {"DeviceCommandsAtClose", deviceCommandsAtClose},
    {"MasterLinkAndResyncModeInTheDiag", masterLinkAndResyncModeInTheDiag},
    {"CRCStep", crcStep},
    {"FirmwareCheckBeforeTheFlash", firmwareCheckBeforeTheFlash},
    {"AutoInquiryAsksTheCamera", autoInquiryAsksTheCamera},
};

class CXPcontractRow : public CXPcontract, public ::testing::WithParamInterface<tRow>
{
};

TEST_P(CXPcontractRow, Holds)
{
	GetParam().check(*this);
}

INSTANTIATE_TEST_SUITE_P(Rows, CXPcontractRow, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<tRow> &info) {
	                         return std::string(info.param.name);
                         });

} // namespace

namespace
{

// A live cell whose words claim another family, or the bare kind, for a family object: the
// owner's own class decides, so the handle is refused instead of cast as what it claims.
TEST_F(CXPcontract, ACellClaimingAnotherKindIsRefused)
{
	tCIp hollis = open(kHollis);
	tCIp rowan = open(kRowan);
	ASSERT_NE(hollis, nullptr);
	ASSERT_NE(rowan, nullptr);
	const tCIinterface keptH = *hollis, keptR = *rowan;
	void *const base = static_cast<void *>(cZTVFG::FromHandle(hollis));
	const tCIinterface claims[] = {{9, keptH.object}, {10, keptH.object}, {8, keptH.object},
	                               {7, keptR.object}, {1, keptH.object},  {7, base}};
	for (const tCIinterface &claim : claims) {
		SCOPED_TRACE(claim.kind);
		*hollis = claim;
		EXPECT_EQ(cZTVFG::FromHandle(hollis), nullptr);
		EXPECT_EQ(CiVerifyCIP(hollis), kCIEbadToken);
		tCIU32 word = 0;
		EXPECT_EQ(CiCXPgetLink(hollis, &word), kCIEbadToken);
		EXPECT_EQ(CiVFGtest(hollis, kCIVTT_Hls, 0), 0);
	}
	*hollis = keptH;
	EXPECT_EQ(CiVerifyCIP(hollis), kCIEnoErr);
	EXPECT_EQ(CiVFGtest(hollis, kCIVTT_Hls, 0), 1);
	EXPECT_EQ(CiVerifyCIP(rowan), kCIEnoErr);
}

} // namespace
