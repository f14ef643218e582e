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
class cZThandleRegistry
{
public:
	static constexpr unsigned kQuarantine = 1u << 16;

	// A live cell {0, nullptr} for the board object `owner` being built. Never throws: without
	// memory the answer is a shared cell that is never live.
	static tCIinterface &Acquire(cZTVFG *owner);
	// Ends the cell of an object being destroyed; it answers as unknown from now on.
	static void Release(tCIinterface &cell);
	// Copies the cell `handle` points at into *cell and its owner into *owner when it is live;
	// false for anything else. `handle` is not read unless it is a live cell.
	static bool Lookup(const tCIinterface *handle, tCIinterface *cell, cZTVFG **owner);
	// Number of live cells (for tests).
	static unsigned LiveCount();
};
