// The clock service: system clocks by default, replaceable by a virtual clock.
#include "base/ZTclock.h"

#include <sys/select.h>
#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <climits>

namespace {

double sysRealtime()
{
	struct timeval tv;
	gettimeofday(&tv, nullptr);
	return tv.tv_sec + tv.tv_usec / 1000000.0;
}

uint64_t sysMonotonic()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	// Widened to 64 bits before multiplying; 2 s and 5 ns give 2000000005.
	return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

void sysSleep(uint64_t us)
{
	// select on no descriptors: a signal ends the sleep early, as callers expect.
	struct timeval tv;
	// Split so that the microsecond part stays below a million: 2500000 us becomes 2 s and 500000
	// us.
	tv.tv_sec = time_t(us / 1000000u);
	tv.tv_usec = suseconds_t(us % 1000000u);
	select(0, nullptr, nullptr, nullptr, &tv);
}

const tZTclockSource systemSource = {sysRealtime, sysMonotonic, sysSleep};
std::atomic<const tZTclockSource *> installed{nullptr};

const tZTclockSource &source()
{
	// Loaded once, so the null test and the use see the same pointer even if install runs in
	// between.
	const tZTclockSource *s = installed.load(std::memory_order_acquire);
	return s ? *s : systemSource;
}

} // namespace

namespace ZTclock {

double realtimeSeconds() { return source().realtimeSeconds(); }
uint64_t monotonicNs() { return source().monotonicNs(); }
void sleepUs(uint64_t us) { source().sleepUs(us); }

int remainingMs(uint64_t deadlineMs)
{
	uint64_t now = monotonicMs();
	// Compared before subtracting, since the unsigned difference would wrap once the deadline has
	// passed.
	if (now >= deadlineMs)
		return 0;
	uint64_t left = deadlineMs - now;
	return left > uint64_t(INT_MAX) ? INT_MAX : int(left);
}

const tZTclockSource &system() { return systemSource; }
// Only the pointer is kept, so the source must outlive its use.
void install(const tZTclockSource *s) { installed.store(s, std::memory_order_release); }

} // namespace ZTclock
