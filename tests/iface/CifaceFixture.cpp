// Fixture of the C-interface tests.
#include "CifaceFixture.h"

#include "board/core/ZTciFamilyRegistry.h"

namespace
{

// Supplies two boards on node 0, one with intact guard words and one with them broken, and fixed
// answers for field and register queries. SetUp breaks the second guard after construction.
// TearDown mends it before either object is destroyed.
const tRegFieldStruct kFields[] = {
    {0, 5, 32, 0, "CON5"},
    {1, 5, 8, 4, "TEST_FIELD"},
    {-1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr},
};
tCIU32 kActive[] = {5, 0xFFFFFFFFu};

// Returns the previous flag so that a caller can restore it, and counts a switch even when the
// value stays the same.
int nakedIO(cZTVFG *board, int flag)
{
	auto *b = static_cast<cIfaceBoard *>(board);
	int before = b->mNakedIO;
	b->mNakedIO = flag;
	b->mNakedSwitches++;
	return before;
}

} // namespace

cIfaceBoard::cIfaceBoard(unsigned index, unsigned kind) : cZTVFGtool(index, 1)
{
	if (kind != 1) {
		mHandle = {kind, this};
		cZTVFG::SetKindCast(kind, ZTkindCast<cIfaceBoard>);
		cZTVFG::SetNakedIO(kind, nakedIO);
	}
}

cIfaceBoard::~cIfaceBoard()
{
	if (mHandle.kind != 1)
		cZTVFG::SetNakedIO(unsigned(mHandle.kind), nullptr);
}

const tRegFieldStruct *cIfaceBoard::GetRegFieldStruct()
{
	return kFields;
}
tCIU32 *cIfaceBoard::GetActiveRegList()
{
	return kActive;
}

tCIRC cIfaceBoard::CXPreadReg(tCIU32, tCIU32, tCIU32 *)
{
	mNakedSeenByRead = mNakedIO;
	return mReadAnswer;
}

void CifaceTest::SetUp()
{
	cZTsimTest::SetUp();
	// The test family's fields are its own, not those of the board's first-generation model.
	ASSERT_EQ(ZTSimUsePlainRegisters(0, 1), 0);
	good = std::make_unique<cIfaceBoard>(0);
	ASSERT_EQ(good->VFGcirc(), kCIEnoErr);
	broken = std::make_unique<cIfaceBoard>(0);
	broken->BreakGuard();
	h = good->GetCIP();
	hBroken = broken->GetCIP();
}

void CifaceTest::TearDown()
{
	// The guard is toggled by xor, so one break needs exactly one mend; broken is null if SetUp
	// stopped early.
	if (broken)
		broken->MendGuard();
	good.reset();
	broken.reset();
	cZTsimTest::TearDown();
}
