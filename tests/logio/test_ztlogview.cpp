// The ztlogview log server program: one line per message, clean stop on SIGTERM.
#include "logio/ZTLogClientPush.h"
#include "support/TempDir.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// ztlogview running in a test directory, with its output in pipes.
class Viewer
{
public:
	// The arguments follow the program path, which is argv[0]. When a pipe or the fork fails,
	// m_pid stays -1, so a test checks pid() before it goes on.
	explicit Viewer(const std::vector<std::string> &args)
	{
		int out[2], err[2];
		if (pipe(out) != 0 || pipe(err) != 0)
			return;
		m_pid = fork();
		if (m_pid == 0) {
			dup2(out[1], 1);
			dup2(err[1], 2);
			std::vector<char *> argv;
			argv.push_back(const_cast<char *>(ZTLOGVIEW_PATH));
			for (const std::string &a : args)
				argv.push_back(const_cast<char *>(a.c_str()));
			argv.push_back(nullptr);
			execv(ZTLOGVIEW_PATH, argv.data());
			// Reached only when execv fails. _exit skips the exit handlers and stdio buffers
			// copied from the test process, and wait() then answers 127.
			_exit(127);
		}
		// With the parent's write ends left open, reads would never see end of file, and
		// allOutput() would hang after the viewer's exit.
		close(out[1]);
		close(err[1]);
		m_out = out[0];
		m_err = err[0];
	}
	~Viewer()
	{
		// A failed ASSERT can leave the viewer running. Once wait() has reaped it, its pid may
		// belong to another process and must not be signalled.
		if (m_pid > 0 && !m_reaped) {
			kill(m_pid, SIGKILL);
			waitpid(m_pid, nullptr, 0);
		}
		close(m_out);
		close(m_err);
	}

	// Its first line on stderr: it says so once it serves the directory.
	std::string firstErrorLine()
	{
		std::string line;
		char c;
		// Reading single bytes leaves whatever follows the newline in the pipe for a later call.
		// End of file without text gives an empty string.
		while (read(m_err, &c, 1) == 1 && c != '\n')
			line += c;
		return line;
	}

	// Blocks until the write end closes, so it suits only a viewer that ends by itself, as with -n
	// 2 or -h.
	std::string allOutput()
	{
		std::string all;
		char buf[512];
		ssize_t n;
		while ((n = read(m_out, buf, sizeof buf)) > 0)
			all.append(buf, size_t(n));
		return all;
	}

	int wait()
	{
		int status = 0;
		waitpid(m_pid, &status, 0);
		m_reaped = true;
		// A viewer ended by a signal gives -1, which no exit code can equal.
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}

	pid_t pid() const { return m_pid; }

private:
	pid_t m_pid = -1;
	int m_out = -1;
	int m_err = -1;
	bool m_reaped = false;
};

bool exists(const std::string &path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0;
}

TEST(Ztlogview, PrintsEachMessageOnOneLine)
{
	TempDir dir;
	Viewer viewer({"-d", dir.path(), "-n", "2"});
	ASSERT_GT(viewer.pid(), 0);
	ASSERT_EQ(viewer.firstErrorLine(), "ztlogview: reading " + dir.path() + "/Zentrel_ZTLogIO_MessagePipe");

	ASSERT_EQ(ZTLogClientMessagePushTo(dir.path(), 8, 2, "ELDB Error", "cZTVFG::x(ERR:): a\nb"), 0);
	ASSERT_EQ(ZTLogClientMessagePushTo(dir.path(), 0, 9, "", "plain"), 0);
	std::string out = viewer.allOutput();
	EXPECT_EQ(viewer.wait(), 0);

	// The messages are pushed from this process, so its own pid is expected in each line.
	std::string pid = std::to_string(getpid());
	std::vector<std::string> suffixes = {
		" pid " + pid + " Error Driver [ELDB Error] cZTVFG::x(ERR:): a\\nb\n",
		" pid " + pid + " Unknown Unknown [] plain\n",
	};
	// "YYYY-MM-DD HH:MM:SS" before each.
	size_t pos = 0;
	for (const std::string &suffix : suffixes) {
		size_t end = out.find('\n', pos);
		ASSERT_NE(end, std::string::npos) << out;
		std::string line = out.substr(pos, end + 1 - pos);
		// The time stamp takes 10 + 1 + 8 = 19 characters. Stopping here on a wrong size also
		// keeps the indexes 4 and 13 below within the line.
		ASSERT_EQ(line.size(), 19 + suffix.size()) << line;
		EXPECT_EQ(line.substr(19), suffix);
		EXPECT_EQ(line[4], '-');
		EXPECT_EQ(line[13], ':');
		pos = end + 1;
	}
	EXPECT_EQ(pos, out.size());
}

TEST(Ztlogview, StopsOnSigtermAndRemovesItsFiles)
{
	TempDir dir;
	Viewer viewer({"-d", dir.path()});
	ASSERT_GT(viewer.pid(), 0);
	// rfind from position 0 can match only at the start, so this is a prefix test.
	ASSERT_EQ(viewer.firstErrorLine().rfind("ztlogview: reading ", 0), 0u);
	ASSERT_TRUE(exists(dir.file("Zentrel_ZTLogIO_MessagePipe")));
	ASSERT_EQ(kill(viewer.pid(), SIGTERM), 0);
	EXPECT_EQ(viewer.wait(), 0);
	EXPECT_FALSE(exists(dir.file("Zentrel_ZTLogIO_MessagePipe")));
	EXPECT_FALSE(exists(dir.file("Zentrel_ZTLogIO_MessagePipe.pid")));
}

TEST(Ztlogview, FailsWhereAnotherServerHoldsTheDirectory)
{
	TempDir dir;
	Viewer first({"-d", dir.path()});
	ASSERT_EQ(first.firstErrorLine().rfind("ztlogview: reading ", 0), 0u);
	Viewer second({"-d", dir.path()});
	EXPECT_EQ(second.firstErrorLine().rfind("ztlogview: cannot serve ", 0), 0u);
	EXPECT_EQ(second.wait(), 1);
	// The refused second viewer must not remove the pipe of the first, which is still serving.
	EXPECT_TRUE(exists(dir.file("Zentrel_ZTLogIO_MessagePipe")));
	kill(first.pid(), SIGINT);
	EXPECT_EQ(first.wait(), 0);
}

// Both spellings of the help print the same text on stdout, exit 0 and name the filter.
TEST(Ztlogview, HelpWithEitherSpelling)
{
	std::string first;
	for (const char *flag : {"-h", "--help"}) {
		Viewer viewer({flag});
		ASSERT_GT(viewer.pid(), 0);
		// Output is drained before wait(): a viewer blocked on a full pipe would never exit.
		std::string out = viewer.allOutput();
		EXPECT_EQ(viewer.wait(), 0) << flag;
		EXPECT_EQ(viewer.firstErrorLine(), "") << flag;
		EXPECT_NE(out.find("usage: ztlogview"), std::string::npos) << out;
		EXPECT_NE(out.find("grep --line-buffered ' pid 1234 '"), std::string::npos) << out;
		if (first.empty())
			first = out;
		EXPECT_EQ(out, first) << flag;
	}
	// A bad option exits with 2, apart from the 1 of a directory already held.
	Viewer wrong({"--no-such-option"});
	EXPECT_EQ(wrong.wait(), 2);
}

} // namespace
