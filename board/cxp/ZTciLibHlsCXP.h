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

	// By the master's FPGA id: 0 kCIEfailureErr, 1 the parallel flash of the first revision,
	// 2 or more the serial flash of cZTVFGAAAA. On the first revision ReadFirmware's start is
	// a 16-bit word address.
	tCIRC FlashMemRead(tCIU32 address, tCIU32 *value) override;
	tCIRC LoadFirmware(char *path) override;
	tCIRC ReadFirmware(tCIU32 start, tCIU32 bytes, tCIU8 *buffer) override;

	// Word addresses the parallel flash has (26 address lines).
	static constexpr tCIU64 kMarkIwords = tCIU64(1) << 26;

protected:
	// The first revision's parallel flash, driven cycle by cycle through CON500/CON501.
	tCIRC FlashCommandCycle(tCIU32 address, tCIU16 data);
	tCIRC FlashReadOneWd(tCIU32 address, tCIU16 *word);
	tCIRC FlashWriteOneWd(tCIU32 address, tCIU16 data);
	tCIRC FlashMemErase(tCIU32 sectorAddress);
	tCIRC LoadFirmwareMarkI(char *path);
	tCIRC ReadFirmwareMarkI(tCIU32 start, tCIU32 bytes, tCIU8 *buffer);

	// Statistics of the last first-revision flash operation.
	uint32_t erasePollCount = 0;
	uint32_t writePollCount = 0;
	uint32_t erasedWordWrites = 0;
	uint32_t unerasedWordWrites = 0;
};
