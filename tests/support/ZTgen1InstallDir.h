// The first generation's sample files (configuration, firmware and camera files) written into a
// fresh folder, which ZENTREL_INSTALL_DIRS names first for as long as the object lives.
#pragma once

#include <string>

#include "support/TempDir.h"

class ZTgen1InstallDir
{
public:
	// `more`: the folders searched after the samples' own, ';'-separated.
	explicit ZTgen1InstallDir(const std::string &more);
	~ZTgen1InstallDir();
	ZTgen1InstallDir(const ZTgen1InstallDir &) = delete;
	ZTgen1InstallDir &operator=(const ZTgen1InstallDir &) = delete;

	const std::string &path() const { return dir_.path(); }
	std::string file(const std::string &name) const { return dir_.file(name); }

private:
	TempDir dir_;
	std::string oldDirs_;
	bool hadDirs_ = false;
};
