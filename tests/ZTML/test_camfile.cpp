// Camera files: loading from paths, text and root names, the declaration, and writing out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "ZTML/ZTML_CamFile.h"
#include "ztml_test_util.h"

using ZTML::CamFile;
using ZTML::CamProperty;
using ZTML::Error;
using ztml_test::CommentText;
using ztml_test::Printed;

namespace {

// Each test using this fixture works in its own fresh directory. Names handed out by path() are
// remembered and removed in TearDown, so a test that creates a file must get its name there, or
// the directory stays behind.
class TempDir : public ::testing::Test {
protected:
	void SetUp() override
	{
		// mkdtemp replaces the six X characters in place, so the template has to be a writable
		// array and dir may only be copied from it after the call.
		char tmpl[] = "/tmp/ztml_test_XXXXXX";
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		dir = tmpl;
	}
	void TearDown() override
	{
		// Files go before the directory because rmdir refuses a directory that still has entries.
		// Results are ignored, so a name that never became a file does no harm.
		for (const std::string& f : files)
			std::remove(f.c_str());
		rmdir(dir.c_str());
	}
	std::string path(const char* name)
	{
		files.push_back(dir + "/" + name);
		return files.back();
	}
	std::string dir;
	std::vector<std::string> files;
};

TEST(ZtmlCamFile, NullTextGivesAnEmptyDocument)
{
	// Null text counts as success with no root, and so does a null path further down.
	CamFile cam(nullptr, CamFile::XmlDataBuffer);
	EXPECT_EQ(cam.error(), Error::NoError);
	EXPECT_FALSE(cam.root().is(CamProperty::XmlNode));
	EXPECT_STREQ(cam.declaration(), "");
	EXPECT_EQ(cam.load(nullptr, CamFile::FilePathBuffer), Error::NoError);
}

TEST(ZtmlCamFile, MissingPathChainsThePathAsParserText)
{
	CamFile cam("/nonexistent/dir/camera.ztml", CamFile::FilePathBuffer);
	const Error& e = cam.error();
	EXPECT_EQ(e, Error::FileLoadFailure);
	EXPECT_EQ(CommentText(e), "Failed to load the XML specified document.");
	// The full comment also carries file, function and line. The match stops before the line
	// number, so moving code in that header doesn't break the test.
	EXPECT_NE(std::string(e.comment()).find("(ZTML_CamFile_Private.h, load_document, "), std::string::npos);
	EXPECT_EQ(e.next(), Error::XmlParsingError);
	EXPECT_STREQ(e.next().comment(), "/nonexistent/dir/camera.ztml");
	EXPECT_EQ(e.next().next(), Error::NoError);
}

TEST(ZtmlCamFile, ParseErrorChainsTinyxmlText)
{
	// b is still open when the closing tag of a arrives, which tinyxml2 reports as a mismatched
	// element.
	CamFile cam("<a><b></a>", CamFile::XmlDataBuffer);
	const Error& e = cam.error();
	EXPECT_EQ(e, Error::InvalidXmlData);
	EXPECT_EQ(e.next(), Error::XmlParsingError);
	EXPECT_NE(std::string(e.next().comment()).find("XML_ERROR_MISMATCHED_ELEMENT"), std::string::npos);
	EXPECT_EQ(e.next().next(), Error::NoError);
	// The document property shows the failed load.
	CamProperty doc = cam;
	EXPECT_EQ(doc.error(), Error::InvalidXmlData);
}

TEST(ZtmlCamFile, SingleElementLoads)
{
	CamFile cam("<camera/>", CamFile::XmlDataBuffer);
	ASSERT_EQ(cam.error(), Error::NoError);
	CamProperty root = cam.root();
	EXPECT_STREQ(root.name(), "camera");
	CamProperty doc = cam;
	EXPECT_TRUE(doc.is(CamProperty::XmlNode));
	EXPECT_FALSE(doc.is(CamProperty::XmlElement));
	// The document node is the root element's parent, so looking the root up as its child gives an
	// equal handle.
	EXPECT_TRUE(doc.child("camera", 0) == root);
}

TEST(ZtmlCamFile, RootNameReplacesEarlierContent)
{
	CamFile cam("<?xml version=\"1.0\"?><old><x/></old>", CamFile::XmlDataBuffer);
	// Loading by root name drops the whole earlier document, the XML declaration included, and
	// leaves one empty element.
	ASSERT_EQ(cam.load("fresh", CamFile::RootNameBuffer), Error::NoError);
	EXPECT_EQ(Printed(cam), "<fresh/>\n");
}

TEST(ZtmlCamFile, UnknownSourceTypeKeepsTheDocument)
{
	CamFile cam("<keep/>", CamFile::XmlDataBuffer);
	// 7 is cast in as a type that load doesn't know. It is refused before the current document is
	// touched, so the root is still keep.
	Error e = cam.load("x", static_cast<CamFile::SourceBufferType>(7));
	EXPECT_EQ(e, Error::Unknown);
	EXPECT_EQ(CommentText(e), "Unknown CamFile buffer data ID.");
	EXPECT_STREQ(cam.root().name(), "keep");
}

// tinyxml2 9 drops text that is only whitespace, even when it preserves whitespace elsewhere.
TEST(ZtmlCamFile, WhitespaceOnlyTextIsDroppedOtherTextKeepsItsBlanks)
{
	CamFile cam("<a>\n  <b>   </b>\n  <c> x y </c>\n</a>", CamFile::XmlDataBuffer);
	CamProperty a = cam.root();
	// The line breaks and indents between b and c would be text nodes of their own if kept, and
	// the count would exceed 2.
	EXPECT_EQ(a.count(nullptr), 2u);
	EXPECT_EQ(a["b"].count(nullptr), 0u);
	EXPECT_STREQ(a["c"].get(), " x y ");
}

TEST(ZtmlCamFile, DeclarationIsInsertedOnceThenReplaced)
{
	CamFile cam("<camera/>", CamFile::XmlDataBuffer);
	// Null selects the default declaration. The second call must overwrite that node, which the
	// printed text shows by holding one declaration.
	cam.setDeclaration(nullptr);
	EXPECT_STREQ(cam.declaration(), "xml version=\"1.0\" encoding=\"UTF-8\"");
	cam.setDeclaration("xml version=\"1.0\"");
	EXPECT_STREQ(cam.declaration(), "xml version=\"1.0\"");
	EXPECT_EQ(Printed(cam), "<?xml version=\"1.0\"?>\n<camera/>\n");
	EXPECT_EQ(cam.error(), Error::NoError);
}

TEST(ZtmlCamFile, DeclarationOnlyWhenFirst)
{
	// A comment precedes the declaration here, and declaration() reports one just when it is the
	// document's first node.
	CamFile cam("<!-- c --><?xml version=\"1.0\"?><a/>", CamFile::XmlDataBuffer);
	EXPECT_STREQ(cam.declaration(), "");
}

TEST(ZtmlCamFile, WritesIntoBuffers)
{
	CamFile cam("<camera><mode name=\"a\">1</mode></camera>", CamFile::XmlDataBuffer);
	const std::string text = "<camera>\n    <mode name=\"a\">1</mode>\n</camera>\n";
	// The printed text has 9 + 28 + 10 = 47 characters, so 48 bytes are needed with the
	// terminator.
	const size_t need = text.size() + 1;

	// With a null buffer the call is a size query: the incoming 123 is ignored and replaced by the
	// needed size.
	size_t len = 123;
	EXPECT_EQ(cam.write(nullptr, len), Error::NoError);
	EXPECT_EQ(len, need);

	std::string buf(need, 'z');
	// One byte short fails as a whole: only a terminator is stored at the front, the z after it
	// survives, and len comes back as the needed size.
	len = need - 1;
	Error shortErr = cam.write(buf.data(), len);
	EXPECT_EQ(shortErr, Error::InsufficientOutputBuffer);
	EXPECT_EQ(CommentText(shortErr),
	          "Unable to return the generated XML data because the output buffer is too small.");
	EXPECT_EQ(buf[0], '\0');
	EXPECT_EQ(buf[1], 'z');
	EXPECT_EQ(len, need);

	// With a length of zero there is no room even for the terminator, so the q has to stay.
	len = 0;
	buf[0] = 'q';
	EXPECT_EQ(cam.write(buf.data(), len), Error::InsufficientOutputBuffer);
	EXPECT_EQ(buf[0], 'q');

	len = need;
	EXPECT_EQ(cam.write(buf.data(), len), Error::NoError);
	EXPECT_STREQ(buf.c_str(), text.c_str());
	EXPECT_EQ(cam.error(), Error::NoError);
}

TEST_F(TempDir, WritesAndReloadsAFile)
{
	const std::string file = path("cam.ztml");
	CamFile cam("<camera><w>640</w></camera>", CamFile::XmlDataBuffer);
	ASSERT_EQ(cam.write(file.c_str()), Error::NoError);
	CamFile back(file.c_str(), CamFile::FilePathBuffer);
	ASSERT_EQ(back.error(), Error::NoError);
	int w = 0;
	EXPECT_EQ(back.root()["w"].get(w), Error::NoError);
	EXPECT_EQ(w, 640);
}

TEST_F(TempDir, FileWriteFailureNamesThePath)
{
	// Built without path() because the missing subdirectory makes the write fail and leaves
	// nothing to remove.
	const std::string bad = dir + "/missing/cam.ztml";
	CamFile cam("<camera/>", CamFile::XmlDataBuffer);
	Error e = cam.write(bad.c_str());
	EXPECT_EQ(e, Error::FileWriteFailure);
	EXPECT_EQ(CommentText(e), "Failed to save the XML document.");
	EXPECT_EQ(e.next(), Error::XmlEmittingError);
	EXPECT_EQ(std::string(e.next().comment()), bad);
	// The chain has two emitting errors, first the path and then a text that is empty in this
	// case.
	EXPECT_EQ(e.next().next(), Error::XmlEmittingError);
	EXPECT_STREQ(e.next().next().comment(), "");
	EXPECT_EQ(cam.error(), Error::FileWriteFailure);
}

TEST_F(TempDir, EmptyFileIsAParseFailure)
{
	const std::string file = path("empty.ztml");
	// Opening and closing the stream creates a file of zero bytes. Through a path the outer code
	// is FileLoadFailure, where bad text in memory gives InvalidXmlData.
	std::ofstream(file).close();
	CamFile cam(file.c_str(), CamFile::FilePathBuffer);
	EXPECT_EQ(cam.error(), Error::FileLoadFailure);
	EXPECT_NE(std::string(cam.error().next().comment()).find("XML_ERROR_EMPTY_DOCUMENT"), std::string::npos);
}

TEST(ZtmlCamFile, VersionWithoutDriverIsUnknown)
{
	// Both start at other values, so the test sees that the call really overwrites them with all
	// bits set.
	unsigned major = 1, minor = 2;
	ZTML::Version(major, minor);
	EXPECT_EQ(major, 0xFFFFFFFFu);
	EXPECT_EQ(minor, 0xFFFFFFFFu);
}

} // namespace
