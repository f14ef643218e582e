// The Hollis, Ulo and Rowan families as the open factory builds them: kinds, names, stems, the
// firmware mark, the device-less Hollis of the file tools and the CRC entry, the instance check.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ZTci.h"
#include "board/core/ZTciFamilyRegistry.h"
#include "board/cxp/ZTciLibCXP1.h"
#include "board/cxp/ZTciLibHlsCXP.h"
#include "board/cxp/ZTciLibRwnCXP.h"
#include "board/cxp/ZTciLibUloCXP.h"
#include "support/ZTsimFixture.h"

namespace
{

class CXPfamilies : public cZTsimTest
{
protected:
	// Hollis 0x7000 master and slave at setup level 4, Hollis 0x7002, Ulo, both Rowans.
	std::string boardSet() const override
	{
		return "defaults registers=2048 unit=4096 version=0x90921C84 setup=5 fps=100\n"
		       "video0 zentrel board=0 type=4 pci=0x7000 fg=0 master=1 setup=4\n"
		       "video1 zentrel board=0 type=4 pci=0x7000 fg=1 master=0 setup=4\n"
		       "video2 zentrel board=1 type=5 pci=0x7002 fg=0 master=1\n"
		       "video3 zentrel board=2 type=11 pci=0xA001 fg=0 master=1\n"
		       "video4 zentrel board=3 type=12 pci=0xB01E fg=0 master=1\n"
		       "video5 zentrel board=4 type=18 pci=0xB04E fg=0 master=1\n"
		       "video6 zentrel board=4 type=18 pci=0xB04E fg=1 master=0\n";
	}
	void TearDown() override
	{
		for (tCIp h : opened_)
			CiVFGclose(h);
		cZTsimTest::TearDown();
	}
	tCIp open(unsigned node, tCIRC *rc = nullptr)
	{
		tCIp h = nullptr;
		const tCIRC r = CiVFGopen(node, 1, &h);
		if (rc)
			*rc = r;
		if (r == kCIEnoErr && h)
			opened_.push_back(h);
		return r == kCIEnoErr ? h : nullptr;
	}
	// The camera on host link 0 answers through the board and runs `version` (VersionUsed).
	static void expectCameraAt(tCIp h, unsigned node, tCIU32 version)
	{
		tCIU32 v = 0;
		EXPECT_EQ(CiCXPreadReg(h, 255, 0, &v), kCIEnoErr);
		EXPECT_EQ(v, 0xC0A79AE5u);
		tCIU32 used = 0;
		ASSERT_EQ(ZTSimCXPPeekRegister(node, 0, 0x4048, &used), 0);
		EXPECT_EQ(used, version);
	}
	static std::vector<tZTsimRequestEntry> marksOf(unsigned node)
	{
		std::vector<tZTsimRequestEntry> out;
		for (const tZTsimRequestEntry &e : ZTsimRequestsOf(ZT_FLASH_WRITE))
			if (e.node == node)
				out.push_back(e);
		return out;
	}
	std::vector<tCIp> opened_;
};

// The family object behind a node, built directly so a test reaches every part's guards.
template <typename tFamily> struct tProbe : tFamily {
	tProbe(unsigned i, unsigned f)
	    : cZTVFG(i, f), cZTVFGDMAQ2(i, f), cZTVFGIO2(i, f), cZTVFGCXP1(i, f), cZTVFGGn2(i, f),
	      cZTVFGAAAA(i, f), tFamily(i, f)
	{
	}
	// The guard words in the order the parts lie: DMAQ2, CXP1, AAAA, core.
	uint32_t &guard(int which)
	{
		switch (which) {
		case 0: return this->cZTVFGDMAQ2::mGuardA;
		case 1: return this->cZTVFGDMAQ2::mGuardB;
		case 2: return this->cxp1HeadGuard;
		case 3: return this->cxp1TailGuard;
		case 4: return this->cZTVFGAAAA::mGuardA;
		case 5: return this->cZTVFGAAAA::mGuardB;
		case 6: return this->mHeadGuard;
		default: return this->mTailGuard;
		}
	}
	tCIRC lastStatus() const { return this->mLastStatus; }
};

std::vector<std::string> *gTexts = nullptr;

int keepText(unsigned, unsigned, const char *, const char *text)
{
	if (gTexts && text)
		gTexts->push_back(text);
	return 0;
}

template <typename tFamily> bool isA(tCIp h)
{
	return dynamic_cast<tFamily *>(cZTVFG::FromHandle(h)) != nullptr;
}

} // namespace

