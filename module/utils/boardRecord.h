// The board an acquisition object and every copy made of it share: handle, open flag, lock, and
// the caller's memory the board may write into.
#pragma once

#include "module/utils/viewRange.h"

#include "ZTciTypes.h"

#include <pybind11/pybind11.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace ZTpy
{

// One record per successful open. Copies of an acquisition object (display, CoaXPress device)
// hold the same record, so a Close through any of them closes the board once and the others
// see it closed instead of using a dead handle.
struct ZTboardRecord {
	ZTboardRecord() = default;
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
	std::recursive_mutex lock;
	// The board maps frame buffers for us, and the range the views of that set-up read.
	// Changed with `lock` held.
	bool mapped = false;
	std::shared_ptr<ZTviewRange> views;
	// The caller's arrays the board may write into, a reference to each: taken before the board
	// is handed one, let go only once the board can no longer write there (a later set-up took
	// its place, the clean-up ended the acquisition into it, or the board closed). Changed with
	// `lock` held; references taken and dropped with the interpreter lock held.
	std::vector<PyObject *> userMemory;

	// The buffers are gone: their views read zeros from now on.
	void dropViews()
	{
		mapped = false;
		if (views)
			views->retire();
		views.reset();
	}
	// Held from now on: the board may write into `array`.
	void holdUserMemory(PyObject *array)
	{
		Py_INCREF(array);
		userMemory.push_back(array);
	}
	// What the board no longer writes into: the references are the caller's to drop
	// (dropUserMemory).
	std::vector<PyObject *> letGoUserMemory()
	{
		std::vector<PyObject *> gone;
		gone.swap(userMemory);
		return gone;
	}
	// The same but for the array held last, which the board now writes into: it stays held.
	std::vector<PyObject *> letGoEarlierUserMemory()
	{
		std::vector<PyObject *> gone = letGoUserMemory();
		if (!gone.empty()) {
			userMemory.push_back(gone.back());
			gone.pop_back();
		}
		return gone;
	}
};
using ZTboardRef = std::shared_ptr<ZTboardRecord>;

// Drops the references letGoUserMemory handed out; the interpreter lock held.
inline void dropUserMemory(std::vector<PyObject *> gone)
{
	for (PyObject *array : gone)
		Py_DECREF(array);
}

} // namespace ZTpy
