// The Orvik boards' serial flash: a command interface in CON456-458 over a flash of 2 to 64 MB
// that one physical board shares, stored in a segment of its own.
#include "sim/models/ZTsimOrvikFlash.h"

#include "ZTsim.h"

#include "board/core/ZTdriverRequests.h"
#include "sim/ZTsimDriver.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace ZTsim
{

namespace
{

constexpr uint32_t kRegCommand = 456, kRegAddress = 457, kRegData = 458;
constexpr uint32_t kRegWriteEnable = 68, kWriteEnable = 1u << 31;
constexpr uint32_t kRegStamp = 356, kRegStampTime = 357;
constexpr uint32_t kStampDate = 0x03152024u, kStampTime = 0x0930u;

constexpr uint32_t kCodeBits = 0xFFu;
constexpr uint32_t kCmdWrite = 1u << 8, kCmdShift = 1u << 9, kCmdRead = 1u << 10,
                   kCmdReset = 1u << 11, kCmdIdentify = 1u << 17;
constexpr uint32_t kCmdErase = 1u << 13;
constexpr uint32_t kCommandBits = 0x0007FF00u; // bits 8-18: strobes, never stored
constexpr uint32_t kIllegalWrite = 1u << 28, kIllegalErase = 1u << 29, kDataValid = 1u << 30,
                   kBusy = 1u << 31;
constexpr uint32_t kDataOut = 0xFFu;

constexpr uint64_t kSegmentBytes = 64ull << 20; // the largest flash a size code names
constexpr uint32_t kSectorBytes = 0x10000, kPageBytes = 256;
constexpr uint32_t kSerialAt = 0xE00000;
constexpr uint32_t kPreloadBytes = 4096;

// The flash of one physical board, in the board's model area beyond what other models use.
struct tFlashState {
	uint32_t prepared;   // 0 after a reset: the segment is made anew from the preload
	uint32_t configured; // 0 after a reset: the defaults below are still to be set
	uint32_t sizeCode;
	uint64_t token; // names the segment made at the last preparation
	uint32_t busyReads, commandBusy, eraseBusy;
	uint32_t holdBusy, failProgram, refuseErase, refuseWrite;
	uint32_t shifted;
	uint32_t erases, pages, reads, rejected;
	uint8_t page[kPageBytes];
	// The sector (+ 1) an erase clears, the page (+ 1) a program writes from `page`, while under
	// way: the flash carries out a command whole, so the next look at it ends one a death cut
	// short (each is the same when done twice).
	uint32_t erasing, programming;
};
constexpr size_t kStateOffset = 512u << 10;

constexpr unsigned kFaults = 4;
const char *const kFaultNames[kFaults] = {"busy held", "program fails", "erase illegal",
                                          "write illegal"};

uint8_t bitSwap(uint8_t b)
{
	uint8_t r = 0;
	for (int i = 0; i < 8; ++i)
		if (b & (1u << i))
			r |= uint8_t(0x80u >> i);
	return r;
}

// Bytes of the flash a size code gives; 0 for a code no flash answers.
uint64_t capacity(uint32_t code)
{
	constexpr uint32_t kCodes[][2] = {{0x15, 2},  {0x16, 4},  {0x17, 8},
	                                  {0x18, 16}, {0x19, 32}, {0x20, 64}};
	for (const auto &row : kCodes)
		if (row[0] == code)
			return uint64_t(row[1]) << 20;
	return 0;
}

uint8_t *flashBytes(cRegisterContext &c, tFlashState &st);

void eraseSector(uint8_t *bytes, uint64_t sector)
{
	std::memset(bytes + sector, 0, kSectorBytes);
}

// Programming only clears bits: the page keeps what its erase did not set.
void programPage(uint8_t *bytes, uint64_t page, const uint8_t *data)
{
	for (uint32_t i = 0; i < kPageBytes; ++i)
		bytes[page + i] = uint8_t(~(uint8_t(~bytes[page + i]) & data[i]));
}

// Ends the erase or program a process that died left under way.
void endLeftCommand(cRegisterContext &c, tFlashState &st)
{
	uint8_t *bytes = flashBytes(c, st);
	const uint64_t sector = uint64_t(st.erasing) - 1, page = uint64_t(st.programming) - 1;
	if (bytes && st.erasing && sector % kSectorBytes == 0 && sector < kSegmentBytes)
		eraseSector(bytes, sector);
	if (bytes && st.programming && page % kPageBytes == 0 && page < kSegmentBytes)
		programPage(bytes, page, st.page);
	st.erasing = st.programming = 0;
}

tFlashState &flashState(cRegisterContext &c)
{
	auto *area = static_cast<uint8_t *>(c.boardModel(kStateOffset + sizeof(tFlashState)));
	auto &st = *reinterpret_cast<tFlashState *>(area + kStateOffset);
	if (!st.configured) {
		st.configured = 1;
		st.sizeCode = 0x18;
		st.commandBusy = 2;
		st.eraseBusy = 8;
	}
	if (st.erasing || st.programming)
		endLeftCommand(c, st);
	return st;
}

// The flash bytes, complemented (a zero page is an erased one), made and preloaded after a
// reset; nullptr when the segment cannot be had.
uint8_t *flashBytes(cRegisterContext &c, tFlashState &st)
{
	const bool create = !st.prepared;
	const uint64_t token = create ? freshSegmentToken() : st.token;
	uint8_t *bytes = segmentMap(flashSegmentName(local().shmName, c.boardNumber()), token,
	                            kSegmentBytes, create);
	if (!bytes)
		return nullptr;
	if (create) {
		// A firmware image at 0 and the serial block, both as the library stores them.
		for (uint32_t i = 0; i < kPreloadBytes; ++i)
			bytes[i] = uint8_t(~bitSwap(ZT_SIM_ORVIK_IMAGE_BYTE(i)));
		const char serial[] = ZT_SIM_ORVIK_SERIAL;
		uint8_t block[2 + 24];
		block[0] = uint8_t(kZTgen2SerialMarker & 0xFF);
		block[1] = uint8_t(kZTgen2SerialMarker >> 8);
		std::memcpy(block + 2, serial, 24);
		for (uint32_t i = 0; i < sizeof block; ++i)
			bytes[kSerialAt + i] = uint8_t(~bitSwap(block[i]));
		st.token = token;
		st.prepared = 1;
	}
	return bytes;
}

bool markII(cRegisterContext &c)
{
	return ((c.reg(kRegStampTime) >> 16) & 0xFF) > 1;
}

bool writable(cRegisterContext &c)
{
	return !markII(c) || (c.reg(kRegWriteEnable) & kWriteEnable);
}

void execute(cRegisterContext &c, tFlashState &st, uint32_t command)
{
	uint32_t &status = c.reg(kRegCommand);
	status &= ~(kIllegalWrite | kIllegalErase | kDataValid);
	const uint32_t address = c.reg(kRegAddress);
	const uint64_t size = capacity(st.sizeCode);
	uint8_t *bytes = nullptr;
	if (command & (kCmdErase | kCmdWrite | kCmdRead))
		bytes = flashBytes(c, st);
	switch (command) {
	case kCmdReset:
		st.shifted = 0;
		std::memset(st.page, 0xFF, sizeof st.page);
		st.busyReads = st.commandBusy;
		break;
	case kCmdIdentify:
		c.reg(kRegData) = (c.reg(kRegData) & ~kDataOut) | (st.sizeCode & kDataOut);
		st.busyReads = st.commandBusy;
		break;
	case kCmdErase: {
		const uint64_t sector = address & ~(kSectorBytes - 1);
		if (!bytes || sector >= size || !writable(c) || st.refuseErase)
			status |= kIllegalErase;
		else {
			__atomic_store_n(&st.erasing, uint32_t(sector + 1), __ATOMIC_RELEASE);
			eraseSector(bytes, sector);
			__atomic_store_n(&st.erasing, 0u, __ATOMIC_RELEASE);
			st.erases++;
		}
		st.busyReads = st.eraseBusy;
		break;
	}
	case kCmdShift:
		st.page[(address + st.shifted) % kPageBytes] = uint8_t(c.reg(kRegData) >> 8);
		st.shifted++;
		return; // a shift keeps the flash free
	case kCmdWrite: {
		const uint64_t page = address & ~(kPageBytes - 1);
		if (!bytes || page >= size || !writable(c) || st.refuseWrite)
			status |= kIllegalWrite;
		else if (!st.failProgram) {
			__atomic_store_n(&st.programming, uint32_t(page + 1), __ATOMIC_RELEASE);
			programPage(bytes, page, st.page);
		}
		if (!(status & kIllegalWrite))
			st.pages++;
		st.shifted = 0;
		std::memset(st.page, 0xFF, sizeof st.page);
		__atomic_store_n(&st.programming, 0u, __ATOMIC_RELEASE);
		st.busyReads = st.commandBusy;
		break;
	}
	case kCmdRead: {
		const uint8_t byte = (bytes && address < size) ? uint8_t(~bytes[address]) : 0xFF;
		c.reg(kRegData) = (c.reg(kRegData) & ~kDataOut) | byte;
		status |= kDataValid;
		st.reads++;
		st.busyReads = st.commandBusy;
		break;
	}
	default:
		st.rejected++; // a command the model does not carry out
		break;
	}
}

bool isOrvik(const tNode &n)
{
	return n.cfg.statics.boardType >= 6 && n.cfg.statics.boardType <= 10;
}

template <typename tFn> int onFlash(unsigned node, tFn fn)
{
	return onZentrelNode(node, [&](tHeader &h, tNode &n) {
		if (!isOrvik(n))
			return EINVAL;
		cRegisterContext c(h, node);
		return fn(c, flashState(c));
	});
}

} // namespace

bool orvikFlashRead(cRegisterContext &c, uint32_t reg, uint32_t &value)
{
	if (reg != kRegCommand)
		return false; // the others read their storage
	tFlashState &st = flashState(c);
	value = c.reg(reg) & ~kBusy;
	if (st.holdBusy)
		value |= kBusy;
	else if (st.busyReads > 0) {
		st.busyReads--;
		value |= kBusy;
	}
	return true;
}

bool orvikFlashWrite(cRegisterContext &c, uint32_t reg, uint32_t value, uint32_t mask)
{
	uint32_t &r = c.reg(reg);
	switch (reg) {
	case kRegCommand: {
		r = (r & ~(mask & kCodeBits)) | (value & mask & kCodeBits);
		const uint32_t command = value & mask & kCommandBits;
		if (!command)
			return true;
		tFlashState &st = flashState(c);
		// Only a guarded word with one command, to a free flash, is carried out.
		if ((r & kCodeBits) != kZTflashGuardCode || (command & (command - 1)) ||
		    st.holdBusy || st.busyReads > 0) {
			st.rejected++;
			return true;
		}
		execute(c, st, command);
		return true;
	}
	case kRegData:
		r = (r & ~(mask & ~kDataOut)) | (value & mask & ~kDataOut);
		return true;
	case kRegStamp:
		return true; // the build stamp is the firmware's
	case kRegStampTime: {
		const uint32_t keep = 0x00FFFFFFu; // build time and revision
		r = (r & ~(mask & ~keep)) | (value & mask & ~keep);
		return true;
	}
	default:
		return false;
	}
}

void orvikFlashReset(cRegisterContext &c)
{
	c.reg(kRegStamp) = kStampDate;
	c.reg(kRegStampTime) = (c.reg(kRegStampTime) & ~0xFFFFu) | kStampTime;
}

} // namespace ZTsim

