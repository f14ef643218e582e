// The Hollis CoaXPress family: composition, identity, firmware-file check, signal routing.
#include "board/cxp/ZTciLibHlsCXP.h"

#include <cstdio>
#include <iterator>

#include "board/core/ZTciFamilyRegistry.h"
#include "board/cxp/ZTciCXPfieldTables.h"
#include "board/cxp/ZTciCXPfirmwareCheck.h"

namespace
{

const cZTfamilyRegistration sHlsCXP(kCICT_HlsCXP, 7, ZTmakeFamily<cZTVFGHlsCXP>,
                                    ZTkindCast<cZTVFGHlsCXP>);

constexpr tCXPselector kSelectors[] = {
    {0x7000, "HLS-PC2-CXP4", "HLS-PC2-CXP4, MK II"},
    {0x7002, "HLS-PC2-CXP2", "HLS-PC2-CXP2, Mk II"},
};
constexpr tCXPfirmwareRule kRule{"cZTVFGHlsCXP", "cZTVFGHlsCXP", "Hollis-CXP", kSelectors,
                                 int(std::size(kSelectors)), false};

} // namespace

cZTVFGHlsCXP::cZTVFGHlsCXP(unsigned index, unsigned openFlags)
    : cZTVFG(index, openFlags), cZTVFGDMAQ2(index, openFlags), cZTVFGIO2(index, openFlags),
      cZTVFGCXP1(index, openFlags), cZTVFGGn2(index, openFlags), cZTVFGAAAA(index, openFlags)
{
	Report("cZTVFGHlsCXP::cZTVFGHlsCXP: entry for %d, %d flags (%p)", int(index),
	       int(openFlags), static_cast<void *>(this));
	std::snprintf(mCfgStem, sizeof mCfgStem, "%s", "cfgHlsCXP");
	mHandle = {7, this};
	std::snprintf(mName, sizeof mName, "cZTVFGHlsCXP:%d", int(mStatic.fgNumber));
	CXP1setHls(454, 0xC0000000u); // CON454: DISABLE_PKT_FLUSH_TIMER, DISABLE_PKT_GEN
	FieldInitCXP1();
	// A slave node or a device-less object keeps the construction status.
	char note[] = "-am HlsCXP-";
	MarkFirmwareLoaded(note, CXPgetLinkList());
	erasePollCount = writePollCount = erasedWordWrites = unerasedWordWrites = 0;
	FieldInitAAAA();
	ShowOpts();
}

cZTVFGHlsCXP::~cZTVFGHlsCXP()
{
	Report("cZTVFGHlsCXP:~cZTVFGHlsCXP: entry for %d ndx", mIndex);
}

tCIRC cZTVFGHlsCXP::VerifyInstance()
{
	// Each part's own guards, then the board object once: the flash feature's check is the
	// board object's too.
	const bool parts = cZTVFGDMAQ2::VerifyInstance() == kCIEnoErr && cZTVFGCXP1::VerifyInstance() == kCIEnoErr &&
	                   FlashGuardsHold();
	return mLastStatus = parts ? cZTVFG::VerifyInstance() : kCIEbadToken;
}

tCIU32 *cZTVFGHlsCXP::GetActiveRegList()
{
	return sHlsCXP_map().activeReg;
}

const tRegFieldStruct *cZTVFGHlsCXP::GetRegFieldStruct()
{
	return sHlsCXP_map().fieldStruct;
}

int cZTVFGHlsCXP::GetRegFieldCount()
{
	return sHlsCXP_map().fieldCount;
}

tCIRC cZTVFGHlsCXP::AfterCXPinit(tCItypedData *)
{
	return kCIEnoErr;
}

tCIRC cZTVFGHlsCXP::SetSignalEnabled(tPrivateSignalHandle *handle, tCIU8 enable)
{
	// Any refusal of the engine (not a DMA signal, not link 0) is the CoaXPress feature's.
	if (cZTVFGDMAQ2::SetSignalEnabled(handle, enable) == kCIEnoErr)
		return kCIEnoErr;
	return cZTVFGCXP1::SetSignalEnabled(handle, enable);
}

tCIRC cZTVFGHlsCXP::ValidateFirmware(tCItypedData *firmware)
{
	return CXPreportFirmware(
	    CXPcheckFirmware(kRule, firmware, mStatic.pciDeviceId, PeekFPGAidMaster()));
}
