// What one process keeps of the simulated driver: its descriptors, wake channels and maps.
#pragma once

#include "sim/ZTsimFramePattern.h"
#include "sim/ZTsimState.h"

#include <sys/types.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ZTsim
{

struct tLocalOpen {
	uint32_t open;       // index in the shared table
	uint32_t generation; // of the set when opened
	uint32_t node;
	bool write;
	pid_t pid; // process that opened it (a forked child only borrows it)
	uint64_t serial; // tells this process's opens apart, whatever table slot they take
};

struct tBufferMap {
	uint32_t generation = 0;
	void *address = nullptr;
	size_t length = 0;
	bool touched = false; // every page written once (before a start)
};

struct tUserDMA {
	std::vector<uint64_t> sgAddress, sgBytes; // scatter-gather list copied at set-up
	std::vector<uint64_t> sgStart;            // byte of the frames where each entry begins
	// Each buffer's pieces, found at its first frame: the list stays as it was set up.
	std::vector<std::vector<tFramePiece>> bufferPieces;
};

struct tLocal {
	std::recursive_mutex m;
	tHeader *h = nullptr;
	size_t size = 0;
	std::string shmName, spec;
	std::map<int, tLocalOpen> fds;
	int socket = -1; // this process's wake socket
	pid_t socketPid = 0;
	std::vector<int> waiters;               // eventfds of threads blocked in poll
	std::map<uint32_t, tBufferMap> buffers; // driver-buffer segments by node
	std::map<uint32_t, tUserDMA> user;      // user lists by node (this process's memory)
	std::map<uintptr_t, size_t> userMaps;   // maps handed out through mmap
	std::atomic<int> lockProbe{-1};         // the lock segment, to look at others' bytes
};

tLocal &local();

// Shared-memory names.
std::string bufferSegmentName(const std::string &shmName, uint32_t node, uint32_t generation);
std::string wakeSocketName(const std::string &shmName, pid_t pid);
// The lock segment: each open holds a write lock on a byte of its own, which the kernel lets go
// when the opener dies, whatever its PID namespace.
std::string lockSegmentName(const std::string &shmName);
// The segment of a physical board's serial flash (boards that model one).
std::string flashSegmentName(const std::string &shmName, uint32_t board);
// The segment of the device description of camera `slot` of a physical board (CoaXPress
// boards; ZTsimSegments.cpp).
constexpr uint32_t kCameraSlots = 4;
std::string cameraXmlSegmentName(const std::string &shmName, uint32_t board, uint32_t slot);

// Every segment of a set is its user's own: its name is easy to guess, and another local user
// could make it first to read the frames or feed the faults. An existing one is attached only
// when this user owns it with mode 0600 (else EACCES, and a line on stderr unless `why` takes
// the reason), a new one is made exclusively with mode 0600. Each answers a descriptor or -1
// with errno.
int openOwnSegment(const std::string &name, int access, std::string *why = nullptr);
int createOwnSegment(const std::string &name, int access);
int openOrCreateOwnSegment(const std::string &name, int access, std::string *why = nullptr);
// Removes the segment this user left under `name`: true when the name is free now (false, with
// a line on stderr, for another user's).
bool removeOwnSegment(const std::string &name);

// Segments beyond the shared state (a board's flash, a camera's description) are made by one
// process under its board's lock and mapped by the others. A token the shared state keeps tells
// the segment made last from an older one of the same name.
uint64_t freshSegmentToken(); // one that no segment has had
// This process's map of segment `name` as made with `token`, `length` bytes; with `create`
// the segment is made anew, zeroed. nullptr when it cannot be had.
uint8_t *segmentMap(const std::string &name, uint64_t token, uint64_t length, bool create);
// The locks of those maps and of the refusals' lines, held across a fork (the seam's fork
// handlers take every lock of this process's state) and let go after it, in the child too.
void lockSegmentsForFork();
void unlockSegmentsAfterFork();

// Request handling (lock held). Answers 0 or an errno; sets `notify` when waiters should look.
int handleRequest(tHeader *h, const tLocalOpen &lo, int fd, uint32_t code, void *record,
                  bool &notify);

// This process's writes of pixels into a node's memory (its map of the driver buffers, its user
// memory) run with no lock held (ZTsimWrites.cpp). A writer takes a ticket when it claims the
// pixels (board lock held) and writes only when its ticket still stands; a release of such
// memory in this process (a set-up in place of the old, the close of an open, a reset, a map
// replaced by a newer one) first revokes every ticket taken before and waits for the writes at
// work, so that the memory goes only once nothing writes into it.
uint32_t writeTicket(uint32_t node);
bool beginWrite(uint32_t node, uint32_t ticket); // false: the memory went since the ticket
void endWrite(uint32_t node);
void revokeWrites(uint32_t node); // kMaxNodes: every node's

// Frames and DMA (lock held).
void catchUp(tHeader *h, uint32_t node, cNow &now, bool &notify);
// Writes the pixels that this thread's locked section claimed, or waits for the writer it
// found; run once this thread holds no lock of the set.
void runContentTasks();
uint64_t nextFrameDue(tHeader *h, uint32_t node); // UINT64_MAX when none
int emitFrames(tHeader *h, uint32_t node, uint32_t count, uint64_t now);
void fireDriverSignal(tHeader *h, uint32_t node, uint32_t signal, uint64_t now);
void countEvent(tNode &n, uint32_t counter);
void *bufferBase(tHeader *h, uint32_t node); // this process's map of the driver buffers
// Makes and sizes a new driver-buffer segment for set-up `s`, recorded in the board's change
// (board lock held): its generation, for publishSetup to show. 0 or an errno.
int createDriverBuffers(tHeader *h, uint32_t node, const tZTbufferSetup &s, uint32_t &generation);
// Replaces the node's set-up with `next` (board lock held): recorded whole in the board's change
// first, then shown, so that no process ever finds half of it.
void publishSetup(tHeader *h, uint32_t node, const tDMASetup &next);
// Ends the change a holder of the board's lock left under way (it died, or an exception took it
// out): a segment that was being made goes, a whole set-up is shown.
void finishSetupChange(tHeader *h, tBoard &b);
// The same for a store of bytes the holder left under way: dropped while its bytes came in,
// put in place once they were whole (ZTsimStores.cpp).
void finishStoreChange(tHeader *h, tBoard &b);
void releaseDriverBuffers(tHeader *h, uint32_t node);
// Forgets the user memory or scatter-gather buffers the open (index + 1) set up, as a driver
// lets go of a file's pinned pages: its release, or its "no mapping" (setup level 3, "user DMA
// buffer gone"); an acquisition into them ends in a DMA error.
void releaseUserMemory(tHeader *h, uint32_t node, uint32_t openPlusOne);
// Every change of the memory the node's DMA writes raises its set-up generation.
void newSetupGeneration(tNode &n);
uint32_t pollBitsFor(tHeader *h, uint32_t open, bool consume, uint32_t asked);
// The open (index + 1) closed, or `died` with its process (and no longer in the node's opens):
// the acquisition stops when no open is left or a dead one started it; the driver buffers a
// dead one set up are released.
void releaseOpener(tHeader *h, uint32_t node, uint32_t openPlusOne, bool died);
// Before an acquisition starts: this process's map of the driver buffers, backed.
void prepareStart(tHeader *h, uint32_t node);
// The same, before the request takes the board's lock (no lock held): a first touch of a large
// ring costs milliseconds that would hold every other node of the board.
void prepareStartUnlocked(tHeader *h, uint32_t node);

// Wakes the threads and processes that poll on `node`.
void notifyNode(tHeader *h, uint32_t node);

// Fault injection: the errno to answer for a point on a node, 0 for none (lock held).
int takeFault(tHeader *h, uint32_t node, uint32_t point);
constexpr uint32_t kFaultOpen = 0, kFaultMmap = 1;

const char *requestName(uint32_t code);

// A point between two steps of a change of the shared state: where a kill test may end this
// process (ZTSimDieAtStep).
void stepPoint();
// Arms the point at which this process raises `signal` (SIGKILL ends it, SIGSTOP stops it; step 0
// none); answers the points passed before.
int dieAtStep(unsigned step, int signal);

// The serial claim the open (index) made by its store into slot 6 ends with it (board lock held).
void releaseSerialClaim(tHeader *h, uint32_t node, uint32_t open);

} // namespace ZTsim
