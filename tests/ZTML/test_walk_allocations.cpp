// A walk over a loaded camera file allocates nothing per step (each step used to build new
// properties and error records on the heap, about 95 allocations per element).
#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "bench/support/ZTcamFileText.h"
#include "bench/support/ZTcamWalk.h"

namespace
{

std::atomic<bool> gCounting{false};
std::atomic<size_t> gAllocations{0};

} // namespace

// Out of line, for a debugger's breakpoint on a counted allocation.
__attribute__((noinline)) void ZTcounted()
{
	gAllocations++;
}

// Counts this program's heap allocations while a test asks for it.
void *operator new(size_t size)
{
	if (gCounting)
		ZTcounted();
	if (void *p = std::malloc(size ? size : 1))
		return p;
	throw std::bad_alloc();
}

// Not inlined: a caller then pairs operator new with operator delete, not with free.
__attribute__((noinline)) void operator delete(void *p) noexcept
{
	std::free(p);
}

__attribute__((noinline)) void operator delete(void *p, size_t) noexcept
{
	std::free(p);
}

namespace
{

TEST(CamFileWalk, AllocatesNothingPerStep)
{
	const std::string text = ZTcamFileText(300);
	ZTML::CamFile file(text.c_str(), ZTML::CamFile::XmlDataBuffer);
	ASSERT_EQ(file.error(), ZTML::Error::NoError);
	ZTML::CamProperty root = file.root();
	const size_t elements = ZTcamWalk(root);
	ASSERT_GT(elements, 300u * 6);
	// Beside the walk: children of one name (most elements have none, so every end iterator
	// carries the missing-child error) and the const iterators.
	auto byName = [](ZTML::CamProperty &p) {
		size_t found = 0;
		for (auto it = p.begin("Feature"); it != p.end("Feature"); ++it)
			found++;
		for (auto it = p.cbegin(); it != p.cend(); ++it)
			found += it->get()[0] == '\x01';
		return found;
	};
	ZTML::CamProperty camera = root.child("Camera", 0);
	ZTML::CamProperty sub = camera.child("Category", 0).child("Category", 0);
	ASSERT_EQ(byName(sub), 16u);
	ASSERT_EQ(byName(camera), 0u); // the one shared missing-child error is made here
	gAllocations = 0;
	gCounting = true;
	const size_t again = ZTcamWalk(root);
	const size_t features = byName(sub) + byName(camera);
	gCounting = false;
	EXPECT_EQ(again, elements);
	EXPECT_EQ(features, 16u);
	EXPECT_EQ(gAllocations.load(), 0u) << "over " << elements << " elements";
}

} // namespace
