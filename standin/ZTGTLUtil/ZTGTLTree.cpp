// The node tree of one board.
#include "ZTGTLTree.h"

#include <algorithm>
#include <cmath>

namespace ztgtl
{

bool tNode::fitsInteger(int64_t v) const
{
	// The distance from Min fits u64 whenever v is not below it.
	return v >= intMin && v <= intMax &&
	       (uint64_t(v) - uint64_t(intMin)) % uint64_t(intInc) == 0;
}

bool tNode::fitsFloat(double v) const
{
	if (!std::isfinite(v) || v < floatMin || v > floatMax)
		return false;
	if (floatInc <= 0)
		return true;
	const double steps = (v - floatMin) / floatInc;
	return std::fabs(steps - std::round(steps)) <= 1e-9 * std::max(1.0, std::fabs(steps));
}

tNode *tTree::find(std::string_view name)
{
	auto it = byName.find(std::string(name));
	return it == byName.end() || nodes[it->second].hidden ? nullptr : &nodes[it->second];
}

} // namespace ztgtl
