// Firmware in the serial flash: programming a file, reading it back, the driver's lock, the dry
// run, every exit after the revision step, and the firmware check by board revision.
#include <gtest/gtest.h>

#include <cstring>

#include "ZTciTools.h"
#include "ZTflashFixture.h"
#include "base/ZTclock.h"
#include "board/gen2/ZTciLibAAAA.h"

using Flash = cFlashTest;

namespace
{

// Makes repeatable pseudo-random bytes: the same size and seed give the same image, so a failed
// comparison can be reproduced. The state is an unsigned 32-bit number, so the multiplication may
// wrap. With seed 1 the first state is 0x41C67EA6 and the first byte, taken from bits 16 to 23, is
// 0xC6.
std::vector<uint8_t> image(size_t size, uint32_t seed)
{
	std::vector<uint8_t> bytes(size);
	for (size_t i = 0; i < size; ++i) {
		seed = seed * 1103515245u + 12345u;
		bytes[i] = uint8_t(seed >> 16);
	}
	return bytes;
}

// The text of a string item of a list the simulator's driver holds in `slot`, or "".
std::string slotText(cZTVFG *board, uint32_t slot, const char *name)
{
	// The list handed out here is freed by this function, so the text is copied into the string
	// before FreeTDP: the item found lives in that list. An empty slot, a missing item and an item
	// that is not a string all give "", which fails any test that expects a text.
	tCItypedData *list = nullptr;
	if (board->TDPfromDriver(&list, slot) != kCIEnoErr || !list)
		return "";
	const tCItdpEntry *item = cZTVFG::FindInTDP(list, name);
	std::string text =
	    item && item->type == kCItdpStrz ? static_cast<const char *>(item->value) : "";
	cZTVFG::FreeTDP(list);
	return text;
}

} // namespace

TEST_F(Flash, FileOfOneSectorAndOneByteIsProgrammedBitReversedAndReadsBack)
{
	const std::vector<uint8_t> bytes = image(65537, 1);
	std::string path = firmwareFile("orvik.fw", bytes);
	for (unsigned node : {kMaster, kMarkII}) {
		SCOPED_TRACE(node);
		if (node == kMarkII) {
			// The selector in the file has to follow the revision, which
			// FirmwareCheckFollowsTheBoardRevision tests on its own, so the Mark II pass builds a
			// second file around the same bytes.
			ASSERT_EQ(ZTSimOrvikSetMark(node, 2), 0);
			path = firmwareFile("orvik2.fw", bytes, "ORV-PC2-CL-1xE, Mk II");
		}
		cZTVFG *board = open(node, 2);
		ASSERT_NE(board, nullptr);
		// Erases and pages are compared as differences around the load, so counts from before it
		// do not matter; the rejected count must be 0 in total.
		const tZTsimFlashCounts before = counts(node);
		ASSERT_EQ(CiLoadFirmware(board->GetCIP(), path.data()), kCIEnoErr);
		const tZTsimFlashCounts after = counts(node);
		EXPECT_EQ(after.erases - before.erases, 2u);
		EXPECT_EQ(after.pages - before.pages, 257u);
		EXPECT_EQ(after.rejected, 0u) << "every command word was guarded and in sequence";

		// The flash holds every byte bit-reversed; the last page is padded with 0xFF.
		const std::vector<uint8_t> flash = stored(node, 0, 65536 + 512);
		for (size_t i = 0; i < bytes.size(); ++i)
			ASSERT_EQ(flash[i], ZTtestReversed(bytes[i])) << i;
		for (size_t i = bytes.size(); i < 65536 + 256; ++i)
			ASSERT_EQ(flash[i], 0xFF) << i;
		// The second sector was erased beyond the last page.
		EXPECT_EQ(flash[65536 + 300], 0xFF);
		EXPECT_EQ(reg(node, 68) & 0x80000000u, 0u) << "write enable cleared after the load";

		// Both driver slots describe the load.
		EXPECT_EQ(slotText(board, 0x40000004u, "FirmwareFilePath"), path);
		EXPECT_EQ(slotText(board, 0x40000005u, ";Product:"), "Orvik-CL");

		// One spare byte filled with 0xEE stands behind the read range as a guard. It is checked
		// first and then dropped, because the comparison with the image needs equal sizes.
		std::vector<uint8_t> back(bytes.size() + 1, 0xEE);
		ASSERT_EQ(CiReadFirmware(board->GetCIP(), 0, tCIU32(bytes.size()), back.data()),
		          kCIEnoErr);
		EXPECT_EQ(back.back(), 0xEE) << "nothing written past the count";
		back.pop_back();
		EXPECT_EQ(back, bytes);
	}
}

