// Camera-file iterators: walks over the children of one node, optionally of one name only.
#ifndef ZTML_CAMPROPERTY_ITERATORS_H
#define ZTML_CAMPROPERTY_ITERATORS_H

#include <cstddef>
#include <iterator>
#include <memory>
#include <string>

#include "ZTML/ZTML_CamProperty.h"

namespace ZTML {

class CamProperty::iterator : public ErrorHandlerBase {
public:
	using iterator_category = std::random_access_iterator_tag;
	using value_type = CamProperty;
	using reference = CamProperty&;
	using pointer = CamProperty*;
	using difference_type = std::ptrdiff_t;

	// Held in the iterator itself, so that making, copying and stepping one allocates nothing.
	class PrivateData {
	public:
		CamProperty m_property;
		CamProperty m_parent;
		std::string m_matchName;
	};

	iterator();
	// Takes over ext_pd; a null record throws InvalidCameraProperty.
	explicit iterator(PrivateData* ext_pd);
	iterator(CamProperty& parent, const char* match_name);
	iterator(CamProperty& from, bool name_matching);
	iterator(const iterator& to_copy);
	~iterator() override;
	iterator& operator=(const iterator& to_copy);

	iterator begin() const;
	iterator end() const;
	iterator operator+(difference_type distance) const;
	iterator operator-(difference_type distance) const;
	iterator& operator+=(difference_type distance);
	iterator& operator-=(difference_type distance);
	iterator& operator++();
	iterator& operator--();
	// Both postfix forms return this iterator after the step, as the prefix forms do.
	iterator& operator++(int);
	iterator& operator--(int);
	// Throws IncompatibleIterators for iterators of different sequences.
	difference_type operator-(const iterator& other) const;
	bool operator==(const iterator& other) const;
	bool operator!=(const iterator& other) const;
	bool operator<(const iterator& other) const;
	bool operator>(const iterator& other) const;
	bool operator<=(const iterator& other) const;
	bool operator>=(const iterator& other) const;
	CamProperty& operator*() const;
	CamProperty* operator->() const;
	CamProperty operator[](difference_type offset) const;
	// Null when the iterator walks children of every name.
	const char* match_name() const;

	// The parent whose children are walked (empty for a detached iterator).
	const CamProperty& parent_property() const;

private:
	friend struct PropertyAccess;
	mutable PrivateData pd; // const iterators hand out their property for editing
};

class CamProperty::const_iterator : public ErrorHandlerBase {
public:
	using iterator_category = std::random_access_iterator_tag;
	using value_type = ConstCamProperty;
	using reference = const ConstCamProperty&;
	using pointer = const ConstCamProperty*;
	using difference_type = std::ptrdiff_t;

	class PrivateData {
	public:
		iterator m_iter;
		ConstCamProperty m_constProp;
	};

	const_iterator();
	const_iterator(CamProperty& parent, const char* match_name);
	const_iterator(const ConstCamProperty& parent, const char* match_name);
	const_iterator(CamProperty& from, bool name_matching);
	const_iterator(const ConstCamProperty& from, bool name_matching);
	const_iterator(const const_iterator& to_copy);
	const_iterator(const iterator& it);
	~const_iterator() override;
	const_iterator& operator=(const const_iterator& to_copy);

	const_iterator begin() const;
	const_iterator end() const;
	const_iterator operator+(difference_type distance) const;
	const_iterator operator-(difference_type distance) const;
	const_iterator& operator+=(difference_type distance);
	const_iterator& operator-=(difference_type distance);
	const_iterator& operator++();
	const_iterator& operator--();
	const_iterator& operator++(int);
	const_iterator& operator--(int);
	difference_type operator-(const const_iterator& other) const;
	bool operator==(const const_iterator& other) const;
	bool operator!=(const const_iterator& other) const;
	bool operator<(const const_iterator& other) const;
	bool operator>(const const_iterator& other) const;
	bool operator<=(const const_iterator& other) const;
	bool operator>=(const const_iterator& other) const;
	const ConstCamProperty& operator*() const;
	const ConstCamProperty* operator->() const;
	ConstCamProperty operator[](difference_type offset) const;
	const char* match_name() const;

	// The iterator that does the walking.
	const iterator& base() const;

private:
	friend struct PropertyAccess;
	void assign_iter(const iterator& it);
	mutable PrivateData pd; // const iterators hand out their property for editing
};

// Iterators are made, copied, compared and dropped at every step of a walk: these stay inline.
inline CamProperty::iterator::iterator() = default;
inline CamProperty::iterator::iterator(const iterator& to_copy) : ErrorHandlerBase(), pd(to_copy.pd)
{
	error_clone(pd.m_property);
}
inline CamProperty::iterator::~iterator() = default;
inline CamProperty::iterator& CamProperty::iterator::operator=(const iterator& to_copy)
{
	if (this != &to_copy)
		pd = to_copy.pd;
	error_clone(pd.m_property);
	return *this;
}
inline bool CamProperty::iterator::operator==(const iterator& other) const
{
	return pd.m_property.m_handle == other.pd.m_property.m_handle;
}
inline bool CamProperty::iterator::operator!=(const iterator& other) const
{
	return pd.m_property.m_handle != other.pd.m_property.m_handle;
}
inline CamProperty& CamProperty::iterator::operator*() const
{
	return pd.m_property;
}
inline CamProperty* CamProperty::iterator::operator->() const
{
	return &pd.m_property;
}

} // namespace ZTML

#endif
