// What the message push remembers between messages: the program's path and each pipe's state.
#pragma once

#include <cstdint>
#include <string>

// Messages are dropped without a wait while a pipe is known to be absent (looked for again
// after kNoServerRecheckMs, or at once when a reader of this process sets it up) or stalled
// (one wait for room timed out; until a write succeeds no push waits again).
class ZTLogClientState
{
public:
	static constexpr uint64_t kNoServerRecheckMs = 100;

	// The running program's path, read once; empty when it does not fit in 64 KiB.
	static const std::string &executablePath();

	// How a push to serverDir ("" for the local server) should go.
	enum Plan { Skip, Wait, NoWait };
	static Plan plan(const std::string &serverDir);
	// What the push met.
	static void noServer(const std::string &serverDir);
	static void timedOut(const std::string &serverDir);
	static void delivered(const std::string &serverDir);
	static void dropped(const std::string &serverDir);
	// A reader of this process made the pipe in serverDir.
	static void serverAppeared(const std::string &serverDir);

	// Messages dropped while a pipe stalled, since the process started.
	static uint64_t droppedCount();
};
