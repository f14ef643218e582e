// The base board object cZTVFG: device node, driver requests, options and library services.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "ZTciM52.h"
#include "ZTciTools.h"
#include "ZTciTypes.h"
#include "base/ZTboundedFile.h"
#include "board/core/ZTciLibBasePriv.h"
#include "board/core/ZTdeviceSeam.h"
#include "board/core/ZTdriverRequests.h"
#include "board/core/ZTtraceFormat.h"

// A signal handle (public name tCIsignalHandle): the dispatcher writes "W" into the wake pipe,
// a cancel writes "C" into the cancel pipe; both read ends and the wake write end are
// non-blocking.
struct tPrivateSignalHandle {
	uint32_t signal;        // signal type as the caller asked
	uint32_t link;          // 0, or a CoaXPress link as the feature mapped it
	uint8_t driverSignal;   // written by SetSignalEnabled
	uint16_t pollBits;      // driver poll bits announcing it, written by SetSignalEnabled
	int wakePipe[2];        // read end, write end
	int cancelPipe[2];
	// Under the board's signal lock: dispatchers and waiters running on the handle, and
	// whether it was cleaned up meanwhile (the last of them frees it).
	uint32_t users;
	bool retired;
};

// One named bit field of a family's register-field table. A table lists its rows in index
// order (row k has index k) and ends with a row of all ones and a null name.
struct tRegFieldStruct {
	int32_t index;
	uint32_t reg;
	uint32_t width;   // 1 to 32
	uint32_t lowBit;  // 0 to 31
	const char *name;
};

// One row of the board identification table: which PCI device, board configuration and
// frame grabber a model name belongs to. The table ends with a row whose model name is null.
struct tZTboardIdent {
	uint32_t pciDeviceId;
	uint32_t configBits;  // matched in bits 12-15
	uint32_t fgBits;      // matched in the low five bits
	uint32_t fgCount;     // frame grabbers on the board
	const char *shortName;
	const char *modelName;
};

// One virtual frame grabber (device node), or a device-less object (index -1) for the file
// tools. Construction never throws; its outcome is the last-status word (VFGcirc()).
//
// The 118 virtual operations keep their slot order (the comment after each is its slot).
// Only the camera-file parser is pure: each family brings its own.
class cZTVFG {
public:
	cZTVFG(unsigned index, unsigned openFlags);
	cZTVFG(const cZTVFG &) = delete;
	cZTVFG &operator=(const cZTVFG &) = delete;

