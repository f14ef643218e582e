// The tree file: GenICam-style XML with the node kinds and elements the library models.
#include "ZTGTLTree.h"

#include <tinyxml2.h>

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

// Node elements; an EnumEntry stands only inside its Enumeration. Other elements (the kinds
// a camera file has beyond these) are passed over.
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
// Kinds of a camera's own description only: registers of the camera and its port.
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

class cTreeBuilder
{
public:
	explicit cTreeBuilder(bool camera) : mCamera(camera) {}
	std::unique_ptr<tTree> build(const std::string &text, std::string &why);

private:
	bool walk(const XMLElement *parent);
	bool addNode(const XMLElement *e, uint32_t type);
	bool addEntries(const XMLElement *e, size_t enumeration);
	bool readValue(const XMLElement *e, tNode &node);
	bool resolveFeatures();
	bool readRegister(const XMLElement *e, uint32_t kind, tNode &node);
	bool readPointers(const XMLElement *e, size_t index);
	bool resolvePointers();

	// Sets the reason, with the element's line; always false.
	bool fail(const XMLElement *e, const std::string &what);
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
	// Camera trees: nodes with value or bound pointers, and whether they name their access.
	std::vector<std::pair<size_t, const XMLElement *>> mPointing;
};

std::unique_ptr<tTree> cTreeBuilder::build(const std::string &text, std::string &why)
{
	tinyxml2::XMLDocument doc;
	if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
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
	if (!walk(root) || !resolveFeatures() || !resolvePointers()) {
		why = mWhy;
		return nullptr;
	}
	return std::move(mTree);
}

bool cTreeBuilder::walk(const XMLElement *parent)
{
	for (const XMLElement *e = parent->FirstChildElement(); e; e = e->NextSiblingElement()) {
		std::string_view name = e->Name();
		uint32_t type = 0;
		if (name == "Group") {
			if (!walk(e))
				return false;
		} else if (name == "EnumEntry") {
			return fail(e, "EnumEntry outside an Enumeration");
		} else if (lookup(kKinds, name, type) && !addNode(e, type)) {
			return false;
		} else if (mCamera && lookup(kCameraKinds, name, type) && !addNode(e, type)) {
			return false;
		}
	}
	return true;
}

bool cTreeBuilder::addNode(const XMLElement *e, uint32_t kind)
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
	node.name = trimmed(e->Attribute("Name"));
	if (node.name.empty())
		return fail(e, std::string(e->Name()) + " without a Name");
	if (mTree->byName.count(node.name))
		return fail(e, "a second node named " + node.name);
	const char *display = child(e, "DisplayName");
	node.displayName = display ? display : node.name;
	node.toolTip = child(e, "ToolTip") ? child(e, "ToolTip") : "";
	node.description = child(e, "Description") ? child(e, "Description") : "";
	bool described = type == ZTGTL_NODE_TYPE_CATEGORY || type == ZTGTL_NODE_TYPE_ENUMENTRY;
	node.access = described                         ? ZTGTL_ACCESS_RO
	              : type == ZTGTL_NODE_TYPE_COMMAND ? ZTGTL_ACCESS_WO
	                                                : ZTGTL_ACCESS_RW;
	if (!codeChild(e, "AccessMode", kAccess, node.access) ||
	    !codeChild(e, "Visibility", kVisibility, node.visibility))
		return false;
	if (kind >= kIntReg) {
		if (kind != kPort && !readRegister(e, kind, node))
			return false;
	} else if (!readValue(e, node)) {
		return false;
	}
	if (mCamera && type == ZTGTL_NODE_TYPE_REGISTER && !readRegister(e, type, node))
		return false;

	const size_t index = mTree->nodes.size();
	mTree->byName.emplace(node.name, index);
	mTree->nodes.push_back(std::move(node));
	if (mCamera && !readPointers(e, index))
		return false;
	if (type == ZTGTL_NODE_TYPE_CATEGORY)
		mCategories.emplace_back(index, e);
	return type != ZTGTL_NODE_TYPE_ENUMERATION || addEntries(e, index);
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
		node.integer = child(e, "Min") ? node.intMin : 0;
		if (!integerChild(e, "Value", node.integer))
			return false;
		if (!node.fitsInteger(node.integer))
			return fail(e, "Value outside Min, Max and Inc");
		return true;
	case ZTGTL_NODE_TYPE_FLOAT:
		if (!floatChild(e, "Min", node.floatMin) || !floatChild(e, "Max", node.floatMax) ||
		    !floatChild(e, "Inc", node.floatInc))
			return false;
		if (node.floatMin > node.floatMax || node.floatInc < 0)
			return fail(e, "Min above Max, or Inc below 0");
		node.real = child(e, "Min") ? node.floatMin : 0;
		if (!floatChild(e, "Value", node.real))
			return false;
		if (!node.fitsFloat(node.real))
			return fail(e, "Value outside Min, Max and Inc");
		return true;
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
		return true;
	case ZTGTL_NODE_TYPE_REGISTER: {
		int64_t length = 0;
		if (!integerChild(e, "Address", node.address) || !integerChild(e, "Length", length))
			return false;
		if (length < 1 || length > kMaxRegisterLength)
			return fail(e, "Length missing or outside 1 to 65536");
		node.bytes.assign(size_t(length), 0);
		const char *value = child(e, "Value");
		if (value && !parseHex(trimmed(value), node.bytes.size(), node.bytes))
			return fail(e, "Value not Length bytes of hex");
		return true;
	}
	case ZTGTL_NODE_TYPE_COMMAND:
		return integerChild(e, "CommandValue", node.commandValue);
	case ZTGTL_NODE_TYPE_ENUMENTRY:
		node.symbolic =
		    child(e, "Symbolic") ? std::string(trimmed(child(e, "Symbolic"))) : node.name;
		if (!child(e, "Value"))
			return fail(e, "EnumEntry without a Value");
		return integerChild(e, "Value", node.integer);
	default:
		return true;
	}
}

