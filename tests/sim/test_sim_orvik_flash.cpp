// The simulated Orvik serial flash: what its command register carries out, refuses and flags,
// as the hardware would, and the driver's firmware-load lock.
#include "support/ZTsimFixture.h"

#include <fcntl.h>

#include <cstring>

namespace
{

constexpr unsigned kNode = 8, kSlave = 9; // the Orvik 2xE pair of the default set
constexpr uint32_t kGuard = kZTflashGuardCode;
constexpr uint32_t kWrite = 1u << 8, kShift = 1u << 9, kRead = 1u << 10, kReset = 1u << 11,
                   kErase = 1u << 13, kIdentify = 1u << 17;
constexpr uint32_t kIllegalWrite = 1u << 28, kIllegalErase = 1u << 29, kBusy = 1u << 31;

} // namespace

class SimOrvikFlash : public cZTsimTest
{
protected:
	void SetUp() override
	{
		cZTsimTest::SetUp();
		fd_ = openNode(kNode, O_RDWR);
		ASSERT_GT(fd_, 0);
	}
	void TearDown() override
	{
		ZTdevice().close(fd_);
		cZTsimTest::TearDown();
	}
	void write(uint32_t reg, uint32_t value, uint32_t mask = 0xFFFFFFFFu)
	{
		tZTreqRegWrite w{reg, value, mask};
		ASSERT_EQ(request(fd_, ZT_REGISTER_WRITE, &w), 0) << reg;
	}
	uint32_t read(uint32_t reg)
	{
		tZTreqRegRead r{reg, 0};
		EXPECT_EQ(request(fd_, ZT_REGISTER_READ, &r), 0) << reg;
		return r.value;
	}
	// A command, then the reads until the flash is free; the status register after it.
	uint32_t command(uint32_t word)
	{
		write(456, word);
		uint32_t status = 0;
		for (int i = 0; i < 100 && ((status = read(456)) & kBusy); ++i) {
		}
		return status;
	}
	tZTsimFlashCounts counts()
	{
		tZTsimFlashCounts c{};
		EXPECT_EQ(ZTSimOrvikFlashCounts(kNode, &c), 0);
		return c;
	}
	uint8_t stored(uint32_t address)
	{
		uint8_t b = 0;
		EXPECT_EQ(ZTSimOrvikFlashPeek(kNode, address, &b, 1), 0);
		return b;
	}
	int fd_ = -1;
};

TEST_F(SimOrvikFlash, CommandsNeedTheGuardCodeOneAtATimeOnAFreeFlash)
{
	write(457, 0x20000);
	// Without the guard code, with two commands, or while the flash is busy: nothing happens.
	write(456, kErase);
	write(456, kGuard | kErase | kRead);
	EXPECT_EQ(counts().erases, 0u);
	EXPECT_EQ(counts().rejected, 2u);
	write(456, kGuard | kErase);
	EXPECT_TRUE(read(456) & kBusy) << "an erase keeps the flash busy for some reads";
	write(456, kGuard | kErase);
	EXPECT_EQ(counts().rejected, 3u);
	for (int i = 0; i < 100 && (read(456) & kBusy); ++i) {
	}
	EXPECT_EQ(counts().erases, 1u);
	// The command bits are strobes; the guard code stays.
	EXPECT_EQ(read(456), kGuard);
}

TEST_F(SimOrvikFlash, ShiftedPageIsAndedIntoTheFlashAndReadsBack)
{
	EXPECT_EQ(command(kGuard | kIdentify) & 0xFF, kGuard);
	EXPECT_EQ(read(458) & 0xFF, 0x18u) << "16 MB after a reset";
	write(457, 0x10000);
	command(kGuard | kErase);
	// The bytes land at the page's positions in the order shifted, from the address written.
	write(457, 0x10100);
	for (uint32_t i = 0; i < 256; ++i) {
		write(458, ((i * 3) & 0xFF) << 8);
		write(456, kGuard | kShift);
	}
	command(kGuard | kWrite);
	for (uint32_t i = 0; i < 256; ++i)
		ASSERT_EQ(stored(0x10100 + i), (i * 3) & 0xFF) << i;
	// Programming only clears bits: a second page of 0x0F over 0xF0 gives 0x00.
	write(457, 0x10200);
	write(458, 0xF0 << 8);
	write(456, kGuard | kShift);
	command(kGuard | kWrite);
	write(457, 0x10200);
	write(458, 0x0F << 8);
	write(456, kGuard | kShift);
	command(kGuard | kWrite);
	EXPECT_EQ(stored(0x10200), 0x00);
	EXPECT_EQ(stored(0x10201), 0xFF) << "an unshifted position stays erased";
	write(457, 0x10105);
	command(kGuard | kRead);
	EXPECT_EQ(read(458) & 0xFF, 15u);
	EXPECT_EQ(counts().pages, 3u);
	EXPECT_EQ(counts().reads, 1u);
	// The slave node reaches the same flash.
	uint8_t shared = 0;
	ASSERT_EQ(ZTSimOrvikFlashPeek(kSlave, 0x10105, &shared, 1), 0);
	EXPECT_EQ(shared, 15);
}

