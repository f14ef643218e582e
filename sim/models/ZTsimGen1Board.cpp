// The first-generation boards (Pilar, PilarDIF, Tessel; board types 1 to 3) in the simulator:
// their registers CON0 to CON63, the Pilar serial digits, the Tessel flash and CPLD behind CON27
// and CON22, the Tessel UART mailbox that the board's frame grabbers share, and a board set
// whose firmware is still to be loaded. The engines and the CTAB store have files of their own.
#include "sim/models/ZTsimGen1.h"
#include "sim/models/ZTsimGen1Uart.h"

#include "board/core/ZTdriverRequests.h"

namespace
{

using ZTsim::cRegisterContext;
using ZTsim::gen1::kPilar, ZTsim::gen1::kPilarDIF, ZTsim::gen1::kTessel;

// Pilar and PilarDIF: the serial number's digits, fixed by the board, in CON0 and CON38.
constexpr uint32_t kSerialLowReg = 0, kSerialLowBits = 0x00000F0Fu;
constexpr uint32_t kSerialHighReg = 38, kSerialHighBits = 0x0000FF00u;

// Tessel: a write of CON27 drives the flash and CPLD bus. With FLASH_OE the addressed word
// appears in CON22 bits 0-15 (FLASH_CE set: flash, clear: CPLD); with FLASH_WE the word in
// CON22 bits 0-15 is stored at the address, which is how a test gives a board its contents.
constexpr uint32_t kFlashAddrReg = 27, kFlashDataReg = 22;
constexpr uint32_t kFlashAddress = 0x03FFFFFFu, kFlashCE = 1u << 29, kFlashOE = 1u << 30,
                   kFlashWE = 1u << 31;
constexpr uint32_t kFlashData = 0x0000FFFFu;
constexpr uint16_t kErased = 0xFFFF;

// Tessel: CON19 bits 24-31 (UART_MUTEX, VFG_MBOX) are one word for the whole board.
constexpr uint32_t kMailboxReg = 19, kMailboxBits = 0xFF000000u;

// CON10 FORMAT (bits 17-21), which the "FORMAT read-only" fault keeps from changing.
constexpr uint32_t kFormatReg = 10, kFormatBits = 0x003E0000u;

// Board words: the mailbox, then the flash and CPLD words the board holds ({key, word} pairs;
// a key is the address, bit 30 for a CPLD word and bit 31 for a slot in use).
constexpr uint32_t kMailboxWord = 0;
constexpr uint32_t kFlashWords = 16, kFlashFirstWord = 16;
constexpr uint32_t kKeyCPLD = 1u << 30, kKeyUsed = 1u << 31;

uint32_t flashKey(bool cpld, uint32_t address)
{
	return kKeyUsed | (cpld ? kKeyCPLD : 0) | (address & kFlashAddress);
}

uint16_t flashWord(cRegisterContext &c, uint32_t key)
{
	for (uint32_t k = 0; k < kFlashWords; k++)
		if (c.boardWord(kFlashFirstWord + 2 * k) == key)
			return uint16_t(c.boardWord(kFlashFirstWord + 2 * k + 1));
	return kErased;
}

// Keeps the word; a board holds kFlashWords of them, further ones are lost as on a full part.
void storeFlashWord(cRegisterContext &c, uint32_t key, uint16_t value)
{
	for (uint32_t k = 0; k < kFlashWords; k++) {
		uint32_t &slot = c.boardWord(kFlashFirstWord + 2 * k);
		if (slot == key || !(slot & kKeyUsed)) {
			slot = key;
			c.boardWord(kFlashFirstWord + 2 * k + 1) = value;
			return;
		}
	}
}

class cGen1Board : public ZTsim::cRegisterModel
{
public:
	uint32_t read(cRegisterContext &c, uint32_t r) const override
	{
		uint32_t value = 0;
		if (ZTsim::gen1::uart::read(c, r, true, value))
			return value;
		return ZTsim::gen1::present(c, r, stored(c, r), true);
	}
	// The back door sees the mailbox as a read does, without a read's side effects.
	uint32_t peek(cRegisterContext &c, uint32_t r) const override
	{
		uint32_t value = 0;
		if (ZTsim::gen1::uart::read(c, r, false, value))
			return value;
		return ZTsim::gen1::present(c, r, stored(c, r), false);
	}
	void poke(cRegisterContext &c, uint32_t r, uint32_t value) const override
	{
		if (!ZTsim::gen1::uart::poke(c, r, value))
			c.reg(r) = value;
	}
	void advance(cRegisterContext &c, ZTsim::cNow &now) const override
	{
		ZTsim::gen1::uart::advance(c, now());
	}

