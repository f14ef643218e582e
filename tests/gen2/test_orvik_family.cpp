// The Orvik family object: open through the factory, instance checks, field table, firmware check.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "ZTorvikFixture.h"
#include "board/core/ZTciFamilyRegistry.h"

using OrvikFamily = cOrvikTest;

TEST_F(OrvikFamily, OpenGivesKindTenNamedByItsFrameGrabber)
{
	// Called first so that the factory builds the library's cZTVFGOrvCL; the cast below would also
	// accept a subclass, which the name and address checks don't depend on.
	ZTrestoreFamilyRegistrations(); // the library's own family, not the test's
	for (unsigned node : {8u, 9u}) {
		SCOPED_TRACE(node);
		tCIp h = nullptr;
		ASSERT_EQ(CiVFGopen(node, 1, &h), kCIEnoErr);
		ASSERT_NE(h, nullptr);
		EXPECT_EQ(h->kind, 10u);
		cZTVFG *board = cZTVFG::FromHandle(h);
		auto *orvik = dynamic_cast<cZTVFGOrvCL *>(board);
		ASSERT_NE(orvik, nullptr);
		// The handle keeps the object as a plain address, so it must be that of the cZTVFGOrvCL
		// itself and not of some base part at an offset.
		EXPECT_EQ(h->object, static_cast<void *>(orvik));
		// The suffix counts from 0, so node 8 gives ":0" and node 9 gives ":1".
		EXPECT_EQ(std::string(board->Name()), "cZTVFGOrvCL:" + std::to_string(node - 8));
		EXPECT_EQ(board->IntOption(2), 2) << "the engine generation";
		EXPECT_EQ(CiVerifyCIP(h), kCIEnoErr);
		EXPECT_EQ(CiVFGclose(h), kCIEnoErr);
	}
}

TEST_F(OrvikFamily, FreshEngineHasFormatOneAndNoCameraData)
{
	cTestOrvik *board = openBare();
	ASSERT_NE(board, nullptr);
	EXPECT_EQ(board->FormatCode(), 1);
	EXPECT_EQ(board->ParseMarker(), -1);
	EXPECT_EQ(board->IntOpt(2), 2) << "the engine's generation";
	// The five values are compared as one vector, so a failure prints them side by side.
	EXPECT_EQ(std::vector<uint32_t>({board->CamWidth(), board->CamHeight(), board->CamBits(),
	                                 board->BitDepthOption(), board->AcqTimeout()}),
	          std::vector<uint32_t>(5, 0u));
	EXPECT_FALSE(board->CamFileApplied());
	EXPECT_STREQ(board->ModelStem(), "cfgOrvCL");
	// Without a camera file nothing is applied, so closing sends nothing.
	mark();
	close(board);
	EXPECT_TRUE(requests(ZT_REGISTER_WRITE).empty());
}

// A handle is checked on every entry: a broken guard of any part makes it foreign.
TEST_F(OrvikFamily, CorruptedGuardOfAnyPartIsABadToken)
{
	cTestOrvik *board = open();
	ASSERT_NE(board, nullptr);
	tCIp h = handle(board);
	for (const char *part : {"OrvCL A", "OrvCL B", "DMAQ2 A", "DMAQ2 B", "CL2 A", "CL2 B",
	                         "AAAA A", "AAAA B", "base head", "base tail"}) {
		SCOPED_TRACE(part);
		// The pointer leads into the live object. Flipping one bit breaks the guard, and flipping
		// the same bit again restores it, so each round breaks one part alone.
		uint32_t *guard = board->GuardWord(part);
		ASSERT_NE(guard, nullptr);
		*guard ^= 0x100;
		EXPECT_EQ(CiVerifyCIP(h), kCIEbadToken);
		mark();
		EXPECT_EQ(CiAqStart(h, 0), kCIEbadToken);
		EXPECT_TRUE(requests().empty()) << "a foreign handle reaches no driver";
		*guard ^= 0x100;
		// Checked after the repair, so that damage left by one part can't pass for the detection
		// of the next.
		EXPECT_EQ(CiVerifyCIP(h), kCIEnoErr);
	}
}

