// The handles given out for applications and windows, and the records they stand for.
#pragma once

#include "PTrecords.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace PT
{

// A handle is a number that is never given out twice, so a destroyed handle finds no record
// instead of freed memory.
class Handles
{
public:
	static Handles &instance();

	uint64_t nextId();
	PTApp add(const std::shared_ptr<App> &app);
	PTWindow add(const std::shared_ptr<Window> &window);
	std::shared_ptr<App> find(PTApp app) const;
	std::shared_ptr<Window> find(PTWindow window) const;
	void remove(PTApp app);
	void remove(PTWindow window);
	// Takes every window of `app` out of the table and answers them.
	std::vector<std::shared_ptr<Window>> removeWindowsOf(const App &app);
	// How often a handle that is not null found no record: one destroyed or never given out.
	uint64_t staleLookups() const;

private:
	mutable std::mutex m_mutex;
	uint64_t m_next = 1;
	mutable uint64_t m_stale = 0;
	std::unordered_map<uint64_t, std::shared_ptr<App>> m_apps;
	std::unordered_map<uint64_t, std::shared_ptr<Window>> m_windows;
};

} // namespace PT
