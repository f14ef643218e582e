// The open factory, close, the handle check and the system entries of the C interface.
#include <string>

#include <gtest/gtest.h>

#include "ZTci.h"
#include "ZTtestFamily.h"
#include "board/iface/ZTciLibIfacePriv.h"

// Opens simulated boards through CiVFGopen and checks which family object results, what is left
// after a failed open, and that bad handles are refused. Where an open should fail, the handle is
// preset to a non-null marker, so a null afterwards was written by the factory. gAnswers bends the
// construction of the test family, gCalls counts its calls and destroyed objects, and gPrinted
// collects the lines sent to the print callback. The fixture declared here switches the families
// off, so an open that finds its board ends in kCIEnotImplemented.
class FactoryWithoutFamilies : public cFamilyTest {
protected:
	bool withFamilies() const override { return false; }
};

TEST_F(FactoryWithoutFamilies, EveryFamilyNotBuiltYetIsNotImplemented)
{
	for (tCIU32 index : {0u, 1u, 2u, 3u, 6u, 7u, 8u, 9u, 10u, 11u}) {
		SCOPED_TRACE(index);
		tCIp h = reinterpret_cast<tCIp>(1);
		EXPECT_EQ(CiVFGopen(index, 1, &h), kCIEnotImplemented);
		// Pins the number itself, so that renumbering the error codes fails here.
		EXPECT_EQ(int(kCIEnotImplemented), -29954);
		EXPECT_EQ(h, nullptr);
	}
}

TEST_F(FactoryWithoutFamilies, DeviceIndexNoBoardReportsIsARangeError)
{
	// 4 is a foreign node, 5 a gap, 12 past the last node.
	for (tCIU32 index : {4u, 5u, 12u, 99u}) {
		SCOPED_TRACE(index);
		tCIp h = reinterpret_cast<tCIp>(1);
		EXPECT_EQ(CiVFGopen(index, 1, &h), kCIErangeErr);
		EXPECT_EQ(h, nullptr);
	}
	// Index 0 is a valid board, so the error can come only from the missing output pointer.
	EXPECT_EQ(CiVFGopen(0, 1, nullptr), kCIEnullArg);
}

TEST(FactoryTable, KnowsTheSevenFamilies)
{
	const struct {
		unsigned code;
		const char *name;
	} rows[] = {{1, "cZTVFGPilar"}, {2, "cZTVFGPilarDIF"}, {3, "cZTVFGTessel"}, {6, "cZTVFGHlsCXP"},
		{7, "cZTVFGOrvCL"}, {8, "cZTVFGUloCXP"}, {9, "cZTVFGRwnCXP"}};
	for (const auto &r : rows)
		EXPECT_STREQ(ZTfamilyClassName(r.code), r.name);
	// The gaps between the known codes, the first one past them, and 31, the largest value five
	// bits can hold.
	for (unsigned code : {0u, 4u, 5u, 10u, 31u})
		EXPECT_EQ(ZTfamilyClassName(code), nullptr);
}

using Factory = cFamilyTest;

TEST_F(Factory, ChoosesTheFamilyByTheLowFiveBitsOfTheReportedType)
{
	// Master and slave nodes of one family get the same class; the kind tells it.
	const struct {
		tCIU32 index;
		// The kind is a numbering of its own and cannot be computed from the family code: code 1
		// gives kind 2 and code 6 gives 7, yet code 7 gives 10 and code 8 gives 8.
		uint64_t kind;
	} rows[] = {{0, 2}, {1, 3}, {2, 4}, {3, 4}, {6, 7}, {7, 7}, {8, 10}, {9, 10}, {10, 8}, {11, 9}};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.index);
		tCIp h = nullptr;
		ASSERT_EQ(CiVFGopen(r.index, 0, &h), kCIEnoErr);
		ASSERT_NE(h, nullptr);
		EXPECT_EQ(h->kind, r.kind);
		EXPECT_EQ(CiVerifyCIP(h), kCIEnoErr);
		cZTVFG *board = cZTVFG::FromHandle(h);
		ASSERT_NE(board, nullptr);
		EXPECT_EQ(board->VFGindex(), int(r.index));
		EXPECT_EQ(CiVFGclose(h), kCIEnoErr);
	}
	// One for each of the ten rows: every close destroyed its object.
	EXPECT_EQ(gCalls.destroyed, 10);
}

