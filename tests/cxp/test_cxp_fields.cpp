// The register maps of the CoaXPress families: counts, spot rows, names, active registers.
#include <algorithm>
#include <set>
#include <string>

#include "ZTcxpTestFamily.h"

namespace
{

// A board of each family, opened through the factory.
class CXPfields : public cZTcxpTest
{
protected:
	void SetUp() override
	{
		// The base prepares what open relies on, so it goes first.
		cZTcxpTest::SetUp();
		hollis = open(kHollisNode);
		ulo = open(kUloNode);
		rowan = open(kRowanNode);
		// A fatal failure in SetUp keeps the test body from running, so the tests can use the
		// three pointers without checking them again.
		ASSERT_TRUE(hollis && ulo && rowan);
	}
	cZTtestCXP &onNode(unsigned node)
	{
		// Any node other than the Ulo's and the Rowan's yields the Hollis.
		return *(node == kUloNode ? ulo : node == kRowanNode ? rowan : hollis);
	}

	cZTtestCXP *hollis = nullptr, *ulo = nullptr, *rowan = nullptr;
};

// The Hollis and Rowan active registers, as ranges of register numbers.
std::vector<tCIU32> hollisActive()
{
	// Both ends of a range belong to it. Together they give 114 registers; the per-link ones are
	// added below.
	const tCIU32 ranges[][2] = {
	    {60, 72},   {74, 81},   {83, 90},   {96, 98},   {356, 361},   {363, 363}, {372, 372},
	    {388, 390}, {420, 428}, {454, 454}, {456, 458}, {484, 492},   {500, 501}, {518, 518},
	    {520, 522}, {526, 528}, {548, 549}, {552, 553}, {578, 581},   {583, 595}, {597, 598},
	    {600, 604}, {606, 608}, {610, 611}, {618, 621}, {1001, 1003},
	};
	std::vector<tCIU32> regs;
	for (const auto &r : ranges)
		for (tCIU32 n = r[0]; n <= r[1]; ++n)
			regs.push_back(n);
	// Each link has the registers 102 to 131 without 114, moved up by 32 per link, so link 3 ends
	// at 227. That is 4 times 29, or 116, and with the 114 above makes the 230 expected of the
	// map.
	for (tCIU32 link = 0; link < 4; ++link)
		for (tCIU32 n = 102; n <= 131; ++n)
			if (n != 114)
				regs.push_back(n + 32 * link);
	// The link registers were appended after 1003, but the result is compared element by element
	// with an ascending list.
	std::sort(regs.begin(), regs.end());
	return regs;
}

// What a Ulo board keeps of the registers of links 1 to 3, by their link-0 register.
bool uloKeepsLinkRegister(tCIU32 reg)
{
	// Links 1 to 3 occupy 134 (102 + 32) to 227 (131 + 96). Everything outside is link 0 or global
	// and is kept.
	if (reg < 134 || reg > 227)
		return true;
	// Folds a register back to its link-0 counterpart: 155 gives 102 + 53 % 32 = 123, which is
	// kept, while 136 gives 104, which is not. With 11 of 29 kept, each of the three links loses
	// 18, and 230 - 54 is the Ulo's 176.
	const tCIU32 zero = 102 + (reg - 102) % 32;
	for (tCIU32 kept : {102, 103, 112, 113, 119, 123, 124, 125, 126, 130, 131})
		if (zero == kept)
			return true;
	return false;
}

std::vector<tCIU32> activeOf(const tZTcxpRegisterMap &map)
{
	// Copies activeCount entries, so the 0xFFFFFFFF that ends the list is left out.
	return std::vector<tCIU32>(map.activeReg, map.activeReg + map.activeCount);
}

TEST(CXPregisterMaps, CountsAndEndRows)
{
	// The Ulo's 441 fewer rows are 129 bit-field rows for each of links 1 to 3, 387 in all, and
	// one whole-register row for each of the 54 registers it lacks.
	struct tCase {
		const char *family;
		const tZTcxpRegisterMap &map;
		int fields, active;
	} cases[] = {
	    {"Hollis", sHlsCXP_map(), 1422, 230},
	    {"Rowan", sRwnCXP_map(), 1422, 230},
	    {"Ulo", sUloCXP_map(), 981, 176},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.family);
		// Both counts are asserted, because they serve as indices below and a wrong one would read
		// outside the tables.
		ASSERT_EQ(c.map.fieldCount, c.fields);
		ASSERT_EQ(c.map.activeCount, c.active);
		for (int k = 0; k < c.fields; ++k) {
			// A row's index equals its position, so an index found by name can address the table
			// directly.
			ASSERT_EQ(c.map.fieldStruct[k].index, k);
			ASSERT_NE(c.map.fieldStruct[k].name, nullptr) << k;
		}
		// The end row lies just behind the counted rows, for readers that walk the table without
		// knowing its length.
		const tRegFieldStruct &end = c.map.fieldStruct[c.fields];
		EXPECT_EQ(end.index, -1);
		EXPECT_EQ(end.reg, 0xFFFFFFFFu);
		EXPECT_EQ(end.width, 0xFFFFFFFFu);
		EXPECT_EQ(end.lowBit, 0xFFFFFFFFu);
		EXPECT_EQ(end.name, nullptr);
		EXPECT_EQ(c.map.activeReg[c.active], 0xFFFFFFFFu);
	}
	// Both maps point to the same rows, so the loops in the tests below need to visit only the
	// Hollis and the Ulo.
	EXPECT_EQ(sRwnCXP_map().fieldStruct, sHlsCXP_map().fieldStruct) << "one table serves both";
}

