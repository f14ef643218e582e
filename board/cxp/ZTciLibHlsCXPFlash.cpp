// The Hollis flash: the choice of flash by board revision, and the parallel NOR flash of the
// first revision (bus cycles, word program, sector erase, firmware load and read-back).
#include "board/cxp/ZTciLibHlsCXP.h"

#include "board/core/ZTciLibBaseFiles.h"

namespace
{

// CON500 carries the data word; CON501 carries the address and the strobes together, so each
// strobe change rewrites the address as well.
constexpr tCIU32 kFlashData = 500, kFlashControl = 501;
// The low 26 bits of CON501, the same span as kMarkIwords. Masking with this keeps a larger
// address from spilling into the strobe bits 29 to 31.
constexpr tCIU32 kAddressBits = 0x03FFFFFFu;
constexpr tCIU32 kCE = 1u << 29, kOE = 1u << 30, kWE = 1u << 31;
constexpr tCIU32 kAll = 0xFFFFFFFFu;

// One erase clears this many 16-bit words, 128 KiB of the image.
constexpr tCIU32 kSectorWords = 0x10000;
constexpr unsigned kPollUs = 120;
// With 120 us between reads, 83330 reads come to about 10 seconds before a word or a sector is
// given up.
constexpr tCIU32 kPollBudget = 83330; // further status reads after the first
constexpr unsigned kPauseUs = 10000;
constexpr tCIU32 kProgramPauseEvery = 0x100000;
// The report interval is 100 pause intervals, so each report falls on a pause.
constexpr tCIU32 kReadPauseEvery = 14285, kReadReportEvery = 1428500;
constexpr double kEraseReportSec = 10, kProgramReportSec = 100;

} // namespace

tCIRC cZTVFGHlsCXP::FlashMemRead(tCIU32 address, tCIU32 *value)
{
	// The two flashes are driven differently, so an unknown revision is refused rather than tried
	// as either one.
	const tCIU32 revision = PeekFPGAidMaster();
	if (revision == 0) {
		Error("cZTVFGHlsCXP::FlashMemRead(ERR:): failed to determine board revision");
		return mLastStatus = kCIEfailureErr;
	}
	if (revision == 1)
		return mLastStatus = cZTVFGGn2::FlashMemRead(address, value);
	return mLastStatus = cZTVFGAAAA::FlashMemRead(address, value);
}

tCIRC cZTVFGHlsCXP::LoadFirmware(char *path)
{
	const tCIU32 revision = PeekFPGAidMaster();
	if (revision == 0) {
		Error("cZTVFGHlsCXP::LoadFirmware(ERR:): failed to determine board revision");
		return mLastStatus = kCIEfailureErr;
	}
	if (revision == 1)
		return LoadFirmwareMarkI(path);
	Report("cZTVFGHlsCXP::LoadFirmware: Mark II or greater. Using cZTVFGAAAA::LoadFirmware");
	return cZTVFGAAAA::LoadFirmware(path);
}

tCIRC cZTVFGHlsCXP::ReadFirmware(tCIU32 start, tCIU32 bytes, tCIU8 *buffer)
{
	const tCIU32 revision = PeekFPGAidMaster();
	if (revision == 0) {
		Error("cZTVFGHlsCXP::ReadFirmware(ERR:): failed to determine board revision");
		return mLastStatus = kCIEfailureErr;
	}
	if (revision == 1)
		return ReadFirmwareMarkI(start, bytes, buffer);
	Report("cZTVFGHlsCXP::ReadFirmware: Mark II or greater. Using cZTVFGAAAA::ReadFirmware");
	return cZTVFGAAAA::ReadFirmware(start, bytes, buffer);
}

// One bus write: the data is set up first, then the address with CE, and only then does WE pulse
// high and low. None of the control words holds OE, so the output enable that FlashReadOneWd left
// set is gone before WE rises.
tCIRC cZTVFGHlsCXP::FlashCommandCycle(tCIU32 address, tCIU16 data)
{
	const tCIU32 at = address & kAddressBits;
	RegPoke(kFlashData, data, kAll);
	RegPoke(kFlashControl, at | kCE, kAll);
	RegPoke(kFlashControl, at | kCE | kWE, kAll);
	return RegPoke(kFlashControl, at | kCE, kAll);
}

