// The live-handle registry: cells in chunks that are never freed, a state word per cell, a
// quarantine, per thread a table of the cells its calls are in, and the last leave of a closed
// cell.
#include "board/core/ZThandleRegistry.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <deque>
#include <mutex>
#include <new>

using tSlot = cZThandleRegistry::tSlot;
using tThreadCalls = cZThandleRegistry::tThreadCalls;

constinit cZThandleRegistry::tShared cZThandleRegistry::sShared{};
__thread tThreadCalls *gZTthreadCalls __attribute__((tls_model("initial-exec"))) = nullptr;

namespace
{

static_assert(sizeof(tSlot) == 64 && offsetof(tSlot, cell) == 0);
static_assert(sizeof(tThreadCalls) == 64);

// The table of a thread that has none (it has ended, or none could be made): always full, so
// its calls are counted in the state word.
constinit tThreadCalls gCountedOnly{cZThandleRegistry::kCallsPerThread};

long membarrier(int command)
{
	return syscall(__NR_membarrier, command, 0, 0);
}

// Whether this process may use the expedited process-wide barrier.
bool registerMembarrier()
{
	const long commands = membarrier(MEMBARRIER_CMD_QUERY);
	return commands > 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) &&
	       membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0 &&
	       membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0;
}

// Before a last leave looks at the tables: every announcement made before it is seen, and every
// look at a state word after it sees the close. False when that cannot be had: the object is
// then kept rather than risked.
bool heavyFence()
{
	if (!cZThandleRegistry::sShared.asymmetric.load(std::memory_order_relaxed)) {
		std::atomic_thread_fence(std::memory_order_seq_cst);
		return true;
	}
	if (membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0)
		return true;
	// A child of fork may have to register again.
	if (errno == EPERM && membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0 &&
	    membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0)
		return true;
	return membarrier(MEMBARRIER_CMD_GLOBAL) == 0;
}

struct tRegistry {
	// The ordering mode is settled here, before any cell exists and so before any call.
	tRegistry()
	{
		cZThandleRegistry::sShared.asymmetric.store(registerMembarrier(),
		                                            std::memory_order_relaxed);
	}
	std::mutex lock;
	unsigned usedInLastChunk = 0;
	unsigned live = 0;
	std::deque<tSlot *> dead;        // oldest first
	tThreadCalls *threads = nullptr; // every table made
};

// Never destroyed: objects with static storage may still release their cells at exit.
tRegistry &registry()
{
	static tRegistry *r = new tRegistry;
	return *r;
}

// Given out only when memory ran out; never live, so every check refuses it.
tCIinterface gNoCell{};

tSlot *freshSlot(tRegistry &r)
{
	if (r.dead.size() > cZThandleRegistry::kQuarantine) {
		tSlot *slot = r.dead.front();
		r.dead.pop_front();
		return slot;
	}
	auto &shared = cZThandleRegistry::sShared;
	unsigned chunks = shared.chunkCount.load(std::memory_order_relaxed);
	if (chunks == 0 ||
	    r.usedInLastChunk == (cZThandleRegistry::kFirstChunk << (chunks - 1))) {
		if (chunks == cZThandleRegistry::kMaxChunks)
			return nullptr;
		tSlot *chunk =
		    new (std::nothrow) tSlot[size_t(cZThandleRegistry::kFirstChunk) << chunks];
		if (!chunk)
			return nullptr;
		shared.chunks[chunks].store(chunk, std::memory_order_relaxed);
		shared.chunkCount.store(++chunks, std::memory_order_release);
		r.usedInLastChunk = 0;
	}
	return shared.chunks[chunks - 1].load(std::memory_order_relaxed) + r.usedInLastChunk++;
}

// Gives the thread's table back when the thread ends (a C++ thread-local, so that the library
// stays loaded until then); calls made later in its end are counted.
struct tThreadEnd {
	tThreadCalls *table = nullptr;
	~tThreadEnd()
	{
		gZTthreadCalls = &gCountedOnly;
		if (!table)
			return;
		tRegistry &r = registry();
		std::lock_guard<std::mutex> guard(r.lock);
		table->taken = false;
	}
};

} // namespace

tCIinterface &cZThandleRegistry::Acquire(cZTVFG *owner)
{
	tRegistry &r = registry();
	std::lock_guard<std::mutex> guard(r.lock);
	tSlot *slot = nullptr;
	try {
		slot = freshSlot(r);
	} catch (const std::bad_alloc &) {
	}
	if (!slot)
		return gNoCell;
	slot->cell = {};
	slot->checkedKind.store(0, std::memory_order_relaxed);
	slot->checkedObject.store(nullptr, std::memory_order_relaxed);
	slot->owner.store(owner, std::memory_order_relaxed);
	slot->state.store(kOpen, std::memory_order_release);
	++r.live;
	return slot->cell;
}

