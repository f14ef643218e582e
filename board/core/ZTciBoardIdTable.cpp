// The board identification table: model names by PCI device, board configuration and frame grabber.
#include "board/core/ZTciLibBase.h"

namespace {

// Short name of the rows from PCI device 0x7000 on. It is a real string rather than null, so the
// short name of a row before the end row can be read as text without a check; null names belong to
// the end row alone.
constexpr char kNone[] = "-none-";

// The bound ties the table to kZTboardIdentRows: a row too many does not compile, while a row too
// few leaves an extra zero-filled row with null names at the end, so change both together. Rows of
// one board stand together, master first. From 0x7000 on, a device id has as many rows as its
// frame grabber count, so the place in the run tells the grabber: the third 0x804B row is VFG2.
// Below that the bit columns differ: 0x110, 0x210 and 0x310 share the low five bits 0x10 and
// differ only in bits 8 and 9.
const tZTboardIdent kBoardIdent[cZTVFG::kZTboardIdentRows + 1] = {
	{0x4000, 0x1000, 0x0, 1, "Plr", "PLR-PCE-CLB"},
	{0x4000, 0x1000, 0x2, 1, "Plr", "PLR-PCE-CLM"},
	{0x4000, 0x2000, 0x0, 2, "PlrD", "PLR-PCE-CLD (master, cam0, CL1)"},
	{0x4000, 0x2000, 0x110, 2, "PlrD", "PLR-PCE-CLD (slave, cam1, CL2)"},
	{0x4000, 0x4000, 0x0, 4, "PlrQ", "PLR-PCE-CLQ (master, cam0, CL1)"},
	{0x4000, 0x4000, 0x110, 4, "PlrQ", "PLR-PCE-CLQ (slave, cam1, CL2)"},
	{0x4000, 0x4000, 0x210, 4, "PlrQ", "PLR-PCE-CLQ (slave, cam2, CL3)"},
	{0x4000, 0x4000, 0x310, 4, "PlrQ", "PLR-PCE-CLQ (slave, cam3, CL4)"},
	{0x4001, 0x1000, 0x1000, 1, "PlrDif", "PLR-PCE-DIF (master)"},
	{0x3000, 0x2000, 0x0, 2, "Tsl2D", "TSL-PCE-CL2-D (master, cam0, CL1)"},
	{0x3000, 0x2000, 0x110, 2, "Tsl2D", "TSL-PCE-CL2-D (slave, cam1, CL2)"},
	{0x3000, 0x2000, 0x4, 1, "Tsl2F", "TSL-PCE-CL2-F (master, cam0, CL1/2)"},
	{0x3000, 0x2004, 0x4, 1, "Tsl2F", "TSL-PCE-CL2-F-IP4 (master, cam0, CL1/2)"},
	{0x3000, 0x4000, 0x0, 4, "Tsl4D", "TSL-PCE-CL4-D (master, cam0, CL1)"},
	{0x3000, 0x4000, 0x110, 4, "Tsl4D", "TSL-PCE-CL4-D (slave, cam1, CL2)"},
	{0x3000, 0x4000, 0x210, 4, "Tsl4D", "TSL-PCE-CL4-D (slave, cam2, CL3)"},
	{0x3000, 0x4000, 0x310, 4, "Tsl4D", "TSL-PCE-CL4-D (slave, cam3, CL4)"},
	{0x3000, 0x4000, 0x4, 2, "Tsl4F", "TSL-PCE-CL4-F (master, cam0, CL1/2)"},
	{0x3000, 0x4000, 0x114, 2, "Tsl4F", "TSL-PCE-CL4-F (slave, cam1, CL2/3)"},
	{0x3000, 0x4004, 0x4, 2, "Tsl4F", "TSL-PCE-CL4-F-IP4 (master, cam0, CL1/2)"},
	{0x3000, 0x4004, 0x114, 2, "Tsl4F", "TSL-PCE-CL4-F-IP4 (slave, cam1, CL2/3)"},
	{0x7000, 0x1800, 0x2024, 4, kNone, "HLS-PC2-CXP4, VFG0 (master)"},
	{0x7000, 0x0, 0x0, 4, kNone, "HLS-PC2-CXP4, VFG1 (slave)"},
	{0x7000, 0x0, 0x0, 4, kNone, "HLS-PC2-CXP4, VFG2 (slave)"},
	{0x7000, 0x0, 0x0, 4, kNone, "HLS-PC2-CXP4, VFG3 (slave)"},
	{0x7002, 0x0, 0x0, 2, kNone, "HLS-PC2-CXP2, VFG0 (master)"},
	{0x7002, 0x0, 0x0, 2, kNone, "HLS-PC2-CXP2, VFG1 (slave)"},
	{0x801E, 0x0, 0x0, 1, kNone, "ORV-PC2-1xE, VFG0 (master)"},
	{0x802E, 0x0, 0x0, 2, kNone, "ORV-PC2-2xE, VFG0 (master)"},
	{0x802E, 0x0, 0x0, 2, kNone, "ORV-PC2-2xE, VFG1 (slave)"},
	{0x801B, 0x0, 0x0, 1, kNone, "ORV-PC2-1xB, VFG0 (master)"},
	{0x802B, 0x0, 0x0, 2, kNone, "ORV-PC2-2xB, VFG0 (master)"},
	{0x802B, 0x0, 0x0, 2, kNone, "ORV-PC2-2xB, VFG1 (slave)"},
	{0x804B, 0x0, 0x0, 4, kNone, "ORV-PC2-4xB, VFG0 (master)"},
	{0x804B, 0x0, 0x0, 4, kNone, "ORV-PC2-4xB, VFG1 (slave)"},
	{0x804B, 0x0, 0x0, 4, kNone, "ORV-PC2-4xB, VFG2 (slave)"},
	{0x804B, 0x0, 0x0, 4, kNone, "ORV-PC2-4xB, VFG3 (slave)"},
	{0xA001, 0x0, 0x0, 1, kNone, "ULO-PC2-CXP1, VFG0 (master)"},
	{0xB01E, 0x0, 0x0, 1, kNone, "RWN-PC3-CXP1-E, VFG0 (master)"},
	{0xB02E, 0x0, 0x0, 2, kNone, "RWN-PC3-CXP2-E, VFG0 (master)"},
	{0xB02E, 0x0, 0x0, 2, kNone, "RWN-PC3-CXP2-E, VFG1 (slave)"},
	{0xB04E, 0x0, 0x0, 4, kNone, "RWN-PC3-CXP4-E, VFG0 (master)"},
	{0xB04E, 0x0, 0x0, 4, kNone, "RWN-PC3-CXP4-E, VFG1 (slave)"},
	{0xB04E, 0x0, 0x0, 4, kNone, "RWN-PC3-CXP4-E, VFG2 (slave)"},
	{0xB04E, 0x0, 0x0, 4, kNone, "RWN-PC3-CXP4-E, VFG3 (slave)"},
	{0xB06E, 0x0, 0x0, 2, kNone, "RWN-PC3-CXP2-T2, VFG0 (master)"},
	{0xB06E, 0x0, 0x0, 2, kNone, "RWN-PC3-CXP2-T2, VFG1 (slave)"},
	{0xB08E, 0x0, 0x0, 4, kNone, "RWN-PC3-CXP4-T4, VFG0 (master)"},
	{0xB08E, 0x0, 0x0, 4, kNone, "RWN-PC3-CXP4-T4, VFG1 (slave)"},
	{0xB08E, 0x0, 0x0, 4, kNone, "RWN-PC3-CXP4-T4, VFG2 (slave)"},
	{0xB08E, 0x0, 0x0, 4, kNone, "RWN-PC3-CXP4-T4, VFG3 (slave)"},
	{0xB02A, 0x0, 0x0, 2, kNone, "RWN-PC3-CXP2-M, VFG0 (master)"},
	{0xB02A, 0x0, 0x0, 2, kNone, "RWN-PC3-CXP2-M, VFG1 (slave)"},
	{0xB04A, 0x0, 0x0, 4, kNone, "RWN-PC3-CXP4-M, VFG0 (master)"},
	{0xB04A, 0x0, 0x0, 4, kNone, "RWN-PC3-CXP4-M, VFG1 (slave)"},
	{0xB04A, 0x0, 0x0, 4, kNone, "RWN-PC3-CXP4-M, VFG2 (slave)"},
	{0xB04A, 0x0, 0x0, 4, kNone, "RWN-PC3-CXP4-M, VFG3 (slave)"},
	{0, 0, 0, 0, nullptr, nullptr},
};

} // namespace

// Hands out the table itself, not a copy. It is constant and has static storage, so a row pointer
// such as mIdent stays good for the whole run and is never freed. No length comes with it: a
// caller walks until the null model name or counts kZTboardIdentRows rows.
const tZTboardIdent *cZTVFG::GetBIP()
{
	return kBoardIdent;
}
