// The CoaXPress feature of a board object: link-layer state, link rule, naked I/O, cached lists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZTLogIOMessageApi.h"
#include "board/core/ZTciLibBase.h"

// The board fields the feature resolves for each board, in the order of sCXP1fields.
enum tCXP1field : int {
	kCXP1fPFG_RESET,
	kCXP1fNUM_LINKS_NEEDED,
	kCXP1fCXP_OUT_TABLE_EVEN,
	kCXP1fCXP_OUT_TABLE_ODD,
	kCXP1fCXP_OUT_TABLE_EN,
	kCXP1fCXP_OUT_TABLE_LPC,
	kCXP1fLINK_0_ORDER,
	kCXP1fLINK_1_ORDER,
	kCXP1fLINK_2_ORDER,
	kCXP1fLINK_3_ORDER,
	kCXP1fENINT_CXP,
	kCXP1fields
};

// One row of CXPBootRegs, the camera's bootstrap registers. Group 0 header, 1 device strings,
// 2 the rest; access 0 read-only, 2 read-write; kind 0 number, 1 string or memory, 2 LinkConfig.
struct tCXPbootReg {
	const char *name;
	uint32_t address;
	uint32_t group;
	uint32_t access;
	uint32_t size; // bytes
	uint32_t kind;
};

// Rows of CXPBootRegs that the link code names; 14 to 20 are the pointer registers.
enum tCXPbootRow : unsigned {
	kCXPbrStandard = 0,
	kCXPbrWidthAddress = 14,
	kCXPbrDeviceTapGeometryAddress = 20,
	kCXPbrLinkReset = 22,
	kCXPbrControlPacketDataSize = 25,
	kCXPbrStreamPacketDataSize = 26,
	kCXPbootRegRows = 46
};

// The fields of a host link's block that the feature reaches, resolved for each link once the
// board's table is in place. The channel's fields come first: a board whose table lacks them
// for a link still has the registers (link 0's plus 32 L).
enum tCXPlinkField : int {
	kCXPlfRcvFifoSize,
	kCXPlfSendFifoSize,
	kCXPlfSendFifoClr,
	kCXPlfSendGo,
	kCXPlfSendFifoCnt,
	kCXPlfSendData,
	kCXPlfRcvFifoClr,
	kCXPlfRcvFifoCnt,
	kCXPlfRcvData,
	kCXPlfCxpVer,
	kCXPlfSerdesAligned,
	kCXPlfPoCXP24VOk,
	kCXPlfSerdesLostAlign,
	kCXPlfSerdesLostAlignWP,
	kCXPlfLinkSpeed,
	kCXPlfEventWordCnt, // the first of those a board must name for the link
	kCXPlfEventData,
	kCXPlfEventClrFifo,
	kCXPlfEventClrRcvCnt,
	kCXPlfEventRcvdWP,
	kCXPlfEventRcvd,
	kCXPlfEventTagToSend,
	kCXPlfEventSendOneAck,
	kCXPlfHbRegSel,
	kCXPlfHbCapEn,
	kCXPlfHbData,
	kCXPlinkFields
};

// One row of CXPTapGeometries: a camera's DeviceTapGeometry value by name.
struct tCXPtapGeometry {
	const char *name;
	tCIU32 code;
};

// One row of CXPLinkSpeeds: the row index is the speed index, the code LinkConfig's.
struct tCXPlinkSpeed {
	const char *name;
	tCIU32 code;
};

// What the link code decides by the board's PCI device id.
struct tCXPboardLinks {
	tCIU32 pciId;
	tCIU32 hostLinks;
	tCIU32 highestSpeed; // speed index
	tCIU32 hostVersion;  // 0x10001 (1.1 only) or 0x20000 (2.0 and 1.1)
};

// One row of CXPVersions: VersionsSupported bit, VersionUsed code, CXP_VER value.
struct tCXPversion {
	const char *name;
	tCIU32 bit;
	tCIU32 code;
	tCIU32 board;
};

// Every CoaXPress family holds one of these beside the second-generation features; they all
// share the one cZTVFG. Host links are 0 to 3; 255 names the camera's master link.
struct tCXPfirmwareVerdict;

