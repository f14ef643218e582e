// Windows: refused handles, showing and sizing, features in the title, stored settings, armed
// failures.
#include "PictoraFixture.h"

#include <functional>

namespace
{

using PictoraWindows = PictoraDisplay;

// Drives the window library through its C entries and checks the result codes, then reads the
// effects back through windowState, the dump lines and the PictoraTest calls. Most tests run on
// the fixture's application and window; the feature test creates its own so that it can pass user
// data. The table from windowCalls is shared by the test of refused handles and the test of the
// stale-handle count. Frames are set first and the state is queried afterwards, since the tests
// take a state query to show the frames set before it.
PTbool answerYes(void *)
{
	return 1;
}

// Every entry that takes a window, called on one handle.
struct WindowCall {
	const char *name;
	std::function<PTRC(PTWindow)> call;
};

// Pairs a label for failure messages with a call that needs nothing but the handle. PTWindowIsGood
// is left out because it returns a PTbool and no result code, so the tests call it separately.
std::vector<WindowCall> windowCalls()
{
	// The pixel and the image are static because the lambdas use them without a capture and run
	// after this function has returned.
	static const uint8_t pixel = 0;
	static const PTRawImage image{&pixel, 1, 1, PT_FMT_GRAY8, nullptr};
	return {
	    {"PTWindowSetNextFrame", [](PTWindow w) { return PTWindowSetNextFrame(w, &image); }},
	    {"PTSetFeatureBV",
	     [](PTWindow w) { return PTSetFeatureBV(w, PT_WINDOW_BV_IS_SETUP, answerYes); }},
	    {"PTSendSignal",
	     [](PTWindow w) { return PTSendSignal(w, PT_WINDOW_FEATURE_SET_CHANGE); }},
	    {"PTSetPropBool", [](PTWindow w) { return PTSetPropBool(w, PT_WINDOW_VISIBLE, 1); }},
	    {"PTWindowDestroy", [](PTWindow w) { return PTWindowDestroy(w); }},
	};
}

TEST_F(PictoraWindows, NullAndDestroyedWindowsAreRefused)
{
	PTWindow destroyed = window;
	ASSERT_EQ(PTWindowDestroy(destroyed), PT_OK);
	// A handle of another kind is no window either.
	PTWindow appAsWindow = reinterpret_cast<PTWindow>(app);
	// Three kinds of bad handle go through the same table: null, one destroyed above, and a live
	// handle of an application. Each must get the same refusal from each entry.
	for (PTWindow w : {PTWindow(nullptr), destroyed, appAsWindow}) {
		EXPECT_EQ(PTWindowIsGood(w), 0);
		for (const WindowCall &c : windowCalls())
			EXPECT_EQ(c.call(w), PT_ERR_BAD_HANDLE) << c.name;
	}
	// The application lives on and makes a new window with a new handle.
	PTWindow again = nullptr;
	ASSERT_EQ(PTWindowCreate(app, &again, nullptr), PT_OK);
	// If the new window took over the old handle's value, the stale handle would look good again
	// and the last check below could not hold.
	EXPECT_NE(again, destroyed);
	EXPECT_EQ(PTWindowIsGood(again), 1);
	EXPECT_EQ(PTWindowIsGood(destroyed), 0);
}

TEST_F(PictoraWindows, NullAndDestroyedApplicationsAreRefused)
{
	PTApp destroyed = app;
	ASSERT_EQ(PTAppDestroy(destroyed), PT_OK);
	// Drops the destroyed handle, so that the fixture's member no longer names an application that
	// is gone. The refused create at the end also gets this member as its output.
	app = nullptr;
	EXPECT_EQ(PTWindowIsGood(window), 0) << "the application's windows go with it";
	for (PTApp a : {PTApp(nullptr), destroyed}) {
		// Starts as a non-null value, so the null check below proves that a refused create clears
		// its output instead of leaving it untouched.
		PTWindow w = reinterpret_cast<PTWindow>(1);
		int32_t code = 0;
		EXPECT_EQ(PTWindowCreate(a, &w, nullptr), PT_ERR_BAD_HANDLE);
		EXPECT_EQ(w, nullptr);
		EXPECT_EQ(PTAppExec(a, &code), PT_ERR_BAD_HANDLE);
		EXPECT_EQ(PTAppExit(a, 0), PT_ERR_BAD_HANDLE);
		EXPECT_EQ(PTAppDestroy(a), PT_ERR_BAD_HANDLE);
	}
	EXPECT_EQ(PTAppCreate(0, nullptr, nullptr), PT_ERR_INVALID_ARG);
	EXPECT_EQ(PTAppCreate(-1, nullptr, &app), PT_ERR_INVALID_ARG);
}

TEST_F(PictoraWindows, CreatedHiddenAndShownSizedToTheFrame)
{
	PictoraTestWindowState state = windowState(window);
	EXPECT_EQ(state.shown, 0);
	EXPECT_EQ(state.good, 1);

	std::vector<uint8_t> small(64 * 48), wide(80 * 20), huge(4096 * 512);
	// This frame is set while the window is still hidden. The size of 64 x 48 read after showing
	// must therefore come from a frame that was set before.
	image = {small.data(), 64, 48, PT_FMT_GRAY8, nullptr};
	ASSERT_EQ(PTWindowSetNextFrame(window, &image), PT_OK);
	ASSERT_EQ(PTSetPropBool(window, PT_WINDOW_VISIBLE, 1), PT_OK);
	state = windowState(window);
	EXPECT_EQ(state.shown, 1);
	EXPECT_EQ(state.width, 64);
	EXPECT_EQ(state.height, 48);

	drawAndWait(wide.data(), 80, 20, PT_FMT_GRAY8);
	state = windowState(window);
	EXPECT_EQ(state.width, 80);
	EXPECT_EQ(state.height, 20);

	// Larger than the dummy driver's 1024 x 768 display: scaled down, aspect kept.
	drawAndWait(huge.data(), 4096, 512, PT_FMT_GRAY8);
	// The width decides the scale here: 1024 / 4096 is a quarter, and 512 / 4 gives 128, well
	// under the display's 768.
	state = windowState(window);
	EXPECT_EQ(state.width, 1024);
	EXPECT_EQ(state.height, 128);

	ASSERT_EQ(PTSetPropBool(window, PT_WINDOW_VISIBLE, 0), PT_OK);
	EXPECT_EQ(windowState(window).shown, 0);
	EXPECT_EQ(PTWindowIsGood(window), 1) << "hidden is not closed";
}

// The acquisition flags the features answer from, reached through the user data.
struct Flags {
	bool quit = false;
	bool started = false;
	// Written by isSetup, so the test can tell that the pointer given to PTWindowCreate is the one
	// handed to the feature.
	void *seenUserData = nullptr;
};

// Answers yes until quit is set, whether or not started is set, and notes the pointer it was
// called with.
PTbool isSetup(void *userData)
{
	auto *f = static_cast<Flags *>(userData);
	f->seenUserData = userData;
	return !f->quit;
}

// Needs started as well, so with quit false the two features give 1 and 0 before the start and 1
// and 1 after it.
PTbool isRunning(void *userData)
{
	auto *f = static_cast<Flags *>(userData);
	return !f->quit && f->started;
}

TEST(PictoraFeatures, TitleAndDumpShowWhatTheFeaturesAnswer)
{
	Flags flags;
	PTApp app = nullptr;
	PTWindow window = nullptr;
	ASSERT_EQ(PTAppCreate(0, nullptr, &app), PT_OK);
	// The address of flags is the window's user data. The object is declared before the
	// application and outlives it, because the features read it whenever they are asked.
	ASSERT_EQ(PTWindowCreate(app, &window, &flags), PT_OK);
	PictoraTestWindowState state = windowState(window);
	const std::string plain = "Pictora " + std::to_string(state.number);
	EXPECT_EQ(state.title, plain);

	// Installed features are asked only once the signal says the set changed.
	ASSERT_EQ(PTSetFeatureBV(window, PT_WINDOW_BV_IS_SETUP, isSetup), PT_OK);
	ASSERT_EQ(PTSetFeatureBV(window, PT_WINDOW_BV_IS_RUNNING, isRunning), PT_OK);
	// Both features are installed by now, yet the title is still the plain one, as no signal has
	// been sent.
	EXPECT_EQ(std::string(windowState(window).title), plain);
	ASSERT_EQ(PTSendSignal(window, PT_WINDOW_FEATURE_SET_CHANGE), PT_OK);
	EXPECT_EQ(std::string(windowState(window).title), plain + " - set up");
	EXPECT_EQ(flags.seenUserData, &flags);

	uint8_t pixel = 0;
	PTRawImage image{&pixel, 1, 1, PT_FMT_GRAY8, nullptr};
	ASSERT_EQ(PTWindowSetNextFrame(window, &image), PT_OK);
	// The result is dropped on purpose: the query stands between the frame and the change of
	// started, so that the first dump line is made with running still 0.
	windowState(window);
	flags.started = true;
	ASSERT_EQ(PTSendSignal(window, PT_WINDOW_FEATURE_SET_CHANGE), PT_OK);
	EXPECT_EQ(std::string(windowState(window).title), plain + " - running");
	ASSERT_EQ(PTWindowSetNextFrame(window, &image), PT_OK);
	// Queried for the same reason as above: the second frame must be drawn while the running
	// feature is still installed.
	windowState(window);

	// A removed feature answers -1 in the dump.
	ASSERT_EQ(PTSetFeatureBV(window, PT_WINDOW_BV_IS_RUNNING, nullptr), PT_OK);
	// No signal is sent after the removal, and the third line must show -1 all the same. Only the
	// change of an answer needs the signal, not the loss of a feature.
	ASSERT_EQ(PTWindowSetNextFrame(window, &image), PT_OK);
	std::vector<DumpLine> lines = dumpLines(windowState(window).number);
	ASSERT_EQ(lines.size(), 3u);
	// The three lines follow the three frames: set up but not started, started, and with the
	// running feature removed while the setup feature still answers.
	EXPECT_EQ(lines[0].setup, 1);
	EXPECT_EQ(lines[0].running, 0);
	EXPECT_EQ(lines[1].running, 1);
	EXPECT_EQ(lines[2].setup, 1);
	EXPECT_EQ(lines[2].running, -1);
	EXPECT_EQ(PTAppDestroy(app), PT_OK);
}

TEST_F(PictoraWindows, PropertiesAndSignalsAreStored)
{
	ASSERT_EQ(PTSetPropBool(window, PT_WINDOW_ACQUISITION_FRAMES_LOCKED, 1), PT_OK);
	ASSERT_EQ(PTSetPropBool(window, PT_WINDOW_PREVIEW_FRAME_RATE, 1), PT_OK);
	// The same property is written twice with different values; the 0 read below shows that the
	// last write wins.
	ASSERT_EQ(PTSetPropBool(window, PT_WINDOW_PREVIEW_FRAME_RATE, 0), PT_OK);
	ASSERT_EQ(PTSendSignal(window, PT_WINDOW_FEATURE_SET_CHANGE), PT_OK);
	ASSERT_EQ(PTSendSignal(window, PT_WINDOW_FEATURE_SET_CHANGE), PT_OK);
	// A signal number without a named constant is accepted and counted under its own number.
	ASSERT_EQ(PTSendSignal(window, 4711), PT_OK);

	// Neither 0 nor 1, so a read that stored nothing would be noticed.
	PTbool value = 9;
	EXPECT_EQ(PictoraTestProperty(window, PT_WINDOW_ACQUISITION_FRAMES_LOCKED, &value), PT_OK);
	EXPECT_EQ(value, 1);
	EXPECT_EQ(PictoraTestProperty(window, PT_WINDOW_PREVIEW_FRAME_RATE, &value), PT_OK);
	EXPECT_EQ(value, 0);
	// This test has not set the visible property, and asking for it is an error, not a default
	// value.
	EXPECT_EQ(PictoraTestProperty(window, PT_WINDOW_VISIBLE, &value), PT_ERR_INVALID_ARG);
	uint32_t count = 0;
	EXPECT_EQ(PictoraTestSignalCount(window, PT_WINDOW_FEATURE_SET_CHANGE, &count), PT_OK);
	EXPECT_EQ(count, 2u);
	EXPECT_EQ(PictoraTestSignalCount(window, 4711, &count), PT_OK);
	EXPECT_EQ(count, 1u);
	// A signal that was not sent is no error: the call succeeds and overwrites the 1 left in count
	// with 0.
	EXPECT_EQ(PictoraTestSignalCount(window, 4712, &count), PT_OK);
	EXPECT_EQ(count, 0u);
}

// An armed failure makes exactly the next call of its entry fail, with nothing done.
TEST_F(PictoraWindows, ArmedFailureFailsTheNextCallOnce)
{
	uint8_t pixel = 0;
	image = {&pixel, 1, 1, PT_FMT_GRAY8, nullptr};

	ASSERT_EQ(PictoraTestFailNext("PTWindowSetNextFrame"), PT_OK);
	EXPECT_EQ(PTWindowSetNextFrame(window, &image), PT_ERR_INJECTED);
	// The failed call must leave no trace: the count of drawn frames stays 0 and goes to 1 with
	// the repeated call.
	EXPECT_EQ(windowState(window).framesDrawn, 0u);
	EXPECT_EQ(PTWindowSetNextFrame(window, &image), PT_OK);
	EXPECT_EQ(windowState(window).framesDrawn, 1u);

	ASSERT_EQ(PictoraTestFailNext("PTWindowDestroy"), PT_OK);
	EXPECT_EQ(PTWindowDestroy(window), PT_ERR_INJECTED);
	// A failed destroy leaves the handle good, so the same handle can be destroyed on the next
	// line.
	EXPECT_EQ(PTWindowIsGood(window), 1);
	EXPECT_EQ(PTWindowDestroy(window), PT_OK);

	PTWindow second = nullptr;
	ASSERT_EQ(PictoraTestFailNext("PTWindowCreate"), PT_OK);
	EXPECT_EQ(PTWindowCreate(app, &second, nullptr), PT_ERR_INJECTED);
	// The window made here takes the place of the fixture's window, destroyed above, for the rest
	// of the test.
	EXPECT_EQ(PTWindowCreate(app, &second, nullptr), PT_OK);

	// A refused exit does not end the loop; the next one does.
	int32_t code = -1;
	ASSERT_EQ(PictoraTestFailNext("PTAppExit"), PT_OK);
	EXPECT_EQ(PTAppExit(app, 3), PT_ERR_INJECTED);
	EXPECT_EQ(PTAppExit(app, 4), PT_OK);
	// The exit was asked for before the loop starts, so this call returns without blocking. The
	// code is 4 and not 3, as the refused exit stored nothing.
	EXPECT_EQ(PTAppExec(app, &code), PT_OK);
	EXPECT_EQ(code, 4);

	ASSERT_EQ(PictoraTestFailNext("PTAppDestroy"), PT_OK);
	EXPECT_EQ(PTAppDestroy(app), PT_ERR_INJECTED);
	// The application's windows would go with it, so a window that is still good shows that the
	// failed destroy took nothing down.
	EXPECT_EQ(PTWindowIsGood(second), 1);

	PTApp other = nullptr;
	ASSERT_EQ(PictoraTestFailNext("PTAppCreate"), PT_OK);
	EXPECT_EQ(PTAppCreate(0, nullptr, &other), PT_ERR_INJECTED);
	EXPECT_EQ(other, nullptr);

	// Disarming clears what is armed; an unknown name arms nothing.
	ASSERT_EQ(PictoraTestFailNext("PTWindowSetNextFrame"), PT_OK);
	ASSERT_EQ(PictoraTestFailNext(nullptr), PT_OK);
	// Succeeds only if the null name above cleared the armed failure; otherwise this call would
	// use it up and return PT_ERR_INJECTED.
	EXPECT_EQ(PTWindowSetNextFrame(second, &image), PT_OK);
	EXPECT_EQ(PictoraTestFailNext("PTWindowIsGood"), PT_ERR_INVALID_ARG);
}

} // namespace

