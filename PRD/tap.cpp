// A camera tap.
#include "PRD/tap.h"

#include <utility>

namespace prd
{

Tap::Tap(int index, std::string name) : PixelContainer(index), _name(std::move(name))
{
}

} // namespace prd
