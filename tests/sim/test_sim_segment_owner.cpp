// The segments of a set are its user's own: a second local user who makes one first under its
// (easily guessed) name gets no frame of the set and no say in it.
#include "board/core/ZTdriverRequests.h"
#include "sim/ZTsimLocal.h"
#include "sim/ZTsimSeam.h"
#include "support/TempDir.h"
#include "support/ZTsimFixture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

constexpr uid_t kOtherUser = 54321; // a throw-away user: no account is needed for it
constexpr unsigned kNode = 8;       // an Orvik frame grabber of the default set

// Runs `plant` in a child that has become the other user; true when it answered 0.
template <typename F> bool asOtherUser(F plant, uid_t user = kOtherUser)
{
	pid_t child = fork();
	if (child == 0) {
		if (setgid(user) != 0 || setuid(user) != 0)
			_exit(2);
		_exit(plant() ? 0 : 1);
	}
	int status = 0;
	return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
	       WEXITSTATUS(status) == 0;
}

// A segment anyone may read and write, as another user would leave it to catch a victim.
bool plantSegment(const std::string &name, uint64_t bytes)
{
	const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
	if (fd < 0)
		return false;
	const bool ok = fchmod(fd, 0666) == 0 && ftruncate(fd, off_t(bytes)) == 0;
	close(fd);
	return ok;
}

