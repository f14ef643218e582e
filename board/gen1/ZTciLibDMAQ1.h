// The first-generation acquisition feature cZTVFGDMAQ1: camera files, configuration and firmware.
#pragma once

#include "board/core/ZTciLibBase.h"

class cZTVFGDMAQ1 : public virtual cZTVFG
{
public:
	cZTVFGDMAQ1(unsigned deviceIndex, unsigned openFlags);

	// The feature's virtual operations keep this order; the buffer, DMA and region operations
	// take their places between them as they are built.
	~cZTVFGDMAQ1() override;                                                   // 1, 2
	tCIRC VerifyInstance() override;                                           // 3
	tCIRC VFGloadConfig(char *configName, tCItypedData **cameraList) override; // 4
	tCIRC VFGloadCameraFile(char *cameraName, int forgetConfig,
	                        tCItypedData **cameraList) override; // 5
	tCIRC InterruptEnable(tCIU32 flags) override;                // 6
	tCIRC InterruptDisable(tCIU32 flags) override;               // 7
	tCIRC TrigInterruptEnable() override;                        // 8
	tCIRC TrigInterruptDisable() override;                       // 9
	tCIRC CamFileInquire(tCItypedData *cameraList, tCIU32 which, tCIU32 *answer,
	                     tCIU8 verbose) override; // 10
	tCIRC DrvrBuffConfigure(tCIU32 frames, tCIU32 hOffset, tCIU32 hSize, tCIU32 vOffset,
	                        tCIU32 vSize) override; // 11
	tCIRC UserBuffConfigure(tCIU32 frames, tCIU8 *memory, tCIU64 bytes, tCIU32 hOffset,
	                        tCIU32 hSize, tCIU32 vOffset, tCIU32 vSize) override; // 12
	// Bit 31 of `count` says the addresses are bus addresses.
	tCIRC UserBuffConfigureSG(tCIU32 count, tCISGentry *list, tCIU32 hOffset, tCIU32 hSize,
	                          tCIU32 vOffset, tCIU32 vSize) override; // 13
	// Two boards filling one caller frame; run on A's (the even board's) object, the other
	// board is reached through the C interface. A count of 0 releases both.
	tCIRC UserBuffConfigureSplit(tCIp a, tCIU32 xA, tCIU32 wA, tCIU32 yA, tCIU32 hA, tCIp b,
	                             tCIU32 xB, tCIU32 wB, tCIU32 yB, tCIU32 hB, tCIU32 count,
	                             tCIU8 *memory, tCIU64 bytes, tCIU32 flags) override; // 14
	tCIRC UserBuffConfigureEvenOdd(tCIp even, tCIp odd, tCIU32 x, tCIU32 w, tCIU32 y,
	                               tCIU32 h, tCIU32 count, tCIU8 *memory,
	                               tCIU64 bytes) override; // 15
	tCIRC DGMAbuffConfigure(tCIU32 frames, tCIU64 *addresses, tCIU32 bufferBytes,
	                        tCIU32 hOffset, tCIU32 hSize, tCIU32 vOffset,
	                        tCIU32 vSize) override; // 16
	tCIRC GPUDbuffConfigure(tCIU32 frames, tCIU8 **buffers, tCIU32 bufferBytes, tCIU32 hOffset,
	                        tCIU32 hSize, tCIU32 vOffset, tCIU32 vSize) override;         // 17
	tCIRC AqStart(tCIU32 frames) override;                                                // 18
	tCIRC AqStartSIP(tCIU32 frames) override;                                             // 19
	tCIRC AqStop() override;                                                              // 20
	tCIRC AqAbort() override;                                                             // 21
	tCIRC AqSWreset() override;                                                           // 22
	tCIRC TrigModeSet(tCIU32 mode) override;                                              // 23
	tCIRC TrigModeGet(tCIU32 *mode) override;                                             // 24
	tCIRC ConfigROI(tCIU32 hOffset, tCIU32 hSize, tCIU32 vOffset, tCIU32 vSize) override; // 25
	tCIRC ConfigROI2(tCIU32 frames, tCIU32 hOffset, tCIU32 hSize, tCIU32 vOffset,
	                 tCIU32 vSize) override;     // 26
	tCIRC GetDiag(tCIdiagStruct *diag) override; // 27
	tCIU8 DataIsSynthetic() override;            // 28
	// The factor of the board's AFPDF field; 1 on any failure, which stays in the last status.
	tCIU32 GetISRdecimate() override;                                      // 29
	tCIRC DoApplyCamFile(tCItypedData *cameraList, tCIU32 flags) override; // 30
	tCIRC DoParseCamFile(char *fileName, tCItypedData **list) override;    // 31
	virtual tCIRC DealWithFormat(tCIU32 format);                           // 32
	// The horizontal CTAB position of a window starting hOffset pixels after `position`.
	virtual tCIU32 GetHSTARTOFF(tCIU32 position, tCIU32 hOffset); // 33
	// Checks a window against the camera and the hardware limits; changes nothing.
	virtual tCIRC RestrictLineXfer(tCIU32 hOffset, tCIU32 hSize, tCIU32 vOffset,
	                               tCIU32 vSize); // 34
	virtual tCIU32 ValueForACPL(tCIU32 hSize);    // 35
	// Programs the window (ALPF, ACPL, CTAB) and hands the buffer geometry to the driver.
	// Both memory pointers null: driver buffers. Flags: 1 scatter-gather list, 2 bus
	// addresses, 4 GPU buffers (`buffer` is their array), 8 DGMA (`sgList` is the u64
	// bus-address array).
	virtual tCIRC DoSetupDMA(tCIU32 frames, tCIU32 bitsPerPixel, tCIU32 hOffset, tCIU32 hSize,
	                         tCIU32 vOffset, tCIU32 vSize, tCIU8 *buffer, tCIU64 size,
	                         tCISGentry *sgList, tCIU32 flags);                  // 36
	tCIRC DoGetCamInfo(tCItypedData *cameraList) override;                       // 37
	tCIRC SetSignalEnabled(tPrivateSignalHandle *handle, tCIU8 enable) override; // 38

