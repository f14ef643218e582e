// The board an acquisition object and every copy made of it share: handle, open flag, lock, and
// the caller's memory the board may write into.
#pragma once

#include "module/utils/viewRange.h"

#include "ZTciTypes.h"

#include <pybind11/pybind11.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ZTpy
{

// One record per successful open. Copies of an acquisition object (display, CoaXPress device)
// hold the same record, so a Close through any of them closes the board once and the others
// see it closed instead of using a dead handle.
struct ZTboardRecord {
	// The lock is the object's for its whole life: the record of each later Open takes the
	// one of the record before, so that a thread in a call on the old board and the thread that
	// opens anew never run at once.
	explicit ZTboardRecord(std::shared_ptr<std::recursive_mutex> objectLock =
	                           std::make_shared<std::recursive_mutex>())
	    : lockOwner(std::move(objectLock)), lock(*lockOwner)
	{
	}
	ZTboardRecord(const ZTboardRecord &) = delete;
	ZTboardRecord &operator=(const ZTboardRecord &) = delete;
	// A record that still holds user memory goes while its board may write there (the object
	// that set it up was dropped, the board left open): the arrays are kept for the life of the
	// process, so nothing is dropped here, which also needs no interpreter lock wherever the
	// last holder goes.
	~ZTboardRecord() = default;

	tCIp handle = nullptr;
	tCIU32 openFlags = 0;          // as the board was opened with
	std::atomic<bool> open{false}; // changed only with `lock` held
	// One caller at a time on this board: every call into the C interface, and every whole
	// operation that reads or changes what the module keeps of the board's set-up, holds it. It
	// is taken with the interpreter lock released; a thread holding it may take the interpreter
	// lock, and take it again itself.
	std::shared_ptr<std::recursive_mutex> lockOwner;
	std::recursive_mutex &lock;
	// The board maps frame buffers for us, and the range the views of that set-up read.
	// Changed with `lock` held.
	bool mapped = false;
	std::shared_ptr<ZTviewRange> views;
	// The caller's arrays the board may write into, a reference to each and the bytes it
	// spans: taken before the board is handed one, let go once the board's set-up names it no
	// more (a refusal before the board took it, a later set-up, the clean-up, the close).
	// Changed with `lock` held; references taken and dropped with the interpreter lock held.
	struct tUserMemory {
		PyObject *array;
		uint64_t begin, end;
	};
	std::vector<tUserMemory> userMemory;

	// The buffers are gone: their views read zeros from now on.
	void dropViews()
	{
		mapped = false;
		if (views)
			views->retire();
		views.reset();
	}
	// Held from now on: the board may write into `array`, `bytes` at `data`.
	void holdUserMemory(PyObject *array, const void *data, uint64_t bytes)
	{
		Py_INCREF(array);
		const auto begin = uint64_t(reinterpret_cast<uintptr_t>(data));
		userMemory.push_back({array, begin, begin + bytes});
	}
	// The arrays but the one holding `boardAddress`, where the board's set-up puts its frames
	// (0: none): the references are the caller's to drop (dropUserMemory).
	std::vector<PyObject *> letGoUserMemoryBut(uint64_t boardAddress)
	{
		std::vector<PyObject *> gone;
		std::vector<tUserMemory> kept;
		for (const tUserMemory &m : userMemory) {
			if (boardAddress >= m.begin && boardAddress < m.end)
				kept.push_back(m);
			else
				gone.push_back(m.array);
		}
		userMemory.swap(kept);
		return gone;
	}
	// Every array: the board writes into none of them any more.
	std::vector<PyObject *> letGoUserMemory() { return letGoUserMemoryBut(0); }
};
using ZTboardRef = std::shared_ptr<ZTboardRecord>;

// Drops the references letGoUserMemoryBut handed out; the interpreter lock held.
inline void dropUserMemory(std::vector<PyObject *> gone)
{
	for (PyObject *array : gone)
		Py_DECREF(array);
}

} // namespace ZTpy
