// The library's entries: handles are checked here, the video work is posted to the video thread.
#include "Pictora.h"

#include "PTfailures.h"
#include "PThandles.h"
#include "PTscreen.h"
#include "PTvideoThread.h"
#include "PictoraTest.h"

#include <cstdlib>

using namespace PT;

namespace
{

// Frames beyond these are refused: the picture is kept at 3 bytes a pixel, and the video system
// counts sizes in int.
constexpr uint64_t kMaxSide = 1u << 20;
// At 3 bytes a pixel this gives 805306368 bytes, which still fits a 32-bit int.
constexpr uint64_t kMaxPixels = 1u << 28;

bool isDrawable(const PTRawImage &f)
{
	// The sides are checked before they are multiplied, so the product is at most 2^40 and cannot
	// wrap. 1048576 by 256 just passes.
	return f.buffer && f.width > 0 && f.height > 0 && f.width <= kMaxSide &&
	       f.height <= kMaxSide && f.width * f.height <= kMaxPixels &&
	       PTFormatBytesPerPixel(f.format) != 0;
}

std::string dumpFolder()
{
	// getenv answers null for an unset variable, and a std::string must not be built from null.
	const char *folder = std::getenv(PICTORA_DUMP_ENV);
	return folder ? folder : "";
}

PTRC closeOnVideoThread(const std::shared_ptr<Window> &w)
{
	// The lambda holds its own reference, so the record outlives its removal from the handle table
	// until the work has run.
	return VideoThread::instance().call([w] {
		closeScreen(*w);
		return PT_OK;
	});
}

} // namespace

