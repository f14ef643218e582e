// The board-core test fixture.
#include "ZTboardFixture.h"

#include <cstdarg>
#include <cstdlib>

#include "board/core/ZTciLibBasePriv.h"

// Gives each board-core test the same start and end: SetUp clears the option variables, the
// callback and the captures, then installs the fake driver, and TearDown undoes the installation.
// Diagnostics arrive through ZTcaptureCallback and captureLog in two process-wide vectors, which
// the fixture's query methods read back. The vectors outlive a test, so SetUp empties them before
// it connects the log capture.
std::vector<tCallbackLine> gCallback;
std::vector<tLogLine> gLog;

const char *const kOptionVariables[15] = {
	"ZENTREL_INSTALL_DIRS", "ZENTREL_OVERRIDE_CAMFN", "ZENTREL_LIE_SYNTHETIC", "ZENTREL_FORCE_LIB_LOG",
	"ZENTREL_FORCE_CL_LOG", "ZENTREL_CUSTOM_USER_FLAGS", "ZENTREL_FORMAT_PPC", "ZENTREL_PER_IOCTL_DELAY",
	"ZENTREL_FW_NO_VALIDATE", "ZENTREL_ALLOW_TCXP", "ZENTREL_DEBUG_PRIVATE", "ZENTREL_OVERRIDE_FORMAT",
	"ZENTREL_SHOW_SASD", "ZENTREL_CXP_RETRY", "ZENTREL_CXP_IO_DELAY",
};

int ZTcaptureCallback(const char *format, ...)
{
	char text[2048];
	va_list args;
	va_start(args, format);
	// Text past 2047 characters is cut in the capture, while n still holds the full length.
	int n = vsnprintf(text, sizeof text, format, args);
	va_end(args);
	gCallback.push_back({format, text});
	return n;
}

namespace {

int captureLog(unsigned type, unsigned source, const char *title, const char *text)
{
	gLog.push_back({type, source, title, text});
	return 0;
}

} // namespace

void cTestVFG::SetFramesMapped(bool mapped)
{
	// A frame-pointer array without a map, as far as the status checks need one.
	mFramePointers = mapped ? mFakeFrame : nullptr;
}

void BoardCore::SetUp()
{
	// Variables inherited from the calling shell would otherwise change what a test sees.
	for (const char *name : kOptionVariables)
		unsetenv(name);
	cZTVFG::SetDebug(nullptr, -1, nullptr);
	gCallback.clear();
	gLog.clear();
	ZTsetLogPush(captureLog);
	dev = &ZTinstallFakeDevice();
}

void BoardCore::TearDown()
{
	// Must come before the uninstall, which deletes the object dev points to.
	EXPECT_TRUE(dev->openFds.empty()) << "descriptor left open";
	ZTuninstallFakeDevice();
	ZTsetLogPush(nullptr);
	cZTVFG::SetDebug(nullptr, -1, nullptr);
	for (const char *name : kOptionVariables)
		unsetenv(name);
}

void BoardCore::CaptureCallback()
{
	cZTVFG::SetDebug(nullptr, -1, ZTcaptureCallback);
}

std::vector<std::string> BoardCore::CallbackTexts() const
{
	std::vector<std::string> texts;
	for (const tCallbackLine &line : gCallback)
		texts.push_back(line.text);
	return texts;
}

std::vector<std::string> BoardCore::LogTexts(const std::string &title) const
{
	std::vector<std::string> texts;
	for (const tLogLine &line : gLog)
		if (line.title == title)
			texts.push_back(line.text);
	return texts;
}

bool BoardCore::Logged(const std::string &text) const
{
	for (const tLogLine &line : gLog)
		if (line.text == text)
			return true;
	return false;
}
