// Simulated acquisition through the seam: DMA set-ups, the map, frames, states, buffer mode 1.
#include "base/ZTclock.h"
#include "board/core/ZTdriverRequests.h"
#include "sim/ZTsimLocal.h"
#include "support/ZTsimFixture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

constexpr unsigned kNode = 8; // an Orvik frame grabber of the default set

class SimFrames : public cZTsimTest
{
protected:
	void SetUp() override
	{
		cZTsimTest::SetUp();
		fd_ = openNode(kNode, O_RDWR);
		ASSERT_GT(fd_, 0);
		ASSERT_EQ(ZTSimSetFramePeriod(kNode, 0), 0); // frames only when a test asks
		// The driver's own frame machinery, without the board's conditions on capture.
		ASSERT_EQ(ZTSimUsePlainRegisters(kNode, 1), 0);
	}
	void TearDown() override
	{
		if (map_)
			ZTdevice().munmap(map_, mapLength_);
		ZTdevice().close(fd_);
		cZTsimTest::TearDown();
	}
	tZTstatusDynamic dynamic() { return cZTsimTest::dynamic(fd_); }
	int transition(uint32_t state, uint32_t argument)
	{
		return cZTsimTest::transition(fd_, state, argument);
	}
	// Driver buffers of `frames` frames, 1000 x 100 pixels of one byte.
	int setup(uint32_t frames, uint32_t h = 1000, uint32_t v = 100)
	{
		tZTbufferSetup s{frames, 8, 1, h, v, 16, 2, 7, 0};
		return request(fd_, ZT_SET_DMA_FRAME_COUNT, &s);
	}
	uint8_t *map(uint32_t frames, uint64_t spacing)
	{
		mapLength_ = frames * spacing;
		void *p = ZTdevice().mmap(nullptr, mapLength_, PROT_READ | PROT_WRITE, MAP_SHARED,
		                          fd_, 0);
		EXPECT_NE(p, MAP_FAILED);
		map_ = p == MAP_FAILED ? nullptr : p;
		return static_cast<uint8_t *>(map_);
	}
	// The frame in a buffer: its ID, or -1 when the pattern is not intact.
	int64_t frameIn(const uint8_t *buffer, uint64_t bytes)
	{
		uint32_t id = 0;
		return ZTSimCheckFrame(buffer, bytes, &id) == 0 ? int64_t(id) : -1;
	}
	int fd_ = -1;
	void *map_ = nullptr;
	size_t mapLength_ = 0;
};

// 1000 x 100 bytes rounded up to the 4096-byte mapping unit.
constexpr uint64_t kFrameBytes = 100000, kSpacing = 102400;

TEST_F(SimFrames, SetupFillsTheBufferSetupAndSetupLevels)
{
	EXPECT_EQ(dynamic().setupLevel, 5u);
	ASSERT_EQ(setup(4), 0);
	tZTstatusDynamic d = dynamic();
	EXPECT_EQ(d.setupLevel, 6u);
	const uint32_t expected[9] = {4, 8, 1, 1000, 100, 16, 2, 7, 0};
	EXPECT_EQ(std::memcmp(&d.setup, expected, sizeof expected), 0);
	EXPECT_EQ(d.userBuffer, 0u) << "driver buffers are no user buffer";
	ASSERT_EQ(setup(0), 0);
	EXPECT_EQ(dynamic().setupLevel, 5u) << "no frames: initialised, not configured";
	ASSERT_EQ(ZTSimUserBufferGone(kNode), 0);
	EXPECT_EQ(dynamic().setupLevel, 3u);
	ASSERT_EQ(ZTSimSetSetupLevel(kNode, 4), 0);
	EXPECT_EQ(setup(4), EIO) << "no DMA without firmware";
	uint8_t firmware[16] = {1, 2, 3};
	tZTreqFlashWrite f{16, 0, uint64_t(uintptr_t(firmware))};
	ASSERT_EQ(request(fd_, ZT_FLASH_WRITE, &f), 0);
	EXPECT_EQ(dynamic().setupLevel, 5u) << "a flash write counts the firmware loaded";
	uint8_t got[16];
	uint32_t total = 0;
	ASSERT_EQ(ZTSimFlashPeek(kNode, got, sizeof got, &total), 0);
	EXPECT_EQ(total, 16u);
	EXPECT_EQ(std::memcmp(got, firmware, 16), 0);
	tZTbufferSetup bad{4, 8, 1, 0, 100, 0, 0, 7, 0};
	EXPECT_EQ(request(fd_, ZT_SET_DMA_FRAME_COUNT, &bad), EINVAL);
	bad = {4, 8, 1, 1000, 100, 0, 0, 7, 0x10};
	EXPECT_EQ(request(fd_, ZT_SET_DMA_FRAME_COUNT, &bad), EINVAL);
}