TEST_F(Factory, OpenIsPrintedThroughTheInterfaceCallback)
{
	// Without a handle the callback is installed for the interface, so it has to be in place
	// before the open whose lines are checked.
	ASSERT_EQ(CiSetDebug(nullptr, tCIU32(-1), ZTtestPrint), kCIEnoErr);
	ASSERT_EQ(gPrinted.size(), 1u);
	// rfind with position 0 can match only at the start of the line, which makes it a prefix test.
	EXPECT_EQ(gPrinted[0].rfind("CiSetDebug of -1/(nil) to 0x", 0), 0u) << gPrinted[0];
	cTestFamily *board = open(2);
	ASSERT_NE(board, nullptr);
	bool seen = false;
	for (const std::string &line : gPrinted)
		seen = seen || line.rfind("CiVFGopen of 2 gave cTestFamily:0/", 0) == 0;
	EXPECT_TRUE(seen);
	// New objects take the callback installed without a handle.
	bool entry = false;
	for (const std::string &line : gPrinted)
		entry = entry || line.rfind("cZTVFG::cZTVFG: entry for 2 ndx", 0) == 0;
	EXPECT_TRUE(entry);
}

TEST_F(Factory, ConstructionFailureIsReturnedAndLeavesNoHandle)
{
	ASSERT_EQ(CiSetDebug(nullptr, tCIU32(-1), ZTtestPrint), kCIEnoErr);
	cTestFamily *first = open(6, 2);
	ASSERT_NE(first, nullptr);
	tCIp h = reinterpret_cast<tCIp>(1);
	EXPECT_EQ(CiVFGopen(6, 2, &h), kCIEexclusiveAlready);
	EXPECT_EQ(h, nullptr);
	// Only the refused object is gone; the first board stays open and accounts for the one
	// descriptor counted next.
	EXPECT_EQ(gCalls.destroyed, 1);
	EXPECT_EQ(ZTSimOpenDescriptorCount(), 1);
	bool seen = false;
	for (const std::string &line : gPrinted)
		seen = seen || line.find("CiVFGopen of 6/2 had '") == 0;
	EXPECT_TRUE(seen);
	// Without exclusive write the same board opens beside the first.
	cTestFamily *second = open(6, 1);
	EXPECT_NE(second, nullptr);
}

TEST_F(Factory, ObjectWithoutADescriptorIsDestroyedToo)
{
	// The object tries a node that does not exist: its construction fails before it has a
	// descriptor, so it does not pass the handle check; the factory must still free it.
	gAnswers.indexOffset = 40;
	// Taken before the open, so that anything the failed construction leaves behind shows as a
	// difference.
	const int64_t before = cZTVFG::Outstanding();
	tCIp h = reinterpret_cast<tCIp>(1);
	// Node 0 exists, so the factory gets as far as building the object; that object then tries
	// node 0 + 40 = 40, and its range error is what the caller receives.
	EXPECT_EQ(CiVFGopen(0, 1, &h), kCIErangeErr);
	EXPECT_EQ(h, nullptr);
	EXPECT_EQ(gCalls.destroyed, 1);
	EXPECT_EQ(cZTVFG::Outstanding(), before);
}

TEST_F(Factory, FamilyThatLeavesNoHandleIsNotImplemented)
{
	gAnswers.noHandle = true;
	tCIp h = reinterpret_cast<tCIp>(1);
	EXPECT_EQ(CiVFGopen(0, 1, &h), kCIEnotImplemented);
	EXPECT_EQ(h, nullptr);
	// The object was built all the same, so the factory has to destroy it although it has no
	// handle to return.
	EXPECT_EQ(gCalls.destroyed, 1);
}

class FactoryUnknownType : public cFamilyTest {
protected:
	std::string boardSet() const override
	{
		// Neither type has a class: the table knows 1, 2, 3, 6, 7, 8 and 9 only.
		return "video0 zentrel board=0 type=19 pci=0x4000 config=0x1000 fgbits=0 fg=0 master=1\n"
		       "video1 zentrel board=1 type=0 pci=0x4000 config=0x1000 fgbits=0 fg=0 master=0\n";
	}
};

TEST_F(FactoryUnknownType, BoardTypeWithoutFamilyIsNotImplemented)
{
	tCIU32 type = 0, sw = 0, index = 0;
	char bus[64];
	ASSERT_EQ(CiSysVFGinfo(0, &type, &sw, &index, bus), kCIEnoErr);
	// The information call succeeds for such a board and reports the type as all ones, while the
	// open below refuses it.
	EXPECT_EQ(type, 0xFFFFFFFFu);
	for (tCIU32 node : {0u, 1u}) {
		tCIp h = reinterpret_cast<tCIp>(1);
		EXPECT_EQ(CiVFGopen(node, 1, &h), kCIEnotImplemented);
		EXPECT_EQ(h, nullptr);
	}
}

using HandleCheck = cFamilyTest;

