// The test-only allocation hook: the global operator new of this program, made to fail on demand.
#pragma once

// From now on, on this thread, the allocation after `count` more fails with std::bad_alloc
// (0: the next one); a negative count fails none. Other threads are never failed.
void ZTfailAllocationAfter(long count);
// Allocations work until the resume, which goes on counting where the pause left off.
long ZTpauseAllocationFailure();
void ZTresumeAllocationFailure(long countdown);
// Whether the asked-for failure came since the last ZTfailAllocationAfter.
bool ZTallocationFailed();