using namespace ZTsim;

extern "C" {

int ZTSimOrvikFlashSetSizeCode(unsigned node, uint32_t code)
{
	if (code > 0xFF)
		return EINVAL;
	return onFlash(node, [&](cRegisterContext &, tFlashState &st) {
		st.sizeCode = code;
		return 0;
	});
}

int ZTSimOrvikFlashSetBusyReads(unsigned node, uint32_t command, uint32_t erase)
{
	return onFlash(node, [&](cRegisterContext &, tFlashState &st) {
		st.commandBusy = command;
		st.eraseBusy = erase;
		return 0;
	});
}

const char *ZTSimOrvikFlashFaultName(unsigned index)
{
	return index < kFaults ? kFaultNames[index] : nullptr;
}

int ZTSimOrvikFlashInjectFault(unsigned node, const char *name, int on)
{
	if (!name)
		return EINVAL;
	unsigned fault = 0;
	while (fault < kFaults && std::strcmp(name, kFaultNames[fault]) != 0)
		fault++;
	if (fault == kFaults)
		return EINVAL;
	return onFlash(node, [&](cRegisterContext &, tFlashState &st) {
		uint32_t *flags[kFaults] = {&st.holdBusy, &st.failProgram, &st.refuseErase,
		                            &st.refuseWrite};
		*flags[fault] = on ? 1 : 0;
		return 0;
	});
}

int ZTSimOrvikFlashPeek(unsigned node, uint32_t address, uint8_t *bytes, uint32_t size)
{
	if (!bytes || uint64_t(address) + size > kSegmentBytes)
		return EINVAL;
	return onFlash(node, [&](cRegisterContext &c, tFlashState &st) {
		const uint8_t *flash = flashBytes(c, st);
		if (!flash)
			return ENOMEM;
		for (uint32_t i = 0; i < size; ++i)
			bytes[i] = uint8_t(~flash[address + i]);
		return 0;
	});
}

int ZTSimOrvikFlashPoke(unsigned node, uint32_t address, const uint8_t *bytes, uint32_t size)
{
	if (!bytes || uint64_t(address) + size > kSegmentBytes)
		return EINVAL;
	return onFlash(node, [&](cRegisterContext &c, tFlashState &st) {
		uint8_t *flash = flashBytes(c, st);
		if (!flash)
			return ENOMEM;
		for (uint32_t i = 0; i < size; ++i)
			flash[address + i] = uint8_t(~bytes[i]);
		return 0;
	});
}

int ZTSimOrvikFlashCounts(unsigned node, tZTsimFlashCounts *counts)
{
	if (!counts)
		return EINVAL;
	return onFlash(node, [&](cRegisterContext &, tFlashState &st) {
		*counts = tZTsimFlashCounts{st.erases, st.pages, st.reads, st.rejected};
		return 0;
	});
}

} // extern "C"
