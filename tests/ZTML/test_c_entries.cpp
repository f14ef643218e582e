// Camera-file C interface: navigation, values, attributes and iterator entries on live documents.
#include <gtest/gtest.h>

#include <string>

#include "ZTML_C_Interface.h"
#include "ztml_test_util.h"

using ztml_test::LatestCode;
using ztml_test::NameOf;
using ztml_test::Printed;
using ztml_test::ValueText;

namespace {

// Each test starts from a fresh copy of this small document and the handles SetUp makes for it, so
// a test may rewrite or erase nodes without touching the next one. p and q are property handles
// and i, j and k iterator handles; the tests point them at one node after another, while root
// stays on the root element.
class ZtmlC : public ::testing::Test {
protected:
	void SetUp() override
	{
		// ASSERT stops SetUp at the first failure, and GoogleTest then skips the test body but
		// still runs TearDown.
		ASSERT_EQ(ZTMLCamInitData(&cam, "<root><camera><modes><mode name=\"m0\"/></modes><w>640</w></camera>"
		                                 "<c/><list><i>1</i><i>2</i><i>3</i></list>text<e/></root>"),
		          ZTMLErr_NoError);
		ASSERT_EQ(ZTMLCamRootPropInit(cam, &root), ZTMLErr_NoError);
		// The entry takes addresses, so it fills the members p and q in place.
		pZTMLProp props[] = {&p, &q};
		ASSERT_EQ(ZTMLPropInitEx(props, 2), ZTMLErr_NoError);
		pZTMLIter iters[] = {&i, &j, &k};
		ASSERT_EQ(ZTMLIterInitEx(iters, 3), ZTMLErr_NoError);
	}
	void TearDown() override
	{
		// The free entry wants addresses of generic ZTMLH slots, so the typed members are copied
		// into an array first. The members keep their old values, which matters little because the
		// fixture object ends with the test.
		ZTMLH all[] = {k, j, i, q, p, root, cam};
		pZTMLH slots[] = {&all[0], &all[1], &all[2], &all[3], &all[4], &all[5], &all[6]};
		EXPECT_EQ(ZTMLHFreeEx(slots, 7), ZTMLErr_NoError);
	}
	// Null start values matter when SetUp stops early: TearDown then passes null handles, which
	// ZTMLHFreeEx skips without an error.
	ZTMLCam cam = nullptr;
	ZTMLProp root = nullptr, p = nullptr, q = nullptr;
	ZTMLIter i = nullptr, j = nullptr, k = nullptr;
};

// Paths are resolved from root into p. Empty segments and "." stay where they are and ".." goes
// up, so "camera/modes/../w" visits camera, modes, camera and w. A path without any step gives the
// starting element itself.
TEST_F(ZtmlC, DescendantPaths)
{
	struct Row {
		const char* path;
		ZTMLErr result;
		const char* name;
	} rows[] = {
		{"camera/modes", ZTMLErr_NoError, "modes"},
		{"/camera//modes/", ZTMLErr_NoError, "modes"},
		{"camera/./modes/mode", ZTMLErr_NoError, "mode"},
		{"camera/modes/../w", ZTMLErr_NoError, "w"},
		{"", ZTMLErr_NoError, "root"},
		{"/", ZTMLErr_NoError, "root"},
		{"c", ZTMLErr_NoError, "c"},
		{"camera/missing", ZTMLErr_Inherited, ""},
	};
	for (const Row& r : rows) {
		// p is the target of each row, so the last row also shows that a failed lookup replaces
		// the old property: the name reads empty, not the "c" of the row before.
		EXPECT_EQ(ZTMLPropDescendent(root, p, r.path), r.result) << r.path;
		EXPECT_EQ(NameOf(p), r.name) << r.path;
	}
	// The failed step is what the handle holds.
	ZTMLPropDescendent(root, p, "camera/missing/w");
	// Depth 1 looks one link below the Inherited result to the cause, the child that was not
	// found.
	EXPECT_EQ(LatestCode(p, 1), ZTMLErr_InvalidChildProperty);
	// Above the root element is the document, which compares equal to the camera handle. A second
	// ".." has no parent to go to and fails.
	EXPECT_EQ(ZTMLPropDescendent(root, p, ".."), ZTMLErr_NoError);
	EXPECT_EQ(ZTMLHEqual(p, cam), 1);
	EXPECT_EQ(ZTMLPropDescendent(root, p, "../.."), ZTMLErr_Inherited);
	EXPECT_EQ(ZTMLPropDescendent(root, p, nullptr), ZTMLErr_InvalidArgument);

	// Source and target may be the same handle: the walk starts at the node q held before the
	// call, and q ends on w.
	ZTMLPropAssign(q, root);
	EXPECT_EQ(ZTMLPropDescendent(q, q, "camera/w"), ZTMLErr_NoError);
	EXPECT_EQ(ValueText(q), "640");
}

// The setters all write to the w element, and the stored text is read back to pin the exact format
// of each type.
TEST_F(ZtmlC, ValuesThroughTheInterface)
{
	ZTMLPropChild(root, p, "camera", 0);
	ZTMLPropChild(p, q, "w", 0);
	ZTMLInt32 w = 0;
	EXPECT_EQ(ZTMLPropGetInt32(q, &w), ZTMLErr_NoError);
	EXPECT_EQ(w, 640);

	struct Row {
		// Lambdas without captures convert to plain function pointers, so setters with different
		// value types share one table. The expected texts show the rules: hex in lower case with a
		// 0x prefix, a nonzero boolean as "true", and 0.1f as "0.1" without the extra digits of
		// its double value.
		ZTMLErr (*write)(ZTMLProp);
		const char* text;
	} rows[] = {
		{[](ZTMLProp h) { return ZTMLPropSetUInt32Hex(h, 255); }, "0xff"},
		{[](ZTMLProp h) { return ZTMLPropSetUInt32(h, 255); }, "255"},
		{[](ZTMLProp h) { return ZTMLPropSetInt32(h, -4); }, "-4"},
		{[](ZTMLProp h) { return ZTMLPropSetBool(h, 7); }, "true"},
		{[](ZTMLProp h) { return ZTMLPropSetFloat(h, 0.1f); }, "0.1"},
		{[](ZTMLProp h) { return ZTMLPropSetDouble(h, 1e-5); }, "1e-05"},
		{[](ZTMLProp h) { return ZTMLPropSetStr(h, "plain"); }, "plain"},
	};
	for (const Row& r : rows) {
		EXPECT_EQ(r.write(q), ZTMLErr_NoError) << r.text;
		EXPECT_EQ(ValueText(q), r.text);
	}
	ZTMLUInt32 u = 0;
	// The same text reads differently by type: "0x10" is 16 as an unsigned integer, but 0 as a
	// double, still without an error. d starts at 1 so that the 0 is seen to be written.
	ZTMLPropSetStr(q, "0x10");
	EXPECT_EQ(ZTMLPropGetUInt32(q, &u), ZTMLErr_NoError);
	EXPECT_EQ(u, 16u);
	ZTMLDouble d = 1;
	EXPECT_EQ(ZTMLPropGetDouble(q, &d), ZTMLErr_NoError);
	EXPECT_EQ(d, 0.0);
	ZTMLFloat f = 0;
	ZTMLPropSetStr(q, "plain");
	// Text without a number is a conversion error, while a null text or a null output pointer is
	// refused as an argument.
	EXPECT_EQ(ZTMLPropGetFloat(q, &f), ZTMLErr_DataConversionError);
	EXPECT_EQ(ZTMLPropSetStr(q, nullptr), ZTMLErr_InvalidArgument);
	EXPECT_EQ(ZTMLPropGetInt32(q, nullptr), ZTMLErr_InvalidArgument);
}

TEST_F(ZtmlC, TextReadsAndBooleanReads)
{
	ZTMLPropChild(root, p, "c", 0);
	size_t len = 0;
	// A null buffer asks for the size only. It counts the terminator, so the empty element answers
	// 1. Without a length pointer there is nowhere to put the answer.
	EXPECT_EQ(ZTMLPropGetStr(p, nullptr, &len), ZTMLErr_NoError);
	EXPECT_EQ(len, 1u);
	EXPECT_EQ(ZTMLPropGetStr(p, nullptr, nullptr), ZTMLErr_InvalidArgument);

	// 5 is a value no boolean read gives, so the zeros below prove that a failed read still writes
	// 0 to the output, even with a null handle.
	ZTMLBool b = 5;
	EXPECT_EQ(ZTMLPropGetBool(nullptr, &b), ZTMLErr_NullHandle);
	EXPECT_EQ(b, 0);
	EXPECT_EQ(ZTMLPropGetBool(p, nullptr), ZTMLErr_InvalidArgument);
	b = 5;
	// Empty text is neither true nor false. After the write, "True" with a capital letter is
	// accepted.
	EXPECT_EQ(ZTMLPropGetBool(p, &b), ZTMLErr_DataConversionError);
	EXPECT_EQ(b, 0);
	ZTMLPropSetStr(p, "True");
	EXPECT_EQ(ZTMLPropGetBool(p, &b), ZTMLErr_NoError);
	EXPECT_EQ(b, 1);

	// With a null name the index counts children of every kind: camera 0, c 1, list 2 and the text
	// node 3.
	ZTMLPropChild(root, q, nullptr, 3);
	EXPECT_TRUE(ZTMLPropIs(q, ZTMLType_XmlText));
	char name[8] = "x";
	len = sizeof name;
	// The return code and the handle's error differ here: the call succeeds with an empty name,
	// while q records that a text node has no name to give.
	EXPECT_EQ(ZTMLPropName(q, name, &len), ZTMLErr_NoError);
	EXPECT_STREQ(name, "");
	EXPECT_EQ(LatestCode(q), ZTMLErr_DataConversionError);
	EXPECT_EQ(ZTMLPropChild(root, q, nullptr, 99), ZTMLErr_Inherited);
	// A null name counts the text node too, hence 5; a given name counts only the children that
	// bear it.
	EXPECT_EQ(ZTMLPropChildCount(root, nullptr), 5u);
	EXPECT_EQ(ZTMLPropChildCount(root, "c"), 1u);
}

// Six attributes of different types are set on the empty e element, then read, listed and erased.
// Their order matters, because the calls that take an index rely on it.
TEST_F(ZtmlC, Attributes)
{
	ZTMLPropChild(root, p, "e", 0);
	EXPECT_EQ(ZTMLPropSetAttrDouble(p, "d", 0.1), ZTMLErr_NoError);
	EXPECT_EQ(ZTMLPropSetAttrInt32(p, "i", -2), ZTMLErr_NoError);
	// 3000000000 is above the signed 32-bit limit of 2147483647, so a detour through a signed
	// value would show.
	EXPECT_EQ(ZTMLPropSetAttrUInt32(p, "u", 3000000000u), ZTMLErr_NoError);
	EXPECT_EQ(ZTMLPropSetAttrBool(p, "b", 2), ZTMLErr_NoError);
	EXPECT_EQ(ZTMLPropSetAttrFloat(p, "f", 2.5f), ZTMLErr_NoError);
	EXPECT_EQ(ZTMLPropSetAttrStr(p, "s", "abc"), ZTMLErr_NoError);
	// The attributes print in the order they were set, which gives d index 0, i index 1 and s
	// index 5.
	EXPECT_NE(Printed(cam).find("<e d=\"0.1\" i=\"-2\" u=\"3000000000\" b=\"true\" f=\"2.5\" s=\"abc\"/>"),
	          std::string::npos);
	EXPECT_EQ(ZTMLPropAttrCount(p), 6u);

	ZTMLInt32 iv = 0;
	ZTMLUInt32 uv = 0;
	ZTMLDouble dv = 0;
	ZTMLFloat fv = 0;
	ZTMLBool bv = 0;
	EXPECT_EQ(ZTMLPropGetAttrInt32(p, "i", &iv), ZTMLErr_NoError);
	EXPECT_EQ(iv, -2);
	EXPECT_EQ(ZTMLPropGetAttrUInt32(p, "u", &uv), ZTMLErr_NoError);
	EXPECT_EQ(uv, 3000000000u);
	EXPECT_EQ(ZTMLPropGetAttrDouble(p, "d", &dv), ZTMLErr_NoError);
	// Exact comparison is right here, since the text "0.1" converts back to the same double as the
	// literal.
	EXPECT_EQ(dv, 0.1);
	EXPECT_EQ(ZTMLPropGetAttrFloat(p, "f", &fv), ZTMLErr_NoError);
	EXPECT_EQ(ZTMLPropGetAttrBool(p, "b", &bv), ZTMLErr_NoError);
	EXPECT_EQ(bv, 1);
	// An attribute that exists but holds "abc" is a conversion error; one that does not exist has
	// its own code.
	EXPECT_EQ(ZTMLPropGetAttrInt32(p, "s", &iv), ZTMLErr_DataConversionError);
	EXPECT_EQ(ZTMLPropGetAttrInt32(p, "none", &iv), ZTMLErr_AttributeMissing);
	bv = 9;
	EXPECT_EQ(ZTMLPropGetAttrBool(p, nullptr, &bv), ZTMLErr_InvalidArgument);
	EXPECT_EQ(bv, 0);

	char buf[8];
	size_t len = sizeof buf;
	EXPECT_EQ(ZTMLPropGetAttrStr(p, "s", buf, &len), ZTMLErr_NoError);
	EXPECT_STREQ(buf, "abc");
	// len is both input and output, so it is set back to the full buffer size before each call.
	len = sizeof buf;
	EXPECT_EQ(ZTMLPropGetAttrStr(p, "none", buf, &len), ZTMLErr_AttributeMissing);
	len = sizeof buf;
	EXPECT_EQ(ZTMLPropAttrName(p, 1, buf, &len), ZTMLErr_NoError);
	EXPECT_STREQ(buf, "i");
	len = sizeof buf;
	// Index 6 is one past the last attribute. The failed call still writes an empty string,
	// replacing the "i" left from the call before.
	EXPECT_EQ(ZTMLPropAttrName(p, 6, buf, &len), ZTMLErr_AttributeMissing);
	EXPECT_STREQ(buf, "");

	// Erasing i and then index 0, which is d, leaves u, b, f and s. Index 4 is then one past the
	// end.
	EXPECT_EQ(ZTMLPropAttrErase(p, "i"), ZTMLErr_NoError);
	EXPECT_EQ(ZTMLPropAttrEraseAt(p, 0), ZTMLErr_NoError);
	EXPECT_EQ(ZTMLPropAttrCount(p), 4u);
	EXPECT_EQ(ZTMLPropAttrEraseAt(p, 4), ZTMLErr_AttributeMissing);
	EXPECT_EQ(ZTMLPropAttrErase(p, nullptr), ZTMLErr_InvalidArgument);
}

TEST_F(ZtmlC, WalkingChildrenWithIterators)
{
	ZTMLPropChild(root, p, "list", 0);
	// Begin and end are taken with the same name, and the loop runs until the two iterators are
	// equal.
	ASSERT_EQ(ZTMLPropBegin(p, i, "i"), ZTMLErr_NoError);
	ASSERT_EQ(ZTMLPropEnd(p, j, "i"), ZTMLErr_NoError);
	std::string seen;
	for (; !ZTMLIterEqual(i, j); ZTMLIterInc(i)) {
		// This handle belongs to the iterator, so the loop does not free it.
		ZTMLProp at = ZTMLIterPropLcl(i);
		seen += ValueText(at);
	}
	EXPECT_EQ(seen, "123");
	EXPECT_EQ(ZTMLIterIsEnd(i), 1);

	ZTMLPropBegin(p, i, nullptr);
	ZTMLPropEnd(p, j, nullptr);
	ZTMLpDiffT dist = 0;
	EXPECT_EQ(ZTMLIterDist(i, j, &dist), ZTMLErr_NoError);
	EXPECT_EQ(dist, 3);
	// Advance writes the moved position to k and leaves i on the first child, whereas the
	// decrement below moves k itself.
	EXPECT_EQ(ZTMLIterAdvance(i, k, 2), ZTMLErr_NoError);
	ZTMLIterProp(k, q);
	EXPECT_EQ(ValueText(q), "3");
	EXPECT_EQ(ZTMLIterDec(k), ZTMLErr_NoError);
	ZTMLIterProp(k, q);
	EXPECT_EQ(ValueText(q), "2");

	// Iterators of different parents: an error and the distance left alone.
	ZTMLPropBegin(root, k, nullptr);
	// 77 is a marker that shows whether a failed call wrote to dist. The error is recorded on i,
	// the second iterator.
	dist = 77;
	EXPECT_EQ(ZTMLIterDist(k, i, &dist), ZTMLErr_IncompatibleIterators);
	EXPECT_EQ(dist, 77);
	EXPECT_EQ(LatestCode(i), ZTMLErr_IncompatibleIterators);
	// A distance that can be computed succeeds, whatever error the iterator held before.
	EXPECT_EQ(ZTMLIterDist(j, i, &dist), ZTMLErr_NoError);
	// The distance is signed: from the end back to the first of three children is -3.
	EXPECT_EQ(dist, -3);
}

// Entries ending in Lcl return a handle kept inside the source handle, and a later call on that
// source can point the same handle elsewhere. Callers must finish with one result before asking
// for the next.
TEST_F(ZtmlC, LocalHandlesAreReused)
{
	ZTMLPropChild(root, p, "list", 0);
	ZTMLPropBegin(p, i, nullptr);
	// i moves to the second child so that neither begin nor end is where it already stands.
	ZTMLIterInc(i);
	ZTMLIter end = ZTMLIterEndLcl(i);
	ZTMLIter begin = ZTMLIterBeginLcl(i);
	// Both calls return one handle, so end now stands at the first child as well; that is why it
	// is not at the end and reads "1".
	EXPECT_EQ(end, begin);
	EXPECT_EQ(ZTMLIterIsEnd(begin), 0);
	ZTMLProp first = ZTMLIterPropLcl(begin);
	EXPECT_EQ(ValueText(first), "1");

	ZTMLPropChild(root, q, "camera", 0);
	ZTMLProp r1 = ZTMLPropRootLcl(q);
	EXPECT_EQ(NameOf(r1), "root");
	ZTMLProp r2 = ZTMLPropParentLcl(q);
	// Root and parent share one handle of q. The parent of camera is the root element, so r1 still
	// reads "root" after the second call.
	EXPECT_EQ(r1, r2);
	EXPECT_EQ(NameOf(r1), "root");
	// A local handle can be a source too, with a local handle of its own, here for the document
	// above the root element.
	EXPECT_EQ(ZTMLPropParentLcl(r1), ZTMLPropParentLcl(r1));
	EXPECT_EQ(ZTMLHEqual(ZTMLPropParentLcl(r1), cam), 1);
	ZTMLIter own = ZTMLPropIterLcl(q);
	EXPECT_EQ(ZTMLIterIsEnd(own), 0);
	EXPECT_EQ(ZTMLPropRootLcl(nullptr), nullptr);
}

TEST_F(ZtmlC, PushBack)
{
	ZTMLPropChild(root, p, "c", 0);
	// The output handle is optional; null appends the child without returning it.
	EXPECT_EQ(ZTMLPropPushBack(p, "x", nullptr), ZTMLErr_NoError);
	EXPECT_EQ(ZTMLPropPushBack(p, "y", q), ZTMLErr_NoError);
	EXPECT_EQ(NameOf(q), "y");
	EXPECT_EQ(ZTMLPropPushBackTyped(p, ZTMLType_XmlComment, q), ZTMLErr_NoError);
	EXPECT_TRUE(ZTMLPropIs(q, ZTMLType_XmlComment));
	EXPECT_EQ(ZTMLPropChildCount(p, nullptr), 3u);

	// A failed append reports its failure, not success.
	EXPECT_EQ(ZTMLPropPushBackTyped(p, static_cast<ZTMLElementTypes>(6), nullptr), ZTMLErr_UnknownPropertyType);
	ZTMLPropChild(root, q, nullptr, 3);
	// q is on the text node, which cannot have children. The unchanged count below shows that the
	// refused typed append added nothing to c.
	EXPECT_EQ(ZTMLPropPushBack(q, "x", nullptr), ZTMLErr_DataConversionError);
	EXPECT_EQ(ZTMLPropChildCount(p, nullptr), 3u);
}

TEST_F(ZtmlC, InsertThroughIterators)
{
	ZTMLPropChild(root, p, "list", 0);
	ZTMLPropBegin(p, i, nullptr);
	// The new node goes in front of i, and k receives it.
	EXPECT_EQ(ZTMLIterInsert(i, "head", k), ZTMLErr_NoError);
	ZTMLIterProp(k, q);
	EXPECT_EQ(NameOf(q), "head");
	ZTMLPropChild(p, q, nullptr, 0);
	EXPECT_EQ(NameOf(q), "head");
	// i still stands on the old first item, so the comment lands after head: head, comment and
	// three items make five children.
	EXPECT_EQ(ZTMLIterInsertTyped(i, ZTMLType_XmlComment, nullptr), ZTMLErr_NoError);
	EXPECT_EQ(ZTMLPropChildCount(p, nullptr), 5u);

	// At the end of a sequence there is no node, so no parent to insert into.
	ZTMLPropEnd(p, j, nullptr);
	EXPECT_EQ(ZTMLIterInsert(j, "tail", k), ZTMLErr_InvalidCameraProperty);
	EXPECT_EQ(ZTMLPropChildCount(p, nullptr), 5u);
	// A failed insertion is a failure even though the returned end iterator carries no error.
	ZTMLPropIter(root, k);
	// k is on the root element, and a sibling there would be a second root, which XML does not
	// allow.
	EXPECT_EQ(ZTMLIterInsert(k, "beside-root", nullptr), ZTMLErr_DataConversionError);
	EXPECT_EQ(ZTMLIterInsertTyped(i, static_cast<ZTMLElementTypes>(6), nullptr), ZTMLErr_UnknownPropertyType);

	// Shallow copies of the camera element's children go in front of the list's first child.
	ZTMLPropChild(root, q, "camera", 0);
	// j and k bound the source range, modes and w, and i is taken again so that the copies go in
	// front of head.
	ZTMLPropBegin(q, j, nullptr);
	ZTMLPropEnd(q, k, nullptr);
	ZTMLPropBegin(p, i, nullptr);
	EXPECT_EQ(ZTMLIterInsertRange(i, j, k), ZTMLErr_NoError);
	// modes prints without its mode child and w without its 640, in their source order.
	EXPECT_NE(Printed(cam).find("<list>\n        <modes/>\n        <w/>\n        <head/>"),
	          std::string::npos);
}

TEST_F(ZtmlC, EraseThroughIterators)
{
	ZTMLPropChild(root, p, "list", 0);
	ZTMLPropBegin(p, i, nullptr);
	// Erasing moves i on to the next sibling, so it can be used again at once.
	EXPECT_EQ(ZTMLIterErase(i), ZTMLErr_NoError);
	ZTMLIterProp(i, q);
	EXPECT_EQ(ValueText(q), "2");
	ZTMLPropEnd(p, j, nullptr);
	// Erasing the last remaining children is a success although the end of the now empty
	// sequence carries the error of its missing first member.
	EXPECT_EQ(ZTMLIterEraseRange(i, j), ZTMLErr_NoError);
	EXPECT_EQ(ZTMLPropChildCount(p, nullptr), 0u);
	// The end of an empty sequence is reported as an error, yet j is still set to an iterator that
	// the erase below refuses.
	EXPECT_EQ(ZTMLPropEnd(p, j, nullptr), ZTMLErr_Inherited);
	EXPECT_EQ(ZTMLIterErase(j), ZTMLErr_InvalidCameraProperty);
	ZTMLPropChild(root, q, "c", 0);
	ZTMLPropIter(q, k);
	// An iterator made from a property erases that property's own element, here c.
	EXPECT_EQ(ZTMLIterErase(k), ZTMLErr_NoError);
	EXPECT_EQ(ZTMLPropChildCount(root, "c"), 0u);
	// Clearing a list that is already empty is no error.
	EXPECT_EQ(ZTMLPropClear(p), ZTMLErr_NoError);
	EXPECT_EQ(ZTMLPropClear(nullptr), ZTMLErr_NullHandle);
}

// Each row spoils one argument, or several to show the order of checks: PropGetAttrStr with a null
// handle and null outputs reports the handle. The calls run while the table is built, and the loop
// only compares the stored results.
TEST_F(ZtmlC, HandleChecksOfTheEntries)
{
	ZTMLpDiffT dist = 0;
	ZTMLInt32 v = 0;
	struct Row {
		const char* entry;
		ZTMLErr got;
		ZTMLErr expected;
	} rows[] = {
		{"PropRoot", ZTMLPropRoot(root, nullptr), ZTMLErr_NullHandle},
		{"PropParent", ZTMLPropParent(nullptr, p), ZTMLErr_NullHandle},
		{"PropAssign", ZTMLPropAssign(p, nullptr), ZTMLErr_NullHandle},
		{"PropChild", ZTMLPropChild(root, nullptr, nullptr, 0), ZTMLErr_NullHandle},
		{"PropDescendent", ZTMLPropDescendent(nullptr, p, "a"), ZTMLErr_NullHandle},
		{"PropBegin", ZTMLPropBegin(root, nullptr, nullptr), ZTMLErr_NullHandle},
		{"PropIter", ZTMLPropIter(nullptr, i), ZTMLErr_NullHandle},
		{"PropGetAttrInt32", ZTMLPropGetAttrInt32(root, "a", nullptr), ZTMLErr_InvalidArgument},
		{"PropSetAttrStr", ZTMLPropSetAttrStr(root, nullptr, "x"), ZTMLErr_InvalidArgument},
		{"PropGetAttrStr", ZTMLPropGetAttrStr(nullptr, "a", nullptr, nullptr), ZTMLErr_NullHandle},
		{"IterAdvance", ZTMLIterAdvance(i, nullptr, 1), ZTMLErr_NullHandle},
		{"IterDist", ZTMLIterDist(i, j, nullptr), ZTMLErr_InvalidArgument},
		{"IterDist handle", ZTMLIterDist(nullptr, j, &dist), ZTMLErr_NullHandle},
		{"IterInsertRange", ZTMLIterInsertRange(i, j, nullptr), ZTMLErr_NullHandle},
		{"IterEraseRange", ZTMLIterEraseRange(nullptr, j), ZTMLErr_NullHandle},
		{"IterProp", ZTMLIterProp(i, nullptr), ZTMLErr_NullHandle},
		{"PropGetInt32", ZTMLPropGetInt32(nullptr, &v), ZTMLErr_NullHandle},
	};
	for (const Row& r : rows)
		EXPECT_EQ(r.got, r.expected) << r.entry;
	// These entries return a number or a handle, not an error code, so a bad handle shows only as
	// 0 or null.
	EXPECT_EQ(ZTMLPropEqual(root, nullptr), 0);
	EXPECT_EQ(ZTMLPropEqual(root, root), 1);
	EXPECT_EQ(ZTMLIterEqual(nullptr, i), 0);
	EXPECT_EQ(ZTMLPropAttrCount(nullptr), 0u);
	EXPECT_EQ(ZTMLPropIs(nullptr, 0), 0);
	EXPECT_EQ(ZTMLIterBeginLcl(nullptr), nullptr);
}

} // namespace
