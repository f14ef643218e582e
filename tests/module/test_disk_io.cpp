// Frame files without Python: TIFF write and read on a simulated board, the numbered names.
#include "module/utils/diskIO.h"
#include "module/utils/frameFileNames.h"
#include "support/TempDir.h"
#include "support/ZTboundedRun.h"
#include "support/ZTsimFixture.h"

#include "ZTci.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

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

// A file cut short and made whole again while it is read, as another program writing it does:
// every read answers (a whole frame or a refusal), and none ends the process (a file mapped by
// the reader and cut under the map ends it with SIGBUS). ZT_TIFF_CUT_ROUNDS sets the reads
// (default 300); for a long run: ZT_TIFF_CUT_ROUNDS=20000 ctest -R DiskIO --output-on-failure
TEST_F(DiskIO, AFileCutWhileReadIsRefusedAndNeverEndsTheProcess)
{
	// Noise, so that the compressed frame takes many pages of the file.
	std::mt19937 random(80);
	for (size_t i = 0; i < kFrameBytes; i++)
		frames_[0][i] = tCIU8(random());
	const std::string name = dir_.file("cut.tif");
	ASSERT_EQ(SaveOneTIFF(h_, frames_[0], name, 0), IO_OK);
	std::vector<char> whole;
	{
		std::ifstream in(name, std::ios::binary);
		whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}
	ASSERT_GT(whole.size(), size_t(64 * 1024));
	const char *text = std::getenv("ZT_TIFF_CUT_ROUNDS");
	const long asked = text ? std::strtol(text, nullptr, 10) : 0;
	const long rounds = asked > 0 ? asked : 300;
	tCIU8 *into = frames_[1];
	const tZTboundedRun r = ZTrunBounded([&](std::string &said) -> long {
		std::atomic<bool> stop{false};
		std::thread writer([&] {
			const int fd = open(name.c_str(), O_WRONLY);
			std::mt19937 cut(81);
			while (fd >= 0 && !stop.load()) {
				if (ftruncate(fd, off_t(cut() % whole.size())) != 0 ||
				    pwrite(fd, whole.data(), whole.size(), 0) !=
				        ssize_t(whole.size()))
					break;
				const timespec pause{0, long(cut() % 200'000)};
				nanosleep(&pause, nullptr);
			}
			if (fd >= 0)
				close(fd);
		});
		long good = 0;
		for (long k = 0; k < rounds; k++) {
			const ZTIORC rc = ReadOneTIFF(h_, into, name);
			good += rc == IO_OK;
			if (rc != IO_OK && rc != IO_FILE_ERR && rc != IO_SAVE_ERR &&
			    rc != IO_IMG_DIM_ERR)
				said += "answer " + std::to_string(int(rc)) + "\n";
		}
		stop = true;
		writer.join();
		return good;
	});
	EXPECT_TRUE(r.answered) << r.ended << "\n" << r.said;
	EXPECT_EQ(r.said.find("answer "), std::string::npos) << r.said;
	// Made whole again, the file reads as written.
	std::ofstream(name, std::ios::binary).write(whole.data(), std::streamsize(whole.size()));
	ASSERT_EQ(ReadOneTIFF(h_, frames_[1], name), IO_OK);
	EXPECT_EQ(std::memcmp(frames_[0], frames_[1], kFrameBytes), 0);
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
