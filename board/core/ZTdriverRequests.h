// The kernel driver's interface: request codes, their records and the status records.
#pragma once

#include <cstddef>
#include <cstdint>

// Private requests: Linux ioctl encoding, type 'V', direction in bits 30-31, record size in
// bits 16-29, request number in bits 0-7. Codes are compared as u32.
enum tZTdriverRequest : uint32_t {
	ZT_VIDIOC_QUERYCAP = 0x80685600u,
	ZT_SET_DEVICE_FLAGS = 0x400456D2u,
	ZT_DRIVER_LOG = 0x401056D3u,
	ZT_GET_STATUS_STATIC = 0x810C56D4u,
	ZT_GET_STATUS_DYNAMIC = 0x80D056D5u,
	ZT_FLASH_WRITE = 0xC01056D6u,
	ZT_REGISTER_READ = 0xC00856D7u,
	ZT_REGISTER_WRITE = 0x400C56D8u,
	ZT_REGISTER_WRITE_IF_MATCH = 0x402456D9u,
	ZT_SET_DMA_FRAME_COUNT = 0x402456DAu,
	ZT_USER_DMA_SETUP = 0x403856DBu,
	ZT_EOF_POLLING = 0x400856DCu,
	ZT_SIGNAL_QUEUE = 0xC01856DDu,
	ZT_SIGNAL_PENDING = 0xC07056DEu,
	ZT_CTAB_WRITE = 0x401056DFu,
	ZT_CTAB_READ = 0xC01056E0u,
	ZT_DESC_SET = 0x401856E1u,
	ZT_DESC_GET = 0xC01856E2u,
	ZT_CLEAR_EVENTS = 0x400456E3u,
	ZT_STATE_TRANSITION = 0x400C56E4u,
	ZT_SERIAL_DATA_GET = 0xC01056E5u,
	ZT_MISC_DRVR_INFO = 0xC03856E6u,
	ZT_ADVISE_START_DMA = 0xC00856E7u,
	ZT_SET_MODE = 0x400456E8u,
	ZT_SET_BUFF_AVAIL = 0x400456E9u,
	ZT_GET_BUFF_STATUS = 0xC00856EAu,
	ZT_GET_BUFF_ID = 0xC00856EBu,
	ZT_GET_XINFO = 0xC02856ECu,
	ZT_SPECIAL_DRVR_IO = 0xC01456EDu,
	ZT_DPM_IO = 0x403056EEu,
	ZT_SPECIAL_TEST = 0xC02056EFu,
	ZT_OOB_IOCTL = 0x400456F0u,
};

// Record size encoded in a request code.
constexpr uint32_t ZTrequestSize(uint32_t code) { return (code >> 16) & 0x3FFFu; }

// The library's driver interface version; compatible when the upper 16 bits match.
constexpr uint32_t kZTdriverIfaceVersion = 0x90921C84u;
constexpr char kZTdriverName[] = "zentrel";

// Capability reply of VIDIOC_QUERYCAP (104 bytes): driver name at 16, version at 28.
struct tZTcapability {
	uint8_t head[16];
	uint8_t driver[12];  // NUL-terminated driver name
	uint32_t version;
	uint8_t rest[72];
};
static_assert(sizeof(tZTcapability) == 104);
static_assert(offsetof(tZTcapability, driver) == 16);
static_assert(offsetof(tZTcapability, version) == 28);

// Static status record (ZT_GET_STATUS_STATIC, 268 bytes).
struct tZTstatusStatic {
	uint8_t reserved0[64];
	uint32_t numaNode;        // 64
	uint32_t boardType;       // 68: 1 to 18
	uint32_t reserved72;
	uint32_t pciDeviceId;     // 76
	uint32_t infoHi;          // 80: board configuration bits
	uint32_t infoLo;          // 84: frame-grabber bits
	uint32_t reserved88;
	uint32_t deviceIndex;     // 92
	uint32_t fgNumber;        // 96: 0 for the master
	char busName[64];         // 100
	uint32_t reserved164[2];
	uint32_t isMaster;        // 172
	uint32_t reserved176;
	uint32_t registerCount;   // 180
	uint32_t mappingUnit;     // 184
	uint32_t serialRingSize;  // 188: bytes of the serial receive ring
	uint32_t reserved192[3];
	char fgName[64];          // 204
};
static_assert(sizeof(tZTstatusStatic) == 268);
static_assert(offsetof(tZTstatusStatic, numaNode) == 64);
static_assert(offsetof(tZTstatusStatic, boardType) == 68);
static_assert(offsetof(tZTstatusStatic, pciDeviceId) == 76);
static_assert(offsetof(tZTstatusStatic, infoHi) == 80);
static_assert(offsetof(tZTstatusStatic, infoLo) == 84);
static_assert(offsetof(tZTstatusStatic, deviceIndex) == 92);
static_assert(offsetof(tZTstatusStatic, fgNumber) == 96);
static_assert(offsetof(tZTstatusStatic, busName) == 100);
static_assert(offsetof(tZTstatusStatic, isMaster) == 172);
static_assert(offsetof(tZTstatusStatic, registerCount) == 180);
static_assert(offsetof(tZTstatusStatic, mappingUnit) == 184);
static_assert(offsetof(tZTstatusStatic, fgName) == 204);
static_assert(offsetof(tZTstatusStatic, serialRingSize) == 188);

