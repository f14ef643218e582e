// The simulator serves a process to its very end, after the destructors of every object with
// static storage: as a driver does, whatever the process still asks of it then.
#include "ZTsim.h"
#include "support/ZTsimFixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(SimToTheEnd, RequestsAfterEveryStaticDestructorAreServed)
{
	const std::string first = ZTsimUniqueName("end"), second = ZTsimUniqueName("end");
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		execl(ZT_SIM_TO_THE_END, ZT_SIM_TO_THE_END, first.c_str(), second.c_str(),
		      static_cast<char *>(nullptr));
		_exit(127);
	}
	int status = 0;
	bool ended = false;
	for (int k = 0; k < 60000 && !ended; k++) {
		ended = waitpid(child, &status, WNOHANG) == child;
		const timespec pause{0, 1'000'000};
		if (!ended)
			nanosleep(&pause, nullptr);
	}
	if (!ended) {
		kill(child, SIGKILL);
		waitpid(child, &status, 0);
	}
	ZTSimDestroy(first.c_str());
	ZTSimDestroy(second.c_str());
	ASSERT_TRUE(ended) << "no end in 60 s";
	ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
	EXPECT_EQ(WEXITSTATUS(status), 0)
	    << "2: no set at the start, 3: a model was destroyed, 4: a request failed, "
	       "5: no preset set";
}

} // namespace