TEST(CXPregisterMaps, ActiveListsAscendAndEachHasItsWholeRegisterRow)
{
	const std::vector<tCIU32> hollis = hollisActive();
	std::vector<tCIU32> ulo;
	// copy_if keeps the order, so the shortened list still ascends.
	std::copy_if(hollis.begin(), hollis.end(), std::back_inserter(ulo), uloKeepsLinkRegister);
	EXPECT_EQ(activeOf(sHlsCXP_map()), hollis);
	EXPECT_EQ(activeOf(sRwnCXP_map()), hollis);
	EXPECT_EQ(activeOf(sUloCXP_map()), ulo);

	for (const tZTcxpRegisterMap *map : {&sHlsCXP_map(), &sUloCXP_map()}) {
		const std::vector<tCIU32> active = activeOf(*map);
		EXPECT_TRUE(std::is_sorted(active.begin(), active.end()));
		std::set<tCIU32> withFields;
		for (int k = 0; k < map->fieldCount; ++k) {
			const tRegFieldStruct &row = map->fieldStruct[k];
			// A whole-register row is recognised by its name, "CON" followed by its own register
			// number. Rows with names such as PKT_CON also span 32 bits but are not counted here.
			if (std::string(row.name) == "CON" + std::to_string(row.reg)) {
				EXPECT_EQ(row.width, 32u) << row.name;
				EXPECT_EQ(row.lowBit, 0u) << row.name;
				EXPECT_TRUE(
				    std::binary_search(active.begin(), active.end(), row.reg))
				    << row.name;
				withFields.insert(row.reg);
			}
		}
		// Every register collected was looked up in the active list above, so equal sizes mean
		// that none is left without a CON row.
		EXPECT_EQ(withFields.size(), active.size())
		    << "one CON row for every active register";
	}
}