	virtual const char *Name();  // 0
	virtual ~cZTVFG();           // 1, 2
	virtual tCIRC VerifyInstance();  // 3
	virtual tCIRC VFGclose();  // 4
	virtual tCIRC VFGinitialize(char *name);  // 5
	virtual tCIRC VFGapplyCameraFile(char *path, int flag);  // 6
	virtual tCIRC VFGloadConfig(char *, tCItypedData **);  // 7
	virtual tCIRC VFGloadCameraFile(char *, int, tCItypedData **);  // 8
	virtual tCIRC VFGapplyCurrent(tCIU32 flags);  // 9
	virtual tCIRC FieldPeek(tCIU32 index, tCIU32 *value);  // 10
	virtual tCIRC FieldPoke(tCIU32 index, tCIU32 value);  // 11
	virtual tCIRC GPOUTCONset(tCIU32, tCIU32);  // 12
	virtual tCIRC CCnCONset(tCIU32, tCIU32);  // 13
	virtual tCIRC GPOUTset(tCIU32, tCIU32);  // 14
	virtual tCIRC GPOUTget(tCIU32 *);  // 15
	virtual tCIRC GPINget(tCIU32 *);  // 16
	virtual tCIRC InterruptEnable(tCIU32);  // 17
	virtual tCIRC InterruptDisable(tCIU32);  // 18
	virtual tCIRC InterruptAlso(tCIU32 *, int);  // 19
	virtual tCIRC TrigInterruptEnable();  // 20
	virtual tCIRC TrigInterruptDisable();  // 21
	virtual tCIRC EncInterruptEnable(tCIU32);  // 22
	virtual tCIRC EncInterruptDisable(tCIU32);  // 23
	virtual tCIRC CamFileInquire(tCItypedData *, tCIU32, tCIU32 *, tCIU8);  // 24
	virtual tCIRC DrvrBuffConfigure(tCIU32, tCIU32, tCIU32, tCIU32, tCIU32);  // 25
	virtual tCIRC UserBuffConfigure(tCIU32, tCIU8 *, tCIU64, tCIU32, tCIU32, tCIU32, tCIU32);  // 26
	virtual tCIRC UserBuffConfigureSG(tCIU32, tCISGentry *, tCIU32, tCIU32, tCIU32, tCIU32);  // 27
	virtual tCIRC UserBuffConfigureSplit(tCIp, tCIU32, tCIU32, tCIU32, tCIU32, tCIp, tCIU32, tCIU32, tCIU32, tCIU32, tCIU32, tCIU8 *, tCIU64, tCIU32);  // 28
	virtual tCIRC UserBuffConfigureEvenOdd(tCIp, tCIp, tCIU32, tCIU32, tCIU32, tCIU32, tCIU32, tCIU8 *, tCIU64);  // 29
	virtual tCIRC DGMAbuffConfigure(tCIU32, tCIU64 *, tCIU32, tCIU32, tCIU32, tCIU32, tCIU32);  // 30
	virtual tCIRC GPUDbuffConfigure(tCIU32, tCIU8 **, tCIU32, tCIU32, tCIU32, tCIU32, tCIU32);  // 31
	virtual tCIRC AqStart(tCIU32);  // 32
	virtual tCIRC AqStartSIP(tCIU32);  // 33
	virtual tCIRC AqStartHiFrameRate(tCIU32);  // 34
	virtual tCIRC AqStop();  // 35
	virtual tCIRC AqAbort();  // 36
	virtual tCIRC AqSWreset();  // 37
	virtual tCIRC TrigConfigure(tCItrigConfig, tCItrigConfig);  // 38
	virtual tCIRC TrigModeSet(tCIU32);  // 39
	virtual tCIRC TrigModeGet(tCIU32 *);  // 40
	virtual tCIRC TrigConfigGet(tCItrigConfig *, tCItrigConfig *, tCIU32 *);  // 41
	virtual tCIRC SWtrigEnc(tCIU32, tCIU32);  // 42
	virtual tCIRC TSsequenceGet(tCIU32, tCIU32 *, tCITSentry *, tCIU32 *, tCIU32 *, tCIU32 *, tCIU32 *, tCIU32 *);  // 43
	virtual tCIRC TSsequenceSet(tCIU32, tCIU32, tCITSentry *, tCIU32, tCIU32, tCIU32, tCIU32, tCIU32);  // 44
	virtual int CLclockDetected();  // 45
	virtual tCIRC CLinit(tCIU32, tCIU32, tCIU32, tCIU32);  // 46
	virtual tCIRC CLgetBytesAvail(tCIU32 *);  // 47
	virtual tCIRC CLreadBytes(tCIU32, tCIU32 *, tCIU8 *);  // 48
	virtual tCIRC CLwriteBytesToFIFO(tCIU32, tCIU8 *);  // 49
	virtual tCIRC CLwriteBytes(tCIU32, tCIU8 *);  // 50
	virtual tCIRC CLgetOutputFIFOstatus(tCIU32 *);  // 51
	virtual tCIRC CLinfo(tCIU32 *, tCIU32 *, tCIU32 *, tCIU32 *);  // 52
	virtual tCIRC CLloopback(tCIU32);  // 53
	virtual tCIRC SetDebugCL(tCIdebugFn);  // 54
	virtual tCIRC CLterm();  // 55
	virtual tCIRC CXPtestRevision(int, int);  // 56
	virtual tCIRC CXPmapCameraLinks(tCIU32, tCXPlinkRecord *);  // 57
	virtual tCIU8 CXPisPowerUp(tCIU32);  // 58
	virtual tCIU8 CXPisLinkAlive(tCIU32);  // 59
	virtual tCIRC CXPwriteReg(tCIU32, tCIU32, tCIU32);  // 60
	virtual tCIRC CXPreadReg(tCIU32, tCIU32, tCIU32 *);  // 61
	virtual tCIRC CXPwriteData(tCIU32, tCIU32, tCIU8 *, tCIU32);  // 62
	virtual tCIRC CXPreadData(tCIU32, tCIU32, tCIU8 *, tCIU32, tCIU32 *);  // 63
	virtual tCIRC CXPgetLink(tCIU32 *);  // 64
	virtual tCIRC CXPsetLink(tCIU32);  // 65
	virtual tCIRC CXPautoInquire(tCIU32, tCIU32, tCIU32 *);  // 66
	virtual tCIRC CXPwriteRegList(tCIU32, tCIU32, tCIU32 *);  // 67
	virtual tCIRC CXPgetHostTime(tCIU32, tCIU64 *);  // 68
	virtual tCIRC CXPgetLastHeartbeat(tCIU32, tCIU32, tCiCXPheartbeat *);  // 69
	virtual tCIRC CXPreadEventPacket(tCIU32, tCIU32, tCiCXPeventPacket *);  // 70
	virtual tCIRC CXPparseEventPacket(tCIU32, tCIU32, tCiCXPeventPacket *, tCIU32, tCiCXPeventMessage *);  // 71
	virtual tCIRC LUTcount(tCIU32 *, tCIU32 *);  // 72
	virtual tCIRC LUTsize(tCIU32, tCIU32, tCIU32 *, tCIU32 *);  // 73
	virtual tCIRC LUTwrite(tCIU32, tCIU32, tCIU32, tCIU32 *);  // 74
	virtual tCIRC LUTread(tCIU32, tCIU32, tCIU32, tCIU32 *);  // 75
	virtual tCIRC ReadCTABcompressed(tCIU32 which, tCIU32 *entries);  // 76
	virtual tCIRC WriteCTABcompressed(tCIU32 which, tCIU32 *entries);  // 77
	virtual tCIRC FlashMemRead(tCIU32, tCIU32 *);  // 78
	virtual tCIRC ReadHWrev(char *);  // 79
	virtual tCIRC ReadSerialNo(char *);  // 80
	virtual tCIRC MarkFirmwareLoaded(char *, tCIU32 *);  // 81
	virtual tCIRC LoadFirmware(char *path);  // 82
	virtual tCIRC ReadFirmware(tCIU32, tCIU32, tCIU8 *);  // 83
	virtual tCIRC ConfigROI(tCIU32, tCIU32, tCIU32, tCIU32);  // 84
	virtual tCIRC ConfigROI2(tCIU32, tCIU32, tCIU32, tCIU32, tCIU32);  // 85
	virtual tCIRC GetDiag(tCIdiagStruct *);  // 86
	virtual tCIRC ZTCXPCRC(tCIU32, tCIU32);  // 87
	virtual tCIU32 *GetActiveRegList();  // 88
	virtual tCIRC DoGetModes(void *, char *, tCItypedData **);  // 89
	virtual tCIU32 PeekFPGAidMaster();  // 90
	virtual tCIU8 DataIsSynthetic();  // 91
	virtual tCIU32 GetCXPtimeout();  // 92
	virtual tCIRC GetDESCfromMaster(int slot, tCItypedData **list);  // 93
	virtual tCIRC AfterCONinit(tCItypedData *);  // 94
	virtual tCIRC AfterCXPinit(tCItypedData *);  // 95
	virtual tCIU32 GetISRdecimate();  // 96
	virtual tCIRC SetSignalEnabled(tPrivateSignalHandle *handle, tCIU8 enable);  // 97
	virtual tCIRC DoSignalQueueOp(tPrivateSignalHandle *handle, tCIU32 operation);  // 98
	virtual void DoTouchAllPages(tCIU8 *buffer, tCIU64 length);  // 99
	virtual tCIRC AfterLoadFirmware();  // 100
	virtual tCIRC DoOutputsLO();  // 101
	virtual tCIRC DoRestoreOutputs();  // 102
	virtual tCIRC DoParseCfgFile(char *path, tCItypedData **list);  // 103
	// The engines parse their own camera files and end with this body, which parses nothing:
	// it dumps a parsed list under parser traces and answers the last status.
	virtual tCIRC DoParseCamFile(char *name, tCItypedData **list);  // 104
	virtual tCIRC DoApplyCamFile(tCItypedData *, tCIU32);  // 105
	virtual tCIRC DoParseFirmwareFile(char *path, tCIU32 *size, tCIU8 **bytes, tCItypedData **list);  // 106
	virtual tCIRC SetCameraDataApplied(char *source, tCIU32 valid);  // 107
	virtual tCIRC GetCameraDataApplied(tCIU32 capacity, char *source, tCIU32 *valid);  // 108
	virtual tCIRC ValidateFirmware(tCItypedData *);  // 109
	virtual tCIRC WrrdDPM(tCIU32, tCIU32, tCIU32, tCIU32 *, tCIU32, tCIU32, tCIU32, tCIU32 *);  // 110
	virtual tCIRC SpecialTest(tZTioctl_ZT_SPECIAL_TEST *);  // 111
	virtual tCIRC SpecialDrvrIO(tZTioctl_ZT_SPECIAL_DRVR_IO *);  // 112
	virtual tCIRC SlowHCTAB(tCIU32 shift);  // 113
	virtual tCIRC GPD(tCIU32, void *);  // 114
	virtual const tRegFieldStruct *GetRegFieldStruct();  // 115
	virtual int GetRegFieldCount();  // 116
	virtual tCIRC DoGetCamInfo(tCItypedData *);  // 117