class cZTVFGCXP1 : public virtual cZTVFG
{
public:
	// Inside a family only the feature part runs: the family has built the shared core.
	cZTVFGCXP1(unsigned index, unsigned openFlags);
	~cZTVFGCXP1() override;

	// Only this feature's guard words; families combine it with their other parts.
	tCIRC VerifyInstance() override;
	// Camera registers and memory over the control channel. Reads need write access too:
	// every access clears and drives the link's FIFOs.
	tCIRC CXPwriteReg(tCIU32 link, tCIU32 address, tCIU32 value) override;
	tCIRC CXPreadReg(tCIU32 link, tCIU32 address, tCIU32 *value) override;
	tCIRC CXPwriteData(tCIU32 link, tCIU32 address, tCIU8 *data, tCIU32 size) override;
	// `*count` is the bytes the camera gave; a chunk answered short leaves a gap.
	tCIRC CXPreadData(tCIU32 link, tCIU32 address, tCIU8 *data, tCIU32 size,
	                  tCIU32 *count) override;
	// Host time and heartbeat as the board latched them, events out of a link's event FIFO.
	tCIRC CXPgetHostTime(tCIU32 link, tCIU64 *time) override;
	tCIRC CXPgetLastHeartbeat(tCIU32 link, tCIU32 size, tCiCXPheartbeat *heartbeat) override;
	// Takes one packet out of the FIFO and acknowledges it with its tag.
	tCIRC CXPreadEventPacket(tCIU32 link, tCIU32 size, tCiCXPeventPacket *packet) override;
	// Message `index` of a packet record; no such message zero-fills the message record.
	tCIRC CXPparseEventPacket(tCIU32 index, tCIU32 packetSize, tCiCXPeventPacket *packet,
	                          tCIU32 messageSize, tCiCXPeventMessage *message) override;
	// One CRC step; the result is the CRC register as a u32.
	tCIRC ZTCXPCRC(tCIU32 crc, tCIU32 word) override;
	// Arms or disarms one CoaXPress signal (ids 0x11 to 0x26) on one link.
	tCIRC SetSignalEnabled(tPrivateSignalHandle *handle, tCIU8 enable) override;
	// A flush of the event signal empties its link's event FIFO; without a handle, all four.
	tCIRC DoSignalQueueOp(tPrivateSignalHandle *handle, tCIU32 operation) override;

	// Camera register lists (pause and acquisition markers, option 15 after each write) and
	// the camera's answers to automatic camera-file values.
	tCIRC CXPwriteRegList(tCIU32 link, tCIU32 count, tCIU32 *pairs) override;
	tCIRC CXPautoInquire(tCIU32 link, tCIU32 query, tCIU32 *result) override;
	static const tCXPtapGeometry CXPTapGeometries[3];

	// The link bring-up of a camera file, for every CoaXPress family; ends with AfterCXPinit.
	tCIRC AfterCONinit(tCItypedData *cameraList) override;

	// Links: master discovery, reset, speed, resynchronisation, proof of I/O.
	tCIRC ResetLinks(tCIU32 count);
	tCIRC CXPconfigureLinkSpeed(tCIU32 link, tCIU32 links, tCIU32 speed, tCIU8 force);
	tCIRC CXPfindLinkSpeed(tCIU32 link, tCIU32 speed, tCIU32 *links);
	// Reports through the last status once the link is mapped; returns 0 from there on.
	tCIRC CXPresyncFunc(tCIU32 link, tCIU32 speed, tCIU32 *links);
	tCIRC CXPreadRegUntilGood(tCIU32 link, tCIU32 address, tCIU32 timeoutMs, tCIU32 *value);
	tCIRC CXPverifyIO(tCIU32 count);
	tCIU8 CXPisPowerUp(tCIU32 link) override;
	tCIU8 CXPisLinkAlive(tCIU32 link) override;
	// The name of a speed code; unknown codes share one buffer that the next call overwrites.
	static const char *CXPspeedStr(tCIU32 code);
	// The board's row, nullptr for a device id that is not a CoaXPress board's.
	static const tCXPboardLinks *BoardLinks(tCIU32 pciId);