// What `fn` wrote to stderr.
template <typename F> std::string stderrOf(F fn)
{
	TempDir dir;
	const std::string path = dir.file("err");
	fflush(stderr);
	const int saved = dup(2), to = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
	dup2(to, 2);
	close(to);
	fn();
	fflush(stderr);
	dup2(saved, 2);
	close(saved);
	std::ifstream in(path);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

class SimSegmentOwner : public cZTsimTest
{
protected:
	void SetUp() override
	{
		if (geteuid() != 0)
			GTEST_SKIP() << "making a second user needs root";
		cZTsimTest::SetUp();
	}
};

// The default name of a set is predictable: another user makes the set, or only its lock
// segment, before the victim's first activation. The victim attaches to neither.
TEST_F(SimSegmentOwner, ASetOrLockSegmentOfAnotherUserIsNotAttached)
{
	TempDir dir;
	const std::string spec = dir.file("victim.set");
	std::ofstream(spec) << "video0 zentrel board=0 type=1 master=1\n";
	// A file of its own, so its default name is no other test's; the other user reads it too.
	ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
	ASSERT_EQ(chmod(spec.c_str(), 0644), 0);
	const char *oldName = std::getenv("ZENTREL_SIM_NAME");
	const std::string keepName = oldName ? oldName : "";
	unsetenv("ZENTREL_SIM_NAME");
	const std::string name = ZTsim::setName(spec, nullptr); // the victim's default name
	ASSERT_NE(name.find("/ztsim-u0-"), std::string::npos);
	for (const bool wholeSet : {true, false}) {
		SCOPED_TRACE(wholeSet ? "the set" : "its lock segment");
		ASSERT_TRUE(asOtherUser([&] {
			if (!wholeSet)
				return plantSegment(name + "-l", 0);
			// The other user runs the simulator under the victim's name and opens the set
			// to all.
			if (ZTSimActivate(spec.c_str(), name.c_str()) != 0)
				return false;
			ZTSimDeactivate();
			return chmod(("/dev/shm" + name).c_str(), 0666) == 0 &&
			       chmod(("/dev/shm" + name + "-l").c_str(), 0666) == 0;
		}));
		int rc = 0;
		const std::string err =
		    stderrOf([&] { rc = ZTSimActivate(spec.c_str(), nullptr); });
		EXPECT_EQ(rc, EACCES);
		EXPECT_EQ(ZTSimIsActive(), 0);
		const std::string owner = (wholeSet ? "the board set " + name
		                                    : "the lock segment " + name + "-l") +
		                          " belongs to uid 54321 with mode 0666, not to this user "
		                          "(uid 0) with mode 0600; not attached";
		EXPECT_EQ(err, "ztsim: " + owner + "\n");
		struct stat st {
		};
		if (!wholeSet) {
			EXPECT_NE(stat(("/dev/shm" + name).c_str(), &st), 0)
			    << "the victim's half-made set is gone again";
		}
		shm_unlink(name.c_str());
		shm_unlink((name + "-l").c_str());
	}
	// A victim that is no root cannot even open a set the other user keeps to itself.
	constexpr uid_t kVictim = kOtherUser + 1;
	const std::string victimName = "/ztsim-u" + std::to_string(kVictim) +
	                               name.substr(name.find('-', std::string("/ztsim-u").size()));
	ASSERT_TRUE(asOtherUser([&] {
		if (ZTSimActivate(spec.c_str(), victimName.c_str()) != 0)
			return false;
		ZTSimDeactivate();
		return true;
	}));
	EXPECT_TRUE(asOtherUser(
	    [&] {
		    if (ZTsim::setName(spec, nullptr) != victimName)
			    return false;
		    int rc = 0;
		    const std::string err =
		        stderrOf([&] { rc = ZTSimActivate(spec.c_str(), nullptr); });
		    return rc == EACCES &&
		           err == "ztsim: the board set " + victimName +
		                      " is another user's (this user may not open it); not attached\n";
	    },
	    kVictim));
	shm_unlink(victimName.c_str());
	shm_unlink((victimName + "-l").c_str());
	setenv("ZENTREL_SIM_NAME", keepName.c_str(), 1);
	// The fixture's own set again, for its tear-down.
	ASSERT_EQ(ZTSimActivate(std::getenv("ZENTREL_SIM"), shmName_.c_str()), 0);
}

// Driver-buffer segments are named after the set, the node and a serial number: another user
// makes the next few before the victim sets its buffers up. The victim's frames go into a
// segment of its own, and none into the planted ones.
TEST_F(SimSegmentOwner, PlantedBufferSegmentsReceiveNoFrame)
{
	constexpr uint32_t kFrames = 2;
	constexpr uint64_t kSpacing = 102400; // 1000 x 100 bytes rounded up to the mapping unit
	const uint32_t next = ZTsim::active()->bufferSerial + 1;
	std::vector<std::string> planted;
	for (uint32_t g = next; g < next + 3; g++)
		planted.push_back(ZTsim::bufferSegmentName(shmName_, kNode, g));
	ASSERT_TRUE(asOtherUser([&] {
		for (const std::string &name : planted)
			if (!plantSegment(name, kFrames * kSpacing))
				return false;
		return true;
	}));

	const int fd = openNode(kNode, O_RDWR);
	ASSERT_GT(fd, 0);
	ASSERT_EQ(ZTSimSetFramePeriod(kNode, 0), 0);
	ASSERT_EQ(ZTSimUsePlainRegisters(kNode, 1), 0);
	tZTbufferSetup s{kFrames, 8, 1, 1000, 100, 0, 0, 7, 0};
	int rc = 0;
	const std::string err = stderrOf([&] { rc = request(fd, ZT_SET_DMA_FRAME_COUNT, &s); });
	ASSERT_EQ(rc, 0) << "the victim makes a segment of its own";
	for (const std::string &name : planted)
		EXPECT_NE(err.find("ztsim: segment " + name +
		                   " belongs to uid 54321 with mode 0666, not to this user (uid 0) "
		                   "with mode 0600; not attached\n"),
		          std::string::npos)
		    << err;
	void *map = ZTdevice().mmap(nullptr, kFrames * kSpacing, PROT_READ, MAP_SHARED, fd, 0);
	ASSERT_NE(map, MAP_FAILED);
	ASSERT_EQ(transition(fd, 4, 0), 0);
	ASSERT_EQ(ZTSimEmitFrames(kNode, kFrames), 0);
	EXPECT_EQ(dynamic(fd).counters[kZTicEOF], kFrames);
	for (uint32_t f = 0; f < kFrames; f++) {
		uint32_t id = 99;
		EXPECT_EQ(ZTSimCheckFrame(static_cast<uint8_t *>(map) + f * kSpacing, 100000, &id), 0);
		EXPECT_EQ(id, f);
	}
	ASSERT_EQ(transition(fd, 1, 0), 0);
	ZTdevice().munmap(map, kFrames * kSpacing);
	ZTdevice().close(fd);

	for (const std::string &name : planted) {
		const int p = shm_open(name.c_str(), O_RDONLY, 0);
		ASSERT_GE(p, 0) << "the victim leaves another user's segment alone";
		const auto *bytes = static_cast<const uint8_t *>(
		    mmap(nullptr, kFrames * kSpacing, PROT_READ, MAP_SHARED, p, 0));
		close(p);
		ASSERT_NE(bytes, MAP_FAILED);
		size_t nonZero = 0;
		for (uint64_t i = 0; i < kFrames * kSpacing; i++)
			nonZero += bytes[i] != 0;
		EXPECT_EQ(nonZero, 0u) << name << " received a frame";
		munmap(const_cast<uint8_t *>(bytes), kFrames * kSpacing);
		shm_unlink(name.c_str());
	}
}

// A board's flash and a camera's description are segments of their own, made at their first
// use: one another user made first is refused, and nothing of the set goes into it.
TEST_F(SimSegmentOwner, PlantedFlashAndDescriptionSegmentsAreRefused)
{
	const std::string flash = shmName_ + "-f4"; // the Orvik's board
	const std::string description = shmName_ + "-x3-0"; // the Hollis's first camera
	ASSERT_TRUE(asOtherUser([&] {
		return plantSegment(flash, 64u << 20) && plantSegment(description, 1u << 20);
	}));
	const uint8_t bytes[4] = {1, 2, 3, 4};
	uint8_t back[4] = {};
	int poke = 0, peek = 0, attach = 0;
	const int wiring[4] = {0, -1, -1, -1};
	const std::string err = stderrOf([&] {
		poke = ZTSimOrvikFlashPoke(kNode, 0, bytes, 4);
		peek = ZTSimOrvikFlashPeek(kNode, 0, back, 4);
		attach = ZTSimCXPAttachCamera(6, nullptr, wiring);
	});
	EXPECT_NE(poke, 0);
	EXPECT_NE(peek, 0);
	EXPECT_NE(attach, 0);
	for (const std::string &name : {flash, description}) {
		EXPECT_NE(err.find("ztsim: segment " + name +
		                   " belongs to uid 54321 with mode 0666, not to this user (uid 0) "
		                   "with mode 0600; not attached\n"),
		          std::string::npos)
		    << err;
		const int p = shm_open(name.c_str(), O_RDONLY, 0);
		ASSERT_GE(p, 0);
		const auto *b =
		    static_cast<const uint8_t *>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, p, 0));
		close(p);
		ASSERT_NE(b, MAP_FAILED);
		EXPECT_EQ(std::count(b, b + 4096, 0), 4096) << name << " received the set's bytes";
		munmap(const_cast<uint8_t *>(b), 4096);
		shm_unlink(name.c_str());
	}
}

} // namespace