TEST_F(SimFrames, MapChecksLengthOffsetAndAccess)
{
	ASSERT_EQ(setup(4), 0);
	auto tryMap = [&](size_t length, int prot, int flags, off_t offset, int rfd) {
		errno = 0;
		void *p = ZTdevice().mmap(nullptr, length, prot, flags, rfd, offset);
		if (p == MAP_FAILED)
			return errno;
		ZTdevice().munmap(p, length);
		return 0;
	};
	const int rw = PROT_READ | PROT_WRITE;
	EXPECT_EQ(tryMap(4 * kSpacing, rw, MAP_SHARED, 0, fd_), 0);
	EXPECT_EQ(tryMap(4 * kSpacing + 1, rw, MAP_SHARED, 0, fd_), EINVAL);
	EXPECT_EQ(tryMap(4 * kSpacing, rw, MAP_SHARED, 4096, fd_), EINVAL);
	EXPECT_EQ(tryMap(4 * kSpacing, rw, MAP_PRIVATE, 0, fd_), EINVAL);
	int ro = openNode(kNode, O_RDONLY);
	EXPECT_EQ(tryMap(4 * kSpacing, rw, MAP_SHARED, 0, ro), EACCES);
	EXPECT_EQ(tryMap(4 * kSpacing, PROT_READ, MAP_SHARED, 0, ro), 0);
	ZTdevice().close(ro);
	for (int e : {EIO, ENOMEM}) {
		ASSERT_EQ(ZTSimInjectFault(kNode, "mmap", e, 1), 0);
		EXPECT_EQ(tryMap(4 * kSpacing, rw, MAP_SHARED, 0, fd_), e);
	}
}

TEST_F(SimFrames, FramesArriveInOrderIntactAtTheProgrammedSize)
{
	ASSERT_EQ(setup(4), 0);
	uint8_t *m = map(4, kSpacing);
	ASSERT_TRUE(m);
	ASSERT_EQ(transition(4, 0), 0);
	ASSERT_EQ(ZTSimEmitFrames(kNode, 3), 0);
	for (uint32_t b = 0; b < 3; b++) {
		EXPECT_EQ(frameIn(m + b * kSpacing, kFrameBytes), int64_t(b));
		uint32_t header[8];
		std::memcpy(header, m + b * kSpacing, sizeof header);
		EXPECT_EQ(header[2], 1000u);
		EXPECT_EQ(header[3], 100u);
		EXPECT_EQ(header[6], 7u);
	}
	// Nothing is written past the frame's bytes, up to the next mapping unit.
	for (uint64_t i = kFrameBytes; i < kSpacing; i++)
		ASSERT_EQ(m[i], 0) << i;
	ASSERT_EQ(ZTSimEmitFrames(kNode, 3), 0); // the ring wraps: buffers 0 and 1 hold 4 and 5
	EXPECT_EQ(frameIn(m, kFrameBytes), 4);
	EXPECT_EQ(frameIn(m + kSpacing, kFrameBytes), 5);
	EXPECT_EQ(frameIn(m + 3 * kSpacing, kFrameBytes), 3);
	tZTstatusDynamic d = dynamic();
	EXPECT_EQ(d.counters[kZTicEOF], 6u);
	EXPECT_EQ(d.counters[kZTicQuad], 6u);
	EXPECT_EQ(d.counters[kZTicTotal], 6u);
	// A second view of the same buffers shares their pages.
	void *second = ZTdevice().mmap(nullptr, 4 * kSpacing, PROT_READ, MAP_SHARED, fd_, 0);
	ASSERT_NE(second, MAP_FAILED);
	EXPECT_EQ(std::memcmp(second, m, 4 * kSpacing), 0);
	ZTdevice().munmap(second, 4 * kSpacing);
}

TEST_F(SimFrames, ExtraFrameInformationFollowsTheFrames)
{
	ASSERT_EQ(setup(4), 0);
	ASSERT_EQ(transition(4, 0), 0);
	uint64_t before = ZTclock::monotonicNs();
	ASSERT_EQ(ZTSimEmitFrames(kNode, 6), 0);
	tZTreqExtraInfo x{};
	x.frameID = 5;
	ASSERT_EQ(request(fd_, ZT_GET_XINFO, &x), 0);
	EXPECT_EQ(x.frameID, 5u);
	EXPECT_EQ(x.buffNdx, 1u);
	EXPECT_EQ(x.linesLastFrame, 100u);
	EXPECT_GE(x.timestamp, before);
	EXPECT_EQ(x.CXPxOffset, 16u);
	EXPECT_EQ(x.CXPyOffset, 2u);
	x = tZTreqExtraInfo{};
	x.frameID = 6;
	ASSERT_EQ(request(fd_, ZT_GET_XINFO, &x), 0);
	EXPECT_EQ(x.buffNdx, kZTxinfoUnknownFrame);
	ASSERT_EQ(ZTSimEmitFrames(kNode, 1100), 0);
	x = tZTreqExtraInfo{};
	x.frameID = 5;
	ASSERT_EQ(request(fd_, ZT_GET_XINFO, &x), 0);
	EXPECT_EQ(x.buffNdx, kZTxinfoAgedOut);
}

