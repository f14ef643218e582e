// The camera data of a real CoaXPress family read from a copy of the camera list: another open
// stores a new list while an automatic value is asked of the camera, and the object inquires
// again in between, which frees the list it had borrowed.
#include <mutex>
#include <string>

#include "ZTci.h"
#include "ZTcxpSampleBoards.h"
#include "board/core/ZTciLibBase.h"
#include "support/ZTseamHook.h"

namespace
{

constexpr unsigned kHollis = 6; // the Hollis's first frame grabber, its camera on host link 0
constexpr tCIU32 kCameraSlot = 3;
char kSample[] = "CXPArea640x480x8.ztml";

std::mutex gLogLock;
std::string gLog;
int keep(unsigned, unsigned, const char *, const char *text)
{
	std::lock_guard guard(gLogLock);
	if (text && gLog.size() < 65536)
		gLog += std::string(text) + "\n";
	return 0;
}

// Sets the u32 items of `list` named `names` to `value`; false when none is there.
bool setWords(tCItypedData *list, std::initializer_list<const char *> names, tCIU32 value)
{
	bool any = false;
	for (const char *name : names)
		if (tCItdpEntry *e = cZTVFG::FindInTDP(list, name); e && e->type == kCItdpU32 && e->value) {
			*static_cast<tCIU32 *>(e->value) = value;
			any = true;
		}
	return any;
}

class CXPfetchWindows : public cZTcxpSampleBoards
{
protected:
	void TearDown() override
	{
		ZTsetLogPush(nullptr);
		cZTcxpSampleBoards::TearDown();
	}
};

TEST_F(CXPfetchWindows, TheCameraDataComeFromTheListTheStepTook)
{
	tCIp h = open(kHollis);
	ASSERT_NE(h, nullptr);
	ASSERT_EQ(CiVFGapplyCameraFile(h, kSample), kCIEnoErr);
	cZTVFG &board = *cZTVFG::FromHandle(h);
	tCItypedData *applied = nullptr;
	ASSERT_EQ(board.VFGinquire2(nullptr, nullptr, nullptr, &applied, nullptr, nullptr, nullptr,
	                            nullptr, nullptr, nullptr),
	          kCIEnoErr);
	// The width left to the camera, so that the step asks it; then a list of another height.
	tCItypedData *copy = nullptr;
	ASSERT_EQ(board.CopyTDP(applied, &copy), kCIEnoErr);
	const cZTVFG::tListPtr autoWidth(copy);
	ASSERT_TRUE(setWords(copy, {"xsize", "mode_xsize"}, 0xFFFFFFFFu));
	ASSERT_EQ(board.CopyTDP(applied, &copy), kCIEnoErr);
	const cZTVFG::tListPtr otherHeight(copy);
	ASSERT_TRUE(setWords(copy, {"ysize", "mode_ysize"}, 240));

	cZTseamHook other(kHollis);
	ASSERT_EQ(other.Store(kCameraSlot, autoWidth.get(), true), 0);
	// After the step's own fetch: the store, then inquiries at each register read until one
	// fetches (none does inside the inquiry's own camera step).
	bool fetched = false, stored = false, refetched = false;
	other.Before([&](unsigned long code, const void *) {
		if (code == ZT_DESC_GET)
			fetched = true;
		if (code != ZT_REGISTER_READ || !fetched || refetched)
			return;
		if (!stored) {
			stored = true;
			EXPECT_EQ(other.Store(kCameraSlot, otherHeight.get(), true), 0);
		}
		tCItypedData *camera = nullptr;
		EXPECT_EQ(board.VFGinquire2(nullptr, nullptr, nullptr, &camera, nullptr, nullptr,
		                            nullptr, nullptr, nullptr, nullptr),
		          kCIEnoErr);
		const tCItdpEntry *y = cZTVFG::FindInTDP(camera, "ysize");
		refetched = y && y->value && *static_cast<const tCIU32 *>(y->value) == 240;
	});
	{
		std::lock_guard guard(gLogLock);
		gLog.clear();
	}
	ZTsetLogPush(keep);
	EXPECT_EQ(board.DoGetCamInfo(nullptr), kCIEnoErr);
	ZTsetLogPush(nullptr);
	other.Stop();
	EXPECT_TRUE(refetched) << "an inquiry fetched inside the step";
	std::lock_guard guard(gLogLock);
	const size_t line = gLog.rfind("cZTVFGDMAQ2::DoGetCamInfo: ");
	ASSERT_NE(line, std::string::npos) << gLog;
	EXPECT_EQ(gLog.compare(line, 48, "cZTVFGDMAQ2::DoGetCamInfo: 640/0 Xso, 480/0 Yso,"), 0)
	    << gLog.substr(line, 80);
	EXPECT_EQ(CiVFGclose(h), kCIEnoErr);
}

} // namespace
