// Segments of a set beyond its shared state, and this process's maps of them.
#include "sim/ZTsimLocal.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <set>

namespace ZTsim
{

namespace
{

const char *const kNotOpenable = "is another user's (this user may not open it)";

// Whether `fd` is a segment this user made as the simulator makes them; the reason when not.
bool ownSegment(int fd, std::string &why)
{
	struct stat st {
	};
	if (fstat(fd, &st) != 0) {
		why = "cannot be looked at";
		return false;
	}
	const unsigned mode = unsigned(st.st_mode & 07777);
	if (S_ISREG(st.st_mode) && st.st_uid == geteuid() && mode == 0600)
		return true;
	char text[160];
	std::snprintf(text, sizeof text,
	              "belongs to uid %u with mode %04o, not to this user (uid %u) with mode 0600",
	              unsigned(st.st_uid), mode, unsigned(geteuid()));
	why = text;
	return false;
}

std::mutex gRefusalsLock;

// One line per refused name and process: a refusal is looked at again on every visit.
void reportRefusal(const std::string &name, const std::string &why)
{
	static auto &reported = *new std::set<std::string>; // never destroyed, as a model
	std::lock_guard<std::mutex> g(gRefusalsLock);
	if (reported.size() < 64 && reported.insert(name).second)
		std::fprintf(stderr, "ztsim: segment %s %s; not attached\n", name.c_str(), why.c_str());
}

struct tSegmentMap {
	uint64_t token = 0;
	uint8_t *bytes = nullptr;
	uint64_t length = 0;
};
std::mutex gMapsLock;
// Never destroyed: a model maps segments for whatever thread asks, to the end of the process.
std::map<std::string, tSegmentMap> &segmentMaps()
{
	static auto *maps = new std::map<std::string, tSegmentMap>;
	return *maps;
}

uint8_t *mapSegment(const std::string &name, uint64_t length, bool create)
{
	// An older segment of the name is this user's to replace; another's stays and refuses.
	if (create && !removeOwnSegment(name))
		return nullptr;
	const int fd = create ? createOwnSegment(name, O_RDWR) : openOwnSegment(name, O_RDWR);
	if (fd < 0)
		return nullptr;
	struct stat st {
	};
	// A segment shorter than the state says is not the one it names.
	const bool sized = create ? ftruncate(fd, off_t(length)) == 0
	                          : fstat(fd, &st) == 0 && uint64_t(st.st_size) >= length;
	void *p = sized ? ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
	                : MAP_FAILED;
	::close(fd);
	if (p == MAP_FAILED && create)
		shm_unlink(name.c_str());
	return p == MAP_FAILED ? nullptr : static_cast<uint8_t *>(p);
}

} // namespace

int openOwnSegment(const std::string &name, int access, std::string *whyOut)
{
	const int fd = shm_open(name.c_str(), access | O_CLOEXEC, 0);
	if (fd < 0 && errno != EACCES)
		return -1;
	std::string why = kNotOpenable;
	if (fd >= 0 && ownSegment(fd, why))
		return fd;
	if (fd >= 0)
		::close(fd);
	if (whyOut)
		*whyOut = why;
	else
		reportRefusal(name, why);
	errno = EACCES;
	return -1;
}

int createOwnSegment(const std::string &name, int access)
{
	const int fd = shm_open(name.c_str(), access | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
	if (fd < 0)
		return -1;
	// The umask may have taken bits of 0600, and every later look asks for exactly 0600.
	if (fchmod(fd, 0600) != 0) {
		const int e = errno;
		::close(fd);
		shm_unlink(name.c_str());
		errno = e;
		return -1;
	}
	return fd;
}

int openOrCreateOwnSegment(const std::string &name, int access, std::string *why)
{
	// Open first: the segment is there on almost every visit.
	for (int round = 0; round < 4; round++) {
		int fd = openOwnSegment(name, access, why);
		if (fd >= 0 || errno != ENOENT)
			return fd;
		fd = createOwnSegment(name, access);
		if (fd >= 0 || errno != EEXIST)
			return fd;
		// Made between the two looks: open it again.
	}
	errno = EAGAIN;
	return -1;
}

bool removeOwnSegment(const std::string &name)
{
	const int fd = openOwnSegment(name, O_RDONLY);
	if (fd < 0) {
		if (errno == ENOENT)
			return true;
		// A refusal is already reported; any other failure to open reads as one.
		if (errno != EACCES)
			reportRefusal(name, kNotOpenable);
		return false;
	}
	::close(fd);
	return shm_unlink(name.c_str()) == 0 || errno == ENOENT;
}

std::string cameraXmlSegmentName(const std::string &shmName, uint32_t board, uint32_t slot)
{
	return shmName + "-x" + std::to_string(board) + "-" + std::to_string(slot);
}

uint64_t freshSegmentToken()
{
	static std::atomic<uint64_t> counter{0};
	timespec t{};
	clock_gettime(CLOCK_MONOTONIC, &t);
	return (uint64_t(getpid()) << 40) ^
	       (uint64_t(t.tv_sec) * 1000000000ull + uint64_t(t.tv_nsec)) ^ ++counter;
}

void lockSegmentsForFork()
{
	gMapsLock.lock();
	gRefusalsLock.lock();
}

void unlockSegmentsAfterFork()
{
	gRefusalsLock.unlock();
	gMapsLock.unlock();
}

uint8_t *segmentMap(const std::string &name, uint64_t token, uint64_t length, bool create)
{
	std::lock_guard<std::mutex> g(gMapsLock);
	tSegmentMap &m = segmentMaps()[name];
	if (!create && m.bytes && m.token == token && m.length == length)
		return m.bytes;
	if (m.bytes)
		::munmap(m.bytes, m.length);
	m = tSegmentMap{};
	uint8_t *bytes = mapSegment(name, length, create);
	if (bytes)
		m = tSegmentMap{token, bytes, length};
	return bytes;
}

} // namespace ZTsim
