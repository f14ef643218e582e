// The tree: GenICam-style XML with the node kinds and elements the library models, from a tree
// file or a camera.
#include "ZTGTLTree.h"

#include <tinyxml2.h>

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "ZTGTLText.h"

using tinyxml2::XMLElement;

namespace ztgtl
{

namespace
{

struct tCode {
	const char *name;
	uint32_t code;
};

// Node elements; an EnumEntry stands only inside its Enumeration. Other elements (formulas
// and the other kinds a camera's description has beyond these) are passed over wherever they
// are named, as is an element of these kinds that is faulty.
constexpr tCode kKinds[] = {
    {"Category", ZTGTL_NODE_TYPE_CATEGORY},
    {"Integer", ZTGTL_NODE_TYPE_INTEGER},
    {"Float", ZTGTL_NODE_TYPE_FLOAT},
    {"Boolean", ZTGTL_NODE_TYPE_BOOLEAN},
    {"Command", ZTGTL_NODE_TYPE_COMMAND},
    {"String", ZTGTL_NODE_TYPE_STRING},
    {"Enumeration", ZTGTL_NODE_TYPE_ENUMERATION},
    {"Register", ZTGTL_NODE_TYPE_REGISTER},
};
// Registers of the camera and its port: nodes of a camera's own description; a tree file keeps
// its registers hidden (it has no camera to read them from) and passes its ports over.
enum : uint32_t { kIntReg = 100, kMaskedIntReg, kFloatReg, kStringReg, kPort };
constexpr tCode kCameraKinds[] = {
    {"IntReg", kIntReg},     {"MaskedIntReg", kMaskedIntReg},
    {"FloatReg", kFloatReg}, {"StringReg", kStringReg},
    {"Port", kPort},
};
constexpr tCode kEndianness[] = {{"BigEndian", 1}, {"LittleEndian", 0}};
constexpr tCode kSign[] = {{"Unsigned", 0}, {"Signed", 1}};

// A pValue chain longer than this is taken for a loop.
constexpr int kMaxChain = 16;
// An entry whose name another node holds is named as GenICam names entries in a node map.
const std::string kEntryPrefix = "EnumEntry_";

constexpr tCode kAccess[] = {{"RO", ZTGTL_ACCESS_RO},
                             {"WO", ZTGTL_ACCESS_WO},
                             {"RW", ZTGTL_ACCESS_RW},
                             {"NI", ZTGTL_ACCESS_NI},
                             {"NA", ZTGTL_ACCESS_NA}};
constexpr tCode kVisibility[] = {{"Beginner", ZTGTL_VISIBILITY_BEGINNER},
                                 {"Expert", ZTGTL_VISIBILITY_EXPERT},
                                 {"Guru", ZTGTL_VISIBILITY_GURU},
                                 {"Invisible", ZTGTL_VISIBILITY_INVISIBLE}};

// Register values are kept whole in the process: a bound keeps a bad Length from taking memory.
constexpr int64_t kMaxRegisterLength = 65536;

std::string_view trimmed(const char *text)
{
	std::string_view t = text ? text : "";
	const char *blanks = " \t\r\n";
	size_t first = t.find_first_not_of(blanks);
	if (first == std::string_view::npos)
		return {};
	return t.substr(first, t.find_last_not_of(blanks) - first + 1);
}

template <size_t N> bool lookup(const tCode (&table)[N], std::string_view name, uint32_t &code)
{
	for (const tCode &row : table)
		if (name == row.name) {
			code = row.code;
			return true;
		}
	return false;
}

// tinyxml2 takes every <?...?> for an XML declaration and refuses one after any other node, as a
// comment before it. A processing instruction tells a description nothing: each but the
// declaration that opens the text is blanked, its line breaks kept for the lines of faults.
std::string withoutInstructions(const std::string &text)
{
	std::string out = text;
	bool first = true;
	// Past the text that ends at `close`; false when it does not end (the parser says so).
	auto past = [&](size_t &at, size_t from, const char *close) {
		const size_t end = out.find(close, from);
		at = end == std::string::npos ? out.size() : end + std::strlen(close);
		return end != std::string::npos;
	};
	for (size_t at = out.find('<'); at < out.size(); at = out.find('<', at)) {
		const size_t start = at;
		if (out.compare(at, 4, "<!--") == 0) {
			past(at, at + 4, "-->");
		} else if (out.compare(at, 9, "<![CDATA[") == 0) {
			past(at, at + 9, "]]>");
		} else if (out.compare(at, 2, "<?") != 0) {
			++at;
		} else if (past(at, at + 2, "?>")) {
			const bool declaration =
			    first && start + 5 < at && out.compare(start, 5, "<?xml") == 0 &&
			    std::string_view(" \t\r\n?").find(out[start + 5]) != std::string_view::npos;
			if (!declaration)
				for (size_t i = start; i < at; ++i)
					if (out[i] != '\n')
						out[i] = ' ';
		}
		first = false;
	}
	return out;
}

class cTreeBuilder
{
public:
	explicit cTreeBuilder(bool camera) : mCamera(camera) {}
	std::unique_ptr<tTree> build(const std::string &text, std::string &why);

private:
	void countNames(const XMLElement *parent);
	void findDevicePort();
	void walk(const XMLElement *parent);
	// Adds the node of `e` (an Enumeration with its entries); false, with the reason, when the
	// element is faulty.
	bool addNode(const XMLElement *e, uint32_t type, const std::string &enumeration = "");
	// Takes back the nodes added since `mark` for the faulty element `e`, whose name is then
	// passed over, and notes the reason.
	void refuse(const XMLElement *e, size_t mark);
	void addEntries(const XMLElement *e, size_t enumeration);
	bool readValue(const XMLElement *e, tNode &node);
	bool readIndexed(const XMLElement *e, tNode &node);
	void resolveFeatures();
	bool readRegister(const XMLElement *e, uint32_t kind, tNode &node);
	// The sum of a register's Address elements; `formula` when a formula adds to it.
	bool addressSum(const XMLElement *e, int64_t &sum, bool &formula);
	bool readPointers(const XMLElement *e, tNode &node);
	void resolvePointers();
	// Points `ref` at its node; false when the name is of no element of the description.
	bool resolve(tRef &ref);