TEST_F(CXPfamilies, OpenBuildsEachFamilyWithItsKindNameAndStem)
{
	const struct {
		unsigned node;
		uint64_t kind;
		const char *name, *stem;
		bool (*is)(tCIp);
	} rows[] = {
	    {0, 7, "cZTVFGHlsCXP:0", "cfgHlsCXP", isA<cZTVFGHlsCXP>},
	    {1, 7, "cZTVFGHlsCXP:1", "cfgHlsCXP", isA<cZTVFGHlsCXP>},
	    {2, 7, "cZTVFGHlsCXP:0", "cfgHlsCXP", isA<cZTVFGHlsCXP>},
	    {3, 8, "cZTVFGUloCXP:0", "cfgUloCXP", isA<cZTVFGUloCXP>},
	    {4, 9, "cZTVFGRwnCXP:0", "cfgRwnCXP", isA<cZTVFGRwnCXP>},
	    {5, 9, "cZTVFGRwnCXP:0", "cfgRwnCXP", isA<cZTVFGRwnCXP>},
	    {6, 9, "cZTVFGRwnCXP:1", "cfgRwnCXP", isA<cZTVFGRwnCXP>},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.node);
		tCIRC rc = -1;
		tCIp h = open(r.node, &rc);
		ASSERT_EQ(rc, kCIEnoErr); // a slave too: the refused mark is not its status
		ASSERT_NE(h, nullptr);
		EXPECT_EQ(h->kind, r.kind);
		EXPECT_TRUE(r.is(h));
		cZTVFG *board = cZTVFG::FromHandle(h);
		EXPECT_STREQ(board->Name(), r.name);
		EXPECT_STREQ(board->ConfigStem(), r.stem);
		EXPECT_EQ(board->VerifyInstance(), kCIEnoErr);
	}
}

TEST_F(CXPfamilies, OnlyAMasterWithoutFirmwareGetsTheMark)
{
	ASSERT_EQ(ZTSimRequestLogClear(), 0);
	ASSERT_NE(open(1), nullptr); // the slave first: it never marks
	EXPECT_TRUE(marksOf(1).empty());
	ASSERT_NE(open(0), nullptr);
	const auto marks = marksOf(0);
	ASSERT_EQ(marks.size(), 1u);
	tZTreqFlashWrite record{};
	std::memcpy(&record, marks[0].in, sizeof record);
	EXPECT_EQ(record.count, 16u);
	uint8_t bytes[32];
	uint32_t total = 0;
	ASSERT_EQ(ZTSimFlashPeek(0, bytes, sizeof bytes, &total), 0);
	EXPECT_EQ(total, 16u);
	// At setup level 5 the firmware is there already.
	for (unsigned node : {2u, 3u, 5u}) {
		ASSERT_NE(open(node), nullptr) << node;
		EXPECT_TRUE(marksOf(node).empty()) << node;
	}
}

TEST_F(CXPfamilies, DeviceLessHollisTouchesNoDevice)
{
	ASSERT_EQ(ZTSimRequestLogClear(), 0);
	{
		cZTVFGHlsCXP board(0xFFFFFFFFu, 0);
		EXPECT_STREQ(board.Name(), "cZTVFGHlsCXP:0");
		EXPECT_EQ(board.GetCIP()->kind, 7u);
		EXPECT_EQ(tCIU32(board.ZTCXPCRC(0, 1)), 0x96300777u);
	}
	EXPECT_EQ(ZTSimRequestLogCount(), 0);
	// The file tools build the same object for one call.
	EXPECT_EQ(ZTCXPCRC(0, 1), 0x96300777u);
	EXPECT_EQ(ZTSimRequestLogCount(), 0);
}

