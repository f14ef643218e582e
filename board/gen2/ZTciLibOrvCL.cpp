// The Orvik Camera Link family: composition, identity, firmware-file check, signal routing.
#include "board/gen2/ZTciLibOrvCL.h"

#include <cstdio>
#include <cstring>

#include "board/core/ZTciFamilyRegistry.h"

namespace
{

const cZTfamilyRegistration sOrvCL(kCICT_OrvCL, 10, ZTmakeFamily<cZTVFGOrvCL>,
                                   ZTkindCast<cZTVFGOrvCL>);

constexpr char kProduct[] = "Orvik-CL";

// The firmware selector of each board model: first revision, second revision (nullptr:
// that model has no second revision).
struct tSelector {
	tCIU32 pciDeviceId;
	const char *markI;
	const char *markII;
};
constexpr tSelector kSelectors[] = {
    {0x801B, "ORV-PC2-CL-1xB", nullptr}, {0x801E, "ORV-PC2-CL-1xE", "ORV-PC2-CL-1xE, Mk II"},
    {0x802B, "ORV-PC2-CL-2xB", nullptr}, {0x802E, "ORV-PC2-CL-2xE", "ORV-PC2-CL-2xE, Mk II"},
    {0x804B, "ORV-PC2-CL-4xB", nullptr},
};

const char *headerText(tCItypedData *header, const char *name)
{
	const tCItdpEntry *item = cZTVFG::FindInTDP(header, name);
	return item && item->type == kCItdpStrz ? static_cast<const char *>(item->value) : nullptr;
}

} // namespace

cZTVFGOrvCL::cZTVFGOrvCL(unsigned index, unsigned openFlags)
    : cZTVFG(index, openFlags), cZTVFGDMAQ2(index, openFlags), cZTVFGIO2(index, openFlags),
      cZTVFGCL2(index, openFlags), cZTVFGGn2(index, openFlags), cZTVFGAAAA(index, openFlags)
{
	Report("cZTVFGOrvCL::cZTVFGOrvCL: entry for %d, %d flags (%p)", int(index), int(openFlags),
	       static_cast<void *>(this));
	mGuardA = kGuardA;
	mGuardB = kGuardB;
	std::snprintf(mCfgStem, sizeof mCfgStem, "%s", "cfgOrvCL");
	mHandle = {10, this};
	// The driver may read the scratch block: it carries zeros, never stack contents.
	tCIU32 scratch[4] = {};
	char note[] = "-am OrvCL-";
	MarkFirmwareLoaded(note, scratch);
	std::snprintf(mName, sizeof mName, "cZTVFGOrvCL:%d", int(mStatic.fgNumber));
	FieldInitAAAA();
	ShowOpts();
}

cZTVFGOrvCL::~cZTVFGOrvCL()
{
	Report("cZTVFGOrvCL:~cZTVFGOrvCL: entry for %d ndx", mIndex);
	// Closed while the whole object stands: the engine's interrupt masks and the family's
	// field table are gone by the time the serial feature's own destructor runs.
	CLterm();
	mGuardA = mGuardB = 0;
}

tCIRC cZTVFGOrvCL::VerifyInstance()
{
	if (mGuardA != kGuardA || mGuardB != kGuardB)
		return kCIEbadToken;
	// Each part's own guards, then the board object once: the second generation's check and the
	// flash feature's are the board object's too.
	const bool parts = cZTVFGDMAQ2::VerifyInstance() == kCIEnoErr && cZTVFGCL2::VerifyInstance() == kCIEnoErr &&
	                   FlashGuardsHold();
	return mLastStatus = parts ? cZTVFG::VerifyInstance() : kCIEbadToken;
}

tCIU32 *cZTVFGOrvCL::GetActiveRegList()
{
	return ActiveRegisters();
}

const tRegFieldStruct *cZTVFGOrvCL::GetRegFieldStruct()
{
	return FieldTable();
}

int cZTVFGOrvCL::GetRegFieldCount()
{
	return kFieldCount;
}

tCIRC cZTVFGOrvCL::GetDiag(tCIdiagStruct *diag)
{
	if (!diag)
		return kCIEnullArg;
	// This family reports no Camera Link diagnostics.
	diag->allBits = 0;
	return kCIEnoErr;
}

tCIRC cZTVFGOrvCL::ValidateFirmware(tCItypedData *header)
{
	const tCIU32 revision = PeekFPGAidMaster();
	if (revision == 0) {
		Error("cZTVFGOrvCL::ValidateFirmware(ERR:): failed to determine board revision");
		return kCIEfailureErr;
	}
	const bool markII = revision > 1;
	const char *product = headerText(header, ";Product:");
	if (!product) {
		Error("cZTVFGOrvCL::ValidateFirmware(ERR:): failed to get Product");
		return kCIEparseErr;
	}
	if (StrIcmp(product, kProduct) != 0) {
		Error("cZTVFGOrvCL::ValidateFirmware(ERR:): '%s' is incorrect Product", product);
		return kCIEbadFileFormat;
	}
	const char *selector = headerText(header, ";Selector:");
	if (!selector) {
		Error("cZTVFGOrvCL::ValidateFirmware(ERR:): failed to get Selector");
		return kCIEparseErr;
	}
	const tCIU32 id = mStatic.pciDeviceId;
	const tSelector *model = nullptr;
	for (const tSelector &s : kSelectors)
		if (s.pciDeviceId == id)
			model = &s;
	const char *expected = model ? (markII ? model->markII : model->markI) : nullptr;
	if (!expected) {
		if (model)
			Error("cZTVFGOrvCL::ValidateFirmware(ERR:): %d devID invalid for Mark II",
			      int(id));
		else
			Error("cZTVFGOrvCL::ValidateFirmware(ERR:): %d unkown devID", int(id));
		return kCIEnotSupported;
	}
	if (StrIcmp(selector, expected) != 0) {
		Error("cZTVFGOrvCL::ValidateFirmware(ERR:): '%s' is not '%s' Selector", selector,
		      expected);
		return kCIEbadFileFormat;
	}
	Report("cZTVFGOrvCL::ValidateFirmware: we validate");
	return kCIEnoErr;
}

tCIRC cZTVFGOrvCL::SetSignalEnabled(tPrivateSignalHandle *handle, tCIU8 enable)
{
	// A signal the engine does not know may be the serial port's; a refused register
	// write of a known one is its own answer.
	const tCIRC rc = cZTVFGDMAQ2::SetSignalEnabled(handle, enable);
	if (rc != kCIEnotSupported)
		return rc;
	return cZTVFGCL2::SetSignalEnabled(handle, enable);
}
