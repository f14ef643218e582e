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
