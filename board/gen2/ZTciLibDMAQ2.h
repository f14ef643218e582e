// The second-generation acquisition engine cZTVFGDMAQ2: DMA set-up, acquisition, video format.
#pragma once

#include <cstdint>

#include "ZTML_C_Interface.h"
#include "board/core/ZTciLibBase.h"
#include "board/gen2/ZTGTLUtil.h"

// One row of the tap-geometry table: a format name and what it means for the board.
struct tFmtSpec {
	const char *name;
	int32_t code; // handed to the driver with every DMA set-up
	int32_t zones;
	int32_t tapsPerZone;
	int32_t extraction; // 0 left to right, 1 from the ends, 2 from the middle
};

// One row of the bit-depth table: the Camera Link mode of a bit depth (-2 any) and a tap
// count (-1 any).
struct tBppTapSpec {
	int32_t bits;
	int32_t taps;
	int32_t clMode;
};

// One row of the signal table: the CON548 mask bit and the driver signal behind a signal.
struct tDMAQ2signal {
	const char *name;
	uint32_t signal;
	uint32_t driverSignal;
	uint32_t mask;
	uint16_t pollBits; // from the poll map, filled when the library is loaded
};

// The acquisition feature of every second-generation board object (handle kinds 7 to 10).
// Built after cZTVFG by the family; the cZTVFG arguments count only for a complete object.
class cZTVFGDMAQ2 : public virtual cZTVFG
{
public:
	cZTVFGDMAQ2(unsigned index, unsigned openFlags);
	~cZTVFGDMAQ2() override;

	tCIRC VerifyInstance() override;
	tCIRC VFGclose() override;
	tCIRC InterruptEnable(tCIU32 request) override;
	tCIRC InterruptDisable(tCIU32 request) override;
	tCIRC TrigInterruptEnable() override;
	tCIRC TrigInterruptDisable() override;
	tCIRC DrvrBuffConfigure(tCIU32 frames, tCIU32 xoff, tCIU32 xsize, tCIU32 yoff,
	                        tCIU32 ysize) override;
	tCIRC UserBuffConfigure(tCIU32 frames, tCIU8 *memory, tCIU64 size, tCIU32 xoff,
	                        tCIU32 xsize, tCIU32 yoff, tCIU32 ysize) override;
	tCIRC UserBuffConfigureSG(tCIU32 count, tCISGentry *list, tCIU32 xoff, tCIU32 xsize,
	                          tCIU32 yoff, tCIU32 ysize) override;
	tCIRC UserBuffConfigureSplit(tCIp, tCIU32, tCIU32, tCIU32, tCIU32, tCIp, tCIU32, tCIU32,
	                             tCIU32, tCIU32, tCIU32, tCIU8 *, tCIU64, tCIU32) override;
	tCIRC UserBuffConfigureEvenOdd(tCIp, tCIp, tCIU32, tCIU32, tCIU32, tCIU32, tCIU32, tCIU8 *,
	                               tCIU64) override;
	tCIRC DGMAbuffConfigure(tCIU32 frames, tCIU64 *addresses, tCIU32 bufferBytes, tCIU32 xoff,
	                        tCIU32 xsize, tCIU32 yoff, tCIU32 ysize) override;
	tCIRC GPUDbuffConfigure(tCIU32 frames, tCIU8 **buffers, tCIU32 bufferBytes, tCIU32 xoff,
	                        tCIU32 xsize, tCIU32 yoff, tCIU32 ysize) override;
	tCIRC AqStart(tCIU32 frames) override;
	tCIRC AqStartSIP(tCIU32 frames) override;
	tCIRC AqStartHiFrameRate(tCIU32 frames) override;
	tCIRC AqStop() override;
	tCIRC AqAbort() override;
	tCIRC AqSWreset() override;
	tCIRC ConfigROI(tCIU32, tCIU32, tCIU32, tCIU32) override;
	tCIRC ConfigROI2(tCIU32, tCIU32, tCIU32, tCIU32, tCIU32) override;
	// The diagnostic word of a CoaXPress board's link (kCIEnotSupported on other boards).
	tCIRC GetDiag(tCIdiagStruct *diag) override;
	tCIU32 GetISRdecimate() override;
	tCIRC SetSignalEnabled(tPrivateSignalHandle *handle, tCIU8 enable) override;
	tCIRC DoParseCamFile(char *path, tCItypedData **list) override;
	// Trigger modes and the timing sequencers.
	tCIRC TrigModeSet(tCIU32 mode) override;
	tCIRC TrigModeGet(tCIU32 *mode) override;
	tCIRC TSsequenceSet(tCIU32 ts, tCIU32 sizeBytes, tCITSentry *entries, tCIU32 ct0Default,
	                    tCIU32 ct1Default, tCIU32 ct2Default, tCIU32 ct3Default,
	                    tCIU32 trigSel) override;
	tCIRC TSsequenceGet(tCIU32 ts, tCIU32 *sizeInOut, tCITSentry *entries, tCIU32 *ct0Default,
	                    tCIU32 *ct1Default, tCIU32 *ct2Default, tCIU32 *ct3Default,
	                    tCIU32 *trigSel) override;

