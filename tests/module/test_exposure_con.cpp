// The exposure functions on the simulated Orvik: validation before any request, the program the
// sequencer holds afterwards, and the routing over the SEL_* fields; the read-back on every
// board of the second-generation engine, the CoaXPress ones too.
#include "module/utils/ExposureCon.h"
#include "support/ZTsimFixture.h"

#include "ZTci.h"
#include "ZTciIface.h"
#include "ZTsim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A board of the default set and the camera file it is opened with.
struct tBoard {
	unsigned node;
	const char *camera;
};
void PrintTo(const tBoard &b, std::ostream *out)
{
	*out << "node " << b.node;
}
constexpr tBoard kOrvik{8, ZT_FIXTURE_INSTALL "/orvikCL.ztml"};
constexpr const char *kCXPcamera = ZT_SAMPLES "/cxp/CXPArea640x480x8.ztml";

class ExposureCon : public cZTsimTest
{
protected:
	void SetUp() override { openBoard(kOrvik); }
	void openBoard(const tBoard &b)
	{
		cZTsimTest::SetUp();
		setenv("ZENTREL_INSTALL_DIRS", ZT_FIXTURE_INSTALL, 1);
		if (b.node != kOrvik.node) {
			const int wiring[4] = {0, -1, -1, -1}; // the camera's one connection on host link 0
			ASSERT_EQ(ZTSimCXPAttachCamera(b.node, nullptr, wiring), 0);
		}
		ASSERT_EQ(ZTSimUseVirtualTime(1), 0); // the bring-up's waits
		ASSERT_EQ(CiVFGopen(b.node, 1, &h_), kCIEnoErr);
		std::string camera = b.camera;
		ASSERT_EQ(CiVFGapplyCameraFile(h_, camera.data()), kCIEnoErr);
	}
	void TearDown() override
	{
		if (h_)
			CiVFGclose(h_);
		cZTsimTest::TearDown();
	}
	tCIU32 field(const char *name)
	{
		const int index = CiFieldNdxFromStr(h_, const_cast<char *>(name));
		EXPECT_GE(index, 0) << name;
		tCIU32 value = 0xDEADu;
		EXPECT_EQ(CiFieldPeek(h_, tCIU32(index), &value), kCIEnoErr) << name;
		return value;
	}
	void setField(const char *name, tCIU32 value)
	{
		const int index = CiFieldNdxFromStr(h_, const_cast<char *>(name));
		ASSERT_GE(index, 0) << name;
		ASSERT_EQ(CiFieldPoke(h_, tCIU32(index), value), kCIEnoErr) << name;
	}
	tCIp h_ = nullptr;
};

TEST_F(ExposureCon, RefusedValuesAnswerTheirCodeBeforeAnyRequest)
{
	const struct {
		double exposure, period;
		tCIU32 mode;
		int code;
	} rows[] = {
	    {0.00029, 1.0, 0, 61},         {1.0, 0.00029, 0, 61},
	    {102300000.1, 1.0, 0, 61},     {1.0, 102300000.1, 0, 61},
	    {kNaN, 1.0, 0, 61},            {1.0, kNaN, 0, 61},
	    {kInf, 1.0, 0, 61},            {1.0, kInf, 0, 61},
	    {-kInf, 1.0, 0, 61},           {1.0, -kInf, 0, 61},
	    {10.0, 5.0, 0, 62},            {1.0, 2.0, 3, 63},
	    {1.0, 2.0, 0xFFFFFFFFu, 63},
	};
	for (const auto &r : rows) {
		ASSERT_EQ(ZTSimRequestLogClear(), 0);
		EXPECT_EQ(CiExposureControlSet(h_, r.exposure, r.period, r.mode, true, 1), r.code)
		    << r.exposure << " " << r.period << " " << r.mode;
		EXPECT_EQ(ZTSimRequestLogCount(), 0) << r.exposure << " " << r.period;
	}
	// The checks need no board at all.
	EXPECT_EQ(CiExposureControlSet(nullptr, kNaN, 1.0, 0, true, 0), 61);
}

class ExposureReadBack : public ExposureCon, public ::testing::WithParamInterface<tBoard>
{
protected:
	void SetUp() override { openBoard(GetParam()); }
};

