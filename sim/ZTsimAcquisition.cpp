// Acquisition of the simulated driver: state moves and interrupt counters.
#include "sim/ZTsimDriver.h"

#include <cerrno>

namespace ZTsim {

void enterState(tHeader *h, uint32_t node, uint32_t state, uint32_t)
{
	tNode &n = h->nodes[node];
	n.dyn.stateWord = state;
	n.dyn.transitionSeq++;
}

void countEvent(tNode &n, uint32_t counter)
{
	if (counter < kZTicCount)
		n.dyn.counters[counter]++;
}

void catchUp(tHeader *, uint32_t, uint64_t, bool &) {}
uint64_t nextFrameDue(tHeader *, uint32_t) { return UINT64_MAX; }
void firesignal(tHeader *, uint32_t, uint32_t, uint64_t) {}
void releaseDriverBuffers(tHeader *, uint32_t) {}
uint32_t pollBitsFor(tHeader *, uint32_t, bool, uint32_t) { return 0; }

int mapBuffers(tHeader *, const tLocalOpen &, void *, size_t, int, int, off_t, void *&)
{
	return ENODEV;
}

int handleAcquisitionRequest(tHeader *, const tLocalOpen &, uint32_t, void *, bool &)
{
	return ENOTTY;
}

} // namespace ZTsim

extern "C" {
int ZTSimFireSignal(unsigned, uint32_t) { return ENOSYS; }
int ZTSimEmitFrames(unsigned, uint32_t) { return ENOSYS; }
}
