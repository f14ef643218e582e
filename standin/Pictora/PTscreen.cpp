// A window as the video system shows it; every function here runs on the video thread.
#include "PTscreen.h"

#include "PTdump.h"
#include "PTformats.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace PT
{
namespace
{

// Size of a window before its first frame.
constexpr int kFirstWidth = 640;
constexpr int kFirstHeight = 480;

// Windows by the video system's window number, to route its events.
std::map<uint32_t, std::shared_ptr<Window>> &screens()
{
	static auto *byNumber = new std::map<uint32_t, std::shared_ptr<Window>>;
	return *byNumber;
}

struct Answers {
	int setup;
	int running;
};

Answers ask(Window &w)
{
	PTFeatureBV setup = nullptr;
	PTFeatureBV running = nullptr;
	{
		std::lock_guard lock(w.m);
		if (auto it = w.features.find(PT_WINDOW_BV_IS_SETUP); it != w.features.end())
			setup = it->second;
		if (auto it = w.features.find(PT_WINDOW_BV_IS_RUNNING); it != w.features.end())
			running = it->second;
	}
	// Called without the lock: a callback may set the window's next frame.
	return {setup ? int(setup(w.userData) != 0) : -1,
	        running ? int(running(w.userData) != 0) : -1};
}

void setTitle(Window &w, Answers a)
{
	std::string title = "Pictora " + std::to_string(w.id);
	if (a.running == 1)
		title += " - running";
	else if (a.setup == 1)
		title += " - set up";
	if (title != SDL_GetWindowTitle(w.screen.window))
		SDL_SetWindowTitle(w.screen.window, title.c_str());
}

bool isShown(const Screen &s)
{
	return s.window && (SDL_GetWindowFlags(s.window) & SDL_WINDOW_SHOWN);
}

// Shows the window sized to the frame (scaled down with its aspect kept where it would not fit
// the display) and centred. Placed while hidden: a display server may apply the size of a
// shown window later, and then the centring would follow the old size.
void showForFrame(Screen &s, uint64_t width, uint64_t height)
{
	SDL_Rect bounds{0, 0, 1920, 1080};
	int display = std::max(0, SDL_GetWindowDisplayIndex(s.window));
	SDL_GetDisplayUsableBounds(display, &bounds);
	double scale =
	    std::min({1.0, double(bounds.w) / double(width), double(bounds.h) / double(height)});
	int w = std::max(1, int(double(width) * scale));
	int h = std::max(1, int(double(height) * scale));
	if (isShown(s))
		SDL_HideWindow(s.window);
	SDL_SetWindowSize(s.window, w, h);
	SDL_SetWindowPosition(s.window, bounds.x + (bounds.w - w) / 2,
	                      bounds.y + (bounds.h - h) / 2);
	SDL_ShowWindow(s.window);
	s.sizedWidth = width;
	s.sizedHeight = height;
}

void repaint(Screen &s)
{
	if (!isShown(s) || s.picture.empty())
		return;
	SDL_Surface *target = SDL_GetWindowSurface(s.window);
	if (!target)
		return;
	SDL_Surface *source = SDL_CreateRGBSurfaceWithFormatFrom(
	    s.picture.data(), int(s.pictureWidth), int(s.pictureHeight), 24,
	    int(s.pictureWidth * 3), SDL_PIXELFORMAT_RGB24);
	if (!source)
		return;
	SDL_BlitScaled(source, nullptr, target, nullptr);
	SDL_FreeSurface(source);
	SDL_UpdateWindowSurface(s.window);
}

// Shows the picture, placing the window first when it is hidden or the frame size changed.
void present(Screen &s, uint64_t width, uint64_t height)
{
	if (!isShown(s) || width != s.sizedWidth || height != s.sizedHeight)
		showForFrame(s, width, height);
	repaint(s);
}

void closedByUser(Window &w)
{
	if (!w.good.exchange(false))
		return;
	w.screen.wanted = false; // a redraw still queued must not show it again
	SDL_HideWindow(w.screen.window);
	w.app->requestExit(0);
}

void forget(Window &w)
{
	SDL_DestroyWindow(w.screen.window);
	w.screen = Screen{};
	w.good = false;
}

} // namespace

PTRC openScreen(const std::shared_ptr<Window> &w)
{
	SDL_Window *window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
	                                      kFirstWidth, kFirstHeight, SDL_WINDOW_HIDDEN);
	if (!window)
		return PT_ERR_VIDEO;
	w->screen.window = window;
	screens()[SDL_GetWindowID(window)] = w;
	setTitle(*w, {-1, -1});
	w->good = true;
	return PT_OK;
}