TEST_F(SimFrames, SnapshotStopDMAErrorAndAbortEndInTheirStates)
{
	ASSERT_EQ(setup(4), 0);
	ASSERT_EQ(transition(2, 3), 0);
	uint32_t seq = dynamic().transitionSeq;
	ASSERT_EQ(ZTSimEmitFrames(kNode, 5), 0);
	tZTstatusDynamic d = dynamic();
	EXPECT_EQ(d.stateWord, 3u);
	EXPECT_EQ(d.counters[kZTicEOF], 3u) << "a snapshot of 3 captures 3";
	EXPECT_EQ(d.transitionSeq, seq + 1);

	ASSERT_EQ(transition(4, 0), 0);
	ASSERT_EQ(transition(6, 1), 0);
	ASSERT_EQ(ZTSimEmitFrames(kNode, 2), 0);
	EXPECT_EQ(dynamic().stateWord, 7u) << "stopping ends with the frame in progress";

	ASSERT_EQ(transition(4, 0), 0);
	EXPECT_EQ(dynamic().errorBits, 0u);
	ASSERT_EQ(ZTSimInjectDMAError(kNode), 0);
	d = dynamic();
	EXPECT_EQ(d.stateWord, 5u);
	EXPECT_EQ(d.errorBits & 0x4, 0x4u);
	EXPECT_EQ(transition(4, 0), EBUSY) << "error done goes through idle";

	ASSERT_EQ(transition(1, 0), 0);
	ASSERT_EQ(transition(4, 0), 0);
	ASSERT_EQ(transition(1 | kZTstateAborted, 0), 0);
	uint32_t frames = dynamic().counters[kZTicEOF];
	EXPECT_EQ(ZTSimEmitFrames(kNode, 1), EAGAIN);
	d = dynamic();
	EXPECT_EQ(d.stateWord, 1u | kZTstateAborted);
	EXPECT_EQ(d.counters[kZTicEOF], frames);
}

TEST_F(SimFrames, BufferModeOneUnderrunsWithoutReleasedBuffers)
{
	uint32_t mode = 1;
	ASSERT_EQ(request(fd_, ZT_SET_MODE, &mode), 0);
	ASSERT_EQ(setup(2), 0);
	EXPECT_EQ(request(fd_, ZT_SET_MODE, &mode), EBUSY) << "buffers are configured";
	uint8_t *m = map(2, kSpacing);
	ASSERT_EQ(transition(4, 0), 0);
	ASSERT_EQ(ZTSimEmitFrames(kNode, 3), 0);
	tZTstatusDynamic d = dynamic();
	EXPECT_EQ(d.counters[kZTicEOF], 2u) << "the third frame found no buffer";
	EXPECT_EQ(d.errorBits & 0x3, 0x3u);
	tZTreqBuffIndex r{1, 99};
	ASSERT_EQ(request(fd_, ZT_GET_BUFF_ID, &r), 0);
	EXPECT_EQ(r.value, 1u);
	r = {0, 99};
	ASSERT_EQ(request(fd_, ZT_GET_BUFF_STATUS, &r), 0);
	EXPECT_EQ(r.value, 1u);
	r = {2, 99};
	EXPECT_EQ(request(fd_, ZT_GET_BUFF_STATUS, &r), EINVAL);
	EXPECT_EQ(request(fd_, ZT_GET_BUFF_ID, &r), EINVAL);
	uint32_t index = 0;
	ASSERT_EQ(request(fd_, ZT_SET_BUFF_AVAIL, &index), 0);
	EXPECT_EQ(request(fd_, ZT_SET_BUFF_AVAIL, &index), EINVAL) << "released twice";
	EXPECT_EQ(dynamic().errorBits & 0x3, 0u);
	ASSERT_EQ(ZTSimEmitFrames(kNode, 1), 0);
	r = {2, 99};
	ASSERT_EQ(request(fd_, ZT_GET_BUFF_ID, &r), 0);
	EXPECT_EQ(r.value, 0u);
	EXPECT_EQ(frameIn(m, kFrameBytes), 2);
	EXPECT_EQ(frameIn(m + kSpacing, kFrameBytes), 1);
}

