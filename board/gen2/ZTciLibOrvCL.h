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
	// The Camera Link bring-up of a camera-file application (ZTciLibOrvCLLink.cpp): PoCL,
	// the Mark I receiver calibration, the front-end reset and the camera's serial commands.
	tCIRC AfterCONinit(tCItypedData *camera) override;
	// The integer after the line's first "=" (-999 when there is none).
	static int GetFinalInt(const char *line);
	// Calibration entries the file did not give.
	static constexpr int32_t kUnset = 0x10000000;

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

private:
	tCIRC PowerOverCL(tCItypedData *camera, bool &early);
	tCIRC ReadCalibration(tCItypedData *camera, bool &early);
	tCIRC Calibrate();
	tCIRC SerialCommands(tCItypedData *camera);
	tCIRC SendFile(const char *send, const char *path, tCIU32 protocol);
	void CheckReply(const char *expected);
	void SleepMs(int32_t ms);
};
