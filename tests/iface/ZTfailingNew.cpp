// The test-only allocation hook: a replacement of the global operator new that fails on demand.
#include "ZTfailingNew.h"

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

void *operator new(std::size_t size)
{
	if (tlCountdown >= 0 && tlCountdown-- == 0) {
		tlFailed = true;
		throw std::bad_alloc();
	}
	if (void *p = std::malloc(size ? size : 1))
		return p;
	throw std::bad_alloc();
}

void operator delete(void *p) noexcept
{
	std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
	std::free(p);
}
