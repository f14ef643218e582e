// The second-generation flash feature: the command interface, firmware load and read-back,
// flash words and the board revision.
#include "board/gen2/ZTciLibAAAA.h"

#include <cstring>

#include "ZTciTools.h"
#include "board/core/ZTciLibBaseFiles.h"
#include "base/ZTclock.h"

namespace
{

// The order must match tFlashField: FieldInitAAAA stores the index of name i at mFlashField[i],
// and the other methods read it back through kFbusy to kFdataOut. Moving a name here without
// moving its enumerator would send pokes to the wrong field.
constexpr const char *siList[] = {"FLASH_BUSY", "FLASH_ADDR_SER", "FLASH_CODE", "FLASH_READ",
                                  "FLASH_DATA_OUT"};

constexpr tCIU32 kRevisionReg = 357;
constexpr unsigned kSerReadPollLimit = 50;
constexpr unsigned kBusyPollUs = 100;
// Counted in polls, not time: 100000 polls with 100 us pauses come to at least 10 s between
// reports, so a wait that runs to kBusyLimitNs logs only a few lines.
constexpr unsigned kBusyReportEvery = 100000;
// The report interval is exactly 100 times the yield interval, so a progress line falls on every
// hundredth pause.
constexpr tCIU32 kReadYieldEvery = 66666, kReadReportEvery = 6666600;

// The size in MB a flash size code stands for, 0 for a code these boards never carry.
int flashMegabytes(tCIU32 code)
{
	// Each row is the code, then the megabytes. The sizes double, but the codes jump from 0x19 to
	// 0x20, so the size cannot be had by shifting with the code; it needs the table.
	constexpr tCIU32 kCodes[][2] = {{0x15, 2},  {0x16, 4},  {0x17, 8},
	                                {0x18, 16}, {0x19, 32}, {0x20, 64}};
	for (const auto &row : kCodes)
		if (row[0] == code)
			return int(row[1]);
	// Program takes 0 as unknown and stops before it erases anything.
	return 0;
}

// What a caller of the busy wait answers when it gave up.
tCIRC busyFailure(tCIRC busy)
{
	// A timeout keeps its own code. The bare 2 that ChkFlashBusy returns for an unreadable busy
	// field becomes kCIEfailureErr, so it does not reach the callers of LoadFirmware or
	// ReadFirmware.
	return busy == kCIEtimeoutErr ? kCIEtimeoutErr : kCIEfailureErr;
}

} // namespace

cZTVFGAAAA::cZTVFGAAAA(unsigned index, unsigned openFlags)
    : cZTVFG(index, openFlags), cZTVFGGn2(index, openFlags)
{
	Report("cZTVFGAAAA::cZTVFGAAAA: entry for %d, %d flags (%p)", int(index), int(openFlags),
	       static_cast<void *>(this));
	mGuardA = kGuardA;
	mGuardB = kGuardB;
}

cZTVFGAAAA::~cZTVFGAAAA()
{
	Report("cZTVFGAAAA:~cZTVFGAAAA: entry for %d ndx", mIndex);
	// With both guards zeroed, FlashGuardsHold fails from here on.
	mGuardA = mGuardB = 0;
}

tCIRC cZTVFGAAAA::FieldInitAAAA()
{
	// The loop goes on after a missing name, so one run logs all the missing ones.
	for (int i = 0; i < kFlashFields; ++i) {
		mFlashField[i] = FieldNdxFromStr(siList[i]);
		if (mFlashField[i] < 0)
			Error("cZTVFGAAAA::FieldInitAAAA(ERR:): '%s' not found", siList[i]);
		else
			Report("cZTVFGAAAA::FieldInitAAAA: '%s' is %d", siList[i], mFlashField[i]);
	}
	return kCIEnoErr;
}

void cZTVFGAAAA::Command(tCIU32 command)
{
	// The full mask replaces the whole register, so the bit of the command before is dropped.
	// kCmdRead, for example, writes the guard code with 0x400 and nothing else.
	RegPoke(kCommandReg, kZTflashGuardCode | command, 0xFFFFFFFFu);
}

