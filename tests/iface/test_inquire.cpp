// The inquiry of the descriptor lists: cache, fetch on a changed store, lost store, bounded passes.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "ZTci.h"
#include "ZTtestFamily.h"

namespace {

// Checks what VFGinquire2 hands out on simulated boards, and counts the ZT_DESC_GET requests in
// the simulator's log to tell a cached answer from a fetch. inquire() first sets the nine slot
// outputs to a non-null marker, so a null seen afterwards was written by the call. The format
// pointer gets its marker only when a tLists is built, so a later inquiry with the same object
// starts from the earlier result. writeSlot() fills a driver slot and text() reads an entry back
// from a returned list, while gAnswers steers the test family and gCalls counts its steps.
struct tLists {
	tCItypedData *slot[9] = {};
	char *format = reinterpret_cast<char *>(1);
};

tCIRC inquire(cZTVFG &board, tLists &l)
{
	// The marker is only compared with null and must not be dereferenced, so check the result code
	// before reading a list.
	for (tCItypedData *&p : l.slot)
		p = reinterpret_cast<tCItypedData *>(1);
	return board.VFGinquire2(&l.slot[0], &l.slot[1], &l.slot[2], &l.slot[3], &l.slot[4], &l.slot[5], &l.slot[6],
		&l.slot[7], &l.slot[8], &l.format);
}

// Writes one text entry into a slot through a board object of its own.
bool writeSlot(cZTVFG &board, tCIU32 slot, const char *name, const char *text)
{
	tCItypedData *list = nullptr;
	if (board.AddTDP(&list, kCItdpStrz, 0, name, text) != kCIEnoErr)
		return false;
	const bool ok = board.TDPtoDriver(list, slot, 0) == kCIEnoErr;
	// The list is freed whether or not the driver took it, which is why the result is kept in ok
	// first.
	cZTVFG::FreeTDP(list);
	return ok;
}

std::string text(tCItypedData *list, const char *name)
{
	const tCItdpEntry *e = cZTVFG::FindInTDP(list, name);
	// A missing entry reads as an empty string, so a comparison with the expected text fails
	// instead of dereferencing null.
	return e ? static_cast<const char *>(e->value) : "";
}

int requestsOf(uint32_t code)
{
	int n = 0;
	tZTsimRequestEntry entry;
	// Counts over the whole log, so a test that wants the requests of one call must clear the log
	// just before it.
	for (int i = 0; i < ZTSimRequestLogCount(); ++i)
		if (ZTSimRequestLogEntry(unsigned(i), &entry) == 0 && entry.code == code)
			++n;
	return n;
}

} // namespace

using Inquire = cFamilyTest;

TEST_F(Inquire, FetchesAgainAfterAnotherProcessWritesASlot)
{
	cTestFamily *board = open(2);
	ASSERT_NE(board, nullptr);
	tLists l;
	ASSERT_EQ(inquire(*board, l), kCIEnoErr);
	for (tCItypedData *p : l.slot)
		EXPECT_EQ(p, nullptr);
	EXPECT_EQ(l.format, nullptr);

	// Nothing changed: the cache answers without asking the driver.
	ZTSimRequestLogClear();
	ASSERT_EQ(inquire(*board, l), kCIEnoErr);
	EXPECT_EQ(requestsOf(ZT_DESC_GET), 0);

	// The writer is a separate process with its own board object, so the parent's cache can learn
	// of the change only through the driver.
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		tCIp h = nullptr;
		bool ok = CiVFGopen(2, 1, &h) == kCIEnoErr &&
			  writeSlot(*cZTVFG::FromHandle(h), 2, "CameraFilePath", "/cams/area.m52");
		CiVFGclose(h);
		// _exit skips the exit handlers and static destructors copied from the parent, and the
		// status carries the child's result back.
		_exit(ok ? 0 : 1);
	}
	int status = -1;
	// Waiting here puts the child's write before the next inquiry; without it the parent could
	// still see the old store.
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	ASSERT_EQ(WEXITSTATUS(status), 0);

	ASSERT_EQ(inquire(*board, l), kCIEnoErr);
	ASSERT_NE(l.slot[2], nullptr);
	EXPECT_EQ(text(l.slot[2], "CameraFilePath"), "/cams/area.m52");
	EXPECT_TRUE(ZTpushedContains("cZTVFG::VFGinquire2: 1 needFetch"));
}

