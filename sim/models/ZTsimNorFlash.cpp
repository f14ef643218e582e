// The parallel NOR flash of a first-revision Hollis board: a JEDEC word-mode chip that the host
// drives cycle by cycle through CON500 (data bus) and CON501 (address bus and strobes).
#include "sim/models/ZTsimCXP.h"

#include "sim/ZTsimDriver.h"
#include "sim/ZTsimState.h"

#include <cstring>

namespace ZTsim::cxp
{

namespace
{

constexpr uint32_t kRegData = 500, kRegControl = 501, kRegFpgaId = 357;
constexpr uint32_t kAddressBits = 0x03FFFFFFu, kWP = 1u << 26, kRST = 1u << 27, kBE = 1u << 28,
                   kCE = 1u << 29, kOE = 1u << 30, kWE = 1u << 31;

constexpr uint32_t kSectorWords = 0x10000;
constexpr uint32_t kMaxWords = 4 * kSectorWords;
constexpr uint32_t kDefaultProgramReads = 2, kDefaultEraseReads = 8;

// Status bits a busy chip answers with.
constexpr uint16_t kDQ7 = 0x80, kToggle = 0x40, kTimeLimit = 0x20;

enum tPhase : uint32_t { kRead, kUnlock1, kUnlock2, kProgram, kErase1, kErase2, kErase3 };
enum tBusy : uint32_t { kIdle, kProgramming, kErasing };
constexpr uint32_t kHoldPrograms = 1, kHoldErases = 2;

struct tNorFlash {
	uint32_t configured; // 0 after a reset: the defaults are still to be set
	uint32_t words;
	uint32_t programReads, eraseReads;
	uint32_t holdBusy;
	uint32_t phase;
	uint32_t busy;
	uint32_t busyLeft; // status reads still to answer
	uint32_t failing;  // the operation cannot end: a bit to raise, or the fault
	uint32_t busyData;
	uint32_t toggle;
	tZTsimNorFlashCounts counts;
	// The sector (+ 1) an erase clears while under way: the chip carries it out whole, so the
	// next look at the chip ends one a death cut short.
	uint32_t erasing;
	uint16_t cells[kMaxWords]; // complemented: the zeroed area is an erased chip
};

// Behind the CoaXPress state of the board, in the same model area.
constexpr size_t kOffset = (sizeof(tArea) + 0xFFF) & ~size_t(0xFFF);
static_assert(kOffset + sizeof(tNorFlash) <= kBoardModelBytes,
              "the Hollis flash must fit the board's area beside the CoaXPress state");

bool hollis(uint32_t boardType)
{
	return boardType == 4 || boardType == 5;
}

// The board revision as its master node carries it.
uint32_t boardRevision(cRegisterContext &c)
{
	for (uint32_t i = 0; i < c.nodeCount(); i++)
		if (c.sameBoard(i) && c.at(i).isMaster())
			return (c.at(i).reg(kRegFpgaId) >> 16) & 0xFF;
	return (c.reg(kRegFpgaId) >> 16) & 0xFF;
}

void eraseSector(tNorFlash &f, uint32_t sector)
{
	std::memset(&f.cells[sector], 0, kSectorWords * sizeof f.cells[0]);
}

tNorFlash &state(cRegisterContext &c)
{
	auto *area = static_cast<uint8_t *>(c.boardModel(kOffset + sizeof(tNorFlash)));
	auto &f = *reinterpret_cast<tNorFlash *>(area + kOffset);
	if (!f.configured) {
		f.configured = 1;
		f.words = kMaxWords;
		f.programReads = kDefaultProgramReads;
		f.eraseReads = kDefaultEraseReads;
	}
	if (const uint32_t sector = f.erasing - 1; f.erasing) {
		if (sector % kSectorWords == 0 && sector < kMaxWords)
			eraseSector(f, sector);
		f.erasing = 0;
	}
	return f;
}

// The flash of the node's board when the node reaches one.
tNorFlash *flashOf(cRegisterContext &c)
{
	if (!hollis(c.boardType()) || boardRevision(c) != 1)
		return nullptr;
	return &state(c);
}

uint16_t cell(const tNorFlash &f, uint32_t address)
{
	return uint16_t(~f.cells[address & (f.words - 1)]);
}

void program(tNorFlash &f, uint32_t address, uint16_t data)
{
	uint16_t &stored = f.cells[address & (f.words - 1)];
	const uint16_t now = uint16_t(~stored & data); // programming only clears bits
	stored = uint16_t(~now);
	f.busy = kProgramming;
	f.busyData = data;
	f.busyLeft = f.programReads;
	f.failing = (f.holdBusy & kHoldPrograms) || now != data; // a 1 it cannot make
	f.counts.programs++;
}

void erase(tNorFlash &f, uint32_t address)
{
	const uint32_t sector = address & (f.words - 1) & ~(kSectorWords - 1);
	__atomic_store_n(&f.erasing, sector + 1, __ATOMIC_RELEASE);
	eraseSector(f, sector);
	__atomic_store_n(&f.erasing, 0u, __ATOMIC_RELEASE);
	f.busy = kErasing;
	f.busyData = 0xFFFF;
	f.busyLeft = f.eraseReads;
	f.failing = (f.holdBusy & kHoldErases) != 0;
	f.counts.erases++;
}

void badCycle(tNorFlash &f)
{
	f.counts.badCycles++;
	f.phase = kRead;
}

// One write cycle latched by the chip.
void cycle(tNorFlash &f, uint32_t address, uint16_t data)
{
	f.counts.cycles++;
	if (f.busy) {
		// Only a reset ends an operation that cannot finish; anything else is ignored.
		if (f.failing && data == 0xF0) {
			f.busy = kIdle;
			f.phase = kRead;
		} else {
			f.counts.badCycles++;
		}
		return;
	}
	if (data == 0xF0 && f.phase != kProgram) {
		f.phase = kRead;
		return;
	}
	switch (f.phase) {
	case kRead:
		address == 0x555 && data == 0xAA ? void(f.phase = kUnlock1) : badCycle(f);
		break;
	case kUnlock1:
		address == 0x2AA && data == 0x55 ? void(f.phase = kUnlock2) : badCycle(f);
		break;
	case kUnlock2:
		if (address == 0x555 && data == 0xA0)
			f.phase = kProgram;
		else if (address == 0x555 && data == 0x80)
			f.phase = kErase1;
		else
			badCycle(f);
		break;
	case kProgram:
		f.phase = kRead;
		program(f, address, data);
		break;
	case kErase1:
		address == 0x555 && data == 0xAA ? void(f.phase = kErase2) : badCycle(f);
		break;
	case kErase2:
		address == 0x2AA && data == 0x55 ? void(f.phase = kErase3) : badCycle(f);
		break;
	case kErase3:
		if (data == 0x30) {
			f.phase = kRead;
			erase(f, address);
		} else {
			badCycle(f);
		}
		break;
	}
}

// What the chip drives on the data bus for a read at `address`.
uint16_t busRead(tNorFlash &f, uint32_t address, bool take)
{
	if (f.busy && !f.failing && f.busyLeft == 0 && take)
		f.busy = kIdle;
	if (f.busy && (f.failing || f.busyLeft > 0)) {
		uint16_t status = uint16_t(~f.busyData & kDQ7);
		if (f.busy == kErasing)
			status = 0;
		if (f.toggle)
			status |= kToggle;
		if (f.failing && f.busyLeft == 0)
			status |= kTimeLimit;
		if (take) {
			f.counts.statusReads++;
			f.toggle ^= 1;
			if (f.busyLeft)
				f.busyLeft--;
		}
		return status;
	}
	return cell(f, address);
}

} // namespace

bool norFlashRead(cRegisterContext &c, uint32_t reg, bool take, uint32_t &value)
{
	if (reg != kRegData)
		return false;
	const uint32_t control = c.reg(kRegControl);
	tNorFlash *f = nullptr;
	if ((control & (kCE | kOE | kWE)) != (kCE | kOE) || !(f = flashOf(c)))
		return false; // the chip does not drive the bus: the register's own value
	value = (c.reg(kRegData) & 0xFFFF0000u) | busRead(*f, control & kAddressBits, take);
	return true;
}

bool norFlashWrite(cRegisterContext &c, uint32_t reg, uint32_t value, uint32_t mask)
{
	if (reg != kRegControl)
		return false;
	uint32_t &control = c.reg(kRegControl);
	const uint32_t was = control;
	control = (was & ~mask) | (value & mask);
	tNorFlash *f = nullptr;
	if ((was & kWE) || !(control & kWE) || !(control & kCE) || !(f = flashOf(c)))
		return true;
	if (control & kRST) {
		f->busy = kIdle; // held in reset: whatever ran is gone
		badCycle(*f);
	} else if (control & (kOE | kWP | kBE)) {
		badCycle(*f); // a read strobe, write protect or byte mode: no word cycle
	} else {
		cycle(*f, control & kAddressBits, uint16_t(c.reg(kRegData)));
	}
	return true;
}

void norFlashReset(cRegisterContext &c)
{
	const uint32_t type = c.boardType();
	if ((hollis(type) || type == 11) && c.isMaster())
		c.reg(kRegFpgaId) = (c.reg(kRegFpgaId) & ~0x00FF0000u) | 1u << 16;
}

namespace
{

template <typename tFn> int onNorFlash(unsigned node, tFn fn)
{
	return onZentrelNode(node, [&](tHeader &h, tNode &n) {
		if (!hollis(n.cfg.statics.boardType))
			return EINVAL;
		cRegisterContext c(h, node);
		return fn(state(c));
	});
}

} // namespace

} // namespace ZTsim::cxp

