// The Ulo CoaXPress family cZTVFGUloCXP: the one-link board.
#pragma once

#include "board/cxp/ZTciLibCXP1.h"
#include "board/gen2/ZTciLibAAAA.h"
#include "board/gen2/ZTciLibDMAQ2.h"
#include "board/gen2/ZTciLibIO2.h"

// Handle kind 8.
class cZTVFGUloCXP : public virtual cZTVFGDMAQ2,
                     public virtual cZTVFGIO2,
                     public virtual cZTVFGCXP1,
                     public virtual cZTVFGAAAA
{
public:
	cZTVFGUloCXP(unsigned index, unsigned openFlags);
	~cZTVFGUloCXP() override;

	// Returns kCIEbadToken if any part's check fails; the board object is checked only after they
	// pass.
	tCIRC VerifyInstance() override;
	tCIU32 *GetActiveRegList() override;
	tCIRC AfterCXPinit(tCItypedData *cameraData) override;
	tCIRC SetSignalEnabled(tPrivateSignalHandle *handle, tCIU8 enable) override;
	// Passes the master's FPGA id as the revision, so the outcome can depend on the board's
	// revision.
	tCIRC ValidateFirmware(tCItypedData *firmware) override;
	const tRegFieldStruct *GetRegFieldStruct() override;
	int GetRegFieldCount() override;
};
