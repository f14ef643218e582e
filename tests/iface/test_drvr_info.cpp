// Driver information and pass-through requests on a simulated board.
#include <cstring>
#include <string>
#include <vector>

#include "CifaceFixture.h"

namespace
{

// Log texts captured since the last clear. The callback has no context argument, so they live at
// file scope, and SetUp empties them before each test.
std::vector<std::string> gTexts;
int capture(unsigned, unsigned, const char *, const char *text)
{
	gTexts.push_back(text);
	return 0;
}

class DrvrInfo : public CifaceTest
{
protected:
	void SetUp() override
	{
		CifaceTest::SetUp();
		// The first value gives three frames; with the two blocks per frame set below, the lists
		// hold 3 * 2 = 6 records. GPD selector 2 later reads back the 0x21.
		tZTbufferSetup s{3, 8, 1, 64, 4, 0, 0, 0x21, 0};
		ASSERT_EQ(request(good->VFGfileDescriptor(), ZT_SET_DMA_FRAME_COUNT, &s), 0);
		ASSERT_EQ(ZTSimSetBlockCount(0, 2), 0);
		gTexts.clear();
		ZTsetLogPush(capture);
	}
	void TearDown() override
	{
		// The hook goes first, so the closing request is not captured. That request uses good's
		// descriptor and therefore precedes the base teardown.
		ZTsetLogPush(nullptr);
		tZTbufferSetup none{};
		request(good->VFGfileDescriptor(), ZT_SET_DMA_FRAME_COUNT, &none);
		CifaceTest::TearDown();
	}
	bool logged(const std::string &text) const
	{
		for (const std::string &t : gTexts)
			if (t == text)
				return true;
		return false;
	}
};

TEST_F(DrvrInfo, DMAinfoSizesRefusesOneByteShortAndFillsAnExactFit)
{
	tCIU32 frames = 99;
	tCIU64 bytes = 99;
	ASSERT_EQ(CiGetDMAinfo(h, &frames, &bytes, nullptr, 0), kCIEnoErr);
	EXPECT_EQ(frames, 3u);
	EXPECT_EQ(bytes, 3u * 2 * sizeof(tCIdmaInfo));

	std::vector<tCIdmaInfo> records(6);
	std::memset(records.data(), 0xEE, 6 * sizeof(tCIdmaInfo));
	// One byte too few fills nothing yet still reports the sizes, so a caller can allocate and try
	// again.
	EXPECT_EQ(CiGetDMAinfo(h, &frames, &bytes, records.data(), bytes - 1), kCIEmemoryErr);
	EXPECT_EQ(frames, 3u);
	EXPECT_EQ(bytes, 6 * sizeof(tCIdmaInfo));
	EXPECT_EQ(records[0].frame, 0xEEEEEEEEu) << "nothing is filled without room";

	gTexts.clear();
	ASSERT_EQ(CiGetDMAinfo(h, &frames, &bytes, records.data(), bytes), kCIEnoErr);
	for (unsigned k = 0; k < 6; k++) {
		SCOPED_TRACE(k);
		// Records run frame by frame: k = 3 is frame 1, block 1, with word4 0x10000 + 32.
		EXPECT_EQ(records[k].frame, k / 2);
		EXPECT_EQ(records[k].block, k % 2);
		// The simulator's fourth word: 0x3_0000_0000 + frame << 16 + block * 32.
		EXPECT_EQ(records[k].word4, ((k / 2) << 16) + (k % 2) * 32);
		EXPECT_EQ(records[k].word3, (k % 2) ? 1u : 0u);
	}
	EXPECT_TRUE(logged("cZTVFG::GetDMAinfo: at end 0 remain"));
}

// The driver's lists grow between the sizing and the filling pass: the fill stops at the
// caller's capacity instead of writing past it.
int growOnFill(const char *format, ...)
{
	// The callback gets the format string before its values are put in, so only the fixed text
	// ahead of the first value is compared. Four blocks per frame turn the 6 records into 12.
	if (std::strncmp(format, "cZTVFG::GetDMAinfo: will load fr ", 33) == 0)
		ZTSimSetBlockCount(0, 4);
	return 0;
}

TEST_F(DrvrInfo, FillingStopsAtTheCapacityWhenTheDriverListGrew)
{
	tCIU32 frames = 0;
	tCIU64 bytes = 0;
	ASSERT_EQ(CiGetDMAinfo(h, &frames, &bytes, nullptr, 0), kCIEnoErr);
	// Room for all 3 * 4 = 12 records of the grown list, although the call is told of only six: an
	// overrun then shows in the pattern instead of corrupting the heap.
	std::vector<tCIdmaInfo> records(12);
	std::memset(records.data(), 0xEE, 12 * sizeof(tCIdmaInfo));
	good->SetDebugFn(growOnFill);
	EXPECT_EQ(CiGetDMAinfo(h, &frames, &bytes, records.data(), 6 * sizeof(tCIdmaInfo)), kCIEmemoryErr);
	good->SetDebugFn(nullptr);
	// With four blocks per frame, record 5 belongs to frame 5 / 4 = 1; with the former two it
	// would be frame 2.
	EXPECT_EQ(records[5].frame, 1u) << "what fits is filled";
	for (unsigned k = 6; k < 12; k++)
		EXPECT_EQ(records[k].frame, 0xEEEEEEEEu) << k;
}

TEST_F(DrvrInfo, SGinfoNeedsOneRecordPerBlock)
{
	tCIU32 frames = 0;
	tCIU64 bytes = 0;
	ASSERT_EQ(CiGetSGinfo(h, &frames, &bytes, nullptr, 0), kCIEnoErr);
	EXPECT_EQ(bytes, 6 * sizeof(tCIsgInfo));
	std::vector<tCIsgInfo> records(6);
	EXPECT_EQ(CiGetSGinfo(h, &frames, &bytes, records.data(), bytes - 1), kCIEmemoryErr);
	ASSERT_EQ(CiGetSGinfo(h, &frames, &bytes, records.data(), bytes), kCIEnoErr);
	EXPECT_EQ(records[5].frame, 2u);
	EXPECT_EQ(records[5].block, 1u);
	// 0x300000000 + 0x20000 + 0x20 = 0x300020020, compared with its upper bits.
	EXPECT_EQ(records[5].word4, 0x300000000ull + (2u << 16) + 32);
	EXPECT_TRUE(logged("cZTVFG::GetSGinfo: at end 0 remain"));
}

TEST_F(DrvrInfo, NodeLookupOfAddressZeroSendsNoRequest)
{
	// Address 0 is answered with 0xFFFFFFFF and no error; the unchanged request count proves that
	// the driver was not asked.
	const int before = ZTSimRequestLogCount();
	tCIU32 node = 5;
	EXPECT_EQ(CiGetNodeForPhys(h, 0, &node), kCIEnoErr);
	EXPECT_EQ(node, 0xFFFFFFFFu);
	EXPECT_EQ(CiGetNodeForVirt(h, 0, &node), kCIEnoErr);
	EXPECT_EQ(node, 0xFFFFFFFFu);
	EXPECT_EQ(ZTSimRequestLogCount(), before);
	EXPECT_EQ(CiGetNodeForPhys(h, 0x1000, &node), kCIEnoErr);
	EXPECT_EQ(node, 0u);
	EXPECT_EQ(ZTSimRequestLogCount(), before + 1);
}

TEST_F(DrvrInfo, FailedRequestsGiveTheirDocumentedResults)
{
	tCIU64 physical = 7;
	ASSERT_EQ(ZTSimFailRequest(0, ZT_MISC_DRVR_INFO, EIO, 1), 0);
	EXPECT_EQ(CiGetPhysicalAddr(h, &physical, &physical), kCIEfailureErr);
	EXPECT_EQ(physical, 0u);
	tCIU32 node = 0;
	// Each armed failure covers one request, so it is set again. The node lookup passes the
	// driver's EIO on, whereas CiGetPhysicalAddr turns it into kCIEfailureErr.
	ASSERT_EQ(ZTSimFailRequest(0, ZT_MISC_DRVR_INFO, EIO, 1), 0);
	EXPECT_EQ(CiGetNodeForVirt(h, 0x1000, &node), EIO);
	EXPECT_EQ(node, 0xFFFFFFFFu);
}

TEST_F(DrvrInfo, DriverPhysicalListIsACountedAllocationOfOneWordPerFrame)
{
	const int64_t before = cZTVFG::Outstanding();
	tCIU64 *list = nullptr;
	tCIU64 count = 0;
	ASSERT_EQ(CiGetDrvrPhys(h, &list, &count), kCIEnoErr);
	ASSERT_NE(list, nullptr);
	EXPECT_EQ(count, 3u);
	EXPECT_NE(list[0], list[1]);
	EXPECT_EQ(cZTVFG::Outstanding(), before + 1);
	CiFree(list);
	EXPECT_EQ(cZTVFG::Outstanding(), before);

	// list still holds the freed address here, so the null check below shows that a failing call
	// overwrites it.
	ASSERT_EQ(ZTSimFailRequest(0, ZT_MISC_DRVR_INFO, EIO, 1), 0);
	EXPECT_EQ(CiGetDrvrPhys(h, &list, &count), EIO);
	EXPECT_EQ(list, nullptr);
	EXPECT_EQ(cZTVFG::Outstanding(), before);
}

TEST_F(DrvrInfo, GPDSelectors)
{
	tCIU32 x = 0;
	EXPECT_EQ(CiGPD(h, 2, &x), kCIEnoErr);
	EXPECT_EQ(x, 0x21u);
	EXPECT_EQ(CiGPD(h, 4, &x), kCIErangeErr);
	EXPECT_TRUE(logged("cZTVFG::GPD: do not know 4"));
	EXPECT_EQ(CiGPD(h, 1, nullptr), kCIEnullArg);
}

TEST_F(DrvrInfo, PassThroughsReachTheDriverAndKeepTheIOflags)
{
	tZTioctl_ZT_SPECIAL_TEST t{};
	t.test = 3;
	EXPECT_EQ(CiSpecialTest(h, &t), kCIEnoErr);
	t.test = 99;
	EXPECT_EQ(CiSpecialTest(h, &t), EINVAL);
	EXPECT_TRUE(logged("cZTVFG::SpecialTest: entry 99"));
	EXPECT_EQ(CiSpecialTest(h, nullptr), kCIEnullArg);

	tZTioctl_ZT_SPECIAL_DRVR_IO io{};
	io.operation = 1;
	io.value = 0x80000;
	ASSERT_EQ(ZTSimFailRequest(0, ZT_SPECIAL_DRVR_IO, EIO, 1), 0);
	EXPECT_EQ(CiSpecialDrvrIO(h, &io), EIO);
	// The option keeps the flags even though the driver request failed.
	EXPECT_EQ(good->IntOption(kZTioDrvrIOflags), 0x80000);
}

TEST_F(DrvrInfo, DualPortMemoryIsNotSupportedByTheBase)
{
	tCIU32 words[2] = {};
	EXPECT_EQ(CiWrrdDPM(h, 0, 0, 1, words, 0, 0, 1, words), kCIEnotSupported);
}

} // namespace
