// Counts a child's system calls as their tracer: every entry of a system call between two stops
// the child gives itself.
#include "ZTsystemCalls.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace
{

// The child's exit codes when it could not do its part.
enum { kNotTraced = 3, kBeforeFailed = 4, kNoAnswer = 5 };

// The longest a count may take: a child that hangs is killed.
constexpr int kLimitSeconds = 120;

// The next stop or end of any of the child's threads, waiting at most until `deadline`
// (CLOCK_MONOTONIC): -2 past it. SIGCHLD is blocked, so a wait with nothing to report sleeps
// on it.
pid_t nextEvent(int &status, const timespec &deadline, const sigset_t &chld)
{
	for (;;) {
		const pid_t tid = waitpid(-1, &status, WNOHANG | __WALL);
		if (tid != 0)
			return tid;
		timespec now{};
		clock_gettime(CLOCK_MONOTONIC, &now);
		timespec left{deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
		if (left.tv_nsec < 0) {
			left.tv_sec--;
			left.tv_nsec += 1000000000L;
		}
		if (left.tv_sec < 0 || (sigtimedwait(&chld, nullptr, &left) < 0 && errno == EAGAIN))
			return -2;
	}
}

// The child: stops for its tracer, runs `before`, then `work` between two more stops, and
// writes `work`'s answer into `answer`.
[[noreturn]] void runTraced(int answer, const std::function<bool()> &before,
                            const std::function<long long()> &work)
{
	const pid_t self = getpid(); // asked here: the count takes only kill's call at its end
	if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
		_exit(kNotTraced);
	kill(self, SIGSTOP); // the tracer takes over
	if (!before())
		_exit(kBeforeFailed);
	kill(self, SIGSTOP); // the count starts
	const long long a = work();
	kill(self, SIGSTOP); // and ends
	_exit(write(answer, &a, sizeof a) == ssize_t(sizeof a) ? 0 : kNoAnswer);
}

} // namespace

tZTcountedCalls ZTcountSystemCalls(const std::function<bool()> &before,
                                   const std::function<long long()> &work)
{
	tZTcountedCalls out;
	int answer[2];
	if (pipe2(answer, O_CLOEXEC) != 0) {
		out.why = std::string("pipe: ") + std::strerror(errno);
		return out;
	}
	sigset_t chld, previous;
	sigemptyset(&chld);
	sigaddset(&chld, SIGCHLD);
	pthread_sigmask(SIG_BLOCK, &chld, &previous);
	const pid_t child = fork();
	if (child == 0) {
		pthread_sigmask(SIG_SETMASK, &previous, nullptr);
		::close(answer[0]);
		runTraced(answer[1], before, work);
	}
	::close(answer[1]);
	if (child < 0) {
		out.why = std::string("fork: ") + std::strerror(errno);
		::close(answer[0]);
		pthread_sigmask(SIG_SETMASK, &previous, nullptr);
		return out;
	}

	timespec deadline{};
	clock_gettime(CLOCK_MONOTONIC, &deadline);
	deadline.tv_sec += kLimitSeconds;
	std::set<pid_t> started{child}; // threads past their first stop
	int marks = 0;                  // the child's own stops: the first, the start, the end
	long calls = 0;
	int status = 0;
	bool ended = false, timedOut = false;
	while (!ended) {
		const pid_t tid = nextEvent(status, deadline, chld);
		if (tid < 0) {
			timedOut = tid == -2;
			kill(child, SIGKILL);
			break;
		}
		if (WIFEXITED(status) || WIFSIGNALED(status)) {
			ended = tid == child;
			started.erase(tid);
			continue;
		}
		if (!WIFSTOPPED(status))
			continue;
		int pass = 0; // the signal handed on at the restart
		const int sig = WSTOPSIG(status);
		if (sig == (SIGTRAP | 0x80)) {
			__ptrace_syscall_info info{};
			if (marks == 2 && ptrace(PTRACE_GET_SYSCALL_INFO, tid, sizeof info, &info) > 0 &&
			    info.op == PTRACE_SYSCALL_INFO_ENTRY)
				calls++;
		} else if (sig == SIGTRAP && (status >> 16) != 0) {
			// a thread made: it shows first with a stop of its own
		} else if (sig == SIGSTOP && !started.count(tid)) {
			started.insert(tid);
		} else if (sig == SIGSTOP) {
			if (++marks == 1)
				ptrace(PTRACE_SETOPTIONS, child, nullptr,
				       PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL);
		} else {
			pass = sig;
		}
		ptrace(PTRACE_SYSCALL, tid, nullptr, reinterpret_cast<void *>(intptr_t(pass)));
	}
	if (!ended)
		while (waitpid(child, &status, __WALL) < 0 && errno == EINTR) {
		}
	while (waitpid(-1, nullptr, WNOHANG | __WALL) > 0) {
	}
	pthread_sigmask(SIG_SETMASK, &previous, nullptr);

	long long a = 0;
	const bool answered = read(answer[0], &a, sizeof a) == ssize_t(sizeof a);
	::close(answer[0]);
	if (timedOut)
		out.why = "the child took more than " + std::to_string(kLimitSeconds) + " s";
	else if (WIFEXITED(status) && WEXITSTATUS(status) == kNotTraced)
		out.why = "tracing refused";
	else if (WIFEXITED(status) && WEXITSTATUS(status) == kBeforeFailed)
		out.why = "the child's preparation failed";
	else if (!answered || marks != 3)
		out.why = "the child ended without its count";
	else {
		out.calls = calls - 1; // the end's kill
		out.answer = a;
	}
	return out;
}
