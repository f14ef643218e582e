// The handles given out for applications and windows, and the records they stand for.
#include "PThandles.h"

namespace PT
{
namespace
{

template <typename H> uint64_t idOf(H handle)
{
	// The handle's pointer value is the id itself. It points to no object and must never be
	// dereferenced.
	return uint64_t(reinterpret_cast<uintptr_t>(handle));
}
template <typename H> H handleOf(uint64_t id)
{
	return reinterpret_cast<H>(uintptr_t(id));
}

} // namespace

Handles &Handles::instance()
{
	// Never destroyed: entries may still run on other threads while the process exits.
	static Handles *handles = new Handles;
	return *handles;
}

uint64_t Handles::nextId()
{
	std::lock_guard lock(m_mutex);
	// Applications and windows draw from one counter. It starts at 1, so a null handle, which
	// reads as 0, matches no record.
	return m_next++;
}

PTApp Handles::add(const std::shared_ptr<App> &app)
{
	std::lock_guard lock(m_mutex);
	// The id must already come from nextId; a repeated one would replace the earlier record.
	m_apps[app->id] = app;
	return handleOf<PTApp>(app->id);
}

PTWindow Handles::add(const std::shared_ptr<Window> &window)
{
	std::lock_guard lock(m_mutex);
	m_windows[window->id] = window;
	return handleOf<PTWindow>(window->id);
}

std::shared_ptr<App> Handles::find(PTApp app) const
{
	std::lock_guard lock(m_mutex);
	auto it = m_apps.find(idOf(app));
	if (it == m_apps.end()) {
		// Adds 1 for a handle that is not null and 0 for null.
		m_stale += app != nullptr;
		return nullptr;
	}
	return it->second;
}

std::shared_ptr<Window> Handles::find(PTWindow window) const
{
	std::lock_guard lock(m_mutex);
	auto it = m_windows.find(idOf(window));
	if (it == m_windows.end()) {
		m_stale += window != nullptr;
		return nullptr;
	}
	// The caller gets a shared reference, so the record stays alive even if another thread removes
	// the handle meanwhile.
	return it->second;
}

void Handles::remove(PTApp app)
{
	std::lock_guard lock(m_mutex);
	m_apps.erase(idOf(app));
}

void Handles::remove(PTWindow window)
{
	std::lock_guard lock(m_mutex);
	// Drops only the table's reference; an id that is not there changes nothing.
	m_windows.erase(idOf(window));
}

uint64_t Handles::staleLookups() const
{
	std::lock_guard lock(m_mutex);
	return m_stale;
}

std::vector<std::shared_ptr<Window>> Handles::removeWindowsOf(const App &app)
{
	std::lock_guard lock(m_mutex);
	std::vector<std::shared_ptr<Window>> taken;
	for (auto it = m_windows.begin(); it != m_windows.end();) {
		if (it->second->app.get() == &app) {
			// The reference is saved before the entry is erased, so the window survives for the
			// caller to close outside this lock.
			taken.push_back(it->second);
			// Erasing invalidates the iterator, so the loop goes on from the one erase returns.
			it = m_windows.erase(it);
		} else {
			++it;
		}
	}
	return taken;
}

} // namespace PT