tCIRC cZTVFGAAAA::ChkFlashBusy()
{
	// Restarted at each wait, and it counts pauses rather than readings: a flash found idle at the
	// first reading leaves 0.
	mBusyPolls = 0;
	const uint64_t deadline = ZTclock::monotonicNs() + kBusyLimitNs;
	for (unsigned attempt = 1;; ++attempt) {
		tCIU32 busy = 0;
		if (FieldPeek(tCIU32(mFlashField[kFbusy]), &busy) != kCIEnoErr) {
			Error("cZTVFGAAAA:ChkFlashBusy(ERR:): read FLASH_BUSY failed");
			return 2;
		}
		if (!busy)
			return kCIEnoErr;
		if (attempt % kBusyReportEvery == 0)
			Report("cZTVFGAAAA::ChkFlashBusy: still busy after %d attempts",
			       int(attempt));
		// The deadline is looked at only after a reading that showed busy. A flash that finished
		// while this thread was held up past the limit is therefore still reported as ready.
		if (ZTclock::monotonicNs() >= deadline) {
			Error("cZTVFGAAAA::ChkFlashBusy(ERR:): still busy after %d attempts",
			      int(attempt));
			return kCIEtimeoutErr;
		}
		++mBusyPolls;
		DoDelay(kBusyPollUs);
	}
}

tCIRC cZTVFGAAAA::ResetSequence()
{
	Command(kCmdReset);
	Command(kCmdIdle);
	// The idle word has already taken the reset bit away; the 100 ms pass before the busy field is
	// first believed.
	DoDelay(100000);
	return ChkFlashBusy();
}

tCIU32 cZTVFGAAAA::PeekFPGAidMaster()
{
	tCIU32 value = 0;
	if (RegPeekMaster(kRevisionReg, &value) != kCIEnoErr) {
		Error("cZTVFGAAAA::PeekFPGAidMaster(ERR:): FPGA_ID peek");
		return 0;
	}
	// The revision sits in bits 16 to 23: a register value of 0x00031234 gives 3. A board that
	// reads 0 there looks the same to callers as a failed peek.
	const tCIU32 id = (value >> 16) & 0xFF;
	Report("cZTVFGAAAA::PeekFPGAidMaster: FPGA_ID is %d/0x%08X", int(id), id);
	return id;
}

tCIRC cZTVFGAAAA::FlashMemSerRead(tCIU32 byteAddress, tCIU8 *value)
{
	if (!value)
		return kCIEnullArg;
	*value = 0;
	mSerReadPolls = 0;
	// Whatever ended the wait, an unreadable field or a timeout, the caller sees kCIEresourceBusy,
	// and no read has been started.
	if (ChkFlashBusy() != kCIEnoErr) {
		Error("cZTVFGAAAA::FlashMemSerRead(ERR:): we are busy");
		return kCIEresourceBusy;
	}
	// Address and guard code are put in place before the 1 in FLASH_READ starts the read; started
	// earlier, it would work with what the fields held before.
	if (tCIRC rc = FieldPoke(tCIU32(mFlashField[kFaddr]), byteAddress); rc != kCIEnoErr)
		return rc;
	if (tCIRC rc = FieldPoke(tCIU32(mFlashField[kFcode]), kZTflashGuardCode); rc != kCIEnoErr)
		return rc;
	if (tCIRC rc = FieldPoke(tCIU32(mFlashField[kFread]), 1); rc != kCIEnoErr)
		return rc;
	// At most kSerReadPollLimit readings; each busy one is followed by a pause.
	for (tCIU32 busy = 1; busy;) {
		// Fifty pauses of 100 us make the limit about 5 ms. The test stands before the reading, so
		// the fiftieth busy answer still gets its pause and then ends in the timeout.
		if (mSerReadPolls == kSerReadPollLimit) {
			Error("cZTVFGAAAA::FlashMemSerRead(ERR:): timeout");
			return kCIEtimeoutErr;
		}
		if (tCIRC rc = FieldPeek(tCIU32(mFlashField[kFbusy]), &busy); rc != kCIEnoErr)
			return rc;
		if (busy) {
			DoDelay(kBusyPollUs);
			++mSerReadPolls;
		}
	}
	tCIU32 data = 0;
	if (tCIRC rc = FieldPeek(tCIU32(mFlashField[kFdataOut]), &data); rc != kCIEnoErr)
		return rc;
	*value = BitSwap(tCIU8(data & 0xFF));
	return kCIEnoErr;
}

