// A file whose size looks 0 but which reads on past a given length, as a file does that grows
// while it is read: the environment file of a process started to hold it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

class ZTgrowingFile
{
public:
	// At least `bytes` to read; at most 1.5 MiB (the kernel bounds what a process is given).
	explicit ZTgrowingFile(uint64_t bytes);
	~ZTgrowingFile();
	ZTgrowingFile(const ZTgrowingFile &) = delete;
	ZTgrowingFile &operator=(const ZTgrowingFile &) = delete;

	// False when the process could not be started; the test then has no such file.
	bool ready() const { return pid_ > 0; }
	const std::string &path() const { return path_; }

private:
	pid_t pid_ = -1;
	std::string path_;
};