// The read-back is checked at an offset other than 0 and against the simulator's own image
// formula, so a wrong start address shows up as wrong data and not just as a wrong length.
TEST_F(Flash, ReadBackAddressesExactlyTheBytesAsked)
{
	cZTVFG *board = open(kMaster);
	ASSERT_NE(board, nullptr);
	tCIU8 data[17];
	std::memset(data, 0xEE, sizeof data);
	const tZTsimFlashCounts before = counts(kMaster);
	ASSERT_EQ(CiReadFirmware(board->GetCIP(), 0x100, 16, data), kCIEnoErr);
	for (uint32_t i = 0; i < 16; ++i)
		EXPECT_EQ(data[i], ZT_SIM_ORVIK_IMAGE_BYTE(0x100 + i)) << i;
	EXPECT_EQ(data[16], 0xEE);
	// The simulator counts one flash read for each byte, so 16 means that nothing around the range
	// was fetched as well.
	EXPECT_EQ(counts(kMaster).reads - before.reads, 16u);

	// A range past the 32-bit address space would wrap to the flash's start.
	EXPECT_EQ(CiReadFirmware(board->GetCIP(), 0xFFFFFFF0u, 17, data), kCIErangeErr);
	// The largest range that still fits: 0xFFFFFFF0 plus 16 ends exactly at the top, with the last
	// byte at 0xFFFFFFFF. One byte more is refused above.
	EXPECT_EQ(CiReadFirmware(board->GetCIP(), 0xFFFFFFF0u, 16, data), kCIEnoErr);
	EXPECT_EQ(CiReadFirmware(board->GetCIP(), 0, 1, nullptr), kCIEnullArg);
	cZTVFG *slave = open(kSlave);
	ASSERT_NE(slave, nullptr);
	EXPECT_EQ(CiReadFirmware(slave->GetCIP(), 0, 1, data), kCIEnotMaster);
}

TEST_F(Flash, LockedDriverRefusesBeforeThePathIsLookedAt)
{
	cZTVFG *board = open(kMaster, 2);
	ASSERT_NE(board, nullptr);
	const std::string path = firmwareFile("orvik.fw", image(300, 2));
	ASSERT_EQ(ZTSimSetFirmwareLoadLock(kMaster, 1), 0);
	std::string copy = path;
	// With the lock set, a null path and a good one must fail alike. A null check ahead of the
	// lock would answer kCIEnullArg for the first, and a parse ahead of it would leave a
	// DoParseFirmwareFile message for the second.
	for (char *p : {static_cast<char *>(nullptr), copy.data()}) {
		gFlashPushed.clear();
		EXPECT_EQ(CiLoadFirmware(board->GetCIP(), p), kCIEinvalidStateErr);
		EXPECT_TRUE(pushed("cZTVFGAAAA::LoadFirmware: lock is set -- no firmware load"));
		EXPECT_FALSE(pushedContaining("DoParseFirmwareFile"));
	}
	EXPECT_EQ(counts(kMaster).erases, 0u);
	ASSERT_EQ(ZTSimSetFirmwareLoadLock(kMaster, 0), 0);
	// With the lock released, the same null path now gets its own error, which shows that the
	// earlier refusals came from the lock.
	EXPECT_EQ(CiLoadFirmware(board->GetCIP(), nullptr), kCIEnullArg);
	cZTVFG *slave = open(kSlave, 2);
	ASSERT_NE(slave, nullptr);
	EXPECT_EQ(CiLoadFirmware(slave->GetCIP(), copy.data()), kCIEnotMaster);
}

