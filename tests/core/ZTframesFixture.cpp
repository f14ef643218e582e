// The frame-map, delivery and signal test fixture.
#include "ZTframesFixture.h"

#include <cerrno>

#include "board/core/ZTciLibBasePriv.h"

// Shared by the seam functions below and the tests. SetUp empties it before the seam goes in, so a
// hook set by one test never reaches the next.
tSeamSpy gSpy;

namespace {

// The seam that was in force before SetUp. Each spy function forwards to it, so it must be set
// before kSpySeam is installed.
const tZTdeviceSeam *gInner = nullptr;
std::mutex gLogLock;
std::vector<std::string> gTexts;

int capture(unsigned, unsigned, const char *, const char *text)
{
	// Board calls may log from several threads, so the list is locked here and in Texts(). The
	// text is copied, so the caller's buffer need not outlive the call.
	std::lock_guard<std::mutex> hold(gLogLock);
	gTexts.emplace_back(text);
	return 0;
}

int spyPoll(pollfd *fds, nfds_t count, int timeoutMs)
{
	// Counted before the poll starts, so another thread can tell that a wait has reached its poll
	// while it still blocks there.
	++gSpy.polls;
	if (gSpy.poll)
		return gSpy.poll(fds, count, timeoutMs);
	return gInner->poll(fds, count, timeoutMs);
}

int spyIoctl(int fd, unsigned long code, void *record)
{
	int rc = gInner->ioctl(fd, code, record);
	// The hook gets the caller's own record, so what it edits is what the board code reads. A
	// failed request passes by it unseen.
	if (rc == 0 && gSpy.answered)
		gSpy.answered(uint32_t(code), record);
	return rc;
}

int spyOpen(const char *path, int flags) { return gInner->open(path, flags); }
int spyClose(int fd) { return gInner->close(fd); }
void *spyMmap(void *a, size_t l, int p, int f, int fd, off_t o) { return gInner->mmap(a, l, p, f, fd, o); }
int spyMunmap(void *a, size_t l) { return gInner->munmap(a, l); }

const tZTdeviceSeam kSpySeam = {spyOpen, spyClose, spyIoctl, spyMmap, spyMunmap, spyPoll};

} // namespace

tCIRC cFramesVFG::SetSignalEnabled(tPrivateSignalHandle *handle, tCIU8 enable)
{
	if (!handle)
		return kCIEnullArg;
	// Recorded before the forced result and the range checks, so refused calls show up in the list
	// too; only a null handle leaves no trace.
	enables.emplace_back(handle->signal, enable);
	if (enableResult)
		return enableResult;
	if (handle->link != 0)
		return kCIErangeErr;
	// Signal 127 is the last one accepted, 128 the first refused.
	if (handle->signal >= 128)
		return kCIEnotSupported;
	handle->driverSignal = uint8_t(handle->signal);
	handle->pollBits = 0x1000;
	return kCIEnoErr;
}

void FramesSim::SetUp()
{
	cZTsimTest::SetUp();
	{
		std::lock_guard<std::mutex> hold(gLogLock);
		gTexts.clear();
	}
	ZTsetLogPush(capture);
	cZTVFG::SetDebug(nullptr, -1, nullptr);
	gSpy.polls = 0;
	gSpy.poll = nullptr;
	gSpy.answered = nullptr;
	// Read before the install, so that gInner is the seam below the spies and not the spies
	// themselves.
	gInner = &ZTdevice();
	ZTinstallDeviceSeam(&kSpySeam);
	ASSERT_EQ(ZTSimSetFramePeriod(kNode, 0), 0);  // frames only when a test emits them
	// The core's bodies start no engine: the board's conditions on capture are not asked.
	ASSERT_EQ(ZTSimUsePlainRegisters(kNode, 1), 0);
	ASSERT_EQ(ZTSimSetSignalPollBits(kNode, 0, 0x1000), 0);
}

void FramesSim::TearDown()
{
	gSpy.poll = nullptr;
	gSpy.answered = nullptr;
	ZTinstallDeviceSeam(gInner);
	ZTsetLogPush(nullptr);
	cZTsimTest::TearDown();
}

std::unique_ptr<cFramesVFG> FramesSim::Open(unsigned flags)
{
	auto board = std::make_unique<cFramesVFG>(kNode, flags);
	EXPECT_EQ(board->VFGcirc(), 0);
	board->SetIntOpt(kZTioDMAgen, 2);
	board->SetIntOpt(kZTioGen2, 1);
	return board;
}

void FramesSim::Configure(cFramesVFG &board, uint32_t frames, uint32_t h, uint32_t v)
{
	tZTbufferSetup setup{frames, 8, 1, h, v, 16, 2, 7, 0};
	ASSERT_EQ(board.ZTioctl(int(ZT_SET_DMA_FRAME_COUNT), &setup), 0);
}

void FramesSim::Start(cFramesVFG &board)
{
	ASSERT_EQ(board.SetDriverState(4, 0), 0);
}

tCIU8 **FramesSim::Running(cFramesVFG &board, uint32_t buffers)
{
	tZTbufferSetup setup{buffers, 8, 1, 1000, 100, 16, 2, 7, 0};
	tCIU32 count = 0;
	tCIU8 **frames = nullptr;
	// Buffers are configured, then mapped, then started. The checks are EXPECT because ASSERT
	// needs a void function; after a failed map the caller gets whatever frames holds, nullptr at
	// first.
	EXPECT_EQ(board.ZTioctl(int(ZT_SET_DMA_FRAME_COUNT), &setup), 0);
	EXPECT_EQ(board.MapFrameBuffers(1, &count, &frames), 0);
	EXPECT_EQ(count, buffers);
	EXPECT_EQ(board.SetDriverState(4, 0), 0);
	return frames;
}

void FramesSim::Emit(uint32_t frames)
{
	ASSERT_EQ(ZTSimEmitFrames(kNode, frames), 0);
}

std::vector<std::string> FramesSim::Texts() const
{
	std::lock_guard<std::mutex> hold(gLogLock);
	return gTexts;
}

bool FramesSim::Logged(const std::string &text) const
{
	for (const std::string &t : Texts())
		if (t == text)
			return true;
	return false;
}

std::vector<tZTsimRequestEntry> FramesSim::Requests(uint32_t code) const
{
	std::vector<tZTsimRequestEntry> found;
	const int n = ZTSimRequestLogCount();
	for (int i = 0; i < n; ++i) {
		tZTsimRequestEntry e{};
		if (ZTSimRequestLogEntry(unsigned(i), &e) == 0 && e.code == code)
			found.push_back(e);
	}
	return found;
}