	// Small accessors.
	int VFGindex();
	int VFGfileDescriptor();
	tCIRC VFGcirc() const { return mLastStatus; }
	// The object's handle: a cell of the live-handle registry, dead once the object is gone.
	tCIinterface *GetCIP() { return &mHandle; }
	void ShowOpts();
	static tCIdebugFn GetStaticDB() { return sDispFunc; }
	static unsigned SetMaxDevices(unsigned n) { return sMaxDev = n; }
	static unsigned MaxDevices() { return sMaxDev; }
	static int IsValidFN(const char *name);
	static unsigned BytesPerPixel(unsigned bits) { return bits == 36 ? 6 : (bits + 7) / 8; }
	tCIRC CheckForCBunderrun() const;

	// Registers and named fields. Register numbers at or above the register count are
	// refused before the driver is asked; names are matched exactly.
	tCIRC RegGetCount(tCIU32 *count);
	tCIRC RegPeek(tCIU32 reg, tCIU32 *value);
	tCIRC RegPeekMaster(tCIU32 reg, tCIU32 *value);
	tCIRC RegPoke(tCIU32 reg, tCIU32 value, tCIU32 mask);
	const char *RegName(tCIU32 reg);  // valid until eight further calls
	tCIRC RegGetFields(tCIU32 reg, tCIU32 *indices, tCIU32 *count);  // room for 32 indices
	int FieldNdxFromStr(const char *name);
	int FieldWidth(int index);
	const char *FieldNameFromNdx(int index);  // valid until eight further calls
	tCIRC FieldNdxValidForVFG(tCIU32 index);

	// Typed-data lists. AddTDP makes the block when *list is null; a list holds at most
	// 256 rows and 16384 pool bytes. FindInTDP finds the first row of exactly that name,
	// never in a list still in the driver's offset form. The conversions work in place and
	// answer 0, or the first row's type when the list is already in the wanted form.
	tCIRC AddTDP(tCItypedData **list, tCIU32 type, tCIU32 id, const char *name, const void *value);
	static void FreeTDP(tCItypedData *list);
	// A list of the caller's own with the rows of `list` (pointer form); null for null. The
	// cached lists of VFGinquire2 go with the next fetch: a copy outlives it.
	static tCIRC CopyTDP(const tCItypedData *list, tCItypedData **copy);
	static tCItdpEntry *FindInTDP(tCItypedData *list, const char *name);
	static tCIU32 TDPtoOffset(tCItypedData *list);
	static tCIU32 TDPtoPtr(tCItypedData *list);
	static int EqualStr(const char *key, const char *text);  // 0 when text begins with key
	void ShowTDP(const char *title, const tCItypedData *list);
	// The text of a row, or null when there is no row or it holds no text.
	static const char *TextInTDP(const tCItdpEntry *entry);
	// The first four value bytes of a row that is neither text nor double; false without one.
	static bool U32InTDP(const tCItdpEntry *entry, tCIU32 &value);
	// A decimal as configuration files give it ("%d": leading digits, the rest ignored).
	static bool DecimalText(const char *text, int &value);
	// Owns a list for a scope.
	struct tListFree {
		void operator()(tCItypedData *list) const { FreeTDP(list); }
	};
	using tListPtr = std::unique_ptr<tCItypedData, tListFree>;