// The call and the header are those of a real Mark II load; only the file name asks for the dry
// run. The load still returns success and records the path, so a caller learns that nothing was
// programmed from the message alone.
TEST_F(Flash, DryRunRecordsTheFileAndProgramsNothing)
{
	ASSERT_EQ(ZTSimOrvikSetMark(kMarkII, 2), 0);
	cZTVFG *board = open(kMarkII, 2);
	ASSERT_NE(board, nullptr);
	std::string path =
	    firmwareFile("orvik-no-no-tovala-.fw", image(70000, 3), "ORV-PC2-CL-1xE, Mk II");
	const std::vector<uint8_t> flash = stored(kMarkII, 0, 4096);
	// Cleared after the board is opened and the flash is sampled, so that the register writes
	// compared at the end are those of the load.
	ASSERT_EQ(ZTSimRequestLogClear(), 0);
	EXPECT_EQ(CiLoadFirmware(board->GetCIP(), path.data()), kCIEnoErr);
	EXPECT_TRUE(pushed("cZTVFGAAAA::LoadFirmware: Tovala says no"));
	EXPECT_EQ(counts(kMarkII).erases, 0u);
	EXPECT_EQ(counts(kMarkII).pages, 0u);
	EXPECT_EQ(stored(kMarkII, 0, 4096), flash);
	EXPECT_EQ(slotText(board, 0x40000004u, "FirmwareFilePath"), path);
	// Mark II write enable on and off again around it.
	EXPECT_EQ(registerWrites(kMarkII, 68),
	          (std::vector<std::string>{"W68 80000000/FFFFFFFF", "W68 0/FFFFFFFF"}));
}

TEST_F(Flash, EveryExitAfterTheRevisionStepClearsTheMarkIIWriteEnable)
{
	// Each row ends the load at another point: before any erase, in the erase, in the page write,
	// in the wait for the flash, and at the normal end. The size code is printed in decimal, so
	// 0x1A appears as 26. "0 of 2" counts the sectors that the 65537-byte file needs. For the held
	// busy flag the awaited text is the write-disable step itself, which must still run after the
	// timeout.
	const struct {
		const char *what;
		uint32_t sizeCode;
		const char *fault;
		tCIRC expected;
		const char *message;
	} rows[] = {
	    {"unknown size code", 0x1A, nullptr, kCIEfailureErr,
	     "cZTVFGAAAA::LoadFirmware(ERR:): 26 unknown sz"},
	    {"illegal erase", 0x18, "erase illegal", kCIEfailureErr,
	     "cZTVFGAAAA::LoadFirmware(ERR:): illegal erase at 0 of 2 (0x00000000)"},
	    {"illegal write", 0x18, "write illegal", kCIEfailureErr,
	     "cZTVFGAAAA::LoadFirmware(ERR:): illegal write at 0/0x00000000"},
	    {"busy held", 0x18, "busy held", kCIEtimeoutErr,
	     "cZTVFGAAAA::LoadFirmware: setting Mark II write disabled"},
	    {"smallest flash", 0x15, nullptr, kCIEnoErr,
	     "cZTVFGAAAA::LoadFirmware: will now write"},
	};
	ASSERT_EQ(ZTSimOrvikSetMark(kMarkII, 2), 0);
	cZTVFG *board = open(kMarkII, 2);
	ASSERT_NE(board, nullptr);
	std::string path = firmwareFile("orvik.fw", image(65537, 4), "ORV-PC2-CL-1xE, Mk II");
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		ASSERT_EQ(ZTSimOrvikFlashSetSizeCode(kMarkII, r.sizeCode), 0);
		if (r.fault) {
			ASSERT_EQ(ZTSimOrvikFlashInjectFault(kMarkII, r.fault, 1), 0);
		}
		gFlashPushed.clear();
		const uint64_t start = ZTclock::monotonicNs();
		EXPECT_EQ(CiLoadFirmware(board->GetCIP(), path.data()), r.expected);
		EXPECT_TRUE(pushed(r.message));
		EXPECT_TRUE(pushed("cZTVFGAAAA::LoadFirmware: setting Mark II write enable"));
		EXPECT_EQ(reg(kMarkII, 68) & 0x80000000u, 0u);
		if (r.expected == kCIEtimeoutErr) {
			// The wait gave up after 30 s of the library's clock, not at once.
			EXPECT_GE(ZTclock::monotonicNs() - start, 30ull * 1000000000ull);
		}
		if (r.fault) {
			// The fault is taken back because all rows share one board; left on, it would also
			// decide the outcome of the rows that follow.
			ASSERT_EQ(ZTSimOrvikFlashInjectFault(kMarkII, r.fault, 0), 0);
		}
	}
}

