// The GenTL utility library's run-time loader, with the library on the loader's path, with a
// copy that lacks ZTGTLNodeClose, and without any (the test names say which: ctest runs each
// group with its own library path).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ZTgentlFixture.h"

namespace
{

const char kLoadTitle[] = "ZTGTLUtil Library Error";
const char kSymbolTitle[] = "ZTGTLUtil Symbol Error";

// The text of the exception a call throws, or "" when it returns.
template <typename tCall> std::string thrown(tCall call)
{
	// ZTGTLUtilException is the one type caught. Another exception leaves this helper and fails
	// the test instead of passing for a loader error.
	try {
		call();
	} catch (const ZTGTLUtilException &e) {
		return e.what();
	}
	return "";
}

} // namespace

using GenTLLoader = cGentlTest;

TEST_F(GenTLLoader, LibraryOnTheLoadersPathOpensAfterTheInstallPathFails)
{
	ZTGTLUtil gtl;
	EXPECT_TRUE(gtl.IsGood());
	// IsGood tries the install path first and then the bare name on the loader's path. The first
	// failure is reported although the second try succeeds, so one message is left behind by a
	// good open.
	const std::vector<std::string> errors = texts(kLoadTitle);
	ASSERT_EQ(errors.size(), 1u);
	// rfind with position 0 is a test for the prefix. The rest of the text comes from the dynamic
	// loader and is not fixed.
	EXPECT_EQ(errors[0].rfind("ZTGTLUtil load error: /usr/local/lib/Zentrel/libZTGTLUtil.so", 0),
	          0u)
	    << errors[0];
	ASSERT_EQ(pushed().size(), 1u);
	EXPECT_EQ(pushed()[0].type, 8u);
	EXPECT_TRUE(gtl.IsGood());
	EXPECT_EQ(texts(kLoadTitle).size(), 1u) << "an open library is not looked for again";
}

TEST_F(GenTLLoader, EntriesBeforeTheLibraryIsOpenThrowTheMissingLibrary)
{
	ZTGTLUtil gtl;
	// Nothing has called IsGood on this object, so the wrapper throws before the null handle could
	// reach the library.
	EXPECT_EQ(thrown([&] { gtl.DevClose(nullptr); }), "ZTGTLUtil library load failure.");
	EXPECT_EQ(thrown([&] { gtl.NodeWrite(nullptr, ZTGTLUtil::kNodeValueStr, "1", 2); }),
	          "ZTGTLUtil library load failure.");
	EXPECT_TRUE(pushed().empty()) << "a wrapper never opens the library";
}

// Arguments reach the library as given and its results come back as it answered them.
TEST_F(GenTLLoader, WrappersPassArgumentsAndResultsUnchanged)
{
	ZTGTLUtil gtl;
	// IsGood has to come first, since the wrappers throw until the library is open. The trace is
	// cleared after it, so that it holds just the calls below.
	ASSERT_TRUE(gtl.IsGood());
	clearTrace();
	ZTGTLDev device = nullptr;
	ZTGTLNode node = nullptr;
	EXPECT_NE(gtl.DevOpenEx(CiVFGindex(board), board, 1, &device), 0) << "flags are refused";
	ASSERT_EQ(gtl.DevOpenEx(CiVFGindex(board), board, 0, &device), 0);
	EXPECT_NE(gtl.NodeOpen(device, "NoSuchFeature", &node), 0);
	ASSERT_EQ(gtl.NodeOpen(device, "ExposureTime", &node), 0);
	EXPECT_EQ(gtl.NodeWrite(node, ZTGTLUtil::kNodeValueStr, "12", 2), 0);
	EXPECT_EQ(gtl.NodeClose(node), 0);
	EXPECT_EQ(gtl.DevClose(device), 0);
	EXPECT_NE(gtl.DevClose(device), 0) << "a closed device is the library's to refuse";
	const std::vector<tZTGTestCall> calls = trace();
	// Eight calls, because the three that the library refuses are recorded too: the open with
	// flags 1, the unknown feature and the second close. A wrapper that filtered arguments itself
	// would make the trace shorter.
	ASSERT_EQ(calls.size(), 8u);
	const char *entries[] = {"ZTGTLDevOpenEx", "ZTGTLDevOpenEx", "ZTGTLNodeOpen",
	                         "ZTGTLNodeOpen",  "ZTGTLNodeWrite", "ZTGTLNodeClose",
	                         "ZTGTLDevClose",  "ZTGTLDevClose"};
	for (size_t i = 0; i < calls.size(); ++i)
		EXPECT_STREQ(calls[i].entry, entries[i]) << i;
	EXPECT_EQ(calls[0].flags, 1u);
	EXPECT_EQ(calls[1].boardIndexArg, CiVFGindex(board));
	EXPECT_EQ(calls[1].board, uint64_t(uintptr_t(board)));
	EXPECT_STREQ(calls[3].nodeName, "ExposureTime");
	EXPECT_EQ(calls[4].field, 4097u);
	EXPECT_STREQ(calls[4].valueText, "12");
	// The size is passed on as given: 2 for "12", which leaves out the terminating zero.
	EXPECT_EQ(calls[4].sizeIn, 2u);
}

