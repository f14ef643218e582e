// Inside the log client: the message push aimed at any server directory.
#pragma once

#include <cstdint>
#include <string>

// How long a push waits for room in a full pipe before its message is dropped; every message
// waits at most this long once.
constexpr unsigned kZTLogClientPushWaitMs = 1000;

// ZTLogClientMessagePush, to a server set up in serverDir instead of the local default.
int32_t ZTLogClientMessagePushTo(const std::string &serverDir, unsigned type, unsigned source,
				 const char *title, const char *text);

// Messages dropped because their pipe had no room or took no write, since the process started.
uint64_t ZTLogClientDroppedCount();

// Holds this thread's messages from construction to destruction, then pushes them in order
// with one look for a reader: for a short call that logs many lines when no server may listen.
// A reader that is there when the hold ends gets them all; none is pushed while it lasts, so a
// hold spans only calls that cannot end the process. Holds nest; the outermost pushes.
class cZTLogClientHold
{
public:
	cZTLogClientHold();
	~cZTLogClientHold();
	cZTLogClientHold(const cZTLogClientHold &) = delete;
	cZTLogClientHold &operator=(const cZTLogClientHold &) = delete;
};
