// Simulated nodes through the seam: board sets, descriptors, capability replies, faults, logs.
#include "board/core/ZTdriverRequests.h"
#include "sim/ZTsimLocal.h"
#include "support/ZTsimFixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace
{

int countProcessFds()
{
	int n = 0;
	DIR *d = opendir("/proc/self/fd");
	while (dirent *e = readdir(d))
		if (e->d_name[0] != '.')
			n++;
	closedir(d);
	return n;
}

class SimNodes : public cZTsimTest
{
public:
	tZTstatusDynamic dynamicOf(int fd) { return dynamic(fd); }
	int openNodeOf(unsigned node, int flags) { return openNode(node, flags); }
};

// Rows of the board identification table the default set is built from.
struct tRow {
	unsigned node;
	uint32_t type, pci, config, fgBits, fg, master;
	const char *name;
};
const tRow kDefaultRows[] = {
    {0, 1, 0x4000, 0x1000, 0x0, 0, 1, "PLR-PCE-CLB"},
    {1, 2, 0x4001, 0x1000, 0x1000, 0, 1, "PLR-PCE-DIF (master)"},
    {2, 3, 0x3000, 0x2000, 0x0, 0, 1, "TSL-PCE-CL2-D (master, cam0, CL1)"},
    {3, 3, 0x3000, 0x2000, 0x110, 1, 0, "TSL-PCE-CL2-D (slave, cam1, CL2)"},
    {6, 5, 0x7002, 0x0, 0x0, 0, 1, "HLS-PC2-CXP2, VFG0 (master)"},
    {7, 5, 0x7002, 0x0, 0x0, 1, 0, "HLS-PC2-CXP2, VFG1 (slave)"},
    {8, 7, 0x802E, 0x0, 0x0, 0, 1, "ORV-PC2-2xE, VFG0 (master)"},
    {9, 7, 0x802E, 0x0, 0x0, 1, 0, "ORV-PC2-2xE, VFG1 (slave)"},
    {10, 11, 0xA001, 0x0, 0x0, 0, 1, "ULO-PC2-CXP1, VFG0 (master)"},
    {11, 12, 0xB01E, 0x0, 0x0, 0, 1, "RWN-PC3-CXP1-E, VFG0 (master)"},
};

TEST_F(SimNodes, DefaultSetHoldsEveryFamilyAsTheIdentificationTableGivesIt)
{
	ASSERT_EQ(ZTSimNodeCount(), 12);
	EXPECT_EQ(ZTSimNodeKind(4), 2);
	EXPECT_EQ(ZTSimNodeKind(5), 0);
	for (const tRow &r : kDefaultRows) {
		SCOPED_TRACE(r.node);
		int fd = openNode(r.node, O_RDONLY);
		ASSERT_GT(fd, 0);
		tZTstatusStatic s;
		std::memset(&s, 0xA5, sizeof s);
		ASSERT_EQ(request(fd, ZT_GET_STATUS_STATIC, &s), 0);
		EXPECT_EQ(s.boardType, r.type);
		EXPECT_EQ(s.pciDeviceId, r.pci);
		EXPECT_EQ(s.infoHi, r.config);
		EXPECT_EQ(s.infoLo, r.fgBits);
		EXPECT_EQ(s.fgNumber, r.fg);
		EXPECT_EQ(s.isMaster, r.master);
		EXPECT_EQ(s.deviceIndex, r.node);
		EXPECT_STREQ(s.fgName, r.name);
		EXPECT_EQ(s.registerCount, 2048u);
		EXPECT_EQ(s.mappingUnit, 4096u);
		tZTstatusDynamic d;
		ASSERT_EQ(request(fd, ZT_GET_STATUS_DYNAMIC, &d), 0);
		// The master of a board is the node with frame-grabber number 0 on it.
		EXPECT_EQ(d.masterIndex, int32_t(r.fg ? r.node - 1 : r.node));
		EXPECT_EQ(d.setupLevel, 5u);
		EXPECT_EQ(d.stateWord, 1u);
		EXPECT_NE(d.descCounter, 0);
		EXPECT_EQ(d.openCount, 1u);
		EXPECT_EQ(ZTdevice().close(fd), 0);
	}
}

TEST_F(SimNodes, CapabilityReplyCarriesNameAt16AndVersionAt28)
{
	int fd = openNode(0, O_RDONLY);
	ASSERT_GT(fd, 0);
	uint8_t cap[104];
	std::memset(cap, 0xEE, sizeof cap);
	ASSERT_EQ(request(fd, ZT_VIDIOC_QUERYCAP, cap), 0);
	EXPECT_STREQ(reinterpret_cast<char *>(cap + 16), "zentrel");
	uint32_t version;
	std::memcpy(&version, cap + 28, 4);
	EXPECT_EQ(version, kZTdriverIfaceVersion);
	EXPECT_EQ(cap[0], 0)
	    << "nothing but the card name follows; offset 0 is not the driver name";
	ZTdevice().close(fd);

	// Another V4L2 driver answers the capability query with its own name and nothing else.
	fd = openNode(4, O_RDONLY);
	ASSERT_GT(fd, 0);
	ASSERT_EQ(request(fd, ZT_VIDIOC_QUERYCAP, cap), 0);
	EXPECT_STRNE(reinterpret_cast<char *>(cap + 16), "zentrel");
	tZTstatusStatic s;
	EXPECT_EQ(request(fd, ZT_GET_STATUS_STATIC, &s), ENOTTY);
	ZTdevice().close(fd);
}

TEST_F(SimNodes, GapsAndUnlistedNodesDoNotExistOtherPathsAreReal)
{
	for (unsigned n : {5u, 12u, 24u, 31u}) {
		errno = 0;
		EXPECT_EQ(openNode(n, O_RDONLY), -1) << n;
		EXPECT_EQ(errno, ENOENT) << n;
	}
	int real = ZTdevice().open("/dev/null", O_RDONLY);
	ASSERT_GE(real, 0);
	EXPECT_EQ(ZTdevice().close(real), 0);
	EXPECT_EQ(ZTdevice().open("/dev/video1x", O_RDONLY), -1);
}

TEST_F(SimNodes, DescriptorsAreRealUniqueAndMixWithPipesInPoll)
{
	int a = openNode(0, O_RDWR), b = openNode(0, O_RDWR), c = openNode(2, O_RDONLY);
	ASSERT_GT(a, 0);
	ASSERT_GT(b, 0);
	ASSERT_GT(c, 0);
	EXPECT_NE(a, b);
	EXPECT_NE(b, c);
	EXPECT_GE(fcntl(a, F_GETFD), 0) << "a simulated descriptor is a real one";
	tZTstatusDynamic d;
	ASSERT_EQ(request(a, ZT_GET_STATUS_DYNAMIC, &d), 0);
	EXPECT_EQ(d.openCount, 2u);

	int p[2];
	ASSERT_EQ(pipe(p), 0);
	ASSERT_EQ(write(p[1], "x", 1), 1);
	pollfd set[2] = {{a, POLLIN, 0}, {p[0], POLLIN, 0}};
	EXPECT_EQ(ZTdevice().poll(set, 2, 1000), 1);
	EXPECT_EQ(set[0].revents, 0);
	EXPECT_EQ(set[1].revents, POLLIN);
	close(p[0]);
	close(p[1]);
	for (int fd : {a, b, c})
		EXPECT_EQ(ZTdevice().close(fd), 0);
	// Closed descriptors are gone from the driver too.
	EXPECT_EQ(request(a, ZT_GET_STATUS_DYNAMIC, &d), EBADF);
}

TEST_F(SimNodes, RequestCodesAreComparedAs32Bits)
{
	int fd = openNode(0, O_RDONLY);
	tZTstatusStatic s;
	// The sign-extended form a caller may build from an int is still the same request.
	unsigned long wide = 0xFFFFFFFF00000000ul | ZT_GET_STATUS_STATIC;
	errno = 0;
	EXPECT_EQ(ZTdevice().ioctl(fd, wide, &s), 0);
	EXPECT_EQ(request(fd, 0x810C56FFu, &s), ENOTTY);
	EXPECT_EQ(request(fd, ZT_GET_STATUS_STATIC, nullptr), EFAULT);
	ZTdevice().close(fd);
}

struct tOpenFault {
	int error;
};

TEST_F(SimNodes, InjectedOpenFailuresLeaveNoDescriptor)
{
	// The first open makes the process's wake channel, which stays.
	ZTdevice().close(openNode(2, O_RDWR));
	int before = countProcessFds();
	for (int e : {ENOMEM, EINPROGRESS, EPERM}) {
		ASSERT_EQ(ZTSimInjectFault(2, "open", e, 1), 0);
		errno = 0;
		EXPECT_EQ(openNode(2, O_RDWR), -1);
		EXPECT_EQ(errno, e);
		int fd = openNode(2, O_RDWR); // only the next open failed
		EXPECT_GT(fd, 0);
		ZTdevice().close(fd);
	}
	EXPECT_EQ(countProcessFds(), before);
	EXPECT_EQ(ZTSimOpenDescriptorCount(), 0);
}

TEST_F(SimNodes, InjectedRequestFailuresFollowTheirCount)
{
	int fd = openNode(0, O_RDWR);
	tZTreqRegRead r{5, 0};
	ASSERT_EQ(ZTSimFailRequest(0, ZT_REGISTER_READ, EIO, 2), 0);
	EXPECT_EQ(request(fd, ZT_REGISTER_READ, &r), EIO);
	EXPECT_EQ(request(fd, ZT_REGISTER_READ, &r), EIO);
	EXPECT_EQ(request(fd, ZT_REGISTER_READ, &r), 0);
	ASSERT_EQ(ZTSimInjectFault(0, "ZT_REGISTER_READ", ENXIO, -1), 0);
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(request(fd, ZT_REGISTER_READ, &r), ENXIO);
	ASSERT_EQ(ZTSimInjectFault(0, "ZT_REGISTER_READ", ENXIO, 0), 0);
	EXPECT_EQ(request(fd, ZT_REGISTER_READ, &r), 0);
	EXPECT_EQ(ZTSimInjectFault(0, "NO_SUCH_REQUEST", EIO, 1), EINVAL);
	ZTdevice().close(fd);
}

TEST_F(SimNodes, FaultPointsAreNamedAndDiscoverable)
{
	std::vector<std::string> names;
	for (unsigned i = 0; const char *n = ZTSimFaultPointName(i); i++)
		names.push_back(n);
	ASSERT_GE(names.size(), 30u);
	EXPECT_EQ(names[0], "open");
	EXPECT_EQ(names[1], "mmap");
	EXPECT_NE(std::find(names.begin(), names.end(), "ZT_DESC_SET"), names.end());
	for (const std::string &n : names)
		EXPECT_EQ(ZTSimInjectFault(0, n.c_str(), EIO, 0), 0) << n;
}

TEST_F(SimNodes, RequestLogKeepsCodeDescriptorAndRecordBytes)
{
	int fd = openNode(0, O_RDWR);
	ASSERT_EQ(ZTSimRequestLogClear(), 0);
	tZTreqRegWrite w{7, 0x12345678u, 0x0000FFFFu};
	ASSERT_EQ(request(fd, ZT_REGISTER_WRITE, &w), 0);
	tZTreqRegRead r{7, 0};
	ASSERT_EQ(request(fd, ZT_REGISTER_READ, &r), 0);
	tZTreqRegRead bad{9999, 0};
	EXPECT_EQ(request(fd, ZT_REGISTER_READ, &bad), EINVAL);
	ASSERT_EQ(ZTSimRequestLogCount(), 3);
	tZTsimRequestEntry e;
	ASSERT_EQ(ZTSimRequestLogEntry(0, &e), 0);
	EXPECT_EQ(e.code, ZT_REGISTER_WRITE);
	EXPECT_EQ(e.fd, fd);
	EXPECT_EQ(e.size, 12u);
	EXPECT_EQ(std::memcmp(e.in, &w, 12), 0);
	ASSERT_EQ(ZTSimRequestLogEntry(1, &e), 0);
	EXPECT_EQ(e.code, ZT_REGISTER_READ);
	uint32_t out[2];
	std::memcpy(out, e.out, 8);
	EXPECT_EQ(out[1], 0x5678u);
	ASSERT_EQ(ZTSimRequestLogEntry(2, &e), 0);
	EXPECT_EQ(e.error, EINVAL);
	EXPECT_EQ(ZTSimRequestLogEntry(3, &e), ENOENT);
	ZTdevice().close(fd);
}

TEST_F(SimNodes, ResetEndsOldDescriptorsAndRestoresTheSet)
{
	int fd = openNode(0, O_RDWR);
	tZTreqRegWrite w{1, 0xFFFFFFFFu, 0xFFFFFFFFu};
	ASSERT_EQ(request(fd, ZT_REGISTER_WRITE, &w), 0);
	ASSERT_EQ(ZTSimReset(), 0);
	tZTreqRegRead r{1, 0};
	EXPECT_EQ(request(fd, ZT_REGISTER_READ, &r), ENODEV);
	EXPECT_EQ(ZTdevice().close(fd), 0);
	fd = openNode(0, O_RDWR);
	ASSERT_EQ(request(fd, ZT_REGISTER_READ, &r), 0);
	EXPECT_EQ(r.value, 0u);
	ZTdevice().close(fd);
}

TEST_F(SimNodes, DriverLogKeepsTheTexts)
{
	int fd = openNode(0, O_RDONLY);
	const char text[] = "camera file applied";
	tZTreqDriverLog rec{3, uint32_t(std::strlen(text)), uint64_t(uintptr_t(text))};
	ASSERT_EQ(request(fd, ZT_DRIVER_LOG, &rec), 0);
	tZTreqDriverLog none{3, 4, 0};
	EXPECT_EQ(request(fd, ZT_DRIVER_LOG, &none), EFAULT);
	ASSERT_EQ(ZTSimDriverLogCount(), 1);
	char got[64];
	uint32_t level = 0;
	ASSERT_EQ(ZTSimDriverLogText(0, &level, got, sizeof got), 0);
	EXPECT_STREQ(got, text);
	EXPECT_EQ(level, 3u);
	ZTdevice().close(fd);
}

} // namespace

