// Entry points of the simulated driver's request handlers, shared between its files.
#pragma once

#include "sim/ZTsimLocal.h"

#include <cerrno>

namespace ZTsim
{

// The dynamic status as `open` sees it (open -1: no open, for tools).
void fillDynamic(tHeader *h, uint32_t node, int32_t open, tZTstatusDynamic &d);

// Moves the state word to `state` (a request or the driver's own move) and starts or ends
// the acquisition it names (lock held).
void enterState(tHeader *h, uint32_t node, uint32_t state, uint32_t argument);

// Whether another open holds the node's exclusive write (lock held); a holder that died is
// looked for first.
bool heldByAnother(tHeader *h, const tLocalOpen &lo);

// DMA, frames, events, signals and the remaining requests (lock held).
int handleAcquisitionRequest(tHeader *h, const tLocalOpen &lo, uint32_t code, void *record,
                             bool &notify);

// A store of bytes into memory the driver keeps for a node (lock held; ZTsimStores.cpp): the
// board's store record, marked as being filled; the caller puts the bytes and what goes with
// them into it, and publishStore puts the whole store in place.
tStoreChange &beginStore(tHeader *h, uint32_t node, uint32_t target, uint32_t index);
void publishStore(tHeader *h, tStoreChange &c);
// The descriptor counter after `counter`: it changes with every store and skips 0 and -1.
int32_t nextDescCounter(int32_t counter);

// Request names for the fault points and the tool.
const char *requestNameAt(unsigned index);
uint32_t requestCodeOf(const char *name);

} // namespace ZTsim

namespace ZTsim
{

// mmap of the driver buffers through a simulated descriptor; 0 or an errno.
int mapBuffers(tHeader *h, const tLocalOpen &lo, void *addr, size_t length, int prot, int flags,
               off_t offset, void *&out);

} // namespace ZTsim

namespace ZTsim
{

// Runs fn(header, node) on zentrel node `node` of the active set under its board's lock, after
// accounting for the frames due, then wakes its pollers. ENODEV without an active set, ENXIO
// for a node that is no zentrel frame grabber.
template <typename F> int onZentrelNode(unsigned node, F fn)
{
	tHeader *h = active();
	if (!h)
		return ENODEV;
	if (node >= h->nodeCount || h->nodes[node].cfg.kind != kZentrel)
		return ENXIO;
	int e = 0;
	{
		cBoardLock lock(h, node);
		bool notify = false;
		cNow now;
		catchUp(h, node, now, notify);
		e = fn(*h, h->nodes[node]);
	}
	notifyNode(h, node);
	return e;
}

} // namespace ZTsim
