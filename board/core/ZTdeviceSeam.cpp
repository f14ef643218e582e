// The device seam: system calls by default, replaceable by a simulated driver.
#include "board/core/ZTdeviceSeam.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

// The simulated driver's seam when env ZENTREL_SIM names a board set (sim/ZTsimSeam.cpp).
const tZTdeviceSeam *ZTsimSeamFromEnvironment();

namespace {

int sysOpen(const char *path, int flags)
{
	return ::open(path, flags | O_CLOEXEC);
}

int sysIoctl(int fd, unsigned long code, void *record)
{
	return ::ioctl(fd, code, record);
}

int sysLock(int fd, int command, struct flock *range)
{
	return ::fcntl(fd, command, range);
}

const tZTdeviceSeam systemSeam = {
	sysOpen, ::close, sysIoctl, ::mmap, ::munmap, ::poll, sysLock,
};

std::atomic<const tZTdeviceSeam *> installed{nullptr};
// Set once the first use has made its choice: later uses only read the seam in force.
std::atomic<bool> chosen{false};

void choose()
{
	static std::once_flag once;
	std::call_once(once, [] {
		if (!installed.load(std::memory_order_acquire))
			if (const tZTdeviceSeam *sim = ZTsimSeamFromEnvironment())
				installed.store(sim, std::memory_order_release);
		chosen.store(true, std::memory_order_release);
	});
}

} // namespace

const tZTdeviceSeam &ZTsystemDeviceSeam()
{
	return systemSeam;
}

const tZTdeviceSeam &ZTdevice()
{
	if (!chosen.load(std::memory_order_acquire)) [[unlikely]]
		choose();
	const tZTdeviceSeam *seam = installed.load(std::memory_order_acquire);
	return seam ? *seam : systemSeam;
}

void ZTinstallDeviceSeam(const tZTdeviceSeam *seam)
{
	installed.store(seam, std::memory_order_release);
}
