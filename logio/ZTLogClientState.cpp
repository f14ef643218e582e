// The message push's memory: the cached program path and, per server directory, the kernel
// watches that tell when a reader may have come.
#include "logio/ZTLogClientState.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "logio/ZTLogIOSyncClass.h"

namespace
{

struct tPipeState {
	std::string dir;
	int notify = -1;  // inotify descriptor of this directory's watches
	int dirWatch = -1; // a pipe made or moved into the directory
	int pipeWatch = -1; // an open of the pipe that was there when last looked at
	bool quiet = false; // looked at with the watches set, no reader, nothing reported since
	uint64_t taken = 1; // counts reports taken from the watches; a ticket is a past value
	bool stalled = false;
	bool waitedOut = false; // a wait of this stall for its reader found no room
	uint64_t lost = 0; // messages lost since one last went through
	int level = -1;    // bytes the pipe held at the last look during the stall, -1 unknown
};

struct tStates {
	std::mutex lock;
	std::vector<tPipeState> pipes; // a handful: the local server and test directories
};

void forget(tPipeState &p)
{
	if (p.notify >= 0)
		close(p.notify);
	p.notify = p.dirWatch = p.pipeWatch = -1;
	p.quiet = false;
}

tStates *sStates = nullptr;

// A child shares the parent's inotify descriptors, and so their queues: it must never read
// them, or the parent would miss what they report. The child starts without watches.
void lockForFork() { sStates->lock.lock(); }
void unlockAfterFork() { sStates->lock.unlock(); }
void childAfterFork()
{
	for (tPipeState &p : sStates->pipes) {
		forget(p);
		p.lost = 0; // the parent's to report
	}
	sStates->lock.unlock();
}

// Never destroyed: messages may be pushed from destructors at exit.
tStates &states()
{
	static tStates *s = [] {
		sStates = new tStates;
		pthread_atfork(lockForFork, unlockAfterFork, childAfterFork);
		return sStates;
	}();
	return *s;
}

std::atomic<uint64_t> gDropped{0};

std::string readExecutablePath()
{
	for (size_t size = 128; size <= 65536; size *= 2) {
		std::vector<char> buffer(size);
		ssize_t n = readlink("/proc/self/exe", buffer.data(), size);
		if (n >= 0 && size_t(n) < size)
			return std::string(buffer.data(), size_t(n));
	}
	return std::string();
}

// The state of dir, made when missing (lock held).
tPipeState &stateOf(tStates &s, const std::string &dir)
{
	for (tPipeState &p : s.pipes)
		if (p.dir == dir)
			return p;
	// Test directories come and go: the table keeps the local server and the latest few.
	if (s.pipes.size() >= 16) {
		forget(s.pipes[1]);
		s.pipes.erase(s.pipes.begin() + 1);
	}
	s.pipes.push_back(tPipeState{dir});
	return s.pipes.back();
}

// Bytes waiting in the pipe of dir; -1 when that cannot be told (no reader, not a FIFO).
int pipeLevel(const std::string &dir)
{
	const std::string path = dir + ZTLogIOSyncClass::PipeName;
	const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0)
		return -1;
	struct stat st;
	int level = -1;
	if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode) || ioctl(fd, FIONREAD, &level) != 0)
		level = -1;
	close(fd);
	return level;
}

// Takes what the watches reported; true when a reader may have come (or the watches cannot
// tell any more).
bool takeReports(tPipeState &p)
{
	static const char *const kPipeFile = ZTLogIOSyncClass::PipeName + 1; // without the "/"
	bool reader = false;
	for (;;) {
		alignas(struct inotify_event) char buffer[4096];
		const ssize_t n = read(p.notify, buffer, sizeof buffer);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0 && errno == EAGAIN)
			break;
		if (n <= 0) {
			forget(p);
			return true;
		}
		for (ssize_t at = 0; at + ssize_t(sizeof(struct inotify_event)) <= n;) {
			const auto *e = reinterpret_cast<const struct inotify_event *>(buffer + at);
			at += ssize_t(sizeof *e + e->len);
			if (e->mask & IN_Q_OVERFLOW) {
				reader = true;
			} else if (e->wd == p.pipeWatch) {
				// An open, or the pipe gone: either way it is looked at again.
				reader = true;
				if (e->mask & IN_IGNORED)
					p.pipeWatch = -1;
			} else if (e->wd == p.dirWatch) {
				if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
					reader = true;
					if (e->mask & IN_IGNORED)
						p.dirWatch = -1;
				} else if (e->len && std::strcmp(e->name, kPipeFile) == 0) {
					reader = true;
				}
			}
		}
	}
	if (reader)
		++p.taken;
	return reader;
}