namespace
{

TEST_F(SimNodes, ControlsSetStatusFieldsButNotComputedOnes)
{
	ASSERT_EQ(ZTSimSetStatusField(6, 0, 64, 3), 0);   // NUMA node
	ASSERT_EQ(ZTSimSetStatusField(6, 1, 28, 0x4), 0); // error bits
	ASSERT_EQ(ZTSimSetCounter(6, kZTicTrigger, 9), 0);
	int fd = openNode(6, O_RDONLY);
	tZTstatusStatic s;
	ASSERT_EQ(request(fd, ZT_GET_STATUS_STATIC, &s), 0);
	EXPECT_EQ(s.numaNode, 3u);
	tZTstatusDynamic d;
	ASSERT_EQ(request(fd, ZT_GET_STATUS_DYNAMIC, &d), 0);
	EXPECT_EQ(d.errorBits, 0x4u);
	EXPECT_EQ(d.counters[kZTicTrigger], 9u);
	for (unsigned offset : {36u, 40u, 44u, 112u, 140u, 2u, 208u})
		EXPECT_EQ(ZTSimSetStatusField(6, 1, offset, 1), EINVAL) << offset;
	EXPECT_EQ(ZTSimSetStatusField(4, 1, 28, 1), ENXIO) << "a foreign node has no status";
	ZTdevice().close(fd);
}

} // namespace