TEST_P(ExposureReadBack, BoundsPassAndTheProgramReadsBack)
{
	const struct {
		double exposure, period;
		tCIU32 mode;
		bool high;
	} rows[] = {
	    {0.0003, 102300000.0, 0, true},  {0.0003, 0.0003, 1, false}, {1.0, 1.0, 0, true},
	    {2.5, 10.0, 1, true},            {2.5, 10.0, 2, false},      {0.5, 33.0, 0, false},
	    {0.0003, 0.001, 0, true},        {0.0007, 0.0013, 1, true},  {33.3333, 100.0, 0, false},
	    {1.0, 2.0, 0, true},
	    {92365.525, 99708.8521, 2, true}, {1.0001, 102299999.9997, 0, true},
	};
	for (const auto &r : rows) {
		ASSERT_EQ(CiExposureControlSet(h_, r.exposure, r.period, r.mode, r.high, 0), 0)
		    << r.exposure << " " << r.period;
		double exposure = -1, period = -1;
		tCIU32 mode = 99, outputs = 99;
		bool high = !r.high;
		ASSERT_EQ(CiExposureControlGet(h_, &exposure, &period, &mode, &high, &outputs), 0);
		// Whole 100 ns steps read back exactly, so what was read can be set again.
		EXPECT_EQ(exposure, r.exposure);
		EXPECT_EQ(period, r.period);
		EXPECT_EQ(mode, r.mode);
		EXPECT_EQ(high, r.high);
		EXPECT_EQ(outputs, 0u);
		// What was read is accepted again as it is.
		EXPECT_EQ(CiExposureControlSet(h_, exposure, period, mode, high, outputs), 0);
	}
}

// The Orvik, the Hollis, the Ulo and the Rowan share the engine and its sequencer tables.
INSTANTIATE_TEST_SUITE_P(EveryEngineBoard, ExposureReadBack,
                         ::testing::Values(kOrvik, tBoard{6, kCXPcamera}, tBoard{10, kCXPcamera},
                                           tBoard{11, kCXPcamera}),
                         [](const auto &info) { return "node" + std::to_string(info.param.node); });

TEST_F(ExposureCon, RoutingFollowsTheOutputBitsAndLeavesOtherUsersAlone)
{
	ASSERT_EQ(CiExposureControlSet(h_, 1.0, 2.0, 0, true, 2049), 0);
	EXPECT_EQ(field("SEL_CC1"), 2u);
	EXPECT_EQ(field("SEL_TRIG"), 5u);
	double e, p;
	tCIU32 m, outputs = 0;
	bool high;
	ASSERT_EQ(CiExposureControlGet(h_, &e, &p, &m, &high, &outputs), 0);
	EXPECT_EQ(outputs, 2049u);

	// A CC field holding another user's value keeps it while its bit is clear.
	setField("SEL_CC2", 3);
	ASSERT_EQ(CiExposureControlSet(h_, 1.0, 2.0, 0, true, 0), 0);
	EXPECT_EQ(field("SEL_CC1"), 0u);
	EXPECT_EQ(field("SEL_TRIG"), 0u);
	EXPECT_EQ(field("SEL_CC2"), 3u);
	ASSERT_EQ(CiExposureControlGet(h_, &e, &p, &m, &high, &outputs), 0);
	EXPECT_EQ(outputs, 0u);

	// Every bit at once, the GP bits among them: those touch nothing and never come back.
	const tCIU32 gp = 0x7F0u;
	ASSERT_EQ(CiExposureControlSet(h_, 1.0, 2.0, 0, true, 0x3FFFu), 0);
	for (const char *name : {"SEL_CC1", "SEL_CC2", "SEL_CC3", "SEL_CC4"})
		EXPECT_EQ(field(name), 2u) << name;
	for (const char *name : {"SEL_TRIG", "SEL_ENCA", "SEL_ENCB"})
		EXPECT_EQ(field(name), 5u) << name;
	ASSERT_EQ(CiExposureControlGet(h_, &e, &p, &m, &high, &outputs), 0);
	EXPECT_EQ(outputs, 0x3FFFu & ~gp);
	ASSERT_EQ(CiExposureControlSet(h_, 1.0, 2.0, 0, true, gp), 0);
	ASSERT_EQ(CiExposureControlGet(h_, &e, &p, &m, &high, &outputs), 0);
	EXPECT_EQ(outputs, 0u);
}

TEST_F(ExposureCon, GetWithANullOutputWritesNothing)
{
	double e = -1, p = -1;
	tCIU32 m = 7, o = 7;
	bool high = true;
	EXPECT_EQ(CiExposureControlGet(h_, nullptr, &p, &m, &high, &o), kCIEnullArg);
	EXPECT_EQ(CiExposureControlGet(h_, &e, &p, &m, &high, nullptr), kCIEnullArg);
	EXPECT_EQ(e, -1);
	EXPECT_EQ(m, 7u);
}

TEST_F(ExposureCon, AClosedBoardAnswersTheLibraryCodes)
{
	ASSERT_EQ(CiVFGclose(h_), kCIEnoErr);
	tCIp gone = h_;
	h_ = nullptr;
	EXPECT_EQ(CiExposureControlSet(gone, 1.0, 2.0, 0, true, 1), 64);
	double e, p;
	tCIU32 m, o;
	bool high;
	EXPECT_NE(CiExposureControlGet(gone, &e, &p, &m, &high, &o), 0);
}

} // namespace