TEST_F(SimFrames, UserMemoryAndScatterGatherReceiveTheFrames)
{
	// Contiguous user memory: frames one mapping unit apart; nothing to map.
	std::vector<uint8_t> user(2 * kSpacing);
	tZTreqUserDMA u{};
	u.setup = {2, 8, 1, 1000, 100, 0, 0, 7, 0};
	u.pointer = uint64_t(uintptr_t(user.data()));
	u.size = user.size() - 1;
	EXPECT_EQ(request(fd_, ZT_USER_DMA_SETUP, &u), EINVAL) << "memory too small";
	u.size = user.size();
	ASSERT_EQ(request(fd_, ZT_USER_DMA_SETUP, &u), 0);
	EXPECT_EQ(dynamic().setupLevel, 6u);
	EXPECT_EQ(dynamic().userBuffer, uint64_t(uintptr_t(user.data())));
	errno = 0;
	EXPECT_EQ(ZTdevice().mmap(nullptr, 2 * kSpacing, PROT_READ, MAP_SHARED, fd_, 0),
	          MAP_FAILED);
	EXPECT_EQ(errno, EIO);
	ASSERT_EQ(transition(4, 0), 0);
	ASSERT_EQ(ZTSimEmitFrames(kNode, 2), 0);
	EXPECT_EQ(frameIn(user.data(), kFrameBytes), 0);
	EXPECT_EQ(frameIn(user.data() + kSpacing, kFrameBytes), 1);
	ASSERT_EQ(transition(1, 0), 0);

	// A scatter-gather list of four pieces holds two frames back to back.
	std::vector<uint8_t> pieces[4];
	tZTsgEntry list[4];
	for (int i = 0; i < 4; i++) {
		pieces[i].assign(kFrameBytes / 2, 0);
		list[i] = {uint64_t(uintptr_t(pieces[i].data())), kFrameBytes / 2};
	}
	u.setup.flags = 1;
	u.pointer = uint64_t(uintptr_t(list));
	u.size = 4;
	ASSERT_EQ(request(fd_, ZT_USER_DMA_SETUP, &u), 0);
	ASSERT_EQ(transition(4, 0), 0);
	ASSERT_EQ(ZTSimEmitFrames(kNode, 2), 0);
	std::vector<uint8_t> joined;
	for (auto &p : pieces)
		joined.insert(joined.end(), p.begin(), p.end());
	EXPECT_EQ(frameIn(joined.data(), kFrameBytes), 2);
	EXPECT_EQ(frameIn(joined.data() + kFrameBytes, kFrameBytes), 3);
	ASSERT_EQ(transition(1, 0), 0);

	// GPU and bus-address arrays are accepted and recorded.
	uint64_t addresses[2] = {0x10000, 0x20000};
	for (uint32_t flags : {4u, 8u}) {
		u.setup.flags = flags;
		u.pointer = uint64_t(uintptr_t(addresses));
		u.size = kFrameBytes;
		ASSERT_EQ(request(fd_, ZT_USER_DMA_SETUP, &u), 0) << flags;
		EXPECT_EQ(dynamic().setup.flags, flags);
	}
	u.setup.flags = 12;
	EXPECT_EQ(request(fd_, ZT_USER_DMA_SETUP, &u), EINVAL);
}

TEST_F(SimFrames, ClearEventsClearsCountsAndNeedsWriteAccess)
{
	ASSERT_EQ(setup(4), 0);
	ASSERT_EQ(transition(4, 0), 0);
	ASSERT_EQ(ZTSimEmitFrames(kNode, 2), 0);
	ASSERT_EQ(ZTSimInjectOverstep(kNode, 2), 0);
	ASSERT_EQ(ZTSimInjectHardwareError(kNode, 3), 0);
	ASSERT_EQ(ZTSimInjectDMAError(kNode), 0);
	tZTstatusDynamic d = dynamic();
	EXPECT_EQ(d.counters[kZTicOverstep], 2u);
	EXPECT_EQ(d.counters[kZTicHardware], 3u);
	uint32_t bits = 0x18000202u;
	ASSERT_EQ(request(fd_, ZT_CLEAR_EVENTS, &bits), 0);
	d = dynamic();
	EXPECT_EQ(d.counters[kZTicOverstep], 0u);
	EXPECT_EQ(d.counters[kZTicHardware], 0u);
	EXPECT_EQ(d.errorBits, 0u);
	EXPECT_EQ(d.counters[kZTicEOF], 2u) << "frame counts stay";
	bits = 0x50000F43u;
	ASSERT_EQ(request(fd_, ZT_CLEAR_EVENTS, &bits), 0);
	EXPECT_EQ(dynamic().counters[kZTicEOF], 0u);
	bits = 0x20000000u;
	EXPECT_EQ(request(fd_, ZT_CLEAR_EVENTS, &bits), 0);
	bits = 0x01000000u;
	EXPECT_EQ(request(fd_, ZT_CLEAR_EVENTS, &bits), EINVAL);
	int ro = openNode(kNode, O_RDONLY);
	bits = 0x18000202u;
	EXPECT_EQ(request(ro, ZT_CLEAR_EVENTS, &bits), EPERM);
	ZTdevice().close(ro);
}