// Interrupt counters of the dynamic status, in record order.
enum tZTinterruptCounter : uint32_t {
	kZTicTotal, kZTicCTAB, kZTicOverstep, kZTicHardware, kZTicTrigger, kZTicSerial,
	kZTicQuad, kZTicEOF, kZTicCXP, kZTicCXPbits, kZTicGen2bits, kZTicCount
};

// The nine words of a buffer set-up, as ZT_SET_DMA_FRAME_COUNT sends them.
struct tZTbufferSetup {
	uint32_t frameCount;
	uint32_t bitsPerPixel;
	uint32_t bytesPerPixel;  // 0 packed
	uint32_t hSize;
	uint32_t vSize;
	uint32_t hOffset;
	uint32_t vOffset;
	uint32_t formatCode;
	uint32_t flags;
};
static_assert(sizeof(tZTbufferSetup) == 36);

// Dynamic status record (ZT_GET_STATUS_DYNAMIC, 208 bytes).
struct tZTstatusDynamic {
	int32_t masterIndex;          // 0
	uint32_t switchSetting;       // 4
	int32_t descCounter;          // 8: -1 after the driver lost its store
	uint32_t setupLevel;          // 12
	uint32_t transitionSeq;       // 16
	uint32_t stateWord;           // 20
	uint32_t bufferMode;          // 24
	uint32_t errorBits;           // 28
	uint32_t reserved32;
	uint32_t deviceFlags;         // 36
	uint32_t openCount;           // 40
	uint32_t waitCount;           // 44
	uint32_t reserved48;
	uint32_t counters[kZTicCount];  // 52 to 92
	uint32_t serialWrite;         // 96: serial receive ring write index
	uint32_t serialRead;          // 100: read index
	// The driver's count of buffer set-ups, raised by every change of the memory its DMA writes
	// (0: a driver that keeps no count), its count of acquisition starts, and the set-up the
	// last start acquired into: the frames counted since that start are that set-up's.
	uint32_t setupGeneration;     // 104
	uint32_t startCount;          // 108
	tZTbufferSetup setup;         // 112 to 144
	uint32_t startSetup;          // 148
	uint32_t reserved152[10];
	uint64_t userBuffer;          // 192: the user buffer set up, 0 for driver buffers
	uint64_t privateValue;        // 200
};
static_assert(sizeof(tZTstatusDynamic) == 208);
static_assert(offsetof(tZTstatusDynamic, descCounter) == 8);
static_assert(offsetof(tZTstatusDynamic, stateWord) == 20);
static_assert(offsetof(tZTstatusDynamic, deviceFlags) == 36);
static_assert(offsetof(tZTstatusDynamic, waitCount) == 44);
static_assert(offsetof(tZTstatusDynamic, counters) == 52);
static_assert(offsetof(tZTstatusDynamic, counters) + 4 * kZTicGen2bits == 92);
static_assert(offsetof(tZTstatusDynamic, setup) == 112);
static_assert(offsetof(tZTstatusDynamic, setup) + offsetof(tZTbufferSetup, flags) == 144);
static_assert(offsetof(tZTstatusDynamic, privateValue) == 200);
static_assert(offsetof(tZTstatusDynamic, serialWrite) == 96);
static_assert(offsetof(tZTstatusDynamic, serialRead) == 100);
static_assert(offsetof(tZTstatusDynamic, userBuffer) == 192);
static_assert(offsetof(tZTstatusDynamic, setupGeneration) == 104);
static_assert(offsetof(tZTstatusDynamic, startCount) == 108);
static_assert(offsetof(tZTstatusDynamic, startSetup) == 148);