tCIRC cZTVFGHlsCXP::FlashReadOneWd(tCIU32 address, tCIU16 *word)
{
	// OE stays set: later reads of CON500 see the flash at this address.
	RegPoke(kFlashControl, (address & kAddressBits) | kCE | kOE, kAll);
	// Starting from 0 gives *word a defined value whatever RegPeek does.
	tCIU32 value = 0;
	const tCIRC rc = RegPeek(kFlashData, &value);
	*word = tCIU16(value & 0xFFFF);
	return rc;
}

// Programs one word with the usual NOR sequence: two unlock cycles, the program command 0xA0, then
// the data at its address. The read beforehand only feeds the statistics; it does not decide
// whether the word is written.
tCIRC cZTVFGHlsCXP::FlashWriteOneWd(tCIU32 address, tCIU16 data)
{
	tCIU16 word = 0;
	FlashReadOneWd(address, &word);
	if (word == 0xFFFF)
		++erasedWordWrites;
	else
		++unerasedWordWrites; // programmed all the same
	FlashCommandCycle(0x555, 0xAA);
	FlashCommandCycle(0x2AA, 0x55);
	FlashCommandCycle(0x555, 0xA0);
	writePollCount = 0;
	FlashCommandCycle(address, data);
	DoDelay(kPollUs);
	// The command cycles dropped OE, so this read turns it on again at the word's address. The
	// loop can then poll CON500 alone; the value fetched here is not used.
	FlashReadOneWd(address, &word);

	// DQ7 reads the complement of the data's bit 7 until the program is done.
	tCIU32 value = 0;
	for (;;) {
		if (tCIRC rc = RegPeek(kFlashData, &value); rc != kCIEnoErr)
			return rc;
		++writePollCount;
		// For data 0x1234 bit 7 is 0: a busy flash reads 1 there and the XOR leaves 0x80, so
		// polling goes on; once the bit reads 0 the word is done.
		if (((value ^ data) & 0x80) == 0)
			return kCIEnoErr;
		DoDelay(kPollUs);
		if (writePollCount > kPollBudget)
			break;
	}
	Report("cZTVFGHlsCXP::FlashWriteOneWd(ERR:): 0x%08X fail 0x%04X/0x%04X/%d", address,
	       unsigned(data), unsigned(value & 0xFFFF), int(writePollCount));
	return kCIEtimeoutErr;
}

// Erases the sector holding the address: unlock, 0x80, unlock again, then 0x30 at the sector
// itself. The final cycle leaves OE clear, so every poll is a full FlashReadOneWd and not a bare
// read of CON500.
tCIRC cZTVFGHlsCXP::FlashMemErase(tCIU32 sectorAddress)
{
	erasePollCount = 0;
	FlashCommandCycle(0x555, 0xAA);
	FlashCommandCycle(0x2AA, 0x55);
	FlashCommandCycle(0x555, 0x80);
	FlashCommandCycle(0x555, 0xAA);
	FlashCommandCycle(0x2AA, 0x55);
	FlashCommandCycle(sectorAddress, 0x30);
	const double t0 = GetTOD();

	// DQ7 reads 0 until the sector is erased.
	tCIU16 word = 0;
	for (;;) {
		++erasePollCount;
		if (tCIRC rc = FlashReadOneWd(sectorAddress, &word); rc != kCIEnoErr)
			return rc;
		// An erased word is 0xFFFF, so bit 7 turning 1 marks the end.
		if (word & 0x80)
			return kCIEnoErr;
		DoDelay(kPollUs);
		if (erasePollCount > kPollBudget)
			break;
	}
	Report("cZTVFGHlsCXP::FlashMemErase(ERR:): timeout at 0x%08X/0x%04X/%d after %.1lf sec",
	       sectorAddress, unsigned(word), int(erasePollCount), GetTOD() - t0);
	return kCIEtimeoutErr;
}

