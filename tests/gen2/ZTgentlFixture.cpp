// Fixture of the tests that load the GenTL utility library at run time.
#include "ZTgentlFixture.h"

#include <dlfcn.h>

#include <cstdlib>

#include "board/core/ZTciLibBasePriv.h"

#ifndef ZT_GENTL_TREE
#error "ZT_GENTL_TREE names the node-tree file of the simulated camera"
#endif

namespace
{

// Shared by the log hook, which appends, and pushed(), which hands it out by reference so that a
// test can clear it. It stands at file level because capture() is a plain function with no context
// argument to carry a fixture.
std::vector<tPushed> sPushed;

int capture(unsigned type, unsigned, const char *title, const char *text)
{
	// A std::string must not be built from a null pointer, so a missing title or text is stored as
	// an empty string.
	sPushed.push_back({type, title ? title : "", text ? text : ""});
	return 0;
}

} // namespace

void cGentlTest::captureLog()
{
	sPushed.clear();
	ZTsetLogPush(capture);
}

// Turns the trace into one line that a test can compare: entries in order, separated by spaces. A
// ZTGTLNodeWrite of text "12" with size 4 becomes "NodeWrite:12/4".
std::string cGentlTest::calls()
{
	std::string out;
	for (const tZTGTestCall &c : trace()) {
		std::string entry = c.entry;
		// rfind() from position 0 is a starts-with test; 5 is the length of the prefix cut off.
		if (entry.rfind("ZTGTL", 0) == 0)
			entry = entry.substr(5);
		if (entry == "NodeOpen")
			entry += std::string(":") + c.nodeName;
		else if (entry == "NodeWrite")
			entry += std::string(":") + c.valueText + "/" + std::to_string(c.sizeIn);
		out += (out.empty() ? "" : " ") + entry;
	}
	return out;
}

std::string cGentlTest::wrongCopy()
{
	// Opening the copy on the path may leave it loaded: the tests do not rely on its absence.
	std::string onPath = "none";
	if (void *handle = dlopen(ZTGTLUtil::kFileName, RTLD_LAZY | RTLD_LOCAL)) {
		// The presence of one symbol tells the two copies apart; when dlopen() failed, onPath
		// stays "none".
		onPath = dlsym(handle, "ZTGTLNodeClose") ? "full" : "no-node-close";
		dlclose(handle);
	}
	const std::string suite = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
	auto endsWith = [&](const std::string &tail) {
		return suite.size() >= tail.size() && suite.compare(suite.size() - tail.size(), tail.size(), tail) == 0;
	};
	// A suite with neither ending is taken to be written for the full copy.
	const std::string wanted = endsWith("NoLibrary") ? "none" : endsWith("NoNodeClose") ? "no-node-close" : "full";
	if (onPath == wanted)
		return "";
	const std::string why = "written for the library copy '" + wanted + "', the path has '" + onPath + "'";
	if (const char *named = std::getenv("ZT_GENTL_COPY")) {
		ADD_FAILURE() << why << " (ZT_GENTL_COPY=" << named << ")";
		// The failure is already recorded, so "" is returned: SetUp() then goes on instead of
		// turning the failure into a skip.
		return "";
	}
	return why;
}

void cGentlTest::SetUp()
{
	// The skip returns before the base SetUp() has run, which is why TearDown() has to check for
	// it as well.
	if (const std::string why = wrongCopy(); !why.empty())
		GTEST_SKIP() << why;
	cZTsimTest::SetUp();
	captureLog();
	setenv("ZENTREL_GENTL_XML", ZT_GENTL_TREE, 1);
	// Has an effect only when an earlier test left the library loaded; otherwise there are no
	// controls yet.
	if (const tControls *c = controls())
		c->reset();
	ASSERT_EQ(CiVFGopen(0, 2, &board), kCIEnoErr);
	// Drops what opening the board logged, so that a test sees only diagnostics it caused.
	sPushed.clear();
}

void cGentlTest::TearDown()
{
	if (IsSkipped())
		return;
	// The handle is still null when the open in SetUp() failed, since TearDown() runs after a
	// failed assertion too.
	if (board)
		CiVFGclose(board);
	if (const tControls *c = controls())
		c->reset();
	unsetenv("ZENTREL_GENTL_XML");
	ZTsetLogPush(nullptr);
	cZTsimTest::TearDown();
}

bool cGentlTest::libraryLoaded()
{
	// RTLD_NOLOAD only finds a library that is already loaded, so asking does not change the
	// answer. A handle found this way adds a reference, which the dlclose() gives back.
	void *handle = dlopen(ZTGTLUtil::kFileName, RTLD_LAZY | RTLD_NOLOAD);
	if (handle)
		dlclose(handle);
	return handle != nullptr;
}

const cGentlTest::tControls *cGentlTest::controls()
{
	// Filled again on each call, because the library can be loaded or dropped between calls. The
	// pointer returned refers to this one struct, so fetch it anew rather than keep it.
	static tControls found{};
	void *handle = dlopen(ZTGTLUtil::kFileName, RTLD_LAZY | RTLD_NOLOAD);
	if (!handle)
		return nullptr;
	found.reset = reinterpret_cast<decltype(found.reset)>(dlsym(handle, "ZTGTestReset"));
	found.count = reinterpret_cast<decltype(found.count)>(dlsym(handle, "ZTGTestTraceCount"));
	found.entry = reinterpret_cast<decltype(found.entry)>(dlsym(handle, "ZTGTestTraceEntry"));
	found.clear = reinterpret_cast<decltype(found.clear)>(dlsym(handle, "ZTGTestTraceClear"));
	found.fail = reinterpret_cast<decltype(found.fail)>(dlsym(handle, "ZTGTestFail"));
	dlclose(handle); // the loader's own reference keeps it
	// A library lacking even one of the five test entry points counts as having no controls, so
	// callers need not check the members.
	return found.reset && found.count && found.entry && found.clear && found.fail ? &found
	                                                                             : nullptr;
}

std::vector<tZTGTestCall> cGentlTest::trace()
{
	std::vector<tZTGTestCall> out;
	const tControls *c = controls();
	if (!c)
		return out;
	const int n = c->count();
	for (int i = 0; i < n; ++i) {
		tZTGTestCall call{};
		// An entry the library refuses to give is left out, so the result can be shorter than the
		// count.
		if (c->entry(unsigned(i), &call) == 0)
			out.push_back(call);
	}
	return out;
}

void cGentlTest::clearTrace()
{
	if (const tControls *c = controls())
		c->clear();
}

std::vector<tPushed> &cGentlTest::pushed()
{
	return sPushed;
}

std::vector<std::string> cGentlTest::texts(const std::string &title)
{
	std::vector<std::string> out;
	for (const tPushed &p : sPushed)
		if (p.title == title)
			out.push_back(p.text);
	return out;
}
