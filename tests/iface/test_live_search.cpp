// The live-board search: size checks, the entries it fills, link maps and the clock question.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "ZTci.h"
#include "ZTtestFamily.h"

namespace {

constexpr int kBoards = 10;  // in the default set
constexpr int kEntry = int(sizeof(tCIvfgStateEntry));

std::vector<tCIvfgStateEntry> search(tCIerrorCode &rc)
{
	std::vector<tCIvfgStateEntry> entries(kBoards);
	std::memset(entries.data(), 0xEE, entries.size() * sizeof(tCIvfgStateEntry));
	rc = CiSysFindLiveVFGs(kBoards * kEntry, entries.data());
	return entries;
}

tCXPlinkRecord linkRecord(tCIU32 fg, tCIU32 links, tCIU32 host)
{
	tCXPlinkRecord r;
	r.VFG = fg;
	r.numLinks = links;
	r.Master = host;
	for (tCIU32 k = 0; k < 4; ++k)
		r.myLinks[k] = r.CamLinks[k] = 255;
	for (tCIU32 k = 0; k < links; ++k) {
		r.myLinks[k] = host + k;
		r.CamLinks[k] = k;
	}
	return r;
}

} // namespace

class LiveSearchWithoutFamilies : public cFamilyTest {
protected:
	bool withFamilies() const override { return false; }
};

TEST_F(LiveSearchWithoutFamilies, SizeThatIsNotAMultipleOfTheEntry)
{
	std::vector<tCIvfgStateEntry> entries(2);
	EXPECT_EQ(CiSysFindLiveVFGs(100, entries.data()), kCIErangeErr);
	EXPECT_TRUE(ZTpushedContains("cZTVFG::SysFindLiveVFGs(ERR:): 100 sz not multiple of 68"));
	EXPECT_EQ(CiSysFindLiveVFGs(0, entries.data()), kCIErangeErr);
	EXPECT_EQ(CiSysFindLiveVFGs(-68, entries.data()), kCIErangeErr);
	EXPECT_EQ(CiSysFindLiveVFGs(68, nullptr), kCIEnullArg);
}

TEST_F(LiveSearchWithoutFamilies, SizeForAnotherNumberOfBoardsLeavesNoDescriptorOpen)
{
	const int64_t before = cZTVFG::Outstanding();
	for (int wanted : {1, 9, 11, 500}) {
		SCOPED_TRACE(wanted);
		gPushed.clear();
		std::vector<tCIvfgStateEntry> entries(static_cast<size_t>(wanted));
		EXPECT_EQ(CiSysFindLiveVFGs(wanted * kEntry, entries.data()), kCIErangeErr);
		EXPECT_TRUE(ZTpushedContains("cZTVFG::SysFindLiveVFGs(ERR:): " + std::to_string(wanted * kEntry) + " sz => " +
					     std::to_string(wanted) + " VFGs expected, 10 found"));
		EXPECT_EQ(ZTSimOpenDescriptorCount(), 0);
		EXPECT_EQ(cZTVFG::Outstanding(), before);
	}
}

TEST_F(LiveSearchWithoutFamilies, FillsEveryEntryAndReportsTheFamiliesNotBuilt)
{
	tCIerrorCode rc;
	std::vector<tCIvfgStateEntry> e = search(rc);
	EXPECT_EQ(rc, kCIEnotImplemented);
	const struct {
		tCIU32 device, fg, family, links;
		tCIU8 master, cxp, cl;
	} rows[] = {
		{0, 0, 1, 0, 1, 0, 1}, {1, 0, 2, 0, 1, 0, 0}, {2, 0, 3, 0, 1, 0, 1}, {3, 1, 3, 0, 0, 0, 1},
		{6, 0, 6, 2, 1, 1, 0}, {7, 1, 6, 2, 0, 1, 0}, {8, 0, 7, 0, 1, 0, 1}, {9, 1, 7, 0, 0, 0, 1},
		{10, 0, 8, 1, 1, 1, 0}, {11, 0, 9, 1, 1, 1, 0},
	};
	for (unsigned i = 0; i < kBoards; ++i) {
		SCOPED_TRACE(i);
		EXPECT_EQ(e[i].ordinal, i);
		EXPECT_EQ(e[i].deviceIndex, rows[i].device);
		EXPECT_EQ(e[i].fgNumber, rows[i].fg);
		EXPECT_EQ(e[i].isMaster, rows[i].master);
		EXPECT_EQ(e[i].familyCode, rows[i].family);
		EXPECT_EQ(e[i].isCXP, rows[i].cxp);
		EXPECT_EQ(e[i].isCL, rows[i].cl);
		EXPECT_EQ(e[i].boardLinkCount, rows[i].links);
		EXPECT_EQ(e[i].isSynthetic, 0);
		EXPECT_EQ(e[i].isAlive, 0);
		EXPECT_EQ(e[i].hostLink, 255u);
		for (int k = 0; k < 4; ++k) {
			EXPECT_EQ(e[i].hostLinks[k], 255u);
			EXPECT_EQ(e[i].cameraLinks[k], 255u);
		}
		EXPECT_EQ(e[i].cameraLinkCount, 0u);
	}
}

