// One call with a file name in a child of its own, measured and watched.
#include "support/ZTboundedRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "board/core/ZTciLibBasePriv.h"

namespace
{

tZTboundedRun notStarted(const char *why)
{
	tZTboundedRun out;
	out.ended = why;
	return out;
}

// The exit status of a child whose call threw: a C caller's process would have ended.
constexpr int kThrew = 86;

// The watchdog: far beyond what a call that ends takes on any machine.
constexpr auto kWallLimit = std::chrono::seconds(30);
constexpr long kMemoryLimitKiB = 1024 * 1024;

std::vector<std::string> gPushed;

int capturePush(unsigned, unsigned, const char *, const char *text)
{
	gPushed.emplace_back(text ? text : "");
	return 0;
}

// A field of /proc/<pid>/status in KiB; -1 when it cannot be read.
long statusKiB(const std::string &pid, const char *field)
{
	std::ifstream f("/proc/" + pid + "/status");
	for (std::string line; std::getline(f, line);)
		if (line.rfind(field, 0) == 0)
			return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
	return -1;
}

double cpuNow()
{
	timespec t{};
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
	return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct tPipes {
	int result[2] = {-1, -1}, err[2] = {-1, -1};
	bool open() { return pipe2(result, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0; }
};

// Watches the child until it ends: its record and stderr are read, and it is killed when it
// outlives the wall limit or its memory the memory limit.
tZTboundedRun watch(pid_t child, tPipes &p, std::string &record, rusage &usage)
{
	tZTboundedRun out;
	close(p.result[1]);
	close(p.err[1]);
	const auto deadline = std::chrono::steady_clock::now() + kWallLimit;
	const std::string pid = std::to_string(child);
	std::string err;
	bool resultOpen = true, errOpen = true;
	while (resultOpen || errOpen) {
		if (std::chrono::steady_clock::now() > deadline) {
			out.ended = "no answer in 30 s";
			kill(child, SIGKILL);
			break;
		}
		const long rss = statusKiB(pid, "VmRSS:");
		if (rss > kMemoryLimitKiB) {
			out.ended = "memory past 1 GiB";
			kill(child, SIGKILL);
			break;
		}
		pollfd fds[2] = {{resultOpen ? p.result[0] : -1, POLLIN, 0},
		                 {errOpen ? p.err[0] : -1, POLLIN, 0}};
		if (poll(fds, 2, 100) <= 0)
			continue;
		char buf[4096];
		for (int i = 0; i < 2; ++i) {
			if (!fds[i].revents)
				continue;
			const ssize_t n = read(fds[i].fd, buf, sizeof buf);
			if (n > 0)
				(i == 0 ? record : err).append(buf, size_t(n));
			else
				(i == 0 ? resultOpen : errOpen) = false;
		}
	}
	int status = 0;
	wait4(child, &status, 0, &usage);
	close(p.result[0]);
	close(p.err[0]);
	out.said = err;
	if (out.ended.empty()) {
		if (WIFSIGNALED(status))
			out.ended = "signal " + std::to_string(WTERMSIG(status));
		else if (WIFEXITED(status) && WEXITSTATUS(status) == kThrew)
			out.ended = "an exception left the call";
		else if (!WIFEXITED(status))
			out.ended = "did not end";
	}
	out.answered = out.ended.empty();
	if (WIFEXITED(status))
		out.answer = WEXITSTATUS(status);
	return out;
}

// Starts a child that runs `body` with its stderr on a pipe (`body` writes its record to the
// descriptor it is given, and the child then ends), and watches it.
tZTboundedRun runChild(const std::function<void(int resultFd)> &body, std::string &record,
                       rusage &usage)
{
	tPipes p;
	if (!p.open())
		return notStarted("no pipes");
	std::fflush(nullptr);
	const pid_t child = fork();
	if (child < 0) {
		for (int fd : {p.result[0], p.result[1], p.err[0], p.err[1]})
			close(fd);
		return notStarted("no fork");
	}
	if (child == 0) {
		dup2(p.err[1], 2);
		body(p.result[1]);
		_exit(0);
	}
	return watch(child, p, record, usage);
}

} // namespace

tZTboundedRun ZTrunBounded(const std::function<long(std::string &said)> &call,
                           const std::function<void()> &prepare)
{
	std::string record;
	rusage usage{};
	tZTboundedRun out = runChild(
	    [&](int resultFd) {
		    gPushed.clear();
		    ZTsetLogPush(capturePush);
		    std::string said;
		    long before = 0, answer = 0;
		    double start = 0;
		    // An exception must not go on into the test program's own run in the child.
		    try {
			    if (prepare)
				    prepare();
			    before = statusKiB("self", "VmRSS:");
			    start = cpuNow();
			    answer = call(said);
		    } catch (...) {
			    _exit(kThrew);
		    }
		    const double cpu = cpuNow() - start;
		    rusage own{};
		    getrusage(RUSAGE_SELF, &own);
		    std::ostringstream text;
		    text << answer << ' ' << cpu << ' ' << (own.ru_maxrss - before) << '\n';
		    for (const std::string &line : gPushed)
			    text << line << '\n';
		    text << said;
		    const std::string all = text.str();
		    for (size_t at = 0; at < all.size();) {
			    const ssize_t n = write(resultFd, all.data() + at, all.size() - at);
			    if (n <= 0)
				    break;
			    at += size_t(n);
		    }
	    },
	    record, usage);
	std::istringstream in(record);
	long answer = 0;
	if (!(in >> answer >> out.cpuSeconds >> out.rssGrowthKiB)) {
		if (out.answered)
			out.ended = "no record";
		out.answered = false;
		return out;
	}
	out.answer = answer;
	in.get();
	const std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	out.said = rest + out.said;
	return out;
}

tZTboundedRun ZTrunBoundedProgram(const std::vector<std::string> &argv)
{
	std::string record;
	rusage usage{};
	tZTboundedRun out = runChild(
	    [&](int) {
		    const int null = open("/dev/null", O_WRONLY);
		    dup2(null, 1);
		    std::vector<char *> args;
		    for (const std::string &a : argv)
			    args.push_back(const_cast<char *>(a.c_str()));
		    args.push_back(nullptr);
		    execv(args[0], args.data());
		    _exit(127);
	    },
	    record, usage);
	out.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
	                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
	out.rssGrowthKiB = usage.ru_maxrss;
	return out;
}
