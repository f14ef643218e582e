// The calls through which the board library reaches a device node.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>

#include <cstddef>

// Every device access of the board library goes through these; the default is the real
// system calls, a simulated driver installs its own at start-up.
struct tZTdeviceSeam {
	int (*open)(const char *path, int flags);
	int (*close)(int fd);
	int (*ioctl)(int fd, unsigned long code, void *record);
	void *(*mmap)(void *addr, size_t length, int prot, int flags, int fd, off_t offset);
	int (*munmap)(void *addr, size_t length);
	int (*poll)(struct pollfd *fds, nfds_t count, int timeoutMs);
	// fcntl's open-file-description locks (F_OFD_SETLK, F_OFD_GETLK) on a device node; a seam
	// without it offers no locks.
	int (*lock)(int fd, int command, struct flock *range) = nullptr;
};

// The seam in force. Chosen once, on first use.
const tZTdeviceSeam &ZTdevice();

// The plain system calls.
const tZTdeviceSeam &ZTsystemDeviceSeam();

// Replaces the seam in force (nullptr restores the system calls); for the simulator and tests.
void ZTinstallDeviceSeam(const tZTdeviceSeam *seam);