// Runs the refusals first, then record, erase and program. Once the file is parsed, image and
// header belong to this method, so the three steps are lambdas that hand back a status and let
// every outcome reach the cleanup at the end.
tCIRC cZTVFGHlsCXP::LoadFirmwareMarkI(char *path)
{
	// CON501 is saved because the flash cycles overwrite it completely; it is put back after the
	// last step.
	tCIU32 kept = 0;
	RegPeek(kFlashControl, &kept);
	erasedWordWrites = unerasedWordWrites = 0;

	// The driver's permission is asked, not taken: a second loader is not kept out.
	tZTioctl_ZT_SPECIAL_DRVR_IO lock{4, 0, 0xFFFFFFFFu, 0, 0};
	if (tCIRC rc = SpecialDrvrIO(&lock); rc != kCIEnoErr) {
		Error("cZTVFGHlsCXP::LoadFirmwareMarkI(ERR:): could not do special i/o");
		return mLastStatus = rc;
	}
	if (lock.word16 == 0) {
		Report("cZTVFGHlsCXP::LoadFirmwareMarkI: lock is set -- no firmware load");
		return mLastStatus = kCIEinvalidStateErr;
	}
	if (!path || !*path)
		return mLastStatus = kCIEnullArg;
	if (!mStatic.isMaster) {
		Error("cZTVFGHlsCXP::LoadFirmwareMarkI(ERR:): only master");
		return mLastStatus = kCIEnotMaster;
	}
	tCIU32 size = 0;
	tCIU8 *image = nullptr;
	tCItypedData *header = nullptr;
	if (tCIRC rc = DoParseFirmwareFile(path, &size, &image, &header); rc != kCIEnoErr)
		return rc;

	const double t0 = GetTOD();
	tCIRC result = kCIEnoErr;
	// Gives the driver the firmware header and then the file path. It runs before the erase, so a
	// refusal leaves the flash contents as they were. The variable header serves both descriptors
	// and is cleared after each free, so the final FreeTDP cannot release the same one twice.
	auto record = [&]() -> tCIRC {
		if (tCIRC rc = TDPtoDriver(header, kZTdescFirmwareHeader, 0); rc != kCIEnoErr) {
			Error("cZTVFGHlsCXP::LoadFirmwareMarkI(ERR:): failed to manage firmware");
			return rc;
		}
		FreeTDP(header);
		header = nullptr;
		if (tCIRC rc = AddTDP(&header, kCItdpStrz, 0, "FirmwareFilePath", path);
		    rc != kCIEnoErr)
			return rc;
		if (tCIRC rc = TDPtoDriver(header, kZTdescFirmwarePath, 0); rc != kCIEnoErr) {
			Report("cZTVFGHlsCXP::LoadFirmwareMarkI(ERR:): failed to manage firmware "
			       "path");
			return rc;
		}
		FreeTDP(header);
		header = nullptr;
		return kCIEnoErr;
	};
	// The bytes of an odd size have no partner for their last word.
	size &= ~tCIU32(1);
	// A size of 0x20001 bytes becomes 0x20000, which is 0x10000 words and exactly one sector.
	const tCIU32 words = size / 2;
	auto erase = [&]() -> tCIRC {
		// Past the address lines the sectors would wrap onto those erased first.
		if (words > kMarkIwords)
			return kCIErangeErr;
		int cycles = 0;
		double last = t0;
		// Whole sectors are erased: 0x18000 words take two, at 0 and 0x10000. An empty image
		// erases nothing.
		for (tCIU64 sector = 0; sector < words; sector += kSectorWords) {
			if (++cycles > 1)
				DoDelay(kPauseUs);
			if (tCIRC rc = FlashMemErase(tCIU32(sector)); rc != kCIEnoErr)
				return rc;
			if (const double now = GetTOD(); now - last >= kEraseReportSec) {
				Report("cZTVFGHlsCXP::LoadFirmwareMarkI: erase at %d cycles, %d "
				       "last %.1lf sec",
				       cycles, int(erasePollCount), now - t0);
				last = now;
			}
		}
		Report("cZTVFGHlsCXP::LoadFirmwareMarkI: erase %d done w/%d cycles, %.1lf sec",
		       int(size), cycles, GetTOD() - t0);
		return kCIEnoErr;
	};
	auto program = [&]() -> tCIRC {
		double last = t0;
		for (tCIU32 i = 0; i < words; ++i) {
			// Low byte first, so the bytes 34 12 program 0x1234; ReadFirmwareMarkI splits words in
			// the same order.
			const tCIU16 data = tCIU16(image[2 * i] | image[2 * i + 1] << 8);
			if (tCIRC rc = FlashWriteOneWd(i, data); rc != kCIEnoErr) {
				Error("cZTVFGHlsCXP::LoadFirmwareMarkI(ERR:): write failed at %d "
				      "of %d",
				      int(i), int(words));
				return rc;
			}
			const tCIU32 done = i + 1;
			if (done % kProgramPauseEvery == 0)
				DoDelay(kPauseUs);
			if (const double now = GetTOD(); now - last >= kProgramReportSec) {
				Report("cZTVFGHlsCXP::LoadFirmwareMarkI: write %d of %d words (%d "
				       "last; "
				       "%d/%d), %.1lf sec",
				       int(done), int(words), int(writePollCount),
				       int(erasedWordWrites), int(unerasedWordWrites), now - t0);
				last = now;
			}
		}
		return kCIEnoErr;
	};
	// The short circuit keeps program from running on a flash whose erase failed.
	if ((result = record()) == kCIEnoErr && (result = erase()) == kCIEnoErr)
		result = program();

	RegPoke(kFlashControl, kept, kAll);
	Report("cZTVFGHlsCXP::LoadFirmwareMarkI: %d done (%d/%d) after %.1lf sec", int(size),
	       int(erasedWordWrites), int(unerasedWordWrites), GetTOD() - t0);
	Free(image);
	FreeTDP(header);
	return mLastStatus = result;
}

