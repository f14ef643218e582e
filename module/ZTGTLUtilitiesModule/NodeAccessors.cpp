// Value traffic of the typed nodes: one or more library calls per access, each with the board's
// lock held, nothing cached.
#include "module/ZTGTLUtilitiesModule/NodeAccessors.h"

#include "module/ZTGTLUtilitiesModule/NodeImpT.h"
#include "module/ZTGTLUtilitiesModule/gtlReads.h"

#include <algorithm>
#include <cstring>

using namespace ZTgtl;

// The library supplies the text form through VALUE_STR; nothing is formatted here, so this works
// for whatever kind of node the object holds.
std::string ValueNodeBase::getStringValue() const
{
	return onNode([&](ZTGTLNode node) { return readText(node, ZTGTL_NODE_VALUE_STR); });
}

// The text goes to the library unparsed and unchecked, so whether it suits the node's kind is
// decided there.
void ValueNodeBase::setStringValue(const std::string &text) const
{
	onNode([&](ZTGTLNode node) { writeText(node, ZTGTL_NODE_VALUE_STR, text); });
}

// No type test at access: NodeImpT made it when the node was built or assigned, and a refused node
// is already null by then.
int64_t IntegerNodeBase::getValue() const
{
	return onNode([&](ZTGTLNode node) { return readValue<int64_t>(node, ZTGTL_NODE_VALUE); });
}

// The value is not compared with minimum, maximum or increment before it is written.
void IntegerNodeBase::setValue(int64_t value) const
{
	onNode([&](ZTGTLNode node) { writeValue(node, ZTGTL_NODE_VALUE, value); });
}

// Minimum, maximum and increment are three separate calls, each taking the lock anew, so together
// they are not one snapshot.
int64_t IntegerNodeBase::getMinimum() const
{
	return onNode([&](ZTGTLNode node) { return readValue<int64_t>(node, ZTGTL_NODE_MIN); });
}

int64_t IntegerNodeBase::getMaximum() const
{
	return onNode([&](ZTGTLNode node) { return readValue<int64_t>(node, ZTGTL_NODE_MAX); });
}

int64_t IntegerNodeBase::getIncrement() const
{
	return onNode([&](ZTGTLNode node) { return readValue<int64_t>(node, ZTGTL_NODE_INC); });
}

uint8_t BooleanNodeBase::getValue() const
{
	return onNode([&](ZTGTLNode node) { return readValue<uint8_t>(node, ZTGTL_NODE_VALUE); });
}

// Passed on as the byte it is: 2 reaches the library as 2, not folded to 1.
void BooleanNodeBase::setValue(uint8_t value) const
{
	onNode([&](ZTGTLNode node) { writeValue(node, ZTGTL_NODE_VALUE, value); });
}

// A command carries no value, hence the null pointer and size 0. The lambda returns the library's
// status to onNode, unlike the value setters, whose lambdas return nothing.
void CommandNodeBase::execute() const
{
	onNode([&](ZTGTLNode node) { return ZTGTLNodeWrite(node, ZTGTL_NODE_VALUE, nullptr, 0); });
}

double FloatNodeBase::getValue() const
{
	return onNode([&](ZTGTLNode node) { return readValue<double>(node, ZTGTL_NODE_VALUE); });
}

void FloatNodeBase::setValue(double value) const
{
	onNode([&](ZTGTLNode node) { writeValue(node, ZTGTL_NODE_VALUE, value); });
}

double FloatNodeBase::getMinimum() const
{
	return onNode([&](ZTGTLNode node) { return readValue<double>(node, ZTGTL_NODE_MIN); });
}

double FloatNodeBase::getMaximum() const
{
	return onNode([&](ZTGTLNode node) { return readValue<double>(node, ZTGTL_NODE_MAX); });
}

double FloatNodeBase::getIncrement() const
{
	return onNode([&](ZTGTLNode node) { return readValue<double>(node, ZTGTL_NODE_INC); });
}

// Reads the same item as getStringValue, but through readShortText instead of readText; keep the
// two helpers apart when changing either.
std::string StringNodeBase::getValue() const
{
	return onNode([&](ZTGTLNode node) { return readShortText(node, ZTGTL_NODE_VALUE_STR); });
}

void StringNodeBase::setValue(const std::string &text) const
{
	onNode([&](ZTGTLNode node) { writeText(node, ZTGTL_NODE_VALUE_STR, text); });
}

// Information for the caller only: setValue does not measure its text against this.
int64_t StringNodeBase::getMaxLength() const
{
	return onNode(
	    [&](ZTGTLNode node) { return readValue<int64_t>(node, ZTGTL_NODE_MAX_LENGTH); });
}

uint64_t CategoryNodeBase::getFeatureCount() const
{
	return onNode(
	    [&](ZTGTLNode node) { return readValue<uint64_t>(node, ZTGTL_NODE_FEATURE_COUNT); });
}

std::vector<std::string> CategoryNodeBase::getFeatureNames() const
{
	return onNode(
	    [&](ZTGTLNode node) { return namesOf(readBlock(node, ZTGTL_NODE_FEATURE_NAMES)); });
}

// The names come from one call, then each node is opened by a call of its own, with the lock
// released in between. An empty name in the list makes getNode throw, and the nodes gathered so
// far are dropped.
std::vector<BaseNode> CategoryNodeBase::getFeatures() const
{
	std::vector<BaseNode> features;
	const ZTGTLDevice device = getDeviceHandle();
	for (const std::string &name : getFeatureNames())
		features.push_back(device.getNode(name));
	return features;
}