tCIRC cZTVFGAAAA::FlashMemRead(tCIU32 wordAddress, tCIU32 *value)
{
	if (!value)
		return kCIEnullArg;
	*value = 0;
	tCIU8 low = 0, high = 0;
	// Word 5 is made of bytes 10 and 11; with 0x34 in the first and 0x12 in the second the result
	// is 0x1234. If either read fails, the caller's value stays 0.
	if ((mLastStatus = FlashMemSerRead(2 * wordAddress, &low)) != kCIEnoErr)
		return mLastStatus;
	if ((mLastStatus = FlashMemSerRead(2 * wordAddress + 1, &high)) != kCIEnoErr)
		return mLastStatus;
	*value = tCIU32(low) | tCIU32(high) << 8;
	return kCIEnoErr;
}

tCIRC cZTVFGAAAA::ReadFirmware(tCIU32 start, tCIU32 count, tCIU8 *data)
{
	if (!data)
		return mLastStatus = kCIEnullArg;
	if (!mStatic.isMaster) {
		Error("cZTVFGAAAA::ReadFirmware(ERR:): only master");
		return mLastStatus = kCIEnotMaster;
	}
	// Addresses are 32 bits: a range that wraps would read the flash's start again.
	if (uint64_t(start) + count > (uint64_t(1) << 32))
		return mLastStatus = kCIErangeErr;
	if (tCIRC busy = ResetSequence(); busy != kCIEnoErr)
		return mLastStatus = busyFailure(busy);
	Report("cZTVFGAAAA::ReadFirmware: will get %d from %d", int(count), int(start));
	const double t0 = GetTOD();
	for (tCIU32 i = 0; i < count; ++i) {
		// Cannot wrap, because the range check above refused any range that ends past 2^32.
		const tCIU32 a = start + i;
		RegPoke(kAddressReg, a, 0xFFFFFFFFu);
		Command(kCmdRead);
		// The data register is read only after this wait; before it, the byte asked for may not
		// have arrived.
		if (tCIRC busy = ChkFlashBusy(); busy != kCIEnoErr)
			return mLastStatus = busyFailure(busy);
		tCIU32 word = 0;
		RegPeek(kDataReg, &word);
		data[i] = BitSwap(tCIU8(word & 0xFF));
		// Kept in 64 bits because the last permitted address is 0xFFFFFFFF, where a 32-bit sum
		// would come out as 0.
		const uint64_t done = uint64_t(a) + 1;
		if (done % kReadYieldEvery == 0)
			DoDelay(10000);
		if (done % kReadReportEvery == 0) {
			const double elapsed = GetTOD() - t0;
			Report("cZTVFGAAAA::ReadFirmware: %d of %d at %.1lf bytes/sec (%d/%d)",
			       int(done), int(count), elapsed > 0 ? double(done) / elapsed : 0.0,
			       int(mSerReadPolls), int(mBusyPolls));
		}
	}
	return mLastStatus = kCIEnoErr;
}