TEST_F(Flash, SingleByteReadsAndTheirBusyFlash)
{
	cZTVFG *board = open(kMaster);
	// FlashMemSerRead is reached through cZTVFGAAAA, so the opened board is cast to it; the cast
	// gives null if the board is of another class.
	auto *flash = dynamic_cast<cZTVFGAAAA *>(board);
	ASSERT_NE(flash, nullptr);
	tCIU8 byte = 0;
	ASSERT_EQ(flash->FlashMemSerRead(5, &byte), kCIEnoErr);
	EXPECT_EQ(byte, ZT_SIM_ORVIK_IMAGE_BYTE(5));
	// The address goes through FLASH_ADDR_SER, the serial flash's own address register.
	EXPECT_EQ(reg(kMaster, 457), 5u);
	ASSERT_EQ(ZTSimOrvikFlashInjectFault(kMaster, "busy held", 1), 0);
	gFlashPushed.clear();
	EXPECT_EQ(flash->FlashMemSerRead(5, &byte), kCIEresourceBusy);
	// The byte still held the value of the good read, so 0 shows that a refused read clears its
	// output. The word below starts at 1 for the same reason.
	EXPECT_EQ(byte, 0);
	EXPECT_TRUE(pushed("cZTVFGAAAA::FlashMemSerRead(ERR:): we are busy"));
	tCIU32 word = 1;
	EXPECT_EQ(flash->FlashMemRead(0x700000, &word), kCIEresourceBusy);
	EXPECT_EQ(word, 0u);
}

// The single-byte read reads the busy flag at most fifty times after its command.
TEST_F(Flash, TheSingleByteReadGivesUpAfterFiftyBusyReadings)
{
	// The rows sit on both sides of the limit. After 49 busy answers the fiftieth reading finds
	// the flash idle and the read succeeds; with 50 all readings are used up, so the read times
	// out and the byte is cleared.
	const struct {
		uint32_t busyReads; // after each command
		tCIRC rc;
		tCIU8 byte;
	} rows[] = {
	    {49, kCIEnoErr, ZT_SIM_ORVIK_IMAGE_BYTE(5)},
	    {50, kCIEtimeoutErr, 0},
	    {51, kCIEtimeoutErr, 0},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.busyReads);
		cZTVFG *board = open(kMaster);
		auto *flash = dynamic_cast<cZTVFGAAAA *>(board);
		ASSERT_NE(flash, nullptr);
		ASSERT_EQ(ZTSimOrvikFlashSetBusyReads(kMaster, r.busyReads, 8), 0);
		gFlashPushed.clear();
		tCIU8 byte = 0xEE;
		EXPECT_EQ(flash->FlashMemSerRead(5, &byte), r.rc);
		EXPECT_EQ(byte, r.byte);
		EXPECT_EQ(pushed("cZTVFGAAAA::FlashMemSerRead(ERR:): timeout"), r.rc != kCIEnoErr);
		// Fifty readings at most: the flash answers busy to the next one only when it was
		// busy for more.
		tCIU32 busy = 9;
		// This peek is one more reading of the busy flag and tells how many the driver made. With
		// 51 busy answers it must still see 1, and with 50 it must see 0. A driver that stopped
		// after 49 would leave a 1 in the second case.
		ASSERT_EQ(board->FieldPeek(tCIU32(board->FieldNdxFromStr("FLASH_BUSY")), &busy),
		          kCIEnoErr);
		EXPECT_EQ(busy, r.busyReads > 50 ? 1u : 0u);
		ASSERT_EQ(ZTSimOrvikFlashSetBusyReads(kMaster, 2, 8), 0);
	}
}