// Names are unique; inside a register the bit fields ascend without overlapping.
TEST(CXPregisterMaps, NamesAreUniqueAndFieldsFitTheirRegisters)
{
	for (const tZTcxpRegisterMap *map : {&sHlsCXP_map(), &sUloCXP_map()}) {
		std::set<std::string> names;
		for (int k = 0; k < map->fieldCount; ++k) {
			const tRegFieldStruct &row = map->fieldStruct[k];
			// The second member is false when the name was already in the set.
			EXPECT_TRUE(names.insert(row.name).second) << row.name;
			ASSERT_GE(row.width, 1u) << row.name;
			// Width and low bit together may reach 32 but not exceed it: a 32-bit field has to
			// start at bit 0.
			ASSERT_LE(row.lowBit + row.width, 32u) << row.name;
		}
		// The bit fields, up to the first whole-register row CON60.
		tCIU32 reg = 0, nextBit = 0;
		// The name of the row ends the loop, so each table needs a CON60 row; it is row 1130 for
		// the Hollis and 743 for the Ulo. The whole-register rows from there on would overlap the
		// bit fields.
		for (int k = 0; std::string(map->fieldStruct[k].name) != "CON60"; ++k) {
			const tRegFieldStruct &row = map->fieldStruct[k];
			if (row.reg != reg) {
				reg = row.reg;
				nextBit = 0;
			}
			// Gaps between fields are allowed, overlaps are not: after PFG_RESET at bit 0 the next
			// field of register 358 may start at bit 1 or higher.
			EXPECT_GE(row.lowBit, nextBit) << row.name;
			nextBit = row.lowBit + row.width;
		}
	}
}

// Spot rows read back through a board: the lookup by name, the row, and a write of all ones
// landing exactly on the field's bits in the simulator's register file.
TEST_F(CXPfields, SpotRowsByNameAndInTheRegisterFile)
{
	struct tCase {
		unsigned node;
		const char *name;
		int index;
		tCIU32 reg, width, lowBit;
		bool stored = true; // plain storage on that board: strobes, counts, status bits and
		                    // links the board lacks do not keep what is written
	} cases[] = {
	    {kHollisNode, "ENINT_CXP", 24, 60, 1, 24},
	    {kHollisNode, "F_2_COM_SEND_GO", 530, 172, 1, 1, false},
	    {kHollisNode, "F_3_EVENT_TAG_RX_LAST", 810, 227, 8, 8, false},
	    {kHollisNode, "PFG_RESET", 818, 358, 1, 0},
	    {kHollisNode, "FLASH_ADDR", 915, 501, 26, 0},
	    {kHollisNode, "FLASH_ADDR_SER", 879, 457, 32, 0},
	    {kHollisNode, "F_1_STRM_TOO_MUCH_DAT", 408, 148, 1, 17, false},
	    {kHollisNode, "F_1_STRM_TOO_MUCH_DAT_M", 430, 149, 1, 17},
	    {kHollisNode, "F_1_STRM_TOO_CMUCH_DAT_WP", 452, 150, 1, 17},
	    {kHollisNode, "CON60", 1130, 60, 32, 0},
	    {kHollisNode, "PKT_CON", 1366, 454, 32, 0},
	    {kHollisNode, "ENCB_OPTS", 1421, 1003, 32, 0},
	    {kRowanNode, "PFG_RESET", 818, 358, 1, 0},
	    {kUloNode, "ENINT_CXP", 24, 60, 1, 24},
	    {kUloNode, "F_0_SERDES_ALIGNED", 336, 127, 1, 30, false},
	    {kUloNode, "F_1_RX_TEST_PKT_CNT", 352, 134, 32, 0, false},
	    {kUloNode, "F_1_DT_TRIG_NUM", 358, 155, 4, 26, false},
	    {kUloNode, "F_3_EVENT_TAG_RX_LAST", 423, 227, 8, 8, false},
	    {kUloNode, "PFG_RESET", 431, 358, 1, 0},
	    {kUloNode, "CON60", 743, 60, 32, 0},
	    {kUloNode, "ENCB_OPTS", 980, 1003, 32, 0},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(testing::Message() << c.node << " " << c.name);
		cZTtestCXP &b = onNode(c.node);
		ASSERT_EQ(b.FieldNdxFromStr(c.name), c.index);
		const tRegFieldStruct &row = b.GetRegFieldStruct()[c.index];
		EXPECT_EQ(row.reg, c.reg);
		EXPECT_EQ(row.width, c.width);
		EXPECT_EQ(row.lowBit, c.lowBit);
		if (!c.stored)
			continue;

		// The shift is done in 64 bits because shifting a 32-bit 1 by a width of 32 is undefined.
		// FLASH_ADDR, 26 bits from bit 0, gives 0x03FFFFFF, and a single bit at 17 gives
		// 0x00020000.
		const tCIU32 mask = tCIU32(((1ull << c.width) - 1) << c.lowBit);
		// Starting from zero, the register must afterwards hold exactly the mask. The value
		// written has all 32 bits set, so FieldPoke has to cut it to the field.
		ASSERT_EQ(ZTSimRegisterPoke(c.node, c.reg, 0), 0);
		ASSERT_EQ(b.FieldPoke(tCIU32(c.index), 0xFFFFFFFFu), kCIEnoErr);
		uint32_t value = 0;
		ASSERT_EQ(ZTSimRegisterPeek(c.node, c.reg, &value), 0);
		EXPECT_EQ(value, mask);
		// Now the neighbouring bits are set as well, and FieldPeek has to remove them and shift
		// the field down to bit 0. FLASH_ADDR reads 0x01A5A5A5, and ENINT_CXP at bit 24 reads 1.
		ASSERT_EQ(ZTSimRegisterPoke(c.node, c.reg, 0xA5A5A5A5u), 0);
		tCIU32 field = 0;
		ASSERT_EQ(b.FieldPeek(tCIU32(c.index), &field), kCIEnoErr);
		EXPECT_EQ(field, (0xA5A5A5A5u & mask) >> c.lowBit);
	}
}

