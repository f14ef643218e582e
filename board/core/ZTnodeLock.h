// Locks of a device node shared by its opens: open-file-description locks on bytes of the node,
// waited for behind a turnstile byte, each wait bounded.
#pragma once

#include <sys/types.h>

#include <cstdint>

// The node's lock bytes. The CoaXPress control channel holds bytes 0 to 7 (a turnstile and a
// channel byte for each host link); these lie far above them.
constexpr off_t kZTlockStoreTurnstile = 0x1000; // the descriptor store
constexpr off_t kZTlockStore = 0x1001;
constexpr off_t kZTlockBringUpTurnstile = 0x1002; // a camera-file bring-up of the node's links
constexpr off_t kZTlockBringUp = 0x1003;

enum class tZTnodeLock {
	kTaken, // held by this open until given back
	kBusy,  // another open held it for the whole bound
	kNone,  // the node offers no lock to this open (a seam without locks, a read-only open
	        // asking for a write lock)
};

// Takes `byte` of the node open on `fd`, shared (F_RDLCK) or exclusive (F_WRLCK), waiting for
// at most `boundMs` of real time: the holders are other callers whose work takes real time,
// also when the library runs on a virtual clock. A waiter holds the turnstile byte, of the same
// type, while it waits, so that a holder that lets go and asks again queues behind it; shared
// takers pass one another. Polled with pauses growing to `maxPauseUs`.
tZTnodeLock ZTtakeNodeLock(int fd, off_t turnstile, off_t byte, short type, uint64_t boundMs,
                           uint64_t maxPauseUs);
// One try at `byte`, without waiting (F_UNLCK gives it back).
tZTnodeLock ZTtryNodeLock(int fd, off_t byte, short type);
// Gives back a byte this open took.
void ZTgiveNodeLock(int fd, off_t byte);