	// The driver's descriptor store. A null list empties a slot; the argument is the
	// descriptor counter for slot 6 and 0 elsewhere. Lists read back are checked row by
	// row and belong to the caller.
	tCIRC TDPtoDriver(tCItypedData *list, tCIU32 slot, tCIU32 argument);
	tCIRC MTTDPtoDriver(tCIU32 slot);
	tCIRC TDPfromDriver(tCItypedData **list, tCIU32 slot);
	// Forgets the configuration file: slots 0 (its path) and 1 (its list) emptied here and in
	// the driver; errors name `who`.
	tCIRC ForgetConfigSlots(const char *who);
	// The start of every camera-file load: the caller's list cleared, the configuration file
	// forgotten when asked, the name checked (null, empty). Errors name `who`.
	tCIRC CameraLoadStart(const char *who, const char *name, int forgetConfig,
		tCItypedData **cameraList);
	// The driver debug level a configuration list asks for ("DriverDebug", a decimal), set
	// when present. Texts name `who`, the line of the level `levelWho`.
	tCIRC ApplyDriverDebug(tCItypedData *config, const char *who, const char *levelWho);

	// File search of the install directories and whole-file reads; they need no device.
	// Found names and paths go into caller buffers of kPathCapacity bytes (what every caller
	// passes); a match whose path would not fit is not found. Names are bare file names: one
	// holding "/", and "." or "..", are never found.
	static constexpr unsigned kPathCapacity = 1024;
	tCIRC FindFileFromEnvCI(char *name, char *foundName, char *foundPath);
	tCIRC SearchAllSubDir(char *dir, char *name, char *foundName, char *foundPath);
	tCIRC ScanDirCI(char *dir, char *name, char *foundName, char *foundPath);
	// The file's bytes and four zero bytes (counted allocation, the caller frees it). Only a
	// regular file of at most `bound` bytes (its kind's, base/ZTboundedFile.h) is read.
	tCIRC GetFile(char *path, tCIU32 *size, tCIU8 **data, uint64_t bound);

	// Frame-buffer map. Pointers handed out stay valid until UnmapFrameBuffers or destruction.
	tCIRC BufferInterrogate(tCIU32 *nFrames, tCIU32 *bpp, tCIU32 *hROIoffset, tCIU32 *ppr, tCIU32 *vROIoffset,
		tCIU32 *rpf, tCIU32 *stride);
	tCIRC MapFrameBuffers(tCIU32 writeAccess, tCIU32 *count, tCIU8 ***frames);
	// The driver is told first; its refusal is the answer and leaves the map and its table
	// whole.
	tCIRC UnmapFrameBuffers();
	// A map no caller holds (made inside one call, or at the object's end): the driver is told,
	// and the map goes whatever it answers. Answers the unmap's status.
	tCIRC DropFrameMap();
	// A new buffer set-up while this object maps the driver's buffers would leave the map on
	// buffers the driver has let go: refused until the map is removed.
	tCIRC RefuseWhileMapped(const char *entry);
	tCIRC SetBufferMode(tCIU32 mode);
	tCIRC GetBufferMode(tCIU32 *mode);
	tCIRC GetBufferID(tCIU32 frameID, tCIU32 *buffer);
	tCIRC GetBufferStatus(tCIU32 index, tCIU32 *status);
	tCIRC ReleaseBuffer(tCIU32 index);
	tCIRC AqGetStatus(tCIU32 *state, tCIU32 *frames, tCIU32 *errors);
	tCIU32 VFGgetWaitCount();  // 0xFFFFFFFF when the refresh fails
	tCIU32 GetEffectiveIntCount();
	tCIU32 GetEffectiveBuffCount();
	void AdjustFramePtr(tCIU32 frameID, tCIU8 **frame);

	// Frame delivery. The overrun rule and every count comparison are unsigned 32-bit.
	tCIRC WaitNextUndeliveredFrame(int timeoutMs);  // negative: no limit
	tCIRC GetOldestNotDeliveredFrame(tCIU32 *frameID, tCIU8 **frame);
	tCIRC GetMostRecentFrame(tCIU32 *frameID, tCIU8 **frame);
	tCIRC ResetDelivered(tCIU32 next);
	tCIRC ResetHWOVSTEP();
	tCIRC GetUndeliveredCount(tCIU32 *count);
	tCIRC GetExtraFrameInfo(tCIU32 size, tCIextraFrameInfo *info);
	// The driver's set-up generation (dynamic status offset 104) as it stands; 0 when it keeps
	// none or does not answer.
	uint32_t SetupGeneration();
	// The driver took a buffer set-up of this object; `before` is its generation read just
	// before the request. The object's buffers are then those of the generation after it, when
	// no other open's set-up came between (else none known); frames are delivered from them
	// only once the driver reports a start into them.
	void BuffersReplaced(uint32_t before);
	// An acquisition starts: its frames count from 0.
	void DeliveryFromStart() { mNextFrame = 0; }