	// Acquisition steps. A start is AllButStartAq, then the DMA advice, DMA_AUTO_START and
	// AQCMD; `sip` non-zero asks for a SIP acquisition.
	tCIRC M52AqStart(tCIU32 frames, int sip);
	tCIRC AllButStartAq(tCIU32 frames, int sip);
	// Stops both engines and asks for the idle state twice; `flags` are the SIP and abort
	// bits of the state word.
	tCIRC AqAbortWithStateFlag(tCIU32 flags);
	// The status refresh of an abort; false when it failed for another reason than buffers
	// the driver lost (kCIEuserDMAerr, handed out in `bufferFault`).
	bool AbortRefresh(tCIRC *bufferFault = nullptr);
	// Stops the acquisition engine, then the DMA engine; each wait is bounded.
	tCIRC ClearAqAndDMA();
	tCIRC AfterDMAsetup();
	// Takes integer option 3 as the DMA format when it is not negative.
	tCIRC DecodeQTABMODEL(tCIU32 frames);

	// CTAB tables: 16 run-length words per direction (position << 8 | control byte).
	// Decodes the camera file's CTAB entry (n, then n position/control pairs) for direction 0
	// (horizontal) or 1 (vertical) into a table of the counted allocator, or none on failure.
	tCIRC DecodeCTAB(int direction, const tCIU32 *entry, tCIU32 *tableOffset, tCIU32 *wordCount,
	                 tCIU32 **table, tCIU32 *jumpIndex);
	tCIRC DoGetDefaultCTAB(tCIU32 *hOffset, tCIU32 *hCount, tCIU32 *vOffset, tCIU32 *vCount,
	                       tCIU32 **hTable, tCIU32 **vTable, tCIU32 *hJump, tCIU32 *vJump);
	// Puts a pulse of `bits`, one position long, at `position`; kCIErangeErr (the bits cleared
	// everywhere) when no run holds it or the pulse would push a table word out.
	static tCIRC DoModifyCTAB(tCIU32 count, tCIU32 *table, tCIU32 bits, tCIU32 position,
	                          tCIU32 *jumpIndex);
	static void DoClearSetCTAB(tCIU32 count, tCIU32 *table, tCIU32 clearBits, tCIU32 setBits);
	tCIRC DoLoadCTAB(tCIU32 hOffset, tCIU32 hCount, tCIU32 *hTable, tCIU32 hJump,
	                 tCIU32 vOffset, tCIU32 vCount, tCIU32 *vTable, tCIU32 vJump);
	tCIRC DoLoadDefaultCTAB();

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
	// The shared view of a split or even-odd pair: its frame pointers (the board's own map
	// goes) and geometry; false when the board's own map could not be removed.
	bool SetSplitView(tCIU8 **frames, tCIU32 count, tCIU32 width, tCIU32 height,
	                  tCIU32 stride);
	// Back to the board's own buffers: the view's frame pointers, geometry and dummy line go.
	void DropSplitView();
	// The checks of a split or even-odd call before anything is released: both handles, both
	// boards of the first generation and two of them, their state, the first's camera.
	tCIRC PreparePair(tCIp first, tCIp second, const char *who, const char *pair,
	                  cZTVFGDMAQ1 **one, cZTVFGDMAQ1 **other);
	// The caller frame of a split or even-odd call: `count` frames of `height` lines of
	// `lineBytes` must fit in `bytes` at `memory`, in 32-bit geometry and the address space.
	// Then the scatter-gather list of `boardLines` lines a frame for each board's set-up
	// (counted allocation, the caller frees it).
	struct tPairRoom {
		uint64_t frameBytes, entries;
		tCISGentry *list;
	};
	tCIRC PairRoom(const char *who, tCIU8 *memory, tCIU64 bytes, uint64_t width,
	               uint64_t height, uint64_t lineBytes, tCIU32 count, uint64_t boardLines,
	               tPairRoom &room);
	// The region-of-interest operations: re-initialise, reset, 8-bit pixels, then the DMA.
	tCIRC SetupROI(tCIU32 mode, tCIU32 frames, tCIU32 hOffset, tCIU32 hSize, tCIU32 vOffset,
	               tCIU32 vSize);
	// The window of DoSetupDMA's general path: ALPF, ACPL, the start pulses and the load.
	tCIRC ProgramWindow(bool special, tCIU32 hOffset, tCIU32 hSize, tCIU32 vOffset,
	                    tCIU32 vSize);
	// The caller's memory of a set-up by kind; may set the record's frame count (a list).
	tCIRC CheckUserMemory(tZTbufferSetup &setup, tCIU8 *buffer, tCIU64 size,
	                      tCISGentry *sgList);
	// InterruptEnable and InterruptDisable: the same registers, set or cleared.
	tCIRC SetInterrupts(tCIU32 flags, bool enable);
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

// Inline: the family's check of every entry folds it in.
inline tCIRC cZTVFGDMAQ1::VerifyInstance()
{
	return mHeadGuardDMAQ1 == kHeadGuardDMAQ1 && mTailGuardDMAQ1 == kTailGuardDMAQ1 ? kCIEnoErr : kCIEbadToken;
}
