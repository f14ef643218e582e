// Applications: the event loop and its exits, the video thread's life, many displays at once.
#include "PictoraFixture.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace
{

using namespace std::chrono_literals;
using PictoraApps = PictoraDisplay;

std::string videoDriver()
{
	char name[32] = "?";
	EXPECT_EQ(PictoraTestVideoDriver(name, sizeof name), PT_OK);
	return name;
}

// PTAppExec on its own thread, as the module's display thread runs it. Ended when destroyed, so
// a failed check cannot leave the test waiting for it.
class LoopThread
{
public:
	explicit LoopThread(PTApp app)
	    : m_app(app), m_result(std::async(std::launch::async, [app] {
		      int32_t code = -1;
		      PTRC rc = PTAppExec(app, &code);
		      return std::make_pair(rc, code);
	      }))
	{
	}
	~LoopThread()
	{
		if (m_result.valid() && m_result.wait_for(0ms) != std::future_status::ready) {
			PTAppExit(m_app, 0);
			m_result.wait_for(5s);
		}
	}
	bool endsWithin(std::chrono::milliseconds limit)
	{
		return m_result.wait_for(limit) == std::future_status::ready;
	}
	// PTAppExec's code and the exit code it gave.
	std::pair<PTRC, int32_t> result() { return m_result.get(); }

private:
	PTApp m_app;
	std::future<std::pair<PTRC, int32_t>> m_result;
};

// Waits (bounded) until the application's loop runs.
bool inLoopSoon(PTApp app)
{
	for (int i = 0; i < 5000 && !PictoraTestInLoop(app); ++i)
		std::this_thread::sleep_for(1ms);
	return PictoraTestInLoop(app);
}

TEST_F(PictoraApps, ExitFromAnotherThreadEndsTheLoop)
{
	LoopThread loop(app);
	// Makes sure the exit finds the loop waiting, not only an exit kept for later.
	ASSERT_TRUE(inLoopSoon(app));
	ASSERT_EQ(PTAppExit(app, 7), PT_OK);
	ASSERT_TRUE(loop.endsWithin(5s));
	EXPECT_EQ(loop.result(), std::make_pair(PTRC(PT_OK), int32_t(7)));
}

// Close right after open: the exit comes before the loop runs and must not be lost.
TEST_F(PictoraApps, ExitBeforeTheLoopIsKeptForIt)
{
	ASSERT_EQ(PTAppExit(app, 2), PT_OK);
	int32_t code = -1;
	EXPECT_EQ(PTAppExec(app, &code), PT_OK);
	EXPECT_EQ(code, 2);
	EXPECT_EQ(PictoraTestInLoop(app), 0);
	// Taken by that loop: the next one waits again.
	LoopThread loop(app);
	ASSERT_TRUE(inLoopSoon(app));
	EXPECT_FALSE(loop.endsWithin(10ms));
	ASSERT_EQ(PTAppExit(app, 0), PT_OK);
	ASSERT_TRUE(loop.endsWithin(5s));
	EXPECT_EQ(loop.result().first, PT_OK);
}

TEST_F(PictoraApps, UserCloseEndsTheLoopAndRetiresTheWindow)
{
	uint8_t pixel = 0;
	image = {&pixel, 1, 1, PT_FMT_GRAY8, nullptr};
	ASSERT_EQ(PTSetPropBool(window, PT_WINDOW_VISIBLE, 1), PT_OK);
	LoopThread loop(app);
	ASSERT_EQ(PictoraTestCloseWindow(window), PT_OK);
	ASSERT_TRUE(loop.endsWithin(5s));
	EXPECT_EQ(loop.result(), std::make_pair(PTRC(PT_OK), int32_t(0)));
	EXPECT_EQ(PTWindowIsGood(window), 0);
	EXPECT_EQ(windowState(window).shown, 0);
	EXPECT_EQ(PTWindowSetNextFrame(window, &image), PT_ERR_CLOSED);
	EXPECT_EQ(PTWindowDestroy(window), PT_OK);
}

TEST_F(PictoraApps, BusyWhileTheLoopRuns)
{
	LoopThread loop(app);
	ASSERT_TRUE(inLoopSoon(app));
	EXPECT_EQ(PTAppExec(app, nullptr), PT_ERR_BUSY);
	EXPECT_EQ(PTAppDestroy(app), PT_ERR_BUSY);
	ASSERT_EQ(PTAppExit(app, 0), PT_OK);
	ASSERT_TRUE(loop.endsWithin(5s));
	EXPECT_EQ(loop.result().first, PT_OK);
}

// Headless: no display server and no driver chosen give the dummy driver; the video thread
// lives from the first application to the end of the last.
TEST(PictoraVideo, RunsHeadlessFromTheFirstApplicationToTheLast)
{
	EXPECT_EQ(videoDriver(), "");
	PTApp first = nullptr, second = nullptr;
	ASSERT_EQ(PTAppCreate(0, nullptr, &first), PT_OK);
	EXPECT_EQ(videoDriver(), "dummy");
	ASSERT_EQ(PTAppCreate(0, nullptr, &second), PT_OK);
	ASSERT_EQ(PTAppDestroy(first), PT_OK);
	EXPECT_EQ(videoDriver(), "dummy");
	PTWindow window = nullptr;
	EXPECT_EQ(PTWindowCreate(second, &window, nullptr), PT_OK);
	ASSERT_EQ(PTAppDestroy(second), PT_OK);
	EXPECT_EQ(videoDriver(), "");
	// And starts again for the next one.
	ASSERT_EQ(PTAppCreate(0, nullptr, &first), PT_OK);
	ASSERT_EQ(PTWindowCreate(first, &window, nullptr), PT_OK);
	EXPECT_EQ(PTWindowIsGood(window), 1);
	ASSERT_EQ(PTAppDestroy(first), PT_OK);
}

PTbool yes(void *)
{
	return 1;
}
PTbool no(void *)
{
	return 0;
}

// Several displays, each with its own thread doing what the module's display thread does,
// fed frames from the test's thread at the same time: every window draws only its own frames.
TEST(PictoraVideo, SeveralDisplaysAtOnceEachDrawTheirOwnFrames)
{
	constexpr int kDisplays = 4;
	constexpr int kFrames = 3;
	struct Display {
		std::atomic<PTApp> app{nullptr};
		std::atomic<PTWindow> window{nullptr};
		std::promise<void> ready;
		std::thread thread;
		std::vector<std::vector<uint8_t>> frames;
		PTRawImage image{};
	} displays[kDisplays];

	for (int d = 0; d < kDisplays; ++d) {
		Display &dsp = displays[d];
		for (int f = 0; f < kFrames; ++f)
			dsp.frames.emplace_back(16 * 8 * 3, uint8_t(16 * d + f));
		dsp.thread = std::thread([&dsp] {
			PTApp app = nullptr;
			PTWindow window = nullptr;
			if (PTAppCreate(0, nullptr, &app) != PT_OK ||
			    PTWindowCreate(app, &window, &dsp.image) != PT_OK) {
				dsp.ready.set_value();
				return;
			}
			PTSetFeatureBV(window, PT_WINDOW_BV_IS_SETUP, yes);
			PTSetFeatureBV(window, PT_WINDOW_BV_IS_RUNNING, no);
			PTSendSignal(window, PT_WINDOW_FEATURE_SET_CHANGE);
			PTSetPropBool(window, PT_WINDOW_ACQUISITION_FRAMES_LOCKED, 1);
			PTSetPropBool(window, PT_WINDOW_PREVIEW_FRAME_RATE, 1);
			PTSetPropBool(window, PT_WINDOW_VISIBLE, 1);
			dsp.app = app;
			dsp.window = window;
			dsp.ready.set_value();
			PTAppExec(app, nullptr);
			EXPECT_EQ(PTWindowDestroy(window), PT_OK);
			EXPECT_EQ(PTAppDestroy(app), PT_OK);
		});
	}
	for (Display &dsp : displays) {
		ASSERT_EQ(dsp.ready.get_future().wait_for(5s), std::future_status::ready);
		ASSERT_NE(dsp.window.load(), nullptr);
	}

	for (int f = 0; f < kFrames; ++f) {
		for (Display &dsp : displays) {
			dsp.image = {dsp.frames[f].data(), 16, 8, PT_FMT_COLOR24, &dsp.image};
			ASSERT_EQ(PTWindowSetNextFrame(dsp.window, &dsp.image), PT_OK);
		}
		for (Display &dsp : displays)
			windowState(dsp.window);
	}

	for (int d = 0; d < kDisplays; ++d) {
		Display &dsp = displays[d];
		PictoraTestWindowState state = windowState(dsp.window);
		EXPECT_EQ(std::string(state.title),
		          "Pictora " + std::to_string(state.number) + " - set up");
		EXPECT_EQ(state.width, 16);
		std::vector<DumpLine> lines = dumpLines(state.number);
		ASSERT_EQ(lines.size(), size_t(kFrames)) << "display " << d;
		for (int f = 0; f < kFrames; ++f) {
			EXPECT_EQ(lines[f].buffer,
			          reinterpret_cast<uintptr_t>(dsp.frames[f].data()));
			std::vector<uint8_t> raw =
			    readDumpFile("window" + std::to_string(state.number) + "-frame" +
			                 std::to_string(f + 1) + ".raw");
			EXPECT_EQ(raw, dsp.frames[f]);
		}
	}

	for (Display &dsp : displays)
		ASSERT_EQ(PTAppExit(dsp.app, 0), PT_OK);
	for (Display &dsp : displays)
		dsp.thread.join();
	EXPECT_EQ(videoDriver(), "");
}

// Many windows of one application, fed from several threads; destroying the application
// takes every window with it.
TEST_F(PictoraApps, ManyWindowsFedFromSeveralThreads)
{
	constexpr int kWindows = 24;
	std::vector<PTWindow> windows(kWindows);
	std::vector<std::vector<uint8_t>> pixels(kWindows);
	std::vector<PTRawImage> images(kWindows);
	for (int i = 0; i < kWindows; ++i) {
		ASSERT_EQ(PTWindowCreate(app, &windows[i], nullptr), PT_OK);
		pixels[i].assign(8 * 4 * 2, uint8_t(i));
		images[i] = {pixels[i].data(), 8, 4, PT_FMT_GRAY12, nullptr};
	}
	std::vector<std::thread> feeders;
	for (int t = 0; t < 3; ++t)
		feeders.emplace_back([&, t] {
			for (int i = t; i < kWindows; i += 3)
				for (int n = 0; n < 5; ++n)
					EXPECT_EQ(PTWindowSetNextFrame(windows[i], &images[i]),
					          PT_OK);
		});
	for (auto &f : feeders)
		f.join();
	for (int i = 0; i < kWindows; ++i) {
		PictoraTestWindowState state = windowState(windows[i]);
		// Frames set faster than drawn are drawn once, the last one stored.
		EXPECT_GE(state.framesDrawn, 1u);
		EXPECT_LE(state.framesDrawn, 5u);
		std::vector<DumpLine> lines = dumpLines(state.number);
		ASSERT_FALSE(lines.empty());
		EXPECT_EQ(lines.back().buffer, reinterpret_cast<uintptr_t>(pixels[i].data()));
	}
	ASSERT_EQ(PTAppDestroy(app), PT_OK);
	app = nullptr;
	for (PTWindow w : windows)
		EXPECT_EQ(PTWindowIsGood(w), 0);
}

} // namespace
