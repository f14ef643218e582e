// The one reader of every file read by name.
#include "base/ZTboundedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{

// Least growth of the buffer in readAll, used only once a file has proved longer than it was when
// opened.
constexpr size_t kFirstGrowth = 64 * 1024;

} // namespace

std::string tZTfileOutcome::reason() const
{
	switch (status) {
	case tZTfileStatus::kRead:
		return {};
	case tZTfileStatus::kNotRegular:
		return "not a regular file";
	case tZTfileStatus::kTooLarge:
		return "larger than " + std::to_string(bound) + " bytes";
	case tZTfileStatus::kNoLook:
	case tZTfileStatus::kNoOpen:
	case tZTfileStatus::kNoRead:
		break;
	}
	return std::strerror(error);
}

bool tZTfileOutcome::unreadable() const
{
	return status == tZTfileStatus::kNoLook || status == tZTfileStatus::kNoOpen ||
	       status == tZTfileStatus::kNoRead;
}

cZTboundedFile::cZTboundedFile(const char *path, uint64_t bound)
{
	mOutcome.bound = bound;
	// Applied to the name and again to the open descriptor. The type is tested first, because
	// st_size is a file length only for a regular file.
	auto refused = [&](const struct stat &st) {
		if (!S_ISREG(st.st_mode)) {
			mOutcome.status = tZTfileStatus::kNotRegular;
			return true;
		}
		if (st.st_size < 0 || uint64_t(st.st_size) > bound) {
			mOutcome.status = tZTfileStatus::kTooLarge;
			mOutcome.seen = uint64_t(st.st_size);
			return true;
		}
		return false;
	};
	struct stat st {
	};
	if (!path || ::stat(path, &st) != 0) {
		mOutcome.status = tZTfileStatus::kNoLook;
		// A null path never reaches stat, so errno would be stale there.
		mOutcome.error = path ? errno : EINVAL;
		return;
	}
	if (refused(st))
		return;
	const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	if (fd < 0) {
		mOutcome.status = tZTfileStatus::kNoOpen;
		mOutcome.error = errno;
		return;
	}
	if (::fstat(fd, &st) != 0) {
		mOutcome.status = tZTfileStatus::kNoLook;
		mOutcome.error = errno;
		::close(fd);
		return;
	}
	if (refused(st)) {
		::close(fd);
		return;
	}
	// Set only after both checks pass, so -1 marks every refusal for read, readAll and the
	// destructor.
	mFd = fd;
	mSize = uint64_t(st.st_size);
}

cZTboundedFile::~cZTboundedFile()
{
	if (mFd >= 0)
		::close(mFd);
}

ptrdiff_t cZTboundedFile::read(void *into, size_t capacity)
{
	if (mFd < 0)
		return -1;
	size_t have = 0;
	// One system read may return fewer bytes than asked, so the loop goes on until the buffer is
	// full or the file ends. An interrupted read is simply repeated.
	while (have < capacity) {
		const ssize_t n = ::read(mFd, static_cast<char *>(into) + have, capacity - have);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0) {
			mOutcome.status = tZTfileStatus::kNoRead;
			mOutcome.error = errno;
			return -1;
		}
		if (n == 0)
			break;
		have += size_t(n);
	}
	return ptrdiff_t(have);
}

bool cZTboundedFile::readAll(std::string &text)
{
	text.clear();
	if (mFd < 0)
		return false;
	const uint64_t limit = mOutcome.bound + 1;
	// Room for what was looked at and one byte more, which tells a file that grew.
	text.resize(size_t(std::min(mSize + 1, limit)));
	size_t have = 0;
	for (;;) {
		const ptrdiff_t n = read(text.data() + have, text.size() - have);
		if (n < 0) {
			text.clear();
			return false;
		}
		have += size_t(n);
		// read stops short only at the end of the file, so an unfilled buffer means everything is
		// in.
		if (have < text.size())
			break;
		if (have >= limit) {
			mOutcome.status = tZTfileStatus::kTooLarge;
			mOutcome.seen = have;
			text.clear();
			return false;
		}
		// At least doubles, capped at the limit. With a bound of 100 and 10 bytes seen at opening,
		// the buffer starts at 11; if those fill, it becomes 101, and filling that too refuses the
		// file.
		text.resize(size_t(std::min<uint64_t>(limit, have + std::max(have, kFirstGrowth))));
	}
	text.resize(have);
	return true;
}

int cZTboundedFile::release()
{
	const int fd = mFd;
	// Ownership passes to the caller: the destructor then closes nothing, and later reads return
	// -1 with the outcome unchanged.
	mFd = -1;
	return fd;
}

tZTfileOutcome ZTreadBoundedFile(const char *path, uint64_t bound, std::string &text)
{
	text.clear();
	cZTboundedFile file(path, bound);
	if (file)
		file.readAll(text);
	return file.outcome();
}