TEST_F(CXPfields, UnknownNamesAndIndicesOutOfRange)
{
	// Near misses of valid names: links the Ulo keeps only in part, register 114 that no link-0
	// block has, a link number above 3, and "pkt_con", which shows that case matters. The Hollis
	// table spells the _WP name with "CMUCH", so the regular spelling is not found.
	struct tCase {
		cZTtestCXP *b;
		const char *name;
	} cases[] = {
	    {ulo, "F_2_SERDES_ALIGNED"},          {ulo, "F_1_COM_SEND_GO"}, {ulo, "CON136"},
	    {hollis, "F_1_STRM_TOO_MUCH_DAT_WP"}, {hollis, "CON114"},       {hollis, "pkt_con"},
	    {hollis, "F_4_RX_TEST_PKT_CNT"},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.name);
		pushes_.clear();
		EXPECT_EQ(c.b->FieldNdxFromStr(c.name), -1);
		const std::string text = std::string("cZTVFG::FieldNdxFromStr(ERR:): '") + c.name +
		                         "' not valid for '" + c.b->Name() + "'";
		EXPECT_EQ(pushed(text).size(), 1u) << text;
	}
	for (cZTtestCXP *b : {hollis, ulo}) {
		const tCIU32 count = tCIU32(b->GetRegFieldCount());
		tCIU32 value = 0;
		ZTSimRequestLogClear();
		// The count itself is the first index past the table. It is refused before a request goes
		// out, while count - 1 is the last row and can still be read.
		EXPECT_EQ(b->FieldPeek(count, &value), kCIErangeErr);
		EXPECT_EQ(b->FieldPoke(count, 1), kCIErangeErr);
		EXPECT_EQ(ZTSimRequestLogCount(), 0);
		EXPECT_EQ(b->FieldPeek(count - 1, &value), kCIEnoErr);
	}
}