	// Loading and inquiry: the board configuration file, the camera file, single values.
	tCIRC VFGloadConfig(char *name, tCItypedData **cameraList) override;
	tCIRC VFGloadCameraFile(char *name, int clearConfig, tCItypedData **cameraList) override;
	tCIRC CamFileInquire(tCItypedData *list, tCIU32 code, tCIU32 *value,
	                     tCIU8 verbose) override;
	tCIRC CamFileInquireTDP(tCItypedData *list, tCIU32 code, tCItdpEntry **item,
	                        tCIU8 verbose);
	// The mode-level item when the list has one, else the camera-level one, else NULL.
	tCIRC CamFileGetTDP(tCItypedData *list, const char *cameraName, tCIU8 optional,
	                    const char *modeName, tCItdpEntry **item, tCIU8 verbose);
	tCIRC DoGetCamInfo(tCItypedData *list) override;
	tCIU8 DataIsSynthetic() override;
	tCIU32 GetCXPtimeout() override;
	// Brings the board into the state a camera list describes.
	tCIRC DoApplyCamFile(tCItypedData *list, tCIU32 initFlags) override;

	// Checks a region against the camera data: 0, kCIEinvalidArg or kCIEbadFileFormat.
	virtual tCIRC RestrictLineXfer(tCIU32 xoff, tCIU32 xsize, tCIU32 yoff, tCIU32 ysize);
	// Bytes of a line segment of `pixels` pixels (1 for a packed segment of no whole bytes).
	virtual tCIU32 GetLineBytes(tCIU32 pixels, tCIU32 bitsPerPixel);
	// The one set-up behind every buffer kind; flags are the driver's DMA flags.
	virtual tCIRC DoSetupDMA(tCIU32 frames, tCIU32 bitsPerPixel, tCIU32 xoff, tCIU32 xsize,
	                         tCIU32 yoff, tCIU32 ysize, tCIU8 *memory, tCIU64 size,
	                         tCISGentry *list, tCIU32 flags);

	// Video format: the format of a camera list, and the names of the format codes.
	tCIRC DoApplyCamFmt(tCItypedData *list);
	const tFmtSpec *FspFromTdp(tCItypedData *list);
	const tFmtSpec *FspFromFmtStr(const char *name);
	static const char *FmtStrFromCode(int code);

	// Camera files: the parsing frame, its readers and the two vocabularies. The readers take
	// the first child element of that name of parent into child; texts are 256-byte buffers.
	// An overload beside the base's entry, not an override of it: this one reads the engine's
	// parsed camera document.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
	virtual tCIRC DoGetModes(const void *camera, char *path, tCItypedData **modes);
#pragma GCC diagnostic pop
	tCIRC DoStripMode(char *name, char *directory, char *mode, char *file);
	tCIRC DoGetStr(ZTMLProp parent, ZTMLProp child, const char *element, char *text);
	tCIRC DoStrCmp(ZTMLProp parent, ZTMLProp child, const char *element, char *text,
	               const char *reference, int *comparison);
	tCIRC DoGetUInt(ZTMLProp parent, ZTMLProp child, const char *element, tCIU32 *value,
	                const tCIU32 *autoValue);
	tCIRC DoGetDouble(ZTMLProp parent, ZTMLProp child, const char *element, double *value);
	void DoClearOldParse() { mParseMarker = -1; }
	// Position of the first entry equal to name ignoring case, or -1.
	static int DoGetStrNdx(const char *const *table, const char *name);
	tCIRC DoParseZTMLcamFeats(const void *camera, tCItypedData **list, tCIU32 *id, tCIU8 *cxp,
	                          tCIU8 *cl, const tCIU32 **autoValue);
	tCIRC DoParseZTMLmode(const void *camera, tCItypedData **list, tCIU32 *id, char *mode,
	                      tCIU8 cxp, tCIU8 cl, const tCIU32 *autoValue);
	// "F_" before a per-link field name ("0_POCXP_EN_POWER"); the result is valid until the
	// next call.
	const char *DoFixFieldName(const char *name);

	// What "Default" stands for on a CoaXPress board: ask the camera.
	static const tCIU32 kZTML_autoParamVal32;
	// The name tables of camera-file values, NULL-ended; a name's position is its index.
	static const char *const *const sTSstrs;
	static const char *const *const sTStrigStrs;
	static const char *const *const sTStrigSrc;
	static const char *const *const sTrigSrcStrs;
	static const char *const *const sEncASrcStrs;
	static const char *const *const sEncBSrcStrs;
	static const char *const *const sCCnSrcStrs;
	static const char *const *const sTNLSrcStrs;
	static const char *const *const sTNLDest1;

	static const tFmtSpec sGn2FmtMap[];
	static const tBppTapSpec sGn2bppTapMap[];
	static const tDMAQ2signal dmaq2SigTable[];

protected:
	friend class cZTVFGDMAQ2modeParser;
	// Parser traces: only while the debug option has its parser bit.
	void ParsTrace(const char *format, auto... args) const
	{
		if (DebugBit(kZTdebugParser))
			Report(kZTlogDebug, "PARS_LDB Message", format, args...);
	}
	// The board-relative VFG index (0 on a device-less object).
	tCIU32 BoardVFG() const { return mStatic.fgNumber; }

