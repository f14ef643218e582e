// The server-side log pipe reader: directory claim, FIFO, message wait and cross-thread cancel.
#include "logio/ZTLogIOSyncClass.h"

#include "base/ZTclock.h"
#include "logio/ZTLogClientState.h"
#include "logio/ZTLogIOMessageClass.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

class ZTLogIOSyncClass::PrivateData
{
public:
	enum : uint32_t { Idle = 0, Busy = 1, CancelPending = 2 };
	static constexpr uint64_t nsleep1ms = 1;
	static constexpr uint64_t nsleep10ms = 10;

	std::string serverName;
	int pidFd = -1;
	int pipeFd = -1;
	std::string pidPath;
	std::string pipePath;
	int cancelPipe[2] = {-1, -1};
	std::atomic<uint32_t> cancelState{Idle};
	ZTLogIOMessageClass::ByteArray pending;

	void storeState(uint32_t state)
	{
		cancelState.store(state);
		std::atomic_thread_fence(std::memory_order_seq_cst);
	}

	// Moves the cancel state from `from` to Busy, waiting while another thread holds it
	// Busy. Returns the state found: `from` when this thread now holds it.
	uint32_t claim(uint32_t from)
	{
		for (;;) {
			uint32_t found = from;
			if (cancelState.compare_exchange_strong(found, Busy))
				return from;
			if (found != Busy)
				return found;
			ZTclock::sleepMs(nsleep1ms);
		}
	}

	void drainCancelByte()
	{
		char byte[4];
		while (read(cancelPipe[0], byte, sizeof byte) < 0 && errno == EINTR) {
		}
	}

	// Takes a pending cancel, if any.
	bool takeCancel()
	{
		if (claim(CancelPending) != CancelPending)
			return false;
		drainCancelByte();
		storeState(Idle);
		return true;
	}

	void closePidFile()
	{
		if (pidFd >= 0)
			close(pidFd);
		pidFd = -1;
		pidPath.clear();
	}

	void removePidFile()
	{
		if (!pidPath.empty())
			unlink(pidPath.c_str());
		closePidFile();
	}

	void removePipe()
	{
		if (!pipePath.empty())
			unlink(pipePath.c_str());
		pipePath.clear();
		if (pipeFd >= 0)
			close(pipeFd);
		pipeFd = -1;
	}

	void teardown()
	{
		removePipe();
		removePidFile();
		pending.clear();
	}

	bool claimDirectory(const std::string &dir);
	bool makePipe(const std::string &dir);
};

namespace {

// The whole file, for the directory's write lock.
struct flock wholeFileWriteLock()
{
	struct flock lock = {};
	lock.l_type = F_WRLCK;
	lock.l_whence = SEEK_SET;
	lock.l_start = 0;
	lock.l_len = 0;
	lock.l_pid = 0;
	return lock;
}

} // namespace