// Ulo keeps 24 rows of each of links 1 to 3, in the order of the link-0 block.
TEST(CXPregisterMaps, UloKeepsTheEventAndTriggerRowsOfLinksOneToThree)
{
	// The order matters, since the position in this array is used to compute the row's index in
	// the Ulo table.
	const char *kept[] = {
	    "RX_TEST_PKT_CNT",    "RX_TEST_ERR_CNT",   "HB_DATA",
	    "HB_REG_SEL",         "HB_CAP_EN",         "CXP_VER",
	    "DT_TRIG_NUM",        "EVENT_CLR_FIFO",    "EVENT_CLR_RCV_CNT",
	    "EVENT_RCV_CNT",      "EVENT_WORD_CNT",    "EVENT_DATA",
	    "TRIG_RQST_CNT",      "TRIG_SENT_CNT",     "TRIG_AUTO_EN",
	    "TRIG_CLR_CNTS",      "TRIG_SEND_ONE_ACK", "EVENT_RQST_CNT",
	    "EVENT_SENT_CNT",     "EVENT_AUTO_EN",     "EVENT_CLR_CNTS",
	    "EVENT_SEND_ONE_ACK", "EVENT_TAG_TO_SEND", "EVENT_TAG_RX_LAST",
	};
	const tZTcxpRegisterMap &ulo = sUloCXP_map(), &hollis = sHlsCXP_map();
	for (int link = 1; link < 4; ++link)
		for (int k = 0; k < 24; ++k) {
			// Row 352 is the first after the link-0 block, and each link takes 24 rows:
			// DT_TRIG_NUM at k = 6 is row 358 for link 1 and 382 for link 2. The last one, link 3
			// with k = 23, is row 423.
			const tRegFieldStruct &row = ulo.fieldStruct[352 + 24 * (link - 1) + k];
			const std::string name = "F_" + std::to_string(link) + "_" + kept[k];
			ASSERT_EQ(row.name, name);
			// The same register and bits as the Hollis row of that name.
			const tRegFieldStruct *same =
			    std::find_if(hollis.fieldStruct, hollis.fieldStruct + hollis.fieldCount,
			                 [&](const tRegFieldStruct &r) { return r.name == name; });
			// find_if returns the end pointer when no row matches, and same is dereferenced next.
			ASSERT_NE(same, hollis.fieldStruct + hollis.fieldCount) << name;
			EXPECT_EQ(row.reg, same->reg) << name;
			EXPECT_EQ(row.width, same->width) << name;
			EXPECT_EQ(row.lowBit, same->lowBit) << name;
		}
	// The link-0 block and everything global are the Hollis rows, in the same order.
	for (int k = 0; k < 352; ++k)
		ASSERT_STREQ(ulo.fieldStruct[k].name, hollis.fieldStruct[k].name) << k;
	// The global rows start at 424 in the Ulo table and at 811 in the Hollis one. These 319 rows
	// reach up to the row before CON60, 742 and 1129; PFG_RESET is the eighth in both, 431 and
	// 818.
	for (int k = 0; k < 319; ++k)
		ASSERT_STREQ(ulo.fieldStruct[424 + k].name, hollis.fieldStruct[811 + k].name) << k;
}

TEST_F(CXPfields, RegisterNamesPreferTheNamedWholeRegisterRow)
{
	// Register 454 has the rows CON454 and PKT_CON, and the one with a proper name wins. Register
	// 60 has just CON60 as a whole-register row, and a partial field such as ENINT_CXP does not
	// count. Registers 605 and 609 are not active but still have a named row. No row at all gives
	// a null pointer, as for 114 or the Ulo's 200, which folds back to 104.
	struct tCase {
		cZTtestCXP *b;
		tCIU32 reg;
		const char *name; // nullptr: no row
	} cases[] = {
	    {hollis, 454, "PKT_CON"},
	    {hollis, 605, "TS_STATUS"},
	    {hollis, 609, "ATS_STATUS"},
	    {hollis, 102, "CON102"},
	    {hollis, 114, nullptr},
	    {hollis, 136, "CON136"},
	    {hollis, 88, "BOX_OUT_DYN_SEL_SET_A"},
	    {hollis, 1003, "ENCB_OPTS"},
	    {hollis, 60, "CON60"},
	    {ulo, 454, "PKT_CON"},
	    {ulo, 134, "CON134"},
	    {ulo, 155, "CON155"},
	    {ulo, 136, nullptr},
	    {ulo, 200, nullptr},
	};
	for (const tCase &c : cases) {
		const char *name = c.b->RegName(c.reg);
		if (c.name) {
			EXPECT_STREQ(name, c.name) << c.reg;
		} else {
			EXPECT_EQ(name, nullptr) << c.reg;
		}
	}
}

} // namespace
