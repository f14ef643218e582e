// A memory bank.
#include "PRD/bank.h"

namespace prd
{

Bank::Bank(int index) : PixelContainer(index)
{
}

} // namespace prd
