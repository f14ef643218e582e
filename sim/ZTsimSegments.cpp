// Segments of a set beyond its shared state, and this process's maps of them.
#include "sim/ZTsimLocal.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace ZTsim
{

namespace
{

struct tSegmentMap {
	uint64_t token = 0;
	uint8_t *bytes = nullptr;
	uint64_t length = 0;
};
std::mutex gMapsLock;
std::map<std::string, tSegmentMap> gMaps;

uint8_t *mapSegment(const std::string &name, uint64_t length, bool create)
{
	if (create)
		shm_unlink(name.c_str());
	const int fd =
	    shm_open(name.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT | O_EXCL : 0), 0600);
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

uint8_t *segmentMap(const std::string &name, uint64_t token, uint64_t length, bool create)
{
	std::lock_guard<std::mutex> g(gMapsLock);
	tSegmentMap &m = gMaps[name];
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
