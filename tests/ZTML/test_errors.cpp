// Camera-file errors: the code table, what() texts, inner chains and the latest-error holder.
#include <gtest/gtest.h>

#include <string>

#include "ZTML/ZTML_Errors.h"

using ZTML::Error;

namespace {

// Gives the tests a public way to put an error into the handler base.
struct Holder : ZTML::ErrorHandlerBase {
	void store(const Error& e) { set_error(e); }
};

TEST(ZtmlErrors, CodeTableHasEveryNameInOrder)
{
	// A name's index is its code, so a new code needs its name at the same position. The last
	// entry serves code 22, which is both the count and the unknown code.
	const char* names[] = {"NoError", "Inherited", "Unknown", "FileMissing", "FileLoadFailure",
	                       "FileWriteFailure", "InsufficientOutputBuffer", "InvalidXmlData", "XmlParsingError",
	                       "XmlEmittingError", "InvalidCameraProperty", "MissingChildProperty",
	                       "InvalidChildProperty", "UnknownPropertyType", "IncompatibleIterators",
	                       "AttributeMissing", "InvalidAttributeData", "DataConversionError",
	                       "InternalAllocationFailure", "NullHandle", "NullHandlePointer", "InvalidArgument",
	                       "UnknownErrorCode/ErrorCodeCount"};
	// Stops the build when the number of codes changes, so the table above and the loop bound
	// below get updated together.
	static_assert(Error::ErrorCodeCount == 22);
	for (unsigned c = 0; c <= 22; ++c)
		EXPECT_STREQ(Error(static_cast<Error::ErrorCodes>(c)).name(), names[c]) << c;
}

TEST(ZtmlErrors, MessagesAndWhatTexts)
{
	// what() joins name, message and comment with " : ". A null or empty comment drops the last
	// separator too, as the NullHandle row shows, while "gone" is appended after the FileMissing
	// message.
	struct Row {
		Error::ErrorCodes code;
		const char* comment;
		const char* what;
	} rows[] = {
		{Error::NoError, nullptr, "NoError : No Error"},
		{Error::FileMissing, nullptr, "FileMissing : A file is missing."},
		{Error::FileMissing, "gone", "FileMissing : A file is missing. : gone"},
		{Error::NullHandle, "", "NullHandle : Unable to proceed using the provided null handle."},
		{Error::IncompatibleIterators, "x",
		 "IncompatibleIterators : An iterator operation failed because the provided iterators are incompatible. : x"},
		{static_cast<Error::ErrorCodes>(30), nullptr,
		 "UnknownErrorCode/ErrorCodeCount : The specified error code does not exist. Error::Unknown should have "
		 "been used instead."},
	};
	for (const Row& r : rows) {
		Error e(r.code, r.comment, Error(Error::NoError));
		EXPECT_STREQ(e.what(), r.what);
		// A null comment reads back as an empty string, so callers can use the pointer without a
		// check.
		EXPECT_STREQ(e.comment(), r.comment ? r.comment : "");
	}
}

TEST(ZtmlErrors, NoErrorReportsSuccess)
{
	Error e(Error::NoError);
	// The conversion to bool means success: true for NoError, false for a failure such as Unknown.
	EXPECT_TRUE(static_cast<bool>(e));
	EXPECT_STREQ(e.message(), "No Error");
	EXPECT_STREQ(e.comment(), "");
	// Asking a NoError for its inner error gives NoError again, so a walk may step past the end of
	// a chain.
	EXPECT_EQ(e.next(), Error::NoError);
	EXPECT_FALSE(static_cast<bool>(Error(Error::Unknown)));
}

TEST(ZtmlErrors, CodesPastTheTableBecomeRow22)
{
	// 30 lies past the last row and is stored as 22. The constructor taking a comment and an inner
	// error does the same with 99.
	Error e(static_cast<Error::ErrorCodes>(30));
	EXPECT_EQ(e.code(), Error::UnknownErrorCode);
	EXPECT_STREQ(e.name(), "UnknownErrorCode/ErrorCodeCount");
	Error f(static_cast<Error::ErrorCodes>(99), "c", Error(Error::Unknown));
	EXPECT_EQ(f.code(), 22u);
}

TEST(ZtmlErrors, ComparisonsLookAtCodesOnly)
{
	// The comment and inner error differ from those of the plain FileMissing below, yet the two
	// compare equal.
	Error a(Error::FileMissing, "one", Error(Error::Unknown));
	EXPECT_TRUE(a == Error(Error::FileMissing));
	EXPECT_TRUE(a == Error::FileMissing);
	EXPECT_TRUE(a != Error::Unknown);
	// Order follows the code numbers: Inherited is 1 and FileMissing is 3.
	EXPECT_TRUE(Error(Error::Inherited) < a);
}

TEST(ZtmlErrors, InnerNoErrorEndsTheChain)
{
	// A NoError passed as the inner error adds no link, so both ways of walking end at once.
	Error e(Error::Unknown, "x", Error(Error::NoError));
	EXPECT_EQ(e.next(), Error::NoError);
	EXPECT_EQ(e.skip_next(Error::Unknown), Error::NoError);
}

TEST(ZtmlErrors, ChainWalksAndSkips)
{
	// Chains are built from the inside out, since each error takes its inner one on construction.
	Error second(Error::XmlParsingError, "second", Error(Error::NoError));
	Error first(Error::XmlParsingError, "first", second);
	Error outer(Error::InvalidXmlData, "outer", first);
	EXPECT_STREQ(outer.next().comment(), "first");
	EXPECT_STREQ(outer.next().next().comment(), "second");
	EXPECT_EQ(outer.next().next().next(), Error::NoError);
	// Both inner links have the skipped code, so the walk passes first and second and ends at
	// NoError.
	EXPECT_EQ(outer.skip_next(Error::XmlParsingError), Error::NoError);
	// The error itself is never examined, only its inner chain.
	EXPECT_STREQ(outer.skip_next(Error::InvalidXmlData).comment(), "first");
}

TEST(ZtmlErrors, CopiesShareTheRecordAndOutliveTheSource)
{
	// Remembers where the comment is stored. The equal pointers after the block show that kept
	// shares the record instead of copying the text, and that the record lives on once inner and
	// outer are gone.
	const char* text = nullptr;
	Error kept(Error::NoError);
	{
		Error inner(Error::FileMissing, "inner text", Error(Error::NoError));
		Error outer(Error::Unknown, "outer", inner);
		kept = outer.next();
		text = inner.comment();
	}
	EXPECT_EQ(kept.comment(), text);
	EXPECT_STREQ(kept.comment(), "inner text");
}

TEST(ZtmlErrors, HandlerKeepsAndClearsTheLatestError)
{
	Holder h;
	// As with Error itself, a handler counts as true while it holds no failure, so the negation
	// reads as "has failed".
	EXPECT_FALSE(!h);
	EXPECT_EQ(h.error(), Error::NoError);
	h.store(Error(Error::AttributeMissing));
	EXPECT_TRUE(!h);
	// Clearing hands back the stored error and leaves NoError in its place.
	Error was = h.clear_error();
	EXPECT_EQ(was, Error::AttributeMissing);
	EXPECT_EQ(h.error(), Error::NoError);
	h.store(Error(Error::Unknown));
	Error from_handler(h);
	EXPECT_EQ(from_handler, Error::Unknown);
}

TEST(ZtmlErrors, LocalComment)
{
	// The file is cut after its last slash, so "a/b/" leaves an empty name. A null comment starts
	// directly with the bracket, but an empty one still brings its separating space.
	struct Row {
		const char* file;
		const char* comment;
		const char* expected;
	} rows[] = {
		{"/src/ZTML/Private/ZTML_CamFile_Private.h", "Bad.", "Bad. (ZTML_CamFile_Private.h, load_document, 42)"},
		{"ZTML_Errors.cpp", nullptr, "(ZTML_Errors.cpp, load_document, 42)"},
		{"a/b/", "", " (, load_document, 42)"},
	};
	for (const Row& r : rows)
		EXPECT_EQ(ZTML::LOCAL_COMMENT(r.file, "load_document", 42, r.comment), r.expected);
	// This constructor builds the same text from its location arguments: "dir/file.cpp" is
	// shortened to "file.cpp".
	Error e(Error::Unknown, "dir/file.cpp", "fn", 7, "text", Error(Error::NoError));
	EXPECT_STREQ(e.comment(), "text (file.cpp, fn, 7)");
}

} // namespace
