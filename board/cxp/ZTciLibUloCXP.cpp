// The Ulo CoaXPress family: composition, identity, firmware-file check, signal routing.
#include "board/cxp/ZTciLibUloCXP.h"

#include <cstdio>
#include <iterator>

#include "board/core/ZTciFamilyRegistry.h"
#include "board/cxp/ZTciCXPfieldTables.h"
#include "board/cxp/ZTciCXPfirmwareCheck.h"

namespace
{

const cZTfamilyRegistration sUloCXP(kCICT_UloCXP, 8, ZTmakeFamily<cZTVFGUloCXP>,
                                    ZTkindCast<cZTVFGUloCXP>);

constexpr tCXPselector kSelectors[] = {
    {0xA001, "ULO-PC2-CXP1", "ULO-PC2-CXP1, Mk II"},
};
// The missing-keyword messages carry the short class name; the unknown id is decimal.
constexpr tCXPfirmwareRule kRule{"cZTVFGUloCXP", "cZTVFGUlo", "Ulo-CXP", kSelectors,
                                 int(std::size(kSelectors)), true};

} // namespace

cZTVFGUloCXP::cZTVFGUloCXP(unsigned index, unsigned openFlags)
    : cZTVFG(index, openFlags), cZTVFGDMAQ2(index, openFlags), cZTVFGIO2(index, openFlags),
      cZTVFGCXP1(index, openFlags), cZTVFGGn2(index, openFlags), cZTVFGAAAA(index, openFlags)
{
	Report("cZTVFGUloCXP::cZTVFGUloCXP: entry for %d, %d flags (%p)", int(index),
	       int(openFlags), static_cast<void *>(this));
	std::snprintf(mCfgStem, sizeof mCfgStem, "%s", "cfgUloCXP");
	mHandle = {8, this};
	std::snprintf(mName, sizeof mName, "cZTVFGUloCXP:%d", int(mStatic.fgNumber));
	CXP1setHls(454, 0xC0000000u); // CON454: DISABLE_PKT_FLUSH_TIMER, DISABLE_PKT_GEN
	FieldInitCXP1();
	FieldInitAAAA();
	// A slave node or a device-less object keeps the construction status.
	char note[] = "-am Ulo-";
	MarkFirmwareLoaded(note, CXPgetLinkList());
	ShowOpts();
}

cZTVFGUloCXP::~cZTVFGUloCXP()
{
	Report("cZTVFGUloCXP::~cZTVFGUloCXP: entry for %d ndx", mIndex);
}

tCIRC cZTVFGUloCXP::VerifyInstance()
{
	// Each part's own guards, then the board object once: the flash feature's check is the
	// board object's too.
	const bool parts = cZTVFGDMAQ2::VerifyInstance() == kCIEnoErr && cZTVFGCXP1::VerifyInstance() == kCIEnoErr &&
	                   FlashGuardsHold();
	return mLastStatus = parts ? cZTVFG::VerifyInstance() : kCIEbadToken;
}

tCIU32 *cZTVFGUloCXP::GetActiveRegList()
{
	return sUloCXP_map().activeReg;
}

const tRegFieldStruct *cZTVFGUloCXP::GetRegFieldStruct()
{
	return sUloCXP_map().fieldStruct;
}

int cZTVFGUloCXP::GetRegFieldCount()
{
	return sUloCXP_map().fieldCount;
}

tCIRC cZTVFGUloCXP::AfterCXPinit(tCItypedData *)
{
	return kCIEnoErr;
}

tCIRC cZTVFGUloCXP::SetSignalEnabled(tPrivateSignalHandle *handle, tCIU8 enable)
{
	// Any refusal of the engine (not a DMA signal, not link 0) is the CoaXPress feature's.
	if (cZTVFGDMAQ2::SetSignalEnabled(handle, enable) == kCIEnoErr)
		return kCIEnoErr;
	return cZTVFGCXP1::SetSignalEnabled(handle, enable);
}

tCIRC cZTVFGUloCXP::ValidateFirmware(tCItypedData *firmware)
{
	return CXPreportFirmware(
	    CXPcheckFirmware(kRule, firmware, mStatic.pciDeviceId, PeekFPGAidMaster()));
}
