// Locks of a device node shared by its opens: turnstile, bounded wait, give-back.
#include "board/core/ZTnodeLock.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "base/ZTclock.h"
#include "board/core/ZTdeviceSeam.h"

// One-byte file locks through the device seam, from a single try to a bounded wait. The try sorts
// errno into busy or no lock; the take polls with it, turnstile first, then the wanted byte, and
// frees the turnstile whatever the second wait gave.
tZTnodeLock ZTtryNodeLock(int fd, off_t byte, short type)
{
	if (!ZTdevice().lock || fd < 0)
		return tZTnodeLock::kNone;
	struct flock range {};
	range.l_type = type;
	range.l_whence = SEEK_SET;
	range.l_start = byte;
	range.l_len = 1;
	if (ZTdevice().lock(fd, F_OFD_SETLK, &range) == 0)
		return tZTnodeLock::kTaken;
	// An interrupted try counts as busy, so a bounded wait repeats it; other errors end the wait
	// at once.
	return errno == EAGAIN || errno == EACCES || errno == EINTR ? tZTnodeLock::kBusy
	                                                            : tZTnodeLock::kNone;
}

tZTnodeLock ZTtakeNodeLock(int fd, off_t turnstile, off_t byte, short type, uint64_t boundMs,
                           uint64_t maxPauseUs)
{
	const tZTclockSource &clock = ZTclock::system();
	const uint64_t start = clock.monotonicNs(), boundNs = boundMs * 1000000u;
	auto waitFor = [&](off_t b) {
		for (uint64_t pauseUs = 20;; pauseUs = std::min(pauseUs * 2, maxPauseUs)) {
			const tZTnodeLock r = ZTtryNodeLock(fd, b, type);
			// The clock is read after the try, so a bound of 0 still tries once.
			if (r != tZTnodeLock::kBusy || clock.monotonicNs() - start >= boundNs)
				return r;
			clock.sleepUs(pauseUs);
		}
	};
	tZTnodeLock r = waitFor(turnstile);
	if (r == tZTnodeLock::kTaken) {
		r = waitFor(byte);
		ZTtryNodeLock(fd, turnstile, F_UNLCK);
	}
	return r;
}

void ZTgiveNodeLock(int fd, off_t byte)
{
	ZTtryNodeLock(fd, byte, F_UNLCK);
}
