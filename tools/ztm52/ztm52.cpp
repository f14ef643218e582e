// ztm52: writes the first-generation sample files (camera, configuration and firmware files)
// into a directory.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/ztm52/ZTgen1Samples.h"

namespace
{

// Turns the tables of ZTgen1Samples into files in one existing directory. main checks its
// argument, builds each camera file in memory, then passes those bytes and the ready-made
// configuration and firmware texts to one binary writer. Existing files of the same names are
// replaced.
bool write(const std::string &path, const void *data, size_t size)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(static_cast<const char *>(data), std::streamsize(size));
	// A failed open leaves the stream failed too, so this one test covers both steps.
	if (!out) {
		std::fprintf(stderr, "ztm52: cannot write %s\n", path.c_str());
		return false;
	}
	return true;
}

} // namespace

int main(int argc, char **argv)
{
	constexpr char kUsage[] = "usage: ztm52 DIRECTORY\n"
	                          "       ztm52 --help\n"
	                          "Writes the first-generation sample files (camera, board configuration and\n"
	                          "firmware files) into DIRECTORY, which must exist.\n";
	if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
		std::fputs(kUsage, stdout);
		return 0;
	}
	// A directory whose name begins with '-' has to be given as ./-name.
	if (argc != 2 || argv[1][0] == '-') {
		if (argc == 1)
			std::fprintf(stderr, "ztm52: no directory given\n");
		else if (argc > 2)
			std::fprintf(stderr, "ztm52: one directory, not %d arguments\n", argc - 1);
		else
			std::fprintf(stderr, "ztm52: unknown option '%s'\n", argv[1]);
		std::fputs(kUsage, stderr);
		return 2;
	}
	const std::string dir = argv[1];
	struct stat st;
	if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
		std::fprintf(stderr, "ztm52: %s is not a directory\n", dir.c_str());
		return 1;
	}
	bool ok = true;
	for (const ZTgen1Samples::tCamera &camera : ZTgen1Samples::cameras()) {
		const std::vector<uint8_t> bytes = ZTgen1Samples::cameraFile(camera).Build();
		// write() stands before && ok, so one failure does not stop the remaining files from being
		// written.
		ok = write(dir + "/" + camera.file, bytes.data(), bytes.size()) && ok;
	}
	for (const auto &files : {ZTgen1Samples::configFiles(), ZTgen1Samples::firmwareFiles()})
		for (const auto &[name, text] : files)
			ok = write(dir + "/" + name, text.data(), text.size()) && ok;
	return ok ? 0 : 1;
}
