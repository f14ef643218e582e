// Node values that live elsewhere: in a camera's registers (their layouts), in the node a
// pValue chain ends in, or in the row of a table that an index selects.
#include "ZTGTLTree.h"
#include "ZTGTLWalk.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace ztgtl
{

namespace
{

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

// A register's value as the node of `type` keeps it: an integer for Integer, Boolean,
// Enumeration and Command, a double for Float, bytes for String and Register.
struct tRaw {
	int64_t integer = 0;
	double real = 0;
	std::vector<uint8_t> bytes;
};

bool wantsInteger(uint32_t type)
{
	return type != ZTGTL_NODE_TYPE_FLOAT && type != ZTGTL_NODE_TYPE_STRING &&
	       type != ZTGTL_NODE_TYPE_REGISTER;
}

ZTGTLUtilStatus readRegister(const tTree &tree, const tRegister &r, uint32_t type, tRaw &raw)
{
	if (type == ZTGTL_NODE_TYPE_FLOAT)
		return readReal(tree, r, raw.real);
	if (!wantsInteger(type))
		return readBytes(tree, r, raw.bytes);
	return readInteger(tree, r, raw.integer);
}

ZTGTLUtilStatus writeRegister(const tTree &tree, const tRegister &r, uint32_t type, const tRaw &raw)
{
	if (type == ZTGTL_NODE_TYPE_FLOAT)
		return writeReal(tree, r, raw.real);
	if (type == ZTGTL_NODE_TYPE_STRING) {
		std::vector<uint8_t> b(r.length, 0);
		std::memcpy(b.data(), raw.bytes.data(),
		            std::min<size_t>(raw.bytes.size(), b.size()));
		return tree.port.write(r.address, b.data(), b.size());
	}
	if (type == ZTGTL_NODE_TYPE_REGISTER)
		return tree.port.write(r.address, raw.bytes.data(), raw.bytes.size());
	return writeInteger(tree, r, raw.integer);
}

// The value of the next node of a chain (loaded), as a node of `type` takes it.
ZTGTLUtilStatus readHeld(tTree &tree, const tNode &end, uint32_t type, tRaw &raw)
{
	if (type == ZTGTL_NODE_TYPE_STRING || type == ZTGTL_NODE_TYPE_REGISTER) {
		if (type == ZTGTL_NODE_TYPE_STRING)
			raw.bytes.assign(end.text.begin(), end.text.end());
		else
			raw.bytes = end.bytes;
		return ZTGTL_SUCCESS;
	}
	if (end.type == ZTGTL_NODE_TYPE_FLOAT) {
		raw.real = end.real;
		if (type == ZTGTL_NODE_TYPE_FLOAT)
			return ZTGTL_SUCCESS;
		if (end.real != std::trunc(end.real) || std::fabs(end.real) > 9.2e18)
			return ZTGTL_ERR_RANGE;
		raw.integer = int64_t(end.real);
		return ZTGTL_SUCCESS;
	}
	// A Boolean's value is 0 or 1, whatever numbers its own register takes for them.
	raw.integer = end.type == ZTGTL_NODE_TYPE_BOOLEAN ? (end.integer != 0)
	              : end.type == ZTGTL_NODE_TYPE_ENUMERATION
	                  ? tree.nodes[end.children[end.entry]].integer
	                  : end.integer;
	raw.real = double(raw.integer);
	return ZTGTL_SUCCESS;
}

// Puts a value into the next node of a chain, within that node's own bounds (loaded); one whose
// value lives further on is stored there by the caller.
ZTGTLUtilStatus writeHeld(tTree &tree, tNode &end, uint32_t type, const tRaw &raw, cWalk &walk)
{
	switch (end.type) {
	case ZTGTL_NODE_TYPE_STRING:
		if (int64_t(raw.bytes.size()) > end.maxLength)
			return ZTGTL_ERR_RANGE;
		end.text.assign(raw.bytes.begin(), raw.bytes.end());
		return ZTGTL_SUCCESS;
	case ZTGTL_NODE_TYPE_REGISTER:
		if (raw.bytes.size() != end.bytes.size())
			return ZTGTL_ERR_ARGUMENT;
		end.bytes = raw.bytes;
		return ZTGTL_SUCCESS;
	case ZTGTL_NODE_TYPE_FLOAT: {
		const double v = type == ZTGTL_NODE_TYPE_FLOAT ? raw.real : double(raw.integer);
		if (!end.fitsFloat(v))
			return ZTGTL_ERR_RANGE;
		end.real = v;
		return ZTGTL_SUCCESS;
	}
	default:
		break;
	}
	int64_t v = raw.integer;
	if (type == ZTGTL_NODE_TYPE_FLOAT) {
		if (raw.real != std::trunc(raw.real) || std::fabs(raw.real) > 9.2e18)
			return ZTGTL_ERR_RANGE;
		v = int64_t(raw.real);
	}
	if (end.type == ZTGTL_NODE_TYPE_BOOLEAN) {
		if (v != 0 && v != 1)
			return ZTGTL_ERR_RANGE;
		end.integer = v;
		return ZTGTL_SUCCESS;
	}
	if (end.type == ZTGTL_NODE_TYPE_ENUMERATION) {
		for (size_t i = 0; i < end.children.size(); ++i)
			if (tree.nodes[end.children[i]].integer == v)
				return chooseEntry(tree, end, i, walk);
		return ZTGTL_ERR_RANGE;
	}
	if (!end.fitsInteger(v))
		return ZTGTL_ERR_RANGE;
	end.integer = v;
	return ZTGTL_SUCCESS;
}

// The register a register node's value lives in, with its address now, the walk entered
// through the node.
class cRegisterPlace
{
public:
	cRegisterPlace(tTree &tree, const tNode &node, cWalk &walk)
	    : mStep(walk, tree.indexOf(node))
	{
		if (!mStep) {
			mStatus = ZTGTL_ERR_NOT_FOUND;
			return;
		}
		if (node.reg.port != ZTGTL_SUCCESS) {
			mStatus = node.reg.port; // never the device's memory
			return;
		}
		if (!tree.port.open()) {
			// A tree file has no camera behind its registers.
			mStatus = ZTGTL_ERR_CAMERA;
			return;
		}
		reg = node.reg;
		mStatus = addressOf(tree, node, reg.address, walk);
	}
	ZTGTLUtilStatus status() const { return mStatus; }

	tRegister reg;

private:
	cStep mStep;
	ZTGTLUtilStatus mStatus = ZTGTL_SUCCESS;
};

// Moves the value between the node and the row its index selects; a store checks it against
// the bounds of the node a pointer row names.
ZTGTLUtilStatus moveIndexed(tTree &tree, tNode &node, cWalk &walk, bool store)
{
	cStep step(walk, tree.indexOf(node));
	tIndexed *row = nullptr;
	if (!step)
		return ZTGTL_ERR_NOT_FOUND;
	if (ZTGTLUtilStatus rc = selectRow(tree, node, walk, row))
		return rc;
	const bool isFloat = node.type == ZTGTL_NODE_TYPE_FLOAT;
	if (!row->ref.named()) {
		if (store) {
			row->integer = node.integer;
			row->real = node.real;
		} else {
			node.integer = row->integer;
			node.real = row->real;
		}
		return ZTGTL_SUCCESS;
	}
	if (!store)
		return isFloat ? realOf(tree, row->ref, node.real, walk)
		               : integerOf(tree, row->ref, node.integer, walk);
	if (row->ref.at == kNoNode)
		return ZTGTL_ERR_NOT_FOUND;
	return storeNumber(tree, tree.nodes[row->ref.at], isFloat, node.integer, node.real, walk);
}

// Takes the value within the node's own bounds and passes it on; the node keeps what it held
// when that is refused further on.
ZTGTLUtilStatus storeInto(tTree &tree, tNode &to, uint32_t type, const tRaw &raw, cWalk &walk)
{
	if (ZTGTLUtilStatus rc = loadBounds(tree, to, walk))
		return rc;
	const tNode before = to;
	ZTGTLUtilStatus rc = writeHeld(tree, to, type, raw, walk);
	if (rc == ZTGTL_SUCCESS)
		rc = storeValue(tree, to, walk);
	if (rc != ZTGTL_SUCCESS)
		to = before;
	return rc;
}

} // namespace

ZTGTLUtilStatus selectRow(tTree &tree, tNode &node, cWalk &walk, tIndexed *&row)
{
	int64_t index = 0;
	if (ZTGTLUtilStatus rc = integerOf(tree, node.valueIndex, index, walk))
		return rc;
	for (tIndexed &r : node.indexed)
		if (r.index == index) {
			row = &r;
			return ZTGTL_SUCCESS;
		}
	if (!node.hasDefault)
		return ZTGTL_ERR_RANGE; // no row for this index
	row = &node.valueDefault;
	return ZTGTL_SUCCESS;
}

ZTGTLUtilStatus chooseEntry(tTree &tree, tNode &enumeration, size_t i, cWalk &walk)
{
	uint32_t access = 0;
	if (ZTGTLUtilStatus rc = accessOf(tree, tree.nodes[enumeration.children[i]], access, walk))
		return rc;
	if (!readable(access) && !writable(access))
		return ZTGTL_ERR_ACCESS;
	enumeration.entry = i;
	return ZTGTL_SUCCESS;
}

bool indirect(const tNode &node)
{
	return node.hasRegister || node.pValue.named() || node.valueIndex.named() || node.noCamera;
}

ZTGTLUtilStatus storeNumber(tTree &tree, tNode &to, bool isFloat, int64_t integer, double real,
                            cWalk &walk)
{
	if (to.type != ZTGTL_NODE_TYPE_INTEGER && to.type != ZTGTL_NODE_TYPE_FLOAT)
		return ZTGTL_ERR_NOT_FOUND;
	uint32_t access = 0;
	if (ZTGTLUtilStatus rc = accessOf(tree, to, access, walk))
		return rc;
	if (!writable(access))
		return ZTGTL_ERR_ACCESS;
	tRaw raw;
	raw.integer = integer;
	raw.real = real;
	const uint32_t type = isFloat ? ZTGTL_NODE_TYPE_FLOAT : ZTGTL_NODE_TYPE_INTEGER;
	return storeInto(tree, to, type, raw, walk);
}

ZTGTLUtilStatus loadValue(tTree &tree, tNode &node, cWalk &walk)
{
	if (!indirect(node) || node.type == ZTGTL_NODE_TYPE_COMMAND)
		return ZTGTL_SUCCESS; // a Command's value is the count of its executions
	if (node.noCamera)
		return ZTGTL_ERR_CAMERA;
	if (node.valueIndex.named())
		return moveIndexed(tree, node, walk, false);
	tRaw raw;
	if (node.hasRegister) {
		cRegisterPlace place(tree, node, walk);
		if (ZTGTLUtilStatus rc = place.status())
			return rc;
		if (ZTGTLUtilStatus rc = readRegister(tree, place.reg, node.type, raw))
			return rc;
	} else {
		// The next node of the chain gives its value as it maps it.
		cStep step(walk, tree.indexOf(node));
		if (!step || node.target == kNoNode)
			return ZTGTL_ERR_NOT_FOUND;
		tNode &next = tree.nodes[node.target];
		if (ZTGTLUtilStatus rc = loadValue(tree, next, walk))
			return rc;
		if (ZTGTLUtilStatus rc = readHeld(tree, next, node.type, raw))
			return rc;
	}
	switch (node.type) {
	case ZTGTL_NODE_TYPE_FLOAT:
		node.real = raw.real;
		return ZTGTL_SUCCESS;
	case ZTGTL_NODE_TYPE_STRING:
		node.text.assign(raw.bytes.begin(),
		                 std::find(raw.bytes.begin(), raw.bytes.end(), 0));
		return ZTGTL_SUCCESS;
	case ZTGTL_NODE_TYPE_REGISTER:
		node.bytes = raw.bytes;
		return ZTGTL_SUCCESS;
	case ZTGTL_NODE_TYPE_BOOLEAN:
		// A value the description gives no meaning is refused, not guessed.
		if (raw.integer != node.onValue && raw.integer != node.offValue)
			return ZTGTL_ERR_RANGE;
		node.integer = raw.integer == node.onValue;
		return ZTGTL_SUCCESS;
	case ZTGTL_NODE_TYPE_ENUMERATION:
		for (size_t i = 0; i < node.children.size(); ++i)
			if (tree.nodes[node.children[i]].integer == raw.integer) {
				node.entry = i;
				return ZTGTL_SUCCESS;
			}
		return ZTGTL_ERR_RANGE;
	default:
		node.integer = raw.integer;
		return ZTGTL_SUCCESS;
	}
}

ZTGTLUtilStatus storeValue(tTree &tree, const tNode &node, cWalk &walk)
{
	if (!indirect(node))
		return ZTGTL_SUCCESS;
	if (node.noCamera)
		return ZTGTL_ERR_CAMERA;
	if (node.valueIndex.named())
		return moveIndexed(tree, tree.nodes[tree.indexOf(node)], walk, true);
	tRaw raw;
	switch (node.type) {
	case ZTGTL_NODE_TYPE_FLOAT:
		raw.real = node.real;
		break;
	case ZTGTL_NODE_TYPE_STRING:
		raw.bytes.assign(node.text.begin(), node.text.end());
		break;
	case ZTGTL_NODE_TYPE_REGISTER:
		raw.bytes = node.bytes;
		break;
	case ZTGTL_NODE_TYPE_COMMAND:
		raw.integer = node.commandValue;
		break;
	case ZTGTL_NODE_TYPE_BOOLEAN:
		raw.integer = node.integer ? node.onValue : node.offValue;
		break;
	case ZTGTL_NODE_TYPE_ENUMERATION:
		raw.integer = tree.nodes[node.children[node.entry]].integer;
		break;
	default:
		raw.integer = node.integer;
		break;
	}
	const uint32_t type =
	    node.type == ZTGTL_NODE_TYPE_COMMAND ? uint32_t(ZTGTL_NODE_TYPE_INTEGER) : node.type;
	if (node.hasRegister) {
		cRegisterPlace place(tree, node, walk);
		if (ZTGTLUtilStatus rc = place.status())
			return rc;
		return writeRegister(tree, place.reg, type, raw);
	}
	// The next node of the chain takes it.
	cStep step(walk, tree.indexOf(node));
	if (!step || node.target == kNoNode)
		return ZTGTL_ERR_NOT_FOUND;
	return storeInto(tree, tree.nodes[node.target], type, raw, walk);
}

ZTGTLUtilStatus loadValue(tTree &tree, tNode &node)
{
	cWalk walk;
	return loadValue(tree, node, walk);
}

ZTGTLUtilStatus storeValue(tTree &tree, const tNode &node)
{
	cWalk walk;
	return storeValue(tree, node, walk);
}

} // namespace ztgtl
