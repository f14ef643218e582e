// Acquisition of the simulated driver: DMA set-ups, driver buffers, frames, events, signals.
//
// Frames are not made by a thread: whoever touches a board (a request, a poll, a control)
// first accounts for the frame periods that have passed since the acquisition started, so
// frames appear as time passes, and a poll sleeps exactly until the next one is due.
#include "sim/ZTsimDriver.h"

#include "base/ZTclock.h"
#include "sim/ZTsimFramePattern.h"
#include "sim/ZTsimRegisterModel.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <time.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace ZTsim
{

namespace
{

constexpr uint64_t kMaxFrameBytes = 1ull << 30;
constexpr uint64_t kMaxBufferBytes = 4ull << 30;
constexpr uint32_t kKnownClearBits = 0x78000FFFu;

bool acquiring(const tNode &n)
{
	uint32_t s = n.dyn.stateWord & kZTstateMask;
	return s == 2 || s == 4 || s == 6;
}

uint64_t lineBytes(const tZTbufferSetup &s)
{
	return s.bytesPerPixel ? uint64_t(s.bytesPerPixel) * s.hSize
	                       : uint64_t(s.bitsPerPixel) * s.hSize / 8;
}

uint64_t roundUp(uint64_t v, uint64_t unit)
{
	return unit ? (v + unit - 1) / unit * unit : v;
}

bool coaxpress(uint32_t type)
{
	return type == 4 || type == 5 || (type >= 11 && type <= 18);
}

// The interrupt counter behind each counting poll bit.
struct tCounting {
	uint32_t counter;
	uint32_t pollBit;
	uint32_t clearBit;
};
const tCounting kCounting[] = {
    {kZTicEOF, kPollEOF, 0x40},   {kZTicQuad, kPollQuad, 0x20},     {kZTicTrigger, kPollTrig, 0x08},
    {kZTicCTAB, kPollCTAB, 0x01}, {kZTicSerial, kPollSerial, 0x10}, {kZTicCXP, kPollCXP, 0x80},
};

tFrameFormat formatOf(const tZTbufferSetup &s)
{
	return tFrameFormat{s.hSize, s.vSize, s.bitsPerPixel, s.bytesPerPixel, s.formatCode};
}

// Rings of at least this many bytes are written past the caches.
constexpr uint64_t kPastCachesRingBytes = 8u << 20;

// Pixels are made after the board's lock is let go: under the lock a visit only claims the
// node's content (one writer per node, so two frames never race into one buffer) and notes
// where each frame goes; the lock's release writes them and publishes them. A visit that
// finds another writer at work waits for it, so that no visit returns having seen a frame
// whose pixels are not in its buffer yet.
struct tContentTask {
	tHeader *h;
	uint32_t node;
	bool write;          // this thread holds the node's content claim
	uint32_t epoch;      // of the node's content when the task was made
	uint32_t target;     // frames below it are written once the task is done
	uint32_t jobsSeen;   // another writer's finished jobs when the wait began
	int32_t writer;      // that writer
	tFrameFormat format;
	uint32_t seed;
	bool pastCaches;                 // the ring is larger than the caches keep
	std::vector<tFramePiece> pieces; // in frame order
	std::vector<std::pair<uint32_t, size_t>> frames; // each frame's ID and count of pieces
	tTapPlacement placement{};
	uint32_t ticket = 0;        // writeTicket at the claim
	uint32_t setGeneration = 0; // of the set at the claim: a reset ends every claim
};

thread_local std::vector<tContentTask> tlTasks;
thread_local bool tlRunningTasks = false;
// A finished task's pieces, kept for the next so that a long list allocates once.
thread_local std::vector<tFramePiece> tlSparePieces;

bool hasTask(tHeader *h, uint32_t node)
{
	for (const tContentTask &t : tlTasks)
		if (t.h == h && t.node == node)
			return true;
	return false;
}

// The pieces of the list's bytes [start, start + bytes) in the memory of its entries.
void listPieces(const tUserDMA &u, uint64_t start, uint64_t bytes, std::vector<tFramePiece> &out)
{
	// Frames follow each other through the list without gaps; the frame's entries are found
	// by their starts, so a late buffer of a long list costs what the first does.
	const uint64_t end = start + bytes;
	const uint64_t *begins = u.sgStart.data(), *lengths = u.sgBytes.data(),
	               *addresses = u.sgAddress.data();
	const size_t entries = u.sgStart.size();
	size_t e = size_t(std::upper_bound(begins, begins + entries, start) - begins);
	e -= e > 0;
	const size_t last = size_t(std::lower_bound(begins, begins + entries, end) - begins);
	out.reserve(out.size() + (last > e ? last - e : 0));
	for (; e < last; e++) {
		const uint64_t a = begins[e], lo = std::max(a, start),
		               hi = std::min(a + lengths[e], end);
		if (lo < hi)
			out.push_back({reinterpret_cast<uint8_t *>(uintptr_t(addresses[e])) + (lo - a),
			               lo - start, hi - lo});
	}
}

// Where frame `frameID` in buffer `buffer` goes in this process's memory; false when it is
// another process's memory.
bool piecesOf(tHeader *h, uint32_t node, uint32_t buffer, std::vector<tFramePiece> &out)
{
	tNode &n = h->nodes[node];
	uint64_t bytes = n.frameBytes;
	switch (n.dmaKind) {
	case kDMAdriver: {
		uint8_t *base = static_cast<uint8_t *>(bufferBase(h, node));
		if (!base)
			return false;
		out.push_back({base + uint64_t(buffer) * n.bufferSpacing, 0, bytes});
		return true;
	}
	case kDMAuser:
		if (n.userDMApid != selfPid())
			return false;
		out.push_back({reinterpret_cast<uint8_t *>(uintptr_t(n.userAddress)) +
		                   uint64_t(buffer) * n.bufferSpacing,
		               0, bytes});
		return true;
	case kDMAsg: {
		if (n.userDMApid != selfPid())
			return false;
		std::lock_guard<std::recursive_mutex> g(local().m);
		tUserDMA &u = local().user[node];
		if (u.bufferPieces.size() <= buffer)
			u.bufferPieces.resize(size_t(buffer) + 1);
		std::vector<tFramePiece> &pieces = u.bufferPieces[buffer];
		if (pieces.empty())
			listPieces(u, uint64_t(buffer) * bytes, bytes, pieces);
		out.insert(out.end(), pieces.begin(), pieces.end());
		return true;
	}
	default:
		return true; // physical, GPU and bus addresses: nothing this process can write
	}
}

// Claims the pixels of the newest frames (only those still in a buffer) for this thread, or
// notes the writer to wait for (lock held).
void flushContent(tHeader *h, uint32_t node)
{
	tNode &n = h->nodes[node];
	uint32_t eof = n.dyn.counters[kZTicEOF];
	if (n.contentWritten > eof)
		n.contentWritten = eof;
	if (hasTask(h, node))
		return;
	if (n.contentWriter) {
		tContentTask wait{h, node, false, n.contentEpoch, eof, n.contentJobs, n.contentWriter, {}, 0, false, {}, {}, {}};
		tlTasks.push_back(std::move(wait));
		return;
	}
	if (n.dmaKind == kDMAnone || n.contentWritten == eof)
		return;
	// A ring larger than the caches loses its lines before they are read: its frames are written
	// past them, which spares the memory the reads of every line before its write.
	const bool pastCaches =
	    uint64_t(n.dyn.setup.frameCount) * n.frameBytes >= kPastCachesRingBytes;
	tContentTask task{h, node, true, n.contentEpoch, eof, 0, 0, formatOf(n.dyn.setup), n.patternSeed, pastCaches, std::move(tlSparePieces), {}, {}};
	task.pieces.clear();
	// Taken before the pieces are found: a release of their memory after it revokes them.
	task.ticket = writeTicket(node);
	task.setGeneration = h->generation;
	cRegisterContext ctx(*h, node);
	task.placement = ctx.model().tapPlacement(ctx);
	uint32_t window = n.dyn.bufferMode ? kHistory : std::min(n.dyn.setup.frameCount, kHistory);
	uint32_t from = std::max(n.contentWritten, eof > window ? eof - window : 0);
	for (uint32_t f = from; f < eof; f++) {
		const tFrameInfo &fi = n.history[f % kHistory];
		if (fi.frameID != f || fi.buffer >= n.dyn.setup.frameCount)
			continue;
		const size_t before = task.pieces.size();
		if (!piecesOf(h, node, fi.buffer, task.pieces)) {
			task.target = f; // the owner of the memory writes the rest on its next visit
			break;
		}
		task.frames.emplace_back(f, task.pieces.size() - before);
	}
	if (task.target == n.contentWritten) {
		tlSparePieces = std::move(task.pieces);
		return;
	}
	n.contentWriter = int32_t(selfPid());
	task.jobsSeen = n.contentJobs; // names this claim
	tlTasks.push_back(std::move(task));
}

// Whether the content claim of a write task still stands: a visit that waited too long for a
// writer (one that was stopped) takes the claim back, and a reset ends every claim.
bool claimStands(const tContentTask &t)
{
	const tNode &n = t.h->nodes[t.node];
	return __atomic_load_n(&t.h->generation, __ATOMIC_ACQUIRE) == t.setGeneration &&
	       __atomic_load_n(&n.contentWriter, __ATOMIC_ACQUIRE) == int32_t(selfPid()) &&
	       __atomic_load_n(&n.contentJobs, __ATOMIC_ACQUIRE) == t.jobsSeen;
}

// A write task's claim ends (its board's lock held).
void endClaim(const tContentTask &t)
{
	tNode &n = t.h->nodes[t.node];
	n.contentWriter = 0;
	__atomic_add_fetch(&n.contentJobs, 1, __ATOMIC_RELEASE);
}

uint64_t realNs()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

// Waits, outside the lock, until the writer a task names has finished the job it was on.
void awaitWriter(const tContentTask &t)
{
	tNode &n = t.h->nodes[t.node];
	const uint64_t deadline = realNs() + 2000000000u;
	for (unsigned spin = 0;; spin++) {
		const int32_t writer = __atomic_load_n(&n.contentWriter, __ATOMIC_ACQUIRE);
		if (writer != t.writer || __atomic_load_n(&n.contentJobs, __ATOMIC_ACQUIRE) != t.jobsSeen)
			return;
		// A writer that died keeps its claim: take it back. One that was only stopped finds
		// it gone and writes no more.
		if (realNs() > deadline || (kill(writer, 0) != 0 && errno == ESRCH)) {
			cBoardLock lock(t.h, t.node);
			if (n.contentWriter == t.writer && n.contentJobs == t.jobsSeen) {
				n.contentWriter = 0;
				__atomic_add_fetch(&n.contentJobs, 1, __ATOMIC_RELEASE);
			}
			return;
		}
		if (spin < 64) {
			sched_yield();
		} else {
			const struct timespec pause = {0, 20000};
			nanosleep(&pause, nullptr);
		}
	}
}

} // namespace

void runContentTasks()
{
	if (tlRunningTasks || tlTasks.empty())
		return;
	tlRunningTasks = true;
	// A wait can turn into a write of what the other writer left; the bound ends a livelock.
	for (int round = 0; round < 64 && !tlTasks.empty(); round++) {
		tContentTask t = std::move(tlTasks.front());
		tlTasks.erase(tlTasks.begin());
		tNode &n = t.h->nodes[t.node];
		if (t.write) {
			// Only into memory nothing let go since the claim, and while the claim stands.
			bool whole = beginWrite(t.node, t.ticket);
			if (whole) {
				const tFramePiece *piece = t.pieces.data();
				for (const auto &[frameID, count] : t.frames) {
					stepPoint();
					if (!claimStands(t)) {
						whole = false;
						break;
					}
					if (t.placement.camera.taps) {
						for (size_t i = 0; i < count; i++)
							MakePlacedFrame(t.format, t.placement, frameID, t.node,
							                piece[i].offset, piece[i].length,
							                piece[i].dst);
					} else {
						// The pieces of one frame (a list's entries) share one picture.
						MakeFramePieces(t.format, frameID, t.node, t.seed, piece, count,
						                t.pastCaches);
					}
					piece += count;
				}
				endWrite(t.node);
			}
			cBoardLock lock(t.h, t.node);
			if (claimStands(t)) {
				if (whole && n.contentEpoch == t.epoch && n.contentWritten < t.target)
					n.contentWritten = t.target;
				endClaim(t);
			}
			tlSparePieces = std::move(t.pieces);
			// Cut short: what the node shows now is claimed afresh (or waited for).
			if (!whole && t.h->generation == t.setGeneration && n.contentEpoch == t.epoch)
				flushContent(t.h, t.node);
			continue;
		}
		awaitWriter(t);
		cBoardLock lock(t.h, t.node);
		if (n.contentEpoch == t.epoch && n.contentWritten < t.target)
			flushContent(t.h, t.node);
	}
	// Past the bound: the claims still held go back, for the next visit to write.
	std::vector<tContentTask> left = std::move(tlTasks);
	tlTasks.clear();
	for (const tContentTask &t : left)
		if (t.write) {
			cBoardLock lock(t.h, t.node);
			if (claimStands(t))
				endClaim(t);
		}
	tlRunningTasks = false;
}

namespace
{

// Every start clears the history: a history without a frame since the last clear is left.
void clearHistory(tNode &n)
{
	if (n.historyClear)
		return;
	for (tFrameInfo &f : n.history)
		f = tFrameInfo{kZTxinfoUnknownFrame, kZTxinfoUnknownFrame, 0, 0, 0, 0, 0};
	n.historyClear = 1;
}

// A new buffer set-up: every buffer free, no frame in any.
void resetRing(tNode &n)
{
	uint32_t frames = n.dyn.setup.frameCount;
	n.freeEnds = tRingEnds<kMaxFrames>{frames, 0};
	for (uint32_t i = 0; i < frames; i++) {
		n.freeQueue[i] = i;
		n.buffStatus[i] = 0;
	}
	clearHistory(n);
	n.contentWritten = n.dyn.counters[kZTicEOF];
	n.contentEpoch++;
}

// Captures one frame; false when buffer mode 1 has no free buffer (the frame is lost).
bool captureOne(tHeader *h, uint32_t node, uint64_t timestamp)
{
	tNode &n = h->nodes[node];
	uint32_t frames = n.dyn.setup.frameCount;
	if (n.dmaKind == kDMAnone || frames == 0 || n.dyn.setupLevel < kSetupDMAConfigured)
		return false;
	cRegisterContext ctx(*h, node);
	const cRegisterModel &model = ctx.model();
	switch (model.frameGate(ctx, n.dyn.setup)) {
	case cRegisterModel::kCapture:
		break;
	case cRegisterModel::kNoFrame:
		return false;
	case cRegisterModel::kDMAError:
		n.dyn.errorBits |= 0x4;
		enterState(h, node, (n.dyn.stateWord & ~kZTstateMask) | 5, 0);
		return false;
	}
	uint32_t id = n.dyn.counters[kZTicEOF];
	uint32_t buffer = id % frames;
	if (n.dyn.bufferMode == 1) {
		if (n.freeEnds.size() == 0) {
			n.dyn.errorBits |= 0x3;
			return false;
		}
		buffer = n.freeQueue[n.freeEnds.first()];
		n.freeEnds.take();
		n.buffStatus[buffer] = 1;
	}
	const tZTbufferSetup &s = n.dyn.setup;
	n.historyClear = 0;
	n.history[id % kHistory] = tFrameInfo{
	    id,        buffer,    s.vSize,  coaxpress(n.cfg.statics.boardType) ? (id & 0xFFFFu) : 0,
	    timestamp, s.hOffset, s.vOffset};
	n.dyn.counters[kZTicEOF]++;
	n.dyn.counters[kZTicQuad]++;
	n.dyn.counters[kZTicTotal]++;
	if (!model.frameInterrupt(ctx)) {
		// The frame is in memory, but no interrupt tells anyone.
		forEachOpen(h, node,
		            [&](uint32_t, tOpen &o) { o.seen[kZTicEOF] = n.dyn.counters[kZTicEOF]; });
	} else if (n.frameSignal >= 0) {
		fireDriverSignal(h, node, uint32_t(n.frameSignal), timestamp);
	}
	if ((n.dyn.stateWord & kZTstateMask) == 2 && n.snapshotLeft && --n.snapshotLeft == 0)
		enterState(h, node, (n.dyn.stateWord & ~kZTstateMask) | 3, 0);
	return true;
}

int flashWrite(tHeader *h, uint32_t node, const tZTreqFlashWrite *r)
{
	if (r->count == 0 || r->count > (256u << 20))
		return EINVAL;
	if (!r->data)
		return EFAULT;
	// The flash, and the firmware's start on every node of the board, as one store.
	tStoreChange &c = beginStore(h, node, kStoreFlash, 0);
	c.length = std::min<uint32_t>(r->count, kFlashKeep);
	std::memcpy(c.bytes, reinterpret_cast<const void *>(uintptr_t(r->data)), c.length);
	c.total = r->count;
	publishStore(h, c);
	return 0;
}

} // namespace

void newSetupGeneration(tNode &n)
{
	if (++n.dyn.setupGeneration == 0)
		n.dyn.setupGeneration = 1;
}

namespace
{

// Checks common to both DMA set-ups.
int checkSetup(const tNode &n, const tZTbufferSetup &s)
{
	if (acquiring(n))
		return EBUSY;
	if (n.dyn.setupLevel != kSetupUserBufferGone && n.dyn.setupLevel < kSetupInitialised)
		return EIO; // no firmware, or not initialised
	if (s.flags & ~0xFu)
		return EINVAL;
	if (s.frameCount > kMaxFrames)
		return EINVAL;
	if (s.frameCount == 0)
		return 0;
	if (s.bitsPerPixel == 0 || s.bitsPerPixel > 64 || s.bytesPerPixel > 8 || s.hSize == 0 ||
	    s.vSize == 0)
		return EINVAL;
	uint64_t frame = lineBytes(s) * s.vSize;
	if (frame == 0 || frame > kMaxFrameBytes)
		return EINVAL;
	return 0;
}

// No DMA memory, as a reset or a set-up of no frames leaves a node; the open that set it up
// stays as it was.
tDMASetup noSetup(const tNode &n, const tZTbufferSetup &s = tZTbufferSetup{})
{
	tDMASetup none{};
	none.setup = s;
	none.kind = kDMAnone;
	none.level = kSetupInitialised;
	none.setupOpen = n.setupOpen;
	return none;
}

int setDMAFrameCount(tHeader *h, uint32_t node, const tZTbufferSetup *s, uint32_t openPlusOne)
{
	tNode &n = h->nodes[node];
	if (int e = checkSetup(n, *s))
		return e;
	uint64_t total =
	    uint64_t(s->frameCount) * roundUp(lineBytes(*s) * s->vSize, n.cfg.statics.mappingUnit);
	if (total > kMaxBufferBytes)
		return ENOMEM;
	{
		std::lock_guard<std::recursive_mutex> g(local().m);
		local().user.erase(node);
	}
	tDMASetup next = noSetup(n, *s);
	next.setupOpen = openPlusOne;
	// The new buffers are made and sized before the node shows any of the new set-up.
	if (s->frameCount) {
		next.kind = kDMAdriver;
		next.level = kSetupDMAConfigured;
		if (createDriverBuffers(h, node, *s, next.generation) != 0) {
			publishSetup(h, node, noSetup(n));
			return ENOMEM;
		}
	}
	publishSetup(h, node, next);
	return 0;
}

int userDMASetup(tHeader *h, uint32_t node, const tZTreqUserDMA *r, uint32_t openPlusOne)
{
	tNode &n = h->nodes[node];
	tZTbufferSetup s = r->setup;
	uint32_t flags = s.flags;
	if ((flags & 4) && (flags & 8))
		return EINVAL;
	if ((flags & 2) && !(flags & 1))
		return EINVAL;
	if ((flags & 1) && (flags & 0xC))
		return EINVAL;
	if (!r->pointer)
		return EFAULT;
	if (int e = checkSetup(n, s))
		return e;
	uint64_t frame = lineBytes(s) * s.vSize;
	tUserDMA list;
	uint32_t kind = kDMAuser;
	if (flags & 1) {
		if (r->size == 0 || r->size > 65536)
			return EINVAL;
		auto *e = reinterpret_cast<const tZTsgEntry *>(uintptr_t(r->pointer));
		uint64_t sum = 0;
		for (uint64_t i = 0; i < r->size; i++) {
			if (!e[i].address || !e[i].bytes)
				return EINVAL;
			list.sgAddress.push_back(e[i].address);
			list.sgBytes.push_back(e[i].bytes);
			list.sgStart.push_back(sum);
			sum += e[i].bytes;
		}
		if (s.frameCount == 0 || uint64_t(s.frameCount) * frame > sum)
			return EINVAL;
		// A list of bus addresses is the driver's to split (the library leaves it alone).
		cRegisterContext ctx(*h, node);
		if (!(flags & 2))
			if (int e = ctx.model().listRule(ctx, list.sgBytes.data(), list.sgBytes.size(),
			                                 frame))
				return e;
		kind = (flags & 2) ? kDMAphysical : kDMAsg;
	} else {
		if (s.frameCount == 0)
			return EINVAL;
		if (flags & 0xC) {
			// GPU or bus addresses: one per frame, each buffer at least one frame.
			if (r->size < frame)
				return EINVAL;
			kind = (flags & 4) ? kDMAgpu : kDMAdgma;
		} else if (r->size <
		           uint64_t(s.frameCount) * roundUp(frame, n.cfg.statics.mappingUnit)) {
			return EINVAL;
		}
	}
	tDMASetup next{};
	next.setup = s;
	next.kind = kind;
	next.level = kSetupDMAConfigured;
	next.setupOpen = openPlusOne;
	next.userPid = selfPid();
	next.userAddress = r->pointer;
	next.userSize = r->size;
	publishSetup(h, node, next);
	std::lock_guard<std::recursive_mutex> g(local().m);
	local().user[node] = std::move(list);
	return 0;
}

int clearEvents(tHeader *h, uint32_t node, uint32_t bits, bool &notify)
{
	tNode &n = h->nodes[node];
	if (bits & ~kKnownClearBits)
		return EINVAL;
	uint32_t *c = n.dyn.counters;
	if (bits & kClearFrameCounters) {
		c[kZTicTotal] = c[kZTicQuad] = c[kZTicEOF] = 0;
		clearHistory(n);
		n.contentWritten = 0;
		n.contentEpoch++;
	}
	if (bits & kClearOtherCounters)
		c[kZTicCTAB] = c[kZTicTrigger] = c[kZTicSerial] = c[kZTicCXP] = c[kZTicCXPbits] =
		    c[kZTicGen2bits] = 0;
	if (bits & kClearOverstepCount) {
		c[kZTicOverstep] = 0;
		n.conditions &= ~kPollOverstep;
	}
	if (bits & kClearHardwareCount) {
		c[kZTicHardware] = 0;
		n.conditions &= ~kPollHW;
	}
	if (bits & 0x2)
		n.conditions &= ~kPollOverstep;
	if (bits & 0x4)
		n.conditions &= ~kPollHW;
	if (bits & kClearDriverConditions)
		n.conditions &= ~(kPollDriverErr | kPollNoFirmware);
	if (bits & kClearErrorBits)
		n.dyn.errorBits = 0;
	if (bits & kClearNoMapping)
		n.mapCount = 0;
	forEachOpen(h, node, [&](uint32_t, tOpen &o) {
		for (const tCounting &k : kCounting)
			if (bits & (k.clearBit | kClearFrameCounters | kClearOtherCounters))
				o.seen[k.counter] = c[k.counter];
		if (bits & 0x100)
			o.sigPoll &= ~kPollGn2;
	});
	notify = true;
	return 0;
}

int signalQueue(tNode &n, tZTreqSignalQueue *r)
{
	if (r->operation > 4)
		return EINVAL;
	if (r->signal == 0x80000000u) {
		if (r->operation == 4)
			return EINVAL;
		uint32_t sum = 0;
		for (tSignalQueue &q : n.signals) {
			uint32_t v[4] = {q.ends.size(), q.received, q.dropped, q.ends.size()};
			sum += v[r->operation];
			if (r->operation == 3)
				q.ends.clear();
		}
		r->count = sum;
		r->time = 0;
		return 0;
	}
	if (r->signal >= kSignals)
		return EINVAL;
	tSignalQueue &q = n.signals[r->signal];
	r->time = 0;
	switch (r->operation) {
	case 0:
		r->count = q.ends.size();
		break;
	case 1:
		r->count = q.received;
		break;
	case 2:
		r->count = q.dropped;
		break;
	case 3:
		r->count = q.ends.size();
		q.ends.clear();
		break;
	default:
		if (q.ends.size() == 0) {
			r->count = 0;
			break;
		}
		r->time = q.events[q.ends.first()].time;
		r->count = q.events[q.ends.first()].count;
		q.ends.take();
		q.received++;
	}
	return 0;
}

int signalPending(tOpen &o, tZTreqSignalPending *r)
{
	if (r->count > kZTmaxPendingSignals)
		return EINVAL;
	uint8_t fired[kZTmaxPendingSignals];
	uint32_t n = 0;
	for (uint32_t i = 0; i < r->count; i++) {
		uint32_t s = r->signals[i];
		if (s >= kSignals)
			continue;
		if (o.sigFired[s / 8] & (1u << (s % 8))) {
			o.sigFired[s / 8] &= uint8_t(~(1u << (s % 8)));
			fired[n++] = uint8_t(s);
		}
	}
	std::memset(r->signals, 0, sizeof r->signals);
	std::memcpy(r->signals, fired, n);
	r->count = n;
	return 0;
}

uint64_t physicalBase(uint32_t node)
{
	return 0x100000000ull + uint64_t(node) * 0x40000000ull;
}

int miscInfo(tNode &n, uint32_t node, tZTreqMiscInfoFields *r)
{
	uint32_t frames = n.dyn.setup.frameCount;
	switch (r->operation) {
	case 1:
		if (!r->in)
			return EFAULT;
		r->word48 = 0x200000000000ull | (r->in & 0xFFFFFFFFFFFull);
		return 0;
	case 2:
		if (!r->word24)
			return EINVAL;
		r->word48 = n.cfg.statics.numaNode;
		return 0;
	case 3:
	case 4:
		if (n.dyn.setupLevel < kSetupDMAConfigured)
			return EINVAL;
		if (r->level == 0) {
			r->word24 = frames;
			return 0;
		}
		if (r->frame >= frames || r->level > 2)
			return EINVAL;
		if (r->level == 1) {
			r->word24 = n.blockCount;
			return 0;
		}
		if (r->block >= n.blockCount)
			return EINVAL;
		{
			uint64_t blockBytes = n.bufferSpacing / n.blockCount;
			uint64_t address =
			    physicalBase(node) + r->frame * n.bufferSpacing + r->block * blockBytes;
			r->word24 = r->operation == 3 ? address : blockBytes;
			r->word32 = r->operation == 3 ? blockBytes : address;
			r->word40 =
			    (r->block + 1 == n.blockCount) ? 1 : 0; // last block of its frame
			r->word48 = 0x300000000ull + (uint64_t(r->frame) << 16) + r->block * 32;
		}
		return 0;
	case 5: {
		if (n.dyn.setupLevel < kSetupDMAConfigured)
			return EINVAL;
		uint64_t length = uint64_t(frames) * 8;
		if (r->frame == 0 && r->in == 0) {
			r->word24 = length;
			return 0;
		}
		if (!r->in)
			return EFAULT;
		if (r->frame < length)
			return EINVAL;
		uint64_t *list = reinterpret_cast<uint64_t *>(uintptr_t(r->in));
		for (uint32_t i = 0; i < frames; i++)
			list[i] = physicalBase(node) + uint64_t(i) * n.bufferSpacing;
		r->word24 = length;
		return 0;
	}
	default:
		return EINVAL;
	}
}

int dpm(tHeader *h, uint32_t node, const tZTreqDPM *r)
{
	tNode &n = h->nodes[node];
	if (n.cfg.statics.boardType != 3)
		return ENOTTY; // only the Tessel boards have a dual-port memory
	if ((r->writeCount && !r->writeData) || (r->readCount && !r->readData))
		return EFAULT;
	if (uint64_t(r->w0) + r->writeCount > kDPMWords ||
	    uint64_t(r->r0) + r->readCount > kDPMWords)
		return EINVAL;
	// A count of 0 may come with no memory at all.
	if (r->writeCount) {
		tStoreChange &c = beginStore(h, node, kStoreDPM, r->w0);
		c.length = r->writeCount * 4u;
		std::memcpy(c.bytes, reinterpret_cast<const void *>(uintptr_t(r->writeData)), c.length);
		publishStore(h, c);
	}
	if (r->readCount)
		std::memcpy(reinterpret_cast<void *>(uintptr_t(r->readData)), n.dpm + r->r0,
		            r->readCount * 4u);
	return 0;
}

int serialGet(tNode &n, tZTreqSerialData *r)
{
	if (r->size && !r->buffer)
		return EFAULT;
	uint8_t *out = reinterpret_cast<uint8_t *>(uintptr_t(r->buffer));
	uint32_t k = 0;
	for (; k < r->size && n.serialEnds.size(); k++) {
		out[k] = n.serial[n.serialEnds.first()];
		n.serialEnds.take();
	}
	r->size = k;
	return 0;
}

} // namespace

void enterState(tHeader *h, uint32_t node, uint32_t state, uint32_t argument)
{
	tNode &n = h->nodes[node];
	uint32_t s = state & kZTstateMask;
	// A start's time base is in place before the state word shows it: a process that dies
	// in between leaves no acquisition counted from an older start.
	if ((s == 2 || s == 4) && !acquiring(n)) {
		n.acqStartNs = nowNs();
		n.framesDue = 0;
		n.snapshotLeft = s == 2 ? argument : 0;
		n.dyn.errorBits = 0;
		n.advisedAtStart = n.advised;
		n.dyn.startCount++;
		n.dyn.startSetup = n.dyn.setupGeneration;
		stepPoint();
	}
	__atomic_store_n(&n.dyn.stateWord, state, __ATOMIC_RELEASE);
	n.dyn.transitionSeq++;
}

void countEvent(tNode &n, uint32_t counter)
{
	if (counter < kZTicCount) {
		n.dyn.counters[counter]++;
		n.dyn.counters[kZTicTotal]++;
	}
}

void fireDriverSignal(tHeader *h, uint32_t node, uint32_t signal, uint64_t now)
{
	if (signal >= kSignals)
		return;
	tNode &n = h->nodes[node];
	tSignalQueue &q = n.signals[signal];
	q.fired++;
	if (q.ends.size() == kSignalDepth) {
		q.dropped++;
	} else {
		q.events[q.ends.next()] = tSignalEvent{now, q.fired, 0};
		q.ends.put();
	}
	forEachOpen(h, node, [&](uint32_t, tOpen &o) {
		o.sigFired[signal / 8] |= uint8_t(1u << (signal % 8));
		o.sigPoll |= q.pollBits;
	});
}

void catchUp(tHeader *h, uint32_t node, cNow &now, bool &notify)
{
	tNode &n = h->nodes[node];
	if (n.cfg.kind != kZentrel)
		return;
	uint64_t period = n.cfg.framePeriodNs;
	if (acquiring(n) && period && now() > n.acqStartNs) {
		uint64_t due = (now() - n.acqStartNs) / period;
		// A long jump of virtual time: frames that no buffer or history can still hold are
		// only counted, so one visit never loops over millions of frames. A visit whose time
		// was read before another visit accounted later frames (a poll reads it before it
		// takes the board's lock) finds nothing due: it never counts backwards.
		uint64_t keep = uint64_t(kHistory) + n.dyn.setup.frameCount;
		if ((n.dyn.stateWord & kZTstateMask) == 4 && n.dyn.bufferMode == 0 &&
		    n.dmaKind != kDMAnone && due > n.framesDue && due - n.framesDue > 2 * keep) {
			uint32_t skip =
			    uint32_t(std::min<uint64_t>(due - n.framesDue - keep, 0x7FFFFFFFu));
			n.dyn.counters[kZTicEOF] += skip;
			n.dyn.counters[kZTicQuad] += skip;
			n.dyn.counters[kZTicTotal] += skip;
			n.framesDue += skip;
		}
		for (uint64_t k = n.framesDue; k < due && acquiring(n); k++) {
			uint64_t stamp = n.acqStartNs + (k + 1) * period;
			n.framesDue = k + 1;
			bool captured = captureOne(h, node, stamp);
			if ((n.dyn.stateWord & kZTstateMask) ==
			    6) // the frame in progress ends the stop
				enterState(h, node, (n.dyn.stateWord & ~kZTstateMask) | 7, 0);
			notify = true;
			if (!captured)
				break; // no free buffer or no DMA: the frames due until now are
				       // lost alike
		}
		n.framesDue = std::max(n.framesDue, due);
	}
	flushContent(h, node);
	cRegisterContext ctx(*h, node);
	ctx.model().advance(ctx, now);
}

uint64_t nextFrameDue(tHeader *h, uint32_t node)
{
	const tNode &n = h->nodes[node];
	uint64_t period = n.cfg.framePeriodNs;
	if (!acquiring(n) || !period)
		return UINT64_MAX;
	return n.acqStartNs + (n.framesDue + 1) * period;
}

int emitFrames(tHeader *h, uint32_t node, uint32_t count, uint64_t now)
{
	tNode &n = h->nodes[node];
	if (!acquiring(n))
		return EAGAIN;
	for (uint32_t i = 0; i < count && acquiring(n); i++) {
		captureOne(h, node, now);
		if ((n.dyn.stateWord & kZTstateMask) == 6)
			enterState(h, node, (n.dyn.stateWord & ~kZTstateMask) | 7, 0);
	}
	flushContent(h, node);
	return 0;
}

namespace
{

// Whether the node's DMA writes user memory or a scatter-gather list the open (index + 1) set up.
bool gaveUserMemory(const tNode &n, uint32_t openPlusOne)
{
	return (n.dmaKind == kDMAuser || n.dmaKind == kDMAsg) && n.setupOpen == openPlusOne;
}

} // namespace

void releaseUserMemory(tHeader *h, uint32_t node, uint32_t openPlusOne)
{
	tNode &n = h->nodes[node];
	if (!gaveUserMemory(n, openPlusOne))
		return;
	// The memory may be freed from now on: never write it again, and wait for a writer at
	// work in it before the request or the close returns. The generation first: a release a
	// death cut short and done again still comes with one of its own.
	newSetupGeneration(n);
	n.dmaKind = kDMAnone;
	n.userDMApid = 0;
	n.dyn.setupLevel = kSetupUserBufferGone;
	if (acquiring(n)) {
		n.dyn.errorBits |= 0x4;
		enterState(h, node, (n.dyn.stateWord & ~kZTstateMask) | 5, 0);
	}
	flushContent(h, node);
}

void releaseOpener(tHeader *h, uint32_t node, uint32_t openPlusOne, bool died)
{
	tNode &n = h->nodes[node];
	// A closed file's acquisition goes on while the node is open elsewhere (the
	// region-of-interest entries start one for the application and close their own).
	bool last = true;
	forEachOpen(h, node, [&](uint32_t, const tOpen &) { last = false; });
	if ((last || (died && n.startOpen == openPlusOne)) && acquiring(n))
		enterState(h, node, 1, 0);
	// A closed file leaves its buffers set up, for the next opener, as those entries do.
	if (died && n.setupOpen == openPlusOne && n.dmaKind == kDMAdriver && !acquiring(n)) {
		publishSetup(h, node, noSetup(n));
		flushContent(h, node);
	}
}

namespace
{

// Whether the segment behind `fd` holds `length` bytes: a page of a map beyond its end would
// end the process that touches it (SIGBUS).
bool holds(int fd, uint64_t length)
{
	struct stat st {
	};
	return fstat(fd, &st) == 0 && st.st_size >= 0 && uint64_t(st.st_size) >= length;
}

// This process's writable map of a node's driver-buffer segment, nullptr when there is none.
// Populated: the pages are backed and mapped now, not by the first frame's writes.
void *mapSegment(const tLocal &l, uint32_t node, uint32_t generation, size_t length)
{
	int fd = openOwnSegment(bufferSegmentName(l.shmName, node, generation), O_RDWR);
	if (fd < 0)
		return nullptr;
	void *p = holds(fd, length) ? ::mmap(nullptr, length, PROT_READ | PROT_WRITE,
	                                     MAP_SHARED | MAP_POPULATE, fd, 0)
	                            : MAP_FAILED;
	::close(fd);
	return p == MAP_FAILED ? nullptr : p;
}

// Shows the whole set-up a change holds on its node (board lock held): the buffers it replaces
// go, the node takes each of its fields. Done again from the start when a death cut it short.
void applyChange(tHeader *h, const tSetupChange &c)
{
	tNode &n = h->nodes[c.node];
	const tDMASetup &s = c.next;
	if (c.oldKind == kDMAdriver && c.oldGeneration && c.oldGeneration != s.generation)
		shm_unlink(bufferSegmentName(local().shmName, c.node, c.oldGeneration).c_str());
	stepPoint();
	n.dmaKind = s.kind;
	n.dmaGeneration = s.generation;
	n.dyn.setup = s.setup;
	n.frameBytes = lineBytes(s.setup) * s.setup.vSize;
	n.bufferSpacing = roundUp(n.frameBytes, n.cfg.statics.mappingUnit);
	n.userDMApid = s.userPid;
	n.userAddress = s.userAddress;
	n.userSize = s.userSize;
	n.dyn.setupLevel = s.level;
	n.setupOpen = s.setupOpen;
	stepPoint();
	if (!s.keepRing)
		resetRing(n);
}

// Every page of a map written once; an atomic or of 0 changes no byte, whoever writes beside it.
void touchPages(uint8_t *base, size_t length)
{
	const long page = sysconf(_SC_PAGESIZE);
	for (uint64_t at = 0; at < length; at += uint64_t(page > 0 ? page : 4096))
		__atomic_fetch_or(base + at, uint8_t(0), __ATOMIC_RELAXED);
}

} // namespace

void prepareStartUnlocked(tHeader *h, uint32_t node)
{
	uint32_t generation = 0, seed = 0;
	size_t length = 0;
	tFrameFormat format{};
	{
		cBoardLock lock(h, node);
		const tNode &n = h->nodes[node];
		if (n.cfg.kind != kZentrel || n.dmaKind != kDMAdriver || acquiring(n))
			return;
		generation = n.dmaGeneration;
		length = size_t(n.dyn.setup.frameCount) * n.bufferSpacing;
		format = formatOf(n.dyn.setup);
		seed = n.patternSeed;
	}
	tLocal &l = local();
	{
		std::lock_guard<std::recursive_mutex> g(l.m);
		// A map of this generation may hold a writer's pieces: it stays, and the locked
		// start touches it.
		const tBufferMap &b = l.buffers[node];
		if (b.address && b.generation == generation)
			return;
	}
	void *p = mapSegment(l, node, generation, length);
	if (!p)
		return; // the locked start maps what is there then
	touchPages(static_cast<uint8_t *>(p), length);
	{
		// A thread's first picture pays for what it makes once (allocations, cold code):
		// paid here, not by frame 0.
		std::vector<uint8_t> scratch(std::min<uint64_t>(FrameBytes(format), 1u << 20));
		const tFramePiece piece{scratch.data(), 0, scratch.size()};
		MakeFramePieces(format, 0, node, seed, &piece, 1);
	}
	std::lock_guard<std::recursive_mutex> g(l.m);
	tBufferMap &b = l.buffers[node];
	if (b.address && b.generation == generation) {
		::munmap(p, length); // another thread of this process was first
		return;
	}
	if (b.address) {
		revokeWrites(node);
		::munmap(b.address, b.length);
	}
	b = tBufferMap{generation, p, length, true};
}

void prepareStart(tHeader *h, uint32_t node)
{
	// The writer's map of the driver buffers is made, and every page of it written once,
	// before the first frame is due: a first touch costs page faults (in a virtual machine
	// each page may fault once more behind a populated map), and in the first frames they
	// would pile the frames up. Usually prepareStartUnlocked has done it already. The local
	// lock keeps another thread from replacing the map meanwhile.
	tLocal &l = local();
	std::lock_guard<std::recursive_mutex> g(l.m);
	if (!bufferBase(h, node))
		return;
	tBufferMap &b = l.buffers[node];
	if (b.touched)
		return;
	touchPages(static_cast<uint8_t *>(b.address), b.length);
	b.touched = true;
}

uint32_t pollBitsFor(tHeader *h, uint32_t open, bool consume, uint32_t asked)
{
	tOpen &o = h->opens[open];
	tNode &n = h->nodes[o.node];
	if (n.cfg.kind != kZentrel)
		return 0;
	uint32_t bits = 0;
	for (const tCounting &k : kCounting)
		if (n.dyn.counters[k.counter] != o.seen[k.counter])
			bits |= k.pollBit;
	// With the driver polling for end of frame (high frame rates) a frame also raises 0x0020.
	if ((bits & kPollEOF) && n.eofPolling == 2)
		bits |= kPollMechanics;
	bits |= o.sigPoll;
	bits |= n.conditions;
	if (n.dyn.setupLevel == kSetupNoFirmware)
		bits |= kPollNoFirmware;
	// Driver error and missing firmware are reported whether asked for or not, like POLLERR.
	bits &= asked | kPollDriverErr | kPollNoFirmware;
	if (consume) {
		for (const tCounting &k : kCounting)
			if (bits & (k.pollBit | (k.counter == kZTicEOF ? kPollMechanics : 0)))
				o.seen[k.counter] = n.dyn.counters[k.counter];
		o.sigPoll &= ~bits;
	}
	return bits;
}

void *bufferBase(tHeader *h, uint32_t node)
{
	tNode &n = h->nodes[node];
	if (n.dmaKind != kDMAdriver)
		return nullptr;
	tLocal &l = local();
	std::lock_guard<std::recursive_mutex> g(l.m);
	tBufferMap &b = l.buffers[node];
	size_t length = size_t(n.dyn.setup.frameCount) * n.bufferSpacing;
	if (b.address && b.generation == n.dmaGeneration && b.length >= length)
		return b.address;
	if (b.address) {
		revokeWrites(node); // this process's writers of the old map are done first
		::munmap(b.address, b.length);
	}
	b = tBufferMap{};
	void *p = mapSegment(l, node, n.dmaGeneration, length);
	if (!p)
		return nullptr;
	b = tBufferMap{n.dmaGeneration, p, length};
	return p;
}

void publishSetup(tHeader *h, uint32_t node, const tDMASetup &next)
{
	// This process's writes into the memory the node shows now end before it is let go.
	revokeWrites(node);
	tSetupChange &c = boardOf(h, node).change;
	tNode &n = h->nodes[node];
	// Raised before the change is recorded: one cut short and shown by the next holder still
	// comes with a generation of its own.
	newSetupGeneration(n);
	c.node = node;
	c.next = next;
	c.oldKind = n.dmaKind;
	c.oldGeneration = n.dmaGeneration;
	__atomic_store_n(&c.stage, uint32_t(kChangeWhole), __ATOMIC_RELEASE);
	stepPoint();
	applyChange(h, c);
	__atomic_store_n(&c.stage, uint32_t(kChangeNone), __ATOMIC_RELEASE);
	stepPoint();
}

void finishSetupChange(tHeader *h, tBoard &b)
{
	tSetupChange &c = b.change;
	const uint32_t stage = __atomic_load_n(&c.stage, __ATOMIC_ACQUIRE);
	if (c.node < h->nodeCount && h->nodes[c.node].cfg.kind == kZentrel) {
		if (stage == kChangeMaking)
			removeOwnSegment(bufferSegmentName(local().shmName, c.node, c.next.generation));
		else if (stage == kChangeWhole)
			applyChange(h, c);
	}
	__atomic_store_n(&c.stage, uint32_t(kChangeNone), __ATOMIC_RELEASE);
}

int createDriverBuffers(tHeader *h, uint32_t node, const tZTbufferSetup &s, uint32_t &generation)
{
	const tNode &n = h->nodes[node];
	tSetupChange &c = boardOf(h, node).change;
	const uint64_t bytes =
	    uint64_t(s.frameCount) * roundUp(lineBytes(s) * s.vSize, n.cfg.statics.mappingUnit);
	// Gone with its name when the process dies before the segment is whole.
	auto forget = [&](int e) {
		__atomic_store_n(&c.stage, uint32_t(kChangeNone), __ATOMIC_RELEASE);
		return e;
	};
	// The frames go only into a segment made here: a name another user took first (they are
	// easy to guess) is passed over for the next generation's.
	std::string name;
	int fd = -1;
	for (int tries = 0; fd < 0 && tries < 16; tries++) {
		generation = __atomic_add_fetch(&h->bufferSerial, 1, __ATOMIC_ACQ_REL);
		c.node = node;
		c.next.generation = generation;
		__atomic_store_n(&c.stage, uint32_t(kChangeMaking), __ATOMIC_RELEASE);
		stepPoint();
		name = bufferSegmentName(local().shmName, node, generation);
		fd = createOwnSegment(name, O_RDWR);
		if (fd < 0 && errno == EEXIST) {
			// The name is fresh but for one this user left (a set of the name made anew).
			if (!removeOwnSegment(name))
				continue;
			fd = createOwnSegment(name, O_RDWR);
		}
		if (fd < 0 && errno != EEXIST)
			return forget(errno);
	}
	if (fd < 0)
		return forget(ENOMEM);
	stepPoint();
	if (ftruncate(fd, off_t(bytes)) != 0) {
		int e = errno;
		::close(fd);
		shm_unlink(name.c_str());
		return forget(e);
	}
	::close(fd);
	stepPoint();
	return 0; // still being made: the publication that follows makes the change whole
}

void releaseDriverBuffers(tHeader *h, uint32_t node)
{
	tNode &n = h->nodes[node];
	if (n.dmaKind == kDMAdriver && n.dmaGeneration)
		shm_unlink(bufferSegmentName(local().shmName, node, n.dmaGeneration).c_str());
	n.dmaKind = kDMAnone;
}

int mapBuffers(tHeader *h, const tLocalOpen &lo, void *addr, size_t length, int prot, int flags,
               off_t offset, void *&out)
{
	std::string name;
	{
		cBoardLock lock(h, lo.node);
		tNode &n = h->nodes[lo.node];
		if (n.cfg.kind != kZentrel)
			return ENODEV;
		if (int e = takeFault(h, lo.node, kFaultMmap))
			return e;
		if (n.dyn.setupLevel < kSetupDMAConfigured || n.dmaKind == kDMAnone)
			return EINVAL;
		if (n.dmaKind != kDMAdriver)
			return EIO; // the frames live in the caller's own memory: nothing to map
		uint64_t total = uint64_t(n.dyn.setup.frameCount) * n.bufferSpacing;
		if (offset != 0 || length == 0 || length > total || !(flags & MAP_SHARED))
			return EINVAL;
		if ((prot & PROT_WRITE) && !lo.write)
			return EACCES;
		// Exclusive write covers the frames too: nobody else writes into its holder's.
		if ((prot & PROT_WRITE) && heldByAnother(h, lo))
			return EPERM;
		name = bufferSegmentName(local().shmName, lo.node, n.dmaGeneration);
		n.mapCount++;
	}
	int fd = openOwnSegment(name, (prot & PROT_WRITE) ? O_RDWR : O_RDONLY);
	if (fd < 0)
		return ENOMEM;
	if (!holds(fd, length)) {
		::close(fd);
		return EINVAL;
	}
	// A driver maps its DMA memory whole at mmap time; no frame pays for page faults later.
	void *p = ::mmap(addr, length, prot, flags | MAP_POPULATE, fd, 0);
	int e = errno;
	::close(fd);
	if (p == MAP_FAILED)
		return e;
	out = p;
	return 0;
}

int handleAcquisitionRequest(tHeader *h, const tLocalOpen &lo, uint32_t code, void *record,
                             bool &notify)
{
	tNode &n = h->nodes[lo.node];
	switch (code) {
	case ZT_SET_DMA_FRAME_COUNT:
		return setDMAFrameCount(h, lo.node, static_cast<const tZTbufferSetup *>(record),
		                        lo.open + 1);
	case ZT_USER_DMA_SETUP:
		return userDMASetup(h, lo.node, static_cast<const tZTreqUserDMA *>(record),
		                    lo.open + 1);
	case ZT_ADVISE_START_DMA: {
		auto *r = static_cast<const tZTreqTwoWords *>(record);
		if (r->first || r->second)
			return EINVAL;
		n.advised++;
		return 0;
	}
	case ZT_EOF_POLLING: {
		auto *r = static_cast<const tZTreqEOFPolling *>(record);
		if (r->zero || (r->mode != 0 && r->mode != 2))
			return EINVAL;
		n.eofPolling = r->mode;
		return 0;
	}
	case ZT_CLEAR_EVENTS: {
		const uint32_t bits = *static_cast<const uint32_t *>(record);
		int e = clearEvents(h, lo.node, bits, notify);
		// "No mapping" from the open that gave its memory: the process maps it no more, and
		// the driver lets the pages go as at the open's release, once this process's writes
		// into them are done.
		if (!e && (bits & kClearNoMapping) && gaveUserMemory(h->nodes[lo.node], lo.open + 1)) {
			revokeWrites(lo.node);
			releaseUserMemory(h, lo.node, lo.open + 1);
		}
		return e;
	}
	case ZT_SET_MODE: {
		uint32_t mode = *static_cast<const uint32_t *>(record);
		if (mode > 1)
			return EINVAL;
		if (n.dyn.setupLevel > kSetupInitialised)
			return EBUSY; // buffers are configured already
		n.dyn.bufferMode = mode;
		return 0;
	}
	case ZT_SET_BUFF_AVAIL: {
		uint32_t index = *static_cast<const uint32_t *>(record);
		if (n.dyn.bufferMode != 1 || index >= n.dyn.setup.frameCount ||
		    n.buffStatus[index] == 0)
			return EINVAL;
		n.buffStatus[index] = 0;
		n.freeQueue[n.freeEnds.next()] = index;
		n.freeEnds.put();
		n.dyn.errorBits &= ~0x3u; // a free buffer ends the underrun
		return 0;
	}
	case ZT_GET_BUFF_STATUS: {
		auto *r = static_cast<tZTreqBuffIndex *>(record);
		if (n.dyn.bufferMode != 1 || r->index >= n.dyn.setup.frameCount)
			return EINVAL;
		r->value = n.buffStatus[r->index];
		return 0;
	}
	case ZT_GET_BUFF_ID: {
		auto *r = static_cast<tZTreqBuffIndex *>(record);
		uint32_t eof = n.dyn.counters[kZTicEOF];
		if (n.dyn.bufferMode != 1 || r->index >= eof)
			return EINVAL;
		const tFrameInfo &f = n.history[r->index % kHistory];
		if (eof - r->index > kHistory || f.frameID != r->index)
			return ENODATA;
		r->value = f.buffer;
		return 0;
	}
	case ZT_GET_XINFO: {
		auto *r = static_cast<tZTreqExtraInfo *>(record);
		uint32_t eof = n.dyn.counters[kZTicEOF], id = r->frameID;
		const tFrameInfo &f = n.history[id % kHistory];
		uint32_t keep = r->frameID;
		*r = tZTreqExtraInfo{};
		r->frameID = keep;
		if (id >= eof)
			r->buffNdx = kZTxinfoUnknownFrame;
		else if (eof - id > kHistory || f.frameID != id)
			r->buffNdx = kZTxinfoAgedOut;
		else {
			r->buffNdx = f.buffer;
			r->linesLastFrame = f.lines;
			r->timestamp = f.timestamp;
			r->CXPsrcTag = f.tag;
			r->CXPxOffset = f.xOffset;
			r->CXPyOffset = f.yOffset;
		}
		return 0;
	}
	case ZT_SIGNAL_QUEUE:
		return signalQueue(n, static_cast<tZTreqSignalQueue *>(record));
	case ZT_SIGNAL_PENDING:
		return signalPending(h->opens[lo.open], static_cast<tZTreqSignalPending *>(record));
	case ZT_FLASH_WRITE:
		return flashWrite(h, lo.node, static_cast<const tZTreqFlashWrite *>(record));
	case ZT_MISC_DRVR_INFO:
		return miscInfo(n, lo.node, static_cast<tZTreqMiscInfoFields *>(record));
	case ZT_SPECIAL_TEST:
		return static_cast<const tZTreqSpecialTest *>(record)->test < 16 ? 0 : EINVAL;
	case ZT_SPECIAL_DRVR_IO: {
		auto *r = static_cast<tZTreqSpecialDrvrIO *>(record);
		if (r->operation == 1)
			n.drvrIOflags = r->value;
		else if (r->operation == 2)
			r->value = n.drvrIOflags;
		else if (r->operation == 4)
			r->word16 = n.firmwareLoadLocked ? 0 : 1; // may firmware be loaded
		else
			return EINVAL;
		return 0;
	}
	case ZT_DPM_IO:
		return dpm(h, lo.node, static_cast<const tZTreqDPM *>(record));
	case ZT_SERIAL_DATA_GET:
		return serialGet(n, static_cast<tZTreqSerialData *>(record));
	default:
		return ENOTTY;
	}
}

} // namespace ZTsim

