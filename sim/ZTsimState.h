// The simulated driver's shared state: one memory segment per board set, each physical board
// under its own robust lock, what the whole set shares under the set's.
#pragma once

#include "ZTsim.h"
#include "board/core/ZTdriverRequests.h"
#include "sim/ZTsimRing.h"

#include <pthread.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ZTsim
{

constexpr uint32_t kMaxNodes = 32;
constexpr uint32_t kMaxRegisters = 8192;
constexpr uint32_t kSlots = 10;
constexpr uint32_t kCtabEntries = 512;
constexpr uint32_t kMaxOpens = 128;
constexpr uint32_t kMaxFaults = 64;
constexpr uint32_t kRequestLogSize = 2048;
constexpr uint32_t kDriverLogSize = 256;
constexpr uint32_t kDriverLogText = 256;
constexpr uint32_t kMaxHoles = 16;
constexpr uint32_t kBoardWords = 1024; // registers one physical board shares between nodes
constexpr uint32_t kMaxFrames = 4096;  // driver buffers per node
constexpr uint32_t kHistory = 1024;    // frames whose extra information is kept
constexpr uint32_t kSignals = 128;
constexpr uint32_t kSignalDepth = 64;
constexpr uint32_t kSerialRing = 4096;
constexpr uint32_t kFlashKeep = 65536;
constexpr uint32_t kDPMWords = 1024;
constexpr uint32_t kModelWords = 4096; // state a family's register model keeps per node
constexpr uint32_t kBoardModelBytes = 2u << 20; // a register model's own state per board

enum tNodeKind : uint32_t { kAbsent = 0, kZentrel = 1, kForeign = 2 };

// Setup levels the driver reports (dynamic status offset 12).
enum tSetupLevel : uint32_t {
	kSetupNone = 0, // 0 to 2: not initialised
	kSetupUserBufferGone = 3,
	kSetupNoFirmware = 4,
	kSetupInitialised = 5,
	kSetupDMAConfigured = 6,
};

// Clear bits of ZT_CLEAR_EVENTS beyond the per-event bits of the poll map.
constexpr uint32_t kClearOverstepCount = 0x00000200u;
constexpr uint32_t kClearFrameCounters = 0x00000400u; // total, quad, EOF and the history
constexpr uint32_t kClearOtherCounters = 0x00000800u; // CTAB, trigger, serial, CXP, bit words
constexpr uint32_t kClearErrorBits = 0x08000000u;
constexpr uint32_t kClearHardwareCount = 0x10000000u;
constexpr uint32_t kClearNoMapping = 0x20000000u;
constexpr uint32_t kClearDriverConditions = 0x40000000u;

// Driver poll bits.
constexpr uint32_t kPollEOF = 0x0001, kPollHW = 0x0002, kPollTrig = 0x0004,
                   kPollNoFirmware = 0x0008, kPollDriverErr = 0x0010, kPollMechanics = 0x0020,
                   kPollCTAB = 0x0040, kPollSerial = 0x0080, kPollQuad = 0x0100,
                   kPollOverstep = 0x0200, kPollCXP = 0x0400, kPollGn2 = 0x1000;

struct tNodeConfig {
	uint32_t kind;
	char foreignDriver[16];
	uint32_t board;   // nodes with the same number form one physical board
	uint32_t version; // driver interface version
	uint32_t switchSetting;
	uint32_t hasFirmwareSwitch; // a firmware write makes the switch firmwareSwitch
	uint32_t firmwareSwitch;
	uint32_t setupLevel; // after reset
	uint64_t framePeriodNs;
	uint32_t camera; // a reset attaches the board's camera, powered and answering
	uint32_t holeCount;
	uint32_t holes[kMaxHoles][2]; // first, last register of a hole
	tZTstatusStatic statics;
};

struct tFrameInfo {
	uint32_t frameID;
	uint32_t buffer;
	uint32_t lines;
	uint32_t tag;
	uint64_t timestamp;
	uint32_t xOffset;
	uint32_t yOffset;
};

struct tSignalEvent {
	uint64_t time;
	uint32_t count;
	uint32_t pad;
};

struct tSignalQueue {
	tRingEnds<kSignalDepth> ends;
	uint32_t received, dropped, fired;
	uint32_t pollBits;
	tSignalEvent events[kSignalDepth];
};

// Kinds of DMA memory a set-up described.
enum tDMAKind : uint32_t {
	kDMAnone,
	kDMAdriver,
	kDMAuser,
	kDMAsg,
	kDMAphysical,
	kDMAgpu,
	kDMAdgma
};

struct tNode {
	tNodeConfig cfg;
	tZTstatusDynamic dyn; // per-open fields are filled in at each read
	uint32_t debugLevel;
	int32_t claimOpen; // open holding exclusive write, -1 none
	uint32_t regs[kMaxRegisters];
	uint32_t ctab[kCtabEntries];
	uint32_t slotFull[kSlots];
	uint8_t slots[kSlots][kZTdescBlockSize];

	// DMA and acquisition.
	uint32_t dmaKind;
	uint32_t dmaGeneration; // names the driver-buffer segment
	uint64_t frameBytes;    // bytes of one frame's pixels
	uint64_t bufferSpacing; // frame bytes rounded up to the mapping unit
	int32_t userDMApid;     // process whose memory holds user or scatter-gather buffers
	uint64_t userAddress;   // user memory or list address, size or entry count
	uint64_t userSize;
	uint32_t contentWritten; // frames whose pixels reached user memory
	int32_t contentWriter;   // process whose thread writes pixels now, 0 none
	uint32_t contentJobs;    // pixel jobs finished
	uint32_t contentEpoch;   // raised when the ring or the frame counters start over
	uint32_t mapCount;
	uint32_t advised, eofPolling;
	uint32_t advisedAtStart; // ZT_ADVISE_START_DMA count when the acquisition started
	uint64_t acqStartNs; // time base of the running acquisition
	uint64_t framesDue;  // frames accounted since acqStartNs
	uint32_t snapshotLeft;
	uint32_t blockCount;
	int32_t frameSignal;
	uint32_t conditions; // sticky error poll bits: hardware, overstep, driver, firmware
	uint32_t buffStatus[kMaxFrames]; // buffer mode 1: 0 free, 1 filled
	uint32_t freeQueue[kMaxFrames];
	tRingEnds<kMaxFrames> freeEnds;
	tFrameInfo history[kHistory];
	uint32_t historyClear; // every entry unknown: no frame since the history was cleared
	tSignalQueue signals[kSignals];
	tRingEnds<kSerialRing> serialEnds; // the serial receive ring
	uint8_t serial[kSerialRing];
	uint32_t flashTotal;
	uint8_t flash[kFlashKeep];
	uint32_t dpm[kDPMWords];
	uint32_t drvrIOflags;
	uint32_t firmwareLoadLocked; // special driver I/O 4 answers "locked"
	uint32_t plainRegisters; // answers without its family's register model
	uint32_t boardSlot;      // zentrel nodes of the same board before this one
	uint32_t waiters;        // callers inside poll on its opens (recountWaiters)
	uint32_t patternSeed;    // of the frames it makes; 0 after a reset
	uint32_t openBits[kMaxOpens / 32]; // its entries in the open table
	uint32_t startOpen, setupOpen; // open (index + 1) that started, that set up; 0 none
	uint32_t serialOpen; // open (index + 1) whose store fills slot 6, the serial claim; 0 none
	uint32_t model[kModelWords];
};

struct tOpen {
	uint32_t inUse;
	int32_t pid;
	uint64_t startTime; // of the process, to tell a reused pid
	uint64_t pidNs;     // inode of its PID namespace: another one's ids name other processes
	uint64_t lockByte;  // of the lock segment, write-locked by the opener while it lives; 0 none
	uint32_t node;
	uint32_t write;
	uint32_t waiting; // callers of this open inside poll
	uint32_t sigPoll; // poll bits of signals fired since this open's last poll reported them
	uint32_t seen[kZTicCount];
	uint8_t sigFired[kSignals / 8];
};

struct tFault {
	uint32_t inUse;
	uint32_t node;  // kMaxNodes: every node
	uint32_t point; // 0 open, 1 mmap, else a request code
	int32_t error;
	int32_t count; // -1 every time
};

// A logged request as the ring keeps it: the record's bytes as they came in, then as they went
// out, side by side, so that a small request touches a single line of the ring.
struct alignas(64) tRequestSlot {
	uint64_t sequence;
	int32_t pid;
	int32_t fd;
	uint32_t node;
	uint32_t code;
	int32_t error;
	uint32_t size;
	uint8_t bytes[2 * ZT_SIM_LOG_RECORD_MAX]; // in, then out, each min(size, the maximum) long
};

struct tDriverLogEntry {
	uint32_t level;
	char text[kDriverLogText];
};

// A node's DMA set-up as the driver publishes it: where its frames go.
struct tDMASetup {
	tZTbufferSetup setup;
	uint32_t kind;       // tDMAKind
	uint32_t generation; // of the driver-buffer segment (kDMAdriver)
	uint32_t level;      // setup level it leaves
	uint32_t setupOpen;  // open (index + 1) that made it; 0 none
	uint32_t keepRing;   // the buffers' queue and frame history stay as they are
	int32_t userPid;     // user or scatter-gather memory: its process, address, size
	uint64_t userAddress;
	uint64_t userSize;
};

// A change of a node's set-up under way (its board's lock held). Each step of it is written
// here before the node shows any of it, so that the next holder of the lock, when the process
// making it died half-way, ends it: it removes a segment that was never whole, or publishes a
// whole set-up again from the start. The stage is one store.
enum tChangeStage : uint32_t {
	kChangeNone = 0,
	kChangeMaking = 1, // the segment of next.generation is being made; nothing shown yet
	kChangeWhole = 2,  // next is whole: it replaces what the node shows
};
struct tSetupChange {
	uint32_t stage;
	uint32_t node;
	uint32_t oldKind; // what the change lets go
	uint32_t oldGeneration;
	tDMASetup next;
};

// A store of bytes into memory the driver keeps for a node (a descriptor slot, the flash a
// ZT_FLASH_WRITE fills, the dual-port memory) under way, as a set-up change is: the bytes come
// into the record first (kChangeMaking, dropped when the process dies then), and once they are
// whole (kChangeWhole) they go into their place with what goes with them (the slot's state,
// the serial claim and the counter; the firmware's effects on the board), done again from the
// start by the next holder of the lock when a death cut it short.
enum tStoreTarget : uint32_t { kStoreSlot = 0, kStoreFlash = 1, kStoreDPM = 2 };
struct tStoreChange {
	uint32_t stage; // tChangeStage
	uint32_t node;
	uint32_t target; // tStoreTarget
	uint32_t index;  // the slot; the first word of the dual-port memory
	uint32_t length; // of the bytes: a block, the flash bytes kept, the words' bytes
	uint32_t total;  // flash: the bytes the write gave
	uint32_t full;   // slot: a block in it afterwards
	uint32_t serialOpen; // slot 6: the serial claim afterwards (open index + 1, 0 none)
	int32_t counter;     // slot: the descriptor counter afterwards
	uint8_t bytes[kFlashKeep];
};
static_assert(kFlashKeep >= kZTdescBlockSize && kFlashKeep >= kDPMWords * 4);

// The release of an open under way (its board's lock held), ended by the next holder of the lock
// when the releasing process died half-way: as a driver's release of a file, the release of an
// open is whole whoever dies. `open` (index + 1) is stored last and cleared last.
struct tOpenRelease {
	uint32_t open;
	uint32_t node;
	int32_t pid;
	uint32_t died; // as releaseOpen was asked
};

struct tBoard {
	pthread_mutex_t lock; // the requests and controls of its nodes
	tSetupChange change;  // of one of its nodes, while under way
	tOpenRelease release; // of one of its nodes' opens, while under way
	tStoreChange store;   // into one of its nodes' memory, while under way
	uint32_t words[kBoardWords];
	uint64_t modelUsed; // bytes of `model` handed out since the last reset
	alignas(64) uint8_t model[kBoardModelBytes];
};

struct tHeader {
	uint32_t magic;
	uint32_t layout;
	uint32_t ready;
	uint32_t generation; // raised by every reset; older descriptors answer ENODEV
	pthread_mutex_t lock;
	char spec[512];
	uint32_t nodeCount;
	uint32_t bufferSerial; // names driver-buffer segments; survives resets
	uint64_t lockSerial;   // the last lock byte an open took; survives resets
	uint32_t virtualTime;
	uint64_t virtualNs;
	tNode nodes[kMaxNodes];
	tBoard boards[kMaxNodes];
	tOpen opens[kMaxOpens];
	tFault faults[kMaxFaults];
	uint32_t faultCount; // faults in use; a request looks at the table only when some are
	uint64_t requestSeq; // taken atomically: the requests of two boards log side by side
	tRequestSlot requests[kRequestLogSize];
	uint32_t driverLogCount;
	tDriverLogEntry driverLog[kDriverLogSize];
};

// The active set of this process, attached on activation.
tHeader *active();

// The physical board of a node, whose lock guards it.
inline tBoard &boardOf(tHeader *h, uint32_t node)
{
	return h->boards[(node < kMaxNodes ? h->nodes[node].cfg.board : 0) % kMaxNodes];
}

// Holds the set's lock (recovers it from a holder that died): the open table's slots, faults,
// logs. Taken after a board's lock, never before one.
class cLock
{
public:
	explicit cLock(tHeader *h);
	~cLock();
	cLock(const cLock &) = delete;
	cLock &operator=(const cLock &) = delete;

private:
	tHeader *h_;
};

// Holds the lock of a node's physical board: its nodes' state and their opens' fields. One
// board's lock at a time; the pixels its section claimed are written once it is let go.
class cBoardLock
{
public:
	cBoardLock(tHeader *h, uint32_t node);
	~cBoardLock();
	cBoardLock(const cBoardLock &) = delete;
	cBoardLock &operator=(const cBoardLock &) = delete;

private:
	pthread_mutex_t *m_;
};

// Holds every board's lock and then the set's: a reset.
class cWholeSetLock
{
public:
	explicit cWholeSetLock(tHeader *h);
	~cWholeSetLock();
	cWholeSetLock(const cWholeSetLock &) = delete;
	cWholeSetLock &operator=(const cWholeSetLock &) = delete;

private:
	tHeader *h_;
};

void initRobustMutex(pthread_mutex_t *m);

// The opens of a node, by index in the table (its board's lock held).
template <typename H, typename F> void forEachOpen(H *h, uint32_t node, F fn)
{
	const uint32_t *bits = h->nodes[node].openBits;
	for (uint32_t w = 0; w < kMaxOpens / 32; w++)
		for (uint32_t b = bits[w]; b; b &= b - 1) {
			const uint32_t i = w * 32 + uint32_t(__builtin_ctz(b));
			fn(i, h->opens[i]);
		}
}
bool isOpenOf(const tHeader *h, uint32_t node, uint32_t open);
void linkOpen(tHeader *h, uint32_t node, uint32_t open);

// Board sets (file or built-in default) into node configurations; error text on failure. A
// file is read only when it is a regular file of at most kMaxBoardSetBytes.
constexpr uint64_t kMaxBoardSetBytes = 1u << 20;
bool parseBoardSet(const std::string &spec, tNodeConfig *nodes, uint32_t &count,
                   std::string &error);
const char *defaultBoardSetText();

// Board-set and description files: a line into blank-separated tokens (double quotes keep
// blanks), and a number in decimal or 0x hex.
bool splitLine(const std::string &line, std::vector<std::string> &out);
bool parseNumber(const std::string &text, uint64_t &value);

// Re-initialises the set's state from its configurations (lock held); `fresh` for a segment
// just created, which is all zeros.
void resetState(tHeader *h, const tNodeConfig *nodes, uint32_t count, bool fresh = false);

// This process's id, kept across calls and taken anew in a forked child: the requests ask it
// many times each, and a system call each time would be most of their cost.
pid_t selfPid();

// This process as an open records it: its start and its PID namespace, from /proc/self.
struct tSelf {
	uint64_t startTime;
	uint64_t pidNs;
	bool procIsOwn; // /proc names the processes of that namespace
};
const tSelf &thisProcess();

// False only when the process that made the open is surely gone: an open of another PID
// namespace, or one whose pid /proc cannot tell apart from a later process's, counts as alive.
bool processAlive(int32_t pid, uint64_t startTime, uint64_t pidNs);

// An open's lock byte: 1 free (its opener closed it or died, in whatever PID namespace), 0 held,
// -1 unknown (no byte, or no lock segment to look in).
int lockByteFree(uint64_t byte);
// True only when the open's process surely let it go: its lock byte is free, or its id and start
// tell that the process is gone.
bool openGone(const tOpen &o);

// Counts again the callers in poll on the node's opens, after an open's count changed (lock held).
void recountWaiters(tHeader *h, uint32_t node);

// Ends an open (its board's lock held): its claim, the serial claim its store made, its place in
// the table, the acquisition when it was the node's last open; `died` when its process is gone,
// which also stops the acquisition it started and frees the buffers it set up.
void releaseOpen(tHeader *h, uint32_t open, bool died);
// Ends the release of an open that a holder of the board's lock left under way (it died).
void finishOpenRelease(tHeader *h, tBoard &b);
// Releases the open holding the node's serial claim when its lock byte shows it gone (board
// lock held): one look at one byte, cheap enough for the requests that read the claim.
void releaseGoneSerialOwner(tHeader *h, uint32_t node);

// Releases the node's opens whose process died (its board's lock held). Asked where an answer
// depends on them (an open, an exclusive claim), never per request: a look costs a
// /proc read per foreign open.
void reapNode(tHeader *h, uint32_t node);
// Every node's, one board at a time (no lock held): an open that finds the table full.
void reapDeadOpens(tHeader *h);

// Time the simulator runs on (virtual when the set asks for it).
uint64_t nowNs();

// The time one request or look works at, read the first time something asks for it: on an
// idle board most requests never need it, and reading the clock is a good part of their cost.
class cNow
{
public:
	cNow() = default;
	explicit cNow(uint64_t ns) : ns_(ns), read_(true) {}
	uint64_t operator()()
	{
		if (!read_) {
			ns_ = nowNs();
			read_ = true;
		}
		return ns_;
	}

private:
	uint64_t ns_ = 0;
	bool read_ = false;
};

} // namespace ZTsim
