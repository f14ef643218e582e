// A display made as the Python module makes one, and readers of the dump it writes.
#include "PictoraFixture.h"

#include "support/TempDir.h"

#include <stdlib.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

namespace
{

// The environment is set before the video thread exists, so nothing reads it while it changes.
// The tests always run headless: no display server is named and no driver chosen.
class PictoraEnvironment : public ::testing::Environment
{
public:
	void SetUp() override
	{
		unsetenv("DISPLAY");
		unsetenv("WAYLAND_DISPLAY");
		unsetenv("SDL_VIDEODRIVER");
		m_dir = std::make_unique<TempDir>();
		setenv(PICTORA_DUMP_ENV, m_dir->path().c_str(), 1);
	}
	void TearDown() override { m_dir.reset(); }
	const std::string &folder() const { return m_dir->path(); }

private:
	std::unique_ptr<TempDir> m_dir;
};

PictoraEnvironment *environment =
    static_cast<PictoraEnvironment *>(::testing::AddGlobalTestEnvironment(new PictoraEnvironment));

} // namespace

// On a real X server the video system asks the session bus for an input method; libdbus keeps
// what it allocated for a bus it could not reach, which is neither ours nor the library's.
extern "C" const char *__lsan_default_suppressions()
{
	return "leak:libdbus-1.so\n";
}

const std::string &dumpFolder()
{
	return environment->folder();
}

std::vector<uint8_t> readDumpFile(const std::string &name)
{
	std::ifstream in(dumpFolder() + "/" + name, std::ios::binary);
	return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<DumpLine> dumpLines(uint64_t window)
{
	std::vector<DumpLine> lines;
	std::ifstream in(dumpFolder() + "/pictora.log");
	std::string text;
	while (std::getline(in, text)) {
		DumpLine d;
		int n = std::sscanf(text.c_str(),
		                    "window=%" SCNu64 " frame=%" SCNu64 " buffer=%" SCNxPTR
		                    " width=%" SCNu64 " height=%" SCNu64
		                    " format=%d setup=%d running=%d",
		                    &d.window, &d.frame, &d.buffer, &d.width, &d.height, &d.format,
		                    &d.setup, &d.running);
		EXPECT_EQ(n, 8) << "log line: " << text;
		if (n == 8 && d.window == window)
			lines.push_back(d);
	}
	return lines;
}

PictoraTestWindowState windowState(PTWindow window)
{
	PictoraTestWindowState state{};
	EXPECT_EQ(PictoraTestDescribeWindow(window, &state), PT_OK);
	return state;
}

void PictoraDisplay::SetUp()
{
	ASSERT_EQ(PTAppCreate(0, nullptr, &app), PT_OK);
	ASSERT_EQ(PTWindowCreate(app, &window, &image), PT_OK);
}

void PictoraDisplay::TearDown()
{
	PictoraTestFailNext(nullptr);
	if (app) {
		EXPECT_EQ(PTAppDestroy(app), PT_OK);
	}
}

DumpLine PictoraDisplay::drawAndWait(const void *buffer, uint64_t width, uint64_t height,
                                     PTFormat format)
{
	image = {buffer, width, height, format, &image};
	EXPECT_EQ(PTWindowSetNextFrame(window, &image), PT_OK);
	PictoraTestWindowState state = windowState(window);
	std::vector<DumpLine> lines = dumpLines(state.number);
	if (lines.empty()) {
		ADD_FAILURE() << "no frame drawn";
		return {};
	}
	return lines.back();
}
