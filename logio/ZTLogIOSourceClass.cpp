// The log pipe sender: a checked open of the server's FIFO, the wait for room, the one write.
#include "logio/ZTLogIOSourceClass.h"

#include "logio/ZTLogIOMessageClass.h"
#include "logio/ZTLogIOSyncClass.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

std::atomic<bool> ZTLogIOSourceClass::s_AllSourcesBlocked{false};

namespace {

// The pipe's name lies in a world-writable directory: only a FIFO that this user or root
// made may receive our messages.
bool trustedPipe(int fd)
{
	struct stat st;
	if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))
		return false;
	return st.st_uid == geteuid() || st.st_uid == 0;
}

// A write to a pipe whose reader has gone must fail, not end the process: SIGPIPE is held
// back in this thread for the write, and one that the write raised is taken away.
ssize_t writeWithoutSigpipe(int fd, const void *data, size_t size)
{
	sigset_t pipeSet, oldSet, pending;
	sigemptyset(&pipeSet);
	sigaddset(&pipeSet, SIGPIPE);
	sigemptyset(&pending);
	sigpending(&pending);
	bool wasPending = sigismember(&pending, SIGPIPE) == 1;
	pthread_sigmask(SIG_BLOCK, &pipeSet, &oldSet);

	ssize_t n = write(fd, data, size);
	int writeErrno = errno;

	if (n < 0 && writeErrno == EPIPE && !wasPending) {
		const struct timespec none = {0, 0};
		while (sigtimedwait(&pipeSet, nullptr, &none) < 0 && errno == EINTR) {
		}
	}
	pthread_sigmask(SIG_SETMASK, &oldSet, nullptr);
	errno = writeErrno;
	return n;
}

} // namespace

ZTLogIOSourceClass::ZTLogIOSourceClass() : m_fd(std::make_unique<int>(-1)) {}

ZTLogIOSourceClass::~ZTLogIOSourceClass() { disconnect(); }

bool ZTLogIOSourceClass::BlockAllSources(bool block) { return s_AllSourcesBlocked.exchange(block); }

bool ZTLogIOSourceClass::AllSourcesBlocked() { return s_AllSourcesBlocked.load(); }

int ZTLogIOSourceClass::connect(unsigned timeoutMs)
{
	if (s_AllSourcesBlocked.load())
		return ConnectBlocked;
	if (isConnected())
		return ConnectAlreadyConnected;
	return connectTo(ZTLogIOSyncClass::localServerDefault(), timeoutMs);
}

int ZTLogIOSourceClass::connectTo(const std::string &serverDir, unsigned timeoutMs)
{
	if (s_AllSourcesBlocked.load())
		return ConnectBlocked;
	if (isConnected())
		return ConnectAlreadyConnected;

	std::string path = serverDir + ZTLogIOSyncClass::PipeName;
	// Non-blocking: the open fails at once (ENXIO) when no server has the FIFO open.
	int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0)
		return ConnectNoPipe;
	if (!trustedPipe(fd)) {
		close(fd);
		return ConnectNoPipe;
	}

	struct pollfd p = {fd, POLLOUT, 0};
	int wait = timeoutMs > unsigned(INT_MAX) ? INT_MAX : int(timeoutMs);
	if (timeoutMs == WaitForever)
		wait = -1;
	int r = poll(&p, 1, wait);
	if (r > 0 && p.revents == POLLOUT) {
		*m_fd = fd;
		return ConnectOk;
	}
	close(fd);
	return r == 0 ? ConnectTimedOut : ConnectWaitFailed;
}

int ZTLogIOSourceClass::disconnect()
{
	if (!isConnected())
		return 1;
	close(*m_fd);
	*m_fd = -1;
	return 0;
}

int ZTLogIOSourceClass::push(const ZTLogIOMessageClass &message)
{
	if (!isConnected())
		return PushNotConnected;
	ZTLogIOMessageClass::ByteArray bytes = message.toByteArray();
	if (writeWithoutSigpipe(*m_fd, bytes.data(), bytes.size()) == -1)
		return PushWriteFailed;
	return PushOk;
}
