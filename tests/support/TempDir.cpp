// A fresh directory for one test, removed with everything in it afterwards.
#include "support/TempDir.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

TempDir::TempDir()
{
	std::string pattern = std::filesystem::temp_directory_path().string() + "/zttest.XXXXXX";
	// mkdtemp writes the final name over the X's, so it needs a writable, terminated copy.
	std::vector<char> name(pattern.begin(), pattern.end());
	name.push_back('\0');
	if (!mkdtemp(name.data()))
		throw std::runtime_error("cannot make a test directory from " + pattern);
	m_path = name.data();
}

TempDir::~TempDir()
{
	std::error_code ignored;
	// The error_code form does not throw on a failed removal, which would end the program from a
	// destructor.
	std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::file(const std::string &name) const { return m_path + "/" + name; }