	// Poll map, interrupt counters and signals. The signal operations may run in several
	// threads on one object: their refreshes and requests are serialised by mSignalLock.
	static tCIU32 PollConfigure(tCIU32 flags);
	static tCIU32 PollResult(int16_t bits);
	tCIRC PollClear(tCIU32 flags);
	tCIRC GetIntCounts(tCIU32 *counts);  // kCINinterruptCounters words
	tCIRC SignalSetup(tCIU32 type, tCIU32 link, tCIsignalHandle *handle);
	tCIRC SignalQueueOp(tCIsignalHandle handle, tCIU32 operation, tCIU32 *count);  // NULL handle: all
	tCIRC SignalExec(tCIU32 count, tCIsignalHandle *handles, tCIU32 wakeLimit, tCIU32 *wakes, int timeoutMs);
	tCIRC SignalWait(tCIsignalHandle handle, tCIU32 size, tCIsignalEventData *event, int timeoutMs);
	tCIRC SignalWaitCancel(tCIsignalHandle handle);
	tCIRC SignalCleanup(tCIsignalHandle handle, tCIU32 operation, tCIU32 *count);
	// The link of a live signal handle of this object; false for any other handle.
	bool SignalLink(tCIsignalHandle handle, tCIU32 &link);
	// Frees every signal handle left; for the destructor.
	void DisposeAllSignals();

	// Driver information. Out-parameters are set to their empty values (0, NULL, 0xFFFFFFFF)
	// before any request. The record lists are filled frame after frame, block after block,
	// never past the capacity; a NULL area or a capacity of 0 only sizes.
	tCIRC GetPhysicalAddr(void *virtualAddress, tCIU64 *physical);
	tCIRC GetNodeForPhys(tCIU64 address, tCIU32 *node);
	tCIRC GetNodeForVirt(tCIU64 address, tCIU32 *node);
	tCIRC GetDMAinfo(tCIU32 *frames, tCIU64 *bytes, tCIdmaInfo *records, tCIU64 capacity);
	tCIRC GetSGinfo(tCIU32 *frames, tCIU64 *bytes, tCIsgInfo *records, tCIU64 capacity);
	tCIRC GetDrvrPhys(tCIU64 **list, tCIU64 *count);  // counted allocation, the caller frees it

	// Driver requests and state.
	tCIRC ZTioctl(int fd, int code, void *record);
	tCIRC ZTioctl(int code, void *record) { return ZTioctl(mFd, code, record); }
	tCIRC SetGSD(int level);
	tCIRC SetDriverState(unsigned state, unsigned argument);
	// The start of every buffer set-up, given what the engine's abort answered: a board never
	// configured is put into the idle state, another failure ends the set-up, and the camera
	// information is read again. The answer is also the last status.
	tCIRC BufferSetupStart(tCIRC aborted);
	static tCIRC SetDebug(tCIinterface *handle, int level, tCIdebugFn fn);
	tCIRC DriverLog(unsigned level, const char *text);
	static int TryToOpen(int n, uint32_t *version);
	static int GetIfaceType(const tZTstatusStatic *status);

	// How many times SetDriverState sends a transition that the driver keeps refusing
	// as stale before it answers kCIEresourceBusy.
	static constexpr int kMaxStateAttempts = 8;

	// The board object a handle stands for, or nullptr for a handle that is no live board
	// (closed, never handed out, of an unknown kind, or whose words name something other than
	// an object of its kind's class); such a handle is never read through. Family classes
	// register their kind's check: it answers the cell's owner when the owner is of the
	// family's class and `object` is its family part, else nullptr (ZTkindCast).
	using tKindCast = cZTVFG *(*)(cZTVFG *owner, void *object);
	static void SetKindCast(unsigned kind, tKindCast cast);
	static cZTVFG *FromHandle(const tCIinterface *handle);
	// Whether the words of a live cell name its owner as FromHandle requires.
	static bool CellNames(const tCIinterface &cell, cZTVFG *owner);
	// Close of the handle from the C interface: new waits and those in progress end with
	// kCIEbadToken; calls in progress keep the object until they leave.
	void MarkClosed();
	bool Closed() const { return mClosed.load(std::memory_order_acquire); }
	// A descriptor that becomes readable once the handle is closed, for the waits to poll
	// beside their own; -1 when none could be made.
	int CloseWakeFd();

	int32_t IntOption(int n) const { return mIntOpt[n]; }
	const char *StrOption(int n) const { return mStrOpt[n]; }
	const tZTstatusStatic &StaticStatus() const { return mStatic; }
	const tZTstatusDynamic &DynamicStatus() const { return mDynamic; }
	tCIdebugFn DebugCallback() const { return mDebug; }
	const char *ConfigStem() const { return mCfgStem; }
	const tZTm52entry *CamFileEntries() const { return mCamEntries; }

