// A program with a board object of static storage exits cleanly after a log server appeared
// during its run: whatever the log client uses while logging outlives the last destructor that
// logs. The check that counts is the sanitizer build's: there a use of freed memory ends the
// program with an error.
#include "logio/ZTLogIOMessageClass.h"
#include "logio/ZTLogIOSourceClass.h"
#include "logio/ZTLogIOSyncClass.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace
{

TEST(StaticBoardExit, ABoardDestroyedAtExitLogsToAServerThatCameDuringTheRun)
{
	int toChild[2], fromChild[2];
	ASSERT_EQ(pipe(toChild), 0);
	ASSERT_EQ(pipe(fromChild), 0);
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		dup2(toChild[0], 0);
		dup2(fromChild[1], 1);
		execl(ZT_STATIC_BOARD_EXIT, ZT_STATIC_BOARD_EXIT, static_cast<char *>(nullptr));
		_exit(127);
	}
	close(toChild[0]);
	close(fromChild[1]);
	// The board is made and has logged with no server to hear it.
	pollfd p{fromChild[0], POLLIN, 0};
	char ready = 0;
	ASSERT_EQ(poll(&p, 1, 60000), 1);
	ASSERT_EQ(read(fromChild[0], &ready, 1), 1);
	ZTLogIOSourceClass::BlockAllSources(false);
	auto server = std::make_unique<ZTLogIOSyncClass>();
	if (!server->isGood()) {
		kill(child, SIGKILL);
		waitpid(child, nullptr, 0);
		GTEST_SKIP() << "another log server holds /tmp";
	}
	ASSERT_EQ(write(toChild[1], "g", 1), 1);
	// Its message while it runs and the board's at exit both come, and it exits cleanly.
	bool running = false, exiting = false;
	for (int k = 0; k < 64 && !exiting; ++k) {
		ZTLogIOMessageClass m;
		if (server->waitNextMessage(m, 20000) != 0)
			break;
		running = running || m.text() == "static board: running";
		exiting = exiting || m.text().rfind("cZTVFG::~cZTVFG: exit for -1 ndx", 0) == 0;
	}
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	EXPECT_TRUE(running);
	EXPECT_TRUE(exiting) << "the board's destructor reached the server";
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
	    << (WIFSIGNALED(status) ? "killed by a signal" : "exit status ")
	    << (WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
	close(toChild[1]);
	close(fromChild[0]);
}

} // namespace
