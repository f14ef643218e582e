// What the message push remembers between messages: the program's path and, per server
// directory, whether a look at its pipe can be spared.
#pragma once

#include <cstddef>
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

	// A stall: a push waited its full bound for room in serverDir's pipe and found none. While
	// it lasts, pushes look for room without waiting, unless the reader took a whole message's
	// worth since the last look: a reader that drains is waited for, one that takes nothing or
	// only trickles costs one wait. Only room for a message ends the stall.
	static bool stalled(const std::string &serverDir);
	// During a stall: true when the reader took at least `messageBytes()` since the last look,
	// and no wait of this stall for its reader has found no room yet. messageBytes is called
	// only when the pipe's level fell: making the message to size it costs.
	template <typename tBytes>
	static bool draining(const std::string &serverDir, const tBytes &messageBytes)
	{
		return draining(serverDir, &messageBytes, [](const void *bytes) -> size_t {
			return (*static_cast<const tBytes *>(bytes))();
		});
	}
	// A message was lost, counted to be told before the next one through; `waited` when its
	// push waited the full bound for room: the stall begins, or, when a stall's reader was
	// waited for in vain, it is not waited for again until the stall ends.
	static void lost(const std::string &serverDir, bool waited);
	// A push found room: the stall ends; answers the messages lost before, forgotten now.
	static uint64_t takeLost(const std::string &serverDir);
	// Those messages given back, when the line that counts them could not be written.
	static void giveBackLost(const std::string &serverDir, uint64_t count);

	// Messages dropped because their pipe had no room, since the process started.
	static void dropped();
	static uint64_t droppedCount();

private:
	static bool draining(const std::string &serverDir, const void *bytes,
	                     size_t (*messageBytes)(const void *));
};
