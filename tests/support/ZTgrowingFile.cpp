// A file that looks empty and reads on: /proc/<pid>/environ of a sleeping process.
#include "support/ZTgrowingFile.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace
{

// One environment string may hold at most 32 pages.
constexpr size_t kStringBytes = 100 * 1024;

} // namespace

ZTgrowingFile::ZTgrowingFile(uint64_t bytes)
{
	std::vector<std::string> strings;
	for (uint64_t total = 0; total <= bytes; total += kStringBytes)
		strings.push_back("ZT_GROWING_" + std::to_string(strings.size()) + "=" +
		                  std::string(kStringBytes, 'x'));
	std::vector<char *> env;
	for (std::string &s : strings)
		env.push_back(s.data());
	env.push_back(nullptr);
	char sleep[] = "/bin/sleep", forever[] = "600";
	char *argv[] = {sleep, forever, nullptr};
	pid_t pid = -1;
	if (posix_spawn(&pid, sleep, nullptr, nullptr, argv, env.data()) != 0)
		return;
	pid_ = pid;
	path_ = "/proc/" + std::to_string(pid) + "/environ";
	// glibc's spawn returns once the new program is loaded, and its environment is placed just
	// after: until then the file reads empty.
	for (int tries = 0; tries < 5000; ++tries) {
		char first = 0;
		const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
		const ssize_t n = fd >= 0 ? read(fd, &first, 1) : -1;
		if (fd >= 0)
			close(fd);
		if (n == 1)
			return;
		usleep(1000);
	}
}

ZTgrowingFile::~ZTgrowingFile()
{
	if (pid_ > 0) {
		kill(pid_, SIGKILL);
		waitpid(pid_, nullptr, 0);
	}
}