using namespace ZTsim;
using namespace ZTsim::cxp;

extern "C" {

int ZTSimNorFlashSetSize(unsigned node, uint32_t words)
{
	if (words < kSectorWords || words > kMaxWords || (words & (words - 1)))
		return EINVAL;
	return onNorFlash(node, [&](tNorFlash &f) {
		f.words = words;
		return 0;
	});
}

int ZTSimNorFlashSetBusyReads(unsigned node, uint32_t program, uint32_t erase)
{
	return onNorFlash(node, [&](tNorFlash &f) {
		f.programReads = program;
		f.eraseReads = erase;
		return 0;
	});
}

int ZTSimNorFlashHoldBusy(unsigned node, uint32_t which)
{
	if (which & ~(kHoldPrograms | kHoldErases))
		return EINVAL;
	return onNorFlash(node, [&](tNorFlash &f) {
		f.holdBusy = which;
		if (!which && f.busy) {
			f.busy = kIdle;
			f.failing = 0;
		}
		return 0;
	});
}

int ZTSimNorFlashPeek(unsigned node, uint32_t word, uint16_t *words, uint32_t count)
{
	if (!words)
		return EINVAL;
	return onNorFlash(node, [&](tNorFlash &f) {
		if (uint64_t(word) + count > f.words)
			return EINVAL;
		for (uint32_t i = 0; i < count; i++)
			words[i] = cell(f, word + i);
		return 0;
	});
}

int ZTSimNorFlashPoke(unsigned node, uint32_t word, const uint16_t *words, uint32_t count)
{
	if (!words)
		return EINVAL;
	return onNorFlash(node, [&](tNorFlash &f) {
		if (uint64_t(word) + count > f.words)
			return EINVAL;
		for (uint32_t i = 0; i < count; i++)
			f.cells[word + i] = uint16_t(~words[i]);
		return 0;
	});
}

int ZTSimNorFlashCounts(unsigned node, tZTsimNorFlashCounts *counts)
{
	if (!counts)
		return EINVAL;
	return onNorFlash(node, [&](tNorFlash &f) {
		*counts = f.counts;
		return 0;
	});
}

} // extern "C"
