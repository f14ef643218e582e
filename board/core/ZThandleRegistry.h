// The process-wide registry of live board handles: every entry checks a handle here first.
#pragma once

#include <atomic>
#include <cstdint>

#include "ZTciTypes.h"

class cZTVFG;

// Handles are cells owned by the registry, never memory of the board object: a handle that
// outlived its object is only a dead cell, so checking it reads nothing freed. A dead cell is
// given out again only after kQuarantine later releases, so a copy of a closed handle that a
// caller still holds does not come to name another board. Each live cell also remembers the
// object that acquired it, its owner: what the cell's words claim is checked against the owner,
// never taken on trust.
//
// A cell also knows the calls in progress on it. Entering a call and closing are lock-free: a
// closed cell refuses new calls at once, and the last call to leave it is told so, to destroy
// the object. A call is announced in its thread's own small table of cells in use, with no
// atomic read-modify-write and no fence on the way in or out (Enter and Leave are inline); the
// rare side, the leave of a closed cell, takes the registry's lock, makes every thread's
// announcements visible with a process-wide barrier (membarrier) and looks at them. Where that
// barrier is refused, both sides use full fences. A thread whose table is full counts its call
// in the cell's state word instead.
class cZThandleRegistry
{
public:
	static constexpr unsigned kQuarantine = 1u << 16;

	// A live cell {0, nullptr} for the board object `owner` being built. Never throws: without
	// memory the answer is a shared cell that is never live.
	static tCIinterface &Acquire(cZTVFG *owner);
	// Ends the cell of an object being destroyed; it answers as unknown from now on.
	static void Release(tCIinterface &cell);
	// Copies the cell `handle` points at into *cell and its owner into *owner while its object
	// exists (also while it is being closed); false for anything else. `handle` is not read
	// unless it is such a cell.
	static bool Lookup(const tCIinterface *handle, tCIinterface *cell, cZTVFG **owner);
	// Number of live cells (for tests).
	static unsigned LiveCount();
	// Whether calls are announced without fences (the process-wide barrier works); for tests.
	static bool Asymmetric();

	struct tSlot;
	struct tThreadCalls;
	// What an Enter leaves for its Leave.
	struct tEntry {
		tSlot *slot = nullptr;          // the cell's slot: Leave is due when not null
		tThreadCalls *thread = nullptr; // the thread's table, or null for a counted call
		unsigned index = 0;             // the place in the table
	};

	// Enters a call with a fresh `entry`: the owner of an open cell; nullptr for anything else.
	// `cell` receives the cell's words, and `checked` tells whether they are those that passed
	// the owner's check last (Checked). Whenever entry.slot is set afterwards, also for a
	// refused call, Leave is due once, on the same thread.
	[[gnu::always_inline]] static cZTVFG *Enter(const tCIinterface *handle, tEntry &entry,
	                                            tCIinterface &cell, bool &checked);
	// Leaves an entered call: the object to destroy when it was the last call on a closed cell
	// (the caller destroys it), else nullptr.
	[[gnu::always_inline]] static cZTVFG *Leave(const tEntry &entry);
	// Closes an open cell that the caller has entered: new calls are refused from now on.
	// False when it was closed already.
	static bool Close(const tEntry &entry);
	// Remembers the words of an entered cell that passed the owner's check.
	static void Checked(const tEntry &entry, const tCIinterface &cell);

	// The layout the inline calls read; only the registry writes it.

	// The state word of a cell: open, closing, destruction claimed by a leaving call, and the
	// counted calls in progress in the low half.
	static constexpr uint64_t kOpen = 1ull << 63;
	static constexpr uint64_t kClosing = 1ull << 62;
	static constexpr uint64_t kDoomed = 1ull << 61;
	static constexpr uint64_t kCountMask = 0xFFFFFFFFull;

	// One cache line per cell; the handle is the address of `cell`.
	struct alignas(64) tSlot {
		tCIinterface cell{};
		std::atomic<uint64_t> state{0};
		std::atomic<cZTVFG *> owner{nullptr};
		// The words that passed the owner's check last.
		std::atomic<uint64_t> checkedKind{0};
		std::atomic<void *> checkedObject{nullptr};
	};

	// The cells a thread's calls are in, innermost last: written only by its thread, read by a
	// last leave under the registry's lock. One cache line per thread; never freed.
	static constexpr unsigned kCallsPerThread = 6;
	struct alignas(64) tThreadCalls {
		constexpr explicit tThreadCalls(unsigned depth0 = 0) : depth(depth0) {}
		std::atomic<tSlot *> inUse[kCallsPerThread]{};
		// Its thread only; atomic so that a signal handler's call on the thread finds its own
		// place (depth is raised before a place is taken and lowered after it is freed).
		std::atomic<unsigned> depth;
		bool taken = false;           // under the registry's lock
		tThreadCalls *next = nullptr; // under the registry's lock
	};

