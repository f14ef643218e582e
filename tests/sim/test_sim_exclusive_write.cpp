// Exclusive write held by the simulated driver, seen through the C interface: while process A
// holds it and acquires, process B opens the same frame grabber read-write and is refused every
// step that would write it, a writable map of the frames included, while its reads (a read-only
// map too) go through and A's acquisition and frames go on untouched.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ZTci.h"
#include "support/ZTsimFixture.h"
#include "support/ZTgen1InstallDir.h"

namespace
{

struct tBoard {
	const char *name;
	unsigned node;
	const char *cameraFile; // nullptr: CiVFGinitialize from the board's configuration
	tCIRC bringUpRefused;   // the bring-up's first write is a store of the file's path
};

// The Orvik's camera-file load passes the refusal on; the first generation's configuration
// load answers a failed store of its path with kCIEfailureErr.
const tBoard kBoards[] = {
    {"Orvik", 8, "orvikCL.ztml", kCIEnoWrPermission},
    {"Pilar", 0, nullptr, kCIEfailureErr},
    {"Hollis", 6, "cxpSingle.ztml", kCIEnoWrPermission},
};
constexpr unsigned kHollisNode = 6;

// B's steps, in the order B tries them, and what B is told.
enum : int {
	kOpen,
	kBringUp,
	kBuffers,
	kStart,
	kAbort,
	kPoke,
	kReset,
	kRegion,
	kState,
	kStatus,
	kPeek,
	kOpenCount,
	kMapWrite,
	kMapRead,
	kSteps
};

class SimExclusiveWrite : public cZTsimTest
{
protected:
	void SetUp() override
	{
		cZTsimTest::SetUp();
		ASSERT_EQ(ZTSimUseVirtualTime(1), 0);
		for (const tBoard &b : kBoards)
			ASSERT_EQ(ZTSimSetFramePeriod(b.node, 0), 0); // frames when the test emits them
		const int wiring[4] = {0, -1, -1, -1};
		ASSERT_EQ(ZTSimCXPAttachCamera(kHollisNode, nullptr, wiring), 0);
	}
	void TearDown() override
	{
		ZTSimUseVirtualTime(0);
		cZTsimTest::TearDown();
	}

	static tCIRC bringUp(const tBoard &b, tCIp h)
	{
		std::string file = b.cameraFile ? b.cameraFile : "";
		return b.cameraFile ? CiVFGapplyCameraFile(h, file.data()) : CiVFGinitialize(h, nullptr);
	}

	// Process B: every step's answer, and the frame count and state its reads gave.
	static std::vector<int> processB(const tBoard &b)
	{
		std::vector<int> out(kSteps + 2, 1);
		tCIp h = nullptr;
		out[kOpen] = CiVFGopen(b.node, 1, &h);
		if (out[kOpen] != kCIEnoErr)
			return out;
		out[kBringUp] = bringUp(b, h);
		out[kBuffers] = CiDrvrBuffConfigure(h, 2, 0, 0, 0, 0);
		out[kStart] = CiAqStart(h, 0);
		out[kAbort] = CiAqAbort(h);
		out[kPoke] = CiRegPoke(h, 60, 0, 0xFFFFFFFFu);
		out[kReset] = CiAqSWreset(h);
		out[kRegion] = CiConfigROI(b.node, 0, 320, 0, 240); // an open of its own
		tCIU32 state = 0, frames = 0, errors = 0, value = 0;
		out[kState] = CiVFGqueryState(h, &state);
		out[kStatus] = CiAqGetStatus(h, &state, &frames, &errors);
		out[kPeek] = CiRegPeek(h, 60, &value);
		int count = 0;
		out[kOpenCount] = CiGetOpenCount(h, &count) == kCIEnoErr && count == 2 ? 0 : 1;
		tCIU32 mapped = 0;
		tCIU8 **views = nullptr;
		out[kMapWrite] = CiMapFrameBuffers(h, 1, &mapped, &views);
		if (out[kMapWrite] == kCIEnoErr) {
			// A map that should not be: what a careless writer would do with it.
			for (tCIU32 i = 0; i < mapped; ++i)
				std::memset(views[i], 0xA5, 64);
			CiUnmapFrameBuffers(h);
		}
		out[kMapRead] = CiMapFrameBuffers(h, 0, &mapped, &views);
		CiUnmapFrameBuffers(h);
		out[kSteps] = int(frames);
		out[kSteps + 1] = int(state & kCIAQSstateMask);
		CiVFGclose(h);
		return out;
	}

	// Runs B in a child process of its own and answers its results.
	static std::vector<int> inProcessB(const tBoard &b)
	{
		std::vector<int> out(kSteps + 2, 1);
		int pipeFd[2];
		if (pipe(pipeFd) != 0)
			return out;
		pid_t child = fork();
		if (child == 0) {
			close(pipeFd[0]);
			const std::vector<int> r = processB(b);
			(void)!write(pipeFd[1], r.data(), r.size() * sizeof(int));
			_exit(0);
		}
		close(pipeFd[1]);
		pollfd p{pipeFd[0], POLLIN, 0};
		if (poll(&p, 1, 60000) == 1)
			(void)!read(pipeFd[0], out.data(), out.size() * sizeof(int));
		else
			kill(child, SIGKILL);
		int status = 0;
		waitpid(child, &status, 0);
		close(pipeFd[0]);
		return out;
	}