void cZThandleRegistry::Release(tCIinterface &cell)
{
	tSlot *slot = SlotOf(&cell);
	if (!slot)
		return;
	tRegistry &r = registry();
	std::lock_guard<std::mutex> guard(r.lock);
	if (!slot->owner.load(std::memory_order_relaxed))
		return;
	slot->state.store(0, std::memory_order_release);
	slot->owner.store(nullptr, std::memory_order_release);
	cell = {};
	--r.live;
	try {
		r.dead.push_back(slot);
	} catch (const std::bad_alloc &) {
		// The cell is simply never given out again.
	}
}

bool cZThandleRegistry::Lookup(const tCIinterface *handle, tCIinterface *cell, cZTVFG **owner)
{
	tSlot *slot = SlotOf(handle);
	if (!slot)
		return false;
	cZTVFG *who = slot->owner.load(std::memory_order_acquire);
	if (!who)
		return false;
	*cell = slot->cell;
	*owner = who;
	return true;
}

unsigned cZThandleRegistry::LiveCount()
{
	tRegistry &r = registry();
	std::lock_guard<std::mutex> guard(r.lock);
	return r.live;
}

bool cZThandleRegistry::Asymmetric()
{
	registry();
	return sShared.asymmetric.load(std::memory_order_relaxed);
}

// The calling thread's table, made or taken over on its first call; gCountedOnly when none can
// be had (tried again on its next call).
tThreadCalls *cZThandleRegistry::JoinThread()
{
	thread_local tThreadEnd end;
	tRegistry &r = registry();
	std::lock_guard<std::mutex> guard(r.lock);
	tThreadCalls *table = r.threads;
	while (table && table->taken)
		table = table->next;
	if (!table) {
		table = new (std::nothrow) tThreadCalls;
		if (!table)
			return &gCountedOnly;
		table->next = r.threads;
		r.threads = table;
	}
	table->taken = true;
	table->depth.store(0, std::memory_order_relaxed);
	end.table = table;
	gZTthreadCalls = table;
	return table;
}

cZTVFG *cZThandleRegistry::EnterCounted(const tCIinterface *handle, tSlot *slot, tEntry &entry,
                                        tCIinterface &cell, bool &checked)
{
	uint64_t state = slot->state.load(std::memory_order_relaxed);
	do {
		if (!(state & kOpen))
			return nullptr; // nothing counted, nothing to leave
	} while (!slot->state.compare_exchange_weak(state, state + 1, std::memory_order_acquire,
	                                            std::memory_order_relaxed));
	entry = {slot, nullptr, 0};
	return Admit(handle, slot, cell, checked);
}

namespace
{

// Whether a closing cell may have seen its last call: not claimed yet and no counted call left.
bool mayBeLast(uint64_t state)
{
	return (state & cZThandleRegistry::kClosing) &&
	       !(state & (cZThandleRegistry::kDoomed | cZThandleRegistry::kCountMask));
}

} // namespace

cZTVFG *cZThandleRegistry::LeaveCounted(tSlot *slot)
{
	const uint64_t state = slot->state.fetch_sub(1, std::memory_order_acq_rel) - 1;
	return mayBeLast(state) ? LastLeave(slot) : nullptr;
}

// A leave that saw its cell closing: the last call of all destroys the object. Under the lock,
// so that exactly one of the calls that come here claims it.
cZTVFG *cZThandleRegistry::LastLeave(tSlot *slot)
{
	tRegistry &r = registry();
	std::lock_guard<std::mutex> guard(r.lock);
	if (!heavyFence())
		return nullptr;
	if (!mayBeLast(slot->state.load(std::memory_order_acquire)))
		return nullptr;
	for (const tThreadCalls *table = r.threads; table; table = table->next)
		for (const std::atomic<tSlot *> &inUse : table->inUse)
			if (inUse.load(std::memory_order_acquire) == slot)
				return nullptr;
	slot->state.fetch_or(kDoomed, std::memory_order_acq_rel);
	return slot->owner.load(std::memory_order_acquire);
}

bool cZThandleRegistry::Close(const tEntry &entry)
{
	tSlot *slot = entry.slot;
	if (!slot)
		return false;
	uint64_t state = slot->state.load(std::memory_order_relaxed);
	do {
		if (!(state & kOpen))
			return false;
	} while (!slot->state.compare_exchange_weak(state, (state & ~kOpen) | kClosing,
	                                            std::memory_order_acq_rel,
	                                            std::memory_order_relaxed));
	return true;
}

void cZThandleRegistry::Checked(const tEntry &entry, const tCIinterface &cell)
{
	if (tSlot *slot = entry.slot) {
		slot->checkedKind.store(cell.kind, std::memory_order_relaxed);
		slot->checkedObject.store(cell.object, std::memory_order_relaxed);
	}
}
