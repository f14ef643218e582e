// Captures this process's diagnostic messages so that tests can check their exact fields.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

class ZTLogIOSyncClass;

struct CapturedLog {
	int64_t timestampSent = 0;
	uint32_t type = 0;
	uint32_t source = 0;
	std::string title;
	std::string text;
	std::string application;
	uint64_t pid = 0;
};

std::ostream &operator<<(std::ostream &out, const CapturedLog &log);

// Where captured messages come from. The pipe form reads the log server's pipe; a form fed by
// the board object's debug callback can stand beside it behind the same calls.
class LogCapture
{
public:
	virtual ~LogCapture() = default;
	// Whether the capture is running; a test should stop when it is not.
	virtual bool ready() const = 0;
	// The messages of this process captured since the last take, in the order they were sent.
	// Everything logged before the call is included.
	virtual std::vector<CapturedLog> take() = 0;

	// The taken messages whose title and text are exactly these.
	std::vector<CapturedLog> takeMatching(const std::string &title, const std::string &text);
};

// Acts as the log server in serverDir: the library sends to "/tmp", so a test that captures
// there owns a machine-wide name and must be SERIAL. A background thread keeps the pipe
// drained, so a test may log any amount between takes.
class PipeLogCapture : public LogCapture
{
public:
	explicit PipeLogCapture(const std::string &serverDir = "/tmp");
	~PipeLogCapture() override;

	bool ready() const override;
	std::vector<CapturedLog> take() override;

private:
	void run();
	bool sendMarker(uint64_t serial);

	std::unique_ptr<ZTLogIOSyncClass> m_reader;
	int m_markerFd = -1;
	std::thread m_thread;
	mutable std::mutex m_lock;
	std::condition_variable m_changed;
	std::vector<CapturedLog> m_logs;
	uint64_t m_markerSent = 0;
	uint64_t m_markerSeen = 0;
	bool m_stopping = false;
	bool m_running = false;
};