bool cTreeBuilder::addEntries(const XMLElement *e, size_t enumeration)
{
	std::vector<size_t> entries;
	for (const XMLElement *x = e->FirstChildElement("EnumEntry"); x;
	     x = x->NextSiblingElement("EnumEntry")) {
		entries.push_back(mTree->nodes.size());
		if (!addNode(x, ZTGTL_NODE_TYPE_ENUMENTRY))
			return false;
		for (size_t i = 0; i + 1 < entries.size(); ++i)
			if (mTree->nodes[entries[i]].integer == mTree->nodes.back().integer)
				return fail(x, "two entries with one Value");
	}
	if (entries.empty())
		return fail(e, "Enumeration without an EnumEntry");

	tNode &node = mTree->nodes[enumeration];
	node.children = entries;
	if (child(e, "Value")) {
		int64_t value = 0;
		if (!integerChild(e, "Value", value))
			return false;
		size_t i = 0;
		while (i < entries.size() && mTree->nodes[entries[i]].integer != value)
			++i;
		if (i == entries.size())
			return fail(e, "Value of no EnumEntry");
		node.entry = i;
	}
	return true;
}

bool cTreeBuilder::resolveFeatures()
{
	for (auto &[index, e] : mCategories) {
		for (const XMLElement *f = e->FirstChildElement("pFeature"); f;
		     f = f->NextSiblingElement("pFeature")) {
			auto it = mTree->byName.find(std::string(trimmed(f->GetText())));
			if (it == mTree->byName.end())
				return fail(f, "pFeature names no node");
			mTree->nodes[index].children.push_back(it->second);
		}
	}
	return true;
}

// A register node of a camera: where its value is and how it is laid out.
bool cTreeBuilder::readRegister(const XMLElement *e, uint32_t kind, tNode &node)
{
	tRegister &r = node.reg;
	int64_t address = -1, length = 0;
	uint32_t big = 1, sign = 0;
	if (!integerChild(e, "Address", address) || !integerChild(e, "Length", length) ||
	    !codeChild(e, "Endianess", kEndianness, big) || !codeChild(e, "Sign", kSign, sign))
		return false;
	if (!child(e, "Address") || address < 0 || address > int64_t(UINT32_MAX))
		return fail(e, "Address missing or outside the 32-bit space");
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
	if (kind == kStringReg)
		node.maxLength = length;
	if (kind == ZTGTL_NODE_TYPE_REGISTER) {
		node.address = address;
		node.bytes.assign(size_t(length), 0);
	}
	node.hasRegister = true;
	return true;
}

