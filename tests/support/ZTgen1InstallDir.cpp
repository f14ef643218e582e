/*
 * Writes the sample files into a temporary folder and puts that folder first in
 * ZENTREL_INSTALL_DIRS, then restores the variable on destruction, before dir_ removes the folder.
 */
#include "support/ZTgen1InstallDir.h"

#include <cstdlib>
#include <fstream>
#include <vector>

#include "tools/ztm52/ZTgen1Samples.h"

ZTgen1InstallDir::ZTgen1InstallDir(const std::string &more)
{
	for (const auto &[name, text] : ZTgen1Samples::configFiles())
		std::ofstream(dir_.file(name)) << text;
	for (const auto &[name, text] : ZTgen1Samples::firmwareFiles())
		std::ofstream(dir_.file(name)) << text;
	for (const ZTgen1Samples::tCamera &c : ZTgen1Samples::cameras()) {
		const std::vector<uint8_t> bytes = ZTgen1Samples::cameraFile(c).Build();
		std::ofstream(dir_.file(c.file), std::ios::binary)
		    .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
	}
	const char *old = std::getenv("ZENTREL_INSTALL_DIRS");
	// Kept apart from the text, because a variable set to nothing must come back empty and an
	// unset one must be unset again.
	hadDirs_ = old != nullptr;
	oldDirs_ = old ? old : "";
	setenv("ZENTREL_INSTALL_DIRS", (dir_.path() + ";" + more).c_str(), 1);
}

ZTgen1InstallDir::~ZTgen1InstallDir()
{
	if (hadDirs_)
		setenv("ZENTREL_INSTALL_DIRS", oldDirs_.c_str(), 1);
	else
		unsetenv("ZENTREL_INSTALL_DIRS");
}