	// Sets the reason, with the element's line; always false.
	bool fail(const XMLElement *e, const std::string &what);
	// Counts a fault of one element; the tree keeps the first.
	void note(const std::string &why);
	// A child element's text, or nullptr without that child.
	static const char *child(const XMLElement *e, const char *tag);
	// Optional children: absent leaves `out`; false when present but not of the form.
	bool integerChild(const XMLElement *e, const char *tag, int64_t &out);
	bool floatChild(const XMLElement *e, const char *tag, double &out);
	template <size_t N>
	bool codeChild(const XMLElement *e, const char *tag, const tCode (&table)[N],
	               uint32_t &out);

	std::unique_ptr<tTree> mTree;
	std::string mWhy;
	std::vector<std::pair<size_t, const XMLElement *>> mCategories;
	const bool mCamera;
	// Node elements per name, and the names of elements passed over.
	std::unordered_map<std::string, int> mNameCount;
	std::unordered_set<std::string> mPassedOver;
	std::vector<const XMLElement *> mElements; // each node's element
	// Port elements by name: whether the port is a chunk's or an event's.
	std::unordered_map<std::string, bool> mPorts;
	// The port of the device's memory: the plain one named Device, else the only plain one
	// (none when several are plain and none is named Device).
	std::string mDevicePort;
};

std::unique_ptr<tTree> cTreeBuilder::build(const std::string &text, std::string &why)
{
	tinyxml2::XMLDocument doc;
	const std::string plain = withoutInstructions(text);
	if (doc.Parse(plain.data(), plain.size()) != tinyxml2::XML_SUCCESS) {
		why = "line " + std::to_string(doc.ErrorLineNum()) + ": " + doc.ErrorName();
		return nullptr;
	}
	const XMLElement *root = doc.RootElement();
	if (!root || std::string_view(root->Name()) != "RegisterDescription") {
		why = "the root element is not RegisterDescription";
		return nullptr;
	}
	mTree = std::make_unique<tTree>();
	mTree->source = text;
	countNames(root);
	findDevicePort();
	walk(root);
	resolveFeatures();
	resolvePointers();
	for (size_t i = 0; i < mTree->nodes.size(); ++i)
		if (!mTree->nodes[i].hidden)
			mTree->listed.push_back(i);
	return std::move(mTree);
}

void cTreeBuilder::countNames(const XMLElement *parent)
{
	for (const XMLElement *e = parent->FirstChildElement(); e; e = e->NextSiblingElement()) {
		std::string_view name = e->Name();
		uint32_t type = 0;
		if (name == "Group") {
			countNames(e);
		} else if (lookup(kKinds, name, type) || lookup(kCameraKinds, name, type)) {
			if (type == kPort)
				mPorts[std::string(trimmed(e->Attribute("Name")))] =
				    e->FirstChildElement("ChunkID") || e->FirstChildElement("EventID");
			++mNameCount[std::string(trimmed(e->Attribute("Name")))];
			if (name == "Enumeration")
				for (const XMLElement *x = e->FirstChildElement("EnumEntry"); x;
				     x = x->NextSiblingElement("EnumEntry"))
					++mNameCount[std::string(trimmed(x->Attribute("Name")))];
		}
	}
}

void cTreeBuilder::findDevicePort()
{
	size_t plain = 0;
	for (const auto &[name, chunkOrEvent] : mPorts)
		if (!chunkOrEvent && !name.empty()) {
			++plain;
			if (mDevicePort != "Device")
				mDevicePort = name;
		}
	if (plain > 1 && mDevicePort != "Device")
		mDevicePort.clear();
}

void cTreeBuilder::walk(const XMLElement *parent)
{
	for (const XMLElement *e = parent->FirstChildElement(); e; e = e->NextSiblingElement()) {
		std::string_view name = e->Name();
		uint32_t type = 0;
		const size_t mark = mTree->nodes.size();
		if (name == "Group") {
			walk(e);
		} else if (name == "EnumEntry") {
			fail(e, "EnumEntry outside an Enumeration");
			refuse(e, mark);
		} else if (lookup(kKinds, name, type) ||
		           (lookup(kCameraKinds, name, type) && (mCamera || type != kPort))) {
			if (!addNode(e, type))
				refuse(e, mark);
		} else if (const char *passed = e->Attribute("Name")) {
			mPassedOver.emplace(trimmed(passed));
		}
	}
}

void cTreeBuilder::refuse(const XMLElement *e, size_t mark)
{
	note(mWhy);
	std::vector<tNode> &nodes = mTree->nodes;
	for (size_t i = mark; i < nodes.size(); ++i) {
		// A second node of a name leaves the first its place.
		auto it = mTree->byName.find(nodes[i].name);
		if (it != mTree->byName.end() && it->second == i)
			mTree->byName.erase(it);
		mPassedOver.insert(nodes[i].name);
	}
	nodes.resize(mark);
	mElements.resize(mark);
	while (!mCategories.empty() && mCategories.back().first >= mark)
		mCategories.pop_back();
	if (const char *name = e->Attribute("Name"))
		mPassedOver.emplace(trimmed(name));
}

bool cTreeBuilder::addNode(const XMLElement *e, uint32_t kind, const std::string &enumeration)
{
	uint32_t type = kind;
	if (kind == kIntReg || kind == kMaskedIntReg)
		type = ZTGTL_NODE_TYPE_INTEGER;
	else if (kind == kFloatReg)
		type = ZTGTL_NODE_TYPE_FLOAT;
	else if (kind == kStringReg)
		type = ZTGTL_NODE_TYPE_STRING;
	else if (kind == kPort)
		type = ZTGTL_NODE_TYPE_PORT;
	tNode node;
	node.type = type;
	const std::string xmlName(trimmed(e->Attribute("Name")));
	if (xmlName.empty())
		return fail(e, std::string(e->Name()) + " without a Name");
	// An entry is found within its enumeration: it may share its name with other nodes.
	node.name = type == ZTGTL_NODE_TYPE_ENUMENTRY && mNameCount[xmlName] > 1
	                ? kEntryPrefix + enumeration + "_" + xmlName
	                : xmlName;
	if (mTree->byName.count(node.name))
		return fail(e, "a second node named " + node.name);
	if (type == ZTGTL_NODE_TYPE_ENUMENTRY)
		node.symbolic = xmlName;
	const char *display = child(e, "DisplayName");
	node.displayName = display ? display : xmlName;
	node.toolTip = child(e, "ToolTip") ? child(e, "ToolTip") : "";
	node.description = child(e, "Description") ? child(e, "Description") : "";
	bool described = type == ZTGTL_NODE_TYPE_CATEGORY || type == ZTGTL_NODE_TYPE_ENUMENTRY;
	node.access = described                         ? ZTGTL_ACCESS_RO
	              : type == ZTGTL_NODE_TYPE_COMMAND ? ZTGTL_ACCESS_WO
	                                                : ZTGTL_ACCESS_RW;
	uint32_t imposed = ZTGTL_ACCESS_RW;
	if (!codeChild(e, "AccessMode", kAccess, node.access) ||
	    !codeChild(e, "ImposedAccessMode", kAccess, imposed) ||
	    !codeChild(e, "Visibility", kVisibility, node.visibility))
		return false;
	node.access = narrowed(node.access, imposed);
	if (kind >= kIntReg && kind != kPort) {
		if (!readRegister(e, kind, node))
			return false;
		node.hidden = !mCamera;
	} else if (kind < kIntReg && !readValue(e, node)) {
		return false;
	}
	if (mCamera && type == ZTGTL_NODE_TYPE_REGISTER && !readRegister(e, type, node))
		return false;
	if (!readPointers(e, node))
		return false;

	const size_t index = mTree->nodes.size();
	mTree->byName.emplace(node.name, index);
	mTree->nodes.push_back(std::move(node));
	mElements.push_back(e);
	if (type == ZTGTL_NODE_TYPE_CATEGORY)
		mCategories.emplace_back(index, e);
	if (type != ZTGTL_NODE_TYPE_ENUMERATION)
		return true;
	addEntries(e, index);
	// An enumeration needs an entry, and its Value one of them.
	tNode &added = mTree->nodes[index];
	if (added.children.empty())
		return fail(e, "Enumeration without an EnumEntry");
	if (child(e, "Value")) {
		int64_t value = 0;
		if (!integerChild(e, "Value", value))
			return false;
		size_t i = 0;
		while (i < added.children.size() &&
		       mTree->nodes[added.children[i]].integer != value)
			++i;
		if (i == added.children.size())
			return fail(e, "Value of no EnumEntry");
		added.entry = i;
	}
	return true;
}

// What each kind reads of its element, and the checks that keep the value inside its bounds.
bool cTreeBuilder::readValue(const XMLElement *e, tNode &node)
{
	switch (node.type) {
	case ZTGTL_NODE_TYPE_INTEGER:
		if (!integerChild(e, "Min", node.intMin) || !integerChild(e, "Max", node.intMax) ||
		    !integerChild(e, "Inc", node.intInc))
			return false;
		if (node.intMin > node.intMax || node.intInc < 1)
			return fail(e, "Min above Max, or Inc below 1");
		node.ownMin = child(e, "Min");
		node.ownMax = child(e, "Max");
		node.ownInc = child(e, "Inc");
		node.integer = child(e, "Min") ? node.intMin : 0;
		if (!integerChild(e, "Value", node.integer))
			return false;
		if (!node.fitsInteger(node.integer))
			return fail(e, "Value outside Min, Max and Inc");
		return readIndexed(e, node);
	case ZTGTL_NODE_TYPE_FLOAT:
		if (!floatChild(e, "Min", node.floatMin) || !floatChild(e, "Max", node.floatMax) ||
		    !floatChild(e, "Inc", node.floatInc))
			return false;
		if (node.floatMin > node.floatMax || node.floatInc < 0)
			return fail(e, "Min above Max, or Inc below 0");
		node.ownMin = child(e, "Min");
		node.ownMax = child(e, "Max");
		node.ownInc = child(e, "Inc");
		node.real = child(e, "Min") ? node.floatMin : 0;
		if (!floatChild(e, "Value", node.real))
			return false;
		if (!node.fitsFloat(node.real))
			return fail(e, "Value outside Min, Max and Inc");
		return readIndexed(e, node);
	case ZTGTL_NODE_TYPE_BOOLEAN: {
		int64_t on = 1, off = 0, raw = 0;
		if (!integerChild(e, "OnValue", on) || !integerChild(e, "OffValue", off))
			return false;
		raw = off;
		if (!integerChild(e, "Value", raw))
			return false;
		if (on == off || (raw != on && raw != off))
			return fail(e, "Value neither OnValue nor OffValue, or the two alike");
		node.integer = raw == on;
		node.onValue = on;
		node.offValue = off;
		return true;
	}
	case ZTGTL_NODE_TYPE_STRING:
		node.text = child(e, "Value") ? child(e, "Value") : "";
		if (!integerChild(e, "MaxLength", node.maxLength))
			return false;
		if (node.maxLength < 0 || int64_t(node.text.size()) > node.maxLength)
			return fail(e, "Value longer than MaxLength");
		node.ownMaxLength = node.maxLength;
		node.hasMaxLength = child(e, "MaxLength");
		return true;
	case ZTGTL_NODE_TYPE_REGISTER: {
		int64_t length = 0;
		if (!addressSum(e, node.address, node.addressFormula) ||
		    !integerChild(e, "Length", length))
			return false;
		if (length < 1 || length > kMaxRegisterLength)
			return fail(e, "Length missing or outside 1 to 65536");
		node.bytes.assign(size_t(length), 0);
		const char *value = child(e, "Value");
		if (value && !parseHex(trimmed(value), node.bytes.size(), node.bytes))
			return fail(e, "Value not Length bytes of hex");
		// Without a Value of the file's own its bytes are a camera's.
		node.noCamera = !value && !mCamera;
		return true;
	}
	case ZTGTL_NODE_TYPE_COMMAND:
		return integerChild(e, "CommandValue", node.commandValue);
	case ZTGTL_NODE_TYPE_ENUMENTRY:
		if (child(e, "Symbolic"))
			node.symbolic = trimmed(child(e, "Symbolic"));
		if (!child(e, "Value"))
			return fail(e, "EnumEntry without a Value");
		return integerChild(e, "Value", node.integer);
	default:
		return true;
	}
}

// A faulty entry is refused alone; the enumeration keeps the others.
void cTreeBuilder::addEntries(const XMLElement *e, size_t enumeration)
{
	std::vector<size_t> entries;
	for (const XMLElement *x = e->FirstChildElement("EnumEntry"); x;
	     x = x->NextSiblingElement("EnumEntry")) {
		const size_t mark = mTree->nodes.size();
		bool good = addNode(x, ZTGTL_NODE_TYPE_ENUMENTRY, mTree->nodes[enumeration].name);
		for (size_t i = 0; good && i < entries.size(); ++i)
			if (mTree->nodes[entries[i]].integer == mTree->nodes.back().integer)
				good = fail(x, "two entries with one Value");
		if (good)
			entries.push_back(mark);
		else
			refuse(x, mark);
	}
	mTree->nodes[enumeration].children = entries;
}

// pIndex and the table it selects from: ValueIndexed and pValueIndexed rows by their Index,
// and ValueDefault or pValueDefault.
bool cTreeBuilder::readIndexed(const XMLElement *e, tNode &node)
{
	const char *index = child(e, "pIndex");
	if (!index)
		return true;
	node.valueIndex.name = trimmed(index);
	if (node.valueIndex.name.empty())
		return fail(e, "an empty pIndex");
	const bool isFloat = node.type == ZTGTL_NODE_TYPE_FLOAT;
	auto row = [&](const XMLElement *x, bool pointer, tIndexed &out) {
		const std::string_view text = trimmed(x->GetText());
		const std::string tag = x->Name();
		if (pointer) {
			out.ref.name = text;
			return !text.empty() || fail(e, "an empty " + tag);
		}
		if (isFloat ? !parseFloat(text, out.real) : !parseInteger(text, out.integer))
			return fail(e, tag + " is not a number of the node's kind");
		if (isFloat ? !node.fitsFloat(out.real) : !node.fitsInteger(out.integer))
			return fail(e, tag + " outside Min, Max and Inc");
		return true;
	};
	for (const char *tag : {"ValueIndexed", "pValueIndexed"})
		for (const XMLElement *x = e->FirstChildElement(tag); x;
		     x = x->NextSiblingElement(tag)) {
			tIndexed r;
			if (!parseInteger(trimmed(x->Attribute("Index")), r.index))
				return fail(e, std::string(tag) + " without an integer Index");
			for (const tIndexed &other : node.indexed)
				if (other.index == r.index)
					return fail(e, "two rows of the table for one Index");
			if (!row(x, tag[0] == 'p', r))
				return false;
			node.indexed.push_back(std::move(r));
		}
	for (const char *tag : {"ValueDefault", "pValueDefault"})
		if (const XMLElement *x = e->FirstChildElement(tag)) {
			if (node.hasDefault)
				return fail(e, "both ValueDefault and pValueDefault");
			if (!row(x, tag[0] == 'p', node.valueDefault))
				return false;
			node.hasDefault = true;
		}
	return true;
}

void cTreeBuilder::resolveFeatures()
{
	for (auto &[index, e] : mCategories) {
		for (const XMLElement *f = e->FirstChildElement("pFeature"); f;
		     f = f->NextSiblingElement("pFeature")) {
			const std::string name(trimmed(f->GetText()));
			auto it = mTree->byName.find(name);
			// A category lists what it can: kinds not modelled, refused nodes and a
			// tree file's registers are passed over.
			if (it == mTree->byName.end()) {
				if (!mPassedOver.count(name)) {
					fail(f, "pFeature names no node");
					note(mWhy);
				}
				continue;
			}
			if (!mTree->nodes[it->second].hidden)
				mTree->nodes[index].children.push_back(it->second);
		}
	}
}

bool cTreeBuilder::addressSum(const XMLElement *e, int64_t &sum, bool &formula)
{
	__int128 total = 0;
	for (const XMLElement *a = e->FirstChildElement("Address"); a;
	     a = a->NextSiblingElement("Address")) {
		int64_t term = 0;
		if (!parseInteger(trimmed(a->GetText()), term))
			return fail(e, "Address is not an integer");
		total += term;
		if (total < INT64_MIN || total > INT64_MAX)
			return fail(e, "Address missing or outside the 32-bit space");
	}
	sum = int64_t(total);
	formula = e->FirstChildElement("IntSwissKnife") != nullptr;
	return true;
}

// A register node of a camera: where its value is and how it is laid out.
bool cTreeBuilder::readRegister(const XMLElement *e, uint32_t kind, tNode &node)
{
	tRegister &r = node.reg;
	int64_t address = 0, length = 0;
	uint32_t big = 0, sign = 0;
	if (!addressSum(e, address, node.addressFormula) || !integerChild(e, "Length", length) ||
	    !codeChild(e, "Endianess", kEndianness, big) || !codeChild(e, "Sign", kSign, sign))
		return false;
	// pAddress, pIndex and a formula may place a register without an Address of its own.
	const bool placed = child(e, "Address") || e->FirstChildElement("pAddress") ||
	                    e->FirstChildElement("pIndex") || node.addressFormula;
	if (!placed || address < 0 || address > int64_t(UINT32_MAX))
		return fail(e, "Address missing or outside the 32-bit space");
	if (!child(e, "Length") && e->FirstChildElement("pLength"))
		return fail(e, "a Length that a pLength gives is not modelled");
	// A register without a pPort is taken for the device's; one on any other port (a chunk's,
	// an event's, a transport layer's) holds nothing the library can reach.
	if (const char *port = child(e, "pPort")) {
		const std::string name(trimmed(port));
		r.port = !mPorts.count(name)                           ? ZTGTL_ERR_NOT_FOUND
		         : !mDevicePort.empty() && name == mDevicePort ? ZTGTL_SUCCESS
		                                                       : ZTGTL_ERR_NO_DATA;
	}
	const int64_t longest = kind == kIntReg || kind == kMaskedIntReg ? 8
	                        : kind == kFloatReg                      ? 8
	                                                                 : kMaxRegisterLength;
	if (length < 1 || length > longest || (kind == kFloatReg && length != 4 && length != 8))
		return fail(e, "Length missing or not one this register kind takes");
	if (uint64_t(address) + uint64_t(length) > (uint64_t(1) << 32))
		return fail(e, "the register leaves the 32-bit space");
	r.address = uint64_t(address);
	r.length = uint32_t(length);
	r.bigEndian = big != 0;
	r.isSigned = sign != 0;
	r.isFloat = kind == kFloatReg;
	r.isString = kind == kStringReg;
	if (kind == kMaskedIntReg) {
		r.masked = true;
		if (child(e, "Bit")) {
			if (!integerChild(e, "Bit", r.lsb))
				return false;
			r.msb = r.lsb;
		} else if (!child(e, "LSB") || !child(e, "MSB") || !integerChild(e, "LSB", r.lsb) ||
		           !integerChild(e, "MSB", r.msb)) {
			return fail(e, "MaskedIntReg without LSB and MSB, or Bit");
		}
		const int64_t bits = 8 * length;
		const bool ordered = r.bigEndian ? r.msb <= r.lsb : r.lsb <= r.msb;
		if (r.lsb < 0 || r.msb < 0 || r.lsb >= bits || r.msb >= bits || !ordered)
			return fail(e, "LSB and MSB outside the register or in the wrong order");
	}
	// What the register's bytes hold is the node's range.
	if (kind == kIntReg || kind == kMaskedIntReg) {
		const int64_t bits = kind == kIntReg ? 8 * length : std::abs(r.msb - r.lsb) + 1;
		node.intMin =
		    r.isSigned ? (bits >= 64 ? INT64_MIN : -(int64_t(1) << (bits - 1))) : 0;
		node.intMax = bits >= 64   ? INT64_MAX
		              : r.isSigned ? (int64_t(1) << (bits - 1)) - 1
		                           : int64_t((uint64_t(1) << bits) - 1);
		node.ownMin = node.ownMax = node.ownInc = true;
	}
	if (kind == kFloatReg) {
		node.floatMin = length == 4 ? -FLT_MAX : -DBL_MAX;
		node.floatMax = length == 4 ? FLT_MAX : DBL_MAX;
		node.ownMin = node.ownMax = node.ownInc = true;
	}
	if (kind == kStringReg) {
		node.maxLength = node.ownMaxLength = length;
		node.hasMaxLength = true;
	}
	node.single = kind == kFloatReg && length == 4;
	if (kind == ZTGTL_NODE_TYPE_REGISTER) {
		node.address = address;
		node.bytes.assign(size_t(length), 0);
	}
	node.hasRegister = true;
	return true;
}

// The pointer elements of a node, resolved once every node is known.
bool cTreeBuilder::readPointers(const XMLElement *e, tNode &node)
{
	const struct {
		const char *tag;
		tRef &ref;
	} single[] = {{"pValue", node.pValue},
	              {"pMin", node.pMin},
	              {"pMax", node.pMax},
	              {"pInc", node.pInc},
	              {"pIsImplemented", node.pIsImplemented},
	              {"pIsAvailable", node.pIsAvailable},
	              {"pIsLocked", node.pIsLocked}};
	for (const auto &p : single) {
		const char *text = child(e, p.tag);
		if (!text)
			continue;
		p.ref.name = trimmed(text);
		if (p.ref.name.empty())
			return fail(e, std::string("an empty ") + p.tag);
	}
	// Address terms: of a register, and of a tree file's Register, whose address they move too.
	if (!node.hasRegister && node.type != ZTGTL_NODE_TYPE_REGISTER)
		return true;
	for (const XMLElement *x = e->FirstChildElement("pAddress"); x;
	     x = x->NextSiblingElement("pAddress")) {
		node.pAddress.push_back({std::string(trimmed(x->GetText())), kNoNode});
		if (node.pAddress.back().name.empty())
			return fail(x, "an empty pAddress");
	}
	for (const XMLElement *x = e->FirstChildElement("pIndex"); x;
	     x = x->NextSiblingElement("pIndex")) {
		tIndexRef index;
		index.index.name = trimmed(x->GetText());
		if (const char *offset = x->Attribute("Offset")) {
			index.hasOffset = true;
			if (!parseInteger(trimmed(offset), index.offset))
				return fail(x, "a pIndex Offset that is not an integer");
		}
		if (const char *pOffset = x->Attribute("pOffset"))
			index.pOffset.name = trimmed(pOffset);
		if (index.index.name.empty() || (index.hasOffset && index.pOffset.named()))
			return fail(x,
			            "a pIndex without its node, or with both Offset and pOffset");
		node.pIndex.push_back(std::move(index));
	}
	return true;
}

// Whether a node holding a value (a register, or a node with a Value of its own) can hold the
// value of the node's kind.
bool holds(const tNode &node, const tNode &end)
{
	switch (node.type) {
	case ZTGTL_NODE_TYPE_FLOAT:
		return end.type == ZTGTL_NODE_TYPE_FLOAT || end.type == ZTGTL_NODE_TYPE_INTEGER;
	case ZTGTL_NODE_TYPE_STRING:
		return end.type == ZTGTL_NODE_TYPE_STRING;
	case ZTGTL_NODE_TYPE_REGISTER:
		return end.type == ZTGTL_NODE_TYPE_REGISTER;
	default:
		return end.type == ZTGTL_NODE_TYPE_INTEGER ||
		       (!end.hasRegister && (end.type == ZTGTL_NODE_TYPE_BOOLEAN ||
		                             end.type == ZTGTL_NODE_TYPE_ENUMERATION));
	}
}

bool cTreeBuilder::resolve(tRef &ref)
{
	if (!ref.named())
		return true;
	auto it = mTree->byName.find(ref.name);
	if (it != mTree->byName.end())
		ref.at = it->second;
	return ref.at != kNoNode || mPassedOver.count(ref.name);
}

// Follows pValue chains to the node that holds the value (a register, or a node without a
// pValue), remembering the nodes passed so that a loop ends; a chain that loops, runs too long
// or names a node missing, not modelled or of the wrong kind leaves its node without a next
// one. The other pointers are only named here: what they give is read when it is asked.
void cTreeBuilder::resolvePointers()
{
	auto find = [&](const std::string &name) {
		auto it = mTree->byName.find(name);
		return it == mTree->byName.end() ? kNoNode : it->second;
	};
	for (size_t index = 0; index < mTree->nodes.size(); ++index) {
		tNode &node = mTree->nodes[index];
		resolve(node.pValue);
		for (tRef *ref : {&node.pIsImplemented, &node.pIsAvailable, &node.pIsLocked})
			resolve(*ref);
		for (tRef &ref : node.pAddress)
			resolve(ref);
		for (tIndexRef &x : node.pIndex) {
			resolve(x.index);
			resolve(x.pOffset);
		}
		resolve(node.valueIndex);
		for (tIndexed &row : node.indexed)
			resolve(row.ref);
		resolve(node.valueDefault.ref);
		const struct {
			const char *tag;
			tRef &ref;
		} bounds[] = {{"pMin", node.pMin}, {"pMax", node.pMax}, {"pInc", node.pInc}};
		for (const auto &b : bounds) {
			// A bound naming nothing the description has is refused when it is read, as
			// one naming a node not modelled; a node without bounds never reads one.
			if (b.ref.named() && !resolve(b.ref)) {
				fail(mElements[index],
				     std::string(b.tag) + " names no constant nor any other node");
				note(mWhy);
			}
		}
		if (!node.pValue.named())
			continue;
		// Each node of the chain must hold the value of the one before it.
		std::vector<bool> seen(mTree->nodes.size());
		const tNode *prev = &node;
		size_t at = node.pValue.at;
		for (int depth = 0; at != kNoNode && depth < kMaxChain; ++depth) {
			const tNode &next = mTree->nodes[at];
			if (seen[at] || at == index || !holds(*prev, next))
				break;
			seen[at] = true;
			if (next.hasRegister || !next.pValue.named()) {
				node.target = node.pValue.at;
				break;
			}
			prev = &next;
			at = find(next.pValue.name);
		}
	}
	// A float register's precision reaches every Float over it; a chain with a target ends.
	for (tNode &node : mTree->nodes) {
		if (node.type != ZTGTL_NODE_TYPE_FLOAT || node.hasRegister)
			continue;
		const tNode *at = &node;
		while (!at->hasRegister && at->pValue.named() && at->target != kNoNode &&
		       mTree->nodes[at->target].type == ZTGTL_NODE_TYPE_FLOAT)
			at = &mTree->nodes[at->target];
		node.single = at->hasRegister && at->single;
	}
}

bool cTreeBuilder::fail(const XMLElement *e, const std::string &what)
{
	mWhy = "line " + std::to_string(e->GetLineNum()) + ": " + what;
	return false;
}

void cTreeBuilder::note(const std::string &why)
{
	if (mTree->faults++ == 0)
		mTree->firstFault = why;
}

const char *cTreeBuilder::child(const XMLElement *e, const char *tag)
{
	const XMLElement *c = e->FirstChildElement(tag);
	if (!c)
		return nullptr;
	return c->GetText() ? c->GetText() : "";
}

bool cTreeBuilder::integerChild(const XMLElement *e, const char *tag, int64_t &out)
{
	const char *text = child(e, tag);
	if (text && !parseInteger(trimmed(text), out))
		return fail(e, std::string(tag) + " is not an integer");
	return true;
}

bool cTreeBuilder::floatChild(const XMLElement *e, const char *tag, double &out)
{
	const char *text = child(e, tag);
	if (text && !parseFloat(trimmed(text), out))
		return fail(e, std::string(tag) + " is not a finite number");
	return true;
}

template <size_t N>
bool cTreeBuilder::codeChild(const XMLElement *e, const char *tag, const tCode (&table)[N],
                             uint32_t &out)
{
	const char *text = child(e, tag);
	if (text && !lookup(table, trimmed(text), out))
		return fail(e, std::string(tag) + " '" + text + "' is not known");
	return true;
}

} // namespace

std::unique_ptr<tTree> parseTree(const std::string &text, std::string &why, bool camera)
{
	return cTreeBuilder(camera).build(text, why);
}

} // namespace ztgtl
