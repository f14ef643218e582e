// Test families for the open factory: board objects of every handle kind over the simulator.
#include "ZTtestFamily.h"

#include <cstdio>

#include "board/iface/ZTciLibIfacePriv.h"

// Registers a simulated-board class for each handle kind with the open factory, so that a test can
// steer and observe what the library asks of a board. A test sets gAnswers, opens a board through
// cFamilyTest and then reads gCalls and gPushed. These globals are shared by all boards of a test,
// and SetUp resets them before it registers the families. Answers read by the constructor, such as
// noHandle, must be set before open().
tTestAnswers gAnswers;
tTestCalls gCalls;
std::vector<std::string> gPushed;

namespace {

struct tKindOfFamily {
	unsigned family;
	unsigned kind;
};
// TearDown clears by this table what registerAll and the board constructor registered, so a pair
// added there must be added here too.
constexpr tKindOfFamily kKinds[] = {{1, 2}, {2, 3}, {3, 4}, {6, 7}, {7, 10}, {8, 8}, {9, 9}};

template <unsigned tKind>
class cKindFamily : public cTestFamily {
public:
	// cZTVFG is a virtual base, so this initializer builds it and the cZTVFG(0, 0) in cTestFamily
	// is ignored. A negative offset works through unsigned wraparound: index 2 with offset -1
	// opens 1.
	cKindFamily(unsigned index, unsigned flags)
		: cZTVFG(index + unsigned(gAnswers.indexOffset), flags), cTestFamily(tKind)
	{
		// The handle names the most-derived object, as a family constructor leaves it.
		if (!gAnswers.noHandle)
			mHandle = {tKind, this};
	}
};

template <unsigned tKind>
void registerKind(unsigned family)
{
	ZTsetFamilyMaker(family, ZTmakeFamily<cKindFamily<tKind>>);
	cZTVFG::SetKindCast(tKind, ZTkindCast<cKindFamily<tKind>>);
}

void registerAll()
{
	registerKind<2>(1);
	registerKind<3>(2);
	registerKind<4>(3);
	registerKind<7>(6);
	registerKind<10>(7);
	registerKind<8>(8);
	registerKind<9>(9);
}

int capturePush(unsigned, unsigned, const char *, const char *text)
{
	gPushed.emplace_back(text);
	return 0;
}

int nakedIO(cZTVFG *, int value)
{
	gCalls.nakedIO.push_back(value);
	const int previous = gCalls.nakedFlag;
	gCalls.nakedFlag = value;
	return previous;
}

} // namespace

cTestFamily::cTestFamily(unsigned kind) : cZTVFG(0, 0)
{
	mHandle = {};
	if (kind >= 7 && kind <= 9)
		SetNakedIO(kind, nakedIO);
	std::snprintf(mName, sizeof mName, "cTestFamily:%u", mStatic.fgNumber);
}

cTestFamily::~cTestFamily()
{
	++gCalls.destroyed;
}

int cTestFamily::CLclockDetected()
{
	++gCalls.clockQuestions;
	return gAnswers.clockDetected;
}

tCIRC cTestFamily::CXPmapCameraLinks(tCIU32 count, tCXPlinkRecord *records)
{
	++gCalls.mapQuestions;
	gCalls.mapLinkCount = count;
	// Never writes past the caller's count: three links with a count of 2 fill two records.
	// Records beyond the configured links stay as they were.
	for (size_t k = 0; k < gAnswers.links.size() && k < count; ++k)
		records[k] = gAnswers.links[k];
	return gAnswers.mapResult;
}

tCIU8 cTestFamily::CXPisPowerUp(tCIU32 link)
{
	gCalls.linkQuestions.push_back("powerUp " + std::to_string(link) + " naked " + std::to_string(gCalls.nakedFlag));
	return gAnswers.powerUp;
}

tCIU8 cTestFamily::CXPisLinkAlive(tCIU32 link)
{
	gCalls.linkQuestions.push_back("alive " + std::to_string(link) + " naked " + std::to_string(gCalls.nakedFlag));
	return gAnswers.linkAlive;
}

tCIRC cTestFamily::DoGetCamInfo(tCItypedData *camera)
{
	++gCalls.camInfoCalls;
	if (gAnswers.camInfo)
		gAnswers.camInfo(*this, camera);
	return kCIEnoErr;
}

tCIRC cTestFamily::GetDESCfromMaster(int slot, tCItypedData **list)
{
	++gCalls.masterReads;
	if (gAnswers.bumpStore)
		TDPtoDriver(nullptr, 9, 0);
	return cZTVFG::GetDESCfromMaster(slot, list);
}

bool ZTpushedContains(const std::string &text)
{
	for (const std::string &line : gPushed)
		if (line.find(text) != std::string::npos)
			return true;
	return false;
}

void cFamilyTest::SetUp()
{
	cZTsimTest::SetUp();
	gAnswers = tTestAnswers{};
	gCalls = tTestCalls{};
	gPushed.clear();
	gPrinted.clear();
	ZTsetLogPush(capturePush);
	if (withFamilies()) {
		registerAll();
	} else {
		// The families the library builds register themselves: take them out as well.
		for (const tKindOfFamily &k : kKinds)
			ZTsetFamilyMaker(k.family, nullptr);
	}
}

void cFamilyTest::TearDown()
{
	for (tCIp h : opened_)
		CiVFGclose(h);
	opened_.clear();
	for (const tKindOfFamily &k : kKinds) {
		ZTsetFamilyMaker(k.family, nullptr);
		cZTVFG::SetKindCast(k.kind, nullptr);
		cZTVFG::SetNakedIO(k.kind, nullptr);
	}
	// Restoring comes after the loop, which would otherwise clear the restored registrations
	// again.
	ZTrestoreFamilyRegistrations();
	CiSetDebug(nullptr, tCIU32(-1), nullptr);
	ZTsetLogPush(nullptr);
	cZTsimTest::TearDown();
}

cTestFamily *cFamilyTest::open(unsigned deviceIndex, unsigned flags)
{
	tCIp h = nullptr;
	if (CiVFGopen(deviceIndex, flags, &h) != kCIEnoErr || !h)
		return nullptr;
	// Recorded before the cast, so TearDown closes the board even when the cast gives nullptr.
	// Only dynamic_cast can go down from a virtual base.
	opened_.push_back(h);
	return dynamic_cast<cTestFamily *>(cZTVFG::FromHandle(h));
}

tCIerrorCode cFamilyTest::close(cTestFamily *board)
{
	tCIp h = board->GetCIP();
	// Forgotten before the close, so that TearDown does not close the handle a second time.
	std::erase(opened_, h);
	return CiVFGclose(h);
}