// Opens and locks the pid file. The lock is held on the open file itself, so a second reader
// in this same process is refused too and closing one reader's file frees only its own lock.
bool ZTLogIOSyncClass::PrivateData::claimDirectory(const std::string &dir)
{
	pidPath = dir + PidFileName;
	// The directory may be world-writable: no link is followed, and only a plain file of our
	// own user is taken as the lock file.
	pidFd = open(pidPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
	if (pidFd < 0) {
		pidPath.clear();
		return false;
	}
	struct stat st;
	if (fstat(pidFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
		closePidFile();
		return false;
	}

	struct flock probe = wholeFileWriteLock();
	if (fcntl(pidFd, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK) {
		closePidFile();
		return false;
	}
	struct flock lock = wholeFileWriteLock();
	if (fcntl(pidFd, F_OFD_SETLK, &lock) != 0) {
		closePidFile();
		return false;
	}

	char line[32];
	int len = snprintf(line, sizeof line, "%d\n", int(getpid()));
	if (ftruncate(pidFd, 0) != 0 || pwrite(pidFd, line, size_t(len), 0) != len) {
		// The file stays; closing it frees the lock.
		closePidFile();
		return false;
	}
	return true;
}

bool ZTLogIOSyncClass::PrivateData::makePipe(const std::string &dir)
{
	pipePath = dir + PipeName;
	unlink(pipePath.c_str());
	if (mkfifo(pipePath.c_str(), 0666) != 0) {
		pipePath.clear();
		removePidFile();
		return false;
	}
	// Read-write: this reader is itself a writer, so reads never see end-of-file.
	pipeFd = open(pipePath.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
	struct stat st;
	if (pipeFd < 0 || fstat(pipeFd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
		removePipe();
		removePidFile();
		return false;
	}
	return true;
}

ZTLogIOSyncClass::ZTLogIOSyncClass() : d(std::make_unique<PrivateData>())
{
	if (pipe2(d->cancelPipe, O_CLOEXEC | O_NONBLOCK) != 0)
		d->cancelPipe[0] = d->cancelPipe[1] = -1;
	setLocal();
}

ZTLogIOSyncClass::ZTLogIOSyncClass(const std::string &serverDir)
	: d(std::make_unique<PrivateData>())
{
	if (pipe2(d->cancelPipe, O_CLOEXEC | O_NONBLOCK) != 0)
		d->cancelPipe[0] = d->cancelPipe[1] = -1;
	setServerName(serverDir);
}

ZTLogIOSyncClass::~ZTLogIOSyncClass()
{
	d->teardown();
	for (int &fd : d->cancelPipe) {
		if (fd >= 0)
			close(fd);
		fd = -1;
	}
}

std::string ZTLogIOSyncClass::localServerDefault()
{
	if (getuid() == geteuid() && getgid() == getegid()) {
		const char *tmpdir = getenv("TMPDIR");
		struct stat st;
		if (tmpdir && stat(tmpdir, &st) == 0 && !S_ISDIR(st.st_mode))
			fprintf(stderr, "%s[%d]: TMPDIR is not an accessible directory.\n",
				"localServerDefault", 223);
	}
	return LocalServerDir;
}

bool ZTLogIOSyncClass::setLocal() { return setServerName(localServerDefault()); }

bool ZTLogIOSyncClass::setServerName(const std::string &dir)
{
	d->serverName = dir;
	if (d->pipeFd >= 0) {
		d->takeCancel();
		d->teardown();
	}
	if (!d->claimDirectory(dir) || !d->makePipe(dir))
		return false;
	// Senders of this process that found no pipe there look again at once.
	ZTLogClientState::serverAppeared(dir);
	return true;
}

std::string ZTLogIOSyncClass::serverName() const { return d->serverName; }

bool ZTLogIOSyncClass::isGood() const
{
	return d->pipeFd >= 0 && d->cancelPipe[0] >= 0 && d->cancelPipe[1] >= 0;
}

int ZTLogIOSyncClass::waitNextMessage(ZTLogIOMessageClass &message, unsigned timeoutMs)
{
	using Bytes = ZTLogIOMessageClass::ByteArray;
	constexpr size_t kMax = ZTLogIOMessageClass::ByteArrayLengthMax;

	if (!isGood())
		return WaitNotGood;
	if (d->takeCancel())
		return WaitCancelled;

	Bytes work = std::move(d->pending);
	d->pending.clear();
	// A wait that gives up keeps what it holds: those bytes may be the start of a message
	// whose rest is still on its way.
	auto giveUp = [&](int result) {
		d->pending = std::move(work);
		return result;
	};

	bool limited = timeoutMs != WaitForever;
	uint64_t deadline = limited ? ZTclock::monotonicMs() + timeoutMs : 0;
	auto pastDeadline = [&] { return limited && ZTclock::remainingMs(deadline) == 0; };

	if (!ZTLogIOMessageClass::containsMessageArray(work)) {
		for (;;) {
			struct pollfd fds[2] = {{d->cancelPipe[0], POLLIN, 0}, {d->pipeFd, POLLIN, 0}};
			int r = poll(fds, 2, limited ? ZTclock::remainingMs(deadline) : -1);
			if (r == 0)
				return giveUp(WaitTimedOut);
			if (r < 0)
				return giveUp(WaitPollFailed);
			if (fds[0].revents & POLLIN) {
				if (d->takeCancel())
					return giveUp(WaitCancelled);
			} else if (fds[1].revents & POLLIN) {
				break;
			} else {
				if (!(fds[1].revents & POLLHUP))
					fprintf(stderr,
						"ZTLogIO Sync: Unknown poll event with Cancel = %d, I/O Pipe = %d\n",
						fds[0].revents, fds[1].revents);
				ZTclock::sleepMs(PrivateData::nsleep10ms);
			}
			if (pastDeadline())
				return giveUp(WaitTimedOut);
		}

		uint8_t buffer[kMax];
		while (!ZTLogIOMessageClass::containsMessageArray(work)) {
			if (work.size() > kMax) {
				fprintf(stderr, "ZTLogIO Sync: Received excess data without a valid message. "
						"Trimming leading data.\n");
				work.erase(work.begin(), work.end() - ptrdiff_t(kMax));
			}
			ssize_t n = read(d->pipeFd, buffer, kMax);
			if (n > 0) {
				work.insert(work.end(), buffer, buffer + n);
				// A message that has come in complete is returned, deadline or not.
				if (ZTLogIOMessageClass::containsMessageArray(work))
					break;
			} else if (n == 0 || errno == EAGAIN) {
				break;
			} else if (errno != EINTR) {
				return giveUp(WaitReadFailed);
			}
			if (pastDeadline())
				return giveUp(WaitTimedOut);
		}
	}

	if (!message.fromByteArray(work, d->pending))
		return WaitParseRefused;
	return WaitMessage;
}

bool ZTLogIOSyncClass::cancelWaitNextMessage(bool cancel)
{
	if (!isGood())
		return false;
	if (cancel) {
		if (d->claim(PrivateData::Idle) != PrivateData::Idle)
			return false;
		if (write(d->cancelPipe[1], "C", 1) < 1) {
			d->storeState(PrivateData::Idle);
			return false;
		}
		d->storeState(PrivateData::CancelPending);
		return true;
	}
	if (d->claim(PrivateData::CancelPending) != PrivateData::CancelPending)
		return false;
	d->drainCancelByte();
	d->storeState(PrivateData::Idle);
	return true;
}
