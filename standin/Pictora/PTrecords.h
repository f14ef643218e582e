// The records behind application and window handles.
#pragma once

#include "Pictora.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct SDL_Window;

namespace PT
{

struct App {
	uint64_t id = 0;

	std::mutex m;
	std::condition_variable cv;
	bool exitRequested = false; // kept until PTAppExec takes it, so an early exit is not lost
	int32_t exitCode = 0;
	bool inExec = false;
	bool destroyed = false;

	void requestExit(int32_t code)
	{
		std::lock_guard lock(m);
		exitRequested = true;
		exitCode = code;
		cv.notify_all();
	}
};

// What only the video thread touches: the video system's window and the picture it shows.
struct Screen {
	SDL_Window *window = nullptr;
	std::vector<uint8_t> picture; // RGB, 3 bytes a pixel
	uint64_t pictureWidth = 0;
	uint64_t pictureHeight = 0;
	uint64_t sizedWidth = 0; // frame size the window was last sized for
	uint64_t sizedHeight = 0;
	uint64_t framesDrawn = 0;
	bool wanted = false; // visible once there is a frame to size it to
};

struct Window {
	uint64_t id = 0;
	std::shared_ptr<App> app;
	void *userData = nullptr;
	std::string dumpDir; // empty: no dump
	std::atomic<bool> good{false};

	// Held by the video thread while it reads the pixels of the stored frame, and by
	// PTWindowSetNextFrame while it replaces that frame: once the next frame is set, the
	// previous buffer is no longer read and its owner may free it.
	std::mutex readMutex;
	// Set from any thread.
	std::mutex m;
	PTRawImage frame{};
	bool haveFrame = false;
	bool redrawPending = false;
	std::map<PTFeature, PTFeatureBV> features;
	std::map<PTProperty, PTbool> properties;
	std::map<PTSignal, uint32_t> signals;

	Screen screen;
};

} // namespace PT