// Takes start in words but the length in bytes: start 0x10 with 5 bytes reads words 0x10 and 0x11
// and fills buffer[0] to buffer[3]. The sum in the range check is 64 bits wide, so a start near
// 0xFFFFFFFF cannot wrap round to a small value and pass.
tCIRC cZTVFGHlsCXP::ReadFirmwareMarkI(tCIU32 start, tCIU32 bytes, tCIU8 *buffer)
{
	if (!buffer)
		return mLastStatus = kCIEnullArg;
	const tCIU32 words = bytes / 2;
	// A range past the address lines would read the flash's start again.
	if (tCIU64(start) + words > kMarkIwords)
		return mLastStatus = kCIErangeErr;
	const double t0 = GetTOD();
	for (tCIU32 k = 0; k < words; ++k) {
		tCIU16 word = 0;
		if (tCIRC rc = FlashReadOneWd(start + k, &word); rc != kCIEnoErr)
			return mLastStatus = rc;
		buffer[2 * k] = tCIU8(word & 0xFF);
		buffer[2 * k + 1] = tCIU8(word >> 8);
		// Pauses follow the flash address, not the words read so far: a read from 14280 pauses
		// after its fifth word.
		const tCIU32 next = start + k + 1;
		if (next % kReadPauseEvery == 0)
			DoDelay(kPauseUs);
		if (next % kReadReportEvery == 0) {
			const double elapsed = GetTOD() - t0;
			Report("cZTVFGHlsCXP::ReadFirmwareMarkI: %d of %d at %.1lf words/sec",
			       int(next), int(start + words),
			       elapsed > 0 ? double(next) / elapsed : 0.0);
		}
	}
	Report("cZTVFGHlsCXP::ReadFirmwareMarkI: %d/%d/%d done after %.1lf sec", 0, int(start),
	       int(words), GetTOD() - t0);
	return mLastStatus = kCIEnoErr;
}
