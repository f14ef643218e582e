// The views' own mapping of the board's buffers, and the zero pages that replace it.
#include "module/utils/viewRange.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace ZTpy
{

namespace
{

size_t pageSize()
{
	static const size_t size = size_t(sysconf(_SC_PAGESIZE));
	return size;
}

void *zeroPages(void *at, size_t length, int fixed)
{
	return mmap(at, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | fixed, -1, 0);
}

} // namespace

std::shared_ptr<ZTviewRange> ZTviewRange::over(uint8_t *first, size_t bytes)
{
	const uintptr_t page = pageSize();
	auto *start = reinterpret_cast<uint8_t *>(reinterpret_cast<uintptr_t>(first) & ~(page - 1));
	const size_t length = (size_t(first - start) + bytes + page - 1) & ~(page - 1);
	// A second mapping of shared pages: old size 0 maps the same pages anew.
	void *alias = length ? mremap(start, 0, length, MREMAP_MAYMOVE) : MAP_FAILED;
	if (alias == MAP_FAILED)
		return std::shared_ptr<ZTviewRange>(new ZTviewRange(start, start, length, false));
	return std::shared_ptr<ZTviewRange>(
	    new ZTviewRange(start, static_cast<uint8_t *>(alias), length, true));
}

void ZTviewRange::retire()
{
	if (mRetired || mLength == 0)
		return;
	mRetired = true;
	if (mOwned) {
		// Replaces our own mapping in one call; it cannot fail short of memory, and then the
		// alias stays (its pages stay readable).
		zeroPages(mBase, mLength, MAP_FIXED);
		return;
	}
	// Only where the range is free now: what another part of the process mapped stays its own.
	void *p = zeroPages(mBase, mLength, MAP_FIXED_NOREPLACE);
	if (p == MAP_FAILED)
		return;
	if (p != mBase) { // a kernel that does not know the flag took it as a hint
		munmap(p, mLength);
		return;
	}
	mOwned = true;
}

ZTviewRange::~ZTviewRange()
{
	if (mOwned && mLength)
		munmap(mBase, mLength);
}

} // namespace ZTpy
