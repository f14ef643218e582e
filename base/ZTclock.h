// The library's one clock: every read of the time, sleep and computed deadline goes here.
#pragma once

#include <cstdint>

// A clock source. The default reads the system clocks and sleeps for real; the simulated
// driver may install a virtual one so that long waits run in virtual time.
struct tZTclockSource {
	double (*realtimeSeconds)();   // seconds since the epoch
	uint64_t (*monotonicNs)();     // monotonic nanoseconds
	void (*sleepUs)(uint64_t us);  // sleep; a signal may end it early
};

namespace ZTclock {

double realtimeSeconds();
uint64_t monotonicNs();
inline uint64_t monotonicMs() { return monotonicNs() / 1000000u; }
void sleepUs(uint64_t us);
inline void sleepMs(uint64_t ms) { sleepUs(ms * 1000u); }

// Milliseconds left before a monotonic deadline in ms, 0 once it has passed.
int remainingMs(uint64_t deadlineMs);

// The system clocks.
const tZTclockSource &system();

// Replaces the clock in force (nullptr restores the system clocks).
void install(const tZTclockSource *source);

} // namespace ZTclock