TEST_F(SimOrvikFlash, OutOfRangeAndUnenabledMarkIIAreIllegal)
{
	const struct {
		const char *what;
		uint32_t sizeCode, mark, enable, address, command, flag;
	} rows[] = {
	    {"erase past 2 MB", 0x15, 1, 0, 0x200000, kErase, kIllegalErase},
	    {"erase inside 2 MB", 0x15, 1, 0, 0x1F0000, kErase, 0},
	    {"write past 16 MB", 0x18, 1, 0, 0x1000000, kWrite, kIllegalWrite},
	    {"unknown size code", 0x1A, 1, 0, 0, kErase, kIllegalErase},
	    {"Mark II without write enable", 0x18, 2, 0, 0, kErase, kIllegalErase},
	    {"Mark II write without enable", 0x18, 2, 0, 0, kWrite, kIllegalWrite},
	    {"Mark II with write enable", 0x18, 2, 1, 0, kWrite, 0},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		ASSERT_EQ(ZTSimOrvikFlashSetSizeCode(kNode, r.sizeCode), 0);
		ASSERT_EQ(ZTSimOrvikSetMark(kNode, r.mark), 0);
		write(68, r.enable ? 0x80000000u : 0);
		write(457, r.address);
		EXPECT_EQ(command(kGuard | r.command) & (kIllegalErase | kIllegalWrite), r.flag);
	}
	// The next command starts with the flags clear.
	EXPECT_EQ(command(kGuard | kReset) & (kIllegalErase | kIllegalWrite), 0u);
}

TEST_F(SimOrvikFlash, FaultsAndTheDriversLoadLock)
{
	ASSERT_EQ(ZTSimOrvikFlashInjectFault(kNode, "busy held", 1), 0);
	for (int i = 0; i < 5; ++i)
		EXPECT_TRUE(read(456) & kBusy);
	ASSERT_EQ(ZTSimOrvikFlashInjectFault(kNode, "busy held", 0), 0);
	EXPECT_FALSE(read(456) & kBusy);
	// A program that fails silently: no flag, the page as it was.
	ASSERT_EQ(ZTSimOrvikFlashInjectFault(kNode, "program fails", 1), 0);
	const uint8_t before = stored(0);
	write(457, 0);
	write(458, 0);
	write(456, kGuard | kShift);
	EXPECT_EQ(command(kGuard | kWrite) & kIllegalWrite, 0u);
	EXPECT_EQ(stored(0), before);
	EXPECT_EQ(ZTSimOrvikFlashInjectFault(kNode, "no such fault", 1), EINVAL);
	for (unsigned i = 0; const char *name = ZTSimOrvikFlashFaultName(i); ++i)
		EXPECT_EQ(ZTSimOrvikFlashInjectFault(kNode, name, 0), 0) << name;

	tZTreqSpecialDrvrIO io{4, 0, 0xFFFFFFFFu, 0, 0};
	ASSERT_EQ(request(fd_, ZT_SPECIAL_DRVR_IO, &io), 0);
	EXPECT_EQ(io.word16, 1u);
	ASSERT_EQ(ZTSimSetFirmwareLoadLock(kNode, 1), 0);
	io = {4, 0, 0xFFFFFFFFu, 0, 0};
	ASSERT_EQ(request(fd_, ZT_SPECIAL_DRVR_IO, &io), 0);
	EXPECT_EQ(io.word16, 0u);
	// A reset gives the preload back and lifts the lock.
	ASSERT_EQ(ZTSimReset(), 0);
	ZTdevice().close(fd_);
	fd_ = openNode(kNode, O_RDWR);
	io = {4, 0, 0xFFFFFFFFu, 0, 0};
	ASSERT_EQ(request(fd_, ZT_SPECIAL_DRVR_IO, &io), 0);
	EXPECT_EQ(io.word16, 1u);
	EXPECT_EQ(counts().pages, 0u);
	uint8_t serial[26];
	ASSERT_EQ(ZTSimOrvikFlashPeek(kNode, 0xE00000, serial, sizeof serial), 0);
	EXPECT_EQ(serial[2], 0xCA) << "'S' (0x53) bit-reversed";
	EXPECT_EQ(ZTSimOrvikFlashCounts(0, nullptr), EINVAL);
	tZTsimFlashCounts c{};
	EXPECT_EQ(ZTSimOrvikFlashCounts(0, &c), EINVAL) << "node 0 is no Orvik board";
}
