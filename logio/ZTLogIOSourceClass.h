// The log pipe sender: opens the server's FIFO, waits until it takes data, one write per message.
#pragma once

#include "ZTLogIOSourceApi.h"

#include <atomic>
#include <memory>
#include <string>

class ZTLogIOMessageClass;

class ZTLogIOSourceClass
{
public:
	enum ConnectResult {
		ConnectOk = 0,
		ConnectBlocked = 1,
		ConnectAlreadyConnected = 2,
		ConnectNoPipe = 3, // no server, or the name is not a FIFO we may trust
		ConnectTimedOut = 4,
		ConnectWaitFailed = 5,
	};
	enum PushResult {
		PushOk = 0,
		PushNotConnected = 1,
		PushWriteFailed = 2,
	};
	static constexpr unsigned WaitForever = 0xFFFFFFFFu;

	ZTLogIOSourceClass();
	~ZTLogIOSourceClass();
	ZTLogIOSourceClass(const ZTLogIOSourceClass &) = delete;
	ZTLogIOSourceClass &operator=(const ZTLogIOSourceClass &) = delete;

	_ZTLogIOSource *c_src() { return reinterpret_cast<_ZTLogIOSource *>(this); }
	static ZTLogIOSourceClass *from(_ZTLogIOSource *handle)
	{
		return reinterpret_cast<ZTLogIOSourceClass *>(handle);
	}

	// Process-wide: while set, every connect is refused. Returns the previous value.
	static bool BlockAllSources(bool block);
	static bool AllSourcesBlocked();

	bool isConnected() const { return *m_fd != -1; }
	// Connects to the local server's pipe; a ConnectResult.
	int connect(unsigned timeoutMs);
	// The same, to a server set up in serverDir instead of the local default.
	int connectTo(const std::string &serverDir, unsigned timeoutMs);
	int disconnect();
	// Packs the message and writes it in one write; a PushResult.
	int push(const ZTLogIOMessageClass &message);

private:
	std::unique_ptr<int> m_fd;
	static std::atomic<bool> s_AllSourcesBlocked;
};
