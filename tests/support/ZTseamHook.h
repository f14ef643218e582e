// A device seam over the simulator's that lets a test act, through an open of its own, just
// before chosen requests of the library: another process's store or FIFO clear that lands
// inside a window, deterministically.
#pragma once

#include <cstdint>
#include <functional>

#include "ZTci.h"
#include "board/core/ZTdeviceSeam.h"

class cZTseamHook
{
public:
	// Opens the node for writing through the seam in force (the simulator's), and puts the
	// hook's seam in its place.
	explicit cZTseamHook(unsigned node);
	~cZTseamHook();
	cZTseamHook(const cZTseamHook &) = delete;
	cZTseamHook &operator=(const cZTseamHook &) = delete;

	// Runs `act` before each request that another descriptor sends, until Stop; requests the
	// act makes itself are not hooked.
	using tAct = std::function<void(unsigned long code, const void *record)>;
	void Before(tAct act) { mAct = std::move(act); }
	void Stop() { mAct = nullptr; }

	// Requests through the hook's own open: 0 or the errno.
	int Request(unsigned long code, void *record);
	// Stores `list` (pointer form, left as it is) into `slot`. A writer that keeps the store's
	// lock (`keepLock`) stores only when the lock is free at once: 0, the errno, or -1 when the
	// lock held it off.
	int Store(uint32_t slot, const tCItypedData *list, bool keepLock);
	// Writes `value` under `mask` into board register `reg`.
	int Poke(uint32_t reg, uint32_t value, uint32_t mask);

private:
	static int hookIoctl(int fd, unsigned long code, void *record);
	const tZTdeviceSeam *mBase = nullptr;
	tZTdeviceSeam mSeam{};
	int mFd = -1;
	tAct mAct;
	bool mInside = false;
};