TEST_F(Flash, FirmwareCheckFollowsTheBoardRevision)
{
	// The first two rows differ in the revision alone, so the refusal of the first comes from it.
	// Rows three and four show that product and selector are compared without regard to case. The
	// fifth gives a Mark II selector to a board that reports revision 1, and the last reports 0,
	// which names no revision.
	const struct {
		unsigned node;
		uint32_t fpgaId;
		const char *product, *selector;
		tCIRC expected;
		const char *message;
	} rows[] = {
	    {k4xB, 2, "Orvik-CL", "ORV-PC2-CL-4xB", kCIEnotSupported,
	     "cZTVFGOrvCL::ValidateFirmware(ERR:): 32843 devID invalid for Mark II"},
	    {k4xB, 1, "Orvik-CL", "ORV-PC2-CL-4xB", kCIEnoErr,
	     "cZTVFGOrvCL::ValidateFirmware: we validate"},
	    {kMaster, 1, "orvik-cl", "orv-pc2-cl-2xe", kCIEnoErr,
	     "cZTVFGOrvCL::ValidateFirmware: we validate"},
	    {kMarkII, 3, "ORVIK-CL", "orv-pc2-cl-1xe, mk ii", kCIEnoErr,
	     "cZTVFGOrvCL::ValidateFirmware: we validate"},
	    {kMarkII, 1, "Orvik-CL", "ORV-PC2-CL-1xE, Mk II", kCIEbadFileFormat,
	     "cZTVFGOrvCL::ValidateFirmware(ERR:): 'ORV-PC2-CL-1xE, Mk II' is not 'ORV-PC2-CL-1xE' "
	     "Selector"},
	    {k1xB, 0, "Orvik-CL", "ORV-PC2-CL-1xB", kCIEfailureErr,
	     "cZTVFGOrvCL::ValidateFirmware(ERR:): failed to determine board revision"},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.message);
		// The revision lies in bits 16 to 23 of register 357, so id 2 is set as 0x00020000, and
		// the mask leaves the other bits alone.
		ASSERT_EQ(ZTSimOrvikSetInputs(r.node, 357, r.fpgaId << 16, 0x00FF0000u), 0);
		cZTVFG *board = open(r.node);
		ASSERT_NE(board, nullptr);
		tCItypedData *header = nullptr;
		ASSERT_EQ(board->AddTDP(&header, kCItdpStrz, 0, ";Product:", r.product), 0);
		ASSERT_EQ(board->AddTDP(&header, kCItdpStrz, 1, ";Selector:", r.selector), 0);
		gFlashPushed.clear();
		EXPECT_EQ(board->ValidateFirmware(header), r.expected);
		EXPECT_TRUE(pushed(r.message));
		char id[64];
		std::snprintf(id, sizeof id, "cZTVFGAAAA::PeekFPGAidMaster: FPGA_ID is %u/0x%08X",
		              r.fpgaId, r.fpgaId);
		EXPECT_TRUE(pushed(id));
		cZTVFG::FreeTDP(header);
	}
}
