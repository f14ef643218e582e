// The test dump of drawn frames: raw bytes, converted picture and one log line per frame.
#include "PTdump.h"

#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>

namespace PT
{
namespace
{

bool writeFile(const std::string &path, const void *header, size_t headerBytes, const void *data,
               uint64_t bytes)
{
	FILE *f = std::fopen(path.c_str(), "wb");
	if (!f)
		return false;
	bool ok = std::fwrite(header, 1, headerBytes, f) == headerBytes &&
	          std::fwrite(data, 1, bytes, f) == bytes;
	// The file is closed first, even after a failed write. Buffered bytes may only reach the disk
	// here, so a failing close also counts as failure.
	return std::fclose(f) == 0 && ok;
}

} // namespace

bool dumpFrame(const std::string &folder, const DumpedFrame &d)
{
	// An existing folder is fine. Only the last part of the path is created, so its parents must
	// exist.
	if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
		return false;
	const std::string stem =
	    folder + "/window" + std::to_string(d.window) + "-frame" + std::to_string(d.frame);
	char header[64];
	// The PPM header for 640 by 480 is "P6", "640 480" and "255" on three lines. Two 20-digit
	// sizes still fit the 64 bytes.
	int headerBytes = std::snprintf(header, sizeof header, "P6\n%" PRIu64 " %" PRIu64 "\n255\n",
	                                d.width, d.height);
	if (!writeFile(stem + ".raw", "", 0, d.raw, d.rawBytes) ||
	    !writeFile(stem + ".ppm", header, size_t(headerBytes), d.rgb, d.width * d.height * 3))
		return false;

	// Append mode keeps the lines of earlier frames.
	FILE *log = std::fopen((folder + "/pictora.log").c_str(), "a");
	if (!log)
		return false;
	std::fprintf(log,
	             "window=%" PRIu64 " frame=%" PRIu64 " buffer=%p width=%" PRIu64
	             " height=%" PRIu64 " format=%d setup=%d running=%d\n",
	             d.window, d.frame, d.buffer, d.width, d.height, int(d.format), d.setup,
	             d.running);
	return std::fclose(log) == 0;
}

} // namespace PT
