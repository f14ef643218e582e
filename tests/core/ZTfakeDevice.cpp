// The fake driver: capability query, status, device flags, state transitions, store, flash and log.
#include "ZTfakeDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "board/core/ZTdeviceSeam.h"

namespace {

// Answers device calls from memory. Installing puts kFakeSeam into the device seam, so that open,
// close, ioctl, mapping and polling calls land here and work on the one tFakeDevice behind gFake.
// Tests set its fields to choose answers or errors, and read back what it recorded. The calls use
// gFake unchecked, so they may run only between install and uninstall.
tFakeDevice *gFake = nullptr;

int fakeOpen(const char *, int flags)
{
	if (gFake->openErrno) {
		errno = gFake->openErrno;
		return -1;
	}
	int fd = gFake->nextFd++;
	gFake->openFds.insert(fd);
	gFake->openFlags.push_back(flags);
	return fd;
}

int fakeClose(int fd)
{
	// A second close of one descriptor finds nothing to erase and fails.
	if (!gFake->openFds.erase(fd)) {
		errno = EBADF;
		return -1;
	}
	return 0;
}

int fail(int error)
{
	errno = error;
	return -1;
}

int fakeIoctl(int fd, unsigned long request, void *record)
{
	tFakeDevice &dev = *gFake;
	if (!dev.openFds.count(fd))
		return fail(EBADF);
	uint32_t code = uint32_t(request);
	// Recorded ahead of the failure lookup, so count() includes requests that failWith refuses.
	dev.requests.push_back(code);
	if (auto it = dev.failWith.find(code); it != dev.failWith.end())
		return fail(it->second);
	switch (code) {
	case ZT_VIDIOC_QUERYCAP: {
		auto *cap = static_cast<tZTcapability *>(record);
		// A name longer than the field is cut, and a shorter one leaves the field's remaining
		// bytes as the caller passed them.
		std::memcpy(cap->driver, dev.driverName.data(), std::min(dev.driverName.size(), sizeof cap->driver));
		cap->version = dev.version;
		return 0;
	}
	case ZT_GET_STATUS_STATIC:
		*static_cast<tZTstatusStatic *>(record) = dev.statusStatic;
		return 0;
	case ZT_GET_STATUS_DYNAMIC:
		*static_cast<tZTstatusDynamic *>(record) = dev.statusDynamic;
		return 0;
	case ZT_SET_DEVICE_FLAGS:
		dev.deviceFlagsSent.push_back(*static_cast<uint32_t *>(record));
		dev.statusDynamic.deviceFlags = dev.deviceFlagsSent.back();
		return 0;
	case ZT_STATE_TRANSITION: {
		auto request = *static_cast<tZTreqStateTransition *>(record);
		dev.transitions.push_back(request);
		// Each refusal also moves the sequence on, so a caller must read the status again before
		// retrying. With staleTransitions 2 and transitionSeq 5, two requests fail, then only one
		// carrying sequence 7 is taken, which leaves 8.
		if (dev.staleTransitions > 0) {
			--dev.staleTransitions;
			dev.statusDynamic.transitionSeq++;
			if (dev.stateWhenStale)
				dev.statusDynamic.stateWord = dev.stateWhenStale;
			return fail(EINVAL);
		}
		if (request.sequence != dev.statusDynamic.transitionSeq)
			return fail(EINVAL);
		dev.statusDynamic.stateWord = request.state;
		dev.statusDynamic.transitionSeq++;
		return 0;
	}
	case ZT_REGISTER_READ: {
		auto *read = static_cast<tZTreqRegRead *>(record);
		read->value = dev.registers[read->reg];
		return 0;
	}
	case ZT_REGISTER_WRITE: {
		auto write = *static_cast<tZTreqRegWrite *>(record);
		if (auto it = dev.failRegisterWrite.find(write.reg); it != dev.failRegisterWrite.end())
			return fail(it->second);
		dev.registerWrites.push_back(write);
		uint32_t &reg = dev.registers[write.reg];
		// Bits outside the mask keep their value: 0xF0 written with value 0x35 and mask 0x0F
		// becomes 0xF5.
		reg = (reg & ~write.mask) | (write.value & write.mask);
		return 0;
	}
	case ZT_CTAB_READ:
	case ZT_CTAB_WRITE: {
		auto *table = static_cast<tZTreqCTAB *>(record);
		auto *entries = reinterpret_cast<uint32_t *>(uintptr_t(table->entries));
		if (table->offset + table->count > 512)
			return fail(EINVAL);
		for (uint32_t i = 0; i < table->count; ++i) {
			if (code == ZT_CTAB_READ)
				entries[i] = dev.ctab[table->offset + i];
			else
				dev.ctab[table->offset + i] = entries[i];
		}
		return 0;
	}
	case ZT_DESC_SET: {
		auto *set = static_cast<tZTreqDescSet *>(record);
		const uint32_t slot = set->slot & ~0x40000000u;
		// A list must have exactly the block size and is copied; a null list empties the slot
		// whatever its size.
		if (set->list && set->size == kZTdescBlockSize) {
			const auto *bytes = reinterpret_cast<const uint8_t *>(uintptr_t(set->list));
			dev.descriptors[slot].assign(bytes, bytes + kZTdescBlockSize);
		} else if (!set->list) {
			dev.descriptors.erase(slot);
		} else {
			return fail(EINVAL);
		}
		// Counts stores and erasures, even of an empty slot, but no refused request.
		dev.statusDynamic.descCounter++;
		return 0;
	}
	case ZT_DESC_GET: {
		auto *get = static_cast<tZTreqDescGet *>(record);
		auto it = dev.descriptors.find(get->slot);
		if (it == dev.descriptors.end())
			return fail(EBUSY);
		// A buffer too small for the block is refused, not filled in part.
		if (get->size < it->second.size())
			return fail(EINVAL);
		std::memcpy(reinterpret_cast<void *>(uintptr_t(get->buffer)), it->second.data(), it->second.size());
		return 0;
	}
	case ZT_FLASH_WRITE: {
		auto *write = static_cast<tZTreqFlashWrite *>(record);
		const auto *bytes = reinterpret_cast<const uint8_t *>(uintptr_t(write->data));
		dev.flashWrites.emplace_back(bytes, bytes + write->count);
		return 0;
	}
	case ZT_DRIVER_LOG: {
		auto *log = static_cast<tZTreqDriverLog *>(record);
		dev.driverLog.emplace_back(reinterpret_cast<const char *>(uintptr_t(log->text)), log->length);
		return 0;
	}
	default:
		// Requests without a case succeed and leave the record untouched; a test finds them in
		// requests.
		return 0;
	}
}

void *fakeMmap(void *, size_t, int, int, int, off_t)
{
	errno = ENODEV;
	// The value of MAP_FAILED, since mmap does not report failure with null.
	return reinterpret_cast<void *>(-1);
}

int fakeMunmap(void *, size_t)
{
	return fail(EINVAL);
}

int fakePoll(struct pollfd *, nfds_t, int)
{
	return fail(ENODEV);
}

const tZTdeviceSeam kFakeSeam = {fakeOpen, fakeClose, fakeIoctl, fakeMmap, fakeMunmap, fakePoll};

} // namespace

int tFakeDevice::count(uint32_t code) const
{
	int n = 0;
	for (uint32_t r : requests)
		n += r == code;
	return n;
}

tFakeDevice &ZTinstallFakeDevice()
{
	// A repeated install starts afresh, and references from the earlier one dangle.
	delete gFake;
	gFake = new tFakeDevice;
	ZTinstallDeviceSeam(&kFakeSeam);
	return *gFake;
}

void ZTuninstallFakeDevice()
{
	// The seam goes first, so that no call can reach the deleted fake.
	ZTinstallDeviceSeam(nullptr);
	delete gFake;
	gFake = nullptr;
}