TEST_F(CXPfamilies, CRCEntryEqualsTheStepOfAnOpenHollis)
{
	tCIp h = open(2);
	ASSERT_NE(h, nullptr);
	cZTVFG *board = cZTVFG::FromHandle(h);
	const struct {
		tCIU32 crc, word;
	} rows[] = {{0, 1}, {0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0x02020202u}, {0x12345678u, 0x9ABCDEF0u},
	            {1, 2}, {0xC0A79AE5u, 0xFFFFFFFFu}};
	for (const auto &r : rows) {
		EXPECT_EQ(ZTCXPCRC(r.crc, r.word), tCIU32(board->ZTCXPCRC(r.crc, r.word))) << r.crc;
		EXPECT_EQ(ZTCXPCRC(r.crc, r.word), cZTVFGCXP1::CXPCRCstep(r.crc, r.word)) << r.crc;
	}
	EXPECT_EQ(ZTCXPCRC(0, 1), 0x96300777u);
}

template <typename tFamily> void breakEachGuard(unsigned node)
{
	tProbe<tFamily> board(node, 1);
	ASSERT_EQ(board.VerifyInstance(), kCIEnoErr);
	for (int g = 0; g < 8; ++g) {
		SCOPED_TRACE(g);
		const uint32_t kept = board.guard(g);
		board.guard(g) = ~kept;
		EXPECT_EQ(board.VerifyInstance(), kCIEbadToken);
		EXPECT_EQ(board.lastStatus(), kCIEbadToken);
		board.guard(g) = kept;
		EXPECT_EQ(board.VerifyInstance(), kCIEnoErr);
		EXPECT_EQ(board.lastStatus(), kCIEnoErr);
	}
}

TEST_F(CXPfamilies, VerifyInstanceRefusesABrokenPart)
{
	breakEachGuard<cZTVFGHlsCXP>(2);
	breakEachGuard<cZTVFGUloCXP>(3);
	breakEachGuard<cZTVFGRwnCXP>(5);
}

TEST_F(CXPfamilies, TablesAndAfterCXPinitOfEachFamily)
{
	const struct {
		unsigned node;
		int fields;
	} rows[] = {{2, 1422}, {3, 981}, {5, 1422}};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.node);
		tCIp h = open(r.node);
		ASSERT_NE(h, nullptr);
		cZTVFG *board = cZTVFG::FromHandle(h);
		EXPECT_EQ(board->GetRegFieldCount(), r.fields);
		const tRegFieldStruct *rows = board->GetRegFieldStruct();
		ASSERT_NE(rows, nullptr);
		EXPECT_EQ(rows[r.fields].name, nullptr); // the end row
		const tCIU32 *active = board->GetActiveRegList();
		ASSERT_NE(active, nullptr);
		int n = 0;
		while (active[n] != 0xFFFFFFFFu)
			++n;
		EXPECT_EQ(n, r.fields == 981 ? 176 : 230);
		EXPECT_EQ(board->AfterCXPinit(nullptr), kCIEnoErr);
	}
}

