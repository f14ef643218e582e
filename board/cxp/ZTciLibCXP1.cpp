// The CoaXPress feature object: construction, instance check, naked I/O, links and cached lists.
#include "board/cxp/ZTciLibCXP1.h"

#include <cstdio>

#include <unistd.h>

const char *const cZTVFGCXP1::sCXP1fields[kCXP1fields + 1] = {
    "PFG_RESET",        "NUM_LINKS_NEEDED",  "CXP_OUT_TABLE_EVEN", "CXP_OUT_TABLE_ODD",
    "CXP_OUT_TABLE_EN", "CXP_OUT_TABLE_LPC", "LINK_0_ORDER",       "LINK_1_ORDER",
    "LINK_2_ORDER",     "LINK_3_ORDER",      "ENINT_CXP",          nullptr,
};

namespace
{

// The C interface's naked-I/O wrap reaches the feature through the object's cZTVFG part; an
// object of these kinds without the feature has no flag to set.
int nakedIOswitch(cZTVFG *board, int value)
{
	auto *feature = dynamic_cast<cZTVFGCXP1 *>(board);
	return feature ? feature->CXPsetNakedIO(value) : 0;
}

struct tNakedIOregistration {
	tNakedIOregistration()
	{
		for (unsigned kind : {7u, 8u, 9u}) // Hollis, Ulo, Rowan
			cZTVFG::SetNakedIO(kind, nakedIOswitch);
	}
};
const tNakedIOregistration sNakedIO;

} // namespace

cZTVFGCXP1::cZTVFGCXP1(unsigned index, unsigned openFlags) : cZTVFG(index, openFlags)
{
	CXPlog("cZTVFGCXP1::cZTVFGCXP1: entry for %d ndx (%p) (retry %d)", int(index),
	       static_cast<void *>(this), IntOption(kZTioCXPretry));
	// Every other member starts at its construction value through its initialiser.
	cxp1HeadGuard = kHeadGuardCXP1;
	cxp1TailGuard = kTailGuardCXP1;
	openerPid = int32_t(getpid());
	SetIntOption(kZTioCXP, 1, mLastKey);
	SetIntOption(kZTioGen2, 1, mLastKey);
}

cZTVFGCXP1::~cZTVFGCXP1()
{
	CXPlog("cZTVFGCXP1::~cZTVFGCXP1: entry for %d", mIndex);
	DropCfgCamData();
	cxp1HeadGuard = cxp1TailGuard = 0;
}

int cZTVFGCXP1::CXPsetNakedIO(int value)
{
	const int previous = nakedIO;
	nakedIO = value;
	return previous;
}

void cZTVFGCXP1::CXP1setHls(tCIU32 reg, tCIU32 mask)
{
	pktCtlReg = reg;
	pktCtlMask = mask;
}

tCIRC cZTVFGCXP1::CXPgetCfgCamData(tCItypedData **cfg, tCItypedData **cam)
{
	auto handOut = [&](tCItypedData *c, tCItypedData *k) {
		if (cfg)
			*cfg = c;
		if (cam)
			*cam = k;
	};
	if (cfgList && camList) {
		handOut(cfgList, camList);
		return kCIEnoErr;
	}
	// The core's lists go with its next fetch, which any later inquiry (another process's
	// store seen by CXPgetLink) may make: the feature keeps copies of its own. A copy already
	// held stays, as a caller may still be reading it.
	tCItypedData *coreCfg = nullptr, *coreCam = nullptr;
	mLastStatus = VFGinquire2(nullptr, &coreCfg, nullptr, &coreCam, nullptr, nullptr, nullptr,
	                          nullptr, nullptr, nullptr);
	if (mLastStatus == kCIEnoErr && !cfgList)
		mLastStatus = CopyTDP(coreCfg, &cfgList);
	if (mLastStatus == kCIEnoErr && !camList)
		mLastStatus = CopyTDP(coreCam, &camList);
	if (mLastStatus != kCIEnoErr) {
		CXPerror("cZTVFGCXP1::CXPgetCfgCamData(ERR:): VFGinquire2 gave '%s'",
		         ErrStr(mLastStatus));
		handOut(nullptr, nullptr);
		return mLastStatus;
	}
	handOut(cfgList, camList);
	return mLastStatus;
}

void cZTVFGCXP1::DropCfgCamData()
{
	FreeTDP(cfgList);
	FreeTDP(camList);
	cfgList = camList = nullptr;
}

int cZTVFGCXP1::ListNumber(tCItypedData *list, const char *key, int32_t *value, const char **text)
{
	const tCItdpEntry *item = list ? FindInTDP(list, key) : nullptr;
	if (!item)
		return 0;
	if (item->type == kCItdpU32 && item->value) {
		*value = int32_t(*static_cast<const tCIU32 *>(item->value));
		return 1;
	}
	*text =
	    item->type == kCItdpStrz && item->value ? static_cast<const char *>(item->value) : "";
	int number = 0;
	if (std::sscanf(*text, "%d", &number) != 1)
		return -1;
	*value = number;
	return 1;
}

void cZTVFGCXP1::FieldInitCXP1()
{
	for (int k = 0; k < kCXP1fields; ++k) {
		fieldIndex[k] = FieldNdxFromStr(sCXP1fields[k]);
		if (fieldIndex[k] < 0)
			CXPerror("cZTVFGCXP1::FieldInitCXP1(ERR:): cannot find '%s'",
			         sCXP1fields[k]);
	}
	ResolveLinkFields();
	CXPlog("cZTVFGCXP1::FieldInitCXP1: done");
}

bool cZTVFGCXP1::LinkArgumentOK(const char *signature, tCIU32 link) const
{
	if (link < tCIU32(kHostLinks) || link == kCiCXPuseMasterLink)
		return true;
	CXPerror("%s(ERR:): BAD link %d", signature, int(link));
	return false;
}

tCIRC cZTVFGCXP1::UseLink(const char *signature, tCIU32 link, tCIU32 *hostLink)
{
	if (!LinkArgumentOK(signature, link))
		return kCIErangeErr;
	const tCIU32 mapped = CXPgetMasterLink(link);
	if (mapped >= tCIU32(kHostLinks)) {
		CXPerror("%s(ERR:): BAD link %d", signature, int(mapped));
		return kCIErangeErr;
	}
	*hostLink = mapped;
	return kCIEnoErr;
}

tCIRC cZTVFGCXP1::UseWritableLink(const char *signature, tCIU32 link, tCIU32 *hostLink)
{
	// Refused before the mapping, whose discovery would reach the links.
	if (!LinkArgumentOK(signature, link))
		return kCIErangeErr;
	if (!WriteAccess())
		return kCIEnoWrPermission;
	return UseLink(signature, link, hostLink);
}

bool cZTVFGCXP1::OwnHostLink(tCIU32 *link) const
{
	const tCIU32 vfg = StaticStatus().fgNumber;
	if (vfg >= tCIU32(kHostLinks))
		return false;
	*link = vfg;
	return true;
}