// The library stays loaded while a loader holds it; one that never opened it closes nothing.
TEST_F(GenTLLoader, OnlyALoaderThatOpenedTheLibraryClosesIt)
{
	auto holder = std::make_unique<ZTGTLUtil>();
	ASSERT_TRUE(holder->IsGood());
	ASSERT_TRUE(libraryLoaded());
	// This loader is created and destroyed without an IsGood call, so it holds no reference that
	// it could give back.
	std::make_unique<ZTGTLUtil>().reset();
	EXPECT_TRUE(libraryLoaded());
	auto second = std::make_unique<ZTGTLUtil>();
	ASSERT_TRUE(second->IsGood());
	second.reset();
	EXPECT_TRUE(libraryLoaded()) << "each loader holds its own reference";
}

using GenTLLoaderNoNodeClose = cGentlTest;

TEST_F(GenTLLoaderNoNodeClose, EveryNodeCloseThrowsItsSymbolAndTheOthersWork)
{
	ZTGTLUtil gtl;
	// Opening succeeds although a symbol is missing, because entries are looked up when they are
	// called. The lack shows only in NodeClose.
	ASSERT_TRUE(gtl.IsGood());
	ZTGTLDev device = nullptr;
	ZTGTLNode node = nullptr;
	ASSERT_EQ(gtl.DevOpenEx(CiVFGindex(board), board, 0, &device), 0);
	ASSERT_EQ(gtl.NodeOpen(device, "DeviceUserID", &node), 0);
	EXPECT_EQ(gtl.NodeWrite(node, ZTGTLUtil::kNodeValueStr, "3", 1), 0);
	for (int i = 0; i < 2; ++i) {
		SCOPED_TRACE(i);
		EXPECT_EQ(thrown([&] { gtl.NodeClose(node); }), "ZTGTLNodeClose load failure.");
		const std::vector<std::string> errors = texts(kSymbolTitle);
		ASSERT_EQ(errors.size(), size_t(i + 1)) << "looked up again at every call";
		EXPECT_EQ(errors.back().rfind("ZTGTLUtil 'ZTGTLNodeClose' symbol lookup error: ", 0),
		          0u);
		EXPECT_LE(errors.back().size(), 127u);
	}
	EXPECT_EQ(gtl.DevClose(device), 0);
}

using GenTLLoaderNoLibrary = cGentlTest;

TEST_F(GenTLLoaderNoLibrary, BothPathsAreTriedAtEveryAskAndTheWrappersThrow)
{
	// The test means something only if nothing else in the process has already loaded the library.
	ASSERT_FALSE(libraryLoaded());
	ZTGTLUtil gtl;
	EXPECT_FALSE(gtl.IsGood());
	std::vector<std::string> errors = texts(kLoadTitle);
	ASSERT_EQ(errors.size(), 2u);
	EXPECT_NE(errors[0].find("/usr/local/lib/Zentrel/libZTGTLUtil.so"), std::string::npos);
	EXPECT_NE(errors[1].find("libZTGTLUtil.so"), std::string::npos);
	EXPECT_FALSE(gtl.IsGood());
	// A failed open is not remembered: the second ask goes through both paths again and adds two
	// more messages.
	EXPECT_EQ(texts(kLoadTitle).size(), 4u);
	ZTGTLDev device = nullptr;
	EXPECT_EQ(thrown([&] { gtl.DevOpenEx(0, board, 0, &device); }),
	          "ZTGTLUtil library load failure.");
	// The wrapper throws before anything is written through the pointer.
	EXPECT_EQ(device, nullptr);
}
