// What the pointers of a node give at the moment they are asked: its access, its bounds, its
// register's address and the numbers of the nodes they name.
#include "ZTGTLWalk.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ztgtl
{

bool cWalk::enter(size_t node)
{
	if (mPath.size() >= kMaxDepth || mSteps >= kMaxSteps)
		return false;
	for (size_t at : mPath)
		if (at == node)
			return false;
	mPath.push_back(node);
	++mSteps;
	return true;
}

namespace
{

// Far below what would overflow, far above any 32-bit address.
constexpr __int128 kAddressLimit = __int128(1) << 96;

} // namespace

ZTGTLUtilStatus accessOf(tTree &tree, const tNode &node, uint32_t &access, cWalk &walk)
{
	cStep step(walk, tree.indexOf(node));
	if (!step)
		return ZTGTL_ERR_NOT_FOUND;
	// The next node of a pValue chain narrows it in turn, by all that decides its own access.
	uint32_t a = node.access;
	if (node.pValue.named() && node.target != kNoNode) {
		uint32_t end = 0;
		if (ZTGTLUtilStatus rc = accessOf(tree, tree.nodes[node.target], end, walk))
			return rc;
		a = narrowed(a, end);
	}
	// So does the node an index selects now; a constant row or no row at all narrows nothing.
	if (node.valueIndex.named()) {
		tIndexed *row = nullptr;
		const ZTGTLUtilStatus rc = selectRow(tree, tree.nodes[tree.indexOf(node)], walk, row);
		if (rc != ZTGTL_SUCCESS && rc != ZTGTL_ERR_RANGE)
			return rc;
		if (rc == ZTGTL_SUCCESS && row->ref.named() && row->ref.at != kNoNode) {
			uint32_t selected = 0;
			if (ZTGTLUtilStatus rc = accessOf(tree, tree.nodes[row->ref.at], selected, walk))
				return rc;
			a = narrowed(a, selected);
		}
	}
	// Not implemented outranks not available, which outranks locked.
	bool v = false;
	if (a != ZTGTL_ACCESS_NI && node.pIsImplemented.named()) {
		if (ZTGTLUtilStatus rc = truthOf(tree, node.pIsImplemented, v, walk))
			return rc;
		if (!v)
			a = ZTGTL_ACCESS_NI;
	}
	if (a != ZTGTL_ACCESS_NI && a != ZTGTL_ACCESS_NA && node.pIsAvailable.named()) {
		if (ZTGTLUtilStatus rc = truthOf(tree, node.pIsAvailable, v, walk))
			return rc;
		if (!v)
			a = ZTGTL_ACCESS_NA;
	}
	if (readable(a) || writable(a)) {
		if (node.pIsLocked.named()) {
			if (ZTGTLUtilStatus rc = truthOf(tree, node.pIsLocked, v, walk))
				return rc;
			if (v)
				a = a == ZTGTL_ACCESS_RW   ? uint32_t(ZTGTL_ACCESS_RO)
				    : a == ZTGTL_ACCESS_WO ? uint32_t(ZTGTL_ACCESS_NA)
				                           : a;
		}
	}
	access = a;
	return ZTGTL_SUCCESS;
}

ZTGTLUtilStatus loadBounds(tTree &tree, tNode &node, cWalk &walk, uint32_t field)
{
	const bool isInteger = node.type == ZTGTL_NODE_TYPE_INTEGER;
	const bool isString = node.type == ZTGTL_NODE_TYPE_STRING;
	if (!isInteger && !isString && node.type != ZTGTL_NODE_TYPE_FLOAT)
		return ZTGTL_SUCCESS;
	cStep step(walk, tree.indexOf(node));
	if (!step)
		return ZTGTL_ERR_NOT_FOUND;
	// Bounds the node names nowhere are those of the next node of its pValue chain, which
	// takes them from its own next node in turn.
	tNode *end =
	    node.pValue.named() && node.target != kNoNode ? &tree.nodes[node.target] : nullptr;
	if (isString) {
		// No longer than what it points at holds.
		node.maxLength = node.ownMaxLength;
		if (!end || end->type != ZTGTL_NODE_TYPE_STRING)
			return ZTGTL_SUCCESS;
		if (ZTGTLUtilStatus rc = loadBounds(tree, *end, walk))
			return rc;
		node.maxLength = node.hasMaxLength ? std::min(node.ownMaxLength, end->maxLength)
		                                   : end->maxLength;
		return ZTGTL_SUCCESS;
	}
	if (end && end->type != ZTGTL_NODE_TYPE_INTEGER && end->type != ZTGTL_NODE_TYPE_FLOAT)
		end = nullptr;
	const bool inherits = (!node.ownMin && !node.pMin.named()) ||
	                      (!node.ownMax && !node.pMax.named()) ||
	                      (!node.ownInc && !node.pInc.named());
	// A float over a float loads its end's bounds even when it has its own, so that the end's
	// faults surface through it.
	const bool overFloat = end && end->type == ZTGTL_NODE_TYPE_FLOAT;
	if (end && (inherits || (!isInteger && overFloat)))
		if (ZTGTLUtilStatus rc = loadBounds(tree, *end, walk, field))
			return rc;
	const struct {
		bool own;
		const tRef &pointer;
		int64_t &integer;
		double &real;
		int64_t endInteger, defaultInteger;
		double endReal, defaultReal;
	} bounds[] = {
	    {node.ownMin, node.pMin, node.intMin, node.floatMin, end ? end->intMin : 0, INT64_MIN,
	     end ? end->floatMin : 0, -DBL_MAX},
	    {node.ownMax, node.pMax, node.intMax, node.floatMax, end ? end->intMax : 0, INT64_MAX,
	     end ? end->floatMax : 0, DBL_MAX},
	    {node.ownInc, node.pInc, node.intInc, node.floatInc, end ? end->intInc : 0, 1,
	     end ? end->floatInc : 0, 0},
	};
	for (size_t i = 0; i < std::size(bounds); ++i) {
		const auto &b = bounds[i];
		if (b.own || (field && field != ZTGTL_NODE_MIN + i))
			continue;
		if (b.pointer.named()) {
			if (ZTGTLUtilStatus rc = isInteger
			                             ? integerOf(tree, b.pointer, b.integer, walk)
			                             : realOf(tree, b.pointer, b.real, walk))
				return rc;
		} else if (isInteger) {
			b.integer = end && end->type == ZTGTL_NODE_TYPE_INTEGER ? b.endInteger
			                                                        : b.defaultInteger;
		} else if (!end) {
			b.real = b.defaultReal;
		} else if (end->type == ZTGTL_NODE_TYPE_FLOAT) {
			b.real = b.endReal;
		} else {
			// An integer's increment of 1 is no increment for a float.
			const bool increment = i == 2;
			b.real = increment && b.endInteger == 1 ? 0 : double(b.endInteger);
		}
	}
	if ((!field || field == ZTGTL_NODE_INC) &&
	    (isInteger ? node.intInc < 1 : !(node.floatInc >= 0)))
		return ZTGTL_ERR_RANGE;
	return ZTGTL_SUCCESS;
}

ZTGTLUtilStatus addressOf(tTree &tree, const tNode &node, uint64_t &address, cWalk &walk)
{
	if (node.addressFormula)
		return ZTGTL_ERR_NOT_FOUND; // a formula, as one a pointer names
	// A tree file's Register has no camera register; its Address elements are summed alike.
	__int128 sum = node.hasRegister ? __int128(node.reg.address) : __int128(node.address);
	const int64_t length = node.hasRegister ? node.reg.length : int64_t(node.bytes.size());
	auto add = [&](__int128 term) {
		sum += term;
		return sum > -kAddressLimit && sum < kAddressLimit;
	};
	for (const tRef &p : node.pAddress) {
		int64_t v = 0;
		if (ZTGTLUtilStatus rc = integerOf(tree, p, v, walk))
			return rc;
		if (!add(v))
			return ZTGTL_ERR_RANGE;
	}
	for (const tIndexRef &x : node.pIndex) {
		int64_t index = 0, offset = length;
		if (ZTGTLUtilStatus rc = integerOf(tree, x.index, index, walk))
			return rc;
		if (x.hasOffset)
			offset = x.offset;
		else if (x.pOffset.named())
			if (ZTGTLUtilStatus rc = integerOf(tree, x.pOffset, offset, walk))
				return rc;
		if (!add(__int128(index) * offset))
			return ZTGTL_ERR_RANGE;
	}
	if (sum < 0 || sum + length > (__int128(1) << 32))
		return ZTGTL_ERR_RANGE;
	address = uint64_t(sum);
	return ZTGTL_SUCCESS;
}

ZTGTLUtilStatus realOf(tTree &tree, const tRef &ref, double &value, cWalk &walk)
{
	if (ref.at == kNoNode)
		return ZTGTL_ERR_NOT_FOUND;
	tNode &n = tree.nodes[ref.at];
	if (n.type == ZTGTL_NODE_TYPE_FLOAT) {
		if (ZTGTLUtilStatus rc = loadValue(tree, n, walk))
			return rc;
		value = n.real;
		return ZTGTL_SUCCESS;
	}
	int64_t v = 0;
	if (ZTGTLUtilStatus rc = integerOf(tree, ref, v, walk))
		return rc;
	value = double(v);
	return ZTGTL_SUCCESS;
}

ZTGTLUtilStatus truthOf(tTree &tree, const tRef &ref, bool &value, cWalk &walk)
{
	double v = 0;
	ZTGTLUtilStatus rc = realOf(tree, ref, v, walk);
	value = v != 0;
	return rc;
}

ZTGTLUtilStatus integerOf(tTree &tree, const tRef &ref, int64_t &value, cWalk &walk)
{
	if (ref.at == kNoNode)
		return ZTGTL_ERR_NOT_FOUND;
	tNode &n = tree.nodes[ref.at];
	switch (n.type) {
	case ZTGTL_NODE_TYPE_ENUMENTRY:
		value = n.integer;
		return ZTGTL_SUCCESS;
	case ZTGTL_NODE_TYPE_INTEGER:
	case ZTGTL_NODE_TYPE_BOOLEAN:
	case ZTGTL_NODE_TYPE_ENUMERATION:
	case ZTGTL_NODE_TYPE_FLOAT:
		break;
	default:
		return ZTGTL_ERR_NOT_FOUND; // no number
	}
	if (ZTGTLUtilStatus rc = loadValue(tree, n, walk))
		return rc;
	if (n.type == ZTGTL_NODE_TYPE_FLOAT) {
		if (n.real != std::trunc(n.real) || std::fabs(n.real) > 9.2e18)
			return ZTGTL_ERR_RANGE;
		value = int64_t(n.real);
	} else {
		value = n.type == ZTGTL_NODE_TYPE_ENUMERATION ? tree.entryOf(n).integer : n.integer;
	}
	return ZTGTL_SUCCESS;
}

ZTGTLUtilStatus accessOf(tTree &tree, const tNode &node, uint32_t &access)
{
	cWalk walk;
	return accessOf(tree, node, access, walk);
}

ZTGTLUtilStatus loadBounds(tTree &tree, tNode &node, uint32_t field)
{
	cWalk walk;
	return loadBounds(tree, node, walk, field);
}

ZTGTLUtilStatus addressOf(tTree &tree, const tNode &node, uint64_t &address)
{
	cWalk walk;
	cStep step(walk, tree.indexOf(node));
	return step ? addressOf(tree, node, address, walk) : ZTGTL_ERR_NOT_FOUND;
}

} // namespace ztgtl
