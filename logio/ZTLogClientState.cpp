// The message push's memory: the cached program path and a small table of pipe states.
#include "logio/ZTLogClientState.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace
{

struct tPipeState {
	std::string dir;
	uint64_t absentUntilMs = 0; // no server known before this time
	bool stalled = false;
};

struct tStates {
	std::mutex lock;
	std::vector<tPipeState> pipes; // a handful: the local server and test directories
};

// Never destroyed: messages may be pushed from destructors at exit.
tStates &states()
{
	static tStates *s = new tStates;
	return *s;
}

std::atomic<uint64_t> gDropped{0};

uint64_t nowMs()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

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
	if (s.pipes.size() >= 16)
		s.pipes.erase(s.pipes.begin() + 1);
	s.pipes.push_back(tPipeState{dir});
	return s.pipes.back();
}

template <typename tFn> void update(const std::string &dir, tFn fn)
{
	tStates &s = states();
	std::lock_guard<std::mutex> guard(s.lock);
	try {
		fn(stateOf(s, dir));
	} catch (...) {
		// Without memory the push only forgets; it goes on as without a memory.
	}
}

} // namespace

const std::string &ZTLogClientState::executablePath()
{
	// A program that re-executes itself is a new process, so the path of this one never
	// changes.
	static const std::string path = [] {
		try {
			return readExecutablePath();
		} catch (...) {
			return std::string();
		}
	}();
	return path;
}

ZTLogClientState::Plan ZTLogClientState::plan(const std::string &serverDir)
{
	Plan answer = Wait;
	update(serverDir, [&answer](tPipeState &p) {
		if (p.absentUntilMs && nowMs() < p.absentUntilMs)
			answer = Skip;
		else if (p.stalled)
			answer = NoWait;
	});
	return answer;
}

void ZTLogClientState::noServer(const std::string &serverDir)
{
	update(serverDir, [](tPipeState &p) {
		p.absentUntilMs = nowMs() + kNoServerRecheckMs;
		p.stalled = false;
	});
}

void ZTLogClientState::timedOut(const std::string &serverDir)
{
	gDropped++;
	update(serverDir, [](tPipeState &p) {
		p.absentUntilMs = 0;
		p.stalled = true;
	});
}

void ZTLogClientState::delivered(const std::string &serverDir)
{
	update(serverDir, [](tPipeState &p) {
		p.absentUntilMs = 0;
		p.stalled = false;
	});
}

void ZTLogClientState::dropped(const std::string &)
{
	gDropped++;
}

void ZTLogClientState::serverAppeared(const std::string &serverDir)
{
	update(serverDir, [](tPipeState &p) {
		p.absentUntilMs = 0;
		p.stalled = false;
	});
}

uint64_t ZTLogClientState::droppedCount()
{
	return gDropped.load();
}
