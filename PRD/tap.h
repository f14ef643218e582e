// A camera tap: the pixels it delivers, in the order of their tap clock.
#pragma once

#include <string>

#include "PRD/pixelcontainer.h"

namespace prd
{

class Tap : public PixelContainer
{
public:
	Tap(int index, std::string name);
	const std::string &name() const { return _name; }

private:
	std::string _name;
};

} // namespace prd
