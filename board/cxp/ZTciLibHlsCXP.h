// The Hollis CoaXPress family cZTVFGHlsCXP: four- and two-link boards.
#pragma once

#include <cstdint>

#include "board/cxp/ZTciLibCXP1.h"
#include "board/gen2/ZTciLibAAAA.h"
#include "board/gen2/ZTciLibDMAQ2.h"
#include "board/gen2/ZTciLibIO2.h"

// Handle kind 7. Built with index 0xFFFFFFFF and open flags 0 it opens no device (the file
// tools' parser object and the CRC entry).
class cZTVFGHlsCXP : public virtual cZTVFGDMAQ2,
                     public virtual cZTVFGIO2,
                     public virtual cZTVFGCXP1,
                     public virtual cZTVFGAAAA
{
public:
	cZTVFGHlsCXP(unsigned index, unsigned openFlags);
	~cZTVFGHlsCXP() override;

	tCIRC VerifyInstance() override;
	tCIU32 *GetActiveRegList() override;
	tCIRC AfterCXPinit(tCItypedData *cameraData) override;
	tCIRC SetSignalEnabled(tPrivateSignalHandle *handle, tCIU8 enable) override;
	tCIRC ValidateFirmware(tCItypedData *firmware) override;
	const tRegFieldStruct *GetRegFieldStruct() override;
	int GetRegFieldCount() override;

protected:
	// Statistics of the last first-revision flash operation.
	uint32_t erasePollCount = 0;
	uint32_t writePollCount = 0;
	uint32_t erasedWordWrites = 0;
	uint32_t unerasedWordWrites = 0;
};