// Device-flags word and state word.
constexpr uint32_t kZTdevFlagDebugMask = 0x0Fu;
constexpr uint32_t kZTdevFlagExclusive = 0x10u;
constexpr uint32_t kZTstateMask = 0x0Fu;
constexpr uint32_t kZTstateAborted = 0x20000000u;
constexpr uint32_t kZTstateSIP = 0x40000000u;

struct tZTreqDriverLog {
	uint32_t level;
	uint32_t length;  // without the NUL
	uint64_t text;    // pointer
};
static_assert(sizeof(tZTreqDriverLog) == 16);

struct tZTreqRegRead {
	uint32_t reg;
	uint32_t value;
};
static_assert(sizeof(tZTreqRegRead) == ZTrequestSize(ZT_REGISTER_READ));

struct tZTreqRegWrite {
	uint32_t reg;
	uint32_t value;
	uint32_t mask;
};
static_assert(sizeof(tZTreqRegWrite) == ZTrequestSize(ZT_REGISTER_WRITE));

// Written atomically when at least one compare pair with a non-zero mask matches.
struct tZTreqRegWriteIfMatch {
	uint32_t reg;
	uint32_t value;
	uint32_t writeMask;
	struct {
		uint32_t value;
		uint32_t mask;
	} compare[3];
};
static_assert(sizeof(tZTreqRegWriteIfMatch) == ZTrequestSize(ZT_REGISTER_WRITE_IF_MATCH));

static_assert(sizeof(tZTbufferSetup) == ZTrequestSize(ZT_SET_DMA_FRAME_COUNT));

struct tZTreqUserDMA {
	tZTbufferSetup setup;
	uint32_t pad;
	uint64_t pointer;  // buffer or scatter-gather list
	uint64_t size;     // byte size or entry count
};
static_assert(sizeof(tZTreqUserDMA) == ZTrequestSize(ZT_USER_DMA_SETUP));
static_assert(offsetof(tZTreqUserDMA, pointer) == 40);

struct tZTreqEOFPolling {
	uint32_t zero;
	uint32_t mode;  // 2 on, 0 off
};
static_assert(sizeof(tZTreqEOFPolling) == ZTrequestSize(ZT_EOF_POLLING));

struct tZTreqSignalQueue {
	uint32_t operation;  // 0 queued, 1 received, 2 dropped, 3 flush, 4 take one
	uint32_t signal;
	uint64_t time;
	uint32_t count;
	uint32_t pad;
};
static_assert(sizeof(tZTreqSignalQueue) == ZTrequestSize(ZT_SIGNAL_QUEUE));

constexpr uint32_t kZTmaxPendingSignals = 104;
struct tZTreqSignalPending {
	uint32_t count;
	uint8_t signals[kZTmaxPendingSignals];
	uint32_t pad;
};
static_assert(sizeof(tZTreqSignalPending) == ZTrequestSize(ZT_SIGNAL_PENDING));

struct tZTreqCTAB {
	uint32_t count;   // 16
	uint32_t offset;  // 0 horizontal, 256 vertical
	uint64_t entries;
};
static_assert(sizeof(tZTreqCTAB) == ZTrequestSize(ZT_CTAB_WRITE));
static_assert(sizeof(tZTreqCTAB) == ZTrequestSize(ZT_CTAB_READ));

constexpr uint32_t kZTdescBlockSize = 22552;
struct tZTreqDescSet {
	uint32_t slot;
	uint32_t argument;
	uint64_t list;  // offset form, or 0
	uint32_t size;  // 22552 with a list, 0 without
	uint32_t pad;
};
static_assert(sizeof(tZTreqDescSet) == ZTrequestSize(ZT_DESC_SET));

struct tZTreqDescGet {
	uint32_t slot;
	uint32_t pad;
	uint64_t buffer;
	uint32_t size;  // 22552
	uint32_t pad2;
};
static_assert(sizeof(tZTreqDescGet) == ZTrequestSize(ZT_DESC_GET));

struct tZTreqStateTransition {
	uint32_t sequence;
	uint32_t state;
	uint32_t argument;
};
static_assert(sizeof(tZTreqStateTransition) == ZTrequestSize(ZT_STATE_TRANSITION));

struct tZTreqSerialData {
	uint64_t buffer;
	uint32_t size;  // capacity in, bytes received out
	uint32_t pad;
};
static_assert(sizeof(tZTreqSerialData) == ZTrequestSize(ZT_SERIAL_DATA_GET));

