// The process-wide registry of live board handles: every entry checks a handle here first.
#pragma once

#include "ZTciTypes.h"

class cZTVFG;

// Handles are cells owned by the registry, never memory of the board object: a handle that
// outlived its object is only a dead cell, so checking it reads nothing freed. A dead cell is
// given out again only after kQuarantine later releases, so a copy of a closed handle that a
// caller still holds does not come to name another board. Each live cell also remembers the
// object that acquired it, its owner: what the cell's words claim is checked against the owner,
// never taken on trust.
//
// A cell also counts the calls in progress on it. Entering a call and closing are lock-free:
// a closed cell refuses new calls at once, and the last call to leave it is told so, to destroy
// the object.
class cZThandleRegistry
{
public:
	static constexpr unsigned kQuarantine = 1u << 16;

	// A live cell {0, nullptr} for the board object `owner` being built. Never throws: without
	// memory the answer is a shared cell that is never live.
	static tCIinterface &Acquire(cZTVFG *owner);
	// Ends the cell of an object being destroyed; it answers as unknown from now on.
	static void Release(tCIinterface &cell);
	// Copies the cell `handle` points at into *cell and its owner into *owner while its object
	// exists (also while it is being closed); false for anything else. `handle` is not read
	// unless it is such a cell.
	static bool Lookup(const tCIinterface *handle, tCIinterface *cell, cZTVFG **owner);
	// Number of live cells (for tests).
	static unsigned LiveCount();

	// Enters a call: the owner of an open cell, counted until Leave; nullptr for anything else
	// (nothing is counted then). `cell` receives the cell's words, and `checked` tells whether
	// they are those that passed the owner's check last (Checked).
	static cZTVFG *Enter(const tCIinterface *handle, tCIinterface &cell, bool &checked);
	// Leaves an entered call: true when it was the last call on a closed cell, whose object the
	// caller then destroys.
	static bool Leave(const tCIinterface *handle);
	// Closes an open cell that the caller has entered: new calls are refused from now on.
	// False when it was closed already.
	static bool Close(const tCIinterface *handle);
	// Remembers the words of an entered cell that passed the owner's check.
	static void Checked(const tCIinterface *handle, const tCIinterface &cell);
};
