// ztm52: writes the first-generation sample files (camera, configuration and firmware files)
// into a directory.
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/ztm52/ZTgen1Samples.h"

namespace
{

bool write(const std::string &path, const void *data, size_t size)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(static_cast<const char *>(data), std::streamsize(size));
	if (!out) {
		std::fprintf(stderr, "ztm52: cannot write %s\n", path.c_str());
		return false;
	}
	return true;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc != 2) {
		std::fprintf(stderr, "usage: ztm52 <directory>\n");
		return 2;
	}
	const std::string dir = argv[1];
	bool ok = true;
	for (const ZTgen1Samples::tCamera &camera : ZTgen1Samples::cameras()) {
		const std::vector<uint8_t> bytes = ZTgen1Samples::cameraFile(camera).Build();
		ok = write(dir + "/" + camera.file, bytes.data(), bytes.size()) && ok;
	}
	for (const auto &files : {ZTgen1Samples::configFiles(), ZTgen1Samples::firmwareFiles()})
		for (const auto &[name, text] : files)
			ok = write(dir + "/" + name, text.data(), text.size()) && ok;
	return ok ? 0 : 1;
}
