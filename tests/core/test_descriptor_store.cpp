// The descriptor store on the simulated driver: stored bytes, refusals, reads, the master's slots, bad blocks.
#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "ZTboardFixture.h"
#include "board/core/ZTciLibBasePriv.h"
#include "support/ZTsimFixture.h"

namespace {

// Drives the descriptor store through cZTVFG on a simulated board, then looks at the raw slots, so
// both sides of each transfer are checked. A list has pointer form in memory and offset form in a
// slot: storing turns its pointers into offsets from the start of the block, and reading turns
// them back. Peek and Poke go round the library, one fetching stored bytes and the other planting
// blocks. Log lines collect in gLog through captureLog, and the count from cZTVFG::Outstanding
// shows whether a failed read left a list behind.
constexpr uint32_t kPoolAt = 6168;

// Nodes of the built-in board set: board 2 has its master on video2 and a slave on video3.
constexpr unsigned kMaster = 2;
constexpr unsigned kSlave = 3;
constexpr unsigned kAlone = 8;

int captureLog(unsigned type, unsigned source, const char *title, const char *text)
{
	gLog.push_back({type, source, title, text});
	return 0;
}

// Compares whole lines, so an expected message has to be given complete; a part of it does not
// match.
bool Logged(const std::string &text)
{
	for (const tLogLine &line : gLog)
		if (line.text == text)
			return true;
	return false;
}

uint32_t u32At(const std::vector<uint8_t> &b, size_t at)
{
	uint32_t v;
	// Copied rather than read through a cast pointer, because an offset into a byte vector need
	// not be aligned for the wider type.
	std::memcpy(&v, b.data() + at, 4);
	return v;
}

uint64_t u64At(const std::vector<uint8_t> &b, size_t at)
{
	uint64_t v;
	std::memcpy(&v, b.data() + at, 8);
	return v;
}

// One 24-byte row of a stored block: type, id, name and value offsets.
void ExpectRow(const std::vector<uint8_t> &block, int row, uint32_t type, uint32_t id, uint64_t name,
	uint64_t value)
{
	SCOPED_TRACE(row);
	// Row 1 starts at byte 24 and row 2 at 48. The rows end at 6144, which is 256 times 24, and
	// the row count is stored there.
	const size_t at = size_t(row) * 24;
	EXPECT_EQ(u32At(block, at), type);
	EXPECT_EQ(u32At(block, at + 4), id);
	EXPECT_EQ(u64At(block, at + 8), name);
	EXPECT_EQ(u64At(block, at + 16), value);
}

class DescStore : public cZTsimTest {
protected:
	void SetUp() override
	{
		// Options set in the caller's environment could change how the library behaves, so they go
		// before the base fixture starts.
		for (const char *name : kOptionVariables)
			unsetenv(name);
		cZTsimTest::SetUp();
		cZTVFG::SetDebug(nullptr, -1, nullptr);
		ZTsetLogPush(captureLog);
		// Cleared last, so that lines pushed during the set-up do not count in a test.
		gLog.clear();
	}
	void TearDown() override
	{
		// Taken out before the base fixture is torn down, so that nothing logged from then on
		// reaches gLog.
		ZTsetLogPush(nullptr);
		cZTsimTest::TearDown();
	}
	// The block the driver holds in a slot, read behind the library's back.
	static std::vector<uint8_t> Peek(unsigned node, uint32_t slot)
	{
		std::vector<uint8_t> block(kZTdescBlockSize);
		// A failed peek is recorded but does not stop the test: the caller then gets a block of
		// zeros.
		EXPECT_EQ(ZTSimDescPeek(node, slot, block.data(), kZTdescBlockSize), 0);
		return block;
	}
	// Stores raw bytes as another process could.
	void Poke(unsigned node, uint32_t slot, const void *block)
	{
		// A descriptor of its own and a direct request leave out the library's conversion and
		// checks, so the bytes arrive just as given.
		int fd = openNode(node, O_RDWR);
		// ASSERT leaves only this helper; the calling test runs on with the slot unwritten.
		ASSERT_GE(fd, 0);
		tZTreqDescSet set = {slot, 0, uint64_t(reinterpret_cast<uintptr_t>(block)), kZTdescBlockSize, 0};
		EXPECT_EQ(request(fd, ZT_DESC_SET, &set), 0);
		ZTdevice().close(fd);
	}
	// Builds a list of two rows, a number and a text, in pointer form. The first AddTDP creates
	// the list from the null pointer, and the caller must release it with FreeTDP.
	tCItypedData *Sample(cZTVFG &board)
	{
		tCItypedData *list = nullptr;
		const uint32_t v = 9;
		EXPECT_EQ(board.AddTDP(&list, kCItdpU32, 0, "abcdefg", &v), kCIEnoErr);
		EXPECT_EQ(board.AddTDP(&list, kCItdpStrz, 1, "s", "text"), kCIEnoErr);
		return list;
	}
};

TEST_F(DescStore, SlotHoldsTheOffsetFormAndTheListComesBackAsPointers)
{
	cTestVFG board(kMaster, 1);
	ASSERT_EQ(board.VFGcirc(), 0);
	tCItypedData *list = Sample(board);
	// The raw bytes include the pointers, so a later match proves that each one came back to the
	// same address.
	std::vector<uint8_t> before(reinterpret_cast<uint8_t *>(list), reinterpret_cast<uint8_t *>(list) + sizeof *list);
	ASSERT_EQ(board.TDPtoDriver(list, 3, 0), kCIEnoErr);
	EXPECT_EQ(0, std::memcmp(list, before.data(), before.size())) << "the caller's list is in pointer form again";

	const std::vector<uint8_t> slot = Peek(kMaster, 3);
	// The top bit of the type marks the offset form and the low bits keep the kind, here 1 for the
	// number and 3 for the text.
	ExpectRow(slot, 0, 0x80000001u, 0, kPoolAt, kPoolAt + 16);
	ExpectRow(slot, 1, 0x80000003u, 1, kPoolAt + 24, kPoolAt + 32);
	// Byte 56 is the name field of row 2: 2 times 24, plus 8.
	EXPECT_EQ(u64At(slot, 56), 0u) << "third row has no name";
	EXPECT_EQ(u32At(slot, 6144), 2u);
	// Pool use: 16 bytes for the name abcdefg, 8 for its number, 8 for the name s and 8 for its
	// text make 40.
	EXPECT_EQ(u32At(slot, 6148), 40u);
	// The 37 bytes are 16 for the first name, 8 for the number, 8 for the second name and 5 for
	// the text with its NUL. The number is expected with its low byte first.
	EXPECT_EQ(0, std::memcmp(slot.data() + kPoolAt, "abcdefg\0\0\0\0\0\0\0\0\0\x09\0\0\0\0\0\0\0s\0\0\0\0\0\0\0text\0", 37));
	// Apart from the rows, the slot holds the caller's bytes.
	EXPECT_EQ(0, std::memcmp(slot.data() + 48, before.data() + 48, before.size() - 48));

	tCItypedData *back = nullptr;
	ASSERT_EQ(board.TDPfromDriver(&back, 3), kCIEnoErr);
	EXPECT_STREQ(back->entry[1].name, "s");
	EXPECT_STREQ(static_cast<const char *>(cZTVFG::FindInTDP(back, "s")->value), "text");
	EXPECT_EQ(*static_cast<const uint32_t *>(cZTVFG::FindInTDP(back, "abcdefg")->value), 9u);
	EXPECT_EQ(back->count, 2u);
	// Names and values lie in the list's own pool, so the list is released only after the last
	// look at them.
	cZTVFG::FreeTDP(back);
	cZTVFG::FreeTDP(list);
}

// The caller keeps a usable list whatever the driver answers, and in whichever form it came.
TEST_F(DescStore, FailedStoreReturnsThePointerForm)
{
	cTestVFG board(kMaster, 1);
	tCItypedData *list = Sample(board);
	std::vector<uint8_t> pointerForm(reinterpret_cast<uint8_t *>(list), reinterpret_cast<uint8_t *>(list) + sizeof *list);
	for (bool cameInOffsetForm : {false, true}) {
		SCOPED_TRACE(cameInOffsetForm);
		// Armed again in each pass, so that both stores meet the failure.
		ASSERT_EQ(ZTSimInjectFault(kMaster, "ZT_DESC_SET", EIO, 1), 0);
		if (cameInOffsetForm)
			cZTVFG::TDPtoOffset(list);
		EXPECT_EQ(board.TDPtoDriver(list, 3, 0), EIO);
		EXPECT_EQ(board.VFGcirc(), EIO);
		EXPECT_EQ(0, std::memcmp(list, pointerForm.data(), pointerForm.size()));
		// The first name opens the pool, so this holds for a real address and fails for the stored
		// offset 6168.
		EXPECT_EQ(list->entry[0].name, list->pool);
	}
	std::vector<uint8_t> none(kZTdescBlockSize);
	// Neither failed store may have written to the slot, so it is still empty after both passes.
	EXPECT_EQ(ZTSimDescPeek(kMaster, 3, none.data(), kZTdescBlockSize), ENODATA);
	cZTVFG::FreeTDP(list);
}

// A serial-port claim built on an old view of the store is refused with kCIEinvalidArg.
TEST_F(DescStore, StaleCounterOnSlotSixIsAnInvalidArgument)
{
	cTestVFG board(kMaster, 1);
	ASSERT_EQ(board.SetGSD(0), kCIEnoErr);
	// Read before the store to slot 0 below, which makes this value out of date by the time slot 6
	// is claimed.
	const int32_t seen = board.DynamicStatus().descCounter;
	tCItypedData *owner = nullptr;
	const uint32_t lock = 1;
	ASSERT_EQ(board.AddTDP(&owner, kCItdpU32, 0, "SerialOwnerLock", &lock), kCIEnoErr);
	ASSERT_EQ(board.MTTDPtoDriver(0), kCIEnoErr);  // another writer moves the counter on

	EXPECT_EQ(board.TDPtoDriver(owner, 6, uint32_t(seen)), kCIEinvalidArg);
	EXPECT_EQ(board.VFGcirc(), kCIEinvalidArg);
	std::vector<uint8_t> none(kZTdescBlockSize);
	EXPECT_EQ(ZTSimDescPeek(kMaster, 6, none.data(), kZTdescBlockSize), ENODATA);
	// A refused claim also hands the list back in pointer form, ready for the second try.
	EXPECT_STREQ(owner->entry[0].name, "SerialOwnerLock");

	// Fetches the moved counter; without this the second claim would be as stale as the first.
	ASSERT_EQ(board.SetGSD(0), kCIEnoErr);
	EXPECT_EQ(board.TDPtoDriver(owner, 6, uint32_t(board.DynamicStatus().descCounter)), kCIEnoErr);
	EXPECT_EQ(u32At(Peek(kMaster, 6), 0), 0x80000001u);
	// Emptying the slot is no claim.
	EXPECT_EQ(board.TDPtoDriver(nullptr, 6, 0), kCIEnoErr);
	// The null list emptied the slot, and its counter of 0 was not held against it as a stale
	// claim would be.
	EXPECT_EQ(ZTSimDescPeek(kMaster, 6, none.data(), kZTdescBlockSize), ENODATA);
	cZTVFG::FreeTDP(owner);
}

TEST_F(DescStore, PlaceholderListBytes)
{
	cTestVFG board(kMaster, 1);
	ASSERT_EQ(board.MTTDPtoDriver(1), kCIEnoErr);
	const std::vector<uint8_t> slot = Peek(kMaster, 1);
	ExpectRow(slot, 0, 0x80000003u, 0, kPoolAt, kPoolAt + 16);
	// Byte 32 is the name field of row 1, which must be empty after the single row.
	EXPECT_EQ(u64At(slot, 32), 0u);
	EXPECT_EQ(u32At(slot, 6144), 1u);
	// Each of the two strings takes 16 bytes: they are 11 and 12 bytes long with their NUL, and
	// the pool is filled in steps of eight.
	EXPECT_EQ(u32At(slot, 6148), 32u);
	EXPECT_STREQ(reinterpret_cast<const char *>(slot.data() + kPoolAt), "--mt_key--");
	EXPECT_STREQ(reinterpret_cast<const char *>(slot.data() + kPoolAt + 16), "--mt_data--");
}

TEST_F(DescStore, EmptySlotIsNoDataWithoutALogLine)
{
	cTestVFG board(kMaster, 1);
	ASSERT_EQ(board.MTTDPtoDriver(5), kCIEnoErr);
	ASSERT_EQ(board.TDPtoDriver(nullptr, 5, 0), kCIEnoErr);
	const int64_t outstanding = cZTVFG::Outstanding();
	// Slot 2 was never written, while slot 5 was filled and then emptied; a reader must not be
	// able to tell them apart.
	for (uint32_t slot : {2u, 5u}) {
		SCOPED_TRACE(slot);
		gLog.clear();
		tCItypedData *list = reinterpret_cast<tCItypedData *>(&board);  // must be overwritten
		EXPECT_EQ(board.TDPfromDriver(&list, slot), kCIEnoDataErr);
		EXPECT_EQ(list, nullptr);
		EXPECT_EQ(board.VFGcirc(), kCIEnoDataErr);
		EXPECT_TRUE(gLog.empty()) << gLog.front().text;
		EXPECT_EQ(cZTVFG::Outstanding(), outstanding);
	}
	EXPECT_EQ(board.TDPfromDriver(nullptr, 2), kCIEnullArg);
}

TEST_F(DescStore, OtherReadFailuresAreReported)
{
	cTestVFG board(kMaster, 1);
	ASSERT_EQ(ZTSimInjectFault(kMaster, "ZT_DESC_GET", EIO, 1), 0);
	tCItypedData *list = nullptr;
	EXPECT_EQ(board.TDPfromDriver(&list, 3), EIO);
	EXPECT_EQ(list, nullptr);
	// The line carries the slot number and the system's text for EIO. An empty slot, by contrast,
	// is an ordinary answer and logs nothing.
	EXPECT_TRUE(Logged("cZTVFG::TDPfromDriver(ERR:): 3 gave 'Input/output error'"));
}

// The slave reads its master's slot through the master's node; its own descriptor is the
// same before and after, whatever happens on the way.
TEST_F(DescStore, MasterSlotThroughItsOwnNode)
{
	cTestVFG master(kMaster, 1);
	tCItypedData *fw = nullptr;
	ASSERT_EQ(master.AddTDP(&fw, kCItdpStrz, 0, "FirmwareFilePath", "/opt/zt/fw/tessel.fw"), kCIEnoErr);
	// The store names the slot as 0x40000004, while the reads below ask for plain 4 and find this
	// list.
	ASSERT_EQ(master.TDPtoDriver(fw, 0x40000004u, 0), kCIEnoErr);
	cZTVFG::FreeTDP(fw);

	cTestVFG slave(kSlave, 0);
	const int own = slave.VFGfileDescriptor();
	// Taken after fw is released, so each case below has to come back to exactly this count.
	const int64_t outstanding = cZTVFG::Outstanding();
	// The cases run in order on one slave. The first needs the status still unread; SetGSD(0) in
	// the second makes the master known for all that follow.
	struct {
		const char *what;
		std::function<void()> arrange;
		uint32_t slot;
		tCIRC rc;
		// Kept apart from rc, since success does not promise a list: an empty slot gives kCIEnoErr
		// and a null pointer.
		bool list;
		std::string logged;  // empty: nothing logged
	} const cases[] = {
		{"no master known yet", [] {}, 4, kCIEfailureErr, false,
			"cZTVFG::GetDESCfromMaster(ERR:): need master, not available"},
		{"slot of the master", [&] { ASSERT_EQ(slave.SetGSD(0), 0); }, 4, kCIEnoErr, true, ""},
		{"empty slot is no error", [] {}, 5, kCIEnoErr, false, ""},
		{"master cannot be opened", [] { ASSERT_EQ(ZTSimInjectFault(kMaster, "open", ENOENT, 1), 0); }, 4,
			kCIEfailureErr, false, "cZTVFG::GetDESCfromMaster(ERR:): need master, fail open '/dev/video2'"},
		{"read fails", [] { ASSERT_EQ(ZTSimInjectFault(kMaster, "ZT_DESC_GET", EIO, 1), 0); }, 4, kCIEfailureErr,
			false, "cZTVFG::GetDESCfromMaster(ERR:): swap 'Input/output error' for failure"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		// Runs before the two logs are cleared, so requests and messages of the preparation are
		// not counted against the call under test.
		c.arrange();
		ZTSimRequestLogClear();
		gLog.clear();
		tCItypedData *list = reinterpret_cast<tCItypedData *>(&slave);
		EXPECT_EQ(slave.GetDESCfromMaster(int(c.slot), &list), c.rc);
		EXPECT_EQ(slave.VFGfileDescriptor(), own);
		EXPECT_EQ(ZTSimOpenDescriptorCount(), 2) << "only the two boards' own descriptors";
		if (c.list) {
			ASSERT_NE(list, nullptr);
			ASSERT_NE(cZTVFG::FindInTDP(list, "FirmwareFilePath"), nullptr);
			EXPECT_STREQ(static_cast<const char *>(cZTVFG::FindInTDP(list, "FirmwareFilePath")->value),
				"/opt/zt/fw/tessel.fw");
			// Released before the count is compared below, otherwise the good case would look like
			// a leak.
			cZTVFG::FreeTDP(list);
		} else {
			EXPECT_EQ(list, nullptr);
		}
		EXPECT_EQ(cZTVFG::Outstanding(), outstanding);
		if (c.logged.empty()) {
			EXPECT_TRUE(gLog.empty()) << gLog.front().text;
		} else {
			EXPECT_TRUE(Logged(c.logged));
		}
		// Every descriptor request went to the master's node.
		for (int i = 0; i < ZTSimRequestLogCount(); ++i) {
			tZTsimRequestEntry entry{};
			ASSERT_EQ(ZTSimRequestLogEntry(unsigned(i), &entry), 0);
			if (entry.code == ZT_DESC_GET) {
				EXPECT_EQ(entry.node, kMaster);
			}
		}
	}
	// The slave's own slot 4 was never written.
	tCItypedData *own4 = nullptr;
	EXPECT_EQ(slave.TDPfromDriver(&own4, 4), kCIEnoDataErr);
	EXPECT_EQ(slave.GetDESCfromMaster(4, nullptr), kCIEnullArg);
}

TEST_F(DescStore, MasterWithoutAMasterIsAFailure)
{
	cTestVFG board(kAlone, 0);
	// The field of all ones reads back as masterIndex -1. That is asserted first, so that the
	// failure below comes from the missing master.
	ASSERT_EQ(ZTSimSetStatusField(kAlone, 1, 0, 0xFFFFFFFFu), 0);
	ASSERT_EQ(board.SetGSD(0), 0);
	ASSERT_EQ(board.DynamicStatus().masterIndex, -1);
	tCItypedData *list = nullptr;
	EXPECT_EQ(board.GetDESCfromMaster(4, &list), kCIEfailureErr);
	EXPECT_EQ(list, nullptr);
}

// A block in the store may come from any process: every row is checked before it is used,
// and a bad one gives no list. The ASan build catches a read outside the block.
TEST_F(DescStore, CorruptBlocksAreRefused)
{
	cTestVFG board(kMaster, 1);
	tCItypedData *good = nullptr;
	// The first word of pairs is the count: 2 pairs follow as 4 words. That makes 20 bytes, which
	// take 24 in the pool.
	const uint32_t v = 5, pairs[5] = {2, 1, 2, 3, 4};
	const struct {
		uint32_t word;
		char text[4];
	} wt = {3, "abc"};
	ASSERT_EQ(board.AddTDP(&good, kCItdpU32, 0, "u", &v), kCIEnoErr);        // name 6168, value 6176
	ASSERT_EQ(board.AddTDP(&good, kCItdpU32listPair, 1, "l", pairs), kCIEnoErr);  // 6184, 6192 (24)
	ASSERT_EQ(board.AddTDP(&good, kCItdpU32strzPair, 2, "w", &wt), kCIEnoErr);    // 6216, 6224 (8)
	ASSERT_EQ(board.AddTDP(&good, kCItdpStrz, 3, "s", "text"), kCIEnoErr);       // 6232, 6240 (8)
	// Four names at 8 bytes each make 32, and the values add 8, 24, 8 and 8, which gives 80. The
	// spoilt offsets below build on this layout.
	ASSERT_EQ(good->used, 80u);
	// The list stays in offset form from here on, so each copy looks like a stored block before it
	// is spoilt.
	cZTVFG::TDPtoOffset(good);

	auto row = [](tCItypedData &b, int i) -> tCItdpEntry & { return b.entry[i]; };
	// The name and value fields have pointer types even in offset form, so a plain offset has to
	// be cast to fit.
	auto at = [](uint64_t offset) { return reinterpret_cast<char *>(offset); };
	// Several cases miss by little. The double at pool byte 76 needs 84 of the 80 used bytes. The
	// text at 72 loses its NUL when the use is cut to 76. A list of 9 pairs at 24 needs 4 + 72
	// bytes and would end at 100.
	struct {
		const char *what;
		// Both bad row counts name row 4, the first after the four filled ones. Faults of the pool
		// use and of the end row belong to no row and show -1.
		const char *fault;  // row and reason named in the report
		std::function<void(tCItypedData &)> spoil;
	} const cases[] = {
		{"row count above the rows", "4 (row count)",
			[](tCItypedData &b) { b.count = 5; }},
		{"row count 257", "4 (row count)",
			[](tCItypedData &b) { b.count = 257; }},
		{"pool use past the pool", "-1 (pool use)",
			[](tCItypedData &b) { b.used = 16385; }},
		{"bytes after the last row", "-1 (end row)",
			[](tCItypedData &b) { b.end[3] = 1; }},
		{"type 7", "1 (type)",
			[&](tCItypedData &b) { row(b, 1).type = 0x80000007u; }},
		{"type 0", "1 (type)",
			[&](tCItypedData &b) { row(b, 1).type = 0x80000000u; }},
		{"pointer-form row", "2 (form)",
			[&](tCItypedData &b) { row(b, 2).type = 6; }},
		{"name in the rows", "0 (name)",
			[&](tCItypedData &b) { row(b, 0).name = at(16); }},
		{"name past the block", "3 (name)",
			[&](tCItypedData &b) { row(b, 3).name = at(22552); }},
		{"name far away", "3 (name)",
			[&](tCItypedData &b) { row(b, 3).name = at(0xFFFFFFFFFFFFFF00ull); }},
		{"name past the pool use", "3 (name)",
			[&](tCItypedData &b) { row(b, 3).name = at(6168 + 80); }},
		{"value past the pool use", "0 (value place)",
			[&](tCItypedData &b) { row(b, 0).value = at(6168 + 80); }},
		{"value far away", "0 (value place)",
			[&](tCItypedData &b) { row(b, 0).value = at(0x7FFFFFFF00000000ull); }},
		{"value off a word", "0 (value place)",
			[&](tCItypedData &b) { row(b, 0).value = at(6177); }},
		{"double over the pool use", "0 (value size)",
			[&](tCItypedData &b) { row(b, 0) = {0x80000002u, 0, at(6168), at(6168 + 76)}; }},
		{"text without its end", "3 (text)",
			[](tCItypedData &b) { b.used = 6240 + 4 - 6168; }},
		{"word and text without its end", "2 (text)",
			[](tCItypedData &b) {
				b.pool[6224 + 7 - 6168] = 'x';  // the NUL after "abc"
				// The pool use now ends where this value ends, so no later byte can serve as its
				// NUL. Row 3 lies beyond that point, so it is dropped and the count lowered to
				// keep it from being a second fault.
				b.used = 6232 - 6168;
				b.count = 3;
				b.entry[3] = {};
			}},
		{"list count past 4095", "1 (list count)",
			[](tCItypedData &b) { uint32_t n = 4096; std::memcpy(b.pool + 6192 - 6168, &n, 4); }},
		{"list longer than the pool use", "1 (value size)",
			[](tCItypedData &b) { uint32_t n = 9; std::memcpy(b.pool + 6192 - 6168, &n, 4); }},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		auto *bad = static_cast<tCItypedData *>(std::malloc(sizeof(tCItypedData)));
		std::memcpy(bad, good, sizeof *bad);
		c.spoil(*bad);
		Poke(kMaster, 3, bad);
		std::free(bad);
		gLog.clear();
		const int64_t outstanding = cZTVFG::Outstanding();
		tCItypedData *list = reinterpret_cast<tCItypedData *>(&board);
		// Poke expects the driver to take the spoilt block, so it is the read that has to refuse
		// it.
		EXPECT_EQ(board.TDPfromDriver(&list, 3), kCIEbadFileFormat);
		EXPECT_EQ(list, nullptr);
		EXPECT_EQ(cZTVFG::Outstanding(), outstanding);
		// Two lines are expected for each bad block: this one with the row and reason, the next
		// with the text of the returned code.
		EXPECT_TRUE(Logged(std::string("cZTVFG::TDPfromDriver(ERR:): 3 is corrupt at row ") + c.fault));
		EXPECT_TRUE(Logged("cZTVFG::TDPfromDriver(ERR:): 3 gave 'bad file format'"));
	}
	// The unspoilt block reads back whole.
	Poke(kMaster, 3, good);
	tCItypedData *list = nullptr;
	ASSERT_EQ(board.TDPfromDriver(&list, 3), kCIEnoErr);
	// The value is a 4-byte word followed by its text, so the text starts 4 bytes in.
	EXPECT_STREQ(static_cast<const char *>(cZTVFG::FindInTDP(list, "w")->value) + 4, "abc");
	cZTVFG::FreeTDP(list);
	cZTVFG::FreeTDP(good);
}

} // namespace
