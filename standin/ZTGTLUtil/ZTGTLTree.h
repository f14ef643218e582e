// The node tree of one board: the nodes of its tree file or of its camera's XML, in file order,
// with their values (a camera's own in its registers).
#pragma once

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ZTGTLPort.h"
#include "ZTGTLUtil.h"

namespace ztgtl
{

// A register of the camera that holds a node's value. Bit numbers of a masked register are as
// the XML gives them: counted from the most significant bit of a big-endian register, from the
// least significant of a little-endian one.
struct tRegister {
	uint64_t address = 0;
	uint32_t length = 0;
	bool bigEndian = true, isSigned = false;
	bool masked = false, isFloat = false, isString = false;
	int64_t lsb = 0, msb = 0;
};

constexpr size_t kNoNode = SIZE_MAX;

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
	uint64_t executions = 0;           // Command
	int64_t onValue = 1, offValue = 0; // Boolean
	int64_t commandValue = 1;          // Command, as its register takes it

	// Camera trees: the node's own register, or the register its pValue chain ends in
	// (kNoNode with `pValue` named: the chain is broken, its value reads are refused).
	bool hasRegister = false;
	tRegister reg;
	std::string pValue;
	size_t target = kNoNode;

	// Whether a value lies inside Min and Max and on the increment.
	bool fitsInteger(int64_t v) const;
	bool fitsFloat(double v) const;
};

struct tTree {
	std::string source; // the file text it was built from
	tPort port;         // a camera tree's camera; closed for a tree file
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
// is malformed. A camera's own description (`camera`) also has register nodes, ports and value
// pointers; a tree file has no registers to point at, and passes them over.
std::unique_ptr<tTree> parseTree(const std::string &text, std::string &why, bool camera = false);

// Camera trees: whether the node's value lives in the camera, and moving it between the node
// and the camera (ZTGTLRegisterValue.cpp). A store that fails leaves the camera as it was.
bool inCamera(const tTree &tree, const tNode &node);
ZTGTLUtilStatus loadValue(tTree &tree, tNode &node);
ZTGTLUtilStatus storeValue(tTree &tree, const tNode &node);

} // namespace ztgtl
