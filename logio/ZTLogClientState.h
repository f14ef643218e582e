// What the message push remembers between messages: the program's path and, per server
// directory, whether a look at its pipe can be spared.
#pragma once

#include <cstdint>
#include <string>

// A pipe found without a reader is watched (the directory for a new pipe, the pipe for an
// open): until the kernel reports one of those, no reader can have come and a push makes no
// open. Nothing is skipped on time alone, so a reader is found by the first message after its
// open of the pipe returned.
class ZTLogClientState
{
public:
	// The running program's path, read once; empty when it does not fit in 64 KiB.
	static const std::string &executablePath();

	// True when no reader can have opened the pipe of serverDir since a look found none: the
	// push answers "no server" without opening.
	static bool quiet(const std::string &serverDir);
	// Before the look that may find no reader: the watches are set (or renewed) and what they
	// reported so far is taken. Returns a ticket for settle, 0 when nothing can be watched.
	static uint64_t watch(const std::string &serverDir);
	// After that look found no reader: later pushes are quiet until the watches report.
	// Nothing changes when anything was taken from the watches since `ticket` was given.
	static void settle(const std::string &serverDir, uint64_t ticket);
	// A reader of this process made the pipe in serverDir.
	static void serverAppeared(const std::string &serverDir);

	// Messages dropped because their pipe had no room, since the process started.
	static void dropped();
	static uint64_t droppedCount();
};