	// Enumeration and identity; the static ones open their own descriptors and close every
	// one before they return. Names go into caller buffers of at least kZTnameRoom bytes.
	static constexpr unsigned kZTnameRoom = 64;
	static tCIRC SysGetVersions(tCIU32 *library, tCIU32 *driver);
	static tCIRC SysVFGenum(tCIU32 *count);
	static tCIRC SysVFGinfo(unsigned ordinal, tCIU32 *type, tCIU32 *switchSetting, tCIU32 *deviceIndex,
		char *busName);
	static tCIRC SysVFGinfo2(unsigned ordinal, tCIU32 *type, tCIU32 *switchSetting, tCIU32 *deviceIndex,
		char *busName, tCIU32 *infoHi, tCIU32 *infoLo, char *vfgName, tCIU32 *numaNode);
	static tCIRC SysFindLiveVFGs(unsigned sizeInBytes, tCIvfgStateEntry *entries);
	static const tZTboardIdent *GetBIP();
	// The entry table of first-generation camera files (M52CNF_ENTRIES_TOTAL rows).
	static const tZTm52entry *GetM52entries();
	static constexpr unsigned kZTboardIdentRows = 57;
	const tZTboardIdent *GetBIPofMaster();
	tCIRC VFGqueryInfo(tCIU32 *type, tCIU32 *switchSetting, tCIU32 *deviceIndex, char *busName, tCIU32 *infoHi,
		tCIU32 *infoLo, char *vfgName, tCIU32 *numaNode);
	int VFGGetOpenCount();
	int VFGqueryState();
	// The cached lists of descriptor slots 0 to 7 and 9 (owned by the object, valid until
	// their slot is fetched again) and the current format's name; any pointer may be null.
	tCIRC VFGinquire2(tCItypedData **slot0, tCItypedData **slot1, tCItypedData **slot2, tCItypedData **slot3,
		tCItypedData **slot4, tCItypedData **slot5, tCItypedData **slot6, tCItypedData **slot7,
		tCItypedData **slot9, char **formatName);
	// How many passes VFGinquire2 makes while the driver's store keeps changing or stays lost.
	static constexpr int kMaxInquirePasses = 8;
	int VFGtest(unsigned trait, unsigned opt);
	int VFGtestField(const char *fieldName, unsigned a, unsigned b);

	// Family code of a status record, with the master bit for a board's master.
	static tCIU32 ReportedType(const tZTstatusStatic &status);

	// The CoaXPress feature's naked-I/O switch for objects of a handle kind: stores the flag
	// and answers the previous one. CoaXPress families register it with their kind.
	using tNakedIOfn = int (*)(cZTVFG *board, int value);
	static void SetNakedIO(unsigned kind, tNakedIOfn fn);
	// Runs one link question with the flag set when the link is not the master link.
	template <typename tQuestion>
	auto WithNakedIO(tCIU32 link, tQuestion question)
	{
		tNakedIOfn fn = (link & 0xFF) != kCiCXPuseMasterLink ? NakedIOfor(mHandle.kind) : nullptr;
		if (!fn)
			return question();
		const int previous = fn(this, 1);
		auto answer = question();
		fn(this, previous);
		return answer;
	}

	// Library services; they need no board object.
	static int StrIcmp(const char *a, const char *b);  // 0 when equal ignoring case, else 1
	static const char *StrIstr(const char *text, const char *pattern);
	static int StrIbegin(const char *text, const char *prefix);
	static double GetTOD();
	static void DoDelay(unsigned microseconds);  // at most 10.999999 s
	static uint16_t CRCcompute(const unsigned char *data, unsigned length, uint16_t start);
	static const std::array<uint16_t, 256> CRC_Table;  // reflected, polynomial 0x8408
	static void *Malloc(unsigned size);
	static void Free(void *p);
	static int64_t Outstanding() { return sNoutstanding; }

	// The library log file: the first path opened serves every later user.
	static void LogInit(const char *path, const char *prefix, const char *suffix);
	static int LogDisplay(const char *format, ...) __attribute__((format(printf, 1, 2)));
	static int LogTerm();

	// Text of a status; codes outside the table share one buffer per thread.
	static const char *ErrStr(int code);

protected:
	// One diagnostic: to the debug callback with the format and values, then formatted
	// into 1024 bytes to the log client.
	template <typename... tArgs>
	void Report(unsigned type, const char *title, const char *format, tArgs... args) const
	{
		ReportFrom(kZTsourceUser, type, title, format, args...);
	}
	// The same under another log source (features with a source of their own).
	template <typename... tArgs>
	void ReportFrom(unsigned source, unsigned type, const char *title, const char *format, tArgs... args) const
	{
		ReportTo(mDebug, source, type, title, format, args...);
	}
	void Report(const char *format, auto... args) const { Report(kZTlogDebug, kZTtitleLDB, format, args...); }
	// The same for code without an object, to the process-wide callback.
	template <typename... tArgs>
	static void StaticReport(unsigned type, const char *title, const char *format, tArgs... args)
	{
		ReportTo(sDispFunc, kZTsourceUser, type, title, format, args...);
	}
	static void StaticReport(const char *format, auto... args) { StaticReport(kZTlogDebug, kZTtitleLDB, format, args...); }
	// One diagnostic to a given callback (when set) and to the log client.
	template <typename... tArgs>
	static void ReportTo(tCIdebugFn fn, unsigned source, unsigned type, const char *title, const char *format,
		tArgs... args)
	{
		if (fn)
			fn(format, args...);
		char text[1024];
		const int length = ZTtraceFormat(text, sizeof text, format, args...); // longer texts are cut
		if (length < 0)
			text[0] = '\0';
		ZTlogPush()(type, source, title, text);
	}

	void Warn(const char *format, auto... args) const { Report(kZTlogWarning, kZTtitleWarning, format, args...); }
	void Error(const char *format, auto... args) const { Report(kZTlogError, kZTtitleError, format, args...); }

	bool DebugBit(int32_t bit) const { return mIntOpt[kZTioDebug] > 0 && (mIntOpt[kZTioDebug] & bit); }
	void SetIntOption(int n, int32_t value, const char *variable);

	enum tDefaultForm { kNI, kNS, kOK, kNS0, kNI0, kISR };
	tCIRC DefaultBody(tDefaultForm form, const char *operation) const;

	static constexpr uint32_t kHeadGuard = 0x5A544246u;  // "ZTBF"
	static constexpr uint32_t kTailGuard = 0x5A544254u;  // "ZTBT"

