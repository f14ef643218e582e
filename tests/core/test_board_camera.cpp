// Camera configuration templates and the applied mark in descriptor slot 8.
#include "ZTboardFixture.h"

#include <cerrno>
#include <cstring>

#include "ZTstoreView.h"

namespace {

// A family-like board whose loaders and applier the tests steer.
class cCamVFG : public cTestVFG {
public:
	cCamVFG() : cTestVFG(0, 0) {}
	tCIRC VFGloadConfig(char *name, tCItypedData **list) override
	{
		// Noted before Load, so a failing load still appears in calls. A null name is spelled out
		// because a std::string cannot be built from a null pointer.
		calls.push_back(std::string("config:") + (name ? name : "null"));
		return Load(list);
	}
	tCIRC VFGloadCameraFile(char *path, int flag, tCItypedData **list) override
	{
		calls.push_back(std::string("camera:") + path + "/" + std::to_string(flag));
		return Load(list);
	}
	tCIRC DoApplyCamFile(tCItypedData *list, tCIU32 flags) override
	{
		// The flags are written as unsigned decimal, so 0xFFFFFFFE gives "apply:4294967294". The
		// ending tells whether the list that arrived holds a CameraFile entry, that is, whether
		// the loaded list was handed on.
		calls.push_back("apply:" + std::to_string(flags) + (FindInTDP(list, "CameraFile") ? ":list" : ":nolist"));
		return applyRc;
	}
	tCIRC loadRc = 0, applyRc = 0;
	std::vector<std::string> calls;

private:
	tCIRC Load(tCItypedData **list)
	{
		// A steered failure returns before a list is made, so *list stays as the caller set it and
		// there is nothing to free.
		if (loadRc)
			return loadRc;
		return AddTDP(list, kCItdpStrz, 0, "CameraFile", "cam.ztml");
	}
};

class Camera : public BoardCore {
protected:
	// Reads the fake driver's store directly instead of going through GetCameraDataApplied, so a
	// mark can be checked even while the library's own reads are made to fail.
	tStoredList Mark() const { return ZTstoredList(*dev, 8); }
	void PutMark(cZTVFG &board, const char *source, tCIU32 valid)
	{
		// SetCameraDataApplied takes writable text, hence the copy. It holds at most 255
		// characters, so longer sources need another way in, as in the test of the 1023 limit.
		char text[256];
		std::snprintf(text, sizeof text, "%s", source);
		ASSERT_EQ(board.SetCameraDataApplied(text, valid), kCIEnoErr);
	}
	void PutCameraList(cZTVFG &board, bool withTimeout, tCIU32 timeout = 0)
	{
		// AddTDP makes the list on the first call because the pointer starts null. The test owns
		// that list and frees it once the driver has its content, so the Outstanding() balance is
		// not disturbed.
		tCItypedData *list = nullptr;
		ASSERT_EQ(board.AddTDP(&list, kCItdpStrz, 0, "CameraFile", "cam.ztml"), kCIEnoErr);
		if (withTimeout) {
			ASSERT_EQ(board.AddTDP(&list, kCItdpU32, 0, "CAMTIMEOUT", &timeout), kCIEnoErr);
		}
		ASSERT_EQ(board.TDPtoDriver(list, 3, 0), kCIEnoErr);
		cZTVFG::FreeTDP(list);
	}
};

TEST_F(Camera, EachTemplateMarksItsSource)
{
	cCamVFG board;
	// Number of lists alive before the calls; the same number at the end shows that each template
	// frees the list it loaded or fetched.
	const int64_t before = cZTVFG::Outstanding();
	ASSERT_EQ(board.VFGinitialize(nullptr), kCIEnoErr);
	EXPECT_EQ(Mark().Text("CameraDataSource"), "cZTVFG::VFGinitialize:DEFAULT");
	EXPECT_EQ(Mark().U32("CameraDataValid"), 1);
	EXPECT_EQ(Mark().Rows(), 2);
	EXPECT_TRUE(Logged("cZTVFG::VFGinitialize: entry w/ 'DEFAULT'"));

	char name[] = "board7.cfg";
	ASSERT_EQ(board.VFGinitialize(name), kCIEnoErr);
	EXPECT_EQ(Mark().Text("CameraDataSource"), "cZTVFG::VFGinitialize:board7.cfg");

	char path[] = "/opt/cams/area.ztml";
	ASSERT_EQ(board.VFGapplyCameraFile(path, 1), kCIEnoErr);
	EXPECT_EQ(Mark().Text("CameraDataSource"), "cZTVFG::VFGapplyCameraFile:/opt/cams/area.ztml");
	EXPECT_TRUE(Logged("cZTVFG::VFGapplyCameraFile: entry w/ '/opt/cams/area.ztml'/1"));

	PutCameraList(board, false);
	ASSERT_EQ(board.VFGapplyCurrent(0xFFFFFFFEu), kCIEnoErr);
	// The same flags value appears in three forms: -2 as signed decimal in the source text,
	// FFFFFFFE in the log and 4294967294 in calls.
	EXPECT_EQ(Mark().Text("CameraDataSource"), "cZTVFG::VFGapplyCurrent:-2");
	EXPECT_TRUE(Logged("cZTVFG::VFGapplyCurrent: entry w/ flags FFFFFFFE"));

	const std::vector<std::string> calls = {"config:null", "apply:0:list", "config:board7.cfg", "apply:0:list",
		"camera:/opt/cams/area.ztml/1", "apply:0:list", "apply:4294967294:list"};
	EXPECT_EQ(board.calls, calls);
	EXPECT_EQ(cZTVFG::Outstanding(), before);  // every list freed
}

TEST_F(Camera, SourceTextIsCutTo1023Characters)
{
	cCamVFG board;
	// The prefix "cZTVFG::VFGapplyCameraFile:" has 27 characters, so the whole source would be
	// 1127 long; the cut to 1023 keeps the prefix and the first 996 characters of the path.
	std::string path(1100, 'p');
	ASSERT_EQ(board.VFGapplyCameraFile(path.data(), 1), kCIEnoErr);
	const std::string source = Mark().Text("CameraDataSource");
	EXPECT_EQ(source.size(), 1023u);
	EXPECT_EQ(source.rfind("cZTVFG::VFGapplyCameraFile:ppp", 0), 0u);
}

// A failed load or apply must leave the earlier mark in place.
TEST_F(Camera, MarkWrittenOnlyAfterLoadAndApplySucceed)
{
	cCamVFG board;
	PutMark(board, "earlier", 1);
	char path[] = "x.ztml";

	board.loadRc = kCIEfileNotFound;
	EXPECT_EQ(board.VFGinitialize(nullptr), kCIEfileNotFound);
	EXPECT_EQ(board.VFGapplyCameraFile(path, 1), kCIEfileNotFound);
	// No "apply" entry follows either load: a failed load ends the template before the applier is
	// called.
	EXPECT_EQ(board.calls, (std::vector<std::string>{"config:null", "camera:x.ztml/1"}));
	EXPECT_EQ(Mark().Text("CameraDataSource"), "earlier");

	board.loadRc = 0;
	board.applyRc = kCIEinvalidArg;
	// Here the lists are loaded and the applier refuses them, so the balance proves that the
	// failure path frees them as well.
	const int64_t before = cZTVFG::Outstanding();
	EXPECT_EQ(board.VFGinitialize(nullptr), kCIEinvalidArg);
	EXPECT_EQ(board.VFGapplyCameraFile(path, 1), kCIEinvalidArg);
	PutCameraList(board, false);
	EXPECT_EQ(board.VFGapplyCurrent(3), kCIEinvalidArg);
	EXPECT_EQ(cZTVFG::Outstanding(), before);
	EXPECT_EQ(Mark().Text("CameraDataSource"), "earlier");
	EXPECT_EQ(Mark().U32("CameraDataValid"), 1);
}

TEST_F(Camera, ApplyCurrentOnAnEmptySlot)
{
	cCamVFG board;
	EXPECT_EQ(board.VFGapplyCurrent(5), kCIEcfgNotLoaded);
	// The code is not only returned but also kept as the board's status.
	EXPECT_EQ(board.VFGcirc(), kCIEcfgNotLoaded);
	EXPECT_TRUE(Logged("cZTVFG:VFGapplyCurrent(ERR:): no config found in the driver"));
	EXPECT_TRUE(board.calls.empty());
	EXPECT_FALSE(Mark());
}

TEST_F(Camera, FailingMarkIsAWarningAndTheResult)
{
	cCamVFG board;
	// Load and apply succeed and only the store request fails, so EIO can come from nothing but
	// the mark.
	dev->failWith[ZT_DESC_SET] = EIO;
	EXPECT_EQ(board.VFGinitialize(nullptr), EIO);
	const auto warnings = LogTexts("WLDB Warning");
	ASSERT_EQ(warnings.size(), 1u);
	EXPECT_EQ(warnings[0], "cZTVFG::VFGinitialize(WARN:): failed to mark cam data applied");
	EXPECT_TRUE(Logged("cZTVFG::SetCameraDataApplied(ERR:): failed to manage camera data applied"));
}

TEST_F(Camera, MarkWithoutSourceKeepsTheRecordedSource)
{
	cCamVFG board;
	PutMark(board, "cZTVFG::VFGinitialize:DEFAULT", 1);
	ASSERT_EQ(board.SetCameraDataApplied(nullptr, 0), kCIEnoErr);
	// With a null source only the valid field is rewritten, from 1 to 0; the source row stays and
	// the count remains two.
	EXPECT_EQ(Mark().Text("CameraDataSource"), "cZTVFG::VFGinitialize:DEFAULT");
	EXPECT_EQ(Mark().U32("CameraDataValid"), 0);
	EXPECT_EQ(Mark().Rows(), 2);
	EXPECT_TRUE(LogTexts("WLDB Warning").empty());
}

TEST_F(Camera, MarkWithoutSourceOnAnEmptySlot)
{
	cCamVFG board;
	ASSERT_EQ(board.SetCameraDataApplied(nullptr, 1), kCIEnoErr);
	EXPECT_TRUE(Logged("cZTVFG::SetCameraDataApplied(WARN:): valid field missing. will write new."));
	EXPECT_EQ(Mark().Rows(), 1);
	EXPECT_EQ(Mark().U32("CameraDataValid"), 1);

	char source[16];
	std::memset(source, 'Z', sizeof source);
	tCIU32 valid = 7;
	EXPECT_EQ(board.GetCameraDataApplied(sizeof source, source, &valid), kCIEnoErr);
	EXPECT_TRUE(Logged("cZTVFG::GetCameraDataApplied(WARN:): source field missing"));
	// A missing source field leaves the caller's buffer as it was, yet the call succeeds and still
	// fills valid, here replacing 7 with 1.
	EXPECT_EQ(source[0], 'Z');
	EXPECT_EQ(valid, 1u);
}

TEST_F(Camera, MarkWithoutSourceWhenTheSlotCannotBeRead)
{
	cCamVFG board;
	PutMark(board, "earlier", 1);
	// Reads fail while writes still work, so the earlier source cannot be carried over: the mark
	// shrinks from two rows to the valid row alone.
	dev->failWith[ZT_DESC_GET] = EIO;
	ASSERT_EQ(board.SetCameraDataApplied(nullptr, 0), kCIEnoErr);
	EXPECT_TRUE(Logged("cZTVFG::SetCameraDataApplied(WARN:): failed to get data. will write new."));
	EXPECT_EQ(Mark().Rows(), 1);
	EXPECT_EQ(Mark().U32("CameraDataValid"), 0);
	EXPECT_EQ(board.GetCameraDataApplied(0, nullptr, nullptr), EIO);
	EXPECT_TRUE(Logged("cZTVFG::GetCameraDataApplied(ERR:): failed to get data"));
}

TEST_F(Camera, ReadingTheMarkHonoursTheCapacity)
{
	cCamVFG board;
	PutMark(board, "ABCDEFGHIJKLMNOPQRST", 1);  // 20 characters
	struct {
		tCIU32 capacity;
		std::string expected;
	} rows[] = {{8, "ABCDEFG"}, {1, ""}, {21, "ABCDEFGHIJKLMNOPQRST"}, {40, "ABCDEFGHIJKLMNOPQRST"}};
	for (const auto &row : rows) {
		char source[48];
		std::memset(source, 'Z', sizeof source);
		tCIU32 valid = 0;
		ASSERT_EQ(board.GetCameraDataApplied(row.capacity, source, &valid), kCIEnoErr);
		EXPECT_EQ(std::string(source), row.expected) << row.capacity;
		// The buffer of 48 is larger than the largest capacity, 40, so this index stays inside it.
		EXPECT_EQ(source[row.capacity], 'Z') << row.capacity;  // nothing past the capacity
		EXPECT_EQ(valid, 1u);
	}
	char untouched[4] = {'Z', 'Z', 'Z', 'Z'};
	// A capacity of zero writes not even a terminator, and a null valid pointer is accepted.
	ASSERT_EQ(board.GetCameraDataApplied(0, untouched, nullptr), kCIEnoErr);
	EXPECT_EQ(untouched[0], 'Z');
}

TEST_F(Camera, NoMarkIsCfgNotLoadedSilently)
{
	cCamVFG board;
	// Drops whatever was logged up to here, so that the empty log below speaks for the read alone.
	gLog.clear();
	char source[8];
	tCIU32 valid;
	EXPECT_EQ(board.GetCameraDataApplied(sizeof source, source, &valid), kCIEcfgNotLoaded);
	EXPECT_TRUE(gLog.empty());
}

TEST_F(Camera, CXPtimeoutFromTheCameraList)
{
	cCamVFG board;
	EXPECT_EQ(board.GetCXPtimeout(), 1000u);
	EXPECT_TRUE(Logged("cZTVFG::GetCXPtimeout: return 1000 (default!)"));
	PutCameraList(board, false);
	// A stored list without CAMTIMEOUT gives the same default as no list at all.
	EXPECT_EQ(board.GetCXPtimeout(), 1000u);
	PutCameraList(board, true, 2500);
	EXPECT_EQ(board.GetCXPtimeout(), 2500u);
}

} // namespace
