// Values of a camera tree in the camera's registers: their layouts, and the node kinds that keep
// their value there.
#include "ZTGTLTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace ztgtl
{

namespace
{

// The register that holds the node's value; nullptr when its chain is broken.
const tNode *registerOf(const tTree &tree, const tNode &node)
{
	if (node.hasRegister)
		return &node;
	return node.target == kNoNode ? nullptr : &tree.nodes[node.target];
}

// The bits of an integer register: the lowest, and how many, counted from the least significant.
void bitsOf(const tRegister &r, unsigned &low, unsigned &width)
{
	const int64_t bits = 8 * int64_t(r.length);
	if (!r.masked) {
		low = 0;
		width = unsigned(bits);
		return;
	}
	const int64_t lo = r.bigEndian ? bits - 1 - r.lsb : r.lsb;
	const int64_t hi = r.bigEndian ? bits - 1 - r.msb : r.msb;
	low = unsigned(lo);
	width = unsigned(hi - lo + 1);
}

uint64_t maskOf(unsigned width)
{
	return width >= 64 ? ~uint64_t(0) : (uint64_t(1) << width) - 1;
}

uint64_t fromBytes(const tRegister &r, const std::vector<uint8_t> &b)
{
	uint64_t v = 0;
	for (uint32_t i = 0; i < r.length; ++i)
		v = v << 8 | b[r.bigEndian ? i : r.length - 1 - i];
	return v;
}

void toBytes(const tRegister &r, uint64_t v, std::vector<uint8_t> &b)
{
	b.assign(r.length, 0);
	for (uint32_t i = 0; i < r.length; ++i)
		b[r.bigEndian ? r.length - 1 - i : i] = uint8_t(v >> (8 * i));
}

ZTGTLUtilStatus readBytes(const tTree &tree, const tRegister &r, std::vector<uint8_t> &b)
{
	b.assign(r.length, 0);
	return tree.port.read(r.address, b.data(), b.size());
}

ZTGTLUtilStatus readInteger(const tTree &tree, const tRegister &r, int64_t &value)
{
	std::vector<uint8_t> b;
	if (ZTGTLUtilStatus rc = readBytes(tree, r, b))
		return rc;
	unsigned low = 0, width = 0;
	bitsOf(r, low, width);
	uint64_t v = (fromBytes(r, b) >> low) & maskOf(width);
	if (r.isSigned && width < 64 && (v >> (width - 1)) & 1)
		v |= ~maskOf(width);
	value = int64_t(v);
	return ZTGTL_SUCCESS;
}

// Only the register's own bits change: a masked register is read first and its other bits
// written back as they were.
ZTGTLUtilStatus writeInteger(const tTree &tree, const tRegister &r, int64_t value)
{
	unsigned low = 0, width = 0;
	bitsOf(r, low, width);
	if (width < 64) {
		const int64_t least = r.isSigned ? -(int64_t(1) << (width - 1)) : 0;
		const int64_t most =
		    r.isSigned ? (int64_t(1) << (width - 1)) - 1 : int64_t(maskOf(width));
		if (value < least || value > most)
			return ZTGTL_ERR_RANGE;
	} else if (!r.isSigned && value < 0) {
		return ZTGTL_ERR_RANGE;
	}
	std::vector<uint8_t> b;
	uint64_t word = 0;
	if (r.masked) {
		if (ZTGTLUtilStatus rc = readBytes(tree, r, b))
			return rc;
		word = fromBytes(r, b) & ~(maskOf(width) << low);
	}
	word |= (uint64_t(value) & maskOf(width)) << low;
	toBytes(r, word, b);
	return tree.port.write(r.address, b.data(), b.size());
}

ZTGTLUtilStatus readReal(const tTree &tree, const tRegister &r, double &value)
{
	if (!r.isFloat) {
		int64_t v = 0;
		ZTGTLUtilStatus rc = readInteger(tree, r, v);
		value = double(v);
		return rc;
	}
	std::vector<uint8_t> b;
	if (ZTGTLUtilStatus rc = readBytes(tree, r, b))
		return rc;
	const uint64_t bits = fromBytes(r, b);
	if (r.length == 4) {
		const uint32_t narrow = uint32_t(bits);
		float f = 0;
		std::memcpy(&f, &narrow, sizeof f);
		value = f;
	} else {
		std::memcpy(&value, &bits, sizeof value);
	}
	// A register may hold any bits; the node gives out finite numbers only.
	return std::isfinite(value) ? ZTGTL_SUCCESS : ZTGTL_ERR_RANGE;
}

ZTGTLUtilStatus writeReal(const tTree &tree, const tRegister &r, double value)
{
	if (!r.isFloat) {
		if (value != std::trunc(value) || std::fabs(value) > 9.2e18)
			return ZTGTL_ERR_RANGE;
		return writeInteger(tree, r, int64_t(value));
	}
	uint64_t bits = 0;
	if (r.length == 4) {
		const float f = float(value);
		if (!std::isfinite(f))
			return ZTGTL_ERR_RANGE;
		uint32_t narrow = 0;
		std::memcpy(&narrow, &f, sizeof narrow);
		bits = narrow;
	} else {
		std::memcpy(&bits, &value, sizeof bits);
	}
	std::vector<uint8_t> b;
	toBytes(r, bits, b);
	return tree.port.write(r.address, b.data(), b.size());
}

} // namespace

bool inCamera(const tTree &tree, const tNode &node)
{
	return tree.port.open() && (node.hasRegister || !node.pValue.empty());
}

ZTGTLUtilStatus loadValue(tTree &tree, tNode &node)
{
	const tNode *reg = registerOf(tree, node);
	if (!reg)
		return ZTGTL_ERR_NOT_FOUND;
	const tRegister &r = reg->reg;
	switch (node.type) {
	case ZTGTL_NODE_TYPE_COMMAND:
		return ZTGTL_SUCCESS; // its value is the count of executions
	case ZTGTL_NODE_TYPE_FLOAT:
		return readReal(tree, r, node.real);
	case ZTGTL_NODE_TYPE_STRING:
	case ZTGTL_NODE_TYPE_REGISTER: {
		std::vector<uint8_t> b;
		if (ZTGTLUtilStatus rc = readBytes(tree, r, b))
			return rc;
		if (node.type == ZTGTL_NODE_TYPE_REGISTER)
			node.bytes = b;
		else
			node.text.assign(b.begin(), std::find(b.begin(), b.end(), 0));
		return ZTGTL_SUCCESS;
	}
	default:
		break;
	}
	int64_t v = 0;
	if (ZTGTLUtilStatus rc = readInteger(tree, r, v))
		return rc;
	if (node.type == ZTGTL_NODE_TYPE_BOOLEAN) {
		// A value the description gives no meaning is refused, not guessed.
		if (v != node.onValue && v != node.offValue)
			return ZTGTL_ERR_RANGE;
		node.integer = v == node.onValue;
		return ZTGTL_SUCCESS;
	}
	if (node.type == ZTGTL_NODE_TYPE_ENUMERATION) {
		for (size_t i = 0; i < node.children.size(); ++i)
			if (tree.nodes[node.children[i]].integer == v) {
				node.entry = i;
				return ZTGTL_SUCCESS;
			}
		return ZTGTL_ERR_RANGE;
	}
	node.integer = v;
	return ZTGTL_SUCCESS;
}

ZTGTLUtilStatus storeValue(tTree &tree, const tNode &node)
{
	const tNode *reg = registerOf(tree, node);
	if (!reg)
		return ZTGTL_ERR_NOT_FOUND;
	const tRegister &r = reg->reg;
	switch (node.type) {
	case ZTGTL_NODE_TYPE_FLOAT:
		return writeReal(tree, r, node.real);
	case ZTGTL_NODE_TYPE_STRING: {
		std::vector<uint8_t> b(r.length, 0);
		std::memcpy(b.data(), node.text.data(),
		            std::min<size_t>(node.text.size(), b.size()));
		return tree.port.write(r.address, b.data(), b.size());
	}
	case ZTGTL_NODE_TYPE_REGISTER:
		return tree.port.write(r.address, node.bytes.data(), node.bytes.size());
	case ZTGTL_NODE_TYPE_COMMAND:
		return writeInteger(tree, r, node.commandValue);
	case ZTGTL_NODE_TYPE_BOOLEAN:
		return writeInteger(tree, r, node.integer ? node.onValue : node.offValue);
	case ZTGTL_NODE_TYPE_ENUMERATION:
		return writeInteger(tree, r, tree.nodes[node.children[node.entry]].integer);
	default:
		return writeInteger(tree, r, node.integer);
	}
}

} // namespace ztgtl
