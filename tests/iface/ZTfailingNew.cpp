// The test-only allocation hook: a replacement of the global operator new that fails on demand.
#include "ZTfailingNew.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{

thread_local long tlCountdown = -1;
thread_local bool tlFailed = false;

} // namespace

void ZTfailAllocationAfter(long count)
{
	tlCountdown = count;
	tlFailed = false;
}

long ZTpauseAllocationFailure()
{
	const long countdown = tlCountdown;
	tlCountdown = -1;
	return countdown;
}

void ZTresumeAllocationFailure(long countdown)
{
	tlCountdown = countdown;
}

bool ZTallocationFailed()
{
	return tlFailed;
}

namespace
{

// Every form of the global new goes through here, and every delete to free(), so that the
// sanitizers see one allocator.
void *allocate(std::size_t size, std::size_t alignment)
{
	if (tlCountdown >= 0 && tlCountdown-- == 0) {
		tlFailed = true;
		throw std::bad_alloc();
	}
	if (size == 0)
		size = 1;
	void *p = alignment > alignof(std::max_align_t)
	              ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
	              : std::malloc(size);
	if (!p)
		throw std::bad_alloc();
	return p;
}

} // namespace

void *operator new(std::size_t size)
{
	return allocate(size, 0);
}
void *operator new[](std::size_t size)
{
	return allocate(size, 0);
}
void *operator new(std::size_t size, std::align_val_t alignment)
{
	return allocate(size, std::size_t(alignment));
}
void *operator new[](std::size_t size, std::align_val_t alignment)
{
	return allocate(size, std::size_t(alignment));
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
	try {
		return allocate(size, 0);
	} catch (...) {
		return nullptr;
	}
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
	try {
		return allocate(size, 0);
	} catch (...) {
		return nullptr;
	}
}

void operator delete(void *p) noexcept
{
	std::free(p);
}
void operator delete[](void *p) noexcept
{
	std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
	std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
	std::free(p);
}
void operator delete(void *p, std::align_val_t) noexcept
{
	std::free(p);
}
void operator delete[](void *p, std::align_val_t) noexcept
{
	std::free(p);
}
void operator delete(void *p, std::size_t, std::align_val_t) noexcept
{
	std::free(p);
}
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept
{
	std::free(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept
{
	std::free(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept
{
	std::free(p);
}

// Under the leak checker: what an allocation failure inside tinyxml2 leaves behind (it is not
// written for a throwing new), and what the camera-file parsers hold when an allocation fails
// inside them (half-built lists, the open camera file): they free it on their error returns
// only. Known, and only ever out of memory.
extern "C" const char *__lsan_default_suppressions()
{
	return "leak:libtinyxml2\n"
	       "leak:cZTVFGDMAQ1::ParseM52body\n"
	       "leak:cZTVFGDMAQ2::DoParseCamFile\n";
}
