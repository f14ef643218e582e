// The camera-file library's version query and the pixel router's field sink on the C interface.
#include <cstring>

#include "CifaceFixture.h"
#include "PRD/fieldSink.h"
#include "ZTML/Private/ZTML_BoardVersion.h"

namespace
{

// Checks two internal interfaces against the public C calls they must agree with. The version
// query is compared with CiSysGetVersions, and a field sink made for a board handle is checked
// through the simulator's registers, CiErrStr and CiVFGqueryInfo.
class Hooks : public CifaceTest
{
};

TEST_F(Hooks, CamFileVersionQueryIsTheBoardLibrarys)
{
	// The pairs start out different, so equal results can't come from outputs left untouched.
	uint32_t lib = 1, drv = 1, lib2 = 2, drv2 = 2;
	const int32_t rc = ZTML::BoardGetVersions(&lib, &drv);
	EXPECT_EQ(rc, CiSysGetVersions(&lib2, &drv2));
	EXPECT_EQ(lib, lib2);
	EXPECT_EQ(drv, drv2);
	EXPECT_EQ(rc, ZTML::kBoardNoErr) << "the simulated driver agrees with the library";
	EXPECT_EQ(ZTML::BoardGetVersions(nullptr, &drv), ZTML::kBoardNullArg);
}

TEST_F(Hooks, FieldSinkReachesTheBoardsFieldsAndName)
{
	std::unique_ptr<prd::FieldSink> sink = prd::fieldSinkForBoard(h);
	EXPECT_EQ(sink->fieldNdxFromStr("TEST_FIELD"), 1u);
	EXPECT_EQ(sink->fieldNdxFromStr("NO_SUCH_FIELD"), prd::FieldSink::kNoField);
	ASSERT_EQ(sink->fieldPoke(1, 0xAB), kCIEnoErr);
	uint32_t reg = 0, value = 0;
	// Reads the register from the simulator, so the poke isn't judged by the sink's own peek. The
	// field occupies bits 4 to 11: 0xAB appears there as 0xAB0.
	ASSERT_EQ(ZTSimRegisterPeek(0, 5, &reg), 0);
	EXPECT_EQ((reg >> 4) & 0xFF, 0xABu);
	EXPECT_EQ(sink->fieldPeek(1, &value), kCIEnoErr);
	EXPECT_EQ(value, 0xABu);
	EXPECT_STREQ(sink->errStr(kCIEbadToken), CiErrStr(kCIEbadToken));

	char name[prd::FieldSink::kNameSize];
	// With no NUL in the buffer beforehand, the terminator has to come from vfgName().
	std::memset(name, 'x', sizeof name);
	ASSERT_EQ(sink->vfgName(name), kCIEnoErr);
	tCIU32 t, s, i, hi, lo, numa;
	char bus[64], expected[64];
	ASSERT_EQ(CiVFGqueryInfo(h, &t, &s, &i, bus, &hi, &lo, expected, &numa), kCIEnoErr);
	EXPECT_STREQ(name, expected);
}

TEST_F(Hooks, FieldSinkOnABadHandleFindsNothing)
{
	// A sink is still made for a bad handle; the error appears in each later call.
	std::unique_ptr<prd::FieldSink> sink = prd::fieldSinkForBoard(hBroken);
	EXPECT_EQ(sink->fieldNdxFromStr("TEST_FIELD"), prd::FieldSink::kNoField);
	uint32_t value = 0;
	EXPECT_EQ(sink->fieldPoke(1, 1), kCIEbadToken);
	EXPECT_EQ(sink->fieldPeek(1, &value), kCIEbadToken);
	char name[prd::FieldSink::kNameSize] = {};
	EXPECT_EQ(sink->vfgName(name), kCIEbadToken);
	EXPECT_STREQ(name, "");
}

} // namespace
