// Locks on a simulated node as the kernel keeps them on a device inode: per open description,
// per node, released with the open or its process.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "support/ZTsimFixture.h"

namespace
{

class SimNodeLocks : public cZTsimTest
{
protected:
	// 0, or the errno of a non-blocking take (or release) of byte `byte` on `fd`.
	static int lockByte(int fd, off_t byte, short type)
	{
		struct flock range {};
		range.l_type = type;
		range.l_whence = SEEK_SET;
		range.l_start = byte;
		range.l_len = 1;
		return ZTdevice().lock(fd, F_OFD_SETLK, &range) == 0 ? 0 : errno;
	}
};

TEST_F(SimNodeLocks, TwoOpensConflictOnOneNodeOnly)
{
	ASSERT_NE(ZTdevice().lock, nullptr);
	const int a = openNode(6, O_RDWR), b = openNode(6, O_RDWR), other = openNode(10, O_RDWR);
	const int reader = openNode(6, O_RDONLY);
	ASSERT_GT(a, 0);
	ASSERT_GT(b, 0);
	ASSERT_GT(other, 0);
	ASSERT_GT(reader, 0);
	EXPECT_EQ(lockByte(a, 1, F_WRLCK), 0);
	EXPECT_EQ(lockByte(a, 1, F_WRLCK), 0) << "the holder's own description takes it again";
	EXPECT_EQ(lockByte(b, 1, F_WRLCK), EAGAIN) << "another open of the node, in one process";
	EXPECT_EQ(lockByte(b, 0, F_WRLCK), 0) << "another byte";
	EXPECT_EQ(lockByte(other, 1, F_WRLCK), 0) << "another node";
	EXPECT_EQ(lockByte(reader, 3, F_WRLCK), EBADF) << "a write lock needs a writable open";
	struct flock probe {};
	probe.l_type = F_WRLCK;
	probe.l_whence = SEEK_SET;
	probe.l_start = 1;
	probe.l_len = 1;
	ASSERT_EQ(ZTdevice().lock(b, F_OFD_GETLK, &probe), 0);
	EXPECT_EQ(probe.l_type, F_WRLCK);
	EXPECT_EQ(probe.l_start, 1);
	ZTdevice().close(a);
	EXPECT_EQ(lockByte(b, 1, F_WRLCK), 0) << "the lock went with its open";
	for (int fd : {b, other, reader})
		ZTdevice().close(fd);
}

TEST_F(SimNodeLocks, ADeadProcessLetsItsLocksGo)
{
	int ready[2];
	ASSERT_EQ(pipe(ready), 0);
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		const int fd = openNode(6, O_RDWR);
		const char ok = fd > 0 && lockByte(fd, 1, F_WRLCK) == 0 ? 'y' : 'n';
		(void)!write(ready[1], &ok, 1);
		pause(); // killed holding the lock
		_exit(0);
	}
	char ok = 0;
	ASSERT_EQ(read(ready[0], &ok, 1), 1);
	ASSERT_EQ(ok, 'y');
	const int fd = openNode(6, O_RDWR);
	ASSERT_GT(fd, 0);
	EXPECT_EQ(lockByte(fd, 1, F_WRLCK), EAGAIN);
	kill(child, SIGKILL);
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	EXPECT_EQ(lockByte(fd, 1, F_WRLCK), 0);
	ZTdevice().close(fd);
	close(ready[0]);
	close(ready[1]);
}

} // namespace