	// The steps of a start and a stop, shared with the DMA set-up.
	tCIRC AqStartPrivate(tCIU32 frames, int sip, int hfr);
	tCIRC AllButStartAq(tCIU32 frames, int sip, int hfr);
	tCIRC ClearAqAndDMA();
	tCIRC AqAbortWithStateFlag(tCIU32 flags);
	tCIRC AfterDMAsetup();
	// A set-up of no frames in place of the driver's buffers, unless it acquires into them:
	// answers 0 then and when there are none, else the request's status.
	tCIRC DropBuffersUnlessAcquiring();
	// The camera list of the driver's camera-file slot (the object keeps it); the inquiry
	// also refreshes the cached camera data.
	tCIRC DriverCameraList(tCItypedData **camera);
	// The device commands of a camera list for one phase (16 before the board set-up, 32
	// after it); `context` points at the caller's GenTL device handle, or is NULL.
	tCIRC DoApplyDeviceCommands(tCItypedData *list, tCIU32 phase, tCIU32 flags, void *context);
	// The register-field list of a camera list, with its pauses.
	tCIRC DoApplyZTreg(tCItypedData *list);

	// The register fields the engine addresses by name.
	enum tField : int {
		kFxSize,
		kFxSizeMSB,
		kFxOffs,
		kFxOffsMSB,
		kFySize,
		kFySizeMSB,
		kFyOffs,
		kFyOffsMSB,
		kFpackPixels,
		kFaeRunLevel,
		kFaeState,
		kFbmRunLevel,
		kFbmState,
		kFvSize,
		kFzSize,
		kFzSizeMSB,
		kFySync,
		kFzSync,
		kFyIntDecMode,
		kFyIntDecCount,
		kFenintAll,
		kFrxIntEnable,
		kFields
	};
	static const char *const kFieldNames[kFields];
	// FieldPoke and FieldPeek of a field by its name (a missing name is out of range).
	tCIRC PokeField(tField field, tCIU32 value);
	tCIRC PeekField(tField field, tCIU32 *value);
	// PokeField that reports a failure, for the writes whose failure does not stop a step.
	void FPS(tField field, tCIU32 value);
	// The same for a field named at the call.
	tCIRC PokeNamed(const char *name, tCIU32 value);

	bool Packed() const { return mPacked != 0 && mPacked != -1; }
	// True with open flags for writing (bit 0 or 1).
	bool CanWrite() const { return (mOpenFlags & 3) != 0; }

	static constexpr uint32_t kGuardA = 0x5A513241u; // "ZQ2A"
	static constexpr uint32_t kGuardB = 0x5A513242u; // "ZQ2B"

	// First of the members, so that it is destroyed last: the GenTL library stays loaded
	// while anything of the object may still use it.
	ZTGTLUtil mGTL;
	uint32_t mGuardA = 0;
	tCItypedData *mModes = nullptr;
	// Camera data cached from the applied camera file.
	uint32_t mCamWidth = 0;
	uint32_t mCamHeight = 0;
	uint32_t mCamBits = 0;
	uint32_t mBitDepthOption = 0;
	int32_t mPacked = 0;
	int32_t mXoffset = 0;
	int32_t mYoffset = 0;
	uint32_t mAcqTimeout = 0;
	uint32_t mTLParamsLocked = 0;
	int32_t mCXPtimeout = 0;
	int32_t mPoCLtimeout = 0;
	int32_t mLinkCount = 0;
	int32_t mLinkSpeedCode = 0;
	double mLinkSpeed = 0.0;
	uint32_t mCamLineScan = 0;
	uint8_t mCamFileApplied = 0;
	int32_t mLinkResetWO = 0;
	int32_t mParseMarker = 0;
	int32_t mFormatCode = 0;
	uint8_t mAutoInquiryGuard = 0;
	int32_t mCamInfoReports = 0; // the camera-data line is logged while not negative
	char mFieldName[1024]{};
	int32_t mFieldIndex[kFields]{}; // resolved on first use, -1 before
	uint32_t mGuardB = 0;

private:
	int FieldIndex(tField field);
	// Reads an engine state field until it is 0, at most 100 times 1 ms apart; the value
	// last read goes to *last. Answers a failed read's status.
	tCIRC WaitForZero(tField field, tCIU32 *last);
	// The set-up of caller memory after the zero frame-count record; the record's frames.
	tCIRC CheckUserMemory(tZTbufferSetup &setup, tCIU8 *memory, tCIU64 size, tCISGentry *list,
	                      tCIU64 lineBytes, uint64_t &pointer, uint64_t &recordSize);
};

// Inline: the family's check of every entry folds it in.
inline tCIRC cZTVFGDMAQ2::VerifyInstance()
{
	return (mGuardA == kGuardA && mGuardB == kGuardB) ? kCIEnoErr : kCIEbadToken;
}