	uint32_t mHeadGuard = 0;
	tCIRC mLastStatus = 0;
	int32_t mLastErrno = 0;
	tCIdebugFn mDebug = nullptr;
	const char *mCfgFileName = "";
	uint32_t mOpenFlags = 0;
	int32_t mFd = -1;
	uint32_t mRegCount = 0;
	int32_t mIndex = -1;
	tZTstatusStatic mStatic{};
	tZTstatusDynamic mDynamic{};
	bool mStatusJustRead = false; // the next refresh may take mDynamic as it stands
	tCItypedData *mDescLists[9]{};
	bool mInquiring = false; // VFGinquire2's camera-information step: a nested one fetches nothing
	int32_t mDescCounter = 0;
	int mStoreHolds = 0;        // nested holds of the store lock by this object
	bool mStoreLocked = false;  // the outermost hold has the node's lock byte
	// Frame-buffer map.
	uint64_t mFrameBytes = 0;
	uint64_t mLineStride = 0;
	uint8_t **mFramePointers = nullptr;
	void *mMapBase = nullptr;
	uint64_t mMapLength = 0;
	uint32_t mNextFrame = 0;
	// Delivery by the driver's generations: the set-up generation of the buffers this object
	// delivers from (its own set-up, or the one its map was made of; 0 none known), and the
	// driver's start count that mNextFrame counts from.
	uint32_t mBuffersGeneration = 0;
	uint32_t mStartsSeen = 0;
	uint32_t mMappedCount = 0;  // entries of mFramePointers, fixed when it was made
	bool mDummyFrames = false;  // the driver refused the map: every pointer is one dummy frame
	// Set by the DMA set-up: no page touching of user buffers while non-zero (physical
	// addresses), and the GPU-direct and DGMA kinds of the buffers set up.
	uint32_t mNoTouch = 0;
	uint32_t mGPUbuffers = 0;
	uint32_t mDGMAbuffers = 0;
	// Split and even-odd views of another board's buffers (set by their set-up).
	void *mSplitBlock = nullptr;
	uint32_t mSplitPPR = 0;
	uint32_t mSplitRPF = 0;
	uint32_t mSplitStride = 0;
	char mName[128]{};
	// Written by the family constructors: the stem of the default configuration-file name and
	// the table that camera files of the first generation are read by.
	char mCfgStem[32]{};
	const tZTm52entry *mCamEntries = nullptr;
	// The identification row of this board, kept once a loader has found it.
	const tZTboardIdent *mIdent = nullptr;
	uint32_t mLineScan = 0;  // 1 once a camera file describes a line-scan camera
	int32_t mIntOpt[kZTintOptions]{};
	char *mStrOpt[kZTstrOptions]{};
	const char *mLastEnv = nullptr;
	const char *mLastKey = nullptr;
	bool mOwnsLibLog = false;  // this object's LogInit is still to be matched
	// A dispatcher or waiter running on handles: a clean-up of one of them wakes it through
	// its own pipe and leaves the freeing to it.
	struct tSignalUse {
		tCIsignalHandle *handles;
		tCIU32 count;
		int wake[2];
	};
	std::recursive_mutex mSignalLock;
	std::vector<tSignalUse *> mSignalUses;  // under mSignalLock
	// The live signal handles this object made, and the memory of some cleaned up, under
	// mSignalLock; all freed with the object.
	std::vector<tPrivateSignalHandle *> mSignalHandles;
	std::deque<tPrivateSignalHandle *> mSignalParked;
	static constexpr size_t kSignalParked = 64;
	std::atomic<bool> mClosed{false};
	std::atomic<int> mCloseWake{-1};
	// Families set it to {kind, most-derived object} in their constructors. Acquired after
	// the members that allocate, so that one failing leaves no cell behind.
	tCIinterface &mHandle;
	uint32_t mTailGuard = 0;

private:
	// SearchAllSubDir's walk, which enters each directory once whatever links lead to it.
	struct tSearchSeen;
	tCIRC SearchTree(char *dir, char *name, char *foundName, char *foundPath, tSearchSeen &seen);
	// Applies a loaded list (freed here), then records "cZTVFG::<operation>:<source>" as applied.
	tCIRC LoadApplyMark(const char *operation, tCItypedData *list, tCIU32 flags, const char *source);
	static void FillIdentity(const tZTstatusStatic &status, tCIU32 *type, tCIU32 *deviceIndex, char *busName,
		tCIU32 *infoHi, tCIU32 *infoLo, char *vfgName, tCIU32 *numaNode);
	static tNakedIOfn NakedIOfor(uint64_t kind);
	// Whether the camera list names a synthetic source; the inquiry's result goes to status.
	bool CameraIsSynthetic(tCIRC &status);
	bool TraitTrue(unsigned trait, unsigned opt);
	uint32_t FrameCounter() const;
	uint32_t Decimation() const;
	tCIU32 ByGeneration(uint32_t driverCount, const char *who);
	void RecomputeGeometry();
	void ReleaseFrameMap();
	tCIRC CheckModeOneBuffer(tCIU32 index);
	tCIRC DeliveryCheck() const;
	tCIRC StartDelivery(tCIU32 *frameID, tCIU8 **frame);  // outputs cleared, refresh, checks
	tCIRC HandedOut() const;  // the result once a frame is handed out
	bool Overrun();
	tCIRC FrameAt(tCIU32 frameID, tCIU8 **frame, const char *who);
	// After a refresh: whether the buffers still hold no frame the driver counts. A start
	// since the last look counts frames from 0 again.
	bool NoFramesYet();
	tCIRC LockedRefresh(int level);
	tCIRC LockedRequest(int code, void *record);
	// One byte of the wake or cancel pipe: 0 when none waits or a wake came, kCIEcanceledErr
	// for a cancel. Texts name `who`.
	tCIRC ReadPipe(const char *who, tPrivateSignalHandle *handle, bool wake);
	// kCIEbadToken when a handle is no live one of this object, kCIEfailureErr when the wake
	// pipe cannot be made.
	tCIRC EnterSignalUse(tSignalUse &use);
	void LeaveSignalUse(tSignalUse &use);
	// EnterSignalUse and a status refresh; a failed refresh leaves again. `purpose` says in the
	// error whom the wake pipe is for.
	tCIRC BeginSignalUse(tSignalUse &use, const char *who, const char *purpose);
	// After a failed poll with `error`: true when the loop may poll again, else the failure
	// is logged.
	bool PollMayRetry(const char *who, int error);
	bool SignalUseRetired(const tSignalUse &use);
	// Signal handles: whether one is a live handle of this object (under mSignalLock); a hold
	// keeps a live one from being freed until dropped; a disposed one is closed and parked.
	bool SignalLive(const tPrivateSignalHandle *handle) const;
	bool HoldSignal(tPrivateSignalHandle *handle);
	void DropSignal(tPrivateSignalHandle *handle);
	void DisposeSignal(tPrivateSignalHandle *handle);
	tCIRC QueueOp(tPrivateSignalHandle *handle, tCIU32 operation, tCIU32 *count);
	void PollTrace(const char *format, auto... args) const
	{
		if (DebugBit(kZTdebugPoll))
			Report(kZTlogDebug, kZTtitlePoll, format, args...);
	}

