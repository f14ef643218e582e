// Helpers for tests of the log pipe: a FIFO held open as a bare server, writes, fills.
#pragma once

#include "logio/ZTLogIOSyncClass.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

// A FIFO at dir's pipe name with a plain read end open on it, as a server would hold it.
class BareServer
{
public:
	explicit BareServer(const std::string &dir) : m_path(dir + ZTLogIOSyncClass::PipeName)
	{
		if (mkfifo(m_path.c_str(), 0600) == 0)
			m_fd = open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	}
	~BareServer()
	{
		if (m_fd >= 0)
			close(m_fd);
	}
	bool good() const { return m_fd >= 0; }
	int fd() const { return m_fd; }
	const std::string &path() const { return m_path; }

	// Everything waiting in the pipe.
	std::vector<uint8_t> drain()
	{
		std::vector<uint8_t> all;
		uint8_t buf[4096];
		ssize_t n;
		while ((n = read(m_fd, buf, sizeof buf)) > 0)
			all.insert(all.end(), buf, buf + n);
		return all;
	}

private:
	std::string m_path;
	int m_fd = -1;
};

// Writes bytes to the FIFO at path in one write; true when all went in.
inline bool writeToPipe(const std::string &path, const std::vector<uint8_t> &bytes)
{
	int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return false;
	bool ok = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
	close(fd);
	return ok;
}

// Fills the pipe until it takes no more; returns the writer, which keeps it full.
inline int fillPipe(const std::string &path)
{
	int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return -1;
	std::vector<uint8_t> block(4096, 'z');
	while (write(fd, block.data(), block.size()) > 0) {
	}
	while (write(fd, block.data(), 1) > 0) {
	}
	return fd;
}