	void write(cRegisterContext &c, uint32_t r, uint32_t value, uint32_t mask) const override
	{
		const uint32_t type = c.boardType();
		const uint32_t asked = mask;
		mask &= ~ZTsim::gen1::readOnlyBits(r);
		mask &= ~ZTsim::gen1::uart::readOnlyBits(r);
		if (ZTsim::gen1::uart::write(c, r, value, mask))
			return;
		if (r == kFormatReg && ZTsim::gen1::fault(c, ZTsim::gen1::kFormatReadOnly, true))
			mask &= ~kFormatBits;
		if (type == kPilar || type == kPilarDIF) {
			if (r == kSerialLowReg)
				mask &= ~kSerialLowBits;
			else if (r == kSerialHighReg)
				mask &= ~kSerialHighBits;
		}
		if (type == kTessel && r == kMailboxReg) {
			uint32_t &box = c.boardWord(kMailboxWord);
			const uint32_t boxMask = mask & kMailboxBits;
			box = (box & ~boxMask) | (value & boxMask);
			mask &= ~kMailboxBits;
		}
		c.reg(r) = (c.reg(r) & ~mask) | (value & mask);
		if (type == kTessel && r == kFlashAddrReg)
			busCycle(c);
		ZTsim::gen1::written(c, r, value, asked);
	}

	tFrameGate frameGate(cRegisterContext &c, const tZTbufferSetup &setup) const override
	{
		return ZTsim::gen1::frameGate(c, setup);
	}
	// The engine moves 64-bit words and starts each frame on an entry of its own: lengths
	// are multiples of 8, no entry runs across a frame's end, the list holds whole frames.
	int listRule(cRegisterContext &, const uint64_t *lengths, size_t count,
	             uint64_t frameBytes) const override
	{
		uint64_t inFrame = 0;
		for (size_t i = 0; i < count; i++) {
			if (lengths[i] % 8 || !frameBytes || lengths[i] > frameBytes - inFrame)
				return EINVAL;
			inFrame = (inFrame + lengths[i]) % frameBytes;
		}
		return inFrame ? EINVAL : 0;
	}
	bool frameInterrupt(cRegisterContext &c) const override
	{
		return ZTsim::gen1::frameInterrupt(c);
	}
	int ctabWrite(cRegisterContext &c, uint32_t offset, uint32_t count) const override
	{
		return ZTsim::gen1::ctabWrite(c, offset, count);
	}

	void reset(cRegisterContext &c) const override
	{
		ZTsim::gen1::uart::restart(c);
		const uint32_t type = c.boardType();
		if (type == kPilar || type == kPilarDIF) {
			// Serial digits 4235 on every simulated Pilar.
			c.reg(kSerialLowReg) = 0x305;
			c.reg(kSerialHighReg) = 0x4200;
		}
		if (type == kTessel) {
			// Serial number 00AB12CD, CPLD revision 1.23.
			storeFlashWord(c, flashKey(false, 0x200000), kZTtesselSerialMarker);
			storeFlashWord(c, flashKey(false, 0x200001), 0x00AB);
			storeFlashWord(c, flashKey(false, 0x200002), 0x12CD);
			storeFlashWord(c, flashKey(true, 2), kZTtesselCPLDid);
			storeFlashWord(c, flashKey(true, 0), 0x0123);
		}
	}

