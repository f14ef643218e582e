// The simulated descriptor store: whole blocks, size rules, the counter and the slot-6 claim.
#include "board/core/ZTdriverRequests.h"
#include "support/ZTsimFixture.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace
{

// Drives the simulated device with set and get requests for descriptor blocks and checks both the
// bytes and the error numbers that come back. The tests share helpers that build the request
// structures and pass on the request's result, 0 for success or an errno value. State lives in the
// node's store and not in the fixture, so the order of stores and fetches within a test matters.
// The counter is read afresh at each call, which lets a test compare it before and after a store.
class SimStore : public cZTsimTest
{
protected:
	int32_t counter(int fd) { return dynamic(fd).descCounter; }
	int store(int fd, uint32_t slot, const void *block, uint32_t argument = 0,
	          uint32_t size = kZTdescBlockSize)
	{
		// A null block forces the size to 0, so store(fd, slot, nullptr) is the request that
		// empties a slot, whatever size was passed.
		tZTreqDescSet s{slot, argument, uint64_t(uintptr_t(block)), block ? size : 0, 0};
		return request(fd, ZT_DESC_SET, &s);
	}
	int fetch(int fd, uint32_t slot, void *block, uint32_t size = kZTdescBlockSize)
	{
		tZTreqDescGet g{slot, 0, uint64_t(uintptr_t(block)), size, 0};
		return request(fd, ZT_DESC_GET, &g);
	}
	static std::vector<uint8_t> pattern(uint8_t seed)
	{
		std::vector<uint8_t> b(kZTdescBlockSize);
		// i * 7 alone repeats every 256 bytes; the i >> 8 term breaks that. With seed 1, index 0
		// gives 1 and index 256 gives 2, so chunks put in the wrong place show up.
		for (size_t i = 0; i < b.size(); i++)
			b[i] = uint8_t(seed + i * 7 + (i >> 8));
		return b;
	}
};

TEST_F(SimStore, BlocksAreKeptWholeAndEmptySlotsAnswerEBUSY)
{
	int fd = openNode(0, O_RDWR);
	std::vector<uint8_t> in = pattern(1), out(kZTdescBlockSize);
	EXPECT_EQ(fetch(fd, 3, out.data()), EBUSY);
	ASSERT_EQ(store(fd, 3, in.data()), 0);
	ASSERT_EQ(fetch(fd, 3, out.data()), 0);
	EXPECT_EQ(in, out);
	// Writing no list empties the slot again.
	ASSERT_EQ(store(fd, 3, nullptr), 0);
	EXPECT_EQ(fetch(fd, 3, out.data()), EBUSY);
	ZTdevice().close(fd);
}

TEST_F(SimStore, SizeSlotAndPointerRules)
{
	int fd = openNode(0, O_RDWR);
	std::vector<uint8_t> in = pattern(2), out(kZTdescBlockSize);
	EXPECT_EQ(store(fd, 0, in.data(), 0, kZTdescBlockSize - 1), EINVAL);
	EXPECT_EQ(store(fd, 0, in.data(), 0, 0), EINVAL);
	// Built by hand because store() would turn the size of a null block into 0.
	tZTreqDescSet sizedEmpty{0, 0, 0, kZTdescBlockSize, 0};
	EXPECT_EQ(request(fd, ZT_DESC_SET, &sizedEmpty), EINVAL) << "no list needs size 0";
	EXPECT_EQ(store(fd, 10, in.data()), EINVAL);
	// Slot 6 has no name of this form, unlike slots 4 and 5 in the next test.
	EXPECT_EQ(store(fd, 0x40000006u, in.data()), EINVAL);
	// Slot 9 is filled first, so the refusals of its fetches come from the size and the pointer,
	// not from an empty slot's EBUSY.
	ASSERT_EQ(store(fd, 9, in.data()), 0);
	EXPECT_EQ(fetch(fd, 9, out.data(), 1024), EINVAL);
	EXPECT_EQ(fetch(fd, 9, nullptr), EFAULT);
	EXPECT_EQ(fetch(fd, 11, out.data()), EINVAL);
	ZTdevice().close(fd);
}

TEST_F(SimStore, FirmwareSlotNamesAliasSlotsFourAndFive)
{
	int fd = openNode(6, O_RDWR);
	std::vector<uint8_t> a = pattern(3), b = pattern(4), out(kZTdescBlockSize);
	// Written by the high names and read back by plain number; the two patterns differ in every
	// byte, so swapped or merged slots would fail.
	ASSERT_EQ(store(fd, 0x40000004u, a.data()), 0);
	ASSERT_EQ(store(fd, 0x40000005u, b.data()), 0);
	ASSERT_EQ(fetch(fd, 4, out.data()), 0);
	EXPECT_EQ(out, a);
	ASSERT_EQ(fetch(fd, 5, out.data()), 0);
	EXPECT_EQ(out, b);
	ZTdevice().close(fd);
}

TEST_F(SimStore, EveryOpenSeesOneStorePerFrameGrabber)
{
	int a = openNode(2, O_RDWR), b = openNode(2, O_RDONLY), other = openNode(3, O_RDONLY);
	std::vector<uint8_t> in = pattern(5), out(kZTdescBlockSize);
	ASSERT_EQ(store(a, 1, in.data()), 0);
	ASSERT_EQ(fetch(b, 1, out.data()), 0);
	EXPECT_EQ(out, in);
	EXPECT_EQ(fetch(other, 1, out.data()), EBUSY);
	// A read-only open may fetch, as b just did, but not store.
	EXPECT_EQ(store(b, 1, in.data()), EPERM);
	for (int fd : {a, b, other})
		ZTdevice().close(fd);
}

TEST_F(SimStore, CounterChangesOnEveryStoreAndIsNeverZero)
{
	int fd = openNode(0, O_RDWR);
	std::vector<uint8_t> in = pattern(6);
	int32_t last = counter(fd);
	EXPECT_NE(last, 0);
	for (int i = 0; i < 4; i++) {
		// Even rounds fill the slot and odd rounds empty it: both must move the counter.
		ASSERT_EQ(i % 2 ? store(fd, 2, nullptr) : store(fd, 2, in.data()), 0);
		int32_t now = counter(fd);
		EXPECT_NE(now, last);
		EXPECT_NE(now, 0);
		last = now;
	}
	// Running through the top of the range skips 0 and -1.
	ASSERT_EQ(ZTSimSetDescCounter(0, INT32_MAX), 0);
	ASSERT_EQ(store(fd, 2, in.data()), 0);
	// Asking for more than 0 also rules out a wrap to INT32_MIN.
	EXPECT_GT(counter(fd), 0);
	// A lost store reports -1 until the next store.
	ASSERT_EQ(ZTSimSetDescCounter(0, -1), 0);
	EXPECT_EQ(counter(fd), -1);
	ASSERT_EQ(store(fd, 0, nullptr), 0);
	EXPECT_GT(counter(fd), 0);
	EXPECT_EQ(ZTSimSetDescCounter(0, 0), EINVAL);
	ZTdevice().close(fd);
}

TEST_F(SimStore, SerialOwnerSlotNeedsTheCurrentCounter)
{
	int fd = openNode(2, O_RDWR);
	std::vector<uint8_t> in = pattern(7);
	int32_t c = counter(fd);
	EXPECT_EQ(store(fd, 6, in.data(), uint32_t(c + 1)), EINVAL);
	EXPECT_EQ(store(fd, 6, in.data(), 0), EINVAL);
	// An accepted claim moves the counter itself, which is what makes c stale for the next one.
	ASSERT_EQ(store(fd, 6, in.data(), uint32_t(c)), 0);
	// A second claim built on the counter seen before the first one is stale.
	EXPECT_EQ(store(fd, 6, in.data(), uint32_t(c)), EINVAL);
	EXPECT_EQ(store(fd, 6, in.data(), uint32_t(counter(fd))), 0);
	// Emptying the slot is no claim: the reset of a lost store sends argument 0.
	ASSERT_EQ(ZTSimSetDescCounter(2, -1), 0);
	EXPECT_EQ(store(fd, 6, nullptr, 0), 0);
	ZTdevice().close(fd);
}

// The store is the driver's: what one process writes another reads byte for byte.
TEST_F(SimStore, StoreIsSharedByteForByteBetweenProcesses)
{
	// Both patterns are made before the fork, so each process has its own copy to compare with and
	// only the store carries blocks across.
	std::vector<uint8_t> fromChild = pattern(8), fromParent = pattern(9);
	int sync[2];
	ASSERT_EQ(pipe(sync), 0);
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		int fd = openNode(10, O_RDWR);
		int rc = fd > 0 ? store(fd, 3, fromChild.data()) : -1;
		// Wait for the parent's block, then check it.
		char go;
		(void)!read(sync[0], &go, 1);
		std::vector<uint8_t> out(kZTdescBlockSize);
		// Results are gathered with OR, so one failure keeps rc nonzero up to the exit code.
		rc |= fetch(fd, 7, out.data());
		rc |= out == fromParent ? 0 : 1;
		ZTdevice().close(fd);
		// _exit keeps the child from running the exit handlers it inherited or going on with the
		// parent's tests.
		_exit(rc == 0 ? 0 : 1);
	}
	int fd = openNode(10, O_RDWR);
	std::vector<uint8_t> out(kZTdescBlockSize);
	// The child stores first; poll the store until its block is there (bounded).
	int rc = EBUSY;
	// Only EBUSY is retried, up to 2000 times with 1 ms sleeps; another error ends the loop and
	// fails the check below.
	for (int i = 0; i < 2000 && rc == EBUSY; i++) {
		rc = fetch(fd, 3, out.data());
		if (rc == EBUSY)
			usleep(1000);
	}
	ASSERT_EQ(rc, 0);
	EXPECT_EQ(out, fromChild);
	// Must come before the byte in the pipe, since the child fetches slot 7 as soon as its read
	// returns.
	ASSERT_EQ(store(fd, 7, fromParent.data()), 0);
	ASSERT_EQ(write(sync[1], "g", 1), 1);
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	ZTdevice().close(fd);
	close(sync[0]);
	close(sync[1]);
}

} // namespace