extern "C" {

PTRC PTAppCreate(int argc, char **argv, PTApp *app)
{
	(void)argv;
	// An armed failure is used up before the arguments are looked at, here and in the other
	// entries that have one.
	if (takeFailure(Failing::AppCreate))
		return PT_ERR_INJECTED;
	if (!app || argc < 0)
		return PT_ERR_INVALID_ARG;
	*app = nullptr;
	// Each successful acquire is paired with the release in PTAppDestroy. When it fails, no record
	// is made and the caller's handle stays null.
	PTRC rc = VideoThread::instance().acquire();
	if (rc != PT_OK)
		return rc;
	auto a = std::make_shared<App>();
	a->id = Handles::instance().nextId();
	*app = Handles::instance().add(a);
	return PT_OK;
}

PTRC PTAppExec(PTApp app, int32_t *exitCode)
{
	auto a = Handles::instance().find(app);
	if (!a)
		return PT_ERR_BAD_HANDLE;
	// On the video thread (a feature callback) the loop would wait for itself.
	if (VideoThread::instance().onThread())
		return PT_ERR_BUSY;
	std::unique_lock lock(a->m);
	// Checked again under the lock, because a destroy may have run since the handle was found.
	if (a->inExec || a->destroyed)
		return a->inExec ? PT_ERR_BUSY : PT_ERR_BAD_HANDLE;
	a->inExec = true;
	// The condition is tested before sleeping, so an exit already requested returns at once.
	// Clearing the flag afterwards lets the application run again.
	a->cv.wait(lock, [&] { return a->exitRequested; });
	a->exitRequested = false;
	a->inExec = false;
	if (exitCode)
		*exitCode = a->exitCode;
	return PT_OK;
}

PTRC PTAppExit(PTApp app, int32_t exitCode)
{
	if (takeFailure(Failing::AppExit))
		return PT_ERR_INJECTED;
	auto a = Handles::instance().find(app);
	if (!a)
		return PT_ERR_BAD_HANDLE;
	a->requestExit(exitCode);
	return PT_OK;
}

PTRC PTAppDestroy(PTApp app)
{
	if (takeFailure(Failing::AppDestroy))
		return PT_ERR_INJECTED;
	auto a = Handles::instance().find(app);
	if (!a)
		return PT_ERR_BAD_HANDLE;
	// On the video thread the last destroy would wait for that thread to end.
	if (VideoThread::instance().onThread())
		return PT_ERR_BUSY;
	{
		std::lock_guard lock(a->m);
		if (a->inExec)
			return PT_ERR_BUSY;
		// Set under the same lock that PTAppExec takes, so a caller that already holds the record
		// is refused instead of waiting on a dead application.
		a->destroyed = true;
	}
	Handles::instance().remove(app);
	// The windows are closed before the video thread is released, since closing runs on it. Their
	// results do not change the answer.
	for (auto &w : Handles::instance().removeWindowsOf(*a))
		closeOnVideoThread(w);
	VideoThread::instance().release();
	return PT_OK;
}

PTRC PTWindowCreate(PTApp app, PTWindow *window, void *userData)
{
	if (takeFailure(Failing::WindowCreate))
		return PT_ERR_INJECTED;
	if (!window)
		return PT_ERR_INVALID_ARG;
	*window = nullptr;
	auto a = Handles::instance().find(app);
	if (!a)
		return PT_ERR_BAD_HANDLE;
	auto w = std::make_shared<Window>();
	w->id = Handles::instance().nextId();
	w->app = a;
	w->userData = userData;
	w->dumpDir = dumpFolder();
	VideoThread &video = VideoThread::instance();
	// The handle enters the table only after the screen has opened, so a failed create leaves no
	// entry behind.
	PTRC rc = video.call([w] { return openScreen(w); });
	if (rc == PT_ERR_TIMEOUT)
		video.post([w] { closeScreen(*w); }); // in case the late answer made a window
	if (rc != PT_OK)
		return rc;
	*window = Handles::instance().add(w);
	return PT_OK;
}

PTRC PTWindowDestroy(PTWindow window)
{
	if (takeFailure(Failing::WindowDestroy))
		return PT_ERR_INJECTED;
	auto w = Handles::instance().find(window);
	if (!w)
		return PT_ERR_BAD_HANDLE;
	// The handle goes first, so other calls no longer find the window while it closes. It stays
	// gone even if closing reports an error.
	Handles::instance().remove(window);
	return closeOnVideoThread(w);
}

PTbool PTWindowIsGood(PTWindow window)
{
	auto w = Handles::instance().find(window);
	// An unknown handle answers false, not an error code.
	return w && w->good.load();
}

PTRC PTWindowSetNextFrame(PTWindow window, const PTRawImage *image)
{
	if (takeFailure(Failing::SetNextFrame))
		return PT_ERR_INJECTED;
	auto w = Handles::instance().find(window);
	if (!w)
		return PT_ERR_BAD_HANDLE;
	if (!image)
		return PT_ERR_INVALID_ARG;
	if (!w->good)
		return PT_ERR_CLOSED;
	if (!isDrawable(*image))
		return PT_ERR_BAD_FRAME;
	bool post;
	{
		// readMutex is taken before m; code that needs both must keep this order to avoid a
		// deadlock.
		std::lock_guard reading(w->readMutex);
		std::lock_guard lock(w->m);
		// Copies the description only; the pixels stay in the caller's buffer.
		w->frame = *image;
		w->haveFrame = true;
		// Three frames set before the redraw runs post one redraw, which finds the third.
		post = !w->redrawPending;
		w->redrawPending = true;
	}
	// One redraw in the queue at a time: it draws whatever frame is stored last.
	if (post && !VideoThread::instance().post([w] { drawFrame(*w); })) {
		// Without this reset, later frames would take a redraw to be queued already and never post
		// one.
		std::lock_guard lock(w->m);
		w->redrawPending = false;
		return PT_ERR_VIDEO;
	}
	return PT_OK;
}

PTRC PTSetFeatureBV(PTWindow window, PTFeature feature, PTFeatureBV callback)
{
	auto w = Handles::instance().find(window);
	if (!w)
		return PT_ERR_BAD_HANDLE;
	std::lock_guard lock(w->m);
	// A null callback removes the feature; another replaces the one installed before.
	if (callback)
		w->features[feature] = callback;
	else
		w->features.erase(feature);
	return PT_OK;
}

PTRC PTSendSignal(PTWindow window, PTSignal signal)
{
	auto w = Handles::instance().find(window);
	if (!w)
		return PT_ERR_BAD_HANDLE;
	{
		std::lock_guard lock(w->m);
		++w->signals[signal];
	}
	// Every signal is counted, but only this one starts work. The caller gets PT_OK without
	// waiting for the answers.
	if (signal == PT_WINDOW_FEATURE_SET_CHANGE)
		VideoThread::instance().post([w] { askFeatures(*w); });
	return PT_OK;
}

PTRC PTSetPropBool(PTWindow window, PTProperty property, PTbool value)
{
	auto w = Handles::instance().find(window);
	if (!w)
		return PT_ERR_BAD_HANDLE;
	{
		std::lock_guard lock(w->m);
		// Every property is stored; only visibility is passed on to the screen.
		w->properties[property] = value;
	}
	if (property == PT_WINDOW_VISIBLE)
		VideoThread::instance().post([w, value] { showScreen(*w, value != 0); });
	return PT_OK;
}

} // extern "C"
