// Board identity of the second generation: build stamp, serial number, the firmware mark and
// what a board without firmware can do once it is marked.
#include <gtest/gtest.h>

#include <cstring>

#include "ZTciIface.h"
#include "ZTflashFixture.h"
#include "ZTorvikFixture.h"
#include "board/gen2/ZTciLibAAAA.h"

using BoardIdentity = cFlashTest;

TEST_F(BoardIdentity, BuildStampIsTheHardwareRevisionText)
{
	const struct {
		uint32_t date, time;
		const char *text;
	} rows[] = {
	    {0x03152024u, 0x0930u, "2024-03-15_09:30"}, // as a reset board carries it
	    {0x12312025u, 0x2359u, "2025-12-31_23:59"},
	    {0x0A0B00FFu, 0x0C0Du, "00ff-0a-0b_0c:0d"}, // hexadecimal digits in lower case
	};
	cZTVFG *board = open(kMaster);
	ASSERT_NE(board, nullptr);
	for (const auto &r : rows) {
		SCOPED_TRACE(r.text);
		if (r.date != 0x03152024u) {
			ASSERT_EQ(ZTSimOrvikSetInputs(kMaster, 356, r.date, 0xFFFFFFFFu), 0);
			ASSERT_EQ(ZTSimOrvikSetInputs(kMaster, 357, r.time, 0xFFFFu), 0);
		}
		char text[32];
		std::memset(text, 'x', sizeof text);
		EXPECT_EQ(CiReadHWrev(board->GetCIP(), text), kCIEnoErr);
		EXPECT_STREQ(text, r.text);
	}
	// The stamp is the firmware's: writes leave it.
	ASSERT_EQ(board->RegPoke(356, 0, 0xFFFFFFFFu), kCIEnoErr);
	EXPECT_EQ(reg(kMaster, 356), 0x0A0B00FFu);

	cZTVFG *slave = open(kSlave);
	ASSERT_NE(slave, nullptr);
	char text[32] = "untouched";
	EXPECT_EQ(CiReadHWrev(slave->GetCIP(), text), kCIEnotMaster);
	EXPECT_STREQ(text, "");
	EXPECT_EQ(CiReadHWrev(board->GetCIP(), nullptr), kCIEnullArg);
}

TEST_F(BoardIdentity, SerialNumberComesFromTheFlashBlock)
{
	cZTVFG *board = open(kMaster);
	ASSERT_NE(board, nullptr);
	char text[64];
	std::memset(text, 'x', sizeof text);
	ASSERT_EQ(CiReadSerialNo(board->GetCIP(), text), kCIEnoErr);
	EXPECT_STREQ(text, ZT_SIM_ORVIK_SERIAL);
	EXPECT_EQ(std::strlen(text), 24u);

	// Word 0x700000 is the two bytes at 0xE00000, the low byte first, in file bit order.
	tCIU32 word = 0;
	ASSERT_EQ(board->FlashMemRead(0x700000, &word), kCIEnoErr);
	EXPECT_EQ(word, 0x5A32u);
	const std::vector<uint8_t> marker = stored(kMaster, 0xE00000, 2);
	EXPECT_EQ(marker[0], ZTtestReversed(0x32));
	EXPECT_EQ(marker[1], ZTtestReversed(0x5A));

	// The slave of the same board shares the flash but has no serial number of its own.
	cZTVFG *slave = open(kSlave);
	ASSERT_NE(slave, nullptr);
	std::strcpy(text, "untouched");
	EXPECT_EQ(CiReadSerialNo(slave->GetCIP(), text), kCIEnotMaster);
	EXPECT_STREQ(text, "");

	// An erased block is not programmed: an empty text, and no error.
	const uint8_t erased[2] = {0xFF, 0xFF};
	ASSERT_EQ(ZTSimOrvikFlashPoke(kMaster, 0xE00000, erased, 2), 0);
	std::strcpy(text, "untouched");
	gFlashPushed.clear();
	EXPECT_EQ(CiReadSerialNo(board->GetCIP(), text), kCIEnoErr);
	EXPECT_STREQ(text, "");
	EXPECT_TRUE(pushed("cZTVFGGn2::ReadSerialNo: not programmed"));
}

