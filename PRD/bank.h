// A memory bank: the pixels routed into it during the current attempt.
#pragma once

#include "PRD/pixelcontainer.h"

namespace prd
{

class Bank : public PixelContainer
{
public:
	explicit Bank(int index);
};

} // namespace prd
