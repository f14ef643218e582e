// Where a board's node tree comes from.
#include "ZTGTLTreeSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "ZTGTLUtil.h"

namespace ztgtl
{

namespace
{

// Tree files are read whole into memory: a bound keeps a wrong path (a device, a huge file)
// from taking it.
constexpr off_t kMaxTreeFile = 16 << 20;

bool readFile(const char *path, std::string &text, std::string &why)
{
	const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
	struct stat st {
	};
	if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxTreeFile) {
		why = std::string("cannot read the tree file ") + path +
		      " (not a regular file of at most 16 MiB)";
		if (fd >= 0)
			close(fd);
		return false;
	}
	text.assign(size_t(st.st_size), '\0');
	size_t done = 0;
	while (done < text.size()) {
		const ssize_t n = read(fd, text.data() + done, text.size() - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		done += size_t(n);
	}
	close(fd);
	if (done != text.size()) {
		why = std::string("cannot read the tree file ") + path;
		return false;
	}
	return true;
}

} // namespace

bool treeFileNamed()
{
	const char *path = std::getenv(ZTGTL_TREE_FILE_ENV);
	return path && *path;
}

bool readTreeSource(bool coaXPress, std::string &text, std::string &why)
{
	if (const char *path = std::getenv(ZTGTL_TREE_FILE_ENV); path && *path)
		return readFile(path, text, why);
	why = coaXPress ? "no tree file named, and the camera's own XML cannot be read"
	                : "no tree file named (" ZTGTL_TREE_FILE_ENV ")";
	return false;
}

} // namespace ztgtl