TEST_F(BoardIdentity, FirmwareMarkIsSentOnlyToAMasterWithoutFirmware)
{
	// Opening a master at setup level 4 marks it once: 16 zero bytes, then level 5.
	ASSERT_EQ(ZTSimRequestLogClear(), 0);
	cZTVFG *fresh = open(kNoFirmware);
	ASSERT_NE(fresh, nullptr);
	const auto marks = requests(ZT_FLASH_WRITE, kNoFirmware);
	ASSERT_EQ(marks.size(), 1u);
	tZTreqFlashWrite record{};
	std::memcpy(&record, marks[0].in, sizeof record);
	EXPECT_EQ(record.count, 16u);
	uint8_t bytes[32];
	uint32_t total = 0;
	std::memset(bytes, 0xEE, sizeof bytes);
	ASSERT_EQ(ZTSimFlashPeek(kNoFirmware, bytes, sizeof bytes, &total), 0);
	EXPECT_EQ(total, 16u);
	for (int i = 0; i < 16; ++i)
		EXPECT_EQ(bytes[i], 0) << i;
	ASSERT_EQ(fresh->SetGSD(0), kCIEnoErr);
	EXPECT_EQ(fresh->DynamicStatus().setupLevel, 5u);
	EXPECT_TRUE(
	    pushed("cZTVFGGn2::MarkFirmwareLoaded: master faked loading firmware (-am OrvCL-)"));

	const struct {
		const char *what;
		unsigned node;
		bool earlierError;
		tCIRC expected;
	} rows[] = {
	    {"level 5", kNoFirmware, false, kCIEnoErr},
	    {"slave", kNoFirmwareSlave, false, kCIEnotMaster},
	    {"earlier error", kMaster, true, kCIErangeErr},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		cZTVFG *board = r.node == kNoFirmware ? fresh : open(r.node);
		ASSERT_NE(board, nullptr);
		if (r.earlierError) {
			EXPECT_EQ(board->FieldPoke(100000, 0), kCIErangeErr);
		}
		ASSERT_EQ(ZTSimRequestLogClear(), 0);
		gFlashPushed.clear();
		tCIU32 scratch[4] = {};
		char note[] = "-test-";
		EXPECT_EQ(board->MarkFirmwareLoaded(note, scratch), r.expected);
		EXPECT_TRUE(requests(ZT_FLASH_WRITE, r.node).empty());
		EXPECT_FALSE(pushedContaining("MarkFirmwareLoaded"));
	}
}

TEST_F(BoardIdentity, ParallelFlashWordsAreOnlyOnTheFirstHollisIds)
{
	// The Orvik's own word read is the serial flash's; the parallel one refuses its id.
	cZTVFG *board = open(kMaster);
	ASSERT_NE(board, nullptr);
	auto *feature = dynamic_cast<cZTVFGAAAA *>(board);
	ASSERT_NE(feature, nullptr);
	ASSERT_EQ(ZTSimRequestLogClear(), 0);
	tCIU32 word = 7;
	EXPECT_EQ(feature->cZTVFGGn2::FlashMemRead(2, &word), kCIEnotSupported);
	EXPECT_TRUE(registerWrites(kMaster).empty());
	EXPECT_TRUE(requests(ZT_REGISTER_READ, kMaster).empty());
	EXPECT_TRUE(pushed("cZTVFGFGn2::FlashMemRead(ERR:): 0x0000802E bad devID"));
}

// An Orvik board set up at level 4 (no firmware) acquires once its object marked it.
class UnmarkedOrvik : public cOrvikTest
{
protected:
	std::string boardSet() const override
	{
		return "defaults registers=2048 unit=4096 version=0x90921C84 fps=100\n"
		       "video8 zentrel board=4 type=7 pci=0x802E fg=0 master=1 setup=4\n";
	}
};

