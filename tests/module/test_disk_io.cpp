// Frame files without Python: TIFF write and read on a simulated board, the numbered names.
#include "module/utils/diskIO.h"
#include "module/utils/frameFileNames.h"
#include "support/TempDir.h"
#include "support/ZTsimFixture.h"

#include "ZTci.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace
{

class DiskIO : public cZTsimTest
{
protected:
	void SetUp() override
	{
		cZTsimTest::SetUp();
		// Whatever else the open looks for comes from the fixture install folder too.
		setenv("ZENTREL_INSTALL_DIRS", ZT_FIXTURE_INSTALL, 1);
		ASSERT_EQ(CiVFGopen(8, 1, &h_), kCIEnoErr);
		std::string camera = ZT_FIXTURE_INSTALL "/bits12.ztml";
		ASSERT_EQ(CiVFGapplyCameraFile(h_, camera.data()), kCIEnoErr);
		ASSERT_EQ(CiDrvrBuffConfigure(h_, 2, 0, 0, 0, 0), kCIEnoErr);
		tCIU32 count = 0;
		ASSERT_EQ(CiMapFrameBuffers(h_, 1, &count, &frames_), kCIEnoErr);
		ASSERT_EQ(count, 2u);
	}
	void TearDown() override
	{
		if (h_)
			CiVFGclose(h_);
		cZTsimTest::TearDown();
	}

	static constexpr size_t kFrameBytes = 480 * 1280;
	tCIp h_ = nullptr;
	tCIU8 **frames_ = nullptr;
	TempDir dir_;
};

TEST_F(DiskIO, WriteThenReadRestoresEveryByteOfDeepPixels)
{
	for (size_t i = 0; i < kFrameBytes; i++)
		frames_[0][i] = tCIU8(i * 7 + i / 1280);
	std::memset(frames_[1], 0, kFrameBytes);
	const std::string name = dir_.file("frame.tif");
	ASSERT_EQ(SaveOneTIFF(h_, frames_[0], name, 0), IO_OK);
	ASSERT_EQ(ReadOneTIFF(h_, frames_[1], name), IO_OK);
	EXPECT_EQ(std::memcmp(frames_[0], frames_[1], kFrameBytes), 0);
}

TEST_F(DiskIO, RefusalsLeaveTheBufferAlone)
{
	std::memset(frames_[1], 0x5A, kFrameBytes);
	ASSERT_EQ(SaveOneTIFF(h_, frames_[0], dir_.file("frame.TIFF"), 0), IO_OK);
	// The reader's extension test is case-sensitive.
	EXPECT_EQ(ReadOneTIFF(h_, frames_[1], dir_.file("frame.Tiff")), IO_FILE_FORMAT_ERR);
	EXPECT_EQ(ReadOneTIFF(h_, frames_[1], dir_.file("absent.tif")), IO_FILE_ERR);
	EXPECT_EQ(SaveOneTIFF(h_, frames_[0], dir_.file("no/such/dir.tif"), 0), IO_FILE_ERR);
	std::ofstream(dir_.file("junk.tif")) << "not a TIFF file";
	EXPECT_EQ(ReadOneTIFF(h_, frames_[1], dir_.file("junk.tif")), IO_FILE_ERR);
	for (size_t i = 0; i < kFrameBytes; i++)
		ASSERT_EQ(frames_[1][i], 0x5A) << i;
}

struct tNameCase {
	const char *given;
	unsigned count;
	std::vector<std::string> names;
};

TEST(FrameFileNames, FollowOnFromTheGivenName)
{
	const tNameCase cases[] = {
	    {"img00000005.tif", 3, {"img00000005.tif", "img00000006.tif", "img00000007.tif"}},
	    {"r2un00000002.tif", 1, {"r00000000002.tif"}},
	    {"dir/sub/f9.tiff", 2, {"dir/sub/f9.tiff", "dir/sub/f10.tiff"}},
	    {"/abs/x007", 1, {"/abs/x007"}},
	    {"img1.tif", 0, {}},
	};
	for (const tNameCase &c : cases)
		EXPECT_EQ(ZTpy::followingFileNames(c.given, c.count), c.names) << c.given;
	EXPECT_THROW(ZTpy::followingFileNames("run.tif", 0), std::out_of_range);
	EXPECT_THROW(ZTpy::followingFileNames("dir9/run.tif", 1), std::out_of_range);
	EXPECT_THROW(ZTpy::followingFileNames("run2147483648.tif", 1), std::out_of_range);
	EXPECT_EQ(ZTpy::numberedFileName("out/img.tif", 3), "out/img00000003.tif");
	// A leading dot is no extension; numbers past eight digits are not cut.
	EXPECT_EQ(ZTpy::numberedFileName(".hidden", 123456789), ".hidden123456789");
}

} // namespace
