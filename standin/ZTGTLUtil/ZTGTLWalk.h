// A walk through the pointers of a tree's nodes, and the steps of it that the value, access,
// bound and address readers share.
#pragma once

#include <cstdint>
#include <vector>

#include "ZTGTLTree.h"

namespace ztgtl
{

// A description comes from a device: a walk ends at a node that is on its way already, at this
// depth and after this many nodes, whatever the description makes its pointers do.
class cWalk
{
public:
	static constexpr size_t kMaxDepth = 32, kMaxSteps = 256;

	// False when `node` may not be entered; a true one is left with leave().
	bool enter(size_t node);
	void leave() { mPath.pop_back(); }

private:
	std::vector<size_t> mPath;
	size_t mSteps = 0;
};

// Enters a node for the life of the step.
class cStep
{
public:
	cStep(cWalk &walk, size_t node) : mWalk(walk), mIn(walk.enter(node)) {}
	~cStep()
	{
		if (mIn)
			mWalk.leave();
	}
	cStep(const cStep &) = delete;
	cStep &operator=(const cStep &) = delete;
	explicit operator bool() const { return mIn; }

private:
	cWalk &mWalk;
	const bool mIn;
};

ZTGTLUtilStatus loadValue(tTree &tree, tNode &node, cWalk &walk);
ZTGTLUtilStatus storeValue(tTree &tree, const tNode &node, cWalk &walk);
ZTGTLUtilStatus accessOf(tTree &tree, const tNode &node, uint32_t &access, cWalk &walk);
ZTGTLUtilStatus loadBounds(tTree &tree, tNode &node, cWalk &walk, uint32_t field = 0);
ZTGTLUtilStatus addressOf(tTree &tree, const tNode &node, uint64_t &address, cWalk &walk);
// The number a pointer names: an Integer, Boolean (0 or 1), Enumeration (its entry's value),
// EnumEntry or Float node, read now. A Float's value must be whole for `integer`.
ZTGTLUtilStatus integerOf(tTree &tree, const tRef &ref, int64_t &value, cWalk &walk);
ZTGTLUtilStatus realOf(tTree &tree, const tRef &ref, double &value, cWalk &walk);
// Whether the number a pointer names is non-zero, whatever the kind of its node.
ZTGTLUtilStatus truthOf(tTree &tree, const tRef &ref, bool &value, cWalk &walk);
// The row of an indexed value's table that its index selects now, else its default
// (ZTGTL_ERR_RANGE without one).
ZTGTLUtilStatus selectRow(tTree &tree, tNode &node, cWalk &walk, tIndexed *&row);
// Makes entry `i` of an Enumeration its value, as every write does, directly or through a
// chain: an entry NI or NA cannot be chosen.
ZTGTLUtilStatus chooseEntry(tTree &tree, tNode &enumeration, size_t i, cWalk &walk);
// Puts a number into the Integer or Float node `to` holds or points at, within that node's
// access and bounds (what an indexed value's table names).
ZTGTLUtilStatus storeNumber(tTree &tree, tNode &to, bool isFloat, int64_t integer, double real,
                            cWalk &walk);

} // namespace ztgtl