TEST_F(CXPfamilies, FirmwareCheckByFamilyBoardAndRevision)
{
	const char *none = nullptr;
	const struct {
		unsigned node;
		uint32_t fpgaId; // written to the master's FPGA_ID
		const char *product, *selector;
		tCIRC expected;
		const char *message;
	} rows[] = {
	    {0, 1, "hollis-CXP", "HLS-PC2-CXP4", kCIEnoErr, "cZTVFGHlsCXP::ValidateFirmware: we validate"},
	    {0, 2, "Hollis-CXP", "hls-pc2-cxp4, mk ii", kCIEnoErr,
	     "cZTVFGHlsCXP::ValidateFirmware: we validate"},
	    {0, 2, "Hollis-CXP", "HLS-PC2-CXP4", kCIEbadFileFormat,
	     "cZTVFGHlsCXP::ValidateFirmware(ERR:): 'HLS-PC2-CXP4' is not 'HLS-PC2-CXP4, MK II' "
	     "Selector"},
	    {2, 1, "Hollis-CXP", "HLS-PC2-CXP2", kCIEnoErr, "cZTVFGHlsCXP::ValidateFirmware: we validate"},
	    {2, 3, "Hollis-CXP", "HLS-PC2-CXP2, Mk II", kCIEnoErr,
	     "cZTVFGHlsCXP::ValidateFirmware: we validate"},
	    {2, 1, "Ulo-CXP", "HLS-PC2-CXP2", kCIEbadFileFormat,
	     "cZTVFGHlsCXP::ValidateFirmware(ERR:): 'Ulo-CXP' is incorrect Product"},
	    {2, 1, none, "HLS-PC2-CXP2", kCIEparseErr,
	     "cZTVFGHlsCXP::ValidateFirmware(ERR:): failed to get Product"},
	    {2, 1, none, none, kCIEparseErr,
	     "cZTVFGHlsCXP::ValidateFirmware(ERR:): failed to get Product"},
	    {2, 1, "Hollis-CXP", none, kCIEparseErr,
	     "cZTVFGHlsCXP::ValidateFirmware(ERR:): failed to get Selector"},
	    {2, 0, "Hollis-CXP", "HLS-PC2-CXP2", kCIEfailureErr,
	     "cZTVFGHlsCXP::ValidateFirmware(ERR:): failed to determine board revision"},
	    {3, 1, "ULO-cxp", "ulo-pc2-cxp1", kCIEnoErr, "cZTVFGUloCXP::ValidateFirmware: we validate"},
	    {3, 2, "Ulo-CXP", "ULO-PC2-CXP1", kCIEbadFileFormat,
	     "cZTVFGUloCXP::ValidateFirmware(ERR:): 'ULO-PC2-CXP1' is not 'ULO-PC2-CXP1, Mk II' "
	     "Selector"},
	    {3, 1, none, none, kCIEparseErr, "cZTVFGUlo::ValidateFirmware(ERR:): failed to get Product"},
	    {3, 1, "Ulo-CXP", none, kCIEparseErr,
	     "cZTVFGUlo::ValidateFirmware(ERR:): failed to get Selector"},
	    {3, 0, "Ulo-CXP", "ULO-PC2-CXP1", kCIEfailureErr,
	     "cZTVFGUloCXP::ValidateFirmware(ERR:): failed to determine board revision"},
	    // Rowan never reads the revision: FPGA id 0 is no fault there.
	    {4, 0, "Rowan-CXP", "RWN-PC3-CXP1-E", kCIEnoErr,
	     "cZTVFGRwnCXP::ValidateFirmware: we validate"},
	    {5, 0, "rowan-cxp", "rwn-pc3-cxp4-e", kCIEnoErr,
	     "cZTVFGRwnCXP::ValidateFirmware: we validate"},
	    {5, 2, "Rowan-CXP", "RWN-PC3-CXP4-M", kCIEbadFileFormat,
	     "cZTVFGRwnCXP::ValidateFirmware(ERR:): 'RWN-PC3-CXP4-M' is not 'RWN-PC3-CXP4-E' Selector"},
	    {5, 1, "Hollis-CXP", "RWN-PC3-CXP4-E", kCIEbadFileFormat,
	     "cZTVFGRwnCXP::ValidateFirmware(ERR:): 'Hollis-CXP' is incorrect Product"},
	    {5, 1, none, none, kCIEparseErr, "cZTVFGRwnCXP::ValidateFirmware(ERR:): failed to get Product"},
	};
	std::vector<std::string> texts;
	for (const auto &r : rows) {
		SCOPED_TRACE(r.message);
		ASSERT_EQ(ZTSimRegisterPoke(r.node, 357, r.fpgaId << 16), 0);
		tCIp h = open(r.node);
		ASSERT_NE(h, nullptr);
		cZTVFG *board = cZTVFG::FromHandle(h);
		tCItypedData *list = nullptr;
		ASSERT_EQ(board->AddTDP(&list, kCItdpStrz, 0, ";Other:", "x"), 0);
		if (r.product) {
			ASSERT_EQ(board->AddTDP(&list, kCItdpStrz, 1, ";Product:", r.product), 0);
		}
		if (r.selector) {
			ASSERT_EQ(board->AddTDP(&list, kCItdpStrz, 2, ";Selector:", r.selector), 0);
		}
		gTexts = &texts;
		texts.clear();
		ZTsetLogPush(keepText);
		EXPECT_EQ(board->ValidateFirmware(list), r.expected);
		ZTsetLogPush(nullptr);
		EXPECT_NE(std::find(texts.begin(), texts.end(), r.message), texts.end());
		cZTVFG::FreeTDP(list);
		CiVFGclose(h);
		std::erase(opened_, h);
	}
}