struct tZTreqMiscInfo {
	uint32_t operation;  // 1 to 5
	uint32_t words[13];
};
static_assert(sizeof(tZTreqMiscInfo) == ZTrequestSize(ZT_MISC_DRVR_INFO));

struct tZTreqBuffIndex {
	uint32_t index;
	uint32_t value;  // status or buffer id (out)
};
static_assert(sizeof(tZTreqBuffIndex) == ZTrequestSize(ZT_GET_BUFF_STATUS));

// Extra information of one frame (ZT_GET_XINFO, 40 bytes): frame ID in, the rest out.
constexpr uint32_t kZTxinfoUnknownFrame = 0xFFFFFFFDu;
constexpr uint32_t kZTxinfoAgedOut = 0xFFFFFFFEu;
struct tZTreqExtraInfo {
	uint32_t frameID;
	uint32_t buffNdx;
	uint32_t linesLastFrame;
	uint32_t fill;
	uint64_t timestamp;
	uint32_t CXPsrcTag;
	uint32_t CXPxOffset;
	uint32_t CXPyOffset;
	uint32_t reserved;
};
static_assert(sizeof(tZTreqExtraInfo) == ZTrequestSize(ZT_GET_XINFO));
static_assert(offsetof(tZTreqExtraInfo, timestamp) == 16);
static_assert(offsetof(tZTreqExtraInfo, CXPyOffset) == 32);

struct tZTreqFlashWrite {
	uint32_t count;
	uint32_t pad;
	uint64_t data;
};
static_assert(sizeof(tZTreqFlashWrite) == ZTrequestSize(ZT_FLASH_WRITE));

// Dual-port memory write then read (ZT_DPM_IO, 48 bytes).
struct tZTreqDPM {
	uint32_t w0, w1, writeCount, pad0;
	uint64_t writeData;
	uint32_t r0, r1, readCount, pad1;
	uint64_t readData;
};
static_assert(sizeof(tZTreqDPM) == ZTrequestSize(ZT_DPM_IO));
static_assert(offsetof(tZTreqDPM, r0) == 24 && offsetof(tZTreqDPM, readData) == 40);

// Words a Tessel board carries in its CPLD and flash: the CPLD identification word (CPLD 2)
// that the revision word (CPLD 0) needs, and the marker (flash 0x200000) of the serial block.
constexpr uint16_t kZTtesselCPLDid = 0x5A31u;
constexpr uint16_t kZTtesselSerialMarker = 0x5A53u;

// The second-generation serial flash: the command-guard code every word written to its
// command register carries in bits 0-7, and the marker of the serial block (flash word
// 0x700000, bytes 0xE00000 and 0xE00001, the low byte first).
constexpr uint32_t kZTflashGuardCode = 0xA5u;
constexpr uint16_t kZTgen2SerialMarker = 0x5A32u;

// ZT_MISC_DRVR_INFO record viewed by its fields.
struct tZTreqMiscInfoFields {
	uint32_t operation;
	uint32_t level;
	uint32_t frame;    // or the list length (sub-operation 5)
	uint32_t block;
	uint64_t in;       // virtual address, or the list address (sub-operation 5)
	uint64_t word24;
	uint64_t word32;
	uint64_t word40;
	uint64_t word48;
};
static_assert(sizeof(tZTreqMiscInfoFields) == ZTrequestSize(ZT_MISC_DRVR_INFO));
static_assert(offsetof(tZTreqMiscInfoFields, word48) == 48);

struct tZTreqSpecialTest {
	uint32_t test;
	uint32_t words[7];
};
static_assert(sizeof(tZTreqSpecialTest) == ZTrequestSize(ZT_SPECIAL_TEST));

struct tZTreqSpecialDrvrIO {
	uint32_t operation;
	uint32_t word4;
	uint32_t value;  // sub-operation 1: the driver I/O flags
	uint32_t word12;
	uint32_t word16;
};
static_assert(sizeof(tZTreqSpecialDrvrIO) == ZTrequestSize(ZT_SPECIAL_DRVR_IO));

struct tZTreqTwoWords {
	uint32_t first;
	uint32_t second;
};
static_assert(sizeof(tZTreqTwoWords) == ZTrequestSize(ZT_ADVISE_START_DMA));

// One entry of a user scatter-gather list.
struct tZTsgEntry {
	uint64_t address;
	uint64_t bytes;
};
static_assert(sizeof(tZTsgEntry) == 16);