tCIRC cZTVFGAAAA::LoadFirmware(char *path)
{
	// The driver's permission is asked, not taken: a second loader is not kept out.
	tZTioctl_ZT_SPECIAL_DRVR_IO lock{4, 0, 0xFFFFFFFFu, 0, 0};
	if (tCIRC rc = SpecialDrvrIO(&lock); rc != kCIEnoErr) {
		Error("cZTVFGAAAA::LoadFirmware(ERR:): could not do special i/o");
		return mLastStatus = rc;
	}
	// A zero in word16 after a successful call is the driver's refusal. It is tested before the
	// path is looked at, so even a call with a bad path reports the lock first.
	if (lock.word16 == 0) {
		Report("cZTVFGAAAA::LoadFirmware: lock is set -- no firmware load");
		return mLastStatus = kCIEinvalidStateErr;
	}
	if (!path || !*path)
		return mLastStatus = kCIEnullArg;
	if (!mStatic.isMaster) {
		Error("cZTVFGAAAA::LoadFirmware(ERR:): only master");
		return mLastStatus = kCIEnotMaster;
	}
	tCIU32 size = 0;
	tCIU8 *image = nullptr;
	tCItypedData *header = nullptr;
	if (tCIRC rc = DoParseFirmwareFile(path, &size, &image, &header); rc != kCIEnoErr)
		return mLastStatus = rc;
	// The driver gets the header before the flash is touched, and a failure ends the load. From
	// here on this method has to free both the header and the image on every way out.
	if (TDPtoDriver(header, kZTdescFirmwareHeader, 0) != kCIEnoErr) {
		Error("cZTVFGAAAA::LoadFirmware(ERR:): failed to manage firmware");
		FreeTDP(header);
		Free(image);
		return mLastStatus = kCIEfailureErr;
	}
	FreeTDP(header);
	tCItypedData *record = nullptr;
	if (tCIRC rc = AddTDP(&record, kCItdpStrz, 0, "FirmwareFilePath", path); rc != kCIEnoErr) {
		FreeTDP(record);
		Free(image);
		return mLastStatus = rc;
	}
	// Unlike the header, the path record is not essential: a failure is logged and the load goes
	// on.
	if (TDPtoDriver(record, kZTdescFirmwarePath, 0) != kCIEnoErr)
		Report("cZTVFGAAAA::LoadFirmware(ERR:): failed to manage firmware path");
	FreeTDP(record);

	// The image is reversed in place to the order the flash stores: a file byte 0x01 is written as
	// 0x80, and the BitSwap in ReadFirmware turns it back to 0x01. After this loop the buffer no
	// longer matches the file.
	for (tCIU32 i = 0; i < size; ++i)
		image[i] = BitSwap(image[i]);
	const tCIU32 revision = PeekFPGAidMaster();
	if (revision == 0) {
		Error("cZTVFGAAAA::LoadFirmware(ERR:): failed to determine board revision");
		Free(image);
		return mLastStatus = kCIEfailureErr;
	}
	tCIRC result = kCIEnoErr;
	// Revision 1 is programmed without touching the Mark II register; from 2 on, writing must be
	// enabled first, and Program is skipped when that poke fails.
	if (revision > 1) {
		Report("cZTVFGAAAA::LoadFirmware: setting Mark II write enable");
		if ((result = RegPoke(kMarkIIreg, kMarkIIwriteEnable, 0xFFFFFFFFu)) != kCIEnoErr)
			Error("cZTVFGAAAA::LoadFirmware(ERR:): failed to set Mark II flash bit");
	}
	if (result == kCIEnoErr)
		result = Program(path, image, size, revision);
	// Runs whether enabling or programming succeeded or not, so a failed load does not leave the
	// write enable set. Its own outcome does not change the result.
	if (revision > 1) {
		Report("cZTVFGAAAA::LoadFirmware: setting Mark II write disabled");
		RegPoke(kMarkIIreg, 0, 0xFFFFFFFFu);
	}
	Free(image);
	return mLastStatus = result;
}

