// How every binding calls the C interface: interpreter lock released, the board's lock held.
#pragma once

#include "module/utils/boardRecord.h"
#include "module/utils/slicedWait.h"

#include "ZTci.h"

#include <pybind11/pybind11.h>

#include <mutex>
#include <stdexcept>
#include <vector>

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
	std::lock_guard<std::recursive_mutex> hold(board->lock);
	return call(board->handle);
}

// As onBoard, refusing with "Board not open." when no board is open through the record.
template <class Call> auto onOpenBoard(ZTboardRef board, Call &&call)
{
	pybind11::gil_scoped_release released;
	std::lock_guard<std::recursive_mutex> hold(board->lock);
	if (!board->open)
		throw std::runtime_error(kBoardNotOpen);
	return call(board->handle);
}

// A wait on the open board in slices of at most kSliceMs: each runs `wait(handle, ms)` with
// the board's lock held (other callers get the board between slices), and a slice answering
// kCIEtimeoutErr means not yet. Answers the last slice's status, kCIEtimeoutErr when
// `timeoutMs` passed. Ctrl-C raises KeyboardInterrupt between slices; a board closed
// meanwhile through another holder ends the wait with "Board not open.".
// `first(handle)` runs before, the board's lock held, in the same release of the interpreter
// lock as the first slice: when it answers true there is no wait, and the answer is kCIEnoErr.
template <class First, class Wait>
tCIRC waitOnBoard(ZTboardRef board, int timeoutMs, First &&first, Wait &&wait)
{
	tCIRC rc = kCIEtimeoutErr;
	bool open = true;
	runInSlices(
	    timeoutMs,
	    [&] {
		    std::lock_guard<std::recursive_mutex> hold(board->lock);
		    open = board->open;
		    if (open && first(board->handle))
			    rc = kCIEnoErr;
		    return !open || rc == kCIEnoErr;
	    },
	    [&](int ms) {
		    std::lock_guard<std::recursive_mutex> hold(board->lock);
		    open = board->open;
		    if (open)
			    rc = wait(board->handle, ms);
		    return !open || rc != kCIEtimeoutErr;
	    });
	if (!open)
		throw std::runtime_error(kBoardNotOpen);
	return rc;
}

template <class Wait> tCIRC waitOnBoard(ZTboardRef board, int timeoutMs, Wait &&wait)
{
	return waitOnBoard(
	    std::move(board), timeoutMs, [](tCIp) { return false; }, wait);
}

// One whole operation on the board, from here to the end of the scope: the board's lock held
// throughout, the interpreter lock kept. What the module keeps of a set-up (frame tables, views,
// the caller's memory, the set-up flags) is read and changed only under it, so a call on another
// thread sees one whole set-up or none. The calls into the C interface inside release the
// interpreter lock as usual and take the board's lock again, which this thread holds already.
class ZTboardHold
{
public:
	explicit ZTboardHold(ZTboardRef board) : mBoard(std::move(board))
	{
		// Never waited for with the interpreter lock held: the holder may need it.
		pybind11::gil_scoped_release released;
		mHold = std::unique_lock<std::recursive_mutex>(mBoard->lock);
	}
	ZTboardHold(const ZTboardHold &) = delete;
	ZTboardHold &operator=(const ZTboardHold &) = delete;

private:
	ZTboardRef mBoard;
	std::unique_lock<std::recursive_mutex> mHold;
};

// Ends an acquisition that may still write into the caller's memory: one in process, or a
// continuous one stopping (its frame in progress still lands). Aborted, since a stop lets that
// frame land. Answers whether the board is known to acquire no more. The board's lock held.
inline bool endWritesIntoUserMemory(tCIp handle)
{
	tCIU32 state = 0, frames = 0, errors = 0;
	if (CiAqGetStatus(handle, &state, &frames, &errors) == kCIEnoErr) {
		switch (state & kCIAQSstateMask) {
		case kCIAQSidle:
		case kCIAQSsnapShotDone:
		case kCIAQSerrorDone:
		case kCIAQScontinuousDone:
			return true;
		default:
			break;
		}
	}
	return CiAqAbort(handle) == kCIEnoErr;
}

// Closes the board of the record and marks it closed for every holder; views of its buffers read
// zeros from then on, and the caller's memory it held goes: the driver lets go of the memory an
// open gave it with the open. An acquisition into it is ended first, so that other opens see it
// aborted rather than failed. Answers false, closing nothing, when it is not open; raises
// RuntimeError with the C interface's text when the close fails, leaving it open with its handle
// and the memory. Called with the interpreter lock held.
inline bool closeBoard(ZTboardRef board)
{
	tCIRC rc = kCIEnoErr;
	std::vector<PyObject *> gone;
	const bool wasOpen = onBoard(board, [&](tCIp handle) {
		if (!board->open)
			return false;
		if (handle && !board->userMemory.empty())
			endWritesIntoUserMemory(handle);
		if (handle)
			rc = CiVFGclose(handle);
		if (rc == kCIEnoErr) {
			board->handle = nullptr;
			board->open = false;
			board->dropViews();
			gone = board->letGoUserMemory();
		}
		return true;
	});
	dropUserMemory(std::move(gone));
	check(rc);
	return wasOpen;
}

} // namespace ZTpy
