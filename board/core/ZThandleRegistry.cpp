// The live-handle registry: cells in chunks that are never freed, a state word per cell, a
// quarantine.
#include "board/core/ZThandleRegistry.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>

namespace
{

// The state word of a cell: open, closing, and the calls in progress in the low half.
constexpr uint64_t kOpen = 1ull << 63;
constexpr uint64_t kClosing = 1ull << 62;

struct tSlot {
	tCIinterface cell{};
	std::atomic<uint64_t> state{0};
	std::atomic<cZTVFG *> owner{nullptr};
	// The words that passed the owner's check last.
	std::atomic<uint64_t> checkedKind{0};
	std::atomic<void *> checkedObject{nullptr};
};

// Chunk k holds kFirstChunk << k cells: a handle is found among few chunks, without a lock.
constexpr unsigned kFirstChunk = 256;
constexpr unsigned kMaxChunks = 24;
std::atomic<tSlot *> gChunks[kMaxChunks]{};
std::atomic<unsigned> gChunkCount{0};

struct tRegistry {
	std::mutex lock;
	unsigned usedInLastChunk = 0;
	unsigned live = 0;
	std::deque<tSlot *> dead; // oldest first
};

// Never destroyed: objects with static storage may still release their cells at exit.
tRegistry &registry()
{
	static tRegistry *r = new tRegistry;
	return *r;
}

// Given out only when memory ran out; never live, so every check refuses it.
tCIinterface gNoCell{};

tSlot *slotOf(const tCIinterface *handle)
{
	const uintptr_t at = reinterpret_cast<uintptr_t>(handle);
	const unsigned chunks = gChunkCount.load(std::memory_order_acquire);
	for (unsigned k = 0; k < chunks; ++k) {
		tSlot *base = gChunks[k].load(std::memory_order_relaxed);
		const uintptr_t first = reinterpret_cast<uintptr_t>(&base->cell);
		if (at < first)
			continue;
		const uintptr_t offset = at - first;
		const uintptr_t index = offset / sizeof(tSlot);
		if (index >= (uintptr_t(kFirstChunk) << k))
			continue;
		return offset % sizeof(tSlot) == 0 ? base + index : nullptr;
	}
	return nullptr;
}

tSlot *freshSlot(tRegistry &r)
{
	if (r.dead.size() > cZThandleRegistry::kQuarantine) {
		tSlot *slot = r.dead.front();
		r.dead.pop_front();
		return slot;
	}
	unsigned chunks = gChunkCount.load(std::memory_order_relaxed);
	if (chunks == 0 || r.usedInLastChunk == (kFirstChunk << (chunks - 1))) {
		if (chunks == kMaxChunks)
			return nullptr;
		tSlot *chunk = new (std::nothrow) tSlot[size_t(kFirstChunk) << chunks];
		if (!chunk)
			return nullptr;
		gChunks[chunks].store(chunk, std::memory_order_relaxed);
		gChunkCount.store(++chunks, std::memory_order_release);
		r.usedInLastChunk = 0;
	}
	return gChunks[chunks - 1].load(std::memory_order_relaxed) + r.usedInLastChunk++;
}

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
	tSlot *slot = slotOf(&cell);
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
	tSlot *slot = slotOf(handle);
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

cZTVFG *cZThandleRegistry::Enter(const tCIinterface *handle, tCIinterface &cell, bool &checked)
{
	tSlot *slot = slotOf(handle);
	if (!slot)
		return nullptr;
	uint64_t state = slot->state.load(std::memory_order_relaxed);
	do {
		if (!(state & kOpen))
			return nullptr;
	} while (!slot->state.compare_exchange_weak(state, state + 1, std::memory_order_acquire,
	                                            std::memory_order_relaxed));
	cell = *handle;
	checked = cell.object && slot->checkedKind.load(std::memory_order_relaxed) == cell.kind &&
	          slot->checkedObject.load(std::memory_order_relaxed) == cell.object;
	return slot->owner.load(std::memory_order_relaxed);
}

bool cZThandleRegistry::Leave(const tCIinterface *handle)
{
	tSlot *slot = slotOf(handle);
	return slot && slot->state.fetch_sub(1, std::memory_order_acq_rel) == (kClosing | 1);
}

bool cZThandleRegistry::Close(const tCIinterface *handle)
{
	tSlot *slot = slotOf(handle);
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

void cZThandleRegistry::Checked(const tCIinterface *handle, const tCIinterface &cell)
{
	if (tSlot *slot = slotOf(handle)) {
		slot->checkedKind.store(cell.kind, std::memory_order_relaxed);
		slot->checkedObject.store(cell.object, std::memory_order_relaxed);
	}
}
