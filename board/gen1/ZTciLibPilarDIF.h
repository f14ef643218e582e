// The PilarDIF family: first-generation Camera Link frame grabbers with PCI device id 0x4001.
#pragma once

#include <array>

#include "board/gen1/ZTciLibGen1Family.h"

class cZTVFGPilarDIF : public cZTVFGgen1Family<cZTVFGPilarDIF>
{
public:
	static constexpr int kFieldRows = 361;
	static constexpr int kActiveRegisters = 54;
	static const tZTgen1Family kFamily;

	cZTVFGPilarDIF(unsigned deviceIndex, unsigned openFlags);
};

extern const std::array<tRegFieldStruct, cZTVFGPilarDIF::kFieldRows + 1> sPilarDIF_fieldStruct;
extern const std::array<tCIU32, cZTVFGPilarDIF::kActiveRegisters + 1> sPilarDIF_activeReg;
