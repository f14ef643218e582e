// The Rowan CoaXPress family: composition, identity, firmware-file check, signal routing.
#include "board/cxp/ZTciLibRwnCXP.h"

#include <cstdio>
#include <iterator>

#include "board/core/ZTciFamilyRegistry.h"
#include "board/cxp/ZTciCXPfieldTables.h"
#include "board/cxp/ZTciCXPfirmwareCheck.h"

namespace
{

const cZTfamilyRegistration sRwnCXP(kCICT_RwnCXP, 9, ZTmakeFamily<cZTVFGRwnCXP>,
                                    ZTkindCast<cZTVFGRwnCXP>);

constexpr tCXPselector kSelectors[] = {
    // The one-link board takes its model name from the identification table.
    {0xB01E, "RWN-PC3-CXP1-E", nullptr},  {0xB02A, "RWN-PC3-CXP2-M", nullptr},
    {0xB02E, "RWN-PC3-CXP2-E", nullptr},  {0xB04A, "RWN-PC3-CXP4-M", nullptr},
    {0xB04E, "RWN-PC3-CXP4-E", nullptr},  {0xB06E, "RWN-PC3-CXP2-T2", nullptr},
    {0xB08E, "RWN-PC3-CXP4-T4", nullptr},
};
constexpr tCXPfirmwareRule kRule{"cZTVFGRwnCXP", "cZTVFGRwnCXP", "Rowan-CXP", kSelectors,
                                 int(std::size(kSelectors)), false};

} // namespace

cZTVFGRwnCXP::cZTVFGRwnCXP(unsigned index, unsigned openFlags)
    : cZTVFG(index, openFlags), cZTVFGDMAQ2(index, openFlags), cZTVFGIO2(index, openFlags),
      cZTVFGCXP1(index, openFlags), cZTVFGGn2(index, openFlags), cZTVFGAAAA(index, openFlags)
{
	Report("cZTVFGRwnCXP::cZTVFGRwnCXP: entry for %d, %d flags (%p)", int(index),
	       int(openFlags), static_cast<void *>(this));
	std::snprintf(mCfgStem, sizeof mCfgStem, "%s", "cfgRwnCXP");
	mHandle = {9, this};
	std::snprintf(mName, sizeof mName, "cZTVFGRwnCXP:%d", int(mStatic.fgNumber));
	CXP1setHls(454, 0xC0000000u); // CON454: DISABLE_PKT_FLUSH_TIMER, DISABLE_PKT_GEN
	FieldInitCXP1();
	// A slave node or a device-less object keeps the construction status.
	char note[] = "-am RwnCXP-";
	MarkFirmwareLoaded(note, CXPgetLinkList());
	FieldInitAAAA();
	ShowOpts();
}

cZTVFGRwnCXP::~cZTVFGRwnCXP()
{
	Report("cZTVFGRwnCXP:~cZTVFGRwnCXP: entry for %d ndx", mIndex);
}

tCIRC cZTVFGRwnCXP::VerifyInstance()
{
	// Each part's own guards, then the board object once: the flash feature's check is the
	// board object's too.
	const bool parts = cZTVFGDMAQ2::VerifyInstance() == kCIEnoErr && cZTVFGCXP1::VerifyInstance() == kCIEnoErr &&
	                   FlashGuardsHold();
	return mLastStatus = parts ? cZTVFG::VerifyInstance() : kCIEbadToken;
}

tCIU32 *cZTVFGRwnCXP::GetActiveRegList()
{
	return sRwnCXP_map().activeReg;
}

const tRegFieldStruct *cZTVFGRwnCXP::GetRegFieldStruct()
{
	return sRwnCXP_map().fieldStruct;
}

int cZTVFGRwnCXP::GetRegFieldCount()
{
	return sRwnCXP_map().fieldCount;
}

tCIRC cZTVFGRwnCXP::AfterCXPinit(tCItypedData *)
{
	return kCIEnoErr;
}

tCIRC cZTVFGRwnCXP::SetSignalEnabled(tPrivateSignalHandle *handle, tCIU8 enable)
{
	// Any refusal of the engine (not a DMA signal, not link 0) is the CoaXPress feature's.
	if (cZTVFGDMAQ2::SetSignalEnabled(handle, enable) == kCIEnoErr)
		return kCIEnoErr;
	return cZTVFGCXP1::SetSignalEnabled(handle, enable);
}

tCIRC cZTVFGRwnCXP::ValidateFirmware(tCItypedData *firmware)
{
	// One revision only: the board's FPGA id is never read.
	return CXPreportFirmware(CXPcheckFirmware(kRule, firmware, mStatic.pciDeviceId, 1));
}