TEST_F(SimFrames, TimedFramesAppearWhileTheCallerOnlyWaits)
{
	ASSERT_EQ(setup(4), 0);
	ASSERT_EQ(ZTSimSetFramePeriod(kNode, 2000000), 0); // 500 fps
	ASSERT_EQ(transition(4, 0), 0);
	for (uint32_t want = 1; want <= 3; want++) {
		pollfd p{fd_, 0x0001, 0};
		ASSERT_EQ(ZTdevice().poll(&p, 1, 10000), 1);
		EXPECT_EQ(p.revents, 0x0001);
	}
	EXPECT_GE(dynamic().counters[kZTicEOF], 3u);
}

// 1000 frames at 10 fps are 100 s of camera time; virtual time runs them at once.
TEST_F(SimFrames, VirtualTimeRunsLongWaitsAtOnce)
{
	ASSERT_EQ(ZTSimUseVirtualTime(1), 0);
	uint64_t start = ZTclock::monotonicNs();
	ZTclock::sleepMs(5000);
	EXPECT_GE(ZTclock::monotonicNs() - start, 5000000000ull);
	ASSERT_EQ(setup(4), 0);
	ASSERT_EQ(ZTSimSetFramePeriod(kNode, 100000000), 0);
	ASSERT_EQ(transition(4, 0), 0);
	uint32_t frames = 0;
	for (int i = 0; i < 2000 && frames < 1000; i++) {
		pollfd p{fd_, 0x0001, 0};
		ASSERT_EQ(ZTdevice().poll(&p, 1, 1000), 1);
		frames = dynamic().counters[kZTicEOF];
	}
	EXPECT_EQ(frames, 1000u);
	EXPECT_GE(ZTclock::monotonicNs() - start, 100000000000ull);
	// A poll with nothing to come ends at its virtual time-out.
	ASSERT_EQ(transition(1, 0), 0);
	pollfd p{fd_, 0x0001, 0};
	EXPECT_EQ(ZTdevice().poll(&p, 1, 30000), 0);
	ASSERT_EQ(ZTSimUseVirtualTime(0), 0);
}

TEST_F(SimFrames, DriverInformationDescribesTheBuffers)
{
	tZTreqMiscInfoFields m{};
	m.operation = 3;
	EXPECT_EQ(request(fd_, ZT_MISC_DRVR_INFO, &m), EINVAL) << "no buffers yet";
	ASSERT_EQ(setup(4), 0);
	ASSERT_EQ(ZTSimSetBlockCount(kNode, 3), 0);
	for (uint32_t op : {3u, 4u}) {
		m = {};
		m.operation = op;
		ASSERT_EQ(request(fd_, ZT_MISC_DRVR_INFO, &m), 0);
		EXPECT_EQ(m.word24, 4u);
		m.level = 1;
		m.frame = 3;
		ASSERT_EQ(request(fd_, ZT_MISC_DRVR_INFO, &m), 0);
		EXPECT_EQ(m.word24, 3u);
		m.level = 2;
		m.block = 2;
		ASSERT_EQ(request(fd_, ZT_MISC_DRVR_INFO, &m), 0);
		m.block = 3;
		EXPECT_EQ(request(fd_, ZT_MISC_DRVR_INFO, &m), EINVAL);
		m.block = 0;
		m.frame = 4;
		EXPECT_EQ(request(fd_, ZT_MISC_DRVR_INFO, &m), EINVAL);
	}
	m = {};
	m.operation = 5;
	ASSERT_EQ(request(fd_, ZT_MISC_DRVR_INFO, &m), 0);
	ASSERT_EQ(m.word24, 32u);
	uint64_t list[4] = {};
	m.frame = 32;
	m.in = uint64_t(uintptr_t(list));
	ASSERT_EQ(request(fd_, ZT_MISC_DRVR_INFO, &m), 0);
	EXPECT_NE(list[0], 0u);
	EXPECT_EQ(list[1] - list[0], kSpacing);
	m = {};
	m.operation = 2;
	m.word24 = 0x1000;
	ASSERT_EQ(request(fd_, ZT_MISC_DRVR_INFO, &m), 0);
	EXPECT_EQ(m.word48, 0u);
	m = {};
	m.operation = 1;
	m.in = 0x7F0000001000ull;
	ASSERT_EQ(request(fd_, ZT_MISC_DRVR_INFO, &m), 0);
	EXPECT_NE(m.word48, 0u);
	m.operation = 6;
	EXPECT_EQ(request(fd_, ZT_MISC_DRVR_INFO, &m), EINVAL);
}

