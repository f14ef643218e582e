// The one thread that owns the video system: every window and event goes through it.
#pragma once

#include "Pictora.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace PT
{

class VideoThread
{
public:
	static VideoThread &instance();

	// One use per application: the first starts the thread and the video system, the last
	// stops both.
	PTRC acquire();
	void release();

	// Queues a task for the video thread; false when the thread is not running.
	bool post(std::function<void()> task);
	// Runs a task on the video thread and answers its code, waiting a bounded time
	// (PT_ERR_TIMEOUT; the task may still run later). Runs at once on the video thread itself.
	PTRC call(std::function<PTRC()> task);
	bool onThread() const;
	// Name of the video driver in use, "" while stopped.
	std::string driver() const;

private:
	enum class State { Stopped, Starting, Running };

	VideoThread() = default;
	PTRC start();
	void stop();
	void run();
	bool waitFinished();

	std::mutex m_lifeMutex; // serialises start and stop
	unsigned m_users = 0;
	std::thread m_thread;

	mutable std::mutex m_mutex;
	std::condition_variable m_cv;
	State m_state = State::Stopped;
	bool m_stopRequested = false;
	bool m_finished = true;
	std::string m_driver;
	std::deque<std::function<void()>> m_tasks;
	std::thread::id m_threadId;
};

} // namespace PT