namespace
{

// The lock segment is attached once per set: an open adds its own descriptor and nothing else,
// while the process's one byte still tells another process whether its opens live.
TEST_F(SimNodes, OpensShareTheProcessesLockByteAndAddOneDescriptorEach)
{
	ZTdevice().close(openNode(0, O_RDONLY)); // the process's wake socket is made once
	const int before = countProcessFds();
	std::vector<int> fds;
	for (unsigned node : {0u, 1u, 2u, 3u, 6u, 7u, 8u, 9u})
		fds.push_back(openNode(node, O_RDONLY));
	EXPECT_EQ(countProcessFds() - before, int(fds.size()));
	for (int fd : fds)
		ZTdevice().close(fd);

	// A child's open lives while the child does, and goes with it.
	int toChild[2], fromChild[2];
	ASSERT_EQ(pipe(toChild), 0);
	ASSERT_EQ(pipe(fromChild), 0);
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		char go = 0;
		const int fd = openNode(8, O_RDONLY);
		(void)!write(fromChild[1], fd > 0 ? "o" : "x", 1);
		(void)!read(toChild[0], &go, 1);
		_exit(0);
	}
	char opened = 0;
	ASSERT_EQ(read(fromChild[0], &opened, 1), 1);
	ASSERT_EQ(opened, 'o');
	auto opensSeen = [&] {
		const int fd = openNode(8, O_RDONLY); // an open reaps what dead openers left
		const uint32_t count = dynamic(fd).openCount;
		ZTdevice().close(fd);
		return count;
	};
	EXPECT_EQ(opensSeen(), 2u) << "the live child's open and this one";
	kill(child, SIGKILL);
	ASSERT_EQ(waitpid(child, nullptr, 0), child);
	EXPECT_EQ(opensSeen(), 1u) << "the dead child's open is gone";
	for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
		close(fd);
}

