// Reads and writes of one field of one node.
#include "ZTGTLFields.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "ZTGTLText.h"
#include "ZTGTLWalk.h"

namespace ztgtl
{

namespace
{

// What each kind holds of the value fields: 'v' a value read and written as the access mode
// allows, 'r' a value only read, 'm' a description read in every mode but NI and NA, '-' not
// held. Columns: Integer Boolean Command Float String Register Category Enumeration EnumEntry.
struct tFieldRow {
	uint32_t field;
	// One letter for each of the nine types, plus the NUL of the literal.
	char kinds[10];
};
constexpr tFieldRow kFields[] = {
    {ZTGTL_NODE_VALUE, "vvvvvv-vr"},
    {ZTGTL_NODE_VALUE_STR, "vvvvvv-vr"},
    {ZTGTL_NODE_MIN, "m--m-----"},
    {ZTGTL_NODE_MAX, "m--m-----"},
    {ZTGTL_NODE_INC, "m--m-----"},
    {ZTGTL_NODE_MAX_LENGTH, "----m----"},
    {ZTGTL_NODE_ADDRESS, "-----m---"},
    {ZTGTL_NODE_LENGTH, "-----m---"},
    {ZTGTL_NODE_ENTRY_COUNT, "------mm-"},
    {ZTGTL_NODE_ENTRY_NAMES, "------mm-"},
    {ZTGTL_NODE_ENTRY_VALUES, "-------m-"},
    {ZTGTL_NODE_ENTRY_NAME, "-------v-"},
    {ZTGTL_NODE_ENTRY_SYMBOLICS, "-------m-"},
    {ZTGTL_NODE_SYMBOLIC, "-------vm"},
};

// The range check guards the subscript below, which needs the type codes to run on without gaps in
// the column order. VALUE of an Enumeration takes column 7 and gives 'v'; a field without a row
// gives '-'.
char holding(uint32_t type, uint32_t field)
{
	if (type < ZTGTL_NODE_TYPE_INTEGER || type > ZTGTL_NODE_TYPE_ENUMENTRY)
		return '-';
	for (const tFieldRow &row : kFields)
		if (row.field == field)
			return row.kinds[type - ZTGTL_NODE_TYPE_INTEGER];
	return '-';
}

bool isAttribute(uint32_t field)
{
	// Relies on ZTGTL_NODE_VISIBILITY being the highest attribute code. Attributes bypass the
	// table: readField gives them for nodes of every type, and writeField refuses them.
	return field <= ZTGTL_NODE_VISIBILITY;
}

// The fields that show or set the node's value.
bool isValueField(uint32_t field)
{
	// On an indirect node these have to be loaded before a read, or the node's last stored value
	// would be given.
	return field == ZTGTL_NODE_VALUE || field == ZTGTL_NODE_VALUE_STR ||
	       field == ZTGTL_NODE_ENTRY_NAME || field == ZTGTL_NODE_SYMBOLIC;
}

// Whether the node's access mode, as it is now, lets the field be read or written.
ZTGTLUtilStatus allowed(tTree &tree, const tNode &node, char hold, bool write)
{
	// Tested first, so a field the type doesn't hold is reported as such whatever the access mode
	// is.
	if (hold == '-')
		return ZTGTL_ERR_FIELD;
	uint32_t access = 0;
	if (ZTGTLUtilStatus rc = accessOf(tree, node, access))
		return rc;
	// With neither right the node is NI or NA, and then even a description is refused.
	if (!readable(access) && !writable(access))
		return ZTGTL_ERR_ACCESS;
	if (write)
		return hold == 'v' && writable(access) ? ZTGTL_SUCCESS : ZTGTL_ERR_ACCESS;
	// A write-only Integer still gives its MIN ('m') but not its VALUE ('v').
	return hold == 'm' || readable(access) ? ZTGTL_SUCCESS : ZTGTL_ERR_ACCESS;
}

// The fields a node's bounds (a String's length) decide or show.
bool isBounded(const tNode &node, uint32_t field)
{
	// A write needs the bounds for the value fields as well; a read loads them only for the fields
	// that show a bound.
	const bool value = field == ZTGTL_NODE_VALUE || field == ZTGTL_NODE_VALUE_STR;
	if (node.type == ZTGTL_NODE_TYPE_STRING)
		return value || field == ZTGTL_NODE_MAX_LENGTH;
	return (node.type == ZTGTL_NODE_TYPE_INTEGER || node.type == ZTGTL_NODE_TYPE_FLOAT) &&
	       (value || field == ZTGTL_NODE_MIN || field == ZTGTL_NODE_MAX ||
	        field == ZTGTL_NODE_INC);
}

// The bytes are in the host's order and as many as the type has, so the casts at the calls fix the
// layout: uint8_t gives one byte, int64_t eight.
template <typename T> std::string raw(T value)
{
	return std::string(reinterpret_cast<const char *>(&value), sizeof value);
}

// Copied because the caller's buffer needn't be aligned for T. The size has to be checked before,
// as nothing here knows how many bytes there are.
template <typename T> T fromRaw(const uint8_t *data)
{
	T value;
	std::memcpy(&value, data, sizeof value);
	return value;
}

std::string withNul(std::string_view text)
{
	std::string s(text);
	s.push_back('\0');
	return s;
}

// Offsets from the block's start, ended by 0, then the names they point at.
std::string nameList(const tTree &tree, const tNode &node, bool symbolics, const tBlockShape &shape)
{
	std::vector<uint64_t> offsets;
	std::string names;
	// One 8-byte offset per child and one for the end. Children "Off" and "On" give a table of 24
	// bytes, offsets 24, 28 and 0, and a block of 24 + 4 + 3 = 31 bytes.
	const uint64_t table = (node.children.size() + 1) * sizeof(uint64_t);
	for (size_t c : node.children) {
		// Taken before the name is appended, while `names` still ends where this one will start.
		offsets.push_back(table + names.size());
		names += symbolics ? tree.nodes[c].symbolic : tree.nodes[c].name;
		names.push_back('\0');
	}
	// 0 can't be mistaken for a name's offset, since names start behind the table. A node without
	// children gives just this one entry.
	offsets.push_back(0);
	const size_t count = node.children.size();
	// Makes one offset point 8 bytes past the block's end, 39 in the example above. A `param` that
	// is negative or too large hits the last name, and the test of `count` keeps count - 1 from
	// wrapping.
	if (count && shape.kind == ZTGTEST_BLOCK_OFFSET_PAST)
		offsets[std::min<uint64_t>(uint64_t(shape.param), count - 1)] =
		    table + names.size() + 8;
	// Removes the last name's NUL, which leaves the block one byte shorter.
	if (count && shape.kind == ZTGTEST_BLOCK_NO_NUL)
		names.pop_back();
	std::string block(reinterpret_cast<const char *>(offsets.data()), table);
	return block + names;
}

// Shows what the node holds now, so an indirect node must have been loaded by loadValue. An
// Enumeration shows the symbolic of its selected entry, a Command the number of its executions.
std::string valueText(tTree &tree, const tNode &node)
{
	switch (node.type) {
	case ZTGTL_NODE_TYPE_INTEGER:
		return std::to_string(node.integer);
	case ZTGTL_NODE_TYPE_BOOLEAN:
		return node.integer ? "1" : "0";
	case ZTGTL_NODE_TYPE_COMMAND:
		return std::to_string(node.executions);
	case ZTGTL_NODE_TYPE_FLOAT:
		return formatFloat(node.real);
	case ZTGTL_NODE_TYPE_STRING:
		return node.text;
	case ZTGTL_NODE_TYPE_REGISTER:
		return formatHex(node.bytes);
	case ZTGTL_NODE_TYPE_ENUMERATION:
		return tree.entryOf(node).symbolic;
	default:
		return node.symbolic;
	}
}

// The value field in its binary layout.
std::string valueBytes(tTree &tree, const tNode &node)
{
	// writeValue takes the same layouts, except for a Command, which reads as an 8-byte count but
	// is written with no bytes. A Register has no NUL, so its end is known from the size alone.
	switch (node.type) {
	case ZTGTL_NODE_TYPE_BOOLEAN:
		return raw(uint8_t(node.integer != 0));
	case ZTGTL_NODE_TYPE_COMMAND:
		return raw(int64_t(node.executions));
	case ZTGTL_NODE_TYPE_FLOAT:
		return raw(node.real);
	case ZTGTL_NODE_TYPE_STRING:
		return withNul(node.text);
	case ZTGTL_NODE_TYPE_REGISTER:
		return std::string(node.bytes.begin(), node.bytes.end());
	case ZTGTL_NODE_TYPE_ENUMERATION:
		return raw(tree.entryOf(node).integer);
	default:
		return raw(node.integer);
	}
}

// Checks against the bounds stored in the node, which writeField loads just before. A refused
// value leaves the node unchanged, and setFloat works alike.
ZTGTLUtilStatus setInteger(tNode &node, int64_t v)
{
	if (!node.fitsInteger(v))
		return ZTGTL_ERR_RANGE;
	node.integer = v;
	return ZTGTL_SUCCESS;
}

ZTGTLUtilStatus setFloat(tNode &node, double v)
{
	if (!node.fitsFloat(v))
		return ZTGTL_ERR_RANGE;
	node.real = v;
	return ZTGTL_SUCCESS;
}

// Selects the entry of an Enumeration for which `match` holds.
template <typename tMatch> ZTGTLUtilStatus selectEntry(tTree &tree, tNode &node, tMatch match)
{
	// The first match in child order wins when entries share a value or a symbolic. `i` is the
	// position among the children, which is what chooseEntry is given, not the position in
	// tree.nodes.
	for (size_t i = 0; i < node.children.size(); ++i)
		if (match(tree.nodes[node.children[i]])) {
			cWalk walk;
			return chooseEntry(tree, node, i, walk);
		}
	return ZTGTL_ERR_RANGE;
}

// A text that can't be parsed gives ZTGTL_ERR_ARGUMENT; a number that parses but breaks the bounds
// gives ZTGTL_ERR_RANGE.
ZTGTLUtilStatus writeText(tTree &tree, tNode &node, std::string_view text)
{
	switch (node.type) {
	case ZTGTL_NODE_TYPE_INTEGER: {
		int64_t v = 0;
		return parseInteger(text, v) ? setInteger(node, v) : ZTGTL_ERR_ARGUMENT;
	}
	case ZTGTL_NODE_TYPE_BOOLEAN: {
		bool v = false;
		if (!parseBoolean(text, v))
			return ZTGTL_ERR_ARGUMENT;
		node.integer = v;
		return ZTGTL_SUCCESS;
	}
	case ZTGTL_NODE_TYPE_COMMAND: {
		// "1" executes, as a camera file's device command asks it; "0" leaves it.
		bool v = false;
		if (!parseBoolean(text, v))
			return ZTGTL_ERR_ARGUMENT;
		// Adds 1 or 0. After "0" the count is unchanged, and writeField takes that as nothing to
		// store.
		node.executions += v;
		return ZTGTL_SUCCESS;
	}
	case ZTGTL_NODE_TYPE_FLOAT: {
		double v = 0;
		return parseFloat(text, v) ? setFloat(node, v) : ZTGTL_ERR_ARGUMENT;
	}
	case ZTGTL_NODE_TYPE_STRING:
		// Counts bytes without the NUL; a text of exactly maxLength is accepted.
		if (int64_t(text.size()) > node.maxLength)
			return ZTGTL_ERR_RANGE;
		node.text = text;
		return ZTGTL_SUCCESS;
	case ZTGTL_NODE_TYPE_REGISTER:
		return parseHex(text, node.bytes.size(), node.bytes) ? ZTGTL_SUCCESS
		                                                     : ZTGTL_ERR_ARGUMENT;
	// Category and EnumEntry don't get here, because the table gives them no 'v' for VALUE_STR and
	// `allowed` has refused them.
	default: // Enumeration
		return selectEntry(tree, node, [&](const tNode &e) { return e.symbolic == text; });
	}
}

// VALUE in its binary layout; the text of what it sets goes to `text`.
ZTGTLUtilStatus writeValue(tTree &tree, tNode &node, const uint8_t *data, uint64_t size,
                           std::string &text)
{
	const bool eight = size == 8;
	switch (node.type) {
	case ZTGTL_NODE_TYPE_COMMAND:
		// Needs an empty write, so `data` may be null here. Each such write counts as one
		// execution.
		if (size)
			return ZTGTL_ERR_ARGUMENT;
		++node.executions;
		return ZTGTL_SUCCESS;
	case ZTGTL_NODE_TYPE_BOOLEAN:
		// The size is checked before data[0] is touched, since `data` may be null when the size is
		// 0.
		if (size != 1)
			return ZTGTL_ERR_ARGUMENT;
		text = data[0] ? "1" : "0";
		node.integer = data[0] != 0;
		return ZTGTL_SUCCESS;
	case ZTGTL_NODE_TYPE_FLOAT:
		if (!eight)
			return ZTGTL_ERR_ARGUMENT;
		// Set before the range check so that the trace shows a refused number too.
		text = formatFloat(fromRaw<double>(data));
		return setFloat(node, fromRaw<double>(data));
	case ZTGTL_NODE_TYPE_STRING:
		// Ends at the first NUL, or at `size` when there is none, so the bytes "ab", NUL, "c" set
		// "ab". An empty write sets an empty text.
		text = std::string_view(reinterpret_cast<const char *>(data), size)
		           .substr(0, std::find(data, data + size, 0) - data);
		return writeText(tree, node, text);
	case ZTGTL_NODE_TYPE_REGISTER:
		// A Register is written whole; its length is fixed, so a shorter or longer write is
		// refused.
		if (size != node.bytes.size())
			return ZTGTL_ERR_ARGUMENT;
		node.bytes.assign(data, data + size);
		text = formatHex(node.bytes);
		return ZTGTL_SUCCESS;
	case ZTGTL_NODE_TYPE_ENUMERATION: {
		if (!eight)
			return ZTGTL_ERR_ARGUMENT;
		const int64_t v = fromRaw<int64_t>(data);
		text = std::to_string(v);
		return selectEntry(tree, node, [&](const tNode &e) { return e.integer == v; });
	}
	default: // Integer
		if (!eight)
			return ZTGTL_ERR_ARGUMENT;
		text = std::to_string(fromRaw<int64_t>(data));
		return setInteger(node, fromRaw<int64_t>(data));
	}
}

} // namespace

// The write as the node itself takes it.
static ZTGTLUtilStatus writeLocal(tTree &tree, tNode &node, uint32_t field, const uint8_t *data,
                                  uint64_t size, std::string_view givenText, std::string &text);

ZTGTLUtilStatus readField(tTree &tree, tNode &node, uint32_t field, const tBlockShape &shape,
                          std::string &bytes, std::string &text)
{
	// Answered before any access check, so the name or type of a node that isn't available can
	// still be read.
	if (isAttribute(field)) {
		// The order has to follow the field codes from ZTGTL_NODE_NAME to ZTGTL_NODE_DESCRIPTION,
		// which index it below.
		const std::string *attribute[] = {&node.name, &node.displayName, &node.toolTip,
		                                  &node.description};
		if (field >= ZTGTL_NODE_NAME && field <= ZTGTL_NODE_DESCRIPTION) {
			text = *attribute[field - ZTGTL_NODE_NAME];
			bytes = withNul(text);
		} else {
			uint32_t access = 0;
			// Worked out only when asked for: it may depend on other nodes and fail, which must
			// not spoil a read of the type or visibility.
			if (field == ZTGTL_NODE_ACCESS)
				if (ZTGTLUtilStatus rc = accessOf(tree, node, access))
					return rc;
			const uint32_t code = field == ZTGTL_NODE_TYPE     ? node.type
			                      : field == ZTGTL_NODE_ACCESS ? access
			                                                   : node.visibility;
			text = std::to_string(code);
			bytes = raw(code);
		}
		return ZTGTL_SUCCESS;
	}
	if (ZTGTLUtilStatus rc = allowed(tree, node, holding(node.type, field), false))
		return rc;
	// Brings the value into the node first, because the switch below reads only what the node
	// holds.
	if (isValueField(field) && indirect(node))
		if (ZTGTLUtilStatus rc = loadValue(tree, node))
			return rc;
	// Reading a value needs no bounds, so a fault in them doesn't stop it. For a number only the
	// bound asked for is loaded.
	if (isBounded(node, field) && field != ZTGTL_NODE_VALUE && field != ZTGTL_NODE_VALUE_STR)
		if (ZTGTLUtilStatus rc = loadBounds(tree, node, field))
			return rc;
	uint64_t address = 0;
	if (field == ZTGTL_NODE_ADDRESS)
		if (ZTGTLUtilStatus rc = addressOf(tree, node, address))
			return rc;

	const bool isFloat = node.type == ZTGTL_NODE_TYPE_FLOAT;
	// A bound has its node's own type: 8 bytes of double for a Float, of int64_t for an Integer.
	auto number = [&](int64_t i, double d) {
		text = isFloat ? formatFloat(d) : std::to_string(i);
		bytes = isFloat ? raw(d) : raw(i);
	};
	switch (field) {
	case ZTGTL_NODE_VALUE:
		bytes = valueBytes(tree, node);
		text = valueText(tree, node);
		break;
	case ZTGTL_NODE_VALUE_STR:
		text = valueText(tree, node);
		bytes = withNul(text);
		break;
	case ZTGTL_NODE_MIN:
		number(node.intMin, node.floatMin);
		break;
	case ZTGTL_NODE_MAX:
		number(node.intMax, node.floatMax);
		break;
	case ZTGTL_NODE_INC:
		number(node.intInc, node.floatInc);
		break;
	case ZTGTL_NODE_MAX_LENGTH:
	case ZTGTL_NODE_ADDRESS:
	case ZTGTL_NODE_LENGTH: {
		const int64_t v = field == ZTGTL_NODE_MAX_LENGTH ? node.maxLength
		                  : field == ZTGTL_NODE_ADDRESS  ? int64_t(address)
		                                                 : int64_t(node.bytes.size());
		text = std::to_string(v);
		bytes = raw(v);
		break;
	}
	case ZTGTL_NODE_ENTRY_COUNT: {
		uint64_t count = node.children.size();
		// The sum wraps modulo 2^64, so a negative skew works: 3 children with a `param` of -1
		// give 2.
		if (shape.kind == ZTGTEST_COUNT_SKEW)
			count += uint64_t(shape.param);
		text = std::to_string(count);
		bytes = raw(count);
		break;
	}
	case ZTGTL_NODE_ENTRY_NAMES:
	case ZTGTL_NODE_ENTRY_SYMBOLICS:
		// `text` isn't set for lists, here or for ENTRY_VALUES, so ZTGTLNodeRead traces an empty
		// value text.
		bytes = nameList(tree, node, field == ZTGTL_NODE_ENTRY_SYMBOLICS, shape);
		break;
	case ZTGTL_NODE_ENTRY_VALUES:
		// Bare 8-byte values without a table, in the same child order as the names, so equal
		// positions belong together.
		for (size_t c : node.children)
			bytes += raw(tree.nodes[c].integer);
		break;
	case ZTGTL_NODE_ENTRY_NAME:
		text = tree.entryOf(node).name;
		bytes = withNul(text);
		break;
	default: // SYMBOLIC
		text = node.type == ZTGTL_NODE_TYPE_ENUMERATION ? tree.entryOf(node).symbolic
		                                                : node.symbolic;
		bytes = withNul(text);
		break;
	}
	return ZTGTL_SUCCESS;
}

ZTGTLUtilStatus writeField(tTree &tree, tNode &node, uint32_t field, const uint8_t *data,
                           uint64_t size, std::string &text)
{
	std::string_view given(reinterpret_cast<const char *>(data), size);
	// Texts end at their NUL, when the byte count holds one.
	std::string_view givenText = given.substr(0, given.find('\0'));
	// Set before the checks so that refused texts are traced. VALUE is binary, and writeValue
	// makes its text.
	if (field != ZTGTL_NODE_VALUE)
		text = givenText;
	if (isAttribute(field))
		return ZTGTL_ERR_ACCESS;
	if (ZTGTLUtilStatus rc = allowed(tree, node, holding(node.type, field), true))
		return rc;
	// A value is checked against the bounds as they are now.
	if (isBounded(node, field))
		if (ZTGTLUtilStatus rc = loadBounds(tree, node))
			return rc;
	if (!indirect(node))
		return writeLocal(tree, node, field, data, size, givenText, text);
	// Checked on the node, then stored where it lives; the node keeps its value when that is
	// refused.
	const tNode before = node;
	// The node takes the value first, so its own checks can refuse it before storeValue passes it
	// on. The copy in `before` is of the whole node, as different types change different members.
	ZTGTLUtilStatus rc = writeLocal(tree, node, field, data, size, givenText, text);
	// Tells an executing Command from one written with "0". From 4 executions, "1" gives 5 and is
	// stored; "0" leaves 4 and storeValue isn't called.
	const bool executed = node.executions != before.executions;
	if (rc == ZTGTL_SUCCESS && (node.type != ZTGTL_NODE_TYPE_COMMAND || executed))
		rc = storeValue(tree, node);
	// Undoes a value the node accepted but storeValue refused, including a Command's count. `text`
	// keeps what was tried.
	if (rc != ZTGTL_SUCCESS)
		node = before;
	return rc;
}

static ZTGTLUtilStatus writeLocal(tTree &tree, tNode &node, uint32_t field, const uint8_t *data,
                                  uint64_t size, std::string_view givenText, std::string &text)
{
	// Only fields with a 'v' in the table get this far, which is why the default can stand for
	// SYMBOLIC. On an Enumeration, VALUE_STR and SYMBOLIC both match an entry's symbolic, while
	// ENTRY_NAME matches its node name.
	switch (field) {
	case ZTGTL_NODE_VALUE:
		return writeValue(tree, node, data, size, text);
	case ZTGTL_NODE_VALUE_STR:
		return writeText(tree, node, givenText);
	case ZTGTL_NODE_ENTRY_NAME:
		return selectEntry(tree, node, [&](const tNode &e) { return e.name == givenText; });
	default: // SYMBOLIC of an Enumeration
		return selectEntry(tree, node,
		                   [&](const tNode &e) { return e.symbolic == givenText; });
	}
}

} // namespace ztgtl