	// Version, link affinity and the camera-link map.
	tCIRC CXPversionNegotiate(tCIU32 *links, tCIU32 count, tCIU32 highest);
	tCIRC CXPtestRevision(int major, int minor) override;
	tCIRC CXPmapCameraLinks(tCIU32 count, tCXPlinkRecord *records) override;
	tCIRC CXPgetLink(tCIU32 *word) override;
	tCIRC CXPsetLink(tCIU32 word) override;
	tCIU32 GetLinkAffinity();

	static const tCXPlinkSpeed CXPLinkSpeeds[8];
	static const tCXPversion CXPVersions[3];
	static const tCXPlinkRecord sSupportConfigs[13];

	// Stores the flag and answers the previous one, so that a caller can put it back.
	int CXPsetNakedIO(int value);
	// The packet-control register and the bits of it that the bring-up clears.
	void CXP1setHls(tCIU32 reg, tCIU32 mask);
	// Four u32, valid as long as the object.
	tCIU32 *CXPgetLinkList() { return linkList; }
	// The configuration and camera lists, copies the feature keeps until the bring-up or the
	// object drops them (never the core's cached lists); either pointer may be null.
	tCIRC CXPgetCfgCamData(tCItypedData **cfg, tCItypedData **cam);
	void DropCfgCamData();
	// A numeric setting of a list: a u32 item, or a text read with "%d" (leading blanks and a
	// sign, anything after the digits ignored). 1 read into *value, 0 absent, -1 unreadable
	// (its text in *text).
	static int ListNumber(tCItypedData *list, const char *key, int32_t *value,
	                      const char **text);
	// Resolves sCXP1fields and the link fields against the family's table; called once the
	// table is in place.
	void FieldInitCXP1();
	// Empties the link's event FIFO and clears its count and EVENT_RCVD.
	tCIRC CXPclearEventFIFO(tCIU32 link);

	// The CoaXPress CRC-32 with the register held byte-swapped: start at 0xFFFFFFFF and use
	// the last value as the CRC word. The word form equals a step per word.
	static tCIU32 CXPCRCstep(tCIU32 crc, tCIU32 word);
	static tCIU32 CXPCRCwords(tCIU32 crc, const tCIU32 *words, size_t count);

	// Word helpers of event packets and data-space payloads.
	static constexpr tCIU32 CheckRedundant(tCIU32 word) // 0 when all four bytes are equal
	{
		return word == (word & 0xFFu) * 0x01010101u ? 0 : 1;
	}
	static constexpr tCIU32 Swap(tCIU32 word) { return __builtin_bswap32(word); }
	static constexpr tCIU32 BitOp(tCIU32 word, tCIU32 n) { return (word >> (n & 31u)) & 1u; }
	static constexpr tCIU32 ByteBitRev(tCIU32 word) // bits reversed inside each byte
	{
		word = ((word & 0x0F0F0F0Fu) << 4) | ((word >> 4) & 0x0F0F0F0Fu);
		word = ((word & 0x33333333u) << 2) | ((word >> 2) & 0x33333333u);
		return ((word & 0x55555555u) << 1) | ((word >> 1) & 0x55555555u);
	}

	// Names shared by every board; the indices are per board (fieldIndex).
	static const char *const sCXP1fields[kCXP1fields + 1];
	static const char *const sCXPlinkFields[kCXPlinkFields]; // without their "F_<link>_"
	static const tCXPbootReg CXPBootRegs[kCXPbootRegRows];

	// The control channel. Links follow the link rule; the drain and the reset take a host
	// link as it is (no mapping).
	tCIRC CXPsendCommand(tCIU32 link, int write, tCIU32 address, tCIU32 value, tCIU32 size);
	// `expectedCount` 0 takes any receive count; the words after the code stay for the caller.
	tCIRC CXPhandleAcknowledgement(tCIU32 link, int expectedCount);
	tCIRC CXPemptyRcvFIFO(tCIU32 link);
	tCIRC CXPclearTxRxFIFOs(tCIU32 link);
	// The same on a host link as it is (no mapping: the holder of a link's channel clears it).
	tCIRC ClearLinkFIFOs(tCIU32 link);
	tCIRC CXPclearAllTxRxFIFOs(tCIU32 count); // the first 1, 2 or 4 entries of linkList
	void CXPcontrolChannelReset(tCIU32 link);
	// A write whose acknowledgement is not awaited: the camera may not answer on the old link.
	tCIRC CXPforceReg(tCIU32 link, tCIU32 address, tCIU32 value);
	// "0x%08X name" of an acknowledgement word, in one buffer the next call overwrites.
	static char *CXPstrForAck(tCIU32 word);
	tCIRC CXPgetSizes(tCIU32 link);

