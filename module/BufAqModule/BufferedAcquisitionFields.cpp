// The acquisition object's access to the named fields of the board family's register table.
#include "module/BufAqModule/BufferedAcquisition.h"

#include "module/utils/boardCall.h"

#include "ZTci.h"

#include <stdexcept>

using namespace ZTpy;

std::string BufferedAcquisition::RegName(tCIU32 RegID)
{
	// The name is copied while the board is held: the table belongs to the board object.
	std::string name;
	const bool found = onOpenBoard(_board, [&](tCIp h) {
		const char *text = CiFieldNameFromNdx(h, int(RegID));
		if (text)
			name = text;
		return text != nullptr;
	});
	if (!found)
		throw std::runtime_error("Invalid Register ID.");
	return name;
}

tCIU32 BufferedAcquisition::RegFieldWidth(tCIU32 regId)
{
	return onOpenBoard(_board, [&](tCIp h) { return tCIU32(CiFieldWidth(h, int(regId))); });
}

int BufferedAcquisition::RegId(const std::string &name)
{
	std::string text = name;
	const int index =
	    onOpenBoard(_board, [&](tCIp h) { return CiFieldNdxFromStr(h, text.data()); });
	if (index == -1)
		throw std::runtime_error("Invalid Register name.");
	return index;
}

tCIU32 BufferedAcquisition::RegPeek(tCIU32 RegID)
{
	tCIU32 value = 0;
	check(onOpenBoard(_board, [&](tCIp h) { return CiFieldPeek(h, RegID, &value); }));
	return value;
}

void BufferedAcquisition::RegPoke(tCIU32 RegID, tCIU32 value)
{
	check(onOpenBoard(_board, [&](tCIp h) { return CiFieldPoke(h, RegID, value); }));
}
