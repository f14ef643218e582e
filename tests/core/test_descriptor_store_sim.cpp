// The descriptor store shared by the opens of a node on the simulated driver: an inquiry reads
// it under a lock its stores take too, so that no rate of stores of another open starves it.
#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "ZTboardFixture.h"
#include "board/core/ZTnodeLock.h"
#include "board/core/ZTciLibBasePriv.h"
#include "support/ZTsimFixture.h"
#include "support/ZTseamHook.h"

namespace
{

constexpr unsigned kNode = 8; // the Orvik's first frame grabber of the default set
constexpr tCIU32 kSlot = 2;

// Stores one text item into `slot` through `board`.
tCIRC storeText(cZTVFG &board, tCIU32 slot, const char *name, const char *text)
{
	tCItypedData *list = nullptr;
	tCIRC rc = board.AddTDP(&list, kCItdpStrz, 0, name, text);
	if (rc == kCIEnoErr)
		rc = board.TDPtoDriver(list, slot, 0);
	cZTVFG::FreeTDP(list);
	return rc;
}

tCIRC inquire(cZTVFG &board, tCItypedData **slot2)
{
	return board.VFGinquire2(nullptr, nullptr, slot2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
		nullptr);
}

std::string text(tCItypedData *list, const char *name)
{
	const tCItdpEntry *e = cZTVFG::FindInTDP(list, name);
	return e && e->type == kCItdpStrz ? static_cast<const char *>(e->value) : "";
}

// The library's log pushes of this process while it lives.
class cPushes
{
public:
	cPushes() { ZTsetLogPush(keep); }
	~cPushes() { ZTsetLogPush(nullptr); }
	bool Contains(const std::string &part) const { return Text().find(part) != std::string::npos; }
	std::string Text() const
	{
		std::lock_guard guard(sLock);
		return sText;
	}
	void Clear()
	{
		std::lock_guard guard(sLock);
		sText.clear();
	}

private:
	static int keep(unsigned, unsigned, const char *, const char *text)
	{
		std::lock_guard guard(sLock);
		if (text && sText.size() < 65536)
			sText += std::string(text) + "\n";
		return 0;
	}
	static inline std::mutex sLock;
	static inline std::string sText;
};

using StoreOnSim = cZTsimTest;

// Another open stores into the node's store before every read of it the library makes, when
// the store's lock lets it: every inquiry still ends with the lists stored before it began,
// none gives up after its passes.
TEST_F(StoreOnSim, AnInquiryIsNotStarvedByAStorerAtEveryRead)
{
	cTestVFG board(kNode, 1);
	ASSERT_EQ(board.VFGcirc(), kCIEnoErr);
	auto listOf = [&](const std::string &value) {
		tCItypedData *list = nullptr;
		EXPECT_EQ(board.AddTDP(&list, kCItdpStrz, 0, "CameraFilePath", value.c_str()), kCIEnoErr);
		return cZTVFG::tListPtr(list);
	};
	const cZTVFG::tListPtr between = listOf("stored inside a pass");
	cPushes log;
	cZTseamHook storer(kNode);
	int heldOff = 0;
	storer.Before([&](unsigned long code, const void *) {
		if (code == ZT_DESC_GET)
			heldOff += storer.Store(kSlot, between.get(), true) == -1;
	});
	for (int k = 0; k < 20; ++k) {
		SCOPED_TRACE(k);
		ASSERT_EQ(storer.Store(kSlot, listOf(std::to_string(k)).get(), true), 0);
		tCItypedData *list = nullptr;
		ASSERT_EQ(inquire(board, &list), kCIEnoErr) << log.Text();
		EXPECT_EQ(text(list, "CameraFilePath"), std::to_string(k));
	}
	EXPECT_GT(heldOff, 0);
	EXPECT_FALSE(log.Contains("gave up"));
}

// A store waits while another open of the node reads the store, and goes on once it is done;
// an inquiry waits likewise while another open stores.
TEST_F(StoreOnSim, StoresAndInquiriesWaitForTheOtherOpensHold)
{
	cTestVFG board(kNode, 1);
	ASSERT_EQ(board.VFGcirc(), kCIEnoErr);
	ASSERT_EQ(storeText(board, kSlot, "CameraFilePath", "first"), kCIEnoErr);
	const int other = openNode(kNode, O_RDWR);
	ASSERT_GT(other, 0);
	static char block[kCItdpBlockBytes];

	// Held shared, as a reader's pass holds it.
	ASSERT_EQ(ZTtryNodeLock(other, kZTlockStore, F_RDLCK), tZTnodeLock::kTaken);
	std::atomic<bool> done{false};
	std::thread writer([&] {
		EXPECT_EQ(storeText(board, kSlot, "CameraFilePath", "second"), kCIEnoErr);
		done = true;
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	EXPECT_FALSE(done.load()) << "the store went past the reader's hold";
	ASSERT_EQ(ZTSimDescPeek(kNode, kSlot, block, sizeof block), 0);
	EXPECT_NE(std::string(block, sizeof block).find("first"), std::string::npos);
	ASSERT_EQ(ZTtryNodeLock(other, kZTlockStore, F_UNLCK), tZTnodeLock::kTaken);
	writer.join();
	ASSERT_EQ(ZTSimDescPeek(kNode, kSlot, block, sizeof block), 0);
	EXPECT_NE(std::string(block, sizeof block).find("second"), std::string::npos);

	// Held exclusively, as a store holds it.
	ASSERT_EQ(ZTtryNodeLock(other, kZTlockStore, F_WRLCK), tZTnodeLock::kTaken);
	done = false;
	tCItypedData *list = nullptr;
	std::thread reader([&] {
		EXPECT_EQ(inquire(board, &list), kCIEnoErr);
		done = true;
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	EXPECT_FALSE(done.load()) << "the inquiry went past the writer's hold";
	ASSERT_EQ(ZTtryNodeLock(other, kZTlockStore, F_UNLCK), tZTnodeLock::kTaken);
	reader.join();
	EXPECT_EQ(text(list, "CameraFilePath"), "second");
	ZTdevice().close(other);
}

// An open that keeps the store past the bound (a stopped process) holds nobody up for longer:
// the store is made after the bound, and the wait is reported.
TEST_F(StoreOnSim, AHolderPastTheBoundIsPassedByAndReported)
{
	cTestVFG board(kNode, 1);
	ASSERT_EQ(board.VFGcirc(), kCIEnoErr);
	const int other = openNode(kNode, O_RDWR);
	ASSERT_GT(other, 0);
	ASSERT_EQ(ZTtryNodeLock(other, kZTlockStore, F_WRLCK), tZTnodeLock::kTaken);
	cPushes log;
	EXPECT_EQ(storeText(board, kSlot, "CameraFilePath", "late"), kCIEnoErr);
	EXPECT_TRUE(log.Contains("cZTVFG::TDPtoDriver(ERR:): descriptor store held by another open for 1000 ms; going on"))
		<< log.Text();
	ZTdevice().close(other);
	// Its close lets the hold go: the next inquiry takes the lock at once.
	log.Clear();
	tCItypedData *list = nullptr;
	EXPECT_EQ(inquire(board, &list), kCIEnoErr);
	EXPECT_EQ(text(list, "CameraFilePath"), "late");
	EXPECT_FALSE(log.Contains("held by another open"));
}

} // namespace