	// Camera access around the bootstrap registers.
	tCIRC CheckRcvDataSize(tCIU32 address, tCIU32 asked, tCIU32 reported);
	tCIRC CXPgetBootAddr(tCIU32 link, tCIU32 row, tCIU32 *address); // rows 14 to 20
	tCIRC CXPreadBootAddr(tCIU32 link, tCIU32 row, tCIU32 *value);
	tCIRC CXPwriteBootAddr(tCIU32 link, tCIU32 row, tCIU32 value);

protected:
	// Logs a firmware check's verdict (an error when it refuses) and answers its code.
	tCIRC CXPreportFirmware(const tCXPfirmwareVerdict &verdict);
	// The bring-up in its phases; `stage` tells the caller how it left.
	struct tBringUp;
	enum tBringUpStage { kGoOn, kStop, kReturnAtOnce, kDoneAtOnce };
	tCIRC BringUpSettings(tBringUp &b, int *stage);
	tCIRC BringUpLinks(tBringUp &b, int *stage);
	tCIRC BringUpDiscovery(tBringUp &b, tCIU32 *local, int *stage);
	tCIRC MapCameraLinks(tBringUp &b, tCIU32 local);
	tCIRC BringUpEnd(tBringUp &b);
	void PulseFrontEnd();
	// SERDES_ALIGNED of all four links: sets linkAligned for each aligned one.
	tCIRC CountAligned(int *count);
	// The bit depth of a camera's pixel format, by PFNC code first, then by 1.x code.
	tCIRC PixelFormatDepth(tCIU32 value, tCIU32 *result);

	// The link argument: 0 to 3 or 255; anything else logs "<signature>(ERR:): BAD link %d".
	bool LinkArgumentOK(const char *signature, tCIU32 link) const;
	// The mapping entry: links as given while directLinks or nakedIO is set, else the
	// cached master link; an unknown master leaves the link as given.
	tCIU32 CXPgetMasterLink(tCIU32 link);
	// The rule, the mapping and the rule again on its result: per-link registers and state
	// are never reached with a link outside 0 to 3 (255 under naked I/O, no master known).
	tCIRC UseLink(const char *signature, tCIU32 link, tCIU32 *hostLink);
	// UseLink, then write access to the board (kCIEnoWrPermission without it).
	tCIRC UseWritableLink(const char *signature, tCIU32 link, tCIU32 *hostLink);
	// This frame grabber's own host link, its VFG number; false for a number above 3.
	bool OwnHostLink(tCIU32 *link) const;

	// One field of a host link's control registers; a failed request logs
	// "<signature>(ERR:): CXP_FIELD_PEEK/POKE failed for (<field>/<link>)".
	tCIRC LinkPeek(const char *signature, tCIU32 link, tCXPlinkField field, tCIU32 *value);
	tCIRC LinkPoke(const char *signature, tCIU32 link, tCXPlinkField field, tCIU32 value);
	// CXP_VER of a host link, written while holding its channel.
	tCIRC SetLinkVersion(const char *signature, tCIU32 link, tCIU32 version);
	// One control-channel transaction at a time per host link of the physical board, across
	// its nodes' handles and their processes: the driver's channel lock of the link, which
	// hands it to the longest waiter. Nested takes share the outer one. A wait longer than one
	// transaction of another caller may last gives kCIEtimeoutErr; a channel another caller
	// let go with its answer still on the way is waited out and drained first. A process that
	// did not open the handle (a forked child) gets kCIEinvalidStateErr.
	// `resumed`: taken again by a transaction that yielded it, its own answers its to take.
	tCIRC TakeChannel(tCIU32 link, bool resumed = false);
	void GiveChannel(tCIU32 link);
	// While holding the link's channel: an answer may still take `ms` (an okWAIT), for the
	// next holder should this one die.
	void AnswerMayTake(tCIU32 link, tCIU32 ms);
	class tChannelHold
	{
	public:
		tChannelHold(cZTVFGCXP1 &board, tCIU32 link) : mBoard(board), mLink(link)
		{
			mStatus = board.TakeChannel(link);
		}
		~tChannelHold()
		{
			if (mStatus == kCIEnoErr)
				mBoard.GiveChannel(mLink);
		}
		tChannelHold(const tChannelHold &) = delete;
		tChannelHold &operator=(const tChannelHold &) = delete;
		tCIRC Status() const { return mStatus; }
		// Lets another caller's transaction in between two of this one's.
		tCIRC Yield()
		{
			if (mStatus == kCIEnoErr)
				mBoard.GiveChannel(mLink);
			return mStatus = mBoard.TakeChannel(mLink, true);
		}

