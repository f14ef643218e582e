// BoardProperties: the identity of the board an acquisition object opened.
#pragma once

#include "module/BufAqModule/bufAqEnums.h"

#include "ZTciTypes.h"

#include <string>

struct BoardProperties {
	InterfaceType _InterfaceType = InterfaceType::Other;
	tCIU32 _VFGNum = 0; // no operation sets it
	std::string _ModelName;
	std::string _FamilyName;
};
