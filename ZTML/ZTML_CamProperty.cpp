// Camera-file properties: node kinds, names, value texts, attributes and tree editing.
#include "ZTML/ZTML_CamProperty.h"

#include <cstring>
#include <vector>

#include "ZTML/Private/ZTML_CamProperty_Private.h"

namespace ZTML {

using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

namespace {

XMLNode* NodeOf(const CamProperty& p)
{
	return PropertyAccess::node(p);
}

// Serves both root() overloads. It asks the node for its document instead of climbing the parents,
// so it works from any depth and from the document node itself.
CamProperty RootOf(const CamProperty& p)
{
	XMLNode* n = NodeOf(p);
	if (!n)
		return CamProperty::CamError(PropertyAccess::fail(
			p, ZTML_RAISE0(InvalidCameraProperty, "root", "Failed to retrieve the CamProperty as an XML node.")));
	NoErrorOn(p);
	tinyxml2::XMLDocument* doc = n->GetDocument();
	// FirstChildElement passes over the declaration and comments that may stand before the root
	// element.
	XMLElement* r = doc ? doc->FirstChildElement() : nullptr;
	if (!r)
		return CamProperty::CamError(PropertyAccess::fail(
			p, ZTML_RAISE0(InvalidCameraProperty, "root", "Failed to retrieve the XML document's root element.")));
	return PropertyAccess::on(r);
}

// parent(); a node without parent gives an empty property (and no error) when `quiet`.
CamProperty ParentOf(const CamProperty& p, bool quiet)
{
	XMLNode* n = NodeOf(p);
	if (!n)
		return CamProperty::CamError(PropertyAccess::fail(
			p, ZTML_RAISE0(InvalidCameraProperty, "parent", "Failed to retrieve the CamProperty as an XML node.")));
	NoErrorOn(p);
	// The document node is the usual case without a parent; asking for the parent of the root
	// element gives the document node.
	if (XMLNode* up = n->Parent())
		return PropertyAccess::on(up);
	if (quiet)
		return CamProperty();
	return CamProperty::CamError(PropertyAccess::fail(
		p, ZTML_RAISE0(InvalidCameraProperty, "parent", "Failed to retrieve the XML node's parent.")));
}

// Position among all siblings, from 1; 0 for an empty property.
size_t SiblingPosition(const CamProperty& p)
{
	XMLNode* n = AsNode(p);
	if (!n)
		return 0;
	NoErrorOn(p);
	// The node counts itself, so two previous siblings give 3. The cost grows with the position,
	// as tinyxml2 keeps no index.
	size_t pos = 1;
	for (XMLNode* s = n->PreviousSibling(); s; s = s->PreviousSibling())
		++pos;
	return pos;
}

// Indexed by the `kind` that the typed attribute getters pass to GetAttribute: 0 bool, 1 int, 2
// unsigned, 3 float, 4 double. A new entry or a new order must be matched in those calls.
const char* const kWrongType[] = {
	"Unable to retrieve the specified attribute as a boolean.",
	"Unable to retrieve the specified attribute as an integer.",
	"Unable to retrieve the specified attribute as an unsigned integer.",
	"Unable to retrieve the specified attribute as a float.",
	"Unable to retrieve the specified attribute as a double.",
};

// Shared body of the typed attribute getters. The caller's `query` picks the tinyxml2 conversion
// for T, and its result code is turned into an error recorded on p.
template <typename T, typename Query>
Error GetAttribute(const CamProperty& p, const char* attribute_name, T& as, Query query, int kind)
{
	XMLElement* e = AsElement(p);
	if (!e)
		return p.error();
	const tinyxml2::XMLAttribute* a = e->FindAttribute(Safe(attribute_name));
	// A missing attribute is given tinyxml2's own code, so absence and failed conversion are told
	// apart in the one switch below.
	tinyxml2::XMLError r = a ? query(a, &as) : tinyxml2::XML_NO_ATTRIBUTE;
	switch (r) {
	case tinyxml2::XML_SUCCESS: return NoErrorOn(p);
	case tinyxml2::XML_NO_ATTRIBUTE:
		return ZTML_FAIL0(p, AttributeMissing, "get", "The specified attribute does not exist.");
	case tinyxml2::XML_WRONG_ATTRIBUTE_TYPE:
		return ZTML_FAIL0(p, DataConversionError, "get", kWrongType[kind]);
	default:
		return ZTML_FAIL0(p, Unknown, "get", "Retrieval of the attribute value failed for an unknown reason.");
	}
}

template <typename T>
Error SetAttribute(CamProperty& p, const char* attribute_name, T value)
{
	XMLElement* e = AsElement(p);
	if (!e)
		return p.error();
	// T selects the tinyxml2 overload. An existing attribute of that name is overwritten,
	// otherwise a new one is added.
	e->SetAttribute(Safe(attribute_name), value);
	return p.error();
}

// The nodes of the walk from `first` up to `last` (or the end of the sequence).
std::vector<XMLNode*> RangeNodes(const CamProperty::const_iterator& first, const CamProperty::const_iterator& last)
{
	std::vector<XMLNode*> nodes;
	const CamProperty::iterator& stop = PropertyAccess::iter(last);
	// The second test ends the walk when the siblings run out, so a `last` that cannot be reached
	// from `first` gives the nodes up to the end instead of an endless loop.
	for (CamProperty::iterator it = PropertyAccess::iter(first); it != stop && PropertyAccess::node(it); ++it)
		nodes.push_back(PropertyAccess::node(it));
	return nodes;
}

// Copies `sources` shallowly into e before `at` (at the end when null), keeping their order. The
// copies are all made before anything is linked, so a range among e's own children (or one
// that `clear_first` deletes) is read before it changes.
Error InsertCopies(CamProperty& p, XMLElement* e, XMLNode* at, const std::vector<XMLNode*>& sources, bool clear_first)
{
	// A tinyxml2 node can only be linked within the document that created it. Cloning into e's
	// document is what lets the range come from another file.
	tinyxml2::XMLDocument* doc = e->GetDocument();
	if (!doc)
		return PropertyAccess::fail(
			p, ZTML_RAISE0(InvalidCameraProperty, "insert", "Unable to retrieve the XML document node."));
	std::vector<XMLNode*> copies;
	bool failed = false;
	for (XMLNode* src : sources) {
		// ShallowClone takes an element's name and attributes but not its children. It returns
		// null for a document node, which cannot be a child.
		XMLNode* copy = src->ShallowClone(doc);
		if (!copy) {
			// Copying stops at the first failure, but the copies already made are still inserted
			// below. An error therefore means an incomplete insertion, not an unchanged element.
			failed = true;
			break;
		}
		copies.push_back(copy);
	}
	if (clear_first)
		e->DeleteChildren();
	XMLNode* prev = nullptr;
	for (XMLNode* copy : copies) {
		// Only the first copy is placed relative to `at`; each later one goes after its
		// predecessor. Inserting A and B before X thus gives A, B, X, and the same loop serves
		// appending, where `at` is null.
		if (prev ? !e->InsertAfterChild(prev, copy) : !LinkBefore(e, at, copy)) {
			// A copy that could not be linked has no parent to delete it, so it is handed back to
			// the document.
			doc->DeleteNode(copy);
			failed = true;
			break;
		}
		prev = copy;
	}
	if (failed)
		return PropertyAccess::fail(p, ZTML_RAISE0(InternalAllocationFailure, "insert",
		                                           "Failed to generate a copy of a node in the speciifed range."));
	return p.error();
}

// A node that erase may delete from e; the reason is recorded on p when it is not.
bool ErasableChild(const CamProperty& p, XMLElement* e, XMLNode* n)
{
	if (!n) {
		PropertyAccess::fail(p, ZTML_RAISE0(InvalidCameraProperty, "erase", "The specified node is improperly initialized."));
		return false;
	}
	// DeleteChild requires a direct child of the element it is called on, so grandchildren and
	// nodes of other elements are refused here.
	if (n->Parent() != e) {
		PropertyAccess::fail(p, ZTML_RAISE0(InvalidChildProperty, "erase",
		                                    "The specified node doesn't belong to this node, and cannot be erased from it."));
		return false;
	}
	return true;
}

// Any combination of kinds; an unknown flag is recorded on p.
bool IsOfKinds(const CamProperty& p, XMLNode* n, unsigned int type_flags)
{
	const unsigned int known = CamProperty::XmlNode | CamProperty::XmlElement | CamProperty::XmlComment |
	                           CamProperty::XmlDeclaration | CamProperty::XmlText;
	// One unknown bit makes the whole test false, even when the known bits beside it would match.
	if (type_flags & ~known) {
		ZTML_FAIL0(p, UnknownPropertyType, "is", "An unknown XML node type flag was encountered.");
		return false;
	}
	// The flags are joined by "and". XmlNode with XmlElement is true for an element, XmlElement
	// with XmlText is false for every node, and no flags at all is true even for an empty
	// property.
	bool matches = true;
	if (type_flags & CamProperty::XmlNode)
		matches = matches && n;
	if (type_flags & CamProperty::XmlElement)
		matches = matches && n && n->ToElement();
	if (type_flags & CamProperty::XmlComment)
		matches = matches && n && n->ToComment();
	if (type_flags & CamProperty::XmlDeclaration)
		matches = matches && n && n->ToDeclaration();
	if (type_flags & CamProperty::XmlText)
		matches = matches && n && n->ToText();
	return matches;
}

} // namespace

CamProperty::CamProperty(PrivateData* pd_ext) : ErrorHandlerBase()
{
	// Ownership is taken before the check, and the object is deleted on return: only its node
	// handle is kept.
	std::unique_ptr<PrivateData> taken(pd_ext);
	if (!taken)
		throw ZTML_RAISE0(InvalidCameraProperty, "CamProperty",
		                  "Cannot initialize a CamProperty with a null private data object.");
	m_handle = taken->m_handle;
}

// The result has no node. The given error is nested in an Inherited one, so the property can be
// returned by value and the cause still be read from it.
CamProperty CamProperty::CamError(const Error& err)
{
	CamProperty p;
	p.set_error(ZTML_RAISE(Inherited, "CamError", "CamProperty was initialized with an error.", err));
	return p;
}

CamProperty CamProperty::root()
{
	return RootOf(*this);
}

ConstCamProperty CamProperty::root() const
{
	return RootOf(*this);
}

// Orders two nodes by their place in the document, which is only defined among children of one
// parent; otherwise the error is both recorded on this property and thrown.
bool CamProperty::operator<(const CamProperty& other) const
{
	// In this const method parent() is the quiet form, so a node without a parent yields an empty
	// property and two such nodes pass the check below.
	ConstCamProperty mine = parent();
	ConstCamProperty theirs = other.parent();
	if (NodeOf(mine.property()) != NodeOf(theirs.property()))
		throw Error(set_error(ZTML_RAISE0(InvalidChildProperty, "operator<",
		                                  "The nodes compared are not children of the same node.")));
	size_t a = SiblingPosition(*this);
	size_t b = SiblingPosition(other);
	return a < b;
}

bool CamProperty::is(unsigned int type_flags) const
{
	if (type_flags == XmlElement) // the test of every step of a walk
		return m_handle && m_handle->ToElement();
	return IsOfKinds(*this, m_handle, type_flags);
}

const char* CamProperty::name() const
{
	XMLElement* e = m_handle ? m_handle->ToElement() : nullptr;
	if (!e) {
		ZTML_FAIL0(*this, DataConversionError, "name",
		           "Unable to convert the node to an XMLElement for name retrieval.");
		// An empty text rather than null, because the name comparisons pass this result straight
		// to strcmp.
		return "";
	}
	return Safe(e->Name());
}

void CamProperty::set_name(const char* new_name)
{
	XMLElement* e = m_handle ? m_handle->ToElement() : nullptr;
	if (!e) {
		set_error(ZTML_RAISE0(DataConversionError, "set_name",
		                      "Unable to convert the node to an XMLElement for name retrieval."));
		return;
	}
	// tinyxml2 stores an element's name as its node value, so renaming is setting that value;
	// children and attributes stay.
	SetNodeValue(e, Safe(new_name));
}

bool CamProperty::operator==(const char* other_name) const
{
	// On a node that is no element, name() gives an empty text and records an error, so a mere
	// comparison can change the latest error.
	return std::strcmp(name(), Safe(other_name)) == 0;
}

bool CamProperty::operator!=(const char* other_name) const
{
	return !(*this == other_name);
}

bool CamProperty::operator<(const char* other_name) const
{
	return std::strcmp(name(), Safe(other_name)) < 0;
}

Error CamProperty::get(const char*& as) const
{
	return GetText(*this, as);
}

const char* CamProperty::get() const
{
	// Starts as an empty text, so a read that stores nothing does not return an uninitialised
	// pointer.
	const char* as = "";
	GetText(*this, as);
	return as;
}

Error CamProperty::get(std::string& as) const
{
	const char* text = "";
	Error r = GetText(*this, text);
	// An Error tests true on success. A failed read therefore leaves the caller's string as it
	// was.
	if (r)
		as = text;
	return r;
}

Error CamProperty::set(const char* value)
{
	return SetText(*this, value);
}

Error CamProperty::get(bool& as) const { return get_value(*this, as); }
Error CamProperty::get(int& as) const { return get_value(*this, as); }
Error CamProperty::get(unsigned int& as) const { return get_value(*this, as); }
Error CamProperty::get(float& as) const { return get_value(*this, as); }
Error CamProperty::get(double& as) const { return get_value(*this, as); }

// With boolalpha the text is "true" or "false", without it "1" or "0".
Error CamProperty::set(bool value, bool boolalpha)
{
	return set_value(*this, boolalpha ? (value ? "true" : "false") : (value ? "1" : "0"));
}

Error CamProperty::set(int value)
{
	return set_value(*this, std::to_string(value));
}

Error CamProperty::set(unsigned int value, unsigned int base)
{
	if (base == 10)
		return set_value(*this, std::to_string(value));
	if (base == 16) {
		char buf[16];
		// Zero is written as "0" without a prefix, while 255 becomes "0xff". The longest result,
		// "0xffffffff", needs 11 bytes with its NUL and fits the buffer.
		std::snprintf(buf, sizeof buf, value ? "0x%x" : "%u", value);
		return set_value(*this, buf);
	}
	// Any base but 10 and 16 leaves the stored value unchanged.
	return set_error(
		ZTML_RAISE0(DataConversionError, "set", "Unsigned integer set with an invalid base notation."));
}

Error CamProperty::set(float value)
{
	return set(static_cast<double>(value));
}

Error CamProperty::set(double value)
{
	return set_value(*this, FormatDouble(value));
}

size_t CamProperty::attribute_count() const
{
	XMLElement* e = AsElement(*this);
	size_t n = 0;
	// tinyxml2 links attributes in a list without a count, so they are walked each time. A
	// property that is no element skips the loop and gives 0.
	for (const tinyxml2::XMLAttribute* a = e ? e->FirstAttribute() : nullptr; a; a = a->Next())
		++n;
	return n;
}

const char* CamProperty::attribute(size_t index) const
{
	XMLElement* e = AsElement(*this);
	// The namespace must be spelled out: inside the class, the member attribute() hides the free
	// function. The same holds for child and insert further down.
	const tinyxml2::XMLAttribute* a = e ? ZTML::attribute(*this, e, index) : nullptr;
	return a ? Safe(a->Name()) : "";
}

Error CamProperty::erase_attribute(const char* attribute_name)
{
	// Deleting a name that the element does not have is a no-op in tinyxml2, so it adds no error.
	if (XMLElement* e = AsElement(*this))
		e->DeleteAttribute(Safe(attribute_name));
	return error();
}

Error CamProperty::erase_attribute(size_t index)
{
	XMLElement* e = AsElement(*this);
	if (!e)
		return error();
	if (const tinyxml2::XMLAttribute* a = ZTML::attribute(*this, e, index)) {
		// Name() points into the attribute about to be deleted, so the text is copied first. The
		// detour through the name is needed because tinyxml2's public interface deletes attributes
		// by name.
		const std::string attr_name = Safe(a->Name());
		e->DeleteAttribute(attr_name.c_str());
	}
	return error();
}

Error CamProperty::get(const char* attribute_name, bool& as) const
{
	return GetAttribute(*this, attribute_name, as, [](const tinyxml2::XMLAttribute* a, bool* v) { return a->QueryBoolValue(v); }, 0);
}

Error CamProperty::get(const char* attribute_name, int& as) const
{
	return GetAttribute(*this, attribute_name, as, [](const tinyxml2::XMLAttribute* a, int* v) { return a->QueryIntValue(v); }, 1);
}

Error CamProperty::get(const char* attribute_name, unsigned int& as) const
{
	return GetAttribute(*this, attribute_name, as,
	                    [](const tinyxml2::XMLAttribute* a, unsigned int* v) { return a->QueryUnsignedValue(v); }, 2);
}

Error CamProperty::get(const char* attribute_name, float& as) const
{
	return GetAttribute(*this, attribute_name, as, [](const tinyxml2::XMLAttribute* a, float* v) { return a->QueryFloatValue(v); }, 3);
}

Error CamProperty::get(const char* attribute_name, double& as) const
{
	return GetAttribute(*this, attribute_name, as, [](const tinyxml2::XMLAttribute* a, double* v) { return a->QueryDoubleValue(v); }, 4);
}

// The text handed out belongs to the attribute: it must be copied if it is to outlive a change or
// removal of that attribute or its element. On failure `as` is not written.
Error CamProperty::get(const char* attribute_name, const char*& as) const
{
	XMLElement* e = AsElement(*this);
	if (!e)
		return error();
	const tinyxml2::XMLAttribute* a = ZTML::attribute(*this, e, attribute_name);
	if (!a)
		return error();
	const char* value = a->Value();
	if (!value)
		return ZTML_FAIL0(*this, InvalidAttributeData, "get", "Unable to retrieve the attribute string.");
	as = value;
	return error();
}

Error CamProperty::get(const char* attribute_name, std::string& as) const
{
	const char* text = nullptr;
	Error r = get(attribute_name, text);
	// The test is essential: after a failure `text` is still null, and a std::string must not be
	// assigned from a null pointer.
	if (r)
		as = text;
	return r;
}

// tinyxml2 writes a bool attribute as "true" or "false" by default, unlike the node value, whose
// form the boolalpha argument chooses.
Error CamProperty::set(const char* attribute_name, bool value) { return SetAttribute(*this, attribute_name, value); }
Error CamProperty::set(const char* attribute_name, int value) { return SetAttribute(*this, attribute_name, value); }
Error CamProperty::set(const char* attribute_name, unsigned int value) { return SetAttribute(*this, attribute_name, value); }

// tinyxml2 9 prints doubles with 17 digits; camera files carry them as "%g".
Error CamProperty::set(const char* attribute_name, float value)
{
	// Widening 0.1f gives about 0.10000000149, which "%g" with its six significant digits writes
	// as 0.1 again.
	return SetAttribute(*this, attribute_name, FormatDouble(static_cast<double>(value)).c_str());
}

Error CamProperty::set(const char* attribute_name, double value)
{
	return SetAttribute(*this, attribute_name, FormatDouble(value).c_str());
}

Error CamProperty::set(const char* attribute_name, const char* value)
{
	return SetAttribute(*this, attribute_name, Safe(value));
}

// This form reports a missing parent as an error, while the const form returns an empty property
// for it. Both report an error when the property itself has no node.
CamProperty CamProperty::parent()
{
	return ParentOf(*this, false);
}

ConstCamProperty CamProperty::parent() const
{
	return ParentOf(*this, true);
}

CamProperty CamProperty::child(const char* child_name, size_t offset) { return ZTML::child(*this, child_name, offset); }
ConstCamProperty CamProperty::child(const char* child_name, size_t offset) const { return ZTML::child(*this, child_name, offset); }
// The index forms are name lookups with a null name, so both kinds of access share one search.
CamProperty CamProperty::child(size_t index) { return child(nullptr, index); }
ConstCamProperty CamProperty::child(size_t index) const { return child(nullptr, index); }
CamProperty CamProperty::operator[](size_t index) { return child(nullptr, index); }
ConstCamProperty CamProperty::operator[](size_t index) const { return child(nullptr, index); }
CamProperty CamProperty::operator[](const char* child_name) { return child(child_name, 0); }
ConstCamProperty CamProperty::operator[](const char* child_name) const { return child(child_name, 0); }

size_t CamProperty::count(const char* child_name) const
{
	size_t n = 0;
	// Walks the members on every call, so a loop that tests count() at each step takes quadratic
	// time; iterators avoid that.
	for (XMLNode* c = FirstMember(m_handle, child_name); c; c = NextMember(c, child_name))
		++n;
	return n;
}

void CamProperty::clear()
{
	// The child nodes are destroyed, so properties and iterators that still refer to them must not
	// be used afterwards. Attributes are kept.
	if (XMLElement* e = AsElement(*this))
		e->DeleteChildren();
}

CamProperty::iterator CamProperty::iter(bool name_matching)
{
	return iterator(*this, name_matching);
}

// The const forms only record latest errors on this property, which const operations may do.
CamProperty::const_iterator CamProperty::iter(bool name_matching) const
{
	return const_iterator(const_cast<CamProperty&>(*this), name_matching);
}

CamProperty::const_iterator CamProperty::citer(bool name_matching) const
{
	return iter(name_matching);
}

// What iterator(child, child_name != nullptr) makes on the first member, built in place: the
// child and its parent (this node) without error, and with a name the child's own, which is
// child_name.
CamProperty::iterator CamProperty::begin(const char* child_name)
{
	iterator it;
	if (XMLNode* first = FirstMember(m_handle, child_name)) {
		CamProperty::iterator::PrivateData& pd = PropertyAccess::data(it);
		pd.m_property.m_handle = first;
		pd.m_parent.m_handle = m_handle;
		// Without a name the match name stays unset, which makes the iterator step through all
		// members instead of those with one name.
		if (child_name)
			pd.m_matchName = child_name;
	}
	return it;
}

// Made in place rather than as a first-child iterator moved past its end: a walk tests for
// the end at every step. It carries what that iterator would: this parent, the name and the
// error of a lookup that finds no child.
CamProperty::iterator CamProperty::end(const char* child_name)
{
	iterator e;
	CamProperty::iterator::PrivateData& pd = PropertyAccess::data(e);
	pd.m_parent = *this;
	if (child_name)
		pd.m_matchName = child_name;
	if (!FirstMember(m_handle, child_name)) {
		pd.m_property = ZTML::child(*this, child_name, 0);
		PropertyAccess::clone(e, pd.m_property);
	}
	return e;
}

CamProperty::const_iterator CamProperty::begin(const char* child_name) const
{
	return cbegin(child_name);
}

CamProperty::const_iterator CamProperty::end(const char* child_name) const
{
	return cend(child_name);
}

CamProperty::const_iterator CamProperty::cbegin(const char* child_name) const
{
	// The cast lets the non-const begin() build the iterator for both forms; the conversion to
	// const_iterator then restores the constness.
	return const_iterator(const_cast<CamProperty&>(*this).begin(child_name));
}

CamProperty::const_iterator CamProperty::cend(const char* child_name) const
{
	return cbegin(child_name).end();
}

CamProperty::iterator CamProperty::insert(const const_iterator& before, const char* child_name)
{
	// The last argument says which of the two before it counts: false creates an element named
	// child_name, true a node of the given type.
	return ZTML::insert(*this, before, child_name, 0, false);
}

CamProperty::iterator CamProperty::insert(const const_iterator& before, XmlNodeType type)
{
	return ZTML::insert(*this, before, nullptr, type, true);
}

Error CamProperty::insert(const const_iterator& before, size_t count, const char* child_name)
{
	// A count of 0 succeeds and resets the latest error without looking at the node or at
	// `before`.
	if (count == 0)
		return set_error(Error(Error::NoError));
	// The loop does not stop at a failure, so error() gives the latest error recorded, not a list
	// of them.
	for (size_t i = 0; i < count; ++i)
		ZTML::insert(*this, before, child_name, 0, false);
	return error();
}

Error CamProperty::insert(const const_iterator& before, size_t count, XmlNodeType type)
{
	if (count == 0)
		return set_error(Error(Error::NoError));
	for (size_t i = 0; i < count; ++i)
		ZTML::insert(*this, before, nullptr, type, true);
	return error();
}

Error CamProperty::insert(const const_iterator& before, const const_iterator& first, const const_iterator& last)
{
	XMLElement* e = AsElement(*this);
	if (!e)
		return error();
	XMLNode* at = PropertyAccess::node(before);
	// An end iterator has no node, which means appending. A node of another parent is refused, as
	// there is no place among this element's children for it to mark.
	if (at && at->Parent() != e)
		return set_error(ZTML_RAISE0(InvalidChildProperty, "insert",
		                             "The specified node doesn't belong to this node."));
	return InsertCopies(*this, e, at, RangeNodes(first, last), false);
}

CamProperty CamProperty::push_back(const char* child_name)
{
	// The end iterator carries no node, so the new child goes last.
	iterator it = insert(cend(nullptr), child_name);
	// After a failed insertion there is nothing to dereference, so the caller gets an empty
	// property.
	return PropertyAccess::node(it) ? *it : CamProperty();
}

CamProperty CamProperty::push_back(XmlNodeType type)
{
	iterator it = insert(cend(nullptr), type);
	return PropertyAccess::node(it) ? *it : CamProperty();
}

CamProperty::iterator CamProperty::erase(const const_iterator& iter)
{
	const char* match = iter.match_name();
	XMLElement* e = AsElement(*this);
	if (!e)
		return end(match);
	XMLNode* n = PropertyAccess::node(iter);
	if (!ErasableChild(*this, e, n))
		return end(match);
	CamProperty on = PropertyAccess::on(n);
	// The successor is found before the deletion, as n's sibling links go with it. Among children
	// a, b, a, erasing the first a gives the last a when names are matched, and b when they are
	// not.
	iterator next = iterator(on, match != nullptr) + 1;
	e->DeleteChild(n);
	return next;
}

CamProperty::iterator CamProperty::erase(const const_iterator& first, const const_iterator& last)
{
	const std::string match_text = Safe(first.match_name());
	// Null must stay null and not become an empty text: it means no name matching. The copied text
	// keeps the name valid for end(match) after nodes have been deleted.
	const char* match = first.match_name() ? match_text.c_str() : nullptr;
	XMLElement* e = AsElement(*this);
	if (!e)
		return end(match);
	const iterator& stop = PropertyAccess::iter(last);
	iterator it = PropertyAccess::iter(first);
	// If the siblings run out before `stop` is met, n is null, ErasableChild records the error and
	// end() is returned. The nodes erased up to then stay erased.
	while (it != stop) {
		XMLNode* n = PropertyAccess::node(it);
		if (!ErasableChild(*this, e, n))
			return end(match);
		// The step comes before the deletion, since the iterator needs the node's links to move
		// on.
		++it;
		e->DeleteChild(n);
	}
	// `last` itself is not erased, so its node is still valid and a new iterator can be placed on
	// it.
	if (XMLNode* at = PropertyAccess::node(stop)) {
		CamProperty on = PropertyAccess::on(at);
		return iterator(on, match != nullptr);
	}
	return end(match);
}

Error CamProperty::assign(const const_iterator& first, const const_iterator& last)
{
	XMLElement* e = AsElement(*this);
	if (!e)
		return error();
	// RangeNodes gathers the sources before InsertCopies clears the children. Afterwards,
	// iterators into the old children are dead, which includes first and last if they came from
	// this element.
	return InsertCopies(*this, e, nullptr, RangeNodes(first, last), true);
}

// The read-only view holds no logic: each method passes on to the wrapped cp, so results and
// latest errors arise there.
const char* ConstCamProperty::name() const { return cp.name(); }
bool ConstCamProperty::operator==(const ConstCamProperty& other) const { return cp == other.cp; }
bool ConstCamProperty::operator!=(const ConstCamProperty& other) const { return cp != other.cp; }
bool ConstCamProperty::operator<(const ConstCamProperty& other) const { return cp < other.cp; }
bool ConstCamProperty::is(unsigned int type_flags) const { return cp.is(type_flags); }
const char* ConstCamProperty::get() const { return cp.get(); }
size_t ConstCamProperty::attribute_count() const { return cp.attribute_count(); }
const char* ConstCamProperty::attribute(size_t index) const { return cp.attribute(index); }
ConstCamProperty ConstCamProperty::root() const { return cp.root(); }
ConstCamProperty ConstCamProperty::parent() const { return cp.parent(); }
ConstCamProperty ConstCamProperty::child(size_t index) const { return cp.child(index); }
ConstCamProperty ConstCamProperty::child(const char* child_name, size_t offset) const { return cp.child(child_name, offset); }
ConstCamProperty ConstCamProperty::operator[](size_t index) const { return cp[index]; }
ConstCamProperty ConstCamProperty::operator[](const char* child_name) const { return cp[child_name]; }
size_t ConstCamProperty::count(const char* child_name) const { return cp.count(child_name); }
// begin and cbegin both call cbegin of cp, and end and cend both call its cend, so the two
// spellings give the same walk and can be mixed.
ConstCamProperty::const_iterator ConstCamProperty::begin(const char* child_name) const { return cp.cbegin(child_name); }
ConstCamProperty::const_iterator ConstCamProperty::cbegin(const char* child_name) const { return cp.cbegin(child_name); }
ConstCamProperty::const_iterator ConstCamProperty::end(const char* child_name) const { return cp.cend(child_name); }
ConstCamProperty::const_iterator ConstCamProperty::cend(const char* child_name) const { return cp.cend(child_name); }
ConstCamProperty::const_iterator ConstCamProperty::iter(bool name_matching) const { return cp.citer(name_matching); }
ConstCamProperty::const_iterator ConstCamProperty::citer(bool name_matching) const { return cp.citer(name_matching); }

} // namespace ZTML