	template <typename tRecord> tCIRC BlockInfo(uint32_t operation, const char *who, tCIU32 *frames, tCIU64 *bytes,
		tRecord *records, tCIU64 capacity);

		tCIRC ReadRegister(int fd, tCIU32 reg, tCIU32 *value, bool onMaster);
	// ZTioctl's answer of a request that succeeded while tracing or a delay is set, and of one
	// that failed (from errno, which nothing may touch before).
	[[gnu::cold]] void IoctlAnswered(int fd, int code, void *record);
	[[gnu::cold]] tCIRC IoctlFailed(int fd, int code, void *record);
	// RegPoke's answer of a write that failed or is traced.
	[[gnu::cold]] tCIRC RegPokeAnswered(const tZTreqRegWrite &request);
	// The row of a valid field index (FieldNdxValidForVFG), else nullptr.
	const tRegFieldStruct *FieldRow(tCIU32 index);
	// The trace of a field write, then the write.
	[[gnu::cold]] tCIRC TracedFieldPoke(tCIU32 index, const tRegFieldStruct &row, tCIU32 value, uint32_t shifted,
		uint32_t mask);
	tCIRC ReadDescriptor(int fd, tCItypedData **list, tCIU32 slot);
	// The node's descriptor store is read under a shared hold and written under an exclusive
	// one, so that a reader's pass sees no store of another open; nested holds of this object
	// take nothing more. A holder that keeps it past the bound is passed by (logged).
	void HoldStore(short type, const char *who);
	void ReleaseStore();
	struct cStoreHold {
		cStoreHold() = default; // holds nothing until Take
		cStoreHold(cZTVFG &board, short type, const char *who) { Take(board, type, who); }
		~cStoreHold() { Release(); }
		cStoreHold(const cStoreHold &) = delete;
		cStoreHold &operator=(const cStoreHold &) = delete;
		void Take(cZTVFG &board, short type, const char *who)
		{
			if (!mBoard)
				(mBoard = &board)->HoldStore(type, who);
		}
		void Release()
		{
			if (mBoard)
				std::exchange(mBoard, nullptr)->ReleaseStore();
		}
		bool Held() const { return mBoard != nullptr; }
		cZTVFG *mBoard = nullptr;
	};
	tCIRC TransferCTAB(bool write, tCIU32 which, tCIU32 *entries);
	void ReadOptions();
	void ReadIntOption(int n, const char *variable, int32_t fallback);
	void ReadStrOption(int n, const char *variable);
	void OpenDevice();

	static tCIdebugFn sDispFunc;
	static unsigned sMaxDev;

	static int64_t sNoutstanding;
	static FILE *sFP;
	static char sFN[4096];
	static char sPrefix[1024];
	static char sSuffix[1024];
	static int32_t sInitCount;
};

// Every register entry makes one request: inline, the common answer takes no detour (failures,
// traces and the delay option are out of line).
inline tCIRC cZTVFG::ZTioctl(int fd, int code, void *record)
{
	if (ZTdevice().ioctl(fd, uint32_t(code), record) != 0) [[unlikely]]
		return IoctlFailed(fd, code, record);
	if (mIntOpt[kZTioDebug] > 0 || mIntOpt[kZTioIoctlDelay] > 0) [[unlikely]]
		IoctlAnswered(fd, code, record);
	return kCIEnoErr;
}

// Every entry on a handle checks its object: inline, so that a family's check of its parts and
// of the base is one body.
inline tCIRC cZTVFG::VerifyInstance()
{
	if (mHeadGuard != kHeadGuard || mTailGuard != kTailGuard)
		return kCIEbadToken;
	// Descriptor 0 is a valid descriptor.
	return (mFd >= 0 || mIndex == -1) ? kCIEnoErr : kCIEbadToken;
}