	// Chunk k holds kFirstChunk << k cells: a handle is found among few chunks, without a lock.
	static constexpr unsigned kFirstChunk = 256;
	static constexpr unsigned kMaxChunks = 24;
	struct alignas(64) tShared {
		std::atomic<unsigned> chunkCount{0};
		// Settled before the first call is announced, never changed afterwards.
		std::atomic<bool> asymmetric{false};
		std::atomic<tSlot *> chunks[kMaxChunks]{};
	};
	static tShared sShared;

private:
	// The slot whose cell `handle` is, or nullptr; `handle` is not read.
	[[gnu::always_inline]] static tSlot *SlotOf(const tCIinterface *handle)
	{
		const uintptr_t at = reinterpret_cast<uintptr_t>(handle);
		const unsigned count = sShared.chunkCount.load(std::memory_order_acquire);
		for (unsigned k = 0; k < count; ++k) {
			tSlot *base = sShared.chunks[k].load(std::memory_order_relaxed);
			const uintptr_t offset = at - reinterpret_cast<uintptr_t>(base);
			if (offset < (uintptr_t(kFirstChunk) << k) * sizeof(tSlot))
				return offset % sizeof(tSlot) == 0 ? base + offset / sizeof(tSlot) : nullptr;
		}
		return nullptr;
	}
	// Between a call's announcement (or its withdrawal) and its look at the state word.
	[[gnu::always_inline]] static void Fence()
	{
		if (sShared.asymmetric.load(std::memory_order_relaxed))
			std::atomic_signal_fence(std::memory_order_seq_cst);
		else
			std::atomic_thread_fence(std::memory_order_seq_cst);
	}
	static tThreadCalls *JoinThread();
	static cZTVFG *EnterCounted(const tCIinterface *handle, tSlot *slot, tEntry &entry,
	                            tCIinterface &cell, bool &checked);
	static cZTVFG *LeaveCounted(tSlot *slot);
	static cZTVFG *LastLeave(tSlot *slot);
	[[gnu::always_inline]] static cZTVFG *Admit(const tCIinterface *handle, tSlot *slot,
	                                            tCIinterface &cell, bool &checked)
	{
		// Word by word: the comparisons use the loaded words, never a copy just stored.
		const uint64_t kind = handle->kind;
		void *const object = handle->object;
		cell.kind = kind;
		cell.object = object;
		checked = object && slot->checkedKind.load(std::memory_order_relaxed) == kind &&
		          slot->checkedObject.load(std::memory_order_relaxed) == object;
		return slot->owner.load(std::memory_order_relaxed);
	}
};

// The calling thread's table; null before its first call. Initial-exec: one load from the
// thread pointer, also in the shared library.
extern __thread cZThandleRegistry::tThreadCalls *gZTthreadCalls
    __attribute__((tls_model("initial-exec")));

inline cZTVFG *cZThandleRegistry::Enter(const tCIinterface *handle, tEntry &entry,
                                        tCIinterface &cell, bool &checked)
{
	tSlot *slot = SlotOf(handle);
	if (!slot)
		return nullptr;
	tThreadCalls *calls = gZTthreadCalls;
	if (!calls) [[unlikely]]
		calls = JoinThread();
	const unsigned index = calls->depth.load(std::memory_order_relaxed);
	if (index >= kCallsPerThread) [[unlikely]]
		return EnterCounted(handle, slot, entry, cell, checked);
	calls->depth.store(index + 1, std::memory_order_relaxed);
	std::atomic_signal_fence(std::memory_order_seq_cst);
	calls->inUse[index].store(slot, std::memory_order_relaxed);
	entry = {slot, calls, index};
	Fence();
	// Refused: the Leave is still due, since a last leave may have counted on this one.
	if (!(slot->state.load(std::memory_order_acquire) & kOpen)) [[unlikely]]
		return nullptr;
	return Admit(handle, slot, cell, checked);
}

inline cZTVFG *cZThandleRegistry::Leave(const tEntry &entry)
{
	tSlot *slot = entry.slot;
	if (!slot)
		return nullptr;
	tThreadCalls *calls = entry.thread;
	if (!calls) [[unlikely]]
		return LeaveCounted(slot);
	calls->inUse[entry.index].store(nullptr, std::memory_order_release);
	std::atomic_signal_fence(std::memory_order_seq_cst);
	calls->depth.store(entry.index, std::memory_order_relaxed);
	Fence();
	const uint64_t state = slot->state.load(std::memory_order_relaxed);
	if (!(state & kClosing) || (state & kDoomed)) [[likely]]
		return nullptr;
	return LastLeave(slot);
}