	// New firmware starts the registers afresh and frees the mailbox; flash and CPLD keep
	// their words.
	void firmwareWritten(cRegisterContext &c) const override
	{
		for (uint32_t r = 0; r < c.registerCount(); r++)
			c.reg(r) = 0;
		c.boardWord(kMailboxWord) = 0;
		ZTsim::gen1::restart(c);
		reset(c);
	}

private:
	static uint32_t stored(cRegisterContext &c, uint32_t r)
	{
		if (c.boardType() == kTessel && r == kMailboxReg)
			return (c.reg(r) & ~kMailboxBits) |
			       (c.boardWord(kMailboxWord) & kMailboxBits);
		return c.reg(r);
	}
	static void busCycle(cRegisterContext &c)
	{
		const uint32_t control = c.reg(kFlashAddrReg);
		const uint32_t key = flashKey(!(control & kFlashCE), control);
		if (control & kFlashWE)
			storeFlashWord(c, key, uint16_t(c.reg(kFlashDataReg) & kFlashData));
		else if (control & kFlashOE)
			c.reg(kFlashDataReg) =
			    (c.reg(kFlashDataReg) & ~kFlashData) | flashWord(c, key);
	}
};

const cGen1Board sModel;
const ZTsim::cRegisterModelRegistration sPilar(kPilar, sModel);
const ZTsim::cRegisterModelRegistration sPilarDIF(kPilarDIF, sModel);
const ZTsim::cRegisterModelRegistration sTessel(kTessel, sModel);

// Boards that report no switch setting until their firmware is written: a single Pilar, a
// Pilar pair (master and slave) and a Tessel pair.
const ZTsim::cBoardSetPreset sNoSwitch("gen1-noswitch", R"set(
defaults registers=64 unit=4096 version=0x90921C84 setup=4 fps=100 numa=0 switch=0xFFFFFFFF
video0 zentrel board=0 fwswitch=0 type=1 pci=0x4000 config=0x1000 fgbits=0x0 fg=0 master=1 bus="0000:01:00.0" name="PLR-PCE-CLB"
video1 zentrel board=1 fwswitch=1 type=1 pci=0x4000 config=0x2000 fgbits=0x0 fg=0 master=1 bus="0000:02:00.0" name="PLR-PCE-CLD (master, cam0, CL1)"
video2 zentrel board=1 fwswitch=1 type=1 pci=0x4000 config=0x2000 fgbits=0x110 fg=1 master=0 bus="0000:02:00.0" name="PLR-PCE-CLD (slave, cam1, CL2)"
video3 zentrel board=2 fwswitch=2 type=3 pci=0x3000 config=0x2000 fgbits=0x0 fg=0 master=1 bus="0000:03:00.0" name="TSL-PCE-CL2-D (master, cam0, CL1)"
video4 zentrel board=2 fwswitch=2 type=3 pci=0x3000 config=0x2000 fgbits=0x110 fg=1 master=0 bus="0000:03:00.0" name="TSL-PCE-CL2-D (slave, cam1, CL2)"
)set");

// Three single Pilar boards for a split or even-odd pair: video0 the "real" board whose
// driver buffers are shared out, video1 and video2 the pair (A and B, or even and odd). Each
// has its own switch setting, so each reads its own configuration file and camera.
const ZTsim::cBoardSetPreset sSplit("gen1-split", R"set(
defaults registers=64 unit=4096 version=0x90921C84 setup=5 fps=100 numa=0
video0 zentrel board=0 switch=0 type=1 pci=0x4000 config=0x1000 fgbits=0x0 fg=0 master=1 bus="0000:01:00.0" name="PLR-PCE-CLB (real)"
video1 zentrel board=1 switch=1 type=1 pci=0x4000 config=0x1000 fgbits=0x0 fg=0 master=1 bus="0000:02:00.0" name="PLR-PCE-CLB (A)"
video2 zentrel board=2 switch=2 type=1 pci=0x4000 config=0x1000 fgbits=0x0 fg=0 master=1 bus="0000:03:00.0" name="PLR-PCE-CLB (B)"
)set");

} // namespace
