// One board of each family in the default set and how a test brings it up.
#include "ZTfamilyBoards.h"

void cFamilyBoardsTest::SetUp()
{
	cZTsimTest::SetUp();
	ASSERT_EQ(ZTSimUseVirtualTime(1), 0);
	for (const tFamily &f : kFamilies) {
		ASSERT_EQ(ZTSimSetFramePeriod(f.node, 0), 0);
		const int wiring[4] = {0, -1, -1, -1};
		if (f.coaxpress) {
			ASSERT_EQ(ZTSimCXPAttachCamera(f.node, nullptr, wiring), 0);
		}
	}
}

void cFamilyBoardsTest::TearDown()
{
	ZTSimUseVirtualTime(0);
	cZTsimTest::TearDown();
}

bool cFamilyBoardsTest::bringUp(const tFamily &f, tCIU32 flags, tCIp *h)
{
	*h = nullptr;
	if (CiVFGopen(f.node, flags, h) != kCIEnoErr)
		return false;
	std::string file = f.cameraFile ? f.cameraFile : "";
	return (f.cameraFile ? CiVFGapplyCameraFile(*h, file.data())
	                     : CiVFGinitialize(*h, nullptr)) == kCIEnoErr;
}
