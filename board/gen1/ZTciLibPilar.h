// The Pilar family: first-generation Camera Link frame grabbers with PCI device id 0x4000.
#pragma once

#include <array>

#include "board/gen1/ZTciLibGen1Family.h"

class cZTVFGPilar : public cZTVFGgen1Family<cZTVFGPilar>
{
public:
	static constexpr int kFieldRows = 357;
	static constexpr int kActiveRegisters = 53;
	static const tZTgen1Family kFamily;

	cZTVFGPilar(unsigned deviceIndex, unsigned openFlags);
};

extern const std::array<tRegFieldStruct, cZTVFGPilar::kFieldRows + 1> sPilar_fieldStruct;
extern const std::array<tCIU32, cZTVFGPilar::kActiveRegisters + 1> sPilar_activeReg;
