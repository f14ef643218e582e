// Signal set-up of the engine through CiSignalSetup: the CON548 mask bit, the global enable and
// the driver signal and poll bits each signal's handle gets.
#include <gtest/gtest.h>

#include "ZTorvikFixture.h"

using Signals = cOrvikTest;

namespace
{

// One expected outcome per signal. The bit field is a position, which the test shifts into a mask,
// so 26 stands for 0x4000000.
struct tSignalRow {
	const char *name;
	tCIU32 signal;
	uint8_t driverSignal;
	unsigned bit; // in CON548
	uint16_t pollBits;
};
// The name is more than a trace label: it is matched inside the engine's pushed message, so its
// spelling must agree with the engine's.
const tSignalRow kSignals[] = {
    {"Gn2xAcquired", 7, 7, 1, 0x1000},
    {"Gn2zAcquired", 8, 8, 2, 0x1000},
    {"Gn2bmError", 9, 9, 26, 0x200},
    {"Gn2aeLossOfSync", 10, 10, 27, 0x200},
    {"Gn2pciePktDropped", 11, 11, 28, 0x200},
    {"Gn2encA", 12, 12, 5, 0x40},
    {"Gn2encB", 13, 13, 4, 0x40},
    {"Gn2xStart", 14, 14, 8, 0x1000},
    {"Gn2yStart", 15, 15, 7, 0x1000},
    {"Gn2zStart", 16, 16, 9, 0x1000},
    {"EOF", 5, 5, 0, 0x1},
    {"TRIG", 1, 1, 6, 0x4},
};

} // namespace

TEST_F(Signals, EachSignalArmsItsMaskBitAndTheGlobalEnable)
{
	cTestOrvik *board = open(kNode, 1);
	ASSERT_NE(board, nullptr);
	tCIp h = handle(board);
	for (const tSignalRow &r : kSignals) {
		SCOPED_TRACE(r.name);
		const tCIU32 mask = 1u << r.bit;
		mark();
		tCIsignalHandle signal = nullptr;
		ASSERT_EQ(CiSignalSetup(h, r.signal, 0, &signal), kCIEnoErr);
		// Each entry is register, value, mask, and the vector comparison also fixes order and
		// count. For TRIG, bit 6 gives {548, 0x40, 0x40}, followed by the enable in 490.
		EXPECT_EQ(registerWrites(),
		          (std::vector<tRegWrite>{{548, mask, mask}, {490, 0x100, 0x100}}));
		EXPECT_EQ(signal->driverSignal, r.driverSignal);
		EXPECT_EQ(signal->pollBits, r.pollBits);
		EXPECT_TRUE(pushed(std::string("cZTVFGDMAQ2::SetSignalEnabled: set 1 on ") +
		                   r.name + "/0"));
		// Marking again leaves the arming writes out of the next comparison, which expects exactly
		// one write.
		mark();
		ASSERT_EQ(CiSignalCleanup(h, signal, 0, nullptr), kCIEnoErr);
		// Disarming clears the bit alone; the global enable stays.
		EXPECT_EQ(registerWrites(), (std::vector<tRegWrite>{{548, 0, mask}}));
		EXPECT_EQ(reg(490) & 0x100, 0x100u);
		EXPECT_EQ(reg(548) & mask, 0u);
	}
}

TEST_F(Signals, ReadOnlyOpenFillsTheHandleAndWritesNothing)
{
	cTestOrvik *board = open(kNode, 0);
	ASSERT_NE(board, nullptr);
	mark();
	tCIsignalHandle signal = nullptr;
	// Setup still has to succeed without write permission, so the driver signal and poll bits
	// below must be filled in even though no mask is armed.
	ASSERT_EQ(CiSignalSetup(handle(board), 5, 0, &signal), kCIEnoErr);
	EXPECT_TRUE(requests(ZT_REGISTER_WRITE).empty());
	EXPECT_TRUE(pushed("cZTVFGDMAQ2::SetSignalEnabled(WARN:): no write permission. int masks "
	                   "unmodified."));
	EXPECT_EQ(signal->driverSignal, 5);
	EXPECT_EQ(signal->pollBits, 0x1);
	EXPECT_EQ(CiSignalCleanup(handle(board), signal, 0, nullptr), kCIEnoErr);
}

TEST_F(Signals, EngineRefusesWhatItCannotArm)
{
	cTestOrvik *board = open(kNode, 1);
	ASSERT_NE(board, nullptr);
	tPrivateSignalHandle signal{};
	signal.signal = 2; // the serial port's
	// No table row uses 77, so finding it afterwards shows that a refused call left the field
	// alone.
	signal.driverSignal = 77;
	// The qualified call bypasses any override in the board's class, so the answer is the engine's
	// own.
	EXPECT_EQ(board->cZTVFGDMAQ2::SetSignalEnabled(&signal, 1), kCIEnotSupported);
	EXPECT_EQ(signal.driverSignal, 77) << "left for the family's other feature";
	// Signal 5 is one the engine accepts, which leaves the link of 1 as the cause of the range
	// error.
	signal.signal = 5;
	signal.link = 1;
	EXPECT_EQ(board->cZTVFGDMAQ2::SetSignalEnabled(&signal, 1), kCIErangeErr);
	EXPECT_EQ(board->cZTVFGDMAQ2::SetSignalEnabled(nullptr, 1), kCIEnullArg);

	// A refused write is the answer: the handle stays unarmed.
	signal.link = 0;
	ASSERT_EQ(ZTSimFailRequest(kNode, ZT_REGISTER_WRITE, EIO, 1), 0);
	EXPECT_EQ(board->SetSignalEnabled(&signal, 1), EIO);
	EXPECT_EQ(signal.driverSignal, 77);
	tCIsignalHandle armed = nullptr;
	// The failure is injected anew for the C entry, which must pass EIO on and leave the caller's
	// handle null.
	ASSERT_EQ(ZTSimFailRequest(kNode, ZT_REGISTER_WRITE, EIO, 1), 0);
	EXPECT_EQ(CiSignalSetup(handle(board), 5, 0, &armed), EIO);
	EXPECT_EQ(armed, nullptr);
}