TEST_F(Inquire, RecoversFromALostStore)
{
	cTestFamily *board = open(6);
	ASSERT_NE(board, nullptr);
	// Slot 3 is filled first, so that the nulls after the reset show a list that was dropped and
	// not one that never existed.
	ASSERT_TRUE(writeSlot(*board, 3, "MODEL", "area scan"));
	tLists l;
	ASSERT_EQ(inquire(*board, l), kCIEnoErr);
	ASSERT_NE(l.slot[3], nullptr);

	ASSERT_EQ(ZTSimSetDescCounter(6, -1), 0);
	ASSERT_EQ(inquire(*board, l), kCIEnoErr);
	EXPECT_TRUE(ZTpushedContains("cZTVFG::VFGinquire2: we see -1"));
	for (tCItypedData *p : l.slot)
		EXPECT_EQ(p, nullptr);
	// The driver's slots were emptied too.
	static char block[kCItdpBlockBytes];
	// Reads the driver's slot directly, past the board's cache.
	EXPECT_EQ(ZTSimDescPeek(6, 3, block, sizeof block), ENODATA);
	uint32_t counter = 0;
	ASSERT_EQ(ZTSimGetStatusField(6, 1, 8, &counter), 0);
	// The field is read as unsigned, where -1 appears as 4294967295; the cast turns it back for
	// the comparison.
	EXPECT_NE(int32_t(counter), -1);
}

TEST_F(Inquire, FailedResetOfALostStoreIsReturned)
{
	cTestFamily *board = open(6);
	ASSERT_NE(board, nullptr);
	ASSERT_EQ(ZTSimSetDescCounter(6, -1), 0);
	ASSERT_EQ(ZTSimFailRequest(6, ZT_DESC_SET, EIO, 1), 0);
	tLists l;
	// The EIO of the failed ZT_DESC_SET must come back unchanged, with the outputs still set to
	// null.
	EXPECT_EQ(inquire(*board, l), EIO);
	EXPECT_TRUE(ZTpushedContains("cZTVFG::VFGinquire2: reset from -1 for 0 gives"));
	for (tCItypedData *p : l.slot)
		EXPECT_EQ(p, nullptr);
}

TEST_F(Inquire, StoreChangingOnEveryPassGivesUp)
{
	// Every read of the firmware slots through the master changes the store again.
	gAnswers.bumpStore = true;
	cTestFamily *slave = open(3);
	ASSERT_NE(slave, nullptr);
	tLists l;
	EXPECT_EQ(inquire(*slave, l), kCIEfailureErr);
	EXPECT_TRUE(ZTpushedContains("gave up after 8 passes"));
	// Each pass reads two slots through the master, so 8 passes make 16 reads.
	EXPECT_EQ(gCalls.masterReads, 2 * cZTVFG::kMaxInquirePasses);
	for (tCItypedData *p : l.slot)
		EXPECT_EQ(p, nullptr);
}

TEST_F(Inquire, SlaveReadsTheFirmwareSlotsFromItsMaster)
{
	cTestFamily *master = open(2);
	cTestFamily *slave = open(3);
	ASSERT_NE(master, nullptr);
	ASSERT_NE(slave, nullptr);
	// Written under 0x40000004 on the master, the entry is expected in slot 4 of the slave's
	// inquiry.
	ASSERT_TRUE(writeSlot(*master, 0x40000004u, "FirmwareFilePath", "tessel.fw"));
	ASSERT_TRUE(writeSlot(*slave, 2, "CameraFilePath", "slave.m52"));
	tLists l;
	ASSERT_EQ(inquire(*slave, l), kCIEnoErr);
	EXPECT_EQ(text(l.slot[4], "FirmwareFilePath"), "tessel.fw");
	EXPECT_EQ(l.slot[5], nullptr);
	EXPECT_EQ(text(l.slot[2], "CameraFilePath"), "slave.m52");
	// One read each for slots 4 and 5; slot 5 counts although it turns out empty.
	EXPECT_EQ(gCalls.masterReads, 2);
}

