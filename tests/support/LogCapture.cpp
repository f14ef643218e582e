// Captures this process's diagnostic messages through a log pipe reader.
#include "support/LogCapture.h"

#include "base/ZTclock.h"
#include "logio/ZTLogIOMessageClass.h"
#include "logio/ZTLogIOSyncClass.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

namespace {

// Title of the capture's own sync messages; they never reach a test.
const char kMarkerTitle[] = "LogCapture marker";
// Applies twice in one take(): to writing the marker and then to waiting for its return.
constexpr int kSyncLimitMs = 10000;

} // namespace

std::ostream &operator<<(std::ostream &out, const CapturedLog &log)
{
	return out << "{pid " << log.pid << ", type " << log.type << ", source " << log.source
		   << ", title \"" << log.title << "\", text \"" << log.text << "\"}";
}

// Takes everything captured so far, so messages that do not match are dropped and a later call
// cannot find them.
std::vector<CapturedLog> LogCapture::takeMatching(const std::string &title, const std::string &text)
{
	std::vector<CapturedLog> found;
	for (CapturedLog &log : take())
		if (log.title == title && log.text == text)
			found.push_back(std::move(log));
	return found;
}

PipeLogCapture::PipeLogCapture(const std::string &serverDir)
	: m_reader(std::make_unique<ZTLogIOSyncClass>(serverDir))
{
	if (!m_reader->isGood())
		return;
	// The capture's own writer, so that markers pass even while the library's sources are
	// blocked.
	std::string pipe = serverDir + ZTLogIOSyncClass::PipeName;
	// A non-blocking open for writing fails when a FIFO has no reader, so m_reader must be set up
	// first.
	m_markerFd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
	if (m_markerFd < 0)
		return;
	// Set before the thread starts; set later, it could overwrite the false that run() stores on a
	// failure.
	m_running = true;
	m_thread = std::thread(&PipeLogCapture::run, this);
}

PipeLogCapture::~PipeLogCapture()
{
	if (m_thread.joinable()) {
		{
			// m_stopping must be set before the cancel: run() treats a cancel without it as a
			// reason to wait again, and the join would then hang.
			std::lock_guard<std::mutex> hold(m_lock);
			m_stopping = true;
		}
		m_reader->cancelWaitNextMessage(true);
		m_thread.join();
	}
	if (m_markerFd >= 0)
		close(m_markerFd);
}

bool PipeLogCapture::ready() const
{
	std::lock_guard<std::mutex> hold(m_lock);
	return m_running;
}

void PipeLogCapture::run()
{
	const uint64_t self = uint64_t(getpid());
	for (;;) {
		ZTLogIOMessageClass message;
		int result = m_reader->waitNextMessage(message, ZTLogIOSyncClass::WaitForever);
		// Locked only after the wait, so that take() and ready() can get in while the pipe is
		// quiet.
		std::lock_guard<std::mutex> hold(m_lock);
		if (result == ZTLogIOSyncClass::WaitCancelled && m_stopping)
			break;
		if (result != ZTLogIOSyncClass::WaitMessage && result != ZTLogIOSyncClass::WaitCancelled) {
			m_running = false;
			break;
		}
		// Other processes may write to the same pipe; their messages are dropped here, markers
		// included.
		if (result != ZTLogIOSyncClass::WaitMessage || message.pid() != self)
			continue;
		if (message.title() == kMarkerTitle) {
			m_markerSeen = std::stoull(message.text());
			m_changed.notify_all();
			continue;
		}
		m_logs.push_back({message.timestampSent(), message.type(), message.source(),
				  message.title(), message.text(), message.application(), message.pid()});
	}
	// Wakes a take() still waiting for its marker, which then sees m_running false and need not
	// sit out the limit.
	m_changed.notify_all();
}

bool PipeLogCapture::sendMarker(uint64_t serial)
{
	ZTLogIOMessageClass marker;
	marker.setTitle(kMarkerTitle);
	marker.setText(std::to_string(serial));
	ZTLogIOMessageClass::ByteArray bytes = marker.toByteArray();
	uint64_t deadline = ZTclock::monotonicMs() + kSyncLimitMs;
	for (;;) {
		// A pipe takes a write of up to PIPE_BUF bytes whole or not at all, so a retry sends the
		// full marker again.
		if (write(m_markerFd, bytes.data(), bytes.size()) == ssize_t(bytes.size()))
			return true;
		if (errno != EAGAIN && errno != EINTR)
			return false;
		int left = ZTclock::remainingMs(deadline);
		if (left == 0)
			return false;
		struct pollfd p = {m_markerFd, POLLOUT, 0};
		poll(&p, 1, left);
	}
}

std::vector<CapturedLog> PipeLogCapture::take()
{
	std::unique_lock<std::mutex> hold(m_lock);
	if (!m_running) {
		ADD_FAILURE() << "the log capture is not running";
		return std::move(m_logs);
	}
	// Serials rise, so a late marker from an earlier take, say 3, cannot satisfy a wait for 4.
	uint64_t serial = ++m_markerSent;
	// run() needs the lock to store messages and drain the pipe; holding it while sending into a
	// full pipe would stall both until the deadline.
	hold.unlock();
	bool sent = sendMarker(serial);
	hold.lock();
	// The pipe keeps order: once the marker is back, everything logged before it is here.
	if (!sent || !m_changed.wait_for(hold, std::chrono::milliseconds(kSyncLimitMs),
					 [&] { return m_markerSeen >= serial || !m_running; }))
		ADD_FAILURE() << "the log capture lost its sync with the pipe";
	std::vector<CapturedLog> taken = std::move(m_logs);
	m_logs.clear();
	return taken;
}
