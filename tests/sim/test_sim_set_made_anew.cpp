// A board set made anew under the name a process attached before (the set removed and made again,
// or its state segment replaced beside the lock segment it keeps): the opens the process makes
// on attaching again name a byte it holds on the lock segment the set has now, so the other
// processes' opens never take them for a dead process's and release them.
#include "support/ZTsimFixture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

struct tRemake {
	const char *name;
	bool lockSegmentToo; // the set's lock segment is made anew as well
};

const tRemake kRemakes[] = {{"StateSegmentOnly", false}, {"StateAndLockSegment", true}};

class SetMadeAnew : public cZTsimTest, public ::testing::WithParamInterface<tRemake>
{
};

TEST_P(SetMadeAnew, TheOpensOfAProcessAttachingAgainStayItsOwnBesideOtherProcesses)
{
	const std::string spec = "default-nocamera";
	ASSERT_EQ(ZTSimDeactivate(), 0);
	if (GetParam().lockSegmentToo)
		ASSERT_EQ(ZTSimDestroy(shmName_.c_str()), 0);
	else
		ASSERT_EQ(shm_unlink(shmName_.c_str()), 0);
	ASSERT_EQ(ZTSimActivate(spec.c_str(), shmName_.c_str()), 0);
	const int fd = openNode(0, O_RDWR);
	ASSERT_GE(fd, 0);
	// Each open of another process looks for the node's dead openers first; the processes
	// come one after the other, so each finds the bytes of the ones before it free.
	for (int k = 0; k < 3; k++) {
		const pid_t child = fork();
		ASSERT_GE(child, 0);
		if (child == 0) {
			const int other = openNode(0, O_RDWR);
			if (other >= 0)
				ZTdevice().close(other);
			_exit(other >= 0 ? 0 : 1);
		}
		int status = 0;
		ASSERT_EQ(waitpid(child, &status, 0), child);
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "process " << k;
	}
	tZTstatusDynamic d{};
	EXPECT_EQ(request(fd, ZT_GET_STATUS_DYNAMIC, &d), 0)
	    << "the open of a live process was released as a dead one's";
	ZTdevice().close(fd);
}

INSTANTIATE_TEST_SUITE_P(EitherWay, SetMadeAnew, ::testing::ValuesIn(kRemakes),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