TEST_F(LiveSearchWithoutFamilies, FailedStatusReadStopsTheFill)
{
	// The third board's status read fails after the probe found all ten.
	ASSERT_EQ(ZTSimFailRequest(2, ZT_GET_STATUS_STATIC, EIO, 1), 0);
	tCIerrorCode rc;
	std::vector<tCIvfgStateEntry> e = search(rc);
	EXPECT_EQ(rc, kCIEnotImplemented);  // the later opens of boards 0 and 1 replace it
	EXPECT_TRUE(ZTpushedContains("cZTVFG::SysFindLiveVFGs(ERR:): no GET_STATUS_STATIC on 2"));
	EXPECT_EQ(e[1].deviceIndex, 1u);
	EXPECT_EQ(e[2].ordinal, 0xEEEEEEEEu);  // not written
}

using LiveSearch = cFamilyTest;

TEST_F(LiveSearch, LinkMapOfACoaXPressMasterServesItsSlave)
{
	// The Hollis board (nodes 6 and 7) has one camera on each frame grabber; the Ulo and Rowan
	// masters report no camera of their own.
	gAnswers.links = {linkRecord(0, 1, 0), linkRecord(1, 1, 1)};
	tCIerrorCode rc;
	std::vector<tCIvfgStateEntry> e = search(rc);
	EXPECT_EQ(rc, kCIEnoErr);
	EXPECT_EQ(gCalls.mapQuestions, 3);  // Hollis, Ulo and Rowan masters
	for (unsigned i : {4u, 5u}) {
		SCOPED_TRACE(i);
		EXPECT_EQ(e[i].isAlive, 1);
		EXPECT_EQ(e[i].isSynthetic, 0);
		EXPECT_EQ(e[i].cameraLinkCount, 1u);
		EXPECT_EQ(e[i].hostLink, e[i].fgNumber);
		EXPECT_EQ(e[i].hostLinks[0], e[i].fgNumber);
		EXPECT_EQ(e[i].hostLinks[1], 255u);
		EXPECT_EQ(e[i].cameraLinks[0], 0u);
	}
	// The Ulo map has room for one record only: the camera of frame grabber 0 is its own.
	EXPECT_EQ(e[8].isAlive, 1);
	EXPECT_EQ(ZTSimOpenDescriptorCount(), 0);
}

TEST_F(LiveSearch, FailedLinkMapIsTheStatusUntilALaterStepSucceeds)
{
	gAnswers.mapResult = kCIEtimeoutErr;
	tCIerrorCode rc;
	std::vector<tCIvfgStateEntry> e = search(rc);
	// The last CoaXPress master's map fails and nothing after it sets the status again.
	EXPECT_EQ(rc, kCIEtimeoutErr);
	for (unsigned i : {4u, 5u, 8u, 9u})
		EXPECT_EQ(e[i].isAlive, 0);
}

TEST_F(LiveSearch, CameraLinkBoardsAreAliveWithAClock)
{
	gAnswers.clockDetected = 1;
	tCIerrorCode rc;
	std::vector<tCIvfgStateEntry> e = search(rc);
	EXPECT_EQ(rc, kCIEnoErr);
	// Pilar, the two Tessel and the two Orvik frame grabbers are Camera Link.
	EXPECT_EQ(gCalls.clockQuestions, 5);
	for (unsigned i : {0u, 2u, 3u, 6u, 7u})
		EXPECT_EQ(e[i].isAlive, 1) << i;
	EXPECT_EQ(e[1].isAlive, 0);  // PilarDIF is not a Camera Link family
}

TEST_F(LiveSearch, SyntheticCameraIsAliveWithoutAskingForTheClock)
{
	// The camera lists of the Pilar (node 0) and the Tessel master (node 2) name a synthetic
	// source, once under "MODEL" and once under "model".
	{
		cTestFamily *pilar = open(0);
		cTestFamily *tessel = open(2);
		ASSERT_NE(pilar, nullptr);
		ASSERT_NE(tessel, nullptr);
		tCItypedData *a = nullptr, *b = nullptr;
		ASSERT_EQ(pilar->AddTDP(&a, kCItdpStrz, 0, "MODEL", "Zentrel SYNTHETIC pattern"), kCIEnoErr);
		ASSERT_EQ(tessel->AddTDP(&b, kCItdpStrz, 0, "model", "a synthetic source"), kCIEnoErr);
		ASSERT_EQ(pilar->TDPtoDriver(a, 3, 0), kCIEnoErr);
		ASSERT_EQ(tessel->TDPtoDriver(b, 3, 0), kCIEnoErr);
		cZTVFG::FreeTDP(a);
		cZTVFG::FreeTDP(b);
		close(pilar);
		close(tessel);
	}
	tCIerrorCode rc;
	std::vector<tCIvfgStateEntry> e = search(rc);
	EXPECT_EQ(rc, kCIEnoErr);
	for (unsigned i : {0u, 2u}) {
		EXPECT_EQ(e[i].isSynthetic, 1) << i;
		EXPECT_EQ(e[i].isAlive, 1) << i;
	}
	EXPECT_EQ(e[3].isSynthetic, 0);
	// Only the three other Camera Link frame grabbers were asked for their clock.
	EXPECT_EQ(gCalls.clockQuestions, 3);
	EXPECT_EQ(ZTSimOpenDescriptorCount(), 0);
}
