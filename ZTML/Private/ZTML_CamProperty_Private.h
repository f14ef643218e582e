// Private side of camera-file properties: node records, node access and the value conversions.
#ifndef ZTML_CAMPROPERTY_PRIVATE_H
#define ZTML_CAMPROPERTY_PRIVATE_H

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <type_traits>

#include <tinyxml2.h>

#include "ZTML/ZTML_CamProperty.h"

namespace ZTML {

// The document of every camera file. tinyxml2 9 gives the document node no readable value, so
// a value set on it is kept here (it is never written out).
class CamDocument : public tinyxml2::XMLDocument {
public:
	CamDocument() : tinyxml2::XMLDocument(true, tinyxml2::PRESERVE_WHITESPACE) {}
	std::string m_content;
};

class CamProperty::PrivateData {
public:
	explicit PrivateData(tinyxml2::XMLNode* node = nullptr) : m_handle(node) {}
	tinyxml2::XMLNode* m_handle;
};

// Reaches the private records of properties and iterators and their latest errors.
struct PropertyAccess {
	static tinyxml2::XMLNode* node(const CamProperty& p) { return p.m_handle; }
	static void retarget(CamProperty& p, tinyxml2::XMLNode* n) { p.m_handle = n; }
	static CamProperty on(tinyxml2::XMLNode* n)
	{
		CamProperty p;
		p.m_handle = n;
		return p;
	}
	static const Error& fail(const ErrorHandlerBase& h, const Error& e) { return call_set(h, e); }
	static const Error& reset(const ErrorHandlerBase& h) { return Opener::reset(h); }
	static void clone(ErrorHandlerBase& to, const ErrorHandlerBase& from) { call_clone(to, from); }
	static CamProperty::iterator::PrivateData& data(const CamProperty::iterator& it) { return it.pd; }
	static const CamProperty::iterator& iter(const CamProperty::const_iterator& it) { return it.pd.m_iter; }
	static tinyxml2::XMLNode* node(const CamProperty::iterator& it) { return node(it.pd.m_property); }
	static tinyxml2::XMLNode* node(const CamProperty::const_iterator& it) { return node(iter(it)); }

private:
	// set_error and error_clone are protected: reach them through a derived type.
	struct Opener : ErrorHandlerBase {
		static const Error& set(const ErrorHandlerBase& h, const Error& e)
		{
			return (h.*(&Opener::set_error))(e);
		}
		static void clone(ErrorHandlerBase& to, const ErrorHandlerBase& from)
		{
			(to.*(&Opener::error_clone))(from);
		}
		static const Error& reset(const ErrorHandlerBase& h) { return (h.*(&Opener::reset_error))(); }
	};
	static const Error& call_set(const ErrorHandlerBase& h, const Error& e) { return Opener::set(h, e); }
	static void call_clone(ErrorHandlerBase& to, const ErrorHandlerBase& from) { Opener::clone(to, from); }
};

// tinyxml2 frees a node's old text before it allocates the new one: out of memory, the node
// would keep no text at all, which its printer cannot take. It keeps an empty one (a static
// text costs no allocation).
inline void SetNodeValue(tinyxml2::XMLNode* n, const char* value)
{
	try {
		n->SetValue(value);
	} catch (...) {
		n->SetValue("", true);
		throw;
	}
}

// Records on h the error that `raise` makes, out of the caller's line: the hot paths of a walk
// carry none of a raise's texts and records. The raise is written where the failure is, and
// names that place.
template <class tRaise>
[[gnu::cold, gnu::noinline]] const Error& FailCold(const ErrorHandlerBase& h, tRaise raise)
{
	return PropertyAccess::fail(h, raise());
}
#define ZTML_FAIL0(handler, code, function, comment) \
	::ZTML::FailCold(handler, [&] { return ZTML_RAISE0(code, function, comment); })

inline const Error& NoErrorOn(const ErrorHandlerBase& h)
{
	return PropertyAccess::reset(h);
}

inline CamDocument* DocumentOf(tinyxml2::XMLNode* n)
{
	return n ? dynamic_cast<CamDocument*>(n->GetDocument()) : nullptr;
}

inline tinyxml2::XMLNode* AsNode(const CamProperty& p)
{
	tinyxml2::XMLNode* n = PropertyAccess::node(p);
	if (!n)
		ZTML_FAIL0(p, InvalidCameraProperty, "AsNode", "Unable to access the XML node.");
	return n;
}

// The element of p; anything else records the failure on p. With an element the latest error
// is reset first.
inline tinyxml2::XMLElement* AsElement(const CamProperty& p)
{
	tinyxml2::XMLNode* n = PropertyAccess::node(p);
	tinyxml2::XMLElement* e = n ? n->ToElement() : nullptr;
	if (!e) {
		ZTML_FAIL0(p, DataConversionError, "AsElement", "Unable to access the node as an element.");
		return nullptr;
	}
	NoErrorOn(p);
	return e;
}

inline const char* Safe(const char* s)
{
	return s ? s : "";
}

// The value text of a node by its kind.
inline const char* ValueText(tinyxml2::XMLNode* n)
{
	if (tinyxml2::XMLElement* e = n->ToElement()) {
		tinyxml2::XMLNode* first = e->FirstChild();
		return (first && first->ToText()) ? Safe(first->Value()) : "";
	}
	if (tinyxml2::XMLDocument* d = n->ToDocument()) {
		auto* cd = dynamic_cast<CamDocument*>(d);
		return cd ? cd->m_content.c_str() : "";
	}
	return Safe(n->Value());
}

inline Error GetText(const CamProperty& p, const char*& as)
{
	NoErrorOn(p);
	tinyxml2::XMLNode* n = PropertyAccess::node(p);
	if (!n) {
		as = "";
		return ZTML_FAIL0(p, InvalidCameraProperty, "GetText", "The property has no associated node.");
	}
	as = ValueText(n);
	return p.error();
}

inline Error SetText(CamProperty& p, const char* value)
{
	NoErrorOn(p);
	value = Safe(value);
	tinyxml2::XMLNode* n = PropertyAccess::node(p);
	if (!n)
		return PropertyAccess::fail(
			p, ZTML_RAISE0(InvalidCameraProperty, "SetText", "The property has no associated node."));
	if (tinyxml2::XMLElement* e = n->ToElement()) {
		tinyxml2::XMLNode* first = e->FirstChild();
		if (first && first->ToText()) {
			SetNodeValue(first, value);
			return p.error();
		}
		tinyxml2::XMLDocument* doc = e->GetDocument();
		if (!doc)
			return PropertyAccess::fail(
				p, ZTML_RAISE0(InvalidCameraProperty, "SetText", "Failed to retrieve the document node."));
		tinyxml2::XMLText* t = doc->NewText(value);
		if (!t || !e->InsertFirstChild(t)) {
			if (t)
				doc->DeleteNode(t);
			return PropertyAccess::fail(
				p, ZTML_RAISE0(InternalAllocationFailure, "SetText", "Failed to generate a new text element."));
		}
		return p.error();
	}
	if (tinyxml2::XMLDocument* d = n->ToDocument()) {
		if (auto* cd = dynamic_cast<CamDocument*>(d))
			cd->m_content = value;
		return p.error();
	}
	SetNodeValue(n, value);
	return p.error();
}

inline bool IsBlank(char c)
{
	return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

inline bool IsSpace(char c)
{
	return IsBlank(c) || c == '\v' || c == '\f';
}

inline int DigitOf(char c, int base)
{
	int d = -1;
	if (c >= '0' && c <= '9')
		d = c - '0';
	else if (c >= 'a' && c <= 'f')
		d = c - 'a' + 10;
	else if (c >= 'A' && c <= 'F')
		d = c - 'A' + 10;
	return d < base ? d : -1;
}

// Reads an optional sign and the digits of a base; the magnitude saturates. False when no digit.
inline bool ReadInteger(const char* s, bool hex, bool& negative, uint64_t& magnitude, bool& overflow)
{
	while (IsSpace(*s))
		++s;
	negative = false;
	if (*s == '+' || *s == '-')
		negative = *s++ == '-';
	const int base = hex ? 16 : 10;
	if (hex && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
		s += 2;
	magnitude = 0;
	overflow = false;
	bool any = false;
	for (int d; (d = DigitOf(*s, base)) >= 0; ++s) {
		any = true;
		if (magnitude > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base))
			overflow = true;
		else
			magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
	}
	return any;
}

// The decimal floating-point prefix of s (after blanks); empty when it holds no digit.
inline std::string DecimalPrefix(const char* s)
{
	while (IsSpace(*s))
		++s;
	const char* start = s;
	if (*s == '+' || *s == '-')
		++s;
	bool digits = false;
	while (*s >= '0' && *s <= '9')
		++s, digits = true;
	if (*s == '.') {
		++s;
		while (*s >= '0' && *s <= '9')
			++s, digits = true;
	}
	if (!digits)
		return {};
	if (*s == 'e' || *s == 'E') {
		const char* e = s + 1;
		if (*e == '+' || *e == '-')
			++e;
		if (*e >= '0' && *e <= '9') {
			while (*e >= '0' && *e <= '9')
				++e;
			s = e;
		}
	}
	return std::string(start, s);
}

inline Error ConversionFailed(const CamProperty& p)
{
	return PropertyAccess::fail(
		p, ZTML_RAISE0(DataConversionError, "get_value", "Failed to convert the node property text."));
}

// Steps 1 and 2 of every typed read: the value text from its first non-blank character, or null
// with the failure recorded.
inline const char* ValueStart(const CamProperty& p)
{
	const char* text = nullptr;
	if (!GetText(p, text))
		return nullptr;
	while (*text && IsBlank(*text))
		++text;
	if (!*text) {
		PropertyAccess::fail(p, ZTML_RAISE0(DataConversionError, "get_value",
		                                    "The value string has only whitespace characters."));
		return nullptr;
	}
	return text;
}

inline bool HexPrefixed(const char* s)
{
	return s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
}

// Integer reads: hexadecimal when the text starts with 0x; out of range gives the nearest limit.
template <typename T>
inline Error get_integer(const CamProperty& p, T& as)
{
	const char* s = ValueStart(p);
	if (!s)
		return p.error();
	bool neg, over;
	uint64_t mag;
	if (!ReadInteger(s, HexPrefixed(s), neg, mag, over)) {
		as = 0;
		return ConversionFailed(p);
	}
	using Limits = std::numeric_limits<T>;
	if constexpr (std::is_signed_v<T>) {
		const uint64_t limit = neg ? uint64_t(Limits::max()) + 1 : uint64_t(Limits::max());
		if (over || mag > limit) {
			as = neg ? Limits::min() : Limits::max();
			return ConversionFailed(p);
		}
		as = neg ? static_cast<T>(-static_cast<int64_t>(mag)) : static_cast<T>(mag);
	} else {
		if (over || mag > Limits::max()) {
			as = Limits::max();
			return ConversionFailed(p);
		}
		// A minus sign negates modulo 2^32, as formatted input does.
		as = neg ? static_cast<T>(T(0) - static_cast<T>(mag)) : static_cast<T>(mag);
	}
	return NoErrorOn(p);
}

inline Error get_value(const CamProperty& p, int& as)
{
	return get_integer(p, as);
}

inline Error get_value(const CamProperty& p, unsigned int& as)
{
	return get_integer(p, as);
}

template <typename T>
inline Error get_floating(const CamProperty& p, T& as, T (*convert)(const char*, char**), T huge, T largest)
{
	const char* s = ValueStart(p);
	if (!s)
		return p.error();
	const std::string number = DecimalPrefix(s);
	if (number.empty()) {
		as = 0;
		return ConversionFailed(p);
	}
	errno = 0;
	T v = convert(number.c_str(), nullptr);
	if (errno == ERANGE && (v == huge || v == -huge)) {
		as = v < 0 ? -largest : largest;
		return ConversionFailed(p);
	}
	as = v;
	return NoErrorOn(p);
}

inline Error get_value(const CamProperty& p, double& as)
{
	return get_floating<double>(p, as, std::strtod, HUGE_VAL, DBL_MAX);
}

inline Error get_value(const CamProperty& p, float& as)
{
	return get_floating<float>(p, as, std::strtof, HUGE_VALF, FLT_MAX);
}

inline Error get_value(const CamProperty& p, bool& as)
{
	int v = 0;
	if (get_value(p, v)) {
		as = v != 0;
		return p.error();
	}
	// A missing node or a blank text is the answer; anything else may still be a word.
	if (!PropertyAccess::node(p))
		return p.error();
	const char* text = nullptr;
	if (!GetText(p, text))
		return p.error();
	std::string lower(text);
	for (char& c : lower)
		if (c >= 'A' && c <= 'Z')
			c = static_cast<char>(c - 'A' + 'a');
	size_t i = 0;
	while (i < lower.size() && IsSpace(lower[i]))
		++i;
	if (i == lower.size()) {
		return PropertyAccess::fail(p, ZTML_RAISE0(DataConversionError, "get_value",
		                                           "The value string has only whitespace characters."));
	}
	if (lower.compare(i, 4, "true") == 0) {
		as = true;
		return NoErrorOn(p);
	}
	if (lower.compare(i, 5, "false") == 0) {
		as = false;
		return NoErrorOn(p);
	}
	as = false;
	return ConversionFailed(p);
}

// The text that a typed write stores.
inline std::string FormatDouble(double value)
{
	char buf[64];
	int n = std::snprintf(buf, sizeof buf, "%g", value);
	return (n > 0 && n < int(sizeof buf)) ? std::string(buf, size_t(n)) : std::string();
}

inline Error set_value(CamProperty& p, const std::string& text)
{
	if (text.empty())
		return PropertyAccess::fail(
			p, ZTML_RAISE0(DataConversionError, "set_value", "Failed to convert the value to text."));
	return SetText(p, text.c_str());
}

// The attribute of that name, recording AttributeMissing when there is none.
inline const tinyxml2::XMLAttribute* attribute(const CamProperty& p, tinyxml2::XMLElement* e, const char* name)
{
	const tinyxml2::XMLAttribute* a = e->FindAttribute(Safe(name));
	if (!a)
		ZTML_FAIL0(p, AttributeMissing, "attribute", "No attribute exists with the given name.");
	return a;
}

inline const tinyxml2::XMLAttribute* attribute(const CamProperty& p, tinyxml2::XMLElement* e, size_t index)
{
	const tinyxml2::XMLAttribute* a = e->FirstAttribute();
	for (size_t i = 0; a && i < index; ++i)
		a = a->Next();
	if (!a)
		ZTML_FAIL0(p, AttributeMissing, "attribute", "The specified index exceeds the element's attribute count.");
	return a;
}

// Members of the walk over a node's children: child elements of one name, or all children.
// The first (or with `last` the last) member of parent's children.
inline tinyxml2::XMLNode* EdgeMember(tinyxml2::XMLNode* parent, const char* name, bool last)
{
	if (!parent)
		return nullptr;
	if (name)
		return last ? parent->LastChildElement(name) : parent->FirstChildElement(name);
	return last ? parent->LastChild() : parent->FirstChild();
}

// The member after (or with `back` before) n.
inline tinyxml2::XMLNode* StepMember(tinyxml2::XMLNode* n, const char* name, bool back)
{
	if (name)
		return back ? n->PreviousSiblingElement(name) : n->NextSiblingElement(name);
	return back ? n->PreviousSibling() : n->NextSibling();
}

inline tinyxml2::XMLNode* FirstMember(tinyxml2::XMLNode* parent, const char* name) { return EdgeMember(parent, name, false); }
inline tinyxml2::XMLNode* LastMember(tinyxml2::XMLNode* parent, const char* name) { return EdgeMember(parent, name, true); }
inline tinyxml2::XMLNode* NextMember(tinyxml2::XMLNode* n, const char* name) { return StepMember(n, name, false); }
inline tinyxml2::XMLNode* PreviousMember(tinyxml2::XMLNode* n, const char* name) { return StepMember(n, name, true); }

inline CamProperty child(const CamProperty& p, const char* name, size_t offset)
{
	tinyxml2::XMLNode* n = FirstMember(PropertyAccess::node(p), name);
	for (size_t i = 0; n && i < offset; ++i)
		n = NextMember(n, name);
	if (!n) {
		// Every end iterator of a node without such children is made through here: its error
		// records are immutable, so one made once serves them all.
		static const Error missing =
			CamProperty::CamError(ZTML_RAISE0(InvalidChildProperty, "child",
			                                  "The child index specified exceeds the child node count."))
				.error();
		CamProperty none;
		PropertyAccess::fail(none, missing);
		return none;
	}
	return PropertyAccess::on(n);
}

// Links a new or copied node into e before the node `before` (at the end when it is null).
// False when tinyxml2 refuses the link.
inline bool LinkBefore(tinyxml2::XMLElement* e, tinyxml2::XMLNode* before, tinyxml2::XMLNode* n)
{
	if (!before)
		return e->InsertEndChild(n) != nullptr;
	if (tinyxml2::XMLNode* prev = before->PreviousSibling())
		return e->InsertAfterChild(prev, n) != nullptr;
	return e->InsertFirstChild(n) != nullptr;
}

// Inserts one new node (an element named `name`, or a node of `type`) before the node of
// `before`; the iterator on it, or end(null) with the failure recorded on p.
inline CamProperty::iterator insert(CamProperty& p, const CamProperty::const_iterator& before, const char* name,
                                    unsigned int type, bool by_type)
{
	tinyxml2::XMLElement* e = AsElement(p);
	if (!e)
		return p.end(nullptr);
	tinyxml2::XMLDocument* doc = e->GetDocument();
	if (!doc) {
		PropertyAccess::fail(p, ZTML_RAISE0(InvalidCameraProperty, "insert", "Unable to retrieve the XML document node."));
		return p.end(nullptr);
	}
	tinyxml2::XMLNode* at = PropertyAccess::node(before);
	if (at && at->Parent() != e) {
		// Another parent's node cannot mark a place among these children.
		PropertyAccess::fail(p, ZTML_RAISE0(InvalidChildProperty, "insert",
		                                    "The specified node doesn't belong to this node."));
		return p.end(nullptr);
	}
	tinyxml2::XMLNode* n = nullptr;
	if (!by_type) {
		n = doc->NewElement(Safe(name));
	} else {
		switch (type) {
		case CamProperty::XmlNode: n = doc->NewUnknown(""); break;
		case CamProperty::XmlElement: n = doc->NewElement(""); break;
		case CamProperty::XmlComment: n = doc->NewComment(""); break;
		case CamProperty::XmlDeclaration: n = doc->NewDeclaration(""); break;
		case CamProperty::XmlText: n = doc->NewText(""); break;
		default:
			PropertyAccess::fail(p, ZTML_RAISE0(UnknownPropertyType, "insert",
			                                    "Unable to generate a new node because the given type is unknown."));
			return p.end(nullptr);
		}
	}
	if (!n || !LinkBefore(e, at, n)) {
		if (n)
			doc->DeleteNode(n);
		PropertyAccess::fail(
			p, ZTML_RAISE0(InternalAllocationFailure, "insert", "Unable to generate a new node for insertion."));
		return p.end(nullptr);
	}
	CamProperty made = PropertyAccess::on(n);
	return CamProperty::iterator(made, false);
}

} // namespace ZTML

#endif