TEST_F(CXPfamilies, UnknownBoardIdsInTheFamiliesOwnForm)
{
	// The object of one family on the board of another: node 0 is 0x7000, node 3 0xA001.
	// Ulo gives the id in decimal, the others in hexadecimal.
	const struct {
		cZTVFG *(*make)(unsigned, unsigned);
		unsigned node;
		const char *product, *message;
	} rows[] = {
	    {ZTmakeFamily<cZTVFGUloCXP>, 0, "Ulo-CXP",
	     "cZTVFGUloCXP::ValidateFirmware(ERR:): 28672 unkown devID"},
	    {ZTmakeFamily<cZTVFGHlsCXP>, 3, "Hollis-CXP",
	     "cZTVFGHlsCXP::ValidateFirmware(ERR:): 0xA001 is unknown devID"},
	    {ZTmakeFamily<cZTVFGRwnCXP>, 0, "Rowan-CXP",
	     "cZTVFGRwnCXP::ValidateFirmware(ERR:): 0x7000 is unknown devID"},
	};
	std::vector<std::string> texts;
	for (const auto &r : rows) {
		SCOPED_TRACE(r.message);
		ASSERT_EQ(ZTSimRegisterPoke(r.node, 357, 1u << 16), 0);
		std::unique_ptr<cZTVFG> board(r.make(r.node, 1));
		ASSERT_NE(board, nullptr);
		tCItypedData *list = nullptr;
		ASSERT_EQ(board->AddTDP(&list, kCItdpStrz, 0, ";Product:", r.product), 0);
		ASSERT_EQ(board->AddTDP(&list, kCItdpStrz, 1, ";Selector:", "X"), 0);
		gTexts = &texts;
		texts.clear();
		ZTsetLogPush(keepText);
		EXPECT_EQ(board->ValidateFirmware(list), kCIEnotSupported);
		ZTsetLogPush(nullptr);
		EXPECT_NE(std::find(texts.begin(), texts.end(), r.message), texts.end());
		cZTVFG::FreeTDP(list);
	}
}

