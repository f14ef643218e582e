// The simulated first-generation UART and camera, driven by raw requests as the driver sees them.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ZTsim.h"
#include "board/core/ZTdeviceSeam.h"
#include "support/ZTsimFixture.h"

namespace
{

constexpr uint32_t kRBR = 52, kTHR = 53, kDLL = 54, kIER = 55, kDLM = 56, kIIR = 57, kFCR = 58,
                   kLCR = 59, kMCR = 60, kLSR = 61, kSCR = 63;
constexpr uint32_t kDR = 0x01, kOE = 0x02, kTHRE = 0x20, kTEMT = 0x40;

class SimUart : public cZTsimTest
{
protected:
	void SetUp() override
	{
		cZTsimTest::SetUp();
		ASSERT_EQ(ZTSimUseVirtualTime(1), 0);
		for (unsigned node : {0u, 2u, 3u}) {
			fd_[node] = openNode(node, O_RDWR);
			ASSERT_GE(fd_[node], 0);
		}
	}
	void TearDown() override
	{
		for (int fd : fd_)
			if (fd >= 0)
				ZTdevice().close(fd);
		cZTsimTest::TearDown();
	}
	void put(unsigned node, uint32_t reg, uint32_t value, uint32_t mask = 0xFF)
	{
		tZTreqRegWrite w{reg, value, mask};
		ASSERT_EQ(request(fd_[node], ZT_REGISTER_WRITE, &w), 0);
	}
	uint32_t get(unsigned node, uint32_t reg)
	{
		tZTreqRegRead r{reg, 0};
		EXPECT_EQ(request(fd_[node], ZT_REGISTER_READ, &r), 0);
		return r.value;
	}
	// Clock on, `divisor`, 8 bits no parity one stop bit, FIFOs on.
	void program(unsigned node, uint32_t divisor)
	{
		put(node, 0, 0x4000, 0x4000);
		put(node, kLCR, 0x83);
		put(node, kDLM, divisor >> 8);
		put(node, kDLL, divisor & 0xFF);
		put(node, kLCR, 0x03);
		put(node, kFCR, 0x07);
	}
	uint32_t ringCount(unsigned node)
	{
		const tZTstatusDynamic d = dynamic(fd_[node]);
		return (d.serialWrite - d.serialRead) % 4096;
	}
	int fd_[4] = {-1, -1, -1, -1};
};

TEST_F(SimUart, RegistersBehaveAsA16550)
{
	// The latch answers only while LCR bit 7 is open; writes with it closed are lost.
	put(0, kDLL, 0x30);
	put(0, kLCR, 0x80);
	EXPECT_EQ(get(0, kDLL), 0u);
	put(0, kDLL, 0x30);
	put(0, kDLM, 0x01);
	EXPECT_EQ(get(0, kDLL), 0x30u);
	EXPECT_EQ(get(0, kDLM), 0x01u);
	put(0, kLCR, 0x03);
	EXPECT_EQ(get(0, kDLL), 0u);
	put(0, kSCR, 0xA5);
	EXPECT_EQ(get(0, kSCR), 0xA5u);
	// FIFOs off: no FIFO bits in IIR; on: both.
	EXPECT_EQ(get(0, kIIR), 0x01u);
	put(0, kFCR, 0x01);
	EXPECT_EQ(get(0, kIIR), 0xC1u);

	// Seventeen bytes into a sixteen-byte FIFO: the last is lost and the overrun is reported
	// once; a FIFO clear empties it.
	for (uint32_t k = 0; k < 17; ++k)
		ASSERT_EQ(ZTSimRegisterPoke(0, kRBR, 0x40 + k), 0);
	EXPECT_EQ(get(0, kLSR) & (kDR | kOE), kDR | kOE);
	EXPECT_EQ(get(0, kLSR) & (kDR | kOE), kDR);
	uint32_t peeked = 0;
	ASSERT_EQ(ZTSimRegisterPeek(0, kRBR, &peeked), 0);
	EXPECT_EQ(peeked, 0x40u);
	for (uint32_t k = 0; k < 8; ++k)
		EXPECT_EQ(get(0, kRBR), 0x40 + k);
	put(0, kFCR, 0x03);
	EXPECT_EQ(get(0, kLSR) & kDR, 0u);
}

TEST_F(SimUart, TheTransmitterTakesOneCharacterTimeAndNeedsItsClock)
{
	program(0, 48); // 9600 baud: ten bits of 104.2 us
	EXPECT_EQ(get(0, kLSR) & (kTHRE | kTEMT), kTHRE | kTEMT);
	put(0, kTHR, 'a');
	EXPECT_EQ(get(0, kLSR) & (kTHRE | kTEMT), 0u);
	ASSERT_EQ(ZTSimAdvanceTime(1000000), 0);
	EXPECT_EQ(get(0, kLSR) & kTHRE, 0u);
	ASSERT_EQ(ZTSimAdvanceTime(50000), 0);
	EXPECT_EQ(get(0, kLSR) & (kTHRE | kTEMT), kTHRE | kTEMT);
	uint8_t heard[4];
	uint32_t count = 0;
	ASSERT_EQ(ZTSimCLCameraHeard(0, heard, sizeof heard, &count), 0);
	EXPECT_EQ(count, 1u);

	// In fast mode at once; without the UART clock never.
	ASSERT_EQ(ZTSimGen1UartFast(0, 1), 0);
	put(0, kTHR, 'b');
	EXPECT_EQ(get(0, kLSR) & kTEMT, kTEMT);
	put(0, 0, 0, 0x4000);
	put(0, kTHR, 'c');
	ASSERT_EQ(ZTSimAdvanceTime(1000000000), 0);
	EXPECT_EQ(get(0, kLSR) & (kTHRE | kTEMT), 0u);
	ASSERT_EQ(ZTSimCLCameraHeard(0, heard, sizeof heard, &count), 0);
	EXPECT_EQ(count, 2u);
}

TEST_F(SimUart, ReceivedBytesGoToTheRingOnlyWhileTheSerialInterruptIsOn)
{
	program(0, 48);
	ASSERT_EQ(ZTSimGen1UartFast(0, 1), 0);
	ASSERT_EQ(ZTSimCLCameraSetMode(0, "echo", 0), 0);
	put(0, kTHR, 'x');
	EXPECT_EQ(get(0, kLSR) & kDR, kDR);
	EXPECT_EQ(get(0, kRBR), uint32_t('x'));
	EXPECT_EQ(ringCount(0), 0u);
	put(0, kIER, 0x01);
	put(0, 4, 0x110, 0x110);
	put(0, kTHR, 'y');
	EXPECT_EQ(ringCount(0), 1u);
	EXPECT_EQ(get(0, kLSR) & kDR, 0u);
	// Loopback: the camera hears nothing, the byte comes back.
	put(0, kMCR, 0x10);
	put(0, kTHR, 'z');
	EXPECT_EQ(ringCount(0), 2u);
	uint32_t count = 0;
	uint8_t heard[4];
	ASSERT_EQ(ZTSimCLCameraHeard(0, heard, sizeof heard, &count), 0);
	EXPECT_EQ(count, 2u);
}

TEST_F(SimUart, TesselHasOneUartWhoseRingIsTheMastersOne)
{
	program(2, 48);
	ASSERT_EQ(ZTSimGen1UartFast(2, 1), 0);
	put(3, kSCR, 0x5A);
	EXPECT_EQ(get(2, kSCR), 0x5Au);
	ASSERT_EQ(ZTSimCLCameraSetMode(3, "echo", 0), 0);
	put(2, kIER, 0x01);
	for (unsigned node : {2u, 3u})
		put(node, 4, 0x110, 0x110);
	// Neither holds UART_MASTER: the byte waits in the UART.
	put(2, kTHR, 'a');
	EXPECT_EQ(get(3, kLSR) & kDR, kDR);
	put(2, kFCR, 0x03);
	put(2, 11, 0x80000000u, 0x80000000u);
	put(3, 11, 0x80000000u, 0x80000000u); // the last one set wins
	put(2, kTHR, 'b');
	EXPECT_EQ(ringCount(3), 1u);
	EXPECT_EQ(ringCount(2), 0u);
}

TEST_F(SimUart, TwoProcessesSeeOneUart)
{
	program(0, 48);
	ASSERT_EQ(ZTSimGen1UartFast(0, 1), 0);
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		const int fd = ZTdevice().open("/dev/video0", O_RDWR);
		tZTreqRegWrite scratch{kSCR, 0x77, 0xFF}, data{kTHR, 'q', 0xFF};
		const bool ok = fd >= 0 && ZTdevice().ioctl(fd, ZT_REGISTER_WRITE, &scratch) == 0 &&
		                ZTdevice().ioctl(fd, ZT_REGISTER_WRITE, &data) == 0;
		ZTdevice().close(fd);
		_exit(ok ? 0 : 1);
	}
	int status = -1;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_EQ(WEXITSTATUS(status), 0);
	EXPECT_EQ(get(0, kSCR), 0x77u);
	EXPECT_EQ(get(0, kLSR) & kTEMT, kTEMT);
	uint8_t heard[4];
	uint32_t count = 0;
	ASSERT_EQ(ZTSimCLCameraHeard(0, heard, sizeof heard, &count), 0);
	ASSERT_EQ(count, 1u);
	EXPECT_EQ(heard[0], uint8_t('q'));
}

TEST_F(SimUart, ThePixelCounterMovesWhileTheCameraClockRuns)
{
	const uint32_t first = get(0, 4) & 0x01800000u;
	EXPECT_EQ(get(0, 4) & 0x01800000u, first);
	ASSERT_EQ(ZTSimCLCameraSetClock(0, 1), 0);
	EXPECT_NE(get(0, 4) & 0x01800000u, get(0, 4) & 0x01800000u);
}

} // namespace