	private:
		cZTVFGCXP1 &mBoard;
		tCIU32 mLink;
		tCIRC mStatus;
	};
	// The acknowledgement wait; `version` receives the link's CXP_VER as it was read.
	tCIRC AwaitAcknowledgement(tCIU32 link, int expectedCount, tCIU32 *version);
	// Milliseconds of the control time-out (300 for the default).
	tCIU32 ControlTimeoutMs() const
	{
		return controlTimeout < 0 ? 300u : tCIU32(controlTimeout);
	}
	// Attempts a register access may make: option 14, at most kMaxRetries.
	int32_t RetryBudget() const;
	static constexpr int32_t kMaxRetries = 100;
	// The retry rule around one register access: `attempt` makes one attempt and names the
	// step that failed in retryStep; `again` repeats the access through the virtual interface.
	template <typename tAttempt, typename tAgain>
	tCIRC RetriedAccess(bool write, tCIU32 link, tCIU32 address, int32_t &counter,
	                    tAttempt attempt, tAgain again);
	tCIRC WriteRegAttempt(tCIU32 link, tCIU32 address, tCIU32 value);
	tCIRC ReadRegAttempt(tCIU32 link, tCIU32 address, tCIU32 *value);
	// Before a block access of operation `op`: the link aligned, its CXP_VER, its sizes.
	tCIRC BlockLinkReady(const char *signature, const char *op, tCIU32 link, tCIU32 *version);
	// The pointer register of a boot row for operation `op`, its failure logged.
	tCIRC BootPointer(const char *op, tCIU32 link, tCIU32 row, tCIU32 *pointer);
	// A configuration key read with "%d": false when absent or unreadable (logged).
	bool ConfigNumber(tCItypedData *cfg, const char *key, int32_t *value);
	// A field of one host link's block, for the event and heartbeat code; a failed request
	// logs "<signature>(ERR:): CXP_FIELD_PEEK/POKE failed for (<name>/<link>)".
	struct tLinkFieldRef {
		tCIU32 link;
		tCXPlinkField field;
	};
	static tLinkFieldRef LinkField(tCIU32 link, tCXPlinkField field) { return {link, field}; }
	tCIRC LinkFieldPeek(const char *signature, const tLinkFieldRef &f, tCIU32 *value)
	{
		return LinkPeek(signature, f.link, f.field, value);
	}
	tCIRC LinkFieldPoke(const char *signature, const tLinkFieldRef &f, tCIU32 value)
	{
		return LinkPoke(signature, f.link, f.field, value);
	}
	void ResolveLinkFields();
	bool WriteAccess() const { return (mOpenFlags & 3u) != 0; }
	// The link rule and write access, then the caller's record: not null and at least
	// `needed` bytes (a shorter one logs `shortText` with both sizes).
	tCIRC CheckLinkRecord(const char *signature, tCIU32 link, tCIU32 *hostLink,
	                      const void *record, tCIU32 size, size_t needed,
	                      const char *shortText);

	// The feature's diagnostics, under the CoaXPress register source.
	void CXPlog(const char *format, auto... args) const
	{
		ReportFrom(kZTLogIOMsgSourceCxpReg, kZTlogDebug, kTitleMessage, format, args...);
	}
	void CXPwarn(const char *format, auto... args) const
	{
		ReportFrom(kZTLogIOMsgSourceCxpReg, kZTlogWarning, kTitleWarning, format, args...);
	}
	void CXPerror(const char *format, auto... args) const
	{
		ReportFrom(kZTLogIOMsgSourceCxpReg, kZTlogError, kTitleError, format, args...);
	}
	void CXPverbose(const char *format, auto... args) const
	{
		if (DebugBit(kZTdebugVerbose))
			ReportFrom(kZTLogIOMsgSourceCxpReg, kZTlogDebug, kTitleVerbose, format,
			           args...);
	}

