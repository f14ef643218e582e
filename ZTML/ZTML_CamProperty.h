// Camera-file properties: a handle on one node of a camera file's XML document, and its read-only view.
#ifndef ZTML_CAMPROPERTY_H
#define ZTML_CAMPROPERTY_H

#include <cstddef>
#include <memory>
#include <string>

#include "ZTML/ZTML_Errors.h"

namespace tinyxml2 {
// Gives light handles on the nodes of a tinyxml2 document: a raw pointer plus the latest error, so
// copies refer to the same node and an edit made through one is seen through the others.
// Navigation yields further properties, and iterators walk a node's children with an optional name
// filter. Const overloads answer with a read-only view that wraps a property and offers no editing
// calls. The document owns the nodes, so it must outlive the properties, views and iterators made
// from it.
class XMLNode;
}

namespace ZTML {

class ConstCamProperty;

// The latest error belongs to the handle, not to the node: two properties on one node can report
// different errors.
class CamProperty : public ErrorHandlerBase {
public:
	// Each kind is a separate bit, so kinds can be joined for is(): XmlElement | XmlText is 2 | 16
	// = 18. Such a sum is a plain unsigned int and does not convert back to XmlNodeType, so
	// insert() and push_back() accept a single kind.
	enum XmlNodeType : unsigned int {
		XmlNode = 1,
		XmlElement = 2,
		XmlComment = 4,
		XmlDeclaration = 8,
		XmlText = 16,
	};

	class PrivateData;
	// Only declared here, because the iterators store CamProperty objects by value and can be
	// defined only once this class is complete. Their header is therefore included at the end of
	// this one.
	class iterator;
	class const_iterator;

	CamProperty();
	CamProperty(const CamProperty& to_copy);
	// Takes over pd_ext; a null record throws InvalidCameraProperty.
	explicit CamProperty(PrivateData* pd_ext);
	~CamProperty() override;
	CamProperty& operator=(const CamProperty& to_copy);

	// An empty property whose latest error is Inherited over err.
	static CamProperty CamError(const Error& err);

	virtual CamProperty root();
	// On a const property the const overloads are chosen, so constness carries over to whatever is
	// reached from it.
	virtual ConstCamProperty root() const;

	// Tests for the same node, not the same content: two elements with equal names and texts are
	// unequal, while two empty properties are equal.
	bool operator==(const CamProperty& other) const;
	bool operator!=(const CamProperty& other) const;
	// Sibling order; properties of different parents throw InvalidChildProperty.
	bool operator<(const CamProperty& other) const;

	bool is(unsigned int type_flags) const;
	const char* name() const;
	void set_name(const char* new_name);
	bool operator==(const char* other_name) const;
	bool operator!=(const char* other_name) const;
	bool operator<(const char* other_name) const;

	// Value text. Returned texts point into the document and never are null.
	Error get(const char*& as) const;
	const char* get() const;
	Error get(std::string& as) const;
	Error set(const char* value);
	Error get(bool& as) const;
	Error get(int& as) const;
	Error get(unsigned int& as) const;
	Error get(float& as) const;
	Error get(double& as) const;
	Error set(bool value, bool boolalpha);
	Error set(int value);
	Error set(unsigned int value, unsigned int base);
	Error set(float value);
	Error set(double value);

	// Attributes of an element.
	size_t attribute_count() const;
	const char* attribute(size_t index) const;
	Error erase_attribute(const char* attribute);
	Error erase_attribute(size_t index);
	Error get(const char* attribute_name, bool& as) const;
	Error get(const char* attribute_name, int& as) const;
	Error get(const char* attribute_name, unsigned int& as) const;
	Error get(const char* attribute_name, float& as) const;
	Error get(const char* attribute_name, double& as) const;
	Error get(const char* attribute_name, const char*& as) const;
	Error get(const char* attribute_name, std::string& as) const;
	Error set(const char* attribute_name, bool value);
	Error set(const char* attribute_name, int value);
	Error set(const char* attribute_name, unsigned int value);
	Error set(const char* attribute_name, float value);
	Error set(const char* attribute_name, double value);
	Error set(const char* attribute_name, const char* value);

	// Navigation. A null child name stands for children of every kind and name.
	CamProperty parent();
	ConstCamProperty parent() const;
	CamProperty child(const char* child_name, size_t offset);
	ConstCamProperty child(const char* child_name, size_t offset) const;
	CamProperty child(size_t index);
	ConstCamProperty child(size_t index) const;
	// A size_t argument matches this overload exactly. A literal 0 converts equally well to a null
	// const char*, which leaves the call ambiguous, so write size_t{0} for the first child.
	CamProperty operator[](size_t index);
	ConstCamProperty operator[](size_t index) const;
	CamProperty operator[](const char* child_name);
	ConstCamProperty operator[](const char* child_name) const;
	size_t count(const char* child_name) const;
	void clear();

