// Camera-file property tree: child lookup, counting, iterator arithmetic, insertion and erasure.
#include <gtest/gtest.h>

#include <string>

#include "ZTML/ZTML_CamFile.h"
#include "ztml_test_util.h"

using ZTML::CamFile;
using ZTML::CamProperty;
using ZTML::ConstCamProperty;
using ZTML::Error;
using ztml_test::CommentText;
using ztml_test::Printed;
using Iter = CamProperty::iterator;
using ConstIter = CamProperty::const_iterator;

namespace {

// <p> holds an element a, a text node, an element b and a second a.
class ZtmlTree : public ::testing::Test {
protected:
	// cam has to be declared before p and q: members are initialised in declaration order, and
	// both are looked up in its document.
	CamFile cam{"<r><p><a i=\"1\"/>text<b/><a i=\"2\"/></p><q><x/></q></r>", CamFile::XmlDataBuffer};
	CamProperty p = cam.root()["p"];
	CamProperty q = cam.root()["q"];
	std::string printed() { return Printed(cam); }
};

// Tells the two a elements apart by their i attribute. The start value -1 occurs nowhere in the
// fixture, so a failed read can't pass for one of them.
int AttrI(const CamProperty& prop)
{
	int i = -1;
	prop.get("i", i);
	return i;
}

TEST_F(ZtmlTree, CountsAndChildren)
{
	EXPECT_EQ(p.count("a"), 2u);
	// Null matches nodes of each kind, text included: a, text, b, a.
	EXPECT_EQ(p.count(nullptr), 4u);
	EXPECT_EQ(CamProperty().count(nullptr), 0u);
	// The size_t cast makes the argument a position instead of a name.
	EXPECT_TRUE(p.child(size_t(1)).is(CamProperty::XmlText));
	EXPECT_EQ(AttrI(p.child("a", 1)), 2);
	// Only indexes 0 and 1 exist for a. The failure travels in the returned property, as Inherited
	// around the real cause, and p itself stays without error.
	CamProperty past = p.child("a", 2);
	EXPECT_FALSE(past.is(CamProperty::XmlNode));
	EXPECT_EQ(past.error(), Error::Inherited);
	EXPECT_EQ(past.error().next(), Error::InvalidChildProperty);
	EXPECT_EQ(CommentText(past.error().next()), "The child index specified exceeds the child node count.");
	EXPECT_EQ(p.error(), Error::NoError);
}

TEST_F(ZtmlTree, NamedSequenceArithmetic)
{
	// The sequence for "a" is first a, second a, end; the text and b are stepped over.
	Iter begin = p.begin("a");
	Iter end = p.end("a");
	EXPECT_EQ(AttrI(*(begin + 1)), 2);
	EXPECT_TRUE(begin + 2 == end);
	EXPECT_EQ(AttrI(*(end - 1)), 2);
	EXPECT_EQ(AttrI(*(end - 2)), 1);
	// Stepping back from the first element lands on the end position, so going backwards must also
	// be checked against end.
	EXPECT_TRUE(begin - 1 == end);
	EXPECT_EQ(end - begin, 2);
	EXPECT_EQ(begin - end, -2);
	EXPECT_EQ(AttrI(begin[1]), 2);
	EXPECT_STREQ(begin.match_name(), "a");
	EXPECT_TRUE(begin < end);
	EXPECT_FALSE(end < begin);
	EXPECT_TRUE(begin <= begin);
	EXPECT_TRUE(end >= begin);
}

TEST_F(ZtmlTree, UnnamedSequenceVisitsEveryNode)
{
	std::string kinds;
	// A text node has no element name, so it gets a "t" of its own in the string.
	for (Iter it = p.begin(nullptr); it != p.end(nullptr); ++it)
		kinds += it->is(CamProperty::XmlText) ? "t" : it->name();
	EXPECT_EQ(kinds, "atba");
	EXPECT_EQ(p.begin(nullptr).match_name(), nullptr);
	EXPECT_EQ(p.end(nullptr) - p.begin(nullptr), 4);
	// The const iterators walk the same sequence as views.
	const CamProperty& cp = p;
	int n = 0;
	for (ConstIter it = cp.cbegin(nullptr); it != cp.cend(nullptr); it++)
		++n;
	EXPECT_EQ(n, 4);
}

TEST_F(ZtmlTree, PostfixIncrementReturnsTheSteppedIterator)
{
	Iter it = p.begin("a");
	// Unlike the usual postfix operator, this one returns the iterator itself after the step. An
	// expression that expects the old position would see the second a.
	Iter& same = it++;
	EXPECT_EQ(&same, &it);
	EXPECT_EQ(AttrI(*it), 2);
}

TEST_F(ZtmlTree, EmptySequenceEnds)
{
	CamProperty b = p["b"];
	EXPECT_TRUE(b.begin(nullptr) == b.end(nullptr));
	// b has no children, so both iterators are ends without a node. They compare equal, but their
	// distance can't be taken.
	try {
		(void)(b.end(nullptr) - b.begin(nullptr));
		FAIL() << "no throw";
	} catch (const Error& e) {
		EXPECT_EQ(e, Error::IncompatibleIterators);
		EXPECT_EQ(CommentText(e), "The iterators are not of the same XML element.");
	}
	// With a name on both iterators the same subtraction fails with a different message, about the
	// matching policy.
	try {
		(void)(b.end("z") - b.begin("z"));
		FAIL() << "no throw";
	} catch (const Error& e) {
		EXPECT_EQ(CommentText(e), "The iterators have inconsistent name matching policies.");
	}
}

TEST_F(ZtmlTree, EndIteratorsOfDifferentParents)
{
	// End positions compare equal even across parents. Ordering them needs a common parent, so it
	// throws and also leaves the error on the left iterator.
	Iter pe = p.end(nullptr), qe = q.end(nullptr);
	EXPECT_TRUE(pe == qe);
	EXPECT_THROW((void)(pe < qe), Error);
	EXPECT_EQ(pe.error(), Error::IncompatibleIterators);
}

TEST_F(ZtmlTree, IteratorOnAPropertyKeepsItsParent)
{
	CamProperty b = p["b"];
	// Passing false walks across all siblings, so one step back from b is the text node. Passing
	// true keeps to siblings of the same name, so one step from the first a is the second a.
	Iter it = b.iter(false);
	EXPECT_TRUE(it.parent_property() == p);
	EXPECT_TRUE((it - 1)->is(CamProperty::XmlText));
	Iter named = p["a"].iter(true);
	EXPECT_EQ(AttrI(*(named + 1)), 2);
	EXPECT_EQ((p.end("a") - named), 2);
}

TEST_F(ZtmlTree, InsertNewNodes)
{
	Iter made = p.insert(p.cend(nullptr), CamProperty::XmlComment);
	EXPECT_TRUE(made->is(CamProperty::XmlComment));
	EXPECT_EQ(p.count(nullptr), 5u);
	// Three x elements go before the first node. The children are then x, x, x, a, text, b, a and
	// the comment.
	EXPECT_EQ(p.insert(p.cbegin(nullptr), 3, "x"), Error::NoError);
	// 40 characters cover the lines for r and p and two x lines, 4 + 8 + 13 + 13, plus two blanks
	// of the next line.
	EXPECT_EQ(printed().substr(0, 40), "<r>\n    <p>\n        <x/>\n        <x/>\n  ");
	EXPECT_EQ(p.count("x"), 3u);
	EXPECT_TRUE(p.child(size_t(3)) == "a");

	CamProperty text = p.child(size_t(4));
	// Inserting zero nodes succeeds even into a text node, since nothing has to be created.
	// Inserting one fails, because text takes no children.
	EXPECT_EQ(text.insert(text.cend(nullptr), 0, "y"), Error::NoError);
	EXPECT_EQ(text.insert(text.cend(nullptr), 1, "y"), Error::DataConversionError);

	// 6 names no node type. The call returns the end position, keeps the reason in p.error() and
	// leaves the 8 children alone.
	Iter bad = p.insert(p.cend(nullptr), static_cast<CamProperty::XmlNodeType>(6));
	EXPECT_TRUE(bad == p.end(nullptr));
	EXPECT_EQ(p.error(), Error::UnknownPropertyType);
	EXPECT_EQ(CommentText(p.error()), "Unable to generate a new node because the given type is unknown.");
	EXPECT_EQ(p.count(nullptr), 8u);
}

TEST_F(ZtmlTree, InsertKindsAndPushBack)
{
	CamProperty b = p["b"];
	const unsigned kinds[] = {CamProperty::XmlNode, CamProperty::XmlElement, CamProperty::XmlComment,
	                          CamProperty::XmlDeclaration, CamProperty::XmlText};
	for (unsigned k : kinds) {
		CamProperty made = b.push_back(static_cast<CamProperty::XmlNodeType>(k));
		EXPECT_TRUE(made.is(k)) << k;
		EXPECT_EQ(made.error(), Error::NoError);
	}
	EXPECT_EQ(b.count(nullptr), 5u);
	// The five nodes from the loop hold indexes 0 to 4, so the named element must be at 5.
	CamProperty named = b.push_back("last");
	EXPECT_TRUE(b.child(size_t(5)) == named);
	// Index 4 is the text node made last in the loop, which can't take children. The returned
	// property is empty but reports NoError itself, so a caller has to test its kind to notice the
	// failure.
	CamProperty failed = CamProperty(b.child(size_t(4))).push_back("no");
	EXPECT_FALSE(failed.is(CamProperty::XmlNode));
	EXPECT_EQ(failed.error(), Error::NoError);
}

TEST_F(ZtmlTree, CopiesAreShallow)
{
	CamProperty x = q["x"];
	// Gives x a child that must not turn up in the copy.
	x.push_back("deep");
	CamFile other("<o/>", CamFile::XmlDataBuffer);
	CamProperty o = other.root();
	EXPECT_EQ(o.insert(o.cend(nullptr), q.cbegin(nullptr), q.cend(nullptr)), Error::NoError);
	EXPECT_EQ(Printed(other), "<o>\n    <x/>\n</o>\n");
	// assign replaces the x copied before. Attributes do come along with each copied element,
	// although children don't.
	EXPECT_EQ(o.assign(p.cbegin("a"), p.cend("a")), Error::NoError);
	EXPECT_EQ(Printed(other), "<o>\n    <a i=\"1\"/>\n    <a i=\"2\"/>\n</o>\n");
}

// Copying a sequence before its own end must not walk into the copies it makes.
TEST_F(ZtmlTree, CopyingOwnChildrenTerminates)
{
	EXPECT_EQ(p.insert(p.cend(nullptr), p.cbegin(nullptr), p.cend(nullptr)), Error::NoError);
	// The four originals plus one copy of each.
	EXPECT_EQ(p.count(nullptr), 8u);
	// Two of the four a elements are originals and two are copies. assign removes the very
	// children it reads from, so the copies must exist before the old nodes go.
	EXPECT_EQ(p.assign(p.cbegin("a"), p.cend("a")), Error::NoError);
	EXPECT_EQ(p.count(nullptr), 4u);
	EXPECT_EQ(p.count("a"), 4u);
}

TEST_F(ZtmlTree, CopyingTheDocumentNodeFails)
{
	CamProperty doc = cam;
	CamProperty docIter = doc;
	// Builds a range holding just the document node, which has no parent to get iterators from.
	// tinyxml2 doesn't clone a document, so the insertion reports a failed copy.
	ConstIter first(docIter, false);
	ConstIter last = first + 1;
	Error e = q.insert(q.cend(nullptr), first, last);
	EXPECT_EQ(e, Error::InternalAllocationFailure);
	EXPECT_EQ(CommentText(e), "Failed to generate a copy of a node in the speciifed range.");
}

TEST_F(ZtmlTree, EraseOne)
{
	// The returned iterator keeps the name filter of the one passed in, so it stands on the second
	// a and not on the text between.
	Iter next = p.erase(p.begin("a"));
	EXPECT_EQ(AttrI(*next), 2);
	EXPECT_EQ(p.count(nullptr), 3u);

	Iter atEnd = p.erase(p.end(nullptr));
	EXPECT_TRUE(atEnd == p.end(nullptr));
	EXPECT_EQ(CommentText(p.error()), "The specified node is improperly initialized.");

	// The node's parent is q, so p refuses it and q keeps its child.
	Iter foreign = p.erase(q.begin(nullptr));
	EXPECT_TRUE(foreign == p.end(nullptr));
	EXPECT_EQ(p.error(), Error::InvalidChildProperty);
	EXPECT_EQ(CommentText(p.error()), "The specified node doesn't belong to this node, and cannot be erased from it.");
	EXPECT_EQ(q.count(nullptr), 1u);
}

TEST_F(ZtmlTree, EraseRanges)
{
	Iter second = p.begin(nullptr) + 1;
	// An empty range erases nothing and returns the position it was given.
	Iter same = p.erase(second, second);
	EXPECT_TRUE(same == second);
	EXPECT_EQ(p.error(), Error::NoError);
	EXPECT_EQ(p.count(nullptr), 4u);

	// last before first: everything from first to the end goes, then the walk fails.
	Iter first = p.begin(nullptr) + 2;
	Iter last = p.begin(nullptr);
	Iter r = p.erase(first, last);
	EXPECT_TRUE(r == p.end(nullptr));
	EXPECT_EQ(CommentText(p.error()), "The specified node is improperly initialized.");
	EXPECT_EQ(p.count(nullptr), 2u);

	Iter all = p.erase(p.begin(nullptr), p.end(nullptr));
	EXPECT_TRUE(all == p.end(nullptr));
	// The failure stored by the previous erase is gone after a successful one.
	EXPECT_EQ(p.error(), Error::NoError);
	EXPECT_EQ(p.count(nullptr), 0u);
}

TEST_F(ZtmlTree, ParentsAndClear)
{
	CamProperty doc = cam;
	// A document has no parent. The cause is stored on doc, and the returned property carries it
	// as Inherited.
	CamProperty none = doc.parent();
	EXPECT_EQ(doc.error(), Error::InvalidCameraProperty);
	EXPECT_EQ(CommentText(doc.error()), "Failed to retrieve the XML node's parent.");
	EXPECT_EQ(none.error(), Error::Inherited);
	const CamProperty& cdoc = doc;
	// The const overload also returns an empty result, but leaves NoError on doc in place of the
	// failure stored before.
	ConstCamProperty view = cdoc.parent();
	EXPECT_FALSE(view.is(CamProperty::XmlNode));
	EXPECT_EQ(doc.error(), Error::NoError);
	EXPECT_TRUE(cam.root().parent() == doc);

	// Clearing is refused for the document node but works for an element.
	doc.clear();
	EXPECT_EQ(doc.error(), Error::DataConversionError);
	p.clear();
	EXPECT_EQ(p.error(), Error::NoError);
	EXPECT_EQ(p.count(nullptr), 0u);
}

TEST(ZtmlIterators, NullPrivateRecordThrows)
{
	// The cast picks the constructor that takes the private record, which rejects null by
	// throwing.
	EXPECT_THROW(Iter(static_cast<Iter::PrivateData*>(nullptr)), Error);
}

} // namespace