template <typename tFn> auto update(const std::string &dir, tFn fn) -> decltype(fn(*(tPipeState *)nullptr))
{
	tStates &s = states();
	std::lock_guard<std::mutex> guard(s.lock);
	try {
		return fn(stateOf(s, dir));
	} catch (...) {
		// Without memory the push only forgets; it goes on as without a memory.
		return decltype(fn(*(tPipeState *)nullptr))();
	}
}

} // namespace

const std::string &ZTLogClientState::executablePath()
{
	// A program that re-executes itself is a new process, so the path of this one never
	// changes. Never destroyed: objects with static storage log from their destructors at exit,
	// after the exit handlers would have destroyed a static made by the first message through.
	static const std::string *path = [] {
		try {
			return new std::string(readExecutablePath());
		} catch (...) {
			return new std::string();
		}
	}();
	return *path;
}

bool ZTLogClientState::quiet(const std::string &serverDir)
{
	return update(serverDir, [](tPipeState &p) {
		if (!p.quiet)
			return false;
		if (takeReports(p))
			p.quiet = false;
		return p.quiet;
	});
}

uint64_t ZTLogClientState::watch(const std::string &serverDir)
{
	return update(serverDir, [&serverDir](tPipeState &p) -> uint64_t {
		p.quiet = false;
		if (p.notify < 0 && (p.notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) < 0)
			return 0;
		if (p.dirWatch < 0)
			p.dirWatch = inotify_add_watch(p.notify, serverDir.c_str(),
			                               IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF |
			                                   IN_MOVE_SELF | IN_ONLYDIR);
		if (p.dirWatch < 0) {
			forget(p);
			return 0;
		}
		// The pipe that is there now (if any): a reader may open it without making a new
		// one. Watching the same file again keeps its watch.
		const std::string pipe = serverDir + ZTLogIOSyncClass::PipeName;
		p.pipeWatch = inotify_add_watch(p.notify, pipe.c_str(), IN_OPEN | IN_DONT_FOLLOW);
		if (p.pipeWatch < 0 && errno != ENOENT) {
			forget(p);
			return 0;
		}
		takeReports(p);
		if (p.notify < 0)
			return 0;
		return ++p.taken;
	});
}

void ZTLogClientState::settle(const std::string &serverDir, uint64_t ticket)
{
	update(serverDir, [ticket](tPipeState &p) {
		if (p.notify >= 0 && p.taken == ticket)
			p.quiet = true;
	});
}

void ZTLogClientState::serverAppeared(const std::string &serverDir)
{
	update(serverDir, [](tPipeState &p) {
		p.quiet = false;
		++p.taken;
	});
}

bool ZTLogClientState::stalled(const std::string &serverDir)
{
	return update(serverDir, [](tPipeState &p) { return p.stalled; });
}

bool ZTLogClientState::draining(const std::string &serverDir, const void *bytes,
                                 size_t (*messageBytes)(const void *))
{
	return update(serverDir, [&](tPipeState &p) {
		// The answer is no till the stall ends, and the level is only read again after the
		// next stall began with a fresh look: the pipe need not be looked at.
		if (p.waitedOut)
			return false;
		const int level = pipeLevel(serverDir);
		// A few bytes taken never make room for a message: only a reader that took a whole
		// one's worth is worth a wait.
		const bool took = level >= 0 && p.level >= 0 && level < p.level &&
		                  size_t(p.level - level) >= messageBytes(bytes);
		p.level = level;
		return took;
	});
}

void ZTLogClientState::lost(const std::string &serverDir, bool waited)
{
	dropped();
	update(serverDir, [&](tPipeState &p) {
		if (waited) {
			p.waitedOut = p.stalled;
			p.stalled = true;
			p.level = pipeLevel(serverDir);
		}
		++p.lost;
	});
}

uint64_t ZTLogClientState::takeLost(const std::string &serverDir)
{
	return update(serverDir, [](tPipeState &p) {
		const uint64_t count = p.lost;
		p.stalled = p.waitedOut = false;
		p.lost = 0;
		return count;
	});
}

void ZTLogClientState::giveBackLost(const std::string &serverDir, uint64_t count)
{
	update(serverDir, [count](tPipeState &p) { p.lost += count; });
}

void ZTLogClientState::dropped()
{
	gDropped++;
}

uint64_t ZTLogClientState::droppedCount()
{
	return gDropped.load();
}