	static constexpr char kTitleMessage[] = "CoaXPress Register Message";
	static constexpr char kTitleWarning[] = "CoaXPress Register Warning";
	static constexpr char kTitleError[] = "CoaXPress Register Error";
	static constexpr char kTitleVerbose[] = "CoaXPress VERB Message";

	static constexpr uint32_t kHeadGuardCXP1 = 0x43585031u; // "CXP1"
	static constexpr uint32_t kTailGuardCXP1 = 0x31505843u;
	static constexpr int kHostLinks = 4;

	// Members in their fixed order, each at its construction value.
	uint32_t cxp1HeadGuard = 0;
	int32_t masterLink = -1; // 0 to 3 once known
	int32_t directLinks = 0; // links used as given while set (link reset, bring-up)
	int32_t nakedIO = 0;
	int32_t inMasterSearch = 0;
	int32_t bringUpBusy = 0;
	uint32_t streamPacketSize = 0;
	int32_t hardAckError = 0;
	int32_t streamSizePending = 1;
	uint32_t rcvFifoWords = 0;
	uint32_t droppedWords[kHostLinks] = {};
	uint32_t commandPending[kHostLinks] = {};
	uint32_t linkControlPacketSize[kHostLinks] = {};
	uint32_t sendFifoBytes[kHostLinks] = {};
	uint32_t rcvFifoBytes[kHostLinks] = {};
	uint32_t writePayloadMax[kHostLinks] = {}; // 0 while the sizes are not known
	uint32_t readPayloadMax[kHostLinks] = {};
	int32_t linksReset = 0;
	uint32_t linkList[kHostLinks] = {}; // host link of each camera link
	int32_t cameraOfLink[kHostLinks] = {-1, -1, -1, -1};
	uint32_t linkAligned[kHostLinks] = {};
	uint32_t numLinks = 0;
	uint32_t boardLinks = 0;
	uint32_t lastAckCode = 0;
	uint32_t tentativeAcks = 0;
	int32_t usualInit = 1;
	tCItypedData *cfgList = nullptr; // copies of the core's lists, owned
	tCItypedData *camList = nullptr;
	uint32_t cxpVersion = 0x10001;             // 1.1
	int32_t writeRetries[kHostLinks + 1] = {}; // index 4 for the master-link number
	int32_t readRetries[kHostLinks + 1] = {};
	uint32_t pktCtlReg = 0;
	uint32_t pktCtlMask = 0;
	int32_t controlPacketSizeSetting = -1;
	int32_t streamPacketSizeSetting = -1;
	int32_t controlTimeout = -1; // milliseconds, -1 for the default
	uint32_t nextTag = 0;        // 0 to 255
	uint32_t lastTagSent = 0;
	uint32_t lastTagReceived = 0;
	int32_t fieldIndex[kCXP1fields] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
	// Where each link field is: register, mask and lowest bit; mask 0 while unresolved.
	struct tLinkFieldSpot {
		tCIU32 reg, mask, lowBit;
	};
	tLinkFieldSpot linkFields[kHostLinks][kCXPlinkFields] = {};
	// Within one register access: the step tag of the attempt that failed last, for the
	// retry rule's messages (null when the failure is not retried).
	const char *retryStep = nullptr;
	// Takes of each host link's channel in progress; whether the driver's lock is held; an
	// answer of this object's command still to come; whether the driver has no channel lock;
	// the process that made the object, the one whose file the channel is held for.
	int32_t channelDepth[kHostLinks] = {};
	int32_t channelHeld[kHostLinks] = {};
	int32_t answerOwed[kHostLinks] = {};
	int32_t channelUnguarded = 0;
	int32_t openerPid = 0;
	uint32_t cxp1TailGuard = 0;
};

// Inline: the family's check of every entry folds it in.
inline tCIRC cZTVFGCXP1::VerifyInstance()
{
	return (cxp1HeadGuard == kHeadGuardCXP1 && cxp1TailGuard == kTailGuardCXP1) ? kCIEnoErr : kCIEbadToken;
}
