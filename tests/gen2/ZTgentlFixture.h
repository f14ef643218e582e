// Fixture of the tests that load the GenTL utility library at run time: a board object on the
// simulator, the diagnostics pushed, and the controls of the library copy the loader opened.
#pragma once

#include <string>
#include <vector>

#include "ZTGTLUtilTest.h"
#include "ZTci.h"
#include "board/gen2/ZTGTLUtil.h"
#include "support/ZTsimFixture.h"

struct tPushed {
	unsigned type;
	std::string title, text;
};

class cGentlTest : public cZTsimTest
{
public:

	// The controls of the library copy this process has loaded; nullptr when none is.
	struct tControls {
		decltype(&ZTGTestReset) reset;
		decltype(&ZTGTestTraceCount) count;
		decltype(&ZTGTestTraceEntry) entry;
		decltype(&ZTGTestTraceClear) clear;
		decltype(&ZTGTestFail) fail;
	};
	static const tControls *controls();
	static bool libraryLoaded();
	static std::vector<tZTGTestCall> trace();
	static void clearTrace();

	// Diagnostics since the last clear, and those of one title.
	static std::vector<tPushed> &pushed();
	static std::vector<std::string> texts(const std::string &title);
	// The trace in short: "DevOpenEx NodeOpen:Name NodeWrite:text/size NodeClose DevClose".
	static std::string calls();
	static void captureLog();
	// Why the running test cannot run here, or "": each suite is written for one copy of the
	// library on the loader's path (its name ends in NoNodeClose for the copy without
	// ZTGTLNodeClose, in NoLibrary for none). A program run on its own skips the suites of the
	// other copies; under ctest, which names the copy in ZT_GENTL_COPY, another copy fails.
	static std::string wrongCopy();

protected:
	void SetUp() override;
	void TearDown() override;

	tCIp board = nullptr; // node 0 of the default set, open for writing
};
