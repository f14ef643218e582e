// The simulated CoaXPress board's capture of its camera's stream, driven by raw requests: the
// conditions of a capture, the synthetic picture without a camera, which frame grabber takes
// which camera, and the end-of-frame interrupt.
#include "support/ZTsimFixture.h"

#include <fcntl.h>
#include <poll.h>

#include <cstring>

namespace
{

constexpr uint32_t kWidthReg = 0x15F00; // the camera's Width, where its pointer leads

class SimCXPstream : public cZTsimTest
{
protected:
	// A four-link Hollis with two frame grabbers.
	std::string boardSet() const override
	{
		return "defaults registers=2048 unit=4096 setup=5 fps=100\n"
		       "video0 zentrel board=0 type=4 pci=0x7000 fg=0 master=1\n"
		       "video1 zentrel board=0 type=4 pci=0x7000 fg=2 master=0\n";
	}
	void SetUp() override
	{
		cZTsimTest::SetUp();
		for (unsigned n = 0; n < 2; ++n) {
			fd_[n] = openNode(n, O_RDWR);
			ASSERT_GT(fd_[n], 0);
			ASSERT_EQ(ZTSimSetFramePeriod(n, 0), 0); // frames only when a test asks
		}
	}
	void TearDown() override
	{
		for (int fd : fd_)
			ZTdevice().close(fd);
		cZTsimTest::TearDown();
	}
	int write(unsigned n, uint32_t reg, uint32_t value, uint32_t mask = 0xFFFFFFFFu)
	{
		tZTreqRegWrite w{reg, value, mask};
		return request(fd_[n], ZT_REGISTER_WRITE, &w);
	}
	// The built-in camera (640 x 480 Mono8) with its master connection on `hostLink`.
	void attach(unsigned hostLink)
	{
		int wiring[4] = {-1, -1, -1, -1};
		wiring[hostLink] = 0;
		ASSERT_EQ(ZTSimCXPAttachCamera(0, nullptr, wiring), 0);
	}
	// Driver buffers of 64 x 16 pixels of 8 bits, the window fields to match, the state
	// continuous, the start advised, the engines at run level 1.
	void acquire(unsigned n, bool run = true)
	{
		tZTbufferSetup s{2, 8, 1, 64, 16, 0, 0, 1, 0};
		ASSERT_EQ(request(fd_[n], ZT_SET_DMA_FRAME_COUNT, &s), 0);
		ASSERT_EQ(write(n, 597, 64 / 16), 0);
		ASSERT_EQ(write(n, 593, 16), 0);
		ASSERT_EQ(transition(fd_[n], 4, 0), 0);
		tZTreqTwoWords a{0, 0};
		ASSERT_EQ(request(fd_[n], ZT_ADVISE_START_DMA, &a), 0);
		if (run) {
			ASSERT_EQ(write(n, 486, 1, 0xF), 0);
			ASSERT_EQ(write(n, 580, 1, 0xF), 0);
		}
	}
	uint32_t frames(unsigned n) { return dynamic(fd_[n]).counters[kZTicEOF]; }
	uint32_t state(unsigned n) { return dynamic(fd_[n]).stateWord & 0xF; }

	int fd_[2] = {-1, -1};
};

} // namespace

TEST_F(SimCXPstream, CaptureNeedsTheRunningEnginesAndACameraOnTheGrabbersHostLink)
{
	const struct {
		const char *what;
		int hostLink; // of the camera's master connection, -1 none
		bool run, synthetic;
		uint32_t frames, state;
		const char *why;
	} rows[] = {
	    {"camera on host link 0", 0, true, false, 1, 4, "none"},
	    {"engines stopped", 0, false, false, 0, 4, "stopped"},
	    {"no camera", -1, true, false, 0, 4, "no camera"},
	    {"camera on another grabber's link", 2, true, false, 0, 4, "no camera"},
	    {"synthetic picture without a camera", -1, true, true, 1, 4, "none"},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		ASSERT_EQ(ZTSimReset(), 0);
		ZTdevice().close(fd_[0]);
		fd_[0] = openNode(0, O_RDWR);
		ASSERT_EQ(ZTSimSetFramePeriod(0, 0), 0);
		if (r.hostLink >= 0)
			attach(unsigned(r.hostLink));
		if (r.synthetic) {
			ASSERT_EQ(write(0, 583, 1u << 31, 1u << 31), 0);
		}
		acquire(0, r.run);
		ASSERT_EQ(ZTSimEmitFrames(0, 1), 0);
		EXPECT_EQ(frames(0), r.frames);
		EXPECT_EQ(state(0), r.state);
		EXPECT_STREQ(ZTSimCXPLastRefusal(0), r.why);
	}
}

TEST_F(SimCXPstream, EachGrabberTakesTheCameraOnItsOwnHostLink)
{
	// Frame grabber 2 takes the camera whose master connection is on host link 2.
	attach(2);
	acquire(1);
	ASSERT_EQ(ZTSimEmitFrames(1, 1), 0);
	EXPECT_EQ(frames(1), 1u);
	// Narrowing that camera refuses the next frame of grabber 2 as a DMA error.
	ASSERT_EQ(ZTSimCXPPokeRegister(0, 2, kWidthReg, 48), 0);
	ASSERT_EQ(ZTSimEmitFrames(1, 1), 0);
	EXPECT_EQ(frames(1), 1u);
	EXPECT_EQ(state(1), 5u);
	EXPECT_STREQ(ZTSimCXPLastRefusal(1), "width");
	EXPECT_EQ(ZTSimCXPLastRefusal(0), std::string("none"))
	    << "the other grabber saw nothing due";
}

TEST_F(SimCXPstream, EndOfFrameReachesTheDriverOnlyWhileEnabled)
{
	attach(0);
	acquire(0);
	ASSERT_EQ(ZTSimSetFrameSignal(0, 5), 0);
	auto polled = [&]() {
		pollfd p{fd_[0], POLLIN | 0x1, 0};
		return ZTdevice().poll(&p, 1, 0) > 0 && (p.revents & 0x1);
	};
	ASSERT_EQ(ZTSimEmitFrames(0, 1), 0);
	EXPECT_EQ(frames(0), 1u) << "the frame reaches memory";
	EXPECT_FALSE(polled());
	ASSERT_EQ(write(0, 548, 1, 1), 0);
	ASSERT_EQ(ZTSimEmitFrames(0, 1), 0);
	EXPECT_FALSE(polled()) << "ENINT_ALL is still clear";
	ASSERT_EQ(write(0, 490, 0x100, 0x100), 0);
	ASSERT_EQ(ZTSimEmitFrames(0, 1), 0);
	EXPECT_TRUE(polled());
	EXPECT_EQ(frames(0), 3u);
}