tCIRC cZTVFGAAAA::Program(const char *path, tCIU8 *image, tCIU32 size, tCIU32 revision)
{
	(void)revision;
	Command(kCmdIdentify);
	if (tCIRC busy = ChkFlashBusy(); busy != kCIEnoErr)
		return busyFailure(busy);
	tCIU32 data = 0;
	RegPeek(kDataReg, &data);
	const tCIU32 code = data & 0xFF;
	const int megabytes = flashMegabytes(code);
	if (megabytes == 0) {
		Error("cZTVFGAAAA::LoadFirmware(ERR:): %d unknown sz", int(code));
		return kCIEfailureErr;
	}
	// Rounds up to whole 64 KB sectors: 65536 bytes need 1 and 65537 need 2. The sum is made in 64
	// bits so that a size near 2^32 does not wrap to a small count.
	const tCIU32 sectors = tCIU32((uint64_t(size) + kSectorBytes - 1) >> 16);
	Report("cZTVFGAAAA::LoadFirmware: '%s' is %d bytes, %d sectors, for %d Mbytes", path,
	       int(size), int(sectors), megabytes);
	// A path containing this text gets as far as identification and the size report, then returns
	// success with nothing erased or written.
	if (std::strstr(path, "-no-no-tovala-")) {
		Report("cZTVFGAAAA::LoadFirmware: Tovala says no");
		return kCIEnoErr;
	}

	if (tCIRC busy = ResetSequence(); busy != kCIEnoErr)
		return busyFailure(busy);
	Report("cZTVFGAAAA::LoadFirmware: will erase %d sectors (%d)", int(sectors),
	       int(mBusyPolls));
	const double t0 = GetTOD();
	const bool verbose = DebugBit(kZTdebugVerbose);
	for (tCIU32 s = 0; s < sectors; ++s) {
		const tCIU32 a = s * kSectorBytes;
		RegPoke(kAddressReg, a, 0xFFFFFFFFu);
		Command(kCmdSectorErase);
		if (tCIRC busy = ChkFlashBusy(); busy != kCIEnoErr)
			return busyFailure(busy);
		tCIU32 status = 0;
		// The command register also carries the outcome. It is read after the busy wait, when the
		// erase has ended, and one refused sector ends the load before any page is written.
		RegPeek(kCommandReg, &status);
		if (status & kIllegalErase) {
			Report("cZTVFGAAAA::LoadFirmware(ERR:): illegal erase at %d of %d (0x%08X)",
			       int(s), int(sectors), a);
			return kCIEfailureErr;
		}
		if (verbose)
			Report(kZTlogDebug, kZTtitleVerbose,
			       "cZTVFGAAAA::LoadFirmware(VERB): erased  %d of %d (0x%08X)", int(s),
			       int(sectors), a);
	}

	Report("cZTVFGAAAA::LoadFirmware: will now write");
	const double t1 = GetTOD();
	// The position is 64 bits wide: with a size above 0xFFFFFF00, a 32-bit one would wrap to 0
	// after the last page and the loop would never end.
	for (uint64_t p = 0; p < size; p += kPageBytes) {
		if ((p & 0xFFFF) == 0 && verbose)
			Report(kZTlogDebug, kZTtitleVerbose,
			       "cZTVFGAAAA::LoadFirmware(VERB): now writing sector %d",
			       int(p >> 16));
		// A page is sent whole. An image of 600 bytes takes three pages, the last with 88 image
		// bytes and 168 of 0xFF, which is what erased flash holds and reads the same bit-reversed.
		for (tCIU32 i = 0; i < kPageBytes; ++i) {
			const uint64_t at = p + i;
			const tCIU32 byte = at < size ? image[at] : 0xFF;
			RegPoke(kAddressReg, tCIU32(p), 0xFFFFFFFFu);
			// Written data goes in bits 8 to 15, while the reads take theirs from bits 0 to 7. The
			// address stays at the start of the page for all 256 shifts.
			RegPoke(kDataReg, byte << 8, 0xFFFFFFFFu);
			Command(kCmdShift);
		}
		// The shifts only hand the bytes over; this one command programs them as a page, and the
		// next page may not be shifted in until the wait below has passed.
		Command(kCmdProgram);
		if (tCIRC busy = ChkFlashBusy(); busy != kCIEnoErr)
			return busyFailure(busy);
		tCIU32 status = 0;
		RegPeek(kCommandReg, &status);
		if (status & kIllegalWrite) {
			Report("cZTVFGAAAA::LoadFirmware(ERR:): illegal write at %d/0x%08X", int(p),
			       tCIU32(p));
			return kCIEfailureErr;
		}
	}
	const double t2 = GetTOD();
	Report("cZTVFGAAAA::LoadFirmware: write complete (%d/%d)", int(mSerReadPolls),
	       int(mBusyPolls));
	const double t3 = GetTOD();
	Command(kCmdIdle);
	Report("cZTVFGAAAA::LoadFirmware: '%s' of %d bytes OK (%d/%d) (%.1lf/%.1lf/%.1lf/%.1lf)",
	       path, int(size), int(mSerReadPolls), int(mBusyPolls), t1 - t0, t2 - t1, t3 - t2,
	       t3 - t0);
	return kCIEnoErr;
}