// Whether a child forked now makes a request on `fd` (inherited) and opens and closes a node of
// its own, and ends. A child ends in milliseconds; one held by a lock that a thread of the parent
// had at the fork waits for ever, and is ended after 20 s.
bool childEnds(SimNodes &t, int fd)
{
	const pid_t child = fork();
	if (child < 0)
		return false;
	if (child == 0) {
		(void)t.dynamicOf(fd);
		ZTdevice().close(t.openNodeOf(9, O_RDONLY));
		_exit(0);
	}
	for (int w = 0; w < 20000; w++) {
		if (waitpid(child, nullptr, WNOHANG) == child)
			return true;
		const timespec pause{0, 1'000'000};
		nanosleep(&pause, nullptr);
	}
	kill(child, SIGKILL);
	waitpid(child, nullptr, 0);
	return false;
}

// A process whose threads are in the driver forks, as a process with a real driver's node open
// may: the child's requests on what it inherited and its own opens never wait for a thread of
// the parent, which the child does not have. First a thread in the middle of the simulator's
// state, at the fork; then threads in the driver all the time, and forks again and again.
// ZT_SIM_FORK_ROUNDS sets those forks (default 100); for a long run:
// ZT_SIM_FORK_ROUNDS=20000 ctest -R SimNodes --output-on-failure
TEST_F(SimNodes, AChildForkedBesideThreadsInTheDriverIsNeverHeldByThem)
{
	const int fd = openNode(8, O_RDWR);
	ASSERT_GE(fd, 0);
	{
		std::atomic<bool> holding{false};
		std::thread holder([&] {
			std::lock_guard<std::recursive_mutex> g(ZTsim::local().m);
			holding = true;
			const timespec pause{0, 100'000'000};
			nanosleep(&pause, nullptr);
		});
		while (!holding.load())
			std::this_thread::yield();
		EXPECT_TRUE(childEnds(*this, fd)) << "forked while a thread held the state's lock";
		holder.join();
	}
	const char *text = std::getenv("ZT_SIM_FORK_ROUNDS");
	const long asked = text ? std::strtol(text, nullptr, 10) : 0;
	const long forks = asked > 0 ? asked : 100;
	std::atomic<bool> stop{false};
	std::vector<std::thread> busy;
	for (int t = 0; t < 4; t++)
		busy.emplace_back([&] {
			while (!stop.load()) {
				(void)dynamic(fd);
				ZTdevice().close(openNode(9, O_RDONLY));
			}
		});
	long held = 0;
	for (long k = 0; k < forks && !held; k++)
		held += !childEnds(*this, fd);
	stop = true;
	for (std::thread &t : busy)
		t.join();
	EXPECT_EQ(held, 0) << "a child waited for ever";
	ZTdevice().close(fd);
}

} // namespace