TEST_F(SimFrames, SerialRingPassThroughsAndFlashFaults)
{
	const uint8_t answer[] = {'O', 'K', '\r'};
	ASSERT_EQ(ZTSimSerialPush(kNode, answer, 3), 0);
	tZTstatusStatic st{};
	ASSERT_EQ(request(fd_, ZT_GET_STATUS_STATIC, &st), 0);
	EXPECT_EQ(st.serialRingSize, 4096u);
	tZTstatusDynamic ring = dynamic();
	EXPECT_EQ(ring.serialWrite - ring.serialRead, 3u);
	uint8_t got[8] = {};
	tZTreqSerialData s{uint64_t(uintptr_t(got)), 2, 0};
	ASSERT_EQ(request(fd_, ZT_SERIAL_DATA_GET, &s), 0);
	EXPECT_EQ(s.size, 2u);
	s = {uint64_t(uintptr_t(got + 2)), 8, 0};
	ASSERT_EQ(request(fd_, ZT_SERIAL_DATA_GET, &s), 0);
	EXPECT_EQ(s.size, 1u);
	EXPECT_EQ(std::memcmp(got, answer, 3), 0);
	ASSERT_EQ(request(fd_, ZT_SERIAL_DATA_GET, &s), 0);
	EXPECT_EQ(s.size, 0u) << "never waits";

	tZTreqSpecialDrvrIO io{1, 0, 0x80000, 0, 0};
	ASSERT_EQ(request(fd_, ZT_SPECIAL_DRVR_IO, &io), 0);
	io = {2, 0, 0, 0, 0};
	ASSERT_EQ(request(fd_, ZT_SPECIAL_DRVR_IO, &io), 0);
	EXPECT_EQ(io.value, 0x80000u);
	tZTreqSpecialTest t{3, {}};
	EXPECT_EQ(request(fd_, ZT_SPECIAL_TEST, &t), 0);

	uint32_t words[2] = {1, 2};
	tZTreqDPM d{0, 0, 2, 0, uint64_t(uintptr_t(words)), 0, 0, 0, 0, 0};
	EXPECT_EQ(request(fd_, ZT_DPM_IO, &d), ENOTTY) << "only Tessel boards have one";

	uint8_t data[16] = {};
	tZTreqFlashWrite f{16, 0, uint64_t(uintptr_t(data))};
	ASSERT_EQ(ZTSimInjectFault(kNode, "ZT_FLASH_WRITE", ERANGE, 1), 0);
	EXPECT_EQ(request(fd_, ZT_FLASH_WRITE, &f), ERANGE);
	EXPECT_EQ(request(fd_, ZT_FLASH_WRITE, &f), 0);
}

TEST_F(SimFrames, TesselDualPortMemoryWritesThenReads)
{
	int fd = openNode(2, O_RDWR);
	uint32_t in[3] = {7, 8, 9}, out[3] = {};
	tZTreqDPM d{10, 0, 3, 0, uint64_t(uintptr_t(in)), 10, 0, 3, 0, uint64_t(uintptr_t(out))};
	ASSERT_EQ(request(fd, ZT_DPM_IO, &d), 0);
	EXPECT_EQ(std::memcmp(in, out, sizeof in), 0);
	d.w0 = 1023;
	EXPECT_EQ(request(fd, ZT_DPM_IO, &d), EINVAL);
	ZTdevice().close(fd);
}

} // namespace

