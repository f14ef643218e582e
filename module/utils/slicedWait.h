// Waits that stay interruptible: short slices without the interpreter lock, signal checks between.
#pragma once

#include "ZTci.h"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <cmath>

namespace ZTpy
{

// Longest time a wait keeps the interpreter from running a signal handler.
inline constexpr int kSliceMs = 50;

// Runs `slice(ms)` with the interpreter lock released, each time for at most kSliceMs, until it
// answers true or `timeoutMs` (the library's clock; negative: no limit) has passed; answers
// false on time-out. Between slices the interpreter's signal handlers run: an exception they
// raise (KeyboardInterrupt on Ctrl-C) ends the wait as pybind11::error_already_set.
// `first()` runs before, in the first slice's release of the interpreter lock: when it answers
// true there is no slice, and the time-out counts from its end.
template <class First, class Slice> bool runInSlices(int timeoutMs, First &&first, Slice &&slice)
{
	double deadline = 0;
	auto sliceMs = [&] {
		if (timeoutMs < 0)
			return kSliceMs;
		return int(std::clamp(std::ceil((deadline - CiGetTOD()) * 1000.0), 0.0,
		                      double(kSliceMs)));
	};
	bool done;
	{
		pybind11::gil_scoped_release unlocked;
		done = first();
		if (!done) {
			deadline = CiGetTOD() + (timeoutMs < 0 ? 0 : timeoutMs) / 1000.0;
			done = slice(sliceMs());
		}
	}
	for (;;) {
		if (done)
			return true;
		if (timeoutMs >= 0 && CiGetTOD() >= deadline)
			return false;
		if (PyErr_CheckSignals() != 0)
			throw pybind11::error_already_set();
		{
			pybind11::gil_scoped_release unlocked;
			done = slice(sliceMs());
		}
	}
}

template <class Slice> bool runInSlices(int timeoutMs, Slice &&slice)
{
	return runInSlices(timeoutMs, [] { return false; }, slice);
}

} // namespace ZTpy