namespace
{

// The count a program checks to prove it never hands over a handle it saw destroyed.
TEST_F(PictoraWindows, StaleHandlesAreCountedAndNullOnesAreNot)
{
	// The count is compared with this starting value, not with 0, so that stale calls made earlier
	// in the same process do not matter.
	const uint64_t before = PictoraTestStaleHandleCalls();
	EXPECT_EQ(PTWindowIsGood(nullptr), 0);
	EXPECT_EQ(PTAppExit(nullptr, 0), PT_ERR_BAD_HANDLE);
	EXPECT_EQ(PTWindowIsGood(window), 1);
	EXPECT_EQ(PictoraTestStaleHandleCalls(), before);
	PTWindow destroyed = window;
	ASSERT_EQ(PTWindowDestroy(destroyed), PT_OK);
	// The destroy itself was given a live handle and does not count; calls after it do.
	EXPECT_EQ(PictoraTestStaleHandleCalls(), before);
	size_t calls = 0;
	for (const WindowCall &c : windowCalls()) {
		EXPECT_EQ(c.call(destroyed), PT_ERR_BAD_HANDLE) << c.name;
		++calls;
	}
	EXPECT_EQ(PTWindowIsGood(destroyed), 0);
	// One count for each table entry plus one for the PTWindowIsGood call: with five entries the
	// count rises by 6.
	EXPECT_EQ(PictoraTestStaleHandleCalls(), before + calls + 1);
}

} // namespace
