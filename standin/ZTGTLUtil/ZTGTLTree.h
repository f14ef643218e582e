// The node tree of one board: the nodes of its tree file, in file order, with their values.
#pragma once

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ZTGTLUtil.h"

namespace ztgtl
{

struct tNode {
	std::string name, displayName, toolTip, description;
	uint32_t type = ZTGTL_NODE_TYPE_UNKNOWN;
	uint32_t access = ZTGTL_ACCESS_RW;
	uint32_t visibility = ZTGTL_VISIBILITY_BEGINNER;

	// Integer bounds; a Float keeps its own.
	int64_t intMin = INT64_MIN, intMax = INT64_MAX, intInc = 1;
	double floatMin = -DBL_MAX, floatMax = DBL_MAX, floatInc = 0; // Inc 0: none
	int64_t address = 0;                                          // Register
	int64_t maxLength = 255;                                      // String
	std::string symbolic;                                         // EnumEntry
	// Category: its features; Enumeration: its entries (indices into the tree's nodes).
	std::vector<size_t> children;

	// The value: Integer, EnumEntry and Boolean (0 or 1) in `integer`, Float in `real`,
	// String in `text`, Register in `bytes`, an Enumeration's entry as a child position.
	int64_t integer = 0;
	double real = 0;
	std::string text;
	std::vector<uint8_t> bytes;
	size_t entry = 0;
	uint64_t executions = 0; // Command

	// Whether a value lies inside Min and Max and on the increment.
	bool fitsInteger(int64_t v) const;
	bool fitsFloat(double v) const;
};

struct tTree {
	std::string source; // the file text it was built from
	std::vector<tNode> nodes;
	std::unordered_map<std::string, size_t> byName;

	// nullptr when the tree has no node of that name.
	tNode *find(std::string_view name);
	// The selected entry of an Enumeration.
	tNode &entryOf(const tNode &enumeration)
	{
		return nodes[enumeration.children[enumeration.entry]];
	}
};

// Builds a tree from the text of a GenICam-style XML file; nullptr and the reason when the text
// is malformed.
std::unique_ptr<tTree> parseTree(const std::string &text, std::string &why);

} // namespace ztgtl
