// This process's writes of pixels into a node's memory (its map of the driver buffers, its own
// user memory), which run with no lock held, against the releases of that memory in this process.
#include "sim/ZTsimLocal.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>

namespace ZTsim
{

namespace
{

struct tNodeWrites {
	std::atomic<uint32_t> revoked{0}; // releases so far: a claim's ticket
	std::atomic<uint32_t> writing{0}; // writes at work now
};
tNodeWrites gWrites[kMaxNodes];

// A forked child has only the thread that forked: none of its parent's writes goes on in it.
void forgetWritesInChild()
{
	for (tNodeWrites &w : gWrites)
		w.writing.store(0);
}

} // namespace

uint32_t writeTicket(uint32_t node)
{
	static const int registered = pthread_atfork(nullptr, nullptr, forgetWritesInChild);
	(void)registered;
	return gWrites[node % kMaxNodes].revoked.load();
}

bool beginWrite(uint32_t node, uint32_t ticket)
{
	tNodeWrites &w = gWrites[node % kMaxNodes];
	// Counted in first, then the look: a release either sees this write at work and waits for
	// it, or revoked the ticket before, and this write does not begin.
	w.writing.fetch_add(1);
	if (w.revoked.load() == ticket)
		return true;
	endWrite(node);
	return false;
}

void endWrite(uint32_t node)
{
	gWrites[node % kMaxNodes].writing.fetch_sub(1);
}

void revokeWrites(uint32_t node)
{
	const uint32_t first = node < kMaxNodes ? node : 0, end = node < kMaxNodes ? node + 1 : kMaxNodes;
	for (uint32_t i = first; i < end; i++) {
		tNodeWrites &w = gWrites[i];
		w.revoked.fetch_add(1);
		// A writer at work takes no lock and waits for nothing before it is done: this wait
		// ends with the pixels it still has to write.
		for (unsigned spin = 0; w.writing.load() != 0; spin++) {
			if (spin < 64) {
				sched_yield();
			} else {
				const timespec pause{0, 20000};
				nanosleep(&pause, nullptr);
			}
		}
	}
}

} // namespace ZTsim
