// The Tessel family: first-generation Camera Link frame grabbers with PCI device id 0x3000, whose
// board carries a flash, a CPLD, a dual-port memory and one UART for all its frame grabbers.
#pragma once

#include <array>

#include "board/gen1/ZTciLibGen1Family.h"

class cZTVFGTessel : public cZTVFGgen1Family<cZTVFGTessel>
{
public:
	static constexpr int kFieldRows = 351;
	static constexpr int kActiveRegisters = 51;
	static const tZTgen1Family kFamily;

	cZTVFGTessel(unsigned deviceIndex, unsigned openFlags);
	// Closes the port while the Tessel claim can still give the mailbox back.
	~cZTVFGTessel() override;

	// Flash words at an address; with address bit 28 set, CPLD words.
	tCIRC FlashMemRead(tCIU32 address, tCIU32 *value) override;
	tCIRC ReadHWrev(char *text) override;
	tCIRC ReadSerialNo(char *text) override;
	tCIRC WrrdDPM(tCIU32 writeA, tCIU32 writeB, tCIU32 writeCount, tCIU32 *writeData,
	              tCIU32 readA, tCIU32 readB, tCIU32 readCount, tCIU32 *readData) override;

	// The board's one UART, claimed through the CON19 mailbox.
	tCIRC DoClaimUART() override;
	tCIRC DoUnclaimUART() override;
	// UART_MUTEX with this frame grabber's number in VFG_MBOX.
	tCIU32 ClaimValue() const { return (1u << 24) | ((tCIU32(mIndex) & 0x7Fu) << 25); }
};

extern const std::array<tRegFieldStruct, cZTVFGTessel::kFieldRows + 1> sTessel_fieldStruct;
extern const std::array<tCIU32, cZTVFGTessel::kActiveRegisters + 1> sTessel_activeReg;