// pValue and the bound pointers of a node of a camera tree, resolved once every node is known.
bool cTreeBuilder::readPointers(const XMLElement *e, size_t index)
{
	const char *value = child(e, "pValue");
	const bool pointing = value || child(e, "pMin") || child(e, "pMax") || child(e, "pInc");
	if (value) {
		tNode &node = mTree->nodes[index];
		node.pValue = trimmed(value);
		if (node.pValue.empty())
			return fail(e, "an empty pValue");
	}
	if (pointing)
		mPointing.emplace_back(index, e);
	return true;
}

// Whether a register can hold a value of the node's kind.
bool holds(const tNode &node, const tNode &reg)
{
	switch (node.type) {
	case ZTGTL_NODE_TYPE_FLOAT:
		return reg.type == ZTGTL_NODE_TYPE_FLOAT || reg.type == ZTGTL_NODE_TYPE_INTEGER;
	case ZTGTL_NODE_TYPE_STRING:
		return reg.type == ZTGTL_NODE_TYPE_STRING;
	case ZTGTL_NODE_TYPE_REGISTER:
		return reg.type == ZTGTL_NODE_TYPE_REGISTER;
	default:
		return reg.type == ZTGTL_NODE_TYPE_INTEGER;
	}
}

// Follows pValue chains to their registers, remembering the nodes passed so that a loop ends;
// a chain that loops, runs too long or names a missing node leaves its node without a register.
// Bound pointers must name constants.
bool cTreeBuilder::resolvePointers()
{
	auto find = [&](const std::string &name) {
		auto it = mTree->byName.find(name);
		return it == mTree->byName.end() ? kNoNode : it->second;
	};
	for (auto &[index, e] : mPointing) {
		tNode &node = mTree->nodes[index];
		if (!node.pValue.empty()) {
			std::vector<bool> seen(mTree->nodes.size());
			size_t at = find(node.pValue);
			for (int depth = 0; at != kNoNode && depth <= kMaxChain; ++depth) {
				const tNode &next = mTree->nodes[at];
				if (seen[at] || at == index)
					break;
				seen[at] = true;
				if (next.hasRegister) {
					if (holds(node, next))
						node.target = at;
					break;
				}
				at = next.pValue.empty() ? kNoNode : find(next.pValue);
			}
			if (node.target != kNoNode && !child(e, "AccessMode") &&
			    node.type != ZTGTL_NODE_TYPE_COMMAND)
				node.access = mTree->nodes[node.target].access;
		}
		const struct {
			const char *tag;
			int64_t *integer;
			double *real;
		} bounds[] = {{"pMin", &node.intMin, &node.floatMin},
		              {"pMax", &node.intMax, &node.floatMax},
		              {"pInc", &node.intInc, &node.floatInc}};
		for (const auto &b : bounds) {
			const char *name = child(e, b.tag);
			if (!name)
				continue;
			const size_t at = find(std::string(trimmed(name)));
			const tNode *c = at == kNoNode ? nullptr : &mTree->nodes[at];
			const bool constant = c && !c->hasRegister && c->pValue.empty() &&
			                      (c->type == ZTGTL_NODE_TYPE_INTEGER ||
			                       (c->type == ZTGTL_NODE_TYPE_FLOAT &&
			                        node.type == ZTGTL_NODE_TYPE_FLOAT));
			if (!constant || (node.type != ZTGTL_NODE_TYPE_INTEGER &&
			                  node.type != ZTGTL_NODE_TYPE_FLOAT))
				return fail(e, std::string(b.tag) + " names no constant");
			if (node.type == ZTGTL_NODE_TYPE_INTEGER)
				*b.integer = c->integer;
			else
				*b.real =
				    c->type == ZTGTL_NODE_TYPE_FLOAT ? c->real : double(c->integer);
		}
		if (node.intMin > node.intMax || node.intInc < 1 || node.floatMin > node.floatMax ||
		    node.floatInc < 0)
			return fail(e, "Min above Max, or Inc below its least");
	}
	return true;
}

bool cTreeBuilder::fail(const XMLElement *e, const std::string &what)
{
	mWhy = "line " + std::to_string(e->GetLineNum()) + ": " + what;
	return false;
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
