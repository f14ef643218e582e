// The Rowan CoaXPress family cZTVFGRwnCXP: one-, two- and four-link boards, CoaXPress 2.0.
#pragma once

#include "board/cxp/ZTciLibCXP1.h"
#include "board/gen2/ZTciLibAAAA.h"
#include "board/gen2/ZTciLibDMAQ2.h"
#include "board/gen2/ZTciLibIO2.h"

// Handle kind 9.
class cZTVFGRwnCXP : public virtual cZTVFGDMAQ2,
                     public virtual cZTVFGIO2,
                     public virtual cZTVFGCXP1,
                     public virtual cZTVFGAAAA
{
public:
	cZTVFGRwnCXP(unsigned index, unsigned openFlags);
	~cZTVFGRwnCXP() override;

	tCIRC VerifyInstance() override;
	tCIU32 *GetActiveRegList() override;
	// Ignores the camera data and reports success.
	tCIRC AfterCXPinit(tCItypedData *cameraData) override;
	// cZTVFGDMAQ2 is asked first; if it refuses, cZTVFGCXP1 decides and its status is returned.
	tCIRC SetSignalEnabled(tPrivateSignalHandle *handle, tCIU8 enable) override;
	// Compares the file with the board's PCI device id, passing a fixed revision of 1.
	tCIRC ValidateFirmware(tCItypedData *firmware) override;
	const tRegFieldStruct *GetRegFieldStruct() override;
	int GetRegFieldCount() override;
};
