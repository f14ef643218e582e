// The device seam: system calls by default, replaceable by a simulated driver.
#include "board/ZTdeviceSeam.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>

namespace {

// A fixed-signature wrapper, since ::open is variadic and cannot fill the seam's pointer.
// O_CLOEXEC keeps the descriptor from programs started by exec.
int sysOpen(const char *path, int flags)
{
	return ::open(path, flags | O_CLOEXEC);
}

int sysIoctl(int fd, unsigned long code, void *record)
{
	return ::ioctl(fd, code, record);
}

const tZTdeviceSeam systemSeam = {
	sysOpen, ::close, sysIoctl, ::mmap, ::munmap, ::poll,
};

std::atomic<const tZTdeviceSeam *> installed{nullptr};

} // namespace

const tZTdeviceSeam &ZTsystemDeviceSeam()
{
	return systemSeam;
}

const tZTdeviceSeam &ZTdevice()
{
	const tZTdeviceSeam *seam = installed.load(std::memory_order_acquire);
	return seam ? *seam : systemSeam;
}

// Keeps the pointer, not a copy: the record must outlive its use. Null brings the system calls
// back.
void ZTinstallDeviceSeam(const tZTdeviceSeam *seam)
{
	installed.store(seam, std::memory_order_release);
}
