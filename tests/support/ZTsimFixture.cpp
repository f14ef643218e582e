// Test fixture for simulated board sets.
#include "support/ZTsimFixture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

std::string ZTsimUniqueName(const char *tag)
{
	static std::atomic<unsigned> counter{0};
	std::string name = "/ztsim-" + std::string(tag) + "-" + std::to_string(getpid()) + "-" +
	                   std::to_string(counter++);
	// A set under this name is left by a dead test process whose process id was ours.
	shm_unlink(name.c_str());
	return name;
}

std::vector<tZTsimRequestEntry> ZTsimRequestsOf(uint32_t code)
{
	std::vector<tZTsimRequestEntry> out;
	tZTsimRequestEntry entry;
	for (int i = 0; i < ZTSimRequestLogCount(); ++i)
		if (ZTSimRequestLogEntry(unsigned(i), &entry) == 0 && entry.code == code)
			out.push_back(entry);
	return out;
}

void cZTsimTest::SetUp()
{
	shmName_ = ZTsimUniqueName("t");
	std::string set = boardSet();
	// Tests attach the cameras they need: the default set comes without its cameras here.
	if (set == "default")
		set = "default-nocamera";
	std::string spec = set;
	// A built-in set goes by its name; a text becomes a board-set file.
	if (set.find(' ') != std::string::npos) {
		setFile_ = "/tmp" + shmName_ + ".set";
		std::ofstream(setFile_) << set;
		spec = setFile_;
	}
	// Child processes started by a test find the same set through the environment.
	const char *spec0 = std::getenv("ZENTREL_SIM"), *name0 = std::getenv("ZENTREL_SIM_NAME");
	hadSpec_ = spec0 != nullptr;
	hadName_ = name0 != nullptr;
	oldSpec_ = spec0 ? spec0 : "";
	oldName_ = name0 ? name0 : "";
	setenv("ZENTREL_SIM", spec.c_str(), 1);
	setenv("ZENTREL_SIM_NAME", shmName_.c_str(), 1);
	ASSERT_EQ(ZTSimActivate(spec.c_str(), shmName_.c_str()), 0);
	ASSERT_EQ(ZTSimReset(), 0);
}

void cZTsimTest::TearDown()
{
	EXPECT_EQ(ZTSimOpenDescriptorCount(), 0) << "a simulated descriptor was left open";
	ZTSimDeactivate();
	ZTSimDestroy(shmName_.c_str());
	if (!setFile_.empty())
		std::remove(setFile_.c_str());
	auto restore = [](const char *key, bool had, const std::string &value) {
		if (had)
			setenv(key, value.c_str(), 1);
		else
			unsetenv(key);
	};
	restore("ZENTREL_SIM", hadSpec_, oldSpec_);
	restore("ZENTREL_SIM_NAME", hadName_, oldName_);
}

int cZTsimTest::openNode(unsigned node, int flags)
{
	return ZTdevice().open(("/dev/video" + std::to_string(node)).c_str(), flags);
}

int cZTsimTest::request(int fd, uint32_t code, void *record)
{
	errno = 0;
	return ZTdevice().ioctl(fd, code, record) == 0 ? 0 : errno;
}

tZTstatusDynamic cZTsimTest::dynamic(int fd)
{
	tZTstatusDynamic d{};
	EXPECT_EQ(request(fd, ZT_GET_STATUS_DYNAMIC, &d), 0);
	return d;
}

int cZTsimTest::transition(int fd, uint32_t state, uint32_t argument)
{
	tZTreqStateTransition t{dynamic(fd).transitionSeq, state, argument};
	return request(fd, ZT_STATE_TRANSITION, &t);
}
