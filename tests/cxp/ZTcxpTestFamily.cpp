// The CoaXPress test family and its fixture.
#include "ZTcxpTestFamily.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <new>
#include <thread>

#include "ZTci.h"

namespace
{

// Kind 7, like any kind other than 8 and 9, gets the Hollis map.
const tZTcxpRegisterMap &mapOfKind(unsigned kind)
{
	switch (kind) {
	case 8:
		return sUloCXP_map();
	case 9:
		return sRwnCXP_map();
	default:
		return sHlsCXP_map();
	}
}

// A maker receives only index and flags, so the kind is fixed as a template argument, one function
// per kind. It gives nullptr when memory runs out.
template <unsigned tKind> cZTVFG *makeTestCXP(unsigned index, unsigned openFlags)
{
	return new (std::nothrow) cZTtestCXP(tKind, index, openFlags);
}

// Family codes and kinds of the three CoaXPress families.
struct tFamilyKind {
	unsigned family, kind;
	tZTfamilyMaker make;
};
const tFamilyKind kFamilies[3] = {
    {kCICT_HlsCXP, 7, makeTestCXP<7>},
    {kCICT_UloCXP, 8, makeTestCXP<8>},
    {kCICT_RwnCXP, 9, makeTestCXP<9>},
};

// The log callback has no context argument, so this points at the running test's pushes_, and is
// null between tests.
std::vector<tPushed> *gPushes = nullptr;

int capture(unsigned type, unsigned source, const char *title, const char *text)
{
	if (gPushes)
		gPushes->push_back({type, source, title ? title : "", text ? text : ""});
	return 0;
}

} // namespace

// cZTVFG is a virtual base, so it is built from the arguments given here, not from those
// cZTVFGCXP1 passes on.
cZTtestCXP::cZTtestCXP(unsigned kind, unsigned index, unsigned openFlags)
    : cZTVFG(index, openFlags), cZTVFGCXP1(index, openFlags), map(&mapOfKind(kind))
{
	// As a family constructor leaves the object: handle, name, packet control, fields.
	mHandle = {kind, this};
	std::snprintf(mName, sizeof mName, "cZTtestCXP:%u", kind);
	CXP1setHls(454, 0xC0000000u);
	FieldInitCXP1();
}

cZTtestCXP::~cZTtestCXP() = default;

tCIRC cZTtestCXP::VerifyInstance()
{
	if (tCIRC rc = cZTVFGCXP1::VerifyInstance())
		return rc;
	return cZTVFG::VerifyInstance();
}

tCIRC cZTtestCXP::CamFileInquire(tCItypedData *list, tCIU32 query, tCIU32 *value, tCIU8 verbose)
{
	return standIns.camFileInquire ? standIns.camFileInquire(list, query, value, verbose)
	                               : kCIEnotSupported;
}

tCIRC cZTtestCXP::SetSignalEnabled(tPrivateSignalHandle *handle, tCIU8 enable)
{
	if (standIns.dmaSignalEnabled && standIns.dmaSignalEnabled(handle, enable) == kCIEnoErr)
		return kCIEnoErr;
	return cZTVFGCXP1::SetSignalEnabled(handle, enable);
}

// Returns a reference, so a test can break the word and put it back; 3 and anything above give the
// core's tail guard.
uint32_t &cZTtestCXP::guard(int which)
{
	switch (which) {
	case 0:
		return cxp1HeadGuard;
	case 1:
		return cxp1TailGuard;
	case 2:
		return mHeadGuard;
	default:
		return mTailGuard;
	}
}

void cZTcxpTest::SetUp()
{
	cZTsimTest::SetUp();
	gPushes = &pushes_;
	ZTsetLogPush(capture);
	for (int k = 0; k < 3; ++k) {
		// The maker replaced here is kept for TearDown(), which must hand it back or later tests
		// would open test boards.
		saved_[k] = ZTsetFamilyMaker(kFamilies[k].family, kFamilies[k].make);
		cZTVFG::SetKindCast(kFamilies[k].kind, ZTkindCast<cZTtestCXP>);
	}
}

void cZTcxpTest::TearDown()
{
	// Boards are closed first, while the test family is still registered and their diagnostics can
	// still be captured.
	for (tCIp h : opened_)
		CiVFGclose(h);
	opened_.clear();
	// The families' own makers and kind casts come back.
	for (int k = 0; k < 3; ++k)
		ZTsetFamilyMaker(kFamilies[k].family, saved_[k]);
	ZTrestoreFamilyRegistrations();
	CiSetDebug(nullptr, tCIU32(-1), nullptr);
	// The callback is taken out before gPushes is cleared, and both before the base teardown, so
	// nothing is added to pushes_ from there on.
	ZTsetLogPush(nullptr);
	gPushes = nullptr;
	cZTsimTest::TearDown();
}

cZTtestCXP *cZTcxpTest::open(unsigned node, unsigned flags)
{
	tCIp h = nullptr;
	if (CiVFGopen(node, flags, &h) != kCIEnoErr || !h)
		return nullptr;
	// Recorded before the cast, so a handle whose object is no cZTtestCXP gives nullptr but is
	// still closed by TearDown().
	opened_.push_back(h);
	return dynamic_cast<cZTtestCXP *>(cZTVFG::FromHandle(h));
}

void cZTcxpTest::close(cZTtestCXP *board)
{
	tCIp h = board->GetCIP();
	// Forgotten here so that TearDown() does not close the handle a second time. The board pointer
	// must not be used afterwards.
	std::erase(opened_, h);
	CiVFGclose(h);
}

std::vector<tPushed> cZTcxpTest::pushed(const std::string &text) const
{
	std::vector<tPushed> out;
	for (const tPushed &p : pushes_)
		if (p.text == text)
			out.push_back(p);
	return out;
}

bool cZTcxpTest::aTakeWaits()
{
	// Uses the steady clock, since a virtual clock need not advance while a taker is blocked.
	const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while (std::chrono::steady_clock::now() < until) {
		// A lock request still marked EINPROGRESS has not been answered yet, which shows the taker
		// is waiting. The log is read afresh every 200 microseconds until one appears.
		for (const tZTsimRequestEntry &e : ZTsimRequestsOf(ZT_CHANNEL_LOCK))
			if (e.error == EINPROGRESS)
				return true;
		std::this_thread::sleep_for(std::chrono::microseconds(200));
	}
	return false;
}
