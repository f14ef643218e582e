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
	uint64_t address = 0; // the sum of its Address elements
	uint32_t length = 0;
	bool bigEndian = false, isSigned = false;
	bool masked = false, isFloat = false, isString = false;
	int64_t lsb = 0, msb = 0;
	// What its pPort makes of an access: ZTGTL_SUCCESS for the device's port, ZTGTL_ERR_NO_DATA
	// for any other port (a chunk's, an event's, another named one), ZTGTL_ERR_NOT_FOUND for a
	// name that is no port.
	ZTGTLUtilStatus port = ZTGTL_SUCCESS;
};

constexpr size_t kNoNode = SIZE_MAX;

// A node another one names through a pointer element. `at` is kNoNode while the name is none of
// the tree's nodes: missing, or of a kind the library does not model.
struct tRef {
	std::string name; // empty: not named
	size_t at = kNoNode;
	bool named() const { return !name.empty(); }
};

// A pIndex: the selector's value times Offset, or times the value of pOffset (the register's
// Length when neither is given).
struct tIndexRef {
	tRef index, pOffset;
	bool hasOffset = false;
	int64_t offset = 0;
};

// One row of an indexed value's table (or its default): a constant, or the node `ref` names.
struct tIndexed {
	int64_t index = 0;
	tRef ref;
	int64_t integer = 0;
	double real = 0;
};

struct tNode {
	std::string name, displayName, toolTip, description;
	uint32_t type = ZTGTL_NODE_TYPE_UNKNOWN;
	// As the element gives it (or the kind's default), narrowed by its ImposedAccessMode;
	// pointers and the nodes of its pValue chain narrow it when it is asked (accessOf).
	uint32_t access = ZTGTL_ACCESS_RW;
	uint32_t visibility = ZTGTL_VISIBILITY_BEGINNER;
	// A tree file's register: no node of the list, reached through pointers only.
	bool hidden = false;

	// Integer bounds; a Float keeps its own. Those the element gives (`own*`) stay; the others
	// come from pMin/pMax/pInc or the node the value ends in, and are read again when asked
	// (loadBounds).
	int64_t intMin = INT64_MIN, intMax = INT64_MAX, intInc = 1;
	double floatMin = -DBL_MAX, floatMax = DBL_MAX, floatInc = 0; // Inc 0: none
	bool ownMin = false, ownMax = false, ownInc = false;
	// A Float whose value ends in a 4-byte FloatReg: its bounds and increment are met at the
	// register's precision (set once its chain is resolved).
	bool single = false;
	int64_t address = 0; // Register
	// A String's longest text: its own MaxLength (or 255, or its register's Length), no longer
	// than that of the node its pValue names (as last loaded).
	int64_t maxLength = 255, ownMaxLength = 255;
	bool hasMaxLength = false;
	// A tree file's Register without a Value: its bytes are a camera's, and none is behind it.
	bool noCamera = false;
	std::string symbolic; // EnumEntry
	// Category: its features; Enumeration: its entries (indices into the tree's nodes).
	std::vector<size_t> children;

	// The value: Integer, EnumEntry and Boolean (0 or 1) in `integer`, Float in `real`,
	// String in `text`, Register in `bytes`, an Enumeration's entry as a child position. A node
	// whose value lives elsewhere holds what was last read or written there.
	int64_t integer = 0;
	double real = 0;
	std::string text;
	std::vector<uint8_t> bytes;
	size_t entry = 0;
	uint64_t executions = 0;           // Command
	int64_t onValue = 1, offValue = 0; // Boolean
	int64_t commandValue = 1;          // Command, as its register takes it

