// The server-side log pipe reader: claims a directory, owns the FIFO, waits for messages.
#pragma once

#include <memory>
#include <string>

class ZTLogIOMessageClass;
struct _ZTLogIOSync;

class ZTLogIOSyncClass
{
public:
	enum WaitResult {
		WaitMessage = 0,
		WaitNotGood = 1,
		WaitTimedOut = 2,
		WaitCancelled = 3,
		WaitPollFailed = 5,
		WaitReadFailed = 9,
		WaitParseRefused = 10,
	};
	static constexpr unsigned WaitForever = 0xFFFFFFFFu;
	// Names of the FIFO and of the lock file inside the server directory.
	static constexpr const char *PipeName = "/Zentrel_ZTLogIO_MessagePipe";
	static constexpr const char *PidFileName = "/Zentrel_ZTLogIO_MessagePipe.pid";
	static constexpr const char *LocalServerDir = "/tmp";

	// Sets up in the local server directory ("/tmp").
	ZTLogIOSyncClass();
	// Sets up in serverDir only, never touching the local one.
	explicit ZTLogIOSyncClass(const std::string &serverDir);
	~ZTLogIOSyncClass();
	ZTLogIOSyncClass(const ZTLogIOSyncClass &) = delete;
	ZTLogIOSyncClass &operator=(const ZTLogIOSyncClass &) = delete;

	_ZTLogIOSync *c_sync() { return reinterpret_cast<_ZTLogIOSync *>(this); }
	static ZTLogIOSyncClass *from(_ZTLogIOSync *handle)
	{
		return reinterpret_cast<ZTLogIOSyncClass *>(handle);
	}

	// The local server directory: always "/tmp" (a TMPDIR that is no directory is reported).
	static std::string localServerDefault();

	bool setLocal();
	// Leaves any earlier set-up, then claims dir (locked pid file) and creates the FIFO there.
	// False when another server owns dir or a file cannot be made or trusted.
	bool setServerName(const std::string &dir);
	std::string serverName() const;
	bool isGood() const;

	// Waits up to timeoutMs (WaitForever: no limit) for the next message; a WaitResult.
	int waitNextMessage(ZTLogIOMessageClass &message, unsigned timeoutMs);
	// true posts a cancel that the current or next wait takes; false withdraws a pending one.
	// Safe from another thread. Returns whether the state changed.
	bool cancelWaitNextMessage(bool cancel);

	class PrivateData;

private:
	std::unique_ptr<PrivateData> d;
};