TEST_F(Inquire, WithoutOutputsStillFetchesAndHandsTheCameraListOn)
{
	cTestFamily *board = open(8);
	ASSERT_NE(board, nullptr);
	ASSERT_TRUE(writeSlot(*board, 3, "MODEL", "line scan"));
	ZTSimRequestLogClear();
	ASSERT_EQ(board->VFGinquire2(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
			  nullptr),
		kCIEnoErr);
	// One request for each of the nine slots, although the caller asked for none of them.
	EXPECT_EQ(requestsOf(ZT_DESC_GET), 9);
	EXPECT_EQ(gCalls.camInfoCalls, 1);
	tCItypedData *camera = nullptr;
	ASSERT_EQ(board->VFGinquire2(nullptr, nullptr, nullptr, &camera, nullptr, nullptr, nullptr, nullptr, nullptr,
			  nullptr),
		kCIEnoErr);
	EXPECT_EQ(text(camera, "MODEL"), "line scan");
	// The log was not cleared in between, so an unchanged 9 means the second call was answered
	// from the cache.
	EXPECT_EQ(requestsOf(ZT_DESC_GET), 9);
}

TEST_F(Inquire, FailedFetchLeavesTheCacheStale)
{
	cTestFamily *board = open(10);
	ASSERT_NE(board, nullptr);
	ASSERT_TRUE(writeSlot(*board, 3, "MODEL", "first"));
	ASSERT_EQ(ZTSimFailRequest(10, ZT_DESC_GET, EIO, 1), 0);
	tLists l;
	EXPECT_EQ(inquire(*board, l), EIO);
	// This message spells VFGInquire2 with a capital I, unlike the others checked here.
	EXPECT_TRUE(ZTpushedContains("cZTVFG::VFGInquire2: at 0 we get 5/("));
	for (tCItypedData *p : l.slot)
		EXPECT_EQ(p, nullptr);
	// The next inquiry fetches every slot although the driver's counter did not move.
	ASSERT_EQ(inquire(*board, l), kCIEnoErr);
	EXPECT_EQ(text(l.slot[3], "MODEL"), "first");
}

// Another open stores while the camera-information step of an inquiry runs, and the step
// inquires again: that inquiry fetches nothing and hands out the very lists the step reads,
// which a fetch would free under it.
TEST_F(Inquire, TheCameraStepsOwnInquiryKeepsTheListsItReads)
{
	cTestFamily *board = open(8);
	cTestFamily *other = open(8);
	ASSERT_NE(board, nullptr);
	ASSERT_NE(other, nullptr);
	ASSERT_TRUE(writeSlot(*board, 3, "MODEL", "first"));
	// fetched starts at -1, so a camera step that never ran, or stopped early, fails the check for
	// 0.
	int steps = 0, fetched = -1;
	std::string nested, given;
	bool same = false;
	gAnswers.camInfo = [&](cZTVFG &b, tCItypedData *camera) {
		// Only the first step does the work; a step started by the nested inquiry returns here
		// instead of recursing.
		if (steps++)
			return;
		ASSERT_TRUE(writeSlot(*other, 3, "MODEL", "second"));
		// Cleared after the other open's write, so the count covers the nested inquiry alone.
		ZTSimRequestLogClear();
		tLists l;
		ASSERT_EQ(inquire(b, l), kCIEnoErr);
		fetched = requestsOf(ZT_DESC_GET);
		nested = text(l.slot[3], "MODEL");
		// Compares the pointers and not the texts: an equal copy at another address would not do.
		same = l.slot[3] == camera;
		given = text(camera, "MODEL");
	};
	tLists l;
	ASSERT_EQ(inquire(*board, l), kCIEnoErr);
	// The lambda refers to locals of this test, so it is removed before they go out of scope.
	gAnswers.camInfo = nullptr;
	EXPECT_EQ(fetched, 0);
	EXPECT_TRUE(same);
	EXPECT_EQ(nested, "first");
	EXPECT_EQ(given, "first");
	// The store of the other open is fetched by the next inquiry.
	ASSERT_EQ(inquire(*board, l), kCIEnoErr);
	EXPECT_EQ(text(l.slot[3], "MODEL"), "second");
}
