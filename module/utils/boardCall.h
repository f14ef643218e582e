// How every binding calls the C interface: interpreter lock released, the board's lock held.
#pragma once

#include "module/utils/boardRecord.h"
#include "module/utils/slicedWait.h"

#include "ZTci.h"

#include <pybind11/pybind11.h>

#include <mutex>
#include <stdexcept>

namespace ZTpy
{

inline constexpr char kBoardNotOpen[] = "Board not open.";

// Raises RuntimeError with the C interface's text for a failing status.
inline void check(tCIRC rc)
{
	if (rc != kCIEnoErr)
		throw std::runtime_error(CiErrStr(rc));
}

// Runs `call()` with the interpreter lock released: entries that need no board.
template <class Call> auto unlocked(Call &&call)
{
	pybind11::gil_scoped_release released;
	return call();
}

// The helpers below take the record by value: the copy, made with the interpreter lock held,
// keeps it alive through the call even when another thread opens the object anew meanwhile.

// Runs `call(handle)` with the interpreter lock released and the board's lock held; the handle
// is null when no board is open.
template <class Call> auto onBoard(ZTboardRef board, Call &&call)
{
	pybind11::gil_scoped_release released;
	std::lock_guard<std::mutex> hold(board->lock);
	return call(board->handle);
}

// As onBoard, refusing with "Board not open." when no board is open through the record.
template <class Call> auto onOpenBoard(ZTboardRef board, Call &&call)
{
	pybind11::gil_scoped_release released;
	std::lock_guard<std::mutex> hold(board->lock);
	if (!board->open)
		throw std::runtime_error(kBoardNotOpen);
	return call(board->handle);
}

// A wait on the open board in slices of at most kSliceMs: each runs `wait(handle, ms)` with
// the board's lock held (other callers get the board between slices), and a slice answering
// kCIEtimeoutErr means not yet. Answers the last slice's status, kCIEtimeoutErr when
// `timeoutMs` passed. Ctrl-C raises KeyboardInterrupt between slices; a board closed
// meanwhile through another holder ends the wait with "Board not open.".
template <class Wait> tCIRC waitOnBoard(ZTboardRef board, int timeoutMs, Wait &&wait)
{
	tCIRC rc = kCIEtimeoutErr;
	bool open = true;
	runInSlices(timeoutMs, [&](int ms) {
		std::lock_guard<std::mutex> hold(board->lock);
		open = board->open;
		if (open)
			rc = wait(board->handle, ms);
		return !open || rc != kCIEtimeoutErr;
	});
	if (!open)
		throw std::runtime_error(kBoardNotOpen);
	return rc;
}

// Closes the board of the record and marks it closed for every holder; views of its buffers read
// zeros from then on. Answers false, closing
// nothing, when it is not open; raises RuntimeError with the C interface's text when the close
// fails, leaving it open with its handle.
inline bool closeBoard(ZTboardRef board)
{
	tCIRC rc = kCIEnoErr;
	const bool wasOpen = onBoard(board, [&](tCIp handle) {
		if (!board->open)
			return false;
		if (handle)
			rc = CiVFGclose(handle);
		if (rc == kCIEnoErr) {
			board->handle = nullptr;
			board->open = false;
		}
		return true;
	});
	check(rc);
	if (wasOpen)
		board->dropViews();
	return wasOpen;
}

} // namespace ZTpy
