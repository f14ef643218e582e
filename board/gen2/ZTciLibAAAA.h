// The second-generation flash feature cZTVFGAAAA: firmware in the board's serial flash.
#pragma once

#include <cstdint>

#include "board/gen2/ZTciLibGn2.h"

// Programs and reads the serial configuration flash through its command registers (CON456
// commands, CON457 byte address, CON458 data). Bytes are stored bit-reversed; callers see
// file order. The Hollis family calls these members directly for its later revisions.
class cZTVFGAAAA : public virtual cZTVFGGn2
{
public:
	cZTVFGAAAA(unsigned index, unsigned openFlags);
	~cZTVFGAAAA() override;

	tCIRC VerifyInstance() override;
	// The feature's own guards, without the board object's check that VerifyInstance ends with:
	// a family checks the board object once for all its parts.
	bool FlashGuardsHold() const { return mGuardA == kGuardA && mGuardB == kGuardB; }
	// Resolves the flash fields of the family's table; called once by the family.
	tCIRC FieldInitAAAA(); // always 0: a missing field shows in the later reads
	tCIRC LoadFirmware(char *path) override;
	// count bytes from byte address start; a range past 2^32 is refused.
	tCIRC ReadFirmware(tCIU32 start, tCIU32 count, tCIU8 *data) override;
	tCIU32 PeekFPGAidMaster() override; // the board revision, 0 when unknown
	// One 16-bit word: bytes 2 * wordAddress (low) and 2 * wordAddress + 1.
	tCIRC FlashMemRead(tCIU32 wordAddress, tCIU32 *value) override;
	tCIRC FlashMemSerRead(tCIU32 byteAddress, tCIU8 *value);
	// Waits until the flash is not busy: 0, 2 when FLASH_BUSY cannot be read, or
	// kCIEtimeoutErr after kBusyLimitNs on the library clock.
	virtual tCIRC ChkFlashBusy();

	// Every command word carries the guard code and at most one command bit.
	enum tFlashCommand : tCIU32 {
		kCmdIdle = 0,
		kCmdProgram = 1u << 8,
		kCmdShift = 1u << 9,
		kCmdRead = 1u << 10,
		kCmdReset = 1u << 11,
		kCmdSectorErase = 1u << 13,
		kCmdIdentify = 1u << 17,
	};
	static constexpr tCIU32 kIllegalWrite = 1u << 28, kIllegalErase = 1u << 29;
	static constexpr tCIU32 kCommandReg = 456, kAddressReg = 457, kDataReg = 458;
	static constexpr tCIU32 kMarkIIreg = 68, kMarkIIwriteEnable = 1u << 31;
	static constexpr tCIU32 kSectorBytes = 0x10000, kPageBytes = 256;
	// Longer than a sector erase of any flash these boards carry.
	static constexpr uint64_t kBusyLimitNs = 30ull * 1000000000ull;

protected:
	// The command word of a command, written whole.
	void Command(tCIU32 command);
	// Reset, idle, 100 ms, not busy.
	tCIRC ResetSequence();
	// Busy polls of the latest single-byte read and of the latest ChkFlashBusy.
	tCIU32 SerReadPolls() const { return mSerReadPolls; }
	tCIU32 BusyPolls() const { return mBusyPolls; }

	static constexpr uint32_t kGuardA = 0x5A414141u; // "ZAAA"
	static constexpr uint32_t kGuardB = 0x5A414142u; // "ZAAB"

	enum tFlashField { kFbusy, kFaddr, kFcode, kFread, kFdataOut, kFlashFields };

	uint32_t mGuardA = 0;
	int32_t mFlashField[kFlashFields]{};
	uint32_t mSerReadPolls = 0;
	uint32_t mBusyPolls = 0;
	uint32_t mGuardB = 0;

private:
	// The body of LoadFirmware from the revision on; every exit there passes the Mark II
	// write disable of the caller.
	tCIRC Program(const char *path, tCIU8 *image, tCIU32 size, tCIU32 revision);
};

// Inline: the family's check of every entry folds it in.
inline tCIRC cZTVFGAAAA::VerifyInstance()
{
	if (!FlashGuardsHold())
		return kCIEbadToken;
	return cZTVFGGn2::VerifyInstance();
}
