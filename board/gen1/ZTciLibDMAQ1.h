// The first-generation acquisition feature cZTVFGDMAQ1: camera files, configuration and firmware.
#pragma once

#include "board/core/ZTciLibBase.h"

class cZTVFGDMAQ1 : public virtual cZTVFG
{
public:
	cZTVFGDMAQ1(unsigned deviceIndex, unsigned openFlags);

	// The feature's virtual operations keep this order; the acquisition, buffer, DMA and
	// interrupt operations take their places between them as they are built.
	~cZTVFGDMAQ1() override;                                                   // 1, 2
	tCIRC VerifyInstance() override;                                           // 3
	tCIRC VFGloadConfig(char *configName, tCItypedData **cameraList) override; // 4
	tCIRC VFGloadCameraFile(char *cameraName, int forgetConfig,
	                        tCItypedData **cameraList) override; // 5
	// 6 to 30: InterruptEnable ... GetISRdecimate, DoApplyCamFile
	tCIRC DoParseCamFile(char *fileName, tCItypedData **list) override; // 31
	virtual tCIRC DealWithFormat(tCIU32 format);                        // 32
	// 33 to 36: GetHSTARTOFF, RestrictLineXfer, ValueForACPL, DoSetupDMA
	tCIRC DoGetCamInfo(tCItypedData *cameraList) override; // 37
	// 38: SetSignalEnabled

	// Loads the firmware the camera list's FLASHMUX names, unless the board (or, on a slave,
	// its master) already runs it.
	tCIRC DoLoadFirmware(tCItypedData *cameraList);

protected:
	// Finds and keeps this board's identification row; `who` names the caller in the error.
	tCIRC Identify(const char *who);

	void Error(const char *format, auto... args) const
	{
		Report(kZTlogError, kZTtitleError, format, args...);
	}
	void Verbose(const char *format, auto... args) const
	{
		if (DebugBit(kZTdebugVerbose))
			Report(kZTlogDebug, kZTtitleVerbose, format, args...);
	}

	static constexpr uint32_t kHeadGuardDMAQ1 = 0x44513148u; // "DQ1H"
	static constexpr uint32_t kTailGuardDMAQ1 = 0x44513154u; // "DQ1T"

	uint32_t mHeadGuardDMAQ1 = 0;
	uint32_t camBitDepth = 0;
	uint32_t pixPerClock = 0;
	uint32_t camXSize = 0;
	uint32_t camYSize = 0;
	uint32_t camFormat = 0;
	uint32_t camVidSource = 0;
	uint32_t camALPF = 0;
	uint32_t camACPL = 0;
	uint32_t camCON4 = 0;
	uint32_t camVCNT_LD = 0;
	uint32_t hwFormat = 0;
	uint32_t hwVidSource = 0;
	uint32_t hwPixDepth = 0;
	uint32_t hwDisplay = 0;
	uint32_t hwFieldsRead = 0;
	uint32_t cDMAformat = 0;
	int32_t idAFPDF = 0;
	uint32_t mTailGuardDMAQ1 = 0;

private:
	// Stores the one-item list {key = path} in a descriptor slot; a failed store reports
	// `failure` and gives kCIEfailureErr.
	tCIRC StorePath(tCIU32 slotNumber, const char *key, const char *path, const char *failure);
	// The body of a camera file read whole (with four NUL bytes after it) into a new list.
	tCIRC ParseM52(const tCIU8 *data, tCIU32 size, tCItypedData **list);
	tCIRC ParseM52body(const tCIU8 *data, tCIU32 size, tCItypedData **list);
	// Replaces a parsed list by the one of the override file.
	tCIRC OverrideCamFile(tCItypedData **list);
	void ParserTrace(const char *format, auto... args) const
	{
		if (DebugBit(kZTdebugParser))
			Report(kZTlogDebug, kZTtitleParser, format, args...);
	}
	static constexpr char kZTtitleParser[] = "PARS_LDB Message";
};
