// The one thread that owns the video system: every window and event goes through it.
#include "PTvideoThread.h"

#include "PTscreen.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace PT
{
namespace
{

// How long a caller waits for the video thread; a feature callback that hangs must not hang
// every caller with it.
constexpr auto kAnswerTimeout = std::chrono::seconds(5);
// How long the video thread sleeps between looks at the video system's events.
constexpr auto kEventPoll = std::chrono::milliseconds(10);

bool isSet(const char *name)
{
	const char *value = std::getenv(name);
	return value && *value;
}

// Without a display server, and unless the user chose a driver, the dummy driver lets
// everything run headless; a display server that cannot be reached falls back to it too.
bool startVideo(std::string &driver)
{
	SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // the program's signals stay its own
	// The native window surface: an accelerated one makes the video system recreate the
	// window on first use, which loses its place and size.
	SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
	const bool chosen = isSet("SDL_VIDEODRIVER");
	const bool server = isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
	if (!chosen && !server)
		SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
	if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
		if (chosen || !server)
			return false;
		SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
		if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
			return false;
	}
	const char *name = SDL_GetCurrentVideoDriver();
	driver = name ? name : "";
	return true;
}

} // namespace

VideoThread &VideoThread::instance()
{
	// Never destroyed: a thread still running at exit must not meet a destroyed object.
	static VideoThread *thread = new VideoThread;
	return *thread;
}

PTRC VideoThread::acquire()
{
	std::lock_guard life(m_lifeMutex);
	if (m_users == 0) {
		PTRC rc = start();
		if (rc != PT_OK)
			return rc;
	}
	++m_users;
	return PT_OK;
}

void VideoThread::release()
{
	std::lock_guard life(m_lifeMutex);
	if (m_users > 0 && --m_users == 0)
		stop();
}

bool VideoThread::waitFinished()
{
	std::unique_lock lock(m_mutex);
	if (!m_cv.wait_for(lock, kAnswerTimeout, [this] { return m_finished; }))
		return false;
	lock.unlock();
	if (m_thread.joinable())
		m_thread.join();
	return true;
}

PTRC VideoThread::start()
{
	// A thread that was slow to stop must be gone before another one takes the video system.
	if (m_thread.joinable() && !waitFinished())
		return PT_ERR_TIMEOUT;
	{
		std::lock_guard lock(m_mutex);
		m_state = State::Starting;
		m_stopRequested = false;
		m_finished = false;
	}
	m_thread = std::thread(&VideoThread::run, this);
	std::unique_lock lock(m_mutex);
	if (!m_cv.wait_for(lock, kAnswerTimeout, [this] { return m_state != State::Starting; })) {
		m_stopRequested = true;
		return PT_ERR_TIMEOUT;
	}
	if (m_state == State::Running)
		return PT_OK;
	lock.unlock();
	m_thread.join();
	return PT_ERR_VIDEO;
}

void VideoThread::stop()
{
	{
		std::lock_guard lock(m_mutex);
		m_stopRequested = true;
	}
	m_cv.notify_all();
	waitFinished();
}

bool VideoThread::post(std::function<void()> task)
{
	{
		std::lock_guard lock(m_mutex);
		if (m_state != State::Running)
			return false;
		m_tasks.push_back(std::move(task));
	}
	m_cv.notify_all();
	return true;
}

PTRC VideoThread::call(std::function<PTRC()> task)
{
	if (onThread())
		return task();
	struct Answer {
		std::mutex m;
		std::condition_variable cv;
		bool done = false;
		PTRC rc = PT_OK;
	};
	auto answer = std::make_shared<Answer>();
	bool posted = post([answer, task = std::move(task)] {
		PTRC rc = task();
		std::lock_guard lock(answer->m);
		answer->rc = rc;
		answer->done = true;
		answer->cv.notify_all();
	});
	if (!posted)
		return PT_ERR_VIDEO;
	std::unique_lock lock(answer->m);
	if (!answer->cv.wait_for(lock, kAnswerTimeout, [&] { return answer->done; }))
		return PT_ERR_TIMEOUT;
	return answer->rc;
}

bool VideoThread::onThread() const
{
	std::lock_guard lock(m_mutex);
	return m_state != State::Stopped && m_threadId == std::this_thread::get_id();
}

std::string VideoThread::driver() const
{
	std::lock_guard lock(m_mutex);
	return m_state == State::Running ? m_driver : std::string();
}

void VideoThread::run()
{
	std::string driver;
	bool ok = startVideo(driver);
	{
		std::lock_guard lock(m_mutex);
		m_threadId = std::this_thread::get_id();
		m_driver = driver;
		m_state = ok ? State::Running : State::Stopped;
		if (!ok)
			m_finished = true;
	}
	m_cv.notify_all();
	if (!ok) {
		SDL_Quit();
		return;
	}

	std::deque<std::function<void()>> tasks;
	for (;;) {
		{
			std::unique_lock lock(m_mutex);
			m_cv.wait_for(lock, kEventPoll,
			              [this] { return m_stopRequested || !m_tasks.empty(); });
			tasks.swap(m_tasks);
			if (m_stopRequested && tasks.empty()) {
				m_state = State::Stopped; // refuses further tasks
				break;
			}
		}
		for (auto &task : tasks)
			task();
		tasks.clear();
		SDL_Event event;
		while (SDL_PollEvent(&event))
			handleEvent(event);
	}

	closeAllScreens();
	SDL_Quit();
	{
		std::lock_guard lock(m_mutex);
		m_finished = true;
	}
	m_cv.notify_all();
}

} // namespace PT