void closeScreen(Window &w)
{
	if (!w.screen.window)
		return;
	screens().erase(SDL_GetWindowID(w.screen.window));
	forget(w);
}

void closeAllScreens()
{
	for (auto &[number, w] : screens())
		forget(*w);
	screens().clear();
}

void drawFrame(Window &w)
{
	// The frame's owner may free its buffer once the next frame is set: the buffer is read
	// only while the frame stored last is this one.
	std::unique_lock reading(w.readMutex);
	PTRawImage f;
	{
		std::lock_guard lock(w.m);
		w.redrawPending = false;
		if (!w.haveFrame)
			return;
		f = w.frame;
	}
	Screen &s = w.screen;
	if (!s.window)
		return;
	const uint64_t pixels = f.width * f.height;
	const uint64_t bytes = pixels * PTFormatBytesPerPixel(f.format);
	const uint8_t *src = static_cast<const uint8_t *>(f.buffer);
	std::vector<uint8_t> raw;
	if (!w.dumpDir.empty()) {
		// The copy is converted, so the dump's raw file and picture tell of the same bytes.
		raw.assign(src, src + bytes);
		src = raw.data();
	}
	s.picture.resize(pixels * 3);
	convertToRGB(src, pixels, f.format, s.picture.data());
	reading.unlock();
	s.pictureWidth = f.width;
	s.pictureHeight = f.height;
	++s.framesDrawn;

	Answers a = ask(w);
	setTitle(w, a);
	if (!w.dumpDir.empty())
		dumpFrame(w.dumpDir, {w.id, s.framesDrawn, f.buffer, f.width, f.height, f.format,
		                      a.setup, a.running, raw.data(), bytes, s.picture.data()});
	if (s.wanted)
		present(s, f.width, f.height);
}

// A window shown before its first frame would have no size to take: it waits for the frame.
void showScreen(Window &w, bool visible)
{
	Screen &s = w.screen;
	if (!s.window || !w.good)
		return;
	s.wanted = visible;
	if (!visible) {
		SDL_HideWindow(s.window);
		return;
	}
	PTRawImage f;
	{
		std::lock_guard lock(w.m);
		if (!w.haveFrame)
			return;
		f = w.frame;
	}
	present(s, f.width, f.height);
}

void askFeatures(Window &w)
{
	if (w.screen.window)
		setTitle(w, ask(w));
}

void handleEvent(const SDL_Event &event)
{
	if (event.type != SDL_WINDOWEVENT)
		return;
	auto it = screens().find(event.window.windowID);
	if (it == screens().end())
		return;
	std::shared_ptr<Window> w = it->second; // the event may close it
	switch (event.window.event) {
	case SDL_WINDOWEVENT_CLOSE:
		closedByUser(*w);
		break;
	case SDL_WINDOWEVENT_EXPOSED:
	case SDL_WINDOWEVENT_SIZE_CHANGED:
		repaint(w->screen);
		break;
	default:
		break;
	}
}

void describeScreen(const Window &w, PictoraTestWindowState &state)
{
	state = PictoraTestWindowState{};
	const Screen &s = w.screen;
	state.number = w.id;
	state.good = w.good;
	state.framesDrawn = s.framesDrawn;
	if (!s.window)
		return;
	state.shown = isShown(s);
	SDL_GetWindowSize(s.window, &state.width, &state.height);
	std::snprintf(state.title, sizeof state.title, "%s", SDL_GetWindowTitle(s.window));
}

PTRC queueUserClose(const Window &w)
{
	if (!w.screen.window)
		return PT_ERR_BAD_HANDLE;
	SDL_Event event{};
	event.type = SDL_WINDOWEVENT;
	event.window.timestamp = SDL_GetTicks();
	event.window.windowID = SDL_GetWindowID(w.screen.window);
	event.window.event = SDL_WINDOWEVENT_CLOSE;
	return SDL_PushEvent(&event) == 1 ? PT_OK : PT_ERR_VIDEO;
}

} // namespace PT