TEST_F(UnmarkedOrvik, OpenedMasterAcquires)
{
	cTestOrvik *board = configured(4);
	ASSERT_NE(board, nullptr) << "driver buffers are refused without firmware";
	tCIp h = handle(board);
	ASSERT_EQ(CiAqStart(h, 0), kCIEnoErr);
	for (tCIU32 k = 0; k < 3; ++k) {
		ASSERT_EQ(CiWaitNextUndeliveredFrame(h, 1000), kCIEnoErr);
		tCIU32 id = 0xFFFFFFFFu;
		tCIU8 *frame = nullptr;
		ASSERT_EQ(CiGetOldestNotDeliveredFrame(h, &id, &frame), kCIEnoErr);
		EXPECT_EQ(id, k);
	}
	EXPECT_EQ(CiAqAbort(h), kCIEnoErr);
}

TEST_F(BoardIdentity, EncoderInterruptsOfEitherEncoder)
{
	cZTVFG *board = open(kMaster, 2);
	ASSERT_NE(board, nullptr);
	// CON548 bit 5 is encoder A, bit 4 encoder B; ENINT_ALL (CON490 bit 8) only on enable.
	const struct {
		const char *what;
		tCIRC (*entry)(tCIp, tCIU32);
		tCIU32 which;
		std::vector<std::string> writes;
	} rows[] = {
	    {"enable A", CiEncInterruptEnable, 0, {"W548 20/20", "W490 100/100"}},
	    {"enable B", CiEncInterruptEnable, 7, {"W548 10/10", "W490 100/100"}},
	    {"disable A", CiEncInterruptDisable, 0, {"W548 0/20"}},
	    {"disable B", CiEncInterruptDisable, 1, {"W548 0/10"}},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		ASSERT_EQ(ZTSimRequestLogClear(), 0);
		EXPECT_EQ(r.entry(board->GetCIP(), r.which), kCIEnoErr);
		EXPECT_EQ(registerWrites(kMaster), r.writes);
	}
}

namespace
{

// An Orvik board whose field table lacks the serial flash's address field.
class cOrvikWithoutAddress : public cZTVFGOrvCL
{
public:
	cOrvikWithoutAddress(unsigned index, unsigned openFlags)
	    : cZTVFG(index, openFlags), cZTVFGDMAQ2(index, openFlags), cZTVFGIO2(index, openFlags),
	      cZTVFGCL2(index, openFlags), cZTVFGGn2(index, openFlags),
	      cZTVFGAAAA(index, openFlags), cZTVFGOrvCL(index, openFlags)
	{
		FieldInitAAAA();
	}
	const tRegFieldStruct *GetRegFieldStruct() override
	{
		static const std::vector<tRegFieldStruct> rows = [] {
			std::vector<tRegFieldStruct> copy(FieldTable(),
			                                  FieldTable() + kFieldCount + 1);
			for (tRegFieldStruct &row : copy)
				if (row.name && std::strcmp(row.name, "FLASH_ADDR_SER") == 0)
					row.name = "FLASH_ADDR_SER_MISSING";
			return copy;
		}();
		return rows.data();
	}
	using cZTVFGAAAA::FlashMemSerRead;
};

} // namespace

TEST_F(BoardIdentity, FlashFieldMissingFromTheTableFailsItsReads)
{
	gFlashPushed.clear();
	cOrvikWithoutAddress board(kMaster, 1);
	EXPECT_TRUE(pushed("cZTVFGAAAA::FieldInitAAAA(ERR:): 'FLASH_ADDR_SER' not found"));
	EXPECT_TRUE(pushedContaining("cZTVFGAAAA::FieldInitAAAA: 'FLASH_BUSY' is "));
	tCIU8 byte = 9;
	EXPECT_EQ(board.FlashMemSerRead(0, &byte), kCIErangeErr);
	char text[32] = "untouched";
	EXPECT_EQ(board.ReadSerialNo(text), kCIEnoErr) << "a failed marker read is no serial block";
	EXPECT_STREQ(text, "");
}
