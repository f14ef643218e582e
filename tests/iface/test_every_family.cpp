// What every family answers alike through the C interface, on the default set's boards: a board
// closed while it acquires is free for the next process, and a flush of every signal queue.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ZTfamilyBoards.h"

namespace
{

// Steps of a bring-up and an acquisition, numbered so a child process can tell which failed.
enum : int { kOpened = 1, kBroughtUp, kBuffers, kMapped, kStarted, kFrames, kStopped };

class EveryFamily : public cFamilyBoardsTest
{
protected:
	// Opens and brings up a family's board, then sets up buffers and starts; answers the
	// last step that went well (kStarted when all did). The handle is left open.
	static int start(const tFamily &f, tCIp *h)
	{
		if (!bringUp(f, 1, h))
			return *h ? kOpened : 0;
		if (CiDrvrBuffConfigure(*h, 4, 0, 0, 0, 0) != kCIEnoErr)
			return kBroughtUp;
		tCIU32 count = 0;
		tCIU8 **frames = nullptr;
		if (CiMapFrameBuffers(*h, 0, &count, &frames) != kCIEnoErr)
			return kBuffers;
		if (CiAqStart(*h, 0) != kCIEnoErr)
			return kMapped;
		return kStarted;
	}

	// A whole acquisition: started, two intact frames in order, stopped, closed. Answers the
	// last step that went well (kStopped when all did).
	static int acquire(const tFamily &f)
	{
		tCIp h = nullptr;
		int step = start(f, &h);
		tCIU32 count = 0, bits = 0, x = 0, width = 0, y = 0, height = 0, stride = 0;
		if (step == kStarted && ZTSimEmitFrames(f.node, 2) == 0 &&
		    CiBufferInterrogate(h, &count, &bits, &x, &width, &y, &height, &stride) ==
		        kCIEnoErr) {
			bool intact = true;
			for (tCIU32 expected = 0; expected < 2 && intact; ++expected) {
				tCIU32 id = 99, pattern = 99;
				tCIU8 *frame = nullptr;
				intact =
				    CiGetOldestNotDeliveredFrame(h, &id, &frame) == kCIEnoErr &&
				    id == expected &&
				    ZTSimCheckFrame(frame, uint64_t(stride) * height, &pattern) ==
				        0 &&
				    pattern == expected;
			}
			if (intact)
				step = kFrames;
		}
		if (step == kFrames && CiAqAbort(h) == kCIEnoErr &&
		    CiUnmapFrameBuffers(h) == kCIEnoErr)
			step = kStopped;
		if (h)
			CiVFGclose(h);
		return step;
	}
};

} // namespace

// A process that closes a board while it acquires leaves it to the next one: the driver stops
// the DMA of a node whose last descriptor is released, so the next process initialises (no
// EBUSY) and acquires.
// Before, the first-generation boards stayed acquiring with no opener until someone aborted.
TEST_F(EveryFamily, ABoardClosedWhileAcquiringIsFreeForTheNextProcess)
{
	for (const tFamily &f : kFamilies) {
		SCOPED_TRACE(f.name);
		tCIp h = nullptr;
		ASSERT_EQ(start(f, &h), kStarted);
		ASSERT_EQ(ZTSimEmitFrames(f.node, 1), 0);
		EXPECT_EQ(CiVFGclose(h), kCIEnoErr); // no abort
		const int fd = openNode(f.node, O_RDONLY);
		ASSERT_GE(fd, 0);
		EXPECT_EQ(dynamic(fd).stateWord & kZTstateMask, 1u); // idle
		ZTdevice().close(fd);

		const pid_t child = fork();
		ASSERT_GE(child, 0);
		if (child == 0)
			_exit(acquire(f));
		int status = 0;
		ASSERT_EQ(waitpid(child, &status, 0), child);
		ASSERT_TRUE(WIFEXITED(status));
		EXPECT_EQ(WEXITSTATUS(status), kStopped);
	}
}

// A flush of every signal queue (a NULL handle) answers 0 on every family; the Ulo, whose one
// host link has no siblings, answered kCIErangeErr for the links it lacks.
TEST_F(EveryFamily, AFlushOfEverySignalQueueAnswersAlike)
{
	for (const tFamily &f : kFamilies) {
		SCOPED_TRACE(f.name);
		tCIp h = nullptr;
		ASSERT_EQ(CiVFGopen(f.node, 1, &h), kCIEnoErr);
		tCIU32 count = 99;
		EXPECT_EQ(CiSignalQueueOp(h, nullptr, 3, &count), kCIEnoErr);
		EXPECT_EQ(count, 0u);
		EXPECT_EQ(CiVFGclose(h), kCIEnoErr);
	}
}