	iterator iter(bool name_matching);
	const_iterator iter(bool name_matching) const;
	const_iterator citer(bool name_matching) const;
	iterator begin(const char* child_name = nullptr);
	iterator end(const char* child_name = nullptr);
	const_iterator begin(const char* child_name = nullptr) const;
	const_iterator end(const char* child_name = nullptr) const;
	const_iterator cbegin(const char* child_name = nullptr) const;
	const_iterator cend(const char* child_name = nullptr) const;

	// Editing; `before` is an iterator over this element's children or an end iterator.
	iterator insert(const const_iterator& before, const char* child_name);
	iterator insert(const const_iterator& before, XmlNodeType type);
	Error insert(const const_iterator& before, size_t count, const char* child_name);
	Error insert(const const_iterator& before, size_t count, XmlNodeType type);
	Error insert(const const_iterator& before, const const_iterator& first, const const_iterator& last);
	CamProperty push_back(const char* child_name);
	CamProperty push_back(XmlNodeType type);
	iterator erase(const const_iterator& iter);
	iterator erase(const const_iterator& first, const const_iterator& last);
	Error assign(const const_iterator& first, const const_iterator& last);

private:
	// Lets the iterator code read m_handle and point it at another node in place, without a public
	// setter.
	friend struct PropertyAccess;
	// The node, held in the property itself: properties are made and copied at every step of
	// a walk.
	tinyxml2::XMLNode* m_handle = nullptr;
};

// Holds a property by value and exposes only its reading side. Being a handle as well, it shows
// later changes to the node and is no snapshot.
class ConstCamProperty : public ErrorHandlerBase {
public:
	using const_iterator = CamProperty::const_iterator;

	ConstCamProperty();
	// Deliberately not explicit: functions that return a ConstCamProperty can simply return a
	// CamProperty and have it wrapped.
	ConstCamProperty(const CamProperty& prop);
	ConstCamProperty(const ConstCamProperty& view);
	~ConstCamProperty() override;
	ConstCamProperty& operator=(const CamProperty& prop);
	ConstCamProperty& operator=(const ConstCamProperty& view);

	const char* name() const;
	bool operator==(const ConstCamProperty& other) const;
	bool operator!=(const ConstCamProperty& other) const;
	bool operator<(const ConstCamProperty& other) const;
	bool is(unsigned int type_flags) const;
	const char* get() const;
	size_t attribute_count() const;
	const char* attribute(size_t index) const;
	ConstCamProperty root() const;
	ConstCamProperty parent() const;
	ConstCamProperty child(size_t index) const;
	ConstCamProperty child(const char* child_name, size_t offset) const;
	ConstCamProperty operator[](size_t index) const;
	ConstCamProperty operator[](const char* child_name) const;
	size_t count(const char* child_name) const;
	const_iterator begin(const char* child_name = nullptr) const;
	const_iterator cbegin(const char* child_name = nullptr) const;
	const_iterator end(const char* child_name = nullptr) const;
	const_iterator cend(const char* child_name = nullptr) const;
	const_iterator iter(bool name_matching) const;
	const_iterator citer(bool name_matching) const;

	// The wrapped property.
	const CamProperty& property() const { return cp; }

private:
	// Carries its own error next to the one in this class's base, which is why the constructors
	// and assignments below set both.
	CamProperty cp;
};

// Properties are made, copied and dropped at every step of a walk: these stay inline.
inline CamProperty::CamProperty() = default;
// The base has to be named here: a hand-written copy constructor that leaves it out would
// default-construct it and lose the error of to_copy.
inline CamProperty::CamProperty(const CamProperty& to_copy) : ErrorHandlerBase(to_copy), m_handle(to_copy.m_handle) {}
// Frees no node, as m_handle is a plain pointer that does not own its target.
inline CamProperty::~CamProperty() = default;
// Re-points this handle and leaves both nodes as they were. To change the content of the document,
// use the editing functions instead.
inline CamProperty& CamProperty::operator=(const CamProperty& to_copy)
{
	m_handle = to_copy.m_handle;
	error_clone(to_copy);
	return *this;
}
inline bool CamProperty::operator==(const CamProperty& other) const
{
	return m_handle == other.m_handle;
}
inline bool CamProperty::operator!=(const CamProperty& other) const
{
	return m_handle != other.m_handle;
}

inline ConstCamProperty::ConstCamProperty() = default;
inline ConstCamProperty::ConstCamProperty(const CamProperty& prop) : ErrorHandlerBase(prop), cp(prop) {}
// Both parts are built from view.cp, so the base starts from the wrapped property's error and not
// from the one held by the view itself.
inline ConstCamProperty::ConstCamProperty(const ConstCamProperty& view) : ErrorHandlerBase(view.cp), cp(view.cp) {}
inline ConstCamProperty::~ConstCamProperty() = default;
inline ConstCamProperty& ConstCamProperty::operator=(const CamProperty& prop)
{
	cp = prop;
	error_clone(prop);
	return *this;
}
inline ConstCamProperty& ConstCamProperty::operator=(const ConstCamProperty& view)
{
	// view.cp is a CamProperty, so this calls the overload above, which sets cp and the error
	// together. Passing view itself would call this same function again without end.
	return *this = view.cp;
}

} // namespace ZTML

#include "ZTML/ZTML_CamProperty_Iterators.h"

#endif