namespace
{

struct tFieldRow {
	int32_t index;
	uint32_t reg, width, low;
	std::string name;
};

// Reads rows of index, register, width, low bit and name, skipping blank lines and those starting
// with '#'. A file that can't be opened gives an empty list, which the caller's size check turns
// into a failure.
std::vector<tFieldRow> expectedFields()
{
	std::ifstream in(ZT_ORVCL_FIELDS);
	std::vector<tFieldRow> rows;
	std::string line;
	while (std::getline(in, line)) {
		if (line.empty() || line[0] == '#')
			continue;
		std::istringstream words(line);
		tFieldRow r;
		words >> r.index >> r.reg >> r.width >> r.low >> r.name;
		rows.push_back(r);
	}
	return rows;
}

} // namespace

TEST_F(OrvikFamily, FieldTableHoldsEveryRowOfTheList)
{
	const std::vector<tFieldRow> expected = expectedFields();
	// This has to stop the test: with a short or empty list the loop below would pass without
	// checking the missing rows.
	ASSERT_EQ(expected.size(), 777u);
	const tRegFieldStruct *table = cZTVFGOrvCL::FieldTable();
	for (size_t i = 0; i < expected.size(); ++i) {
		SCOPED_TRACE(expected[i].name);
		EXPECT_EQ(table[i].index, expected[i].index);
		EXPECT_EQ(table[i].reg, expected[i].reg);
		EXPECT_EQ(table[i].width, expected[i].width);
		EXPECT_EQ(table[i].lowBit, expected[i].low);
		// Building a std::string from a null pointer is undefined, so a missing name ends the test
		// here.
		ASSERT_NE(table[i].name, nullptr);
		EXPECT_EQ(std::string(table[i].name), expected[i].name);
	}
	// The fields occupy indices 0 to 776, and the row after them is the end marker.
	EXPECT_EQ(table[777].index, -1);
	EXPECT_EQ(table[777].reg, 0xFFFFFFFFu);
	EXPECT_EQ(table[777].name, nullptr);

	cTestOrvik *board = open();
	ASSERT_NE(board, nullptr);
	tCIp h = handle(board);
	EXPECT_EQ(board->GetRegFieldCount(), 777);
	char baud[] = "RS232_BAUD_RATE", con112[] = "CON112";
	EXPECT_EQ(CiFieldNdxFromStr(h, baud), 222);
	// CON112 is a whole-register row: 624 - 589 = 35, so register 112 is entry 35 of the active
	// list.
	EXPECT_EQ(CiFieldNdxFromStr(h, con112), 624);
	EXPECT_STREQ(CiFieldNameFromNdx(h, 776), "ENCB_OPTS");
}

// The active list names the firmware's registers: the sim answers them and no others.
TEST_F(OrvikFamily, ActiveListIsTheRegistersTheBoardAnswers)
{
	cTestOrvik *board = open();
	ASSERT_NE(board, nullptr);
	tCIp h = handle(board);
	const tCIU32 *active = CiGetActiveRegList(h);
	ASSERT_NE(active, nullptr);
	std::vector<tCIU32> list;
	// The list carries no length, only the all-ones end marker, which is not copied and not part
	// of the 117.
	while (*active != 0xFFFFFFFFu)
		list.push_back(*active++);
	// 117 entries from row 589 on end at row 589 + 116 = 705.
	ASSERT_EQ(list.size(), 117u);
	// The whole-register rows 589-705 follow the list, in its order.
	const tRegFieldStruct *table = cZTVFGOrvCL::FieldTable();
	for (size_t i = 0; i < list.size(); ++i) {
		EXPECT_EQ(table[589 + i].reg, list[i]);
		EXPECT_EQ(std::string(table[589 + i].name), "CON" + std::to_string(list[i]));
		// Entry 0 has no predecessor, and i - 1 would wrap around. Strictly rising numbers also
		// rule out duplicates.
		if (i) {
			EXPECT_LT(list[i - 1], list[i]);
		}
	}
	// Checks both directions: a listed register must answer and an unlisted one must be refused.
	for (tCIU32 n = 0; n < 1100; ++n) {
		tCIU32 value = 0;
		const bool listed = std::find(list.begin(), list.end(), n) != list.end();
		EXPECT_EQ(CiRegPeek(h, n, &value), listed ? kCIEnoErr : kCIEnotImplemented) << n;
	}
}

