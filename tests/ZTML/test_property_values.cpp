// Camera-file properties: kind tests, names, value texts with typed reads and writes, attributes.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>

#include "ZTML/ZTML_CamFile.h"
#include "ztml_test_util.h"

using ZTML::CamFile;
using ZTML::CamProperty;
using ZTML::ConstCamProperty;
using ZTML::Error;
using ztml_test::CommentText;
using ztml_test::Printed;

namespace {

// Two ways a typed read can fail. Blank text leaves the output variable untouched, while text that
// can't be converted still stores a fallback or limit value.
const char* const kWhitespace = "The value string has only whitespace characters.";
const char* const kConvert = "Failed to convert the node property text.";

// A property on <v>text</v>, kept alive with its camera file.
struct Value {
	// The text is pasted in as XML without escaping, so table rows must not contain markup
	// characters.
	explicit Value(const std::string& text) : cam(("<v>" + text + "</v>").c_str(), CamFile::XmlDataBuffer) {}
	CamProperty prop() { return cam.root(); }
	CamFile cam;
};

TEST(ZtmlPropertyKinds, IsTestsEveryKindBit)
{
	CamFile cam("<?xml version=\"1.0\"?><r><!--c-->text<e/></r>", CamFile::XmlDataBuffer);
	CamProperty doc = cam;
	// A null name with an index selects by position among nodes of all kinds.
	CamProperty decl = doc.child(nullptr, 0);
	CamProperty r = cam.root();
	CamProperty comment = r.child(nullptr, 0);
	CamProperty text = r.child(nullptr, 1);
	CamProperty empty;
	// All requested bits must hold at once: r is a node and an element, but not an element and a
	// comment. Zero asks for nothing, so even an empty property passes.
	struct Row {
		CamProperty* p;
		unsigned flags;
		bool expected;
	} rows[] = {
		{&empty, 0, true},
		{&empty, CamProperty::XmlNode, false},
		{&doc, CamProperty::XmlNode, true},
		{&doc, CamProperty::XmlElement, false},
		{&r, CamProperty::XmlNode | CamProperty::XmlElement, true},
		{&r, CamProperty::XmlElement | CamProperty::XmlComment, false},
		{&comment, CamProperty::XmlComment, true},
		{&decl, CamProperty::XmlDeclaration, true},
		{&text, CamProperty::XmlText, true},
		{&text, CamProperty::XmlElement, false},
	};
	for (const Row& row : rows)
		EXPECT_EQ(row.p->is(row.flags), row.expected) << row.flags;
	EXPECT_EQ(empty.error(), Error::NoError);
	// 32 is no known kind bit. The answer is false, and the property keeps an error to tell this
	// from an ordinary mismatch.
	EXPECT_FALSE(r.is(32));
	EXPECT_EQ(r.error(), Error::UnknownPropertyType);
}

TEST(ZtmlPropertyValues, ElementWhoseFirstChildIsACommentHasNoText)
{
	CamFile cam("<v><!--note-->5</v>", CamFile::XmlDataBuffer);
	CamProperty v = cam.root();
	// An element's value comes from its first child, and only if that is text. Here the comment
	// stands first, so the 5 isn't seen.
	EXPECT_STREQ(v.get(), "");
	int n = 7;
	// An empty value is reported like a blank one, and n keeps its 7.
	EXPECT_EQ(CommentText(v.get(n)), kWhitespace);
	EXPECT_EQ(n, 7);
	// The new text goes in front of the comment, not into the old text node.
	EXPECT_EQ(v.set("9"), Error::NoError);
	EXPECT_EQ(Printed(cam), "<v>9<!--note-->5</v>\n");
}

TEST(ZtmlPropertyValues, ValueTextByNodeKind)
{
	CamFile cam("<?xml version=\"1.0\"?><r><![CDATA[raw]]><!--c--></r>", CamFile::XmlDataBuffer);
	CamProperty r = cam.root();
	// A CDATA section counts as text and is read without its markers.
	EXPECT_STREQ(r.get(), "raw");
	EXPECT_STREQ(r.child(nullptr, 1).get(), "c");
	CamProperty doc = cam;
	EXPECT_STREQ(doc.child(nullptr, 0).get(), "xml version=\"1.0\"");
	EXPECT_STREQ(doc.get(), "");
	// A value on the document node is kept but never written.
	EXPECT_EQ(doc.set("doc text"), Error::NoError);
	EXPECT_STREQ(doc.get(), "doc text");
	EXPECT_EQ(Printed(cam), "<?xml version=\"1.0\"?>\n<r><![CDATA[raw]]><!--c--></r>\n");
	CamProperty empty;
	// Starts as "x" to show that a failed text read sets the pointer to an empty string instead of
	// leaving it alone.
	const char* out = "x";
	Error e = empty.get(out);
	EXPECT_EQ(e, Error::InvalidCameraProperty);
	EXPECT_EQ(CommentText(e), "The property has no associated node.");
	EXPECT_STREQ(out, "");
	EXPECT_EQ(empty.set("x"), Error::InvalidCameraProperty);
}

TEST(ZtmlPropertyValues, IntReads)
{
	// value is what must be in the variable afterwards, on failure too. "0x80000000" is
	// 2147483648, one above the largest int, so the read fails and stores 2147483647. Hex is
	// recognised without a sign only: "-0x10" is read as decimal, stops at the x and gives 0.
	struct Row {
		const char* text;
		int value;
		const char* failure;
	} rows[] = {
		{"42", 42, nullptr},
		{"  -17", -17, nullptr},
		{"12abc", 12, nullptr},
		{"-0x10", 0, nullptr},
		{"0x7FFFFFFF", 2147483647, nullptr},
		{"0x80000000", 2147483647, kConvert},
		{"-2147483648", INT_MIN, nullptr},
		{"-2147483649", INT_MIN, kConvert},
		{"0x", 0, kConvert},
		{"abc", 0, kConvert},
		{" \t ", 99, kWhitespace},
	};
	for (const Row& r : rows) {
		Value v(r.text);
		// 99 appears as the expected value only for the blank row, which proves that this one
		// failure doesn't write.
		int out = 99;
		Error e = v.prop().get(out);
		EXPECT_EQ(out, r.value) << r.text;
		if (r.failure) {
			EXPECT_EQ(e, Error::DataConversionError) << r.text;
			EXPECT_EQ(CommentText(e), r.failure) << r.text;
		} else {
			EXPECT_EQ(e, Error::NoError) << r.text;
		}
	}
}

TEST(ZtmlPropertyValues, UnsignedReads)
{
	// "-1" is accepted and wraps to the largest unsigned value. 4294967296 is one too large, so it
	// fails but stores that same limit.
	struct Row {
		const char* text;
		unsigned value;
		bool ok;
	} rows[] = {
		{"0x80000000", 2147483648u, true},
		{"-1", 4294967295u, true},
		{"4294967295", 4294967295u, true},
		{"4294967296", 4294967295u, false},
		{"0xff", 255u, true},
		{"x", 0u, false},
	};
	for (const Row& r : rows) {
		Value v(r.text);
		unsigned out = 7;
		Error e = v.prop().get(out);
		EXPECT_EQ(out, r.value) << r.text;
		EXPECT_EQ(e == Error::NoError, r.ok) << r.text;
	}
}

TEST(ZtmlPropertyValues, FloatingReads)
{
	// Trailing characters are ignored, as in " -2.5e-1xyz". Hex isn't understood here: "0x10"
	// stops at the x and reads as 0. Values out of range fail and store the largest double with
	// their sign, and "e5" fails for want of a digit before the exponent.
	struct Row {
		const char* text;
		double value;
		bool ok;
	} rows[] = {
		{"1e3", 1000.0, true},
		{"0x10", 0.0, true},
		{" -2.5e-1xyz", -0.25, true},
		{".5", 0.5, true},
		{"1e999", DBL_MAX, false},
		{"-1e999", -DBL_MAX, false},
		{"e5", 0.0, false},
	};
	for (const Row& r : rows) {
		Value v(r.text);
		double out = 7;
		Error e = v.prop().get(out);
		EXPECT_EQ(out, r.value) << r.text;
		EXPECT_EQ(e == Error::NoError, r.ok) << r.text;
	}
	// 1e39 fits a double but exceeds the largest float, about 3.4e38, so the range check has to be
	// made for the target type.
	Value f("1e39");
	float out = 0;
	EXPECT_EQ(f.prop().get(out), Error::DataConversionError);
	EXPECT_EQ(out, FLT_MAX);
}

TEST(ZtmlPropertyValues, BoolReads)
{
	// A number is true unless zero. Words are matched without regard to case and by their start,
	// so "  falsehood" reads as false. 99999999999 is too large for an int and fails, storing
	// false.
	struct Row {
		const char* text;
		bool value;
		bool ok;
	} rows[] = {
		{"2", true, true},     {"0x0", false, true},      {"1.5", true, true},
		{"TRUE", true, true},  {"True", true, true},      {"  falsehood", false, true},
		{"yes", false, false}, {"99999999999", false, false},
	};
	for (const Row& r : rows) {
		Value v(r.text);
		// Starts as the opposite of the expected value, so a read that doesn't write is noticed,
		// also in the failing rows.
		bool out = !r.value;
		Error e = v.prop().get(out);
		EXPECT_EQ(out, r.value) << r.text;
		EXPECT_EQ(e == Error::NoError, r.ok) << r.text;
		if (!r.ok) {
			EXPECT_EQ(CommentText(e), kConvert) << r.text;
		}
	}
	// Blank text again fails without writing, whereas "yes" above stores false.
	Value blank("   ");
	bool untouched = true;
	EXPECT_EQ(CommentText(blank.prop().get(untouched)), kWhitespace);
	EXPECT_TRUE(untouched);
	CamProperty empty;
	EXPECT_EQ(empty.get(untouched), Error::InvalidCameraProperty);
}

TEST(ZtmlPropertyValues, TypedWrites)
{
	// Lambdas without captures convert to plain function pointers, so each row can call a
	// different overload of set.
	struct Row {
		const char* what;
		Error (*write)(CamProperty&);
		const char* text;
	} rows[] = {
		{"hex 0", [](CamProperty& p) { return p.set(0u, 16u); }, "0"},
		{"hex 255", [](CamProperty& p) { return p.set(255u, 16u); }, "0xff"},
		{"dec", [](CamProperty& p) { return p.set(4294967295u, 10u); }, "4294967295"},
		{"int", [](CamProperty& p) { return p.set(-5); }, "-5"},
		{"float 0.1", [](CamProperty& p) { return p.set(0.1f); }, "0.1"},
		{"double 100", [](CamProperty& p) { return p.set(100.0); }, "100"},
		{"double 123456789", [](CamProperty& p) { return p.set(123456789.0); }, "1.23457e+08"},
		{"double 1234567", [](CamProperty& p) { return p.set(1234567.0); }, "1.23457e+06"},
		{"double 0.00001", [](CamProperty& p) { return p.set(0.00001); }, "1e-05"},
		{"bool digit", [](CamProperty& p) { return p.set(true, false); }, "1"},
		{"bool word", [](CamProperty& p) { return p.set(false, true); }, "false"},
	};
	// Hex output has a 0x prefix except for zero. Floating values keep six significant digits, so
	// 123456789 becomes 1.23457e+08 and can't be read back exactly.
	for (const Row& r : rows) {
		Value v("old");
		CamProperty p = v.prop();
		EXPECT_EQ(r.write(p), Error::NoError) << r.what;
		EXPECT_STREQ(p.get(), r.text) << r.what;
	}
	Value v("old");
	CamProperty p = v.prop();
	// Only the bases 10 and 16 are used successfully above. Base 8 is refused before anything is
	// written, so the old text remains.
	Error e = p.set(8u, 8u);
	EXPECT_EQ(e, Error::DataConversionError);
	EXPECT_EQ(CommentText(e), "Unsigned integer set with an invalid base notation.");
	EXPECT_NE(std::string(e.comment()).find("(ZTML_CamProperty.cpp, set, "), std::string::npos);
	EXPECT_STREQ(p.get(), "old");
}

TEST(ZtmlPropertyNames, NamesAndNameComparisons)
{
	CamFile cam("<r>text<abc/></r>", CamFile::XmlDataBuffer);
	CamProperty text = cam.root().child(nullptr, 0);
	// Asking a text node for its name gives an empty string, not null, and records the reason on
	// the property. The comparison with "" below therefore holds.
	EXPECT_STREQ(text.name(), "");
	EXPECT_EQ(text.error(), Error::DataConversionError);
	EXPECT_EQ(CommentText(text.error()), "Unable to convert the node to an XMLElement for name retrieval.");
	EXPECT_TRUE(text == "");
	CamProperty abc = cam.root()["abc"];
	EXPECT_TRUE(abc == "abc");
	EXPECT_TRUE(abc < "abd");
	// Names are ordered character by character, and a name that is the start of a longer one sorts
	// first.
	EXPECT_TRUE(abc < "abcd");
	EXPECT_FALSE(abc < "ab");
	abc.set_name("renamed");
	EXPECT_STREQ(abc.name(), "renamed");
}

TEST(ZtmlPropertyHandles, EqualityRootAndOrder)
{
	EXPECT_TRUE(CamProperty() == CamProperty());
	CamProperty empty;
	// The empty property has no node to start from. The result holds Inherited on the outside,
	// with the cause one link further in.
	CamProperty r = empty.root();
	EXPECT_FALSE(r.is(CamProperty::XmlNode));
	EXPECT_EQ(r.error(), Error::Inherited);
	EXPECT_EQ(r.error().next(), Error::InvalidCameraProperty);
	EXPECT_EQ(CommentText(r.error().next()), "Failed to retrieve the CamProperty as an XML node.");

	CamFile cam("<r><a/><b/><c><d/></c></r>", CamFile::XmlDataBuffer);
	CamProperty root = cam.root();
	CamProperty a = root["a"], c = root["c"], d = c["d"];
	// d lies two levels down, yet root() climbs to the document's root element and not just to the
	// parent.
	EXPECT_TRUE(d.root() == root);
	// Order between properties is their position among siblings, so a comes before c.
	EXPECT_TRUE(a < c);
	EXPECT_FALSE(c < a);
	// d is a child of c and has no position next to a. The comparison throws and also stores the
	// error on its left operand.
	EXPECT_THROW(a < d, Error);
	EXPECT_EQ(a.error(), Error::InvalidChildProperty);
	EXPECT_EQ(CommentText(a.error()), "The nodes compared are not children of the same node.");

	CamFile none(nullptr, CamFile::XmlDataBuffer);
	// Here a document node exists but has no root element, which gets its own message, unlike the
	// property without a node above.
	CamProperty docNoRoot = none;
	CamProperty missing = docNoRoot.root();
	EXPECT_EQ(CommentText(missing.error().next()), "Failed to retrieve the XML document's root element.");
}

TEST(ZtmlPropertyHandles, NullPrivateRecordThrows)
{
	// As with iterators, a null private record is refused in the constructor.
	EXPECT_THROW(CamProperty(static_cast<CamProperty::PrivateData*>(nullptr)), Error);
}

TEST(ZtmlPropertyHandles, ViewsForwardReads)
{
	CamFile cam("<r k=\"1\"><a>x</a></r>", CamFile::XmlDataBuffer);
	// The view is made from a temporary property and still reads the node afterwards; cam must
	// outlive it, since it owns the document.
	ConstCamProperty view = cam.root();
	EXPECT_STREQ(view.name(), "r");
	EXPECT_EQ(view.attribute_count(), 1u);
	EXPECT_STREQ(view["a"].get(), "x");
	EXPECT_EQ(view.count(nullptr), 1u);
	EXPECT_TRUE(view["a"].parent() == view);
}

class ZtmlAttributes : public ::testing::Test {
protected:
	// The order of the attributes matters, as the tests address them by index. The value of n is
	// no number and no boolean word, so it makes each typed read fail.
	CamFile cam{"<e i=\"-3\" u=\"7\" d=\"2.5\" b=\"true\" s=\"word\" n=\"abc\"/>", CamFile::XmlDataBuffer};
	CamProperty e = cam.root();
};

TEST_F(ZtmlAttributes, CountNamesAndIndexes)
{
	EXPECT_EQ(e.attribute_count(), 6u);
	EXPECT_STREQ(e.attribute(size_t(0)), "i");
	EXPECT_STREQ(e.attribute(size_t(5)), "n");
	// An index past the end gives an empty string instead of null, with the reason stored on e.
	EXPECT_STREQ(e.attribute(size_t(6)), "");
	EXPECT_EQ(e.error(), Error::AttributeMissing);
	EXPECT_EQ(CommentText(e.error()), "The specified index exceeds the element's attribute count.");
	// Erasing a name that doesn't exist counts as success, but an index that doesn't exist is an
	// error.
	EXPECT_EQ(e.erase_attribute("missing"), Error::NoError);
	// Removes u, after which the later attributes move down by one and d is found at index 1.
	EXPECT_EQ(e.erase_attribute(size_t(1)), Error::NoError);
	EXPECT_STREQ(e.attribute(size_t(1)), "d");
	EXPECT_EQ(e.erase_attribute(size_t(9)), Error::AttributeMissing);
}

TEST_F(ZtmlAttributes, TypedReads)
{
	int i = 0;
	unsigned u = 0;
	double d = 0;
	float f = 0;
	bool b = false;
	EXPECT_EQ(e.get("i", i), Error::NoError);
	EXPECT_EQ(i, -3);
	EXPECT_EQ(e.get("u", u), Error::NoError);
	EXPECT_EQ(u, 7u);
	EXPECT_EQ(e.get("d", d), Error::NoError);
	EXPECT_EQ(d, 2.5);
	EXPECT_EQ(e.get("d", f), Error::NoError);
	EXPECT_EQ(e.get("b", b), Error::NoError);
	EXPECT_TRUE(b);

	// The reads run while the table is being filled, so each row holds the returned error itself.
	// Later reads can't overwrite it.
	struct Row {
		Error result;
		const char* comment;
	} rows[] = {
		{e.get("n", b), "Unable to retrieve the specified attribute as a boolean."},
		{e.get("n", i), "Unable to retrieve the specified attribute as an integer."},
		{e.get("n", u), "Unable to retrieve the specified attribute as an unsigned integer."},
		{e.get("n", f), "Unable to retrieve the specified attribute as a float."},
		{e.get("n", d), "Unable to retrieve the specified attribute as a double."},
		{e.get("zz", i), "The specified attribute does not exist."},
	};
	for (const Row& r : rows)
		EXPECT_EQ(CommentText(r.result), r.comment);
	// A present attribute with unusable text and an absent attribute have different codes, so
	// callers can tell them apart.
	EXPECT_EQ(rows[0].result, Error::DataConversionError);
	EXPECT_EQ(rows[5].result, Error::AttributeMissing);
}

TEST_F(ZtmlAttributes, TextReadsAndWrites)
{
	const char* s = nullptr;
	EXPECT_EQ(e.get("s", s), Error::NoError);
	EXPECT_STREQ(s, "word");
	// Shows that a missing attribute leaves the caller's string as it was.
	std::string owned = "kept";
	Error missing = e.get("zz", owned);
	EXPECT_EQ(missing, Error::AttributeMissing);
	EXPECT_EQ(CommentText(missing), "No attribute exists with the given name.");
	EXPECT_EQ(owned, "kept");

	CamFile out("a", CamFile::RootNameBuffer);
	CamProperty a = out.root();
	// d is set first and set again at the end. The second call changes the existing attribute in
	// place, so d keeps the first position in the printed element.
	EXPECT_EQ(a.set("d", 0.1), Error::NoError);
	EXPECT_EQ(a.set("f", 0.1f), Error::NoError);
	EXPECT_EQ(a.set("big", 123456789.0), Error::NoError);
	EXPECT_EQ(a.set("b", true), Error::NoError);
	EXPECT_EQ(a.set("u", 4000000000u), Error::NoError);
	EXPECT_EQ(a.set("i", -1), Error::NoError);
	// The text is stored as given; the ampersand is escaped when the document is printed.
	EXPECT_EQ(a.set("t", "x&y"), Error::NoError);
	EXPECT_EQ(a.set("d", 2.0), Error::NoError);
	EXPECT_EQ(Printed(out),
	          "<a d=\"2\" f=\"0.1\" big=\"1.23457e+08\" b=\"true\" u=\"4000000000\" i=\"-1\" t=\"x&amp;y\"/>\n");
}

TEST_F(ZtmlAttributes, NonElementsAreRefused)
{
	CamFile c("<r>text</r>", CamFile::XmlDataBuffer);
	CamProperty text = c.root().child(nullptr, 0);
	EXPECT_EQ(text.attribute_count(), 0u);
	Error r = text.set("a", 1);
	EXPECT_EQ(r, Error::DataConversionError);
	EXPECT_EQ(CommentText(r), "Unable to access the node as an element.");
	// The location names AsElement and not set, because the failed conversion to an element is
	// reported from there.
	EXPECT_NE(std::string(r.comment()).find("(ZTML_CamProperty_Private.h, AsElement, "), std::string::npos);
	int i = 5;
	// An attribute read on an empty property gives DataConversionError, where a value read gives
	// InvalidCameraProperty. The output variable stays unchanged.
	EXPECT_EQ(CamProperty().get("a", i), Error::DataConversionError);
	EXPECT_EQ(i, 5);
}

} // namespace