	// `count` frames emitted, then delivered to A in order and intact from `first` on.
	static bool framesReachA(const tBoard &b, tCIp h, tCIU32 first, tCIU32 count)
	{
		if (ZTSimEmitFrames(b.node, count) != 0)
			return false;
		tCIU32 n = 0, bits = 0, x = 0, width = 0, y = 0, height = 0, stride = 0;
		if (CiBufferInterrogate(h, &n, &bits, &x, &width, &y, &height, &stride) != kCIEnoErr)
			return false;
		for (tCIU32 expected = first; expected < first + count; ++expected) {
			tCIU32 id = 99, pattern = 99;
			tCIU8 *frame = nullptr;
			if (CiGetOldestNotDeliveredFrame(h, &id, &frame) != kCIEnoErr || id != expected ||
			    ZTSimCheckFrame(frame, uint64_t(stride) * height, &pattern) != 0 ||
			    pattern != expected)
				return false;
		}
		return true;
	}

	// The first generation's sample files, searched first for as long as the test runs.
	ZTgen1InstallDir dir_{ZT_INSTALL_FIXTURES};
};

TEST_F(SimExclusiveWrite, AnotherProcessCannotReconfigureTheHolder)
{
	for (const tBoard &b : kBoards) {
		SCOPED_TRACE(b.name);
		tCIp a = nullptr;
		ASSERT_EQ(CiVFGopen(b.node, 2, &a), kCIEnoErr);
		ASSERT_EQ(bringUp(b, a), kCIEnoErr);
		ASSERT_EQ(CiDrvrBuffConfigure(a, 4, 0, 0, 0, 0), kCIEnoErr);
		tCIU32 count = 0;
		tCIU8 **frames = nullptr;
		ASSERT_EQ(CiMapFrameBuffers(a, 0, &count, &frames), kCIEnoErr);
		ASSERT_EQ(CiAqStart(a, 0), kCIEnoErr);
		ASSERT_TRUE(framesReachA(b, a, 0, 2));
		tCIU32 reg60 = 0;
		ASSERT_EQ(CiRegPeek(a, 60, &reg60), kCIEnoErr);
		const tZTbufferSetup before = [&] {
			tZTbufferSetup s{};
			uint32_t *w = &s.frameCount;
			for (unsigned k = 0; k < 9; ++k)
				EXPECT_EQ(ZTSimGetStatusField(b.node, 1, 112 + 4 * k, &w[k]), 0);
			return s;
		}();

		const tCIU32 first = 0, bytes = [&] {
			tCIU32 n = 0, bits = 0, x = 0, width = 0, y = 0, height = 0, stride = 0;
			EXPECT_EQ(CiBufferInterrogate(a, &n, &bits, &x, &width, &y, &height, &stride),
			          kCIEnoErr);
			return stride * height;
		}();

		const std::vector<int> r = inProcessB(b);
		EXPECT_EQ(r[kOpen], kCIEnoErr) << "the open itself succeeds";
		EXPECT_EQ(r[kBringUp], b.bringUpRefused);
		EXPECT_EQ(r[kBuffers], kCIEnoWrPermission);
		EXPECT_EQ(r[kStart], kCIEnoWrPermission);
		EXPECT_EQ(r[kAbort], kCIEnoWrPermission);
		EXPECT_EQ(r[kPoke], kCIEnoWrPermission);
		EXPECT_EQ(r[kReset], kCIEnoWrPermission);
		EXPECT_NE(r[kRegion], kCIEnoErr);
		EXPECT_EQ(r[kState], kCIEnoErr) << "reads go through";
		EXPECT_EQ(r[kStatus], kCIEnoErr);
		EXPECT_EQ(r[kPeek], kCIEnoErr);
		EXPECT_EQ(r[kOpenCount], 0);
		EXPECT_EQ(r[kMapWrite], kCIEnoWrPermission) << "no writable map of A's frames";
		EXPECT_EQ(r[kMapRead], kCIEnoErr) << "a read-only map goes through";
		EXPECT_EQ(r[kSteps], 2) << "B reads A's frame count";
		EXPECT_EQ(r[kSteps + 1], int(kCIAQScontinuousInProcess));

		// Nothing on A's side changed: its frames, the set-up, the register, and the
		// acquisition goes on.
		for (tCIU32 id = first; id < first + 2; ++id) {
			tCIU32 pattern = 99;
			EXPECT_EQ(ZTSimCheckFrame(frames[id], bytes, &pattern), 0) << "frame " << id;
			EXPECT_EQ(pattern, id);
		}
		tZTbufferSetup after{};
		uint32_t *w = &after.frameCount;
		for (unsigned k = 0; k < 9; ++k)
			EXPECT_EQ(ZTSimGetStatusField(b.node, 1, 112 + 4 * k, &w[k]), 0);
		EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
		tCIU32 now60 = 0;
		EXPECT_EQ(CiRegPeek(a, 60, &now60), kCIEnoErr);
		EXPECT_EQ(now60, reg60);
		tCIU32 state = 0, captured = 0, errors = 0;
		EXPECT_EQ(CiAqGetStatus(a, &state, &captured, &errors), kCIEnoErr);
		EXPECT_EQ(state & kCIAQSstateMask, tCIU32(kCIAQScontinuousInProcess));
		EXPECT_TRUE(framesReachA(b, a, 2, 2)) << "A's acquisition goes on";
		EXPECT_EQ(CiAqAbort(a), kCIEnoErr);
		EXPECT_EQ(CiUnmapFrameBuffers(a), kCIEnoErr);
		EXPECT_EQ(CiVFGclose(a), kCIEnoErr);
	}
}

} // namespace
