// A process stopped (SIGSTOP) while it holds the claim to write a node's frames: the others wait
// for it a bounded time, then take the claim back and write the frames themselves. When the
// stopped process goes on, it writes no more: a frame it had claimed may by then be in its
// buffer no longer, and its pixels would replace the newer frame's.
#include "board/core/ZTdriverRequests.h"
#include "support/ZTsimFixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

class StoppedWriter : public cZTsimTest
{
};

constexpr unsigned kNode = 1;
constexpr uint32_t kFrames = 2, kWidth = 512, kHeight = 256;
constexpr uint64_t kFrameBytes = uint64_t(kWidth) * kHeight; // a multiple of the mapping unit

// The frame the buffer holds, or -1 for one that is not whole.
int64_t frameIn(const uint8_t *map, uint32_t buffer)
{
	uint32_t id = 0;
	return ZTSimCheckFrame(map + buffer * kFrameBytes, kFrameBytes, &id) == 0 ? int64_t(id) : -1;
}

TEST_F(StoppedWriter, AWriterWhoseClaimWasTakenBackWritesNoMoreWhenItGoesOn)
{
	ASSERT_EQ(ZTSimUsePlainRegisters(kNode, 1), 0);
	ASSERT_EQ(ZTSimSetFramePeriod(kNode, 0), 0); // frames only as emitted
	const int fd = openNode(kNode, O_RDWR);
	ASSERT_GE(fd, 0);
	tZTbufferSetup s{kFrames, 8, 1, kWidth, kHeight, 0, 0, 7, 0};
	ASSERT_EQ(request(fd, ZT_SET_DMA_FRAME_COUNT, &s), 0);
	ASSERT_EQ(transition(fd, 4, 0), 0);
	auto *map = static_cast<const uint8_t *>(
	    ZTdevice().mmap(nullptr, kFrames * kFrameBytes, PROT_READ, MAP_SHARED, fd, 0));
	ASSERT_NE(map, MAP_FAILED);

	// The writer stops at its first point: frame 0 claimed, its pixels not yet written.
	const pid_t writer = fork();
	ASSERT_GE(writer, 0);
	if (writer == 0) {
		ZTSimStopAtStep(1);
		_exit(ZTSimEmitFrames(kNode, 1) == 0 ? 0 : 1);
	}
	int status = 0;
	ASSERT_EQ(waitpid(writer, &status, WUNTRACED), writer);
	ASSERT_TRUE(WIFSTOPPED(status));
	// Frames 1 and 2: this visit waits for the stopped writer, takes its claim back and writes
	// them; frame 2 is in buffer 0, where frame 0 was.
	ASSERT_EQ(ZTSimEmitFrames(kNode, 2), 0);
	EXPECT_EQ(frameIn(map, 0), 2);
	EXPECT_EQ(frameIn(map, 1), 1);

	kill(writer, SIGCONT);
	ASSERT_EQ(waitpid(writer, &status, 0), writer);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	EXPECT_EQ(frameIn(map, 0), 2) << "the writer that went on put frame 0 over frame 2";
	EXPECT_EQ(frameIn(map, 1), 1);

	ZTdevice().munmap(const_cast<uint8_t *>(map), kFrames * kFrameBytes);
	transition(fd, 1, 0);
	ZTdevice().close(fd);
}

} // namespace