TEST_F(OrvikFamily, DiagnosticWordIsZero)
{
	cTestOrvik *board = open();
	ASSERT_NE(board, nullptr);
	// Starts as all ones, so that the zero below shows the call wrote it. Only these four bytes
	// stand behind the cast pointer.
	uint32_t word = 0xFFFFFFFFu;
	EXPECT_EQ(CiGetDiag(handle(board), reinterpret_cast<tCIdiagStruct *>(&word)), kCIEnoErr);
	EXPECT_EQ(word, 0u);
}

class OrvikFirmware : public cOrvikTest
{
protected:
	std::string boardSet() const override
	{
		return "video0 zentrel board=0 type=8 pci=0x801B fg=0 master=1\n"
		       "video1 zentrel board=1 type=6 pci=0x801E fg=0 master=1\n"
		       "video2 zentrel board=2 type=9 pci=0x802B fg=0 master=1\n"
		       "video3 zentrel board=3 type=7 pci=0x802E fg=0 master=1\n"
		       "video4 zentrel board=4 type=10 pci=0x804B fg=0 master=1\n";
	}
};

// The first row shows that letter case is ignored. Revision 2 needs the ", Mk II" ending that
// revision 1 refuses, and node 4 (0x804B, printed as 32843) has no Mark II at all. Revision 0
// counts as undetermined.
TEST_F(OrvikFirmware, HeaderMustNameTheProductAndTheSelectorOfTheBoard)
{
	const struct {
		unsigned node;
		tCIU32 revision;
		const char *product, *selector;
		tCIRC expected;
		const char *message;
	} rows[] = {
	    {3, 1, "orvik-cl", "orv-pc2-cl-2xe", kCIEnoErr, "we validate"},
	    {1, 2, "Orvik-CL", "ORV-PC2-CL-1xE, Mk II", kCIEnoErr, "we validate"},
	    {1, 1, "Orvik-CL", "ORV-PC2-CL-1xE, Mk II", kCIEbadFileFormat,
	     "'ORV-PC2-CL-1xE, Mk II' is not 'ORV-PC2-CL-1xE' Selector"},
	    {4, 2, "Orvik-CL", "ORV-PC2-CL-4xB", kCIEnotSupported,
	     "32843 devID invalid for Mark II"},
	    {0, 1, "Orvik-CL", "ORV-PC2-CL-1xB", kCIEnoErr, "we validate"},
	    {2, 0, "Orvik-CL", "ORV-PC2-CL-2xB", kCIEfailureErr,
	     "failed to determine board revision"},
	    {3, 1, "Hollis-CXP", "ORV-PC2-CL-2xE", kCIEbadFileFormat,
	     "'Hollis-CXP' is incorrect Product"},
	    {3, 1, nullptr, "ORV-PC2-CL-2xE", kCIEparseErr, "failed to get Product"},
	    {3, 1, "Orvik-CL", nullptr, kCIEparseErr, "failed to get Selector"},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(testing::Message() << r.node << " " << r.revision << " " << r.message);
		cTestOrvik *board = open(r.node, 1);
		ASSERT_NE(board, nullptr);
		gRevision = r.revision;
		tCItypedData *header = nullptr;
		// A null entry leaves its item out of the header, which is how the two parse errors are
		// provoked.
		if (r.product) {
			ASSERT_EQ(board->AddTDP(&header, kCItdpStrz, 0, ";Product:", r.product), 0);
		}
		if (r.selector) {
			ASSERT_EQ(board->AddTDP(&header, kCItdpStrz, 1, ";Selector:", r.selector),
			          0);
		}
		// Drops what opening the board logged, so the message must come from ValidateFirmware.
		gOrvikPushed.clear();
		EXPECT_EQ(board->ValidateFirmware(header), r.expected);
		EXPECT_TRUE(pushed(r.message));
		cZTVFG::FreeTDP(header);
		close(board);
	}
}
