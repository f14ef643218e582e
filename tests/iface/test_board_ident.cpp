// The board identification table and the lookup of a frame grabber's master in it.
#include <cstring>

#include <gtest/gtest.h>

#include "ZTtestFamily.h"

// Checks the identification table against fixed rows, then the search that leads from an opened
// board to its master's row. The table ends at a row with a null modelName, which the counting
// loop relies on. The master lookup works on what SetGSD last read, so the tests refresh a board
// before asking, except where the missing refresh is itself the case.
TEST(BoardIdentTable, HoldsFiftySevenRowsAndAnEndRow)
{
	const tZTboardIdent *table = cZTVFG::GetBIP();
	unsigned rows = 0;
	while (table[rows].modelName)
		++rows;
	EXPECT_EQ(rows, 57u);
	EXPECT_EQ(rows, cZTVFG::kZTboardIdentRows);
}

TEST(BoardIdentTable, SpotRows)
{
	struct tRow {
		unsigned row;
		tZTboardIdent ident;
	};
	// Rows are addressed by position, from the first (0) to the last (56 of 57), so inserting a
	// table row shifts the expectations after it.
	const tRow rows[] = {
		{0, {0x4000, 0x1000, 0x0, 1, "Plr", "PLR-PCE-CLB"}},
		{7, {0x4000, 0x4000, 0x310, 4, "PlrQ", "PLR-PCE-CLQ (slave, cam3, CL4)"}},
		{8, {0x4001, 0x1000, 0x1000, 1, "PlrDif", "PLR-PCE-DIF (master)"}},
		{12, {0x3000, 0x2004, 0x4, 1, "Tsl2F", "TSL-PCE-CL2-F-IP4 (master, cam0, CL1/2)"}},
		{20, {0x3000, 0x4004, 0x114, 2, "Tsl4F", "TSL-PCE-CL4-F-IP4 (slave, cam1, CL2/3)"}},
		{21, {0x7000, 0x1800, 0x2024, 4, "-none-", "HLS-PC2-CXP4, VFG0 (master)"}},
		{30, {0x801B, 0x0, 0x0, 1, "-none-", "ORV-PC2-1xB, VFG0 (master)"}},
		{37, {0xA001, 0x0, 0x0, 1, "-none-", "ULO-PC2-CXP1, VFG0 (master)"}},
		{46, {0xB06E, 0x0, 0x0, 2, "-none-", "RWN-PC3-CXP2-T2, VFG1 (slave)"}},
		{56, {0xB04A, 0x0, 0x0, 4, "-none-", "RWN-PC3-CXP4-M, VFG3 (slave)"}},
	};
	const tZTboardIdent *table = cZTVFG::GetBIP();
	for (const tRow &r : rows) {
		SCOPED_TRACE(r.row);
		const tZTboardIdent &got = table[r.row];
		EXPECT_EQ(got.pciDeviceId, r.ident.pciDeviceId);
		EXPECT_EQ(got.configBits, r.ident.configBits);
		EXPECT_EQ(got.fgBits, r.ident.fgBits);
		EXPECT_EQ(got.fgCount, r.ident.fgCount);
		EXPECT_STREQ(got.shortName, r.ident.shortName);
		EXPECT_STREQ(got.modelName, r.ident.modelName);
	}
}

using MasterIdent = cFamilyTest;

TEST_F(MasterIdent, SlaveFindsItsMastersRow)
{
	// Slaves of the default set: Tessel node 3 (master 2), Hollis node 7 (master 6).
	const struct {
		unsigned node;
		const char *model;
	} cases[] = {
		{3, "TSL-PCE-CL2-D (master, cam0, CL1)"},
		{7, "HLS-PC2-CXP2, VFG0 (master)"},
		{0, "PLR-PCE-CLB"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.node);
		cTestFamily *board = open(c.node);
		ASSERT_NE(board, nullptr);
		ASSERT_EQ(board->SetGSD(0), kCIEnoErr);
		const tZTboardIdent *row = board->GetBIPofMaster();
		ASSERT_NE(row, nullptr);
		EXPECT_STREQ(row->modelName, c.model);
	}
}

TEST_F(MasterIdent, UnknownOrUnreachableMasterGivesNull)
{
	cTestFamily *board = open(0);
	ASSERT_NE(board, nullptr);
	// Frame-grabber bits that no row of the PCI device carries.
	ASSERT_EQ(ZTSimSetStatusField(0, 0, 84, 0x1F), 0);
	// Refreshed after the status field was changed, so that the lookup works with the altered
	// bits.
	ASSERT_EQ(board->SetGSD(0), kCIEnoErr);
	EXPECT_EQ(board->GetBIPofMaster(), nullptr);
	EXPECT_TRUE(ZTpushedContains("cZTVFG::GetBIPofMaster: did not find master!"));

	// Before any refresh the object knows no master (-1).
	cTestFamily *fresh = open(2);
	ASSERT_NE(fresh, nullptr);
	EXPECT_EQ(fresh->GetBIPofMaster(), nullptr);
	// The device name is formed from the unset master number -1. gPushed still holds the earlier
	// message, but the texts differ, so this check cannot pass on it.
	EXPECT_TRUE(ZTpushedContains("cZTVFG::GetBIPofMaster: cannot open '/dev/video-1'"));
}