namespace
{

// The caller may free its memory once the open that gave it is closed, or once it told the
// driver it maps the memory no more: the driver forgets it then, whatever other opens of the
// process or of others hold the board, and a start by any of them writes into it no more.
TEST_F(SimFrames, UserMemoryIsForgottenWithTheOpenThatGaveIt)
{
	for (const bool close : {true, false}) {
		SCOPED_TRACE(close ? "closed" : "no mapping");
		int other = openNode(kNode, O_RDWR);
		std::vector<uint8_t> user(2 * kSpacing);
		tZTreqUserDMA u{};
		u.setup = {2, 8, 1, 1000, 100, 0, 0, 7, 0};
		u.pointer = uint64_t(uintptr_t(user.data()));
		u.size = user.size();
		ASSERT_EQ(request(other, ZT_USER_DMA_SETUP, &u), 0);
		ASSERT_EQ(transition(4, 0), 0);
		uint32_t noMapping = 0x20000000;
		EXPECT_EQ(request(fd_, ZT_CLEAR_EVENTS, &noMapping), 0);
		EXPECT_EQ(dynamic().setupLevel, 6u) << "another open's note leaves the memory given";
		if (close)
			ZTdevice().close(other);
		else
			ASSERT_EQ(request(other, ZT_CLEAR_EVENTS, &noMapping), 0);
		tZTstatusDynamic d = dynamic();
		EXPECT_EQ(d.setupLevel, 3u);
		EXPECT_EQ(d.userBuffer, 0u);
		EXPECT_EQ(d.stateWord & 0xF, 5u) << "the acquisition into it ended in a DMA error";
		EXPECT_EQ(d.errorBits & 0x4, 0x4u);
		std::fill(user.begin(), user.end(), 0x5A);
		ASSERT_EQ(transition(1, 0), 0);
		ASSERT_EQ(transition(4, 0), 0);
		EXPECT_EQ(ZTSimEmitFrames(kNode, 2), 0);
		EXPECT_TRUE(std::all_of(user.begin(), user.end(), [](uint8_t b) { return b == 0x5A; }));
		ASSERT_EQ(transition(1, 0), 0);
		if (!close)
			ZTdevice().close(other);
	}
}

// The driver's generations: every change of the memory its DMA writes raises the set-up
// generation, and each start counts and names the set-up it acquires into.
TEST_F(SimFrames, SetupsAndStartsCarryTheirGenerations)
{
	const tZTstatusDynamic first = dynamic();
	EXPECT_NE(first.setupGeneration, 0u);
	ASSERT_EQ(setup(2), 0);
	tZTstatusDynamic d = dynamic();
	EXPECT_EQ(d.setupGeneration, first.setupGeneration + 1);
	EXPECT_EQ(d.startCount, first.startCount);
	ASSERT_EQ(transition(4, 0), 0);
	d = dynamic();
	EXPECT_EQ(d.startCount, first.startCount + 1);
	EXPECT_EQ(d.startSetup, first.setupGeneration + 1);
	EXPECT_NE(setup(3), 0) << "no set-up while acquiring";
	EXPECT_EQ(dynamic().setupGeneration, first.setupGeneration + 1);
	ASSERT_EQ(transition(1, 0), 0);
	EXPECT_EQ(dynamic().startCount, first.startCount + 1) << "a stop is no start";
	ASSERT_EQ(setup(3), 0);
	d = dynamic();
	EXPECT_EQ(d.setupGeneration, first.setupGeneration + 2);
	EXPECT_EQ(d.startSetup, first.setupGeneration + 1) << "the last start's set-up";
	ASSERT_EQ(ZTSimUserBufferGone(kNode), 0);
	EXPECT_EQ(dynamic().setupGeneration, first.setupGeneration + 3);
}

} // namespace

namespace
{

// A frame captured while one process touches the board is in the buffers another process
// maps: the driver buffers are one piece of memory for all.
TEST_F(SimFrames, AnotherProcessSeesTheFramesInItsOwnMap)
{
	ASSERT_EQ(setup(4), 0);
	ASSERT_EQ(transition(4, 0), 0);
	int ready[2];
	ASSERT_EQ(pipe(ready), 0);
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		int fd = openNode(kNode, O_RDONLY);
		void *m = ZTdevice().mmap(nullptr, 4 * kSpacing, PROT_READ, MAP_SHARED, fd, 0);
		(void)!write(ready[1], "r", 1);
		pollfd p{fd, 0x0001, 0};
		int n = ZTdevice().poll(&p, 1, 60000);
		uint32_t id = 99;
		int rc = ZTSimCheckFrame(m, kFrameBytes, &id);
		_exit(m != MAP_FAILED && n == 1 && rc == 0 && id == 0 ? 0 : 1);
	}
	char r;
	ASSERT_EQ(read(ready[0], &r, 1), 1);
	for (int i = 0; i < 5000; i++) {
		uint32_t waiting = 0;
		ZTSimGetStatusField(kNode, 1, 44, &waiting);
		if (waiting)
			break;
		usleep(1000);
	}
	ASSERT_EQ(ZTSimEmitFrames(kNode, 1), 0);
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	close(ready[0]);
	close(ready[1]);
}

} // namespace

