// A visible window on a real X server (a virtual one): the screen shows the frame.
#include "PictoraFixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

// Shows a two-coloured frame in a window on a virtual X server and finds both colours in the file
// the server keeps of its screen. VirtualXServer starts the server as a child process and learns
// its display number through a pipe. That number must be in DISPLAY before the application is
// created, and the application must be destroyed before the server stops. findColour turns the
// screen file into a box and a pixel count for each colour, which the test polls until both halves
// are complete. The environment declared here is handed to the child.
extern char **environ;

namespace
{

using namespace std::chrono_literals;

constexpr const char *kXvfb = "/usr/bin/Xvfb";

// A virtual X server of its own, writing its screen to a file (X window dump format).
class VirtualXServer
{
public:
	explicit VirtualXServer(const std::string &screenDir)
	{
		int fds[2];
		if (pipe(fds) != 0)
			return;
		// The child inherits the write end under the same descriptor number, so the number can be
		// passed as an argument.
		std::string fd = std::to_string(fds[1]);
		const char *argv[] = {kXvfb,       "-displayfd", fd.c_str(), "-screen",
		                      "0",         "320x240x24", "-fbdir",   screenDir.c_str(),
		                      "-nolisten", "tcp",        nullptr};
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addclose(&actions, fds[0]);
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
		posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
		if (posix_spawn(&m_pid, kXvfb, &actions, nullptr, const_cast<char **>(argv),
		                environ) != 0)
			m_pid = -1;
		posix_spawn_file_actions_destroy(&actions);
		// The parent must give up its own write end before reading. Otherwise a server that dies
		// early would not end the pipe, and the read loop would wait for its timeout.
		close(fds[1]);
		// The server writes its display number once it accepts clients.
		std::string number;
		pollfd p{fds[0], POLLIN, 0};
		char c;
		// Reads byte by byte up to the newline and waits at most 10 seconds for each byte. A
		// timeout, a closed pipe or an error ends the loop too. The text "5" and a newline become
		// the display ":5"; no digits leave the display empty, which the test takes as a failed
		// start.
		while (m_pid > 0 && poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 &&
		       c != '\n')
			number += c;
		close(fds[0]);
		if (!number.empty())
			m_display = ":" + number;
	}
	~VirtualXServer()
	{
		if (m_pid <= 0)
			return;
		kill(m_pid, SIGTERM);
		// Gives the server about 5 seconds (500 times 10 ms) to end after SIGTERM. The loop also
		// reaps the child as soon as it has ended.
		for (int i = 0; i < 500 && waitpid(m_pid, nullptr, WNOHANG) == 0; ++i)
			std::this_thread::sleep_for(10ms);
		// Gives 0 only while the child still runs. If the loop has already reaped it, waitpid
		// returns -1 and no kill is sent to a process number that is no longer ours.
		if (waitpid(m_pid, nullptr, WNOHANG) == 0) {
			kill(m_pid, SIGKILL);
			waitpid(m_pid, nullptr, 0);
		}
	}
	const std::string &display() const { return m_display; }

private:
	pid_t m_pid = -1;
	std::string m_display;
};

// Reads four bytes, highest first: 00 00 01 40 gives 320. The caller must make sure that at + 3
// lies inside the buffer.
uint32_t bigEndian32(const std::vector<uint8_t> &b, size_t at)
{
	return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 |
	       b[at + 3];
}

struct Box {
	// The start values are an empty box: the first matching pixel replaces all four edges through
	// min and max. Width and height mean something only when count is above 0. Columns 16 to 31
	// give a width of 16.
	int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
	int width() const { return right - left + 1; }
	int height() const { return bottom - top + 1; }
};

// Where the screen shows one colour: its bounding box and how many pixels have it.
Box findColour(const std::vector<uint8_t> &xwd, uint8_t r, uint8_t g, uint8_t b)
{
	Box box;
	// The file may be missing or half written when it is read. Such data, or a layout other than
	// 32 bits per pixel, gives the empty box, and the caller simply tries again.
	if (xwd.size() < 100 || bigEndian32(xwd, 4) != 7 || bigEndian32(xwd, 44) != 32)
		return box;
	const uint32_t headerSize = bigEndian32(xwd, 0), width = bigEndian32(xwd, 16),
	               height = bigEndian32(xwd, 20), lsbFirst = bigEndian32(xwd, 28) == 0,
	               stride = bigEndian32(xwd, 48), ncolors = bigEndian32(xwd, 76);
	// The pixels follow the header and the colour table, which takes 12 bytes for each entry.
	const size_t pixels = size_t(headerSize) + size_t(ncolors) * 12;
	if (xwd.size() < pixels + size_t(stride) * height)
		return box;
	for (uint32_t y = 0; y < height; ++y) {
		for (uint32_t x = 0; x < width; ++x) {
			// Steps from row to row by the stride stored in the file, as a row may be longer than
			// its visible pixels.
			const uint8_t *p = &xwd[pixels + size_t(y) * stride + size_t(x) * 4];
			uint32_t v = lsbFirst
			                 ? (uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0])
			                 : (uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
			// Compares the low 24 bits; the top byte of the word is no part of the colour.
			if (((v >> 16) & 0xFF) != r || ((v >> 8) & 0xFF) != g || (v & 0xFF) != b)
				continue;
			box.left = std::min(box.left, int(x));
			box.right = std::max(box.right, int(x));
			box.top = std::min(box.top, int(y));
			box.bottom = std::max(box.bottom, int(y));
			++box.count;
		}
	}
	return box;
}

TEST(PictoraXServer, VisibleWindowShowsTheFrame)
{
	if (access(kXvfb, X_OK) != 0)
		GTEST_SKIP() << "no virtual X server (xvfb) installed";
	const std::string screenDir = dumpFolder() + "/screen";
	ASSERT_EQ(mkdir(screenDir.c_str(), 0755), 0);
	VirtualXServer server(screenDir);
	ASSERT_FALSE(server.display().empty()) << "the virtual X server did not start";
	// No video thread runs here yet, so the environment may change.
	setenv("DISPLAY", server.display().c_str(), 1);

	// Left half one colour, right half another, as 24-bit RGB.
	constexpr int kWidth = 32, kHeight = 16;
	std::vector<uint8_t> frame(kWidth * kHeight * 3);
	for (int i = 0; i < kWidth * kHeight; ++i) {
		// Columns 0 to 15 of each row are left, 16 to 31 right, which makes 256 pixels of each
		// colour.
		const bool left = i % kWidth < kWidth / 2;
		frame[3 * i] = left ? 200 : 20;
		frame[3 * i + 1] = left ? 30 : 180;
		frame[3 * i + 2] = left ? 90 : 60;
	}
	PTApp app = nullptr;
	PTWindow window = nullptr;
	ASSERT_EQ(PTAppCreate(0, nullptr, &app), PT_OK);
	char driver[32] = "";
	PictoraTestVideoDriver(driver, sizeof driver);
	// On another driver the window would not reach the virtual server, and the search below could
	// find nothing.
	EXPECT_STREQ(driver, "x11");
	ASSERT_EQ(PTWindowCreate(app, &window, nullptr), PT_OK);
	PTRawImage image{frame.data(), kWidth, kHeight, PT_FMT_COLOR24, nullptr};
	ASSERT_EQ(PTSetPropBool(window, PT_WINDOW_VISIBLE, 1), PT_OK);
	ASSERT_EQ(PTWindowSetNextFrame(window, &image), PT_OK);

	// The server draws in its own time: look at the screen until both halves are there.
	Box left, right;
	// At most 250 looks with 20 ms between them, about 5 seconds. The file is opened anew each
	// time to see the current screen.
	for (int i = 0; i < 250; ++i) {
		std::ifstream in(screenDir + "/Xvfb_screen0", std::ios::binary);
		std::vector<uint8_t> xwd{std::istreambuf_iterator<char>(in),
		                         std::istreambuf_iterator<char>()};
		left = findColour(xwd, 200, 30, 90);
		right = findColour(xwd, 20, 180, 60);
		if (left.count == kWidth * kHeight / 2 && right.count == kWidth * kHeight / 2)
			break;
		std::this_thread::sleep_for(20ms);
		// After every 25 looks, about half a second, the same frame is set again.
		if (i % 25 == 24) {
			ASSERT_EQ(PTWindowSetNextFrame(window, &image), PT_OK);
		}
	}
	EXPECT_EQ(left.count, kWidth * kHeight / 2);
	EXPECT_EQ(left.width(), kWidth / 2);
	EXPECT_EQ(left.height(), kHeight);
	EXPECT_EQ(right.count, kWidth * kHeight / 2);
	// The halves must touch without a gap and start on the same row. With the exact counts this
	// shows the frame unscaled and with left and right in order.
	EXPECT_EQ(right.left, left.right + 1);
	EXPECT_EQ(right.top, left.top);

	EXPECT_EQ(PTAppDestroy(app), PT_OK);
	unsetenv("DISPLAY");
}

} // namespace
