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
	// A 4-byte register holds the float nearest each value: a value it read back meets the
	// bound or step it was written for only at that precision.
	auto same = [&](double a, double b) { return single && float(a) == float(b); };
	if (!std::isfinite(v) || (v < floatMin && !same(v, floatMin)) ||
	    (v > floatMax && !same(v, floatMax)))
		return false;
	if (floatInc <= 0)
		return true;
	const double steps = (v - floatMin) / floatInc;
	const double step = std::round(steps);
	return std::fabs(steps - step) <= 1e-9 * std::max(1.0, std::fabs(steps)) ||
	       same(v, floatMin + step * floatInc);
}

tNode *tTree::find(std::string_view name)
{
	auto it = byName.find(std::string(name));
	return it == byName.end() || nodes[it->second].hidden ? nullptr : &nodes[it->second];
}

} // namespace ztgtl