namespace
{

// A process that dies holding the node open is reaped at the next open: the acquisition it
// started stops and the driver buffers it set up go, so the next process can set up and
// start; a dead process that only watched leaves the acquisition of another running.
TEST_F(SimFrames, ADeadOpenerTakesItsAcquisitionAndBuffersWithIt)
{
	const struct {
		const char *name;
		bool childAcquires;
	} kCases[] = {{"the dead process acquired", true}, {"the dead process watched", false}};
	for (const auto &c : kCases) {
		SCOPED_TRACE(c.name);
		ASSERT_EQ(transition(1, 0), 0);
		ASSERT_EQ(setup(0), 0);
		if (!c.childAcquires) {
			ASSERT_EQ(setup(4), 0);
			ASSERT_EQ(transition(4, 0), 0);
		}
		int ready[2];
		ASSERT_EQ(pipe(ready), 0);
		const pid_t child = fork();
		ASSERT_GE(child, 0);
		if (child == 0) {
			const int fd = openNode(kNode, O_RDWR);
			tZTbufferSetup s{4, 8, 1, 1000, 100, 16, 2, 7, 0};
			const bool ok = fd > 0 && (!c.childAcquires ||
			                           (request(fd, ZT_SET_DMA_FRAME_COUNT, &s) == 0 &&
			                            cZTsimTest::transition(fd, 4, 0) == 0));
			(void)!write(ready[1], ok ? "y" : "n", 1);
			pause(); // killed holding the node open, acquiring or not
			_exit(0);
		}
		char ok = 0;
		ASSERT_EQ(read(ready[0], &ok, 1), 1);
		close(ready[0]);
		close(ready[1]);
		ASSERT_EQ(kill(child, SIGKILL), 0);
		ASSERT_EQ(waitpid(child, nullptr, 0), child);
		ASSERT_EQ(ok, 'y');

		const int next = openNode(kNode, O_RDWR);
		ASSERT_GT(next, 0);
		const tZTstatusDynamic d = dynamic();
		EXPECT_EQ(d.openCount, 2u);
		if (c.childAcquires) {
			EXPECT_EQ(d.stateWord & 7, 1u);
			EXPECT_EQ(d.setupLevel, 5u) << "the dead process's buffers are released";
			ASSERT_EQ(setup(4), 0) << "not busy";
			ASSERT_EQ(transition(4, 0), 0);
		} else {
			EXPECT_EQ(d.stateWord & 7, 4u);
			EXPECT_EQ(d.setupLevel, 6u);
		}
		ASSERT_EQ(ZTSimEmitFrames(kNode, 1), 0);
		const uint32_t last = dynamic().counters[kZTicEOF] - 1;
		uint8_t *m = map(4, kSpacing);
		ASSERT_NE(m, nullptr);
		EXPECT_EQ(frameIn(m + last % 4 * kSpacing, kFrameBytes), int64_t(last));
		ZTdevice().munmap(map_, mapLength_);
		map_ = nullptr;
		ZTdevice().close(next);
	}
}

// A look at a node at a time older than the last look's (a poll that read the time, then waited
// for the board's lock while another process's request accounted later frames) counts no frame:
// the driver's frame count never jumps or runs backwards. Before, the difference of the two
// looks wrapped and the older one added 2^31 frames; from there each look took the count down,
// and every delivery after it answered an overrun.
TEST_F(SimFrames, ALookAtAnOlderTimeCountsNoFrame)
{
	ASSERT_EQ(setup(4), 0);
	constexpr uint64_t kPeriod = 1000000000; // 1 s: real time adds no frame meanwhile
	ASSERT_EQ(ZTSimSetFramePeriod(kNode, kPeriod), 0);
	ASSERT_EQ(transition(4, 0), 0);
	ZTsim::tHeader *h = ZTsim::active();
	ASSERT_NE(h, nullptr);
	auto look = [&](uint64_t periods) {
		ZTsim::cBoardLock lock(h, kNode);
		ZTsim::cNow at(h->nodes[kNode].acqStartNs + periods * kPeriod + kPeriod / 2);
		bool notify = false;
		ZTsim::catchUp(h, kNode, at, notify);
	};
	look(5);
	EXPECT_EQ(dynamic().counters[kZTicEOF], 5u); // this request's own look is older still
	look(3);
	EXPECT_EQ(dynamic().counters[kZTicEOF], 5u);
	look(6);
	EXPECT_EQ(dynamic().counters[kZTicEOF], 6u);
}

// The driver buffers are backed and mapped before an acquisition's first frame is due, so the
// first frame after a start costs what the others do (no first-touch page faults in it).
TEST_F(SimFrames, TheBuffersAreBackedBeforeTheFirstFrame)
{
	ASSERT_EQ(setup(4), 0);
	uint8_t *m = map(4, kSpacing);
	ASSERT_NE(m, nullptr);
	ASSERT_EQ(transition(4, 0), 0);
	const long page = sysconf(_SC_PAGESIZE);
	std::vector<unsigned char> resident(size_t((4 * kSpacing + page - 1) / page));
	ASSERT_EQ(mincore(m, 4 * kSpacing, resident.data()), 0);
	size_t backed = 0;
	for (unsigned char r : resident)
		backed += r & 1;
	EXPECT_EQ(backed, resident.size());
}

} // namespace
