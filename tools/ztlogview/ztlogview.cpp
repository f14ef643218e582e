// ztlogview: stands in for the local log server and prints each received message on one line.
#include "logio/ZTLogIOMessageClass.h"
#include "logio/ZTLogIOSyncClass.h"

#include <getopt.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Prints log messages as they reach a server folder, one line each, until a count is reached, a
// signal arrives or a wait fails. main checks the arguments and the folder, then opens a reader
// there and loops on its wait. A second thread turns SIGINT and SIGTERM into a cancelled wait, so
// the loop ends normally and that thread is joined before the return. Messages go to stdout and
// diagnostics to stderr; the exit status is 2 for bad arguments, 1 for a folder or wait failure.
void usage(FILE *out)
{
	fprintf(out, "usage: ztlogview [-d DIR] [-n COUNT]\n"
		     "  -d DIR      server directory (default /tmp, where the library sends)\n"
		     "  -n COUNT    stop after COUNT messages, 1 or more (default: run until SIGINT or\n"
		     "              SIGTERM)\n"
		     "  -h, --help  this text\n"
		     "Each message is one line: DATE TIME pid PID TYPE SOURCE [TITLE] TEXT. TYPE is\n"
		     "Unknown, Debug, Notification, Warning, Error or FatalError (several joined by\n"
		     "'|'); SOURCE is Unknown, User, Driver, CLSerial, CxpReg, BufIn, GenTL or '?'.\n"
		     "ztlogview itself shows every message of every process; to keep one\n"
		     "process, type or source, filter its lines, e.g. those of process 1234:\n"
		     "  ztlogview | grep --line-buffered ' pid 1234 '\n");
}

const option kLongOptions[] = {
	{"help", no_argument, nullptr, 'h'},
	{nullptr, 0, nullptr, 0},
};

} // namespace

int main(int argc, char **argv)
{
	std::string dir = ZTLogIOSyncClass::localServerDefault();
	unsigned long limit = 0;
	int opt;
	while ((opt = getopt_long(argc, argv, "d:n:h", kLongOptions, nullptr)) != -1) {
		switch (opt) {
		case 'd':
			dir = optarg;
			break;
		case 'n': {
			// Digits only: strtoul would take "-1" as the largest count.
			char *end = nullptr;
			errno = 0;
			limit = strtoul(optarg, &end, 10);
			// The first character must be a digit, which also refuses an empty argument and
			// leading blanks; *end catches trailing text as in "5x", errno an overflow, and 0 is
			// refused because a limit of 0 means no limit.
			if (!isdigit(static_cast<unsigned char>(*optarg)) || *end || errno || limit == 0) {
				fprintf(stderr, "ztlogview: -n takes a count, not '%s'\n", optarg);
				usage(stderr);
				return 2;
			}
			break;
		}
		case 'h':
			usage(stdout);
			return 0;
		default:
			usage(stderr);
			return 2;
		}
	}
	if (optind != argc) {
		fprintf(stderr, "ztlogview: unexpected argument '%s'\n", argv[optind]);
		usage(stderr);
		return 2;
	}

	// Signals are taken by one thread with sigwait, which may then cancel the wait safely.
	sigset_t stopSignals;
	sigemptyset(&stopSignals);
	sigaddset(&stopSignals, SIGINT);
	sigaddset(&stopSignals, SIGTERM);
	// Blocked before the watcher starts, since a new thread inherits the mask; a thread with these
	// signals unblocked could take one and end the process before sigwait sees it.
	pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

	// What is wrong with the folder itself is said as such, not blamed on another server.
	struct stat st;
	int folderError = stat(dir.c_str(), &st) != 0 ? errno : !S_ISDIR(st.st_mode) ? ENOTDIR : 0;
	if (!folderError && access(dir.c_str(), W_OK | X_OK) != 0)
		folderError = errno;
	if (folderError == ENOENT) {
		fprintf(stderr, "ztlogview: cannot serve %s: the folder does not exist\n", dir.c_str());
		return 1;
	}
	if (folderError) {
		fprintf(stderr, "ztlogview: cannot serve %s: %s\n", dir.c_str(), strerror(folderError));
		return 1;
	}

	ZTLogIOSyncClass reader(dir);
	if (!reader.isGood()) {
		fprintf(stderr, "ztlogview: cannot serve %s: another log server holds it, or its files "
				"there are not ours\n", dir.c_str());
		return 1;
	}
	fprintf(stderr, "ztlogview: reading %s%s\n", dir.c_str(), ZTLogIOSyncClass::PipeName);

	std::atomic<bool> quitting{false};
	std::thread watcher([&] {
		int sig = 0;
		while (sigwait(&stopSignals, &sig) == 0 && !quitting.load())
			reader.cancelWaitNextMessage(true);
	});

	int status = 0;
	for (unsigned long shown = 0; limit == 0 || shown < limit;) {
		ZTLogIOMessageClass message;
		int result = reader.waitNextMessage(message, ZTLogIOSyncClass::WaitForever);
		if (result == ZTLogIOSyncClass::WaitCancelled)
			break;
		if (result != ZTLogIOSyncClass::WaitMessage) {
			fprintf(stderr, "ztlogview: waiting for messages failed (%d)\n", result);
			status = 1;
			break;
		}
		printf("%s\n", ZTLogIOMessageLine(message).c_str());
		// Stdout into a pipe is buffered in blocks, so without this a filter such as grep would
		// get lines late.
		fflush(stdout);
		shown++;
	}

	// Set before the signal is sent, so the watcher wakes, sees the flag and leaves its loop;
	// without the signal, join could wait forever on sigwait.
	quitting.store(true);
	pthread_kill(watcher.native_handle(), SIGTERM);
	watcher.join();
	return status;
}