	// The node's own register (a camera's, or a tree file's hidden one), with the pointers
	// that move its address (a tree file's Register's too, from `address`); an address term
	// given by a formula refuses every access.
	bool hasRegister = false;
	tRegister reg;
	std::vector<tRef> pAddress;
	std::vector<tIndexRef> pIndex;
	bool addressFormula = false;
	// An Integer or Float whose value its table gives for the value of `valueIndex`, else its
	// default (without one, an index the table lacks is refused).
	tRef valueIndex;
	std::vector<tIndexed> indexed;
	bool hasDefault = false;
	tIndexed valueDefault;
	// pValue, and the node it names once the chain from there ends in a register or a node
	// holding its own value (kNoNode with pValue named: the chain is broken, its value reads
	// are refused). Every node of the chain maps, bounds and narrows the value in turn.
	tRef pValue;
	size_t target = kNoNode;
	tRef pMin, pMax, pInc, pIsImplemented, pIsAvailable, pIsLocked;

	// Whether a value lies inside Min and Max and on the increment, as last loaded.
	bool fitsInteger(int64_t v) const;
	bool fitsFloat(double v) const;
};

struct tTree {
	std::string source; // the file text it was built from
	// Faults of single elements (a node refused, a bound or a feature left out): the first,
	// and how many.
	std::string firstFault;
	size_t faults = 0;
	tPort port;         // a camera tree's camera; closed for a tree file
	std::vector<tNode> nodes;
	std::vector<size_t> listed; // the nodes a device lists, in file order
	std::unordered_map<std::string, size_t> byName;

	// nullptr when the tree lists no node of that name.
	tNode *find(std::string_view name);
	size_t indexOf(const tNode &node) const { return size_t(&node - nodes.data()); }
	// The selected entry of an Enumeration.
	tNode &entryOf(const tNode &enumeration)
	{
		return nodes[enumeration.children[enumeration.entry]];
	}
};

// Builds a tree from the text of a GenICam-style XML file; nullptr and the reason when the text
// is no description at all. A faulty element refuses its node alone (the tree notes why). A
// camera's own description (`camera`) lists its registers and ports; a tree file keeps its
// registers hidden, for the nodes that point at them.
std::unique_ptr<tTree> parseTree(const std::string &text, std::string &why, bool camera = false);

inline bool readable(uint32_t access)
{
	return access == ZTGTL_ACCESS_RO || access == ZTGTL_ACCESS_RW;
}
inline bool writable(uint32_t access)
{
	return access == ZTGTL_ACCESS_WO || access == ZTGTL_ACCESS_RW;
}
// What both modes allow.
inline uint32_t narrowed(uint32_t a, uint32_t b)
{
	if (a == ZTGTL_ACCESS_NI || b == ZTGTL_ACCESS_NI)
		return ZTGTL_ACCESS_NI;
	const bool r = readable(a) && readable(b), w = writable(a) && writable(b);
	return r && w ? ZTGTL_ACCESS_RW
	       : r    ? ZTGTL_ACCESS_RO
	       : w    ? ZTGTL_ACCESS_WO
	              : ZTGTL_ACCESS_NA;
}

// Whether a node's value lives in another node, a register or a table, or in a camera a tree file
// does not have (ZTGTLRegisterValue.cpp).
bool indirect(const tNode &node);
// Moving a node's value between the node and where it lives: a camera's register, the node its
// pValue chain ends in, or the row of its table. A tree file's register has no camera behind
// it: ZTGTL_ERR_CAMERA. A store that fails leaves the camera as it was.
ZTGTLUtilStatus loadValue(tTree &tree, tNode &node);
ZTGTLUtilStatus storeValue(tTree &tree, const tNode &node);

// What the pointers of a node give when asked (ZTGTLPointers.cpp). Every walk through them is
// bounded: a pointer back to a node on the way, or a walk too deep or too long, is refused
// with ZTGTL_ERR_NOT_FOUND, as is a pointer to a node missing or not modelled.
ZTGTLUtilStatus accessOf(tTree &tree, const tNode &node, uint32_t &access);
// Puts the node's bounds in its intMin..floatInc, all of them or the one `field` (MIN, MAX or
// INC) names, and a String's maxLength; ZTGTL_ERR_RANGE for an increment below its least.
ZTGTLUtilStatus loadBounds(tTree &tree, tNode &node, uint32_t field = 0);
// The device address of a register node: Address, pAddress values and pIndex products.
ZTGTLUtilStatus addressOf(tTree &tree, const tNode &node, uint64_t &address);

} // namespace ztgtl