using namespace ZTsim;

extern "C" {

int ZTSimCheckFrame(const void *frame, uint64_t bytes, uint32_t *frameID)
{
	return ZTSimCheckFrameNode(frame, bytes, frameID, nullptr);
}

int ZTSimCheckFrameNode(const void *frame, uint64_t bytes, uint32_t *frameID, uint32_t *node)
{
	tFrameIdentity identity{};
	int e = CheckFrame(frame, bytes, &identity);
	if (e)
		return e;
	if (frameID)
		*frameID = identity.frameID;
	if (node)
		*node = identity.node;
	return 0;
}

int ZTSimSetFramePeriod(unsigned node, uint64_t ns)
{
	return onZentrelNode(node, [&](tHeader &, tNode &n) {
		// Keep the frames accounted so far; the new period counts from now.
		n.cfg.framePeriodNs = ns;
		n.acqStartNs = nowNs();
		n.framesDue = 0;
		return 0;
	});
}

int ZTSimEmitFrames(unsigned node, uint32_t count)
{
	return onZentrelNode(
	    node, [&](tHeader &h, tNode &) { return emitFrames(&h, node, count, nowNs()); });
}

int ZTSimInjectOverstep(unsigned node, uint32_t count)
{
	return onZentrelNode(node, [&](tHeader &, tNode &n) {
		n.dyn.counters[kZTicOverstep] += count;
		n.conditions |= kPollOverstep;
		return 0;
	});
}

int ZTSimInjectHardwareError(unsigned node, uint32_t count)
{
	return onZentrelNode(node, [&](tHeader &, tNode &n) {
		n.dyn.counters[kZTicHardware] += count;
		n.conditions |= kPollHW;
		return 0;
	});
}

int ZTSimInjectDMAError(unsigned node)
{
	return onZentrelNode(node, [&](tHeader &h, tNode &n) {
		n.dyn.errorBits |= 0x4;
		if (acquiring(n))
			enterState(&h, node, (n.dyn.stateWord & ~kZTstateMask) | 5, 0);
		return 0;
	});
}

int ZTSimRaiseCondition(unsigned node, uint32_t pollBits)
{
	if (pollBits & ~(kPollDriverErr | kPollNoFirmware | kPollHW | kPollOverstep))
		return EINVAL;
	return onZentrelNode(node, [&](tHeader &, tNode &n) {
		n.conditions |= pollBits;
		return 0;
	});
}

int ZTSimDMASetupPeek(unsigned node, tZTsimDMASetup *setup, uint64_t *addresses,
                      uint64_t *lengths, uint32_t capacity)
{
	if (!setup)
		return EINVAL;
	return onZentrelNode(node, [&](tHeader &, tNode &n) {
		*setup = tZTsimDMASetup{};
		static_assert(sizeof setup->record == sizeof n.dyn.setup);
		std::memcpy(setup->record, &n.dyn.setup, sizeof setup->record);
		setup->kind = n.dmaKind;
		const bool user = n.dmaKind != kDMAnone && n.dmaKind != kDMAdriver;
		setup->memory = user ? n.userAddress : 0;
		setup->size = user ? n.userSize : 0;
		if (n.dmaKind == kDMAsg || n.dmaKind == kDMAphysical) {
			std::lock_guard<std::recursive_mutex> g(local().m);
			const auto found = local().user.find(node);
			if (found != local().user.end()) {
				const tUserDMA &u = found->second;
				setup->entries = uint32_t(u.sgAddress.size());
				for (uint32_t i = 0; i < setup->entries && i < capacity; i++) {
					if (addresses)
						addresses[i] = u.sgAddress[i];
					if (lengths)
						lengths[i] = u.sgBytes[i];
				}
			}
		}
		return 0;
	});
}

int ZTSimDMAListPeek(unsigned node, uint64_t base, uint64_t *offsets, uint64_t *lengths,
                     uint32_t capacity, uint32_t *entries)
{
	if (!entries || (capacity && !offsets && !lengths))
		return EINVAL;
	std::vector<uint64_t> addresses(capacity);
	tZTsimDMASetup setup{};
	if (int e = ZTSimDMASetupPeek(node, &setup, addresses.data(), lengths, capacity))
		return e;
	if (setup.kind != kDMAsg && setup.kind != kDMAphysical)
		return ENODATA;
	*entries = setup.entries;
	for (uint32_t i = 0; offsets && i < capacity && i < setup.entries; i++)
		offsets[i] = addresses[i] >= base ? addresses[i] - base : UINT64_MAX;
	return 0;
}

int ZTSimSetPatternSeed(unsigned node, uint32_t seed)
{
	return onZentrelNode(node, [&](tHeader &, tNode &n) {
		n.patternSeed = seed;
		return 0;
	});
}

int ZTSimUserBufferGone(unsigned node)
{
	return onZentrelNode(node, [&](tHeader &h, tNode &n) {
		tDMASetup gone = noSetup(n, n.dyn.setup);
		gone.level = kSetupUserBufferGone;
		gone.keepRing = 1;
		publishSetup(&h, node, gone);
		return 0;
	});
}

int ZTSimSetBlockCount(unsigned node, uint32_t blocks)
{
	if (blocks == 0 || blocks > 4096)
		return EINVAL;
	return onZentrelNode(node, [&](tHeader &, tNode &n) {
		n.blockCount = blocks;
		return 0;
	});
}

int ZTSimSetSignalPollBits(unsigned node, uint32_t signal, uint32_t pollBits)
{
	if (signal >= kSignals || pollBits > 0xFFFF)
		return EINVAL;
	return onZentrelNode(node, [&](tHeader &, tNode &n) {
		n.signals[signal].pollBits = pollBits;
		return 0;
	});
}

int ZTSimFireSignal(unsigned node, uint32_t signal)
{
	if (signal >= kSignals)
		return EINVAL;
	return onZentrelNode(node, [&](tHeader &h, tNode &) {
		fireDriverSignal(&h, node, signal, nowNs());
		return 0;
	});
}

int ZTSimSetFrameSignal(unsigned node, int signal)
{
	if (signal >= int(kSignals) || signal < -1)
		return EINVAL;
	return onZentrelNode(node, [&](tHeader &, tNode &n) {
		n.frameSignal = signal;
		return 0;
	});
}

int ZTSimSerialPush(unsigned node, const uint8_t *bytes, uint32_t count)
{
	if (!bytes && count)
		return EINVAL;
	return onZentrelNode(node, [&](tHeader &h, tNode &) {
		cRegisterContext ctx(h, node);
		ctx.pushSerial(bytes, count);
		return 0;
	});
}

int ZTSimFlashPeek(unsigned node, uint8_t *bytes, uint32_t size, uint32_t *total)
{
	return onZentrelNode(node, [&](tHeader &, tNode &n) {
		if (total)
			*total = n.flashTotal;
		if (bytes)
			std::memcpy(bytes, n.flash, std::min({size, n.flashTotal, kFlashKeep}));
		return 0;
	});
}

int ZTSimSetFirmwareLoadLock(unsigned node, int locked)
{
	return onZentrelNode(node, [&](tHeader &, tNode &n) {
		n.firmwareLoadLocked = locked ? 1 : 0;
		return 0;
	});
}

} // extern "C"
