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
	std::unique_ptr<tTree> build(const std::string &text, std::string &why);

private:
	bool walk(const XMLElement *parent);
	bool addNode(const XMLElement *e, uint32_t type);
	bool addEntries(const XMLElement *e, size_t enumeration);
	bool readValue(const XMLElement *e, tNode &node);
	bool resolveFeatures();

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
	if (!walk(root) || !resolveFeatures()) {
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
		}
	}
	return true;
}

bool cTreeBuilder::addNode(const XMLElement *e, uint32_t type)
{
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
	    !codeChild(e, "Visibility", kVisibility, node.visibility) || !readValue(e, node))
		return false;

	const size_t index = mTree->nodes.size();
	mTree->byName.emplace(node.name, index);
	mTree->nodes.push_back(std::move(node));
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

std::unique_ptr<tTree> parseTree(const std::string &text, std::string &why)
{
	return cTreeBuilder().build(text, why);
}

} // namespace ztgtl
