// Camera-file C interface: handle lifecycle, argument checks, latest errors, text-out and camera files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ZTML_C_Interface.h"
#include "ztml_test_util.h"

using ztml_test::LatestCode;
using ztml_test::Printed;

namespace {

// Loads a document from text for a test, which must free the handle itself. A failed load is
// reported but not fatal, since ASSERT cannot be used in a function that returns a value; the
// caller then gets null.
ZTMLCam MakeCam(const char* xml)
{
	ZTMLCam cam = nullptr;
	EXPECT_EQ(ZTMLCamInitData(&cam, xml), ZTMLErr_NoError);
	return cam;
}

// Returns only the message at the given depth, passing null for the code. The buffer starts
// zeroed, so a call that writes nothing gives an empty string.
std::string LatestMessage(ZTMLH h, size_t depth)
{
	char buf[256] = {};
	size_t len = sizeof buf;
	ZTMLHLatestError(h, depth, nullptr, buf, &len);
	return buf;
}

TEST(ZtmlCInit, FailedLoadsLeaveTheOutHandle)
{
	// The marker address is never followed; it shows that a failed load leaves the output alone.
	// The successful call then replaces it with a real handle.
	ZTMLCam cam = reinterpret_cast<ZTMLCam>(0x1234);
	EXPECT_EQ(ZTMLCamInitFile(&cam, "/nonexistent/cam.ztml"), ZTMLErr_FileLoadFailure);
	EXPECT_EQ(ZTMLCamInitData(&cam, "<a><b></a>"), ZTMLErr_InvalidXmlData);
	EXPECT_EQ(cam, reinterpret_cast<ZTMLCam>(0x1234));
	EXPECT_EQ(ZTMLCamInitRoot(&cam, "camera"), ZTMLErr_NoError);
	EXPECT_EQ(Printed(cam), "<camera/>\n");
	EXPECT_EQ(ZTMLHFree(cam), ZTMLErr_NoError);
}

// The calls run while the table is built, each with a missing argument, and the loop compares the
// stored codes. A null address for a new handle has its own code, apart from a null handle and
// from other bad arguments.
TEST(ZtmlCInit, ArgumentChecks)
{
	ZTMLCam cam = nullptr;
	ZTMLProp prop = nullptr;
	ZTMLUInt32 major = 0;
	struct Row {
		const char* entry;
		ZTMLErr got;
		ZTMLErr expected;
	} rows[] = {
		{"CamInitFile out", ZTMLCamInitFile(nullptr, "x"), ZTMLErr_NullHandlePointer},
		{"CamInitFile path", ZTMLCamInitFile(&cam, nullptr), ZTMLErr_InvalidArgument},
		{"CamInitData out", ZTMLCamInitData(nullptr, "<a/>"), ZTMLErr_NullHandlePointer},
		{"CamInitRoot name", ZTMLCamInitRoot(&cam, nullptr), ZTMLErr_InvalidArgument},
		{"PropInit", ZTMLPropInit(nullptr), ZTMLErr_NullHandlePointer},
		{"IterInit", ZTMLIterInit(nullptr), ZTMLErr_NullHandlePointer},
		{"PropInitEx array", ZTMLPropInitEx(nullptr, 2), ZTMLErr_InvalidArgument},
		{"HFree", ZTMLHFree(nullptr), ZTMLErr_NullHandle},
		{"HFreeEx array", ZTMLHFreeEx(nullptr, 1), ZTMLErr_InvalidArgument},
		{"HClearError", ZTMLHClearError(nullptr), ZTMLErr_NullHandle},
		{"HLatestError", ZTMLHLatestError(nullptr, 0, nullptr, nullptr, nullptr), ZTMLErr_NullHandle},
		{"CamProp", ZTMLCamProp(nullptr, nullptr), ZTMLErr_NullHandle},
		{"CamPropInit", ZTMLCamPropInit(nullptr, &prop), ZTMLErr_NullHandle},
		{"CamRootPropInit", ZTMLCamRootPropInit(nullptr, &prop), ZTMLErr_NullHandle},
		{"CamWriteFile", ZTMLCamWriteFile(nullptr, "x"), ZTMLErr_NullHandle},
		{"CamWriteData", ZTMLCamWriteData(nullptr, nullptr, nullptr), ZTMLErr_NullHandle},
		{"Version", ZTMLVersion(&major, nullptr), ZTMLErr_InvalidArgument},
		{"ErrName len", ZTMLErrName(ZTMLErr_NoError, nullptr, nullptr), ZTMLErr_InvalidArgument},
	};
	for (const Row& r : rows)
		EXPECT_EQ(r.got, r.expected) << r.entry;
	// None of the refused calls may have written a handle.
	EXPECT_EQ(cam, nullptr);
	EXPECT_EQ(prop, nullptr);

	// A live handle gets past the first check, so the second argument is what is refused.
	// ZTMLCamPropInit answers a null output with NullHandle, where ZTMLPropInit above gives
	// NullHandlePointer.
	ZTMLCam real = MakeCam("<a/>");
	EXPECT_EQ(ZTMLCamPropInit(real, nullptr), ZTMLErr_NullHandle);
	EXPECT_EQ(ZTMLCamWriteFile(real, nullptr), ZTMLErr_InvalidArgument);
	EXPECT_EQ(ZTMLCamWriteData(real, nullptr, nullptr), ZTMLErr_InvalidArgument);
	// At least one of the three outputs must be given, otherwise there is nothing to report.
	EXPECT_EQ(ZTMLHLatestError(real, 0, nullptr, nullptr, nullptr), ZTMLErr_InvalidArgument);
	ZTMLHFree(real);
}

TEST(ZtmlCInit, SeveralHandlesAtOnce)
{
	ZTMLProp a = nullptr, c = nullptr;
	// The gap comes after a valid address on purpose. a must stay null, so the addresses are
	// checked before a handle is handed out. With a count of 0 the same array is accepted.
	pZTMLProp withHole[] = {&a, nullptr, &c};
	EXPECT_EQ(ZTMLPropInitEx(withHole, 3), ZTMLErr_NullHandlePointer);
	EXPECT_EQ(a, nullptr);
	EXPECT_EQ(ZTMLPropInitEx(withHole, 0), ZTMLErr_NoError);

	ZTMLProp b = nullptr;
	pZTMLProp all[] = {&a, &b, &c};
	ASSERT_EQ(ZTMLPropInitEx(all, 3), ZTMLErr_NoError);
	// The handles must be distinct, or freeing them together below would free one twice.
	EXPECT_TRUE(a && b && c && a != b && b != c);

	ZTMLIter i = nullptr, j = nullptr;
	pZTMLIter iters[] = {&i, &j};
	ASSERT_EQ(ZTMLIterInitEx(iters, 2), ZTMLErr_NoError);

	// One null handle among them is skipped; the rest are freed (the leak check proves it).
	ZTMLH handles[] = {a, nullptr, b, c, i, j};
	pZTMLH slots[] = {&handles[0], &handles[1], &handles[2], &handles[3], &handles[4], &handles[5]};
	EXPECT_EQ(ZTMLHFreeEx(slots, 6), ZTMLErr_NoError);
	// A null address in the list is an error, unlike a valid address whose handle is null.
	pZTMLH holey[] = {&handles[0], nullptr};
	EXPECT_EQ(ZTMLHFreeEx(holey, 2), ZTMLErr_NullHandlePointer);
}

// A write into a directory that does not exist leaves a chain of three errors on the camera. Depth
// 0 is the outermost, greater depths lead to the causes, and a depth past the end reads as
// NoError, not as a failure of the query.
TEST(ZtmlCErrors, LatestErrorWalksTheChain)
{
	ZTMLCam cam = MakeCam("<camera/>");
	ASSERT_EQ(ZTMLCamWriteFile(cam, "/nonexistent/dir/out.ztml"), ZTMLErr_FileWriteFailure);
	struct Row {
		size_t depth;
		ZTMLErr code;
		const char* message;
	} rows[] = {
		{0, ZTMLErr_FileWriteFailure, "A file write operation has failed."},
		{1, ZTMLErr_XmlEmittingError, "The XML emitter failed."},
		{2, ZTMLErr_XmlEmittingError, "The XML emitter failed."},
		{3, ZTMLErr_NoError, "No Error"},
		{50, ZTMLErr_NoError, "No Error"},
	};
	for (const Row& r : rows) {
		EXPECT_EQ(LatestCode(cam, r.depth), r.code) << r.depth;
		EXPECT_EQ(LatestMessage(cam, r.depth), r.message) << r.depth;
	}
	// The document property carries the failed write, so no handle is made for it.
	ZTMLProp prop = reinterpret_cast<ZTMLProp>(0x99);
	EXPECT_EQ(ZTMLCamPropInit(cam, &prop), ZTMLErr_FileWriteFailure);
	EXPECT_EQ(prop, reinterpret_cast<ZTMLProp>(0x99));

	ZTMLErr code = ZTMLErr_NoError;
	// Each output is optional as long as another is given: first the code alone, then the message
	// length alone, which counts the terminator.
	EXPECT_EQ(ZTMLHLatestError(cam, 0, &code, nullptr, nullptr), ZTMLErr_NoError);
	EXPECT_EQ(code, ZTMLErr_FileWriteFailure);
	size_t len = 0;
	EXPECT_EQ(ZTMLHLatestError(cam, 0, nullptr, nullptr, &len), ZTMLErr_NoError);
	EXPECT_EQ(len, std::strlen("A file write operation has failed.") + 1);

	// Clearing needs no successful write first; the newest error then reads as NoError.
	EXPECT_EQ(ZTMLHClearError(cam), ZTMLErr_NoError);
	EXPECT_EQ(LatestCode(cam), ZTMLErr_NoError);
	ZTMLHFree(cam);
}

// "NoError" needs 8 bytes with its terminator, and len returns 8 in each row, whatever went in.
// Room for 4 gives the cut but terminated "NoE" with an error, and room for 0 writes nothing.
// Without a buffer the call is a size query, so the 3 passed in does not matter.
TEST(ZtmlCErrors, TextOutRule)
{
	struct Row {
		size_t size;
		bool buffer;
		ZTMLErr result;
		const char* text;
	} rows[] = {
		{4, true, ZTMLErr_InsufficientOutputBuffer, "NoE"},
		{0, true, ZTMLErr_InsufficientOutputBuffer, "untouched"},
		{8, true, ZTMLErr_NoError, "NoError"},
		{100, true, ZTMLErr_NoError, "NoError"},
		{3, false, ZTMLErr_NoError, nullptr},
	};
	for (const Row& r : rows) {
		// The buffer is filled anew for each row, so the row of size 0 can show that it was not
		// written.
		char buf[16] = "untouched";
		size_t len = r.size;
		EXPECT_EQ(ZTMLErrName(ZTMLErr_NoError, r.buffer ? buf : nullptr, &len), r.result) << r.size;
		EXPECT_EQ(len, 8u) << r.size;
		// Rows without a buffer have no text to compare.
		if (r.text) {
			EXPECT_STREQ(buf, r.text) << r.size;
		}
	}
}

// Codes beyond the table and a negative one get the same fixed texts, and the lookup itself
// succeeds, so a caller cannot tell an unknown code by the return value.
TEST(ZtmlCErrors, TextsOfCodesOutsideTheTable)
{
	const ZTMLErr codes[] = {static_cast<ZTMLErr>(22), static_cast<ZTMLErr>(23), static_cast<ZTMLErr>(-1)};
	for (ZTMLErr c : codes) {
		char name[64], message[128];
		size_t nl = sizeof name, ml = sizeof message;
		EXPECT_EQ(ZTMLErrName(c, name, &nl), ZTMLErr_NoError);
		EXPECT_EQ(ZTMLErrMessage(c, message, &ml), ZTMLErr_NoError);
		EXPECT_STREQ(name, "UnknownErrorCode/ErrorCodeCount");
		EXPECT_STREQ(message, "The specified error code does not exist. Error::Unknown should have been used instead.");
	}
	char name[64];
	size_t nl = sizeof name;
	ZTMLErrName(ZTMLErr_InvalidArgument, name, &nl);
	EXPECT_STREQ(name, "InvalidArgument");
}

// Equality is about the node a handle stands for, not the handle or its kind. The camera equals
// its document property, and an iterator equals the property at the same element.
TEST(ZtmlCHandles, EqualityAcrossKinds)
{
	ZTMLCam cam = MakeCam("<r><a/></r>");
	ZTMLCam other = MakeCam("<r/>");
	ZTMLProp doc = nullptr, root = nullptr;
	ASSERT_EQ(ZTMLCamPropInit(cam, &doc), ZTMLErr_NoError);
	ASSERT_EQ(ZTMLCamRootPropInit(cam, &root), ZTMLErr_NoError);
	ZTMLIter it = nullptr;
	ZTMLIterInit(&it);
	ZTMLPropIter(root, it);
	EXPECT_EQ(ZTMLHEqual(cam, doc), 1);
	EXPECT_EQ(ZTMLHEqual(cam, other), 0);
	EXPECT_EQ(ZTMLHEqual(cam, nullptr), 0);
	EXPECT_EQ(ZTMLHEqual(it, root), 1);
	// The iterator is on the root element, which is a child of the document and not the document
	// itself.
	EXPECT_EQ(ZTMLHEqual(it, doc), 0);
	ZTMLH all[] = {it, root, doc, other, cam};
	pZTMLH slots[] = {&all[0], &all[1], &all[2], &all[3], &all[4]};
	ZTMLHFreeEx(slots, 5);
}

// A handle of another kind must never be taken for the kind the entry names.
TEST(ZtmlCHandles, WrongKindIsRefusedAsAnInvalidHandle)
{
	ZTMLCam cam = MakeCam("<r a=\"1\"><c/></r>");
	ZTMLProp root = nullptr;
	ZTMLIter it = nullptr;
	ZTMLCamRootPropInit(cam, &root);
	ZTMLIterInit(&it);
	// The casts change only the static type, and the compiler accepts them. The entries must
	// therefore find out the real kind at run time.
	ZTMLProp camAsProp = reinterpret_cast<ZTMLProp>(cam);
	ZTMLIter propAsIter = reinterpret_cast<ZTMLIter>(root);
	ZTMLCam iterAsCam = reinterpret_cast<ZTMLCam>(it);
	ZTMLInt32 v = 0;
	size_t len = 0;
	struct Row {
		const char* entry;
		// long holds error codes, counts and flags alike, so one table can cover entries with
		// different return types.
		long got;
		long expected;
	} rows[] = {
		{"PropSetStr", ZTMLPropSetStr(camAsProp, "x"), ZTMLErr_NullHandle},
		{"PropGetInt32", ZTMLPropGetInt32(camAsProp, &v), ZTMLErr_NullHandle},
		{"PropChildCount", static_cast<long>(ZTMLPropChildCount(camAsProp, nullptr)), 0},
		{"PropName", ZTMLPropName(camAsProp, nullptr, &len), ZTMLErr_NullHandle},
		{"IterInc", ZTMLIterInc(propAsIter), ZTMLErr_NullHandle},
		{"IterIsEnd", ZTMLIterIsEnd(propAsIter), 0},
		{"PropBegin into prop", ZTMLPropBegin(root, propAsIter, nullptr), ZTMLErr_NullHandle},
		{"CamWriteData", ZTMLCamWriteData(iterAsCam, nullptr, &len), ZTMLErr_NullHandle},
		{"CamProp", ZTMLCamProp(iterAsCam, root), ZTMLErr_NullHandle},
		{"IterPropLcl", ZTMLIterPropLcl(propAsIter) == nullptr, 1},
	};
	for (const Row& r : rows)
		EXPECT_EQ(r.got, r.expected) << r.entry;
	// The refused calls left the root element without text.
	EXPECT_EQ(ztml_test::ValueText(root), "");
	// A local handle belongs to its source and cannot be freed on its own.
	ZTMLProp local = ZTMLPropRootLcl(root);
	ASSERT_NE(local, nullptr);
	EXPECT_EQ(ZTMLHFree(local), ZTMLErr_NullHandle);
	// The refused free above did no harm to root, which is still freed normally with the others.
	EXPECT_EQ(ZTMLHFree(it), ZTMLErr_NoError);
	EXPECT_EQ(ZTMLHFree(root), ZTMLErr_NoError);
	EXPECT_EQ(ZTMLHFree(cam), ZTMLErr_NoError);
}

// Unlike error names, a document is not cut to fit: a buffer that is too small receives an empty
// string.
TEST(ZtmlCCamFiles, WriteDataRule)
{
	ZTMLCam cam = MakeCam("<camera/>");
	const std::string text = "<camera/>\n";
	size_t len = 0;
	EXPECT_EQ(ZTMLCamWriteData(cam, nullptr, &len), ZTMLErr_NoError);
	EXPECT_EQ(len, text.size() + 1);
	char buf[32];
	// The fill shows that the empty string is really written and not left over.
	std::memset(buf, 'z', sizeof buf);
	// The text has 10 characters, so room for 10 lacks only the terminator and is refused. len
	// comes back as 11, and the next call passes it on unchanged and succeeds.
	len = text.size();
	EXPECT_EQ(ZTMLCamWriteData(cam, buf, &len), ZTMLErr_InsufficientOutputBuffer);
	EXPECT_EQ(buf[0], '\0');
	EXPECT_EQ(len, text.size() + 1);
	EXPECT_EQ(ZTMLCamWriteData(cam, buf, &len), ZTMLErr_NoError);
	EXPECT_EQ(std::string(buf), text);
	ZTMLHFree(cam);
}

TEST(ZtmlCCamFiles, RootAndDocumentProperties)
{
	// The comment in front of the root element tells the two entries apart: the root property
	// skips it, while the document counts it as one of its two children.
	ZTMLCam cam = MakeCam("<!-- lead --><camera/>");
	ZTMLProp p = nullptr;
	ZTMLPropInit(&p);
	// One property handle serves both calls, because each call points it at a new node.
	EXPECT_EQ(ZTMLCamRootProp(cam, p), ZTMLErr_NoError);
	EXPECT_EQ(ztml_test::NameOf(p), "camera");
	EXPECT_EQ(ZTMLCamProp(cam, p), ZTMLErr_NoError);
	EXPECT_EQ(ZTMLPropChildCount(p, nullptr), 2u);
	ZTMLHFree(p);
	ZTMLHFree(cam);

	// A camera made from just a root name can be freed without having been used.
	ZTMLCam empty = nullptr;
	ASSERT_EQ(ZTMLCamInitRoot(&empty, "r"), ZTMLErr_NoError);
	ZTMLHFree(empty);
}

// The call succeeds even without a driver, so a caller must look at the numbers themselves: all
// bits set means unknown.
TEST(ZtmlCVersion, NoDriverGivesUnknownNumbers)
{
	ZTMLUInt32 major = 0, minor = 0;
	EXPECT_EQ(ZTMLVersion(&major, &minor), ZTMLErr_NoError);
	EXPECT_EQ(major, 0xFFFFFFFFu);
	EXPECT_EQ(minor, 0xFFFFFFFFu);
}

} // namespace

// The function is compiled as C, so it needs C linkage here; otherwise the linker would look for a
// C++ name.
extern "C" int ztml_c_roundtrip(char* out, size_t out_size);

namespace {

TEST(ZtmlCHeader, UsableFromC)
{
	// The C function returns the code of its first failed step, so 0 means that each step passed.
	// It sets the attribute and value through the child handle after appending it, and their
	// presence in the text shows that the handle points at the appended element.
	char out[128] = {};
	ASSERT_EQ(ztml_c_roundtrip(out, sizeof out), 0);
	EXPECT_STREQ(out, "<camera>\n    <mode rate=\"12.5\">0xabc</mode>\n</camera>\n");
}

} // namespace