int64_t EnumerationNodeBase::getEntryValue() const
{
	return onNode([&](ZTGTLNode node) { return readValue<int64_t>(node, ZTGTL_NODE_VALUE); });
}

void EnumerationNodeBase::setEntryValue(int64_t value) const
{
	onNode([&](ZTGTLNode node) { writeValue(node, ZTGTL_NODE_VALUE, value); });
}

std::string EnumerationNodeBase::getEntryName() const
{
	return onNode([&](ZTGTLNode node) { return readShortText(node, ZTGTL_NODE_ENTRY_NAME); });
}

void EnumerationNodeBase::setEntryName(const std::string &text) const
{
	onNode([&](ZTGTLNode node) { writeText(node, ZTGTL_NODE_ENTRY_NAME, text); });
}

std::string EnumerationNodeBase::getEntrySymbolic() const
{
	return onNode([&](ZTGTLNode node) { return readShortText(node, ZTGTL_NODE_SYMBOLIC); });
}

void EnumerationNodeBase::setEntrySymbolic(const std::string &text) const
{
	onNode([&](ZTGTLNode node) { writeText(node, ZTGTL_NODE_SYMBOLIC, text); });
}

// Signed, so a caller that sizes something by it must rule out negative values first, as
// getEntryValues does.
int64_t EnumerationNodeBase::getEntryCount() const
{
	return onNode(
	    [&](ZTGTLNode node) { return readValue<int64_t>(node, ZTGTL_NODE_ENTRY_COUNT); });
}

std::vector<int64_t> EnumerationNodeBase::getEntryValues() const
{
	const std::vector<char> block =
	    onNode([&](ZTGTLNode node) { return readBlock(node, ZTGTL_NODE_ENTRY_VALUES); });
	// A second call under a new lock hold: count and block may disagree, which the minimum below
	// settles.
	const int64_t count = getEntryCount();
	// Whole values only: a block of 20 bytes holds 2, and the 4 left over are ignored.
	const size_t held = block.size() / sizeof(int64_t);
	// The sign is tested before the cast, since -1 as uint64_t would be huge and select everything
	// held. A count of 5 over a 24-byte block gives min(5, 3) = 3.
	const size_t n = count <= 0 ? 0 : std::min<uint64_t>(uint64_t(count), held);
	std::vector<int64_t> values(n);
	// With nothing to copy, the vectors' data pointers may be null, which memcpy does not allow
	// even for size 0.
	if (n)
		std::memcpy(values.data(), block.data(), n * sizeof(int64_t));
	return values;
}

std::vector<std::string> EnumerationNodeBase::getEntryNames() const
{
	return onNode(
	    [&](ZTGTLNode node) { return namesOf(readBlock(node, ZTGTL_NODE_ENTRY_NAMES)); });
}

std::vector<std::string> EnumerationNodeBase::getEntrySymbolics() const
{
	return onNode(
	    [&](ZTGTLNode node) { return namesOf(readBlock(node, ZTGTL_NODE_ENTRY_SYMBOLICS)); });
}

EnumEntryNode EnumerationNodeBase::getEntry() const
{
	const std::string name =
	    onNode([&](ZTGTLNode node) { return readText(node, ZTGTL_NODE_ENTRY_NAME); });
	// getNode throws on an empty name, so this case has to leave first.
	if (name.empty())
		return EnumEntryNode();
	// The conversion tests the node type: a node that is not an enum entry comes back null, while
	// a failed open raises.
	return EnumEntryNode(getDeviceHandle().getNode(name));
}

std::vector<EnumEntryNode> EnumerationNodeBase::getEntries() const
{
	std::vector<EnumEntryNode> entries;
	const ZTGTLDevice device = getDeviceHandle();
	for (const std::string &name : getEntryNames())
		entries.emplace_back(device.getNode(name));
	return entries;
}

int64_t EnumEntryNodeBase::getValue() const
{
	return onNode([&](ZTGTLNode node) { return readValue<int64_t>(node, ZTGTL_NODE_VALUE); });
}

// Asks the entry's own node, so the answer does not depend on which entry the enumeration has
// selected.
std::string EnumEntryNodeBase::getSymbolic() const
{
	return onNode([&](ZTGTLNode node) { return readText(node, ZTGTL_NODE_SYMBOLIC); });
}

int64_t RegisterNodeBase::address() const
{
	return onNode([&](ZTGTLNode node) { return readValue<int64_t>(node, ZTGTL_NODE_ADDRESS); });
}

int64_t RegisterNodeBase::length() const
{
	return onNode([&](ZTGTLNode node) { return readValue<int64_t>(node, ZTGTL_NODE_LENGTH); });
}

// The block arrives as char; converting each element to uint8_t keeps its bits, so a char of -1
// becomes 255.
std::vector<uint8_t> RegisterNodeBase::data() const
{
	const std::vector<char> block =
	    onNode([&](ZTGTLNode node) { return readBlock(node, ZTGTL_NODE_VALUE); });
	return std::vector<uint8_t>(block.begin(), block.end());
}

// The size sent is the vector's own and is not compared with length().
void RegisterNodeBase::setData(const std::vector<uint8_t> &bytes) const
{
	onNode([&](ZTGTLNode node) {
		return ZTGTLNodeWrite(node, ZTGTL_NODE_VALUE, bytes.data(), bytes.size());
	});
}
