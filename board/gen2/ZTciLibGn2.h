// The second-generation board-identity feature cZTVFGGn2, shared by every second-generation board.
#pragma once

#include "board/core/ZTciLibBase.h"

// Who the board is: its parallel-flash words, serial number, firmware build stamp and the
// firmware mark; it also handles the CoaXPress and encoder interrupt bits. No data of its own.
class cZTVFGGn2 : public virtual cZTVFG
{
public:
	cZTVFGGn2(unsigned index, unsigned openFlags);
	~cZTVFGGn2() override;

	tCIRC VerifyInstance() override;
	tCIRC InterruptAlso(tCIU32 *flags, int enable) override;
	tCIRC EncInterruptEnable(tCIU32 encoderB) override;
	tCIRC EncInterruptDisable(tCIU32 encoderB) override;
	// One 16-bit word of the parallel flash (PCI ids 0x7000 and 0x7002 only); bit 28 of the
	// address leaves the chip enable off.
	tCIRC FlashMemRead(tCIU32 wordAddress, tCIU32 *value) override;
	tCIRC ReadHWrev(char *text) override;    // 17 bytes
	tCIRC ReadSerialNo(char *text) override; // 25 bytes
	// Tells the driver the firmware is present; scratch is a 16-byte block the driver reads.
	tCIRC MarkFirmwareLoaded(char *note, tCIU32 *scratch) override;

	// Flash words of the serial block.
	static constexpr tCIU32 kSerialBlock = 0x700000u;
	static constexpr unsigned kSerialChars = 24;
	static constexpr tCIU32 kMarkBytes = 16;
};

// Inline: the family's check of every entry folds it in.
inline tCIRC cZTVFGGn2::VerifyInstance()
{
	return cZTVFG::VerifyInstance() == kCIEnoErr ? kCIEnoErr : kCIEbadToken;
}