TEST_F(CXPfamilies, SignalsGoToTheEngineFirstThenToTheCoaXPressFeature)
{
	tCIp h = open(0); // four links
	ASSERT_NE(h, nullptr);
	std::vector<std::string> texts;
	auto fromCXP = [&] {
		return std::count_if(texts.begin(), texts.end(), [](const std::string &t) {
			return t.rfind("cZTVFGCXP1::SetSignalEnabled", 0) == 0;
		});
	};
	gTexts = &texts;
	ZTsetLogPush(keepText);
	// A DMA signal on link 0: the engine alone arms it.
	tCIsignalHandle dma = nullptr;
	EXPECT_EQ(CiSignalSetup(h, 1, 0, &dma), kCIEnoErr);
	EXPECT_NE(dma, nullptr);
	EXPECT_EQ(fromCXP(), 0);
	// A heartbeat on link 2: the engine refuses the link, the feature arms link 2's mask.
	tCIsignalHandle hb = nullptr;
	EXPECT_EQ(CiSignalSetup(h, 0x1F, 2, &hb), kCIEnoErr);
	ASSERT_NE(hb, nullptr);
	EXPECT_EQ(hb->link, 2u);
	EXPECT_GT(fromCXP(), 0);
	tCIU32 mask = 0;
	ASSERT_EQ(ZTSimRegisterPeek(0, 181, &mask), 0);
	EXPECT_EQ(mask, 1u << 14); // CON181 is link 2's mask
	ZTsetLogPush(nullptr);
	gTexts = nullptr;
	EXPECT_EQ(CiSignalCleanup(h, hb, 0, nullptr), kCIEnoErr);
	EXPECT_EQ(CiSignalCleanup(h, dma, 0, nullptr), kCIEnoErr);
	// No handle: the feature's answer.
	EXPECT_EQ(cZTVFG::FromHandle(h)->SetSignalEnabled(nullptr, 1), kCIEnullArg);
}

TEST_F(CXPfamilies, AnInstalledCameraFileBringsTheLinksUp)
{
	setenv("ZENTREL_INSTALL_DIRS", ZT_INSTALL_FIXTURES, 1);
	const struct {
		unsigned node;
		tCIU32 version; // the camera's VersionUsed afterwards: Rowan negotiates 2.0
	} rows[] = {{0, 0x10001}, {5, 0x20000}};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.node);
		const int wiring[4] = {0, 1, 2, 3};
		ASSERT_EQ(ZTSimCXPAttachCamera(r.node, nullptr, wiring), 0);
		tCIp h = open(r.node);
		ASSERT_NE(h, nullptr);
		char file[] = "cxp.ztml";
		EXPECT_EQ(CiVFGapplyCameraFile(h, file), kCIEnoErr);
		expectCameraAt(h, r.node, r.version);
	}
	unsetenv("ZENTREL_INSTALL_DIRS");
}

// A camera file applied again finds the camera as the last application left it: one that ran
// CoaXPress 2.0 speaks 1.1 again once its links are reset, and every command after the reset
// goes without a tag. Before, the Rowan went on tagging them and each later application failed.
TEST_F(CXPfamilies, ACameraFileAppliesAgainAndAgainOnEveryFamily)
{
	const std::string file = ZT_INSTALL_FIXTURES "/cxpSingle.ztml";
	ASSERT_EQ(ZTSimUseVirtualTime(1), 0); // the bring-up's waits
	const struct {
		unsigned node;
		tCIU32 version; // VersionUsed after each application
	} rows[] = {{2, 0x10001}, {3, 0x10001}, {4, 0x20000}, {5, 0x20000}};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.node);
		const int wiring[4] = {0, -1, -1, -1};
		ASSERT_EQ(ZTSimCXPAttachCamera(r.node, nullptr, wiring), 0);
		tCIp h = open(r.node);
		ASSERT_NE(h, nullptr);
		for (int round = 0; round < 4; ++round) {
			SCOPED_TRACE(round);
			ASSERT_EQ(ZTSimCXPPacketLogClear(r.node), 0);
			// Three files applied, then the loaded one once more.
			std::string path = file;
			EXPECT_EQ(round < 3 ? CiVFGapplyCameraFile(h, path.data()) : CiVFGapplyCurrent(h, 0),
			          kCIEnoErr);
			expectCameraAt(h, r.node, r.version);
			// Every command the camera took was one it could read.
			const int n = ZTSimCXPPacketCount(r.node);
			for (int k = 0; k < n; ++k) {
				tZTsimCXPPacket p{};
				ASSERT_EQ(ZTSimCXPPacketEntry(r.node, unsigned(k), &p), 0);
				EXPECT_LT(p.answer, 0x40) << "packet " << k << " to 0x" << std::hex << p.address;
			}
		}
	}
	ZTSimUseVirtualTime(0);
}
