// The Orvik Camera Link family cZTVFGOrvCL: the second-generation features of a Camera Link board.
#pragma once

#include <cstdint>

#include "board/gen2/ZTciLibAAAA.h"
#include "board/gen2/ZTciLibCL2.h"
#include "board/gen2/ZTciLibDMAQ2.h"
#include "board/gen2/ZTciLibIO2.h"

// Handle kind 10; one object per frame grabber. Built with index 0xFFFFFFFF and open flags
// 0 it opens no device (the file tools' parser object).
class cZTVFGOrvCL : public virtual cZTVFGDMAQ2,
                    public virtual cZTVFGIO2,
                    public virtual cZTVFGCL2,
                    public virtual cZTVFGAAAA
{
public:
	cZTVFGOrvCL(unsigned index, unsigned openFlags);
	~cZTVFGOrvCL() override;

	tCIRC VerifyInstance() override;
	tCIU32 *GetActiveRegList() override;
	tCIRC GetDiag(tCIdiagStruct *diag) override;
	tCIRC ValidateFirmware(tCItypedData *header) override;
	const tRegFieldStruct *GetRegFieldStruct() override;
	int GetRegFieldCount() override;
	tCIRC SetSignalEnabled(tPrivateSignalHandle *handle, tCIU8 enable) override;

	// The family's tables (ZTciLibOrvCLFields.cpp): 777 field rows and an end row, and the
	// 117 active registers ended by 0xFFFFFFFF.
	static const tRegFieldStruct *FieldTable();
	static tCIU32 *ActiveRegisters();
	static constexpr int kFieldCount = 777;

protected:
	static constexpr uint32_t kGuardA = 0x5A4F5641u; // "ZOVA"
	static constexpr uint32_t kGuardB = 0x5A4F5642u; // "ZOVB"

	uint32_t mGuardA = 0;
	int32_t mPhase[6]{};    // PLL phase steps per Camera Link input channel
	int32_t mDelay[6][5]{}; // input-buffer delay per channel and lane
	uint32_t mGuardB = 0;
};
