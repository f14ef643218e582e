// Camera-file iterators: stepping by sibling links, distance, order and the const form.
#include "ZTML/ZTML_CamProperty_Iterators.h"

#include "ZTML/Private/ZTML_CamProperty_Private.h"

namespace ZTML {

using tinyxml2::XMLNode;

using iterator = CamProperty::iterator;
using const_iterator = CamProperty::const_iterator;

namespace {

// Walks the children of one XML node along their sibling links. An iterator keeps the current
// child, the parent and a name to match; an empty name means children of every name, and MatchOf
// turns it into the null that the member functions expect. A null current child is the end
// position, and the stored parent makes it possible to step back from there. The const iterator
// wraps a plain one, lets it do the walking and refreshes a read-only view after each move. Failed
// comparisons are recorded on an iterator as well as thrown.
const char* MatchOf(const std::string& match)
{
	return match.empty() ? nullptr : match.c_str();
}

// Position of `n` in the walk over the children of `parent`; the walk's length when n is not met.
std::ptrdiff_t PositionIn(XMLNode* parent, const char* match, XMLNode* n)
{
	std::ptrdiff_t pos = 0;
	// With children a, b, a and the match "a", the two a nodes are at 0 and 1, because b is not
	// counted.
	for (XMLNode* c = FirstMember(parent, match); c; c = NextMember(c, match), ++pos)
		if (c == n)
			return pos;
	// Reached for the end position too, since a null n equals no child in the loop. In the example
	// above it yields 2, so end minus begin is the number of matching children.
	return pos;
}

} // namespace

iterator::iterator(PrivateData* ext_pd) : ErrorHandlerBase()
{
	// Ownership is taken before anything else, so the record is deleted when the constructor
	// leaves. It must come from new, and the caller may not use it afterwards.
	std::unique_ptr<PrivateData> taken(ext_pd);
	if (!taken)
		throw ZTML_RAISE0(InvalidCameraProperty, "iterator",
		                  "An iterator cannot be constructed with a null private data object.");
	pd = std::move(*taken);
	error_clone(pd.m_property);
}

iterator::iterator(CamProperty& parent, const char* match_name) : ErrorHandlerBase()
{
	pd.m_property = parent.child(match_name, 0);
	pd.m_parent = parent;
	// m_matchName is a std::string, which must not be assigned a null pointer, so the name goes
	// through Safe first.
	pd.m_matchName = Safe(match_name);
	error_clone(pd.m_property);
}

// Starts at the given property itself, not at the first child of its parent. Among siblings a, b,
// a, starting at the first a, one step leads to the second a with name matching and to b without
// it.
iterator::iterator(CamProperty& from, bool name_matching) : ErrorHandlerBase()
{
	pd.m_property = from;
	pd.m_parent = pd.m_property.parent();
	if (name_matching)
		pd.m_matchName = from.name();
	error_clone(pd.m_property);
}

iterator iterator::begin() const
{
	// Goes back to the stored parent, so this works from any position, the end included.
	return pd.m_parent.begin(MatchOf(pd.m_matchName));
}

iterator iterator::end() const
{
	iterator e(*this);
	// Only the node is cleared. Parent and match name stay, and += needs both to step back from
	// the end.
	PropertyAccess::retarget(e.pd.m_property, nullptr);
	return e;
}

iterator iterator::operator+(difference_type distance) const
{
	iterator moved(*this);
	moved += distance;
	return moved;
}

iterator iterator::operator-(difference_type distance) const
{
	// Subtraction is addition of the negated distance, so the rules for the ends live in += alone.
	return *this + (-distance);
}

// Steps in place: the property is pointed at the new node, parent and name stay.
iterator& iterator::operator+=(difference_type distance)
{
	const char* match = MatchOf(pd.m_matchName);
	XMLNode* parent = PropertyAccess::node(pd.m_parent);
	XMLNode* c = PropertyAccess::node(pd.m_property);
	if (!c) {
		// Moving forward from the end stays at the end, and without a parent there is no last
		// child to go back to.
		if (distance >= 0 || !parent)
			c = nullptr;
		else {
			c = LastMember(parent, match);
			// Entering the last child already uses up one step. For end - 2 over x, y, z, c
			// becomes z and distance -1, and the loop below then moves to y.
			++distance;
		}
	}
	// If the siblings run out, c becomes null and the remaining distance is dropped. Stepping
	// before the first child thus also gives the end position.
	for (; c && distance > 0; --distance)
		c = NextMember(c, match);
	for (; c && distance < 0; ++distance)
		c = PreviousMember(c, match);
	PropertyAccess::retarget(pd.m_property, c);
	PropertyAccess::reset(pd.m_property);
	reset_error();
	return *this;
}

iterator& iterator::operator-=(difference_type distance)
{
	return *this += -distance;
}

// The step of every walk, as += 1 makes it.
iterator& iterator::operator++()
{
	// At the end there is no node to step from, so the iterator stays where it is.
	if (XMLNode* c = PropertyAccess::node(pd.m_property))
		PropertyAccess::retarget(pd.m_property, NextMember(c, MatchOf(pd.m_matchName)));
	PropertyAccess::reset(pd.m_property);
	reset_error();
	return *this;
}

iterator& iterator::operator--()
{
	return *this -= 1;
}

iterator& iterator::operator++(int)
{
	return ++*this;
}

iterator& iterator::operator--(int)
{
	return *this -= 1;
}

iterator::difference_type iterator::operator-(const iterator& other) const
{
	// Positions are counted over matching children only, so numbers taken under different names
	// could not be subtracted.
	if (pd.m_matchName != other.pd.m_matchName)
		throw Error(set_error(ZTML_RAISE0(IncompatibleIterators, "operator-",
		                                  "The iterators have inconsistent name matching policies.")));
	XMLNode* parent = PropertyAccess::node(pd.m_parent);
	if (parent != PropertyAccess::node(other.pd.m_parent))
		throw Error(set_error(
			ZTML_RAISE0(IncompatibleIterators, "operator-", "The iterators are not of the same XML element.")));
	// Two detached iterators have no children to count, so their distance is zero.
	if (!parent)
		return 0;
	const char* match = MatchOf(pd.m_matchName);
	// Each position is counted from the first child, so the cost grows with the number of
	// siblings. Over x, y, z, the iterator at z minus the one at x is 2 - 0 = 2.
	return PositionIn(parent, match, PropertyAccess::node(pd.m_property)) -
	       PositionIn(parent, match, PropertyAccess::node(other.pd.m_property));
}

bool iterator::operator<(const iterator& other) const
{
	if (PropertyAccess::node(pd.m_parent) != PropertyAccess::node(other.pd.m_parent))
		throw Error(set_error(
			ZTML_RAISE0(IncompatibleIterators, "operator<", "The iterators are not of the same XML element.")));
	// The end sorts after every child. Testing this side first makes end < end false, as a strict
	// order requires.
	if (!PropertyAccess::node(pd.m_property))
		return false;
	if (!PropertyAccess::node(other.pd.m_property))
		return true;
	try {
		return pd.m_property < other.pd.m_property;
	} catch (const Error& inner) {
		// The property's own error is kept as the cause behind the new one, so next() can still
		// reach it.
		throw Error(set_error(ZTML_RAISE(IncompatibleIterators, "operator<",
		                                 "The iterators are not of the same XML element.", inner)));
	}
}

bool iterator::operator>(const iterator& other) const
{
	// The operands are swapped, so if the comparison throws, the error is recorded on other and
	// not on this iterator.
	return other < *this;
}

bool iterator::operator<=(const iterator& other) const
{
	return !(*this > other);
}

bool iterator::operator>=(const iterator& other) const
{
	return !(*this < other);
}

CamProperty iterator::operator[](difference_type offset) const
{
	// The moved iterator is a temporary, so the property has to be returned by value; a reference
	// would outlive its target.
	return *(*this + offset);
}

const char* iterator::match_name() const
{
	return MatchOf(pd.m_matchName);
}

const CamProperty& iterator::parent_property() const
{
	return pd.m_parent;
}

const_iterator::const_iterator() : ErrorHandlerBase() {}

const_iterator::const_iterator(CamProperty& parent, const char* match_name) : const_iterator()
{
	assign_iter(parent.begin(match_name));
}

const_iterator::const_iterator(const ConstCamProperty& parent, const char* match_name) : const_iterator()
{
	// The const begin() returns a const_iterator, while assign_iter needs a plain iterator. The
	// cast selects the non-const overload.
	assign_iter(const_cast<CamProperty&>(parent.property()).begin(match_name));
}

const_iterator::const_iterator(CamProperty& from, bool name_matching) : const_iterator()
{
	assign_iter(iterator(from, name_matching));
}

const_iterator::const_iterator(const ConstCamProperty& from, bool name_matching) : const_iterator()
{
	assign_iter(iterator(const_cast<CamProperty&>(from.property()), name_matching));
}

const_iterator::const_iterator(const const_iterator& to_copy) : const_iterator()
{
	assign_iter(to_copy.pd.m_iter);
}

const_iterator::const_iterator(const iterator& it) : const_iterator()
{
	assign_iter(it);
}

const_iterator::~const_iterator() = default;

const_iterator& const_iterator::operator=(const const_iterator& to_copy)
{
	if (this != &to_copy)
		assign_iter(to_copy.pd.m_iter);
	return *this;
}

// The one place where iterator, view and error are set together; the constructors and the
// assignment go through it. The iterator comes first because the view is made from it.
void const_iterator::assign_iter(const iterator& it)
{
	pd.m_iter = it;
	pd.m_constProp = *pd.m_iter;
	error_clone(pd.m_iter);
}

const_iterator const_iterator::begin() const { return pd.m_iter.begin(); }
const_iterator const_iterator::end() const { return pd.m_iter.end(); }
const_iterator const_iterator::operator+(difference_type distance) const { return pd.m_iter + distance; }
const_iterator const_iterator::operator-(difference_type distance) const { return pd.m_iter - distance; }

const_iterator& const_iterator::operator+=(difference_type distance)
{
	pd.m_iter += distance;
	// Without this refresh, dereferencing would still show the child from before the step. The
	// other stepping operators all end up here.
	pd.m_constProp = *pd.m_iter;
	error_clone(pd.m_iter);
	return *this;
}

const_iterator& const_iterator::operator-=(difference_type distance)
{
	return *this += -distance;
}

const_iterator& const_iterator::operator++() { return *this += 1; }
const_iterator& const_iterator::operator--() { return *this += -1; }
const_iterator& const_iterator::operator++(int) { return *this += 1; }
const_iterator& const_iterator::operator--(int) { return *this += -1; }

const_iterator::difference_type const_iterator::operator-(const const_iterator& other) const
{
	try {
		return pd.m_iter - other.pd.m_iter;
	} catch (const Error&) {
		// The inner iterator recorded the error, so it is copied to the outer one, where callers
		// look. The bare throw then passes on the original exception.
		set_error(pd.m_iter.error());
		throw;
	}
}

bool const_iterator::operator==(const const_iterator& other) const { return pd.m_iter == other.pd.m_iter; }
bool const_iterator::operator!=(const const_iterator& other) const { return pd.m_iter != other.pd.m_iter; }

bool const_iterator::operator<(const const_iterator& other) const
{
	try {
		return pd.m_iter < other.pd.m_iter;
	} catch (const Error&) {
		set_error(pd.m_iter.error());
		throw;
	}
}

bool const_iterator::operator>(const const_iterator& other) const { return other < *this; }
bool const_iterator::operator<=(const const_iterator& other) const { return !(*this > other); }
bool const_iterator::operator>=(const const_iterator& other) const { return !(*this < other); }
// Refers to a member that changes with each step. Copy the view to keep a child beyond the next
// move.
const ConstCamProperty& const_iterator::operator*() const { return pd.m_constProp; }
const ConstCamProperty* const_iterator::operator->() const { return &pd.m_constProp; }
ConstCamProperty const_iterator::operator[](difference_type offset) const { return pd.m_iter[offset]; }
const char* const_iterator::match_name() const { return pd.m_iter.match_name(); }
const iterator& const_iterator::base() const { return pd.m_iter; }

} // namespace ZTML