TEST_F(HandleCheck, BadHandlesAreBadTokensAndTheProcessLivesOn)
{
	cTestFamily *board = open(0);
	ASSERT_NE(board, nullptr);
	// These kinds lie between or beyond the ones in use (2, 3, 4 and 7 to 10). The object behind
	// them is real, so the refusal must rest on the kind alone.
	tCIinterface unknownKinds[] = {{0, board}, {5, board}, {6, board}, {11, board}, {99, board}};
	for (tCIinterface &h : unknownKinds) {
		SCOPED_TRACE(h.kind);
		EXPECT_EQ(CiVerifyCIP(&h), kCIEbadToken);
		// A close that accepted this handle would destroy the board still used at the end of the
		// test.
		EXPECT_EQ(CiVFGclose(&h), kCIEbadToken);
		// CiVFGtest answers yes or no, so a bad handle gives 0 and not an error code.
		EXPECT_EQ(CiVFGtest(&h, kCIVTT_Master, 0), 0);
		EXPECT_EQ(CiSetDebug(&h, 3, ZTtestPrint), kCIEbadToken);
	}
	// A known kind whose object is missing.
	tCIinterface empty = {2, nullptr};
	// Kind 2 is the one a real open of node 0 gives, so here only the null object can be the
	// reason.
	EXPECT_EQ(CiVerifyCIP(&empty), kCIEbadToken);
	EXPECT_EQ(CiVerifyCIP(nullptr), kCIEnullArg);
	EXPECT_EQ(CiVFGclose(nullptr), kCIEnullArg);
	EXPECT_EQ(CiVFGtest(nullptr, kCIVTT_Master, 0), 0);
	// None of these installed the callback.
	EXPECT_TRUE(gPrinted.empty());
	// The real handle still works after all that.
	EXPECT_EQ(CiVerifyCIP(handle(board)), kCIEnoErr);
	EXPECT_EQ(CiVFGtest(handle(board), kCIVTT_Master, 0), 1);
}

TEST_F(HandleCheck, ObjectThatLostItsGuardWordIsABadToken)
{
	cTestFamily *board = open(0);
	ASSERT_NE(board, nullptr);
	board->BreakGuard();
	EXPECT_EQ(CiVerifyCIP(handle(board)), kCIEbadToken);
	// The refused close must leave the object alone, since it is mended and checked again below.
	EXPECT_EQ(CiVFGclose(handle(board)), kCIEbadToken);
	EXPECT_EQ(CiVFGtest(handle(board), kCIVTT_Master, 0), 0);
	EXPECT_EQ(CiSetDebug(handle(board), 3, ZTtestPrint), kCIEbadToken);
	// Mended before the test ends, because CiVFGclose refuses the handle as long as the guard word
	// is broken.
	board->MendGuard();
	EXPECT_EQ(CiVerifyCIP(handle(board)), kCIEnoErr);
}

TEST_F(HandleCheck, DispatchReachesTheMostDerivedObject)
{
	gAnswers.clockDetected = 1;
	cTestFamily *board = open(2);
	ASSERT_NE(board, nullptr);
	// The callable sees only the base class; the answer 1 and the counted question show that the
	// call reached the test family's override.
	EXPECT_EQ(ZTdispatch(handle(board), [](cZTVFG &b) { return tCIRC(b.CLclockDetected()); }), 1);
	EXPECT_EQ(gCalls.clockQuestions, 1);
	tCIinterface bad = {5, board};
	EXPECT_EQ(ZTdispatch(&bad, [](cZTVFG &b) { return tCIRC(b.CLclockDetected()); }), kCIEbadToken);
	// Still 1: with a bad handle the callable is not run at all.
	EXPECT_EQ(gCalls.clockQuestions, 1);
}

TEST_F(HandleCheck, SetDebugWithAHandleSetsTheDriverLevel)
{
	cTestFamily *board = open(2);
	ASSERT_NE(board, nullptr);
	EXPECT_EQ(CiSetDebug(handle(board), 3, ZTtestPrint), kCIEnoErr);
	EXPECT_EQ(board->DebugCallback(), &ZTtestPrint);
	ASSERT_EQ(board->SetGSD(0), kCIEnoErr);
	// The mask keeps the low four bits, where level 3 is expected, so other flags of the board
	// cannot disturb the check.
	EXPECT_EQ(board->DynamicStatus().deviceFlags & 0xF, 3u);
}

TEST(SystemEntries, TextsAndClock)
{
	EXPECT_STREQ(CiErrStr(kCIEnotImplemented), "function not available");
	EXPECT_STREQ(CiErrStr(kCIEnoErr), "no error");
	EXPECT_EQ(CiFmtStr(0), nullptr);
	const double t0 = CiGetTOD();
	const double t1 = CiGetTOD();
	EXPECT_GT(t0, 0.0);
	// Two calls in a row may read the same clock value, so equality is allowed.
	EXPECT_GE(t1, t0);
}
