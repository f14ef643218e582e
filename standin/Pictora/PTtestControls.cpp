// Test controls: armed failures of the entries and a look at a window from the video thread.
#include "PictoraTest.h"

#include "PTfailures.h"
#include "PThandles.h"
#include "PTscreen.h"
#include "PTvideoThread.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace PT
{
namespace
{

struct FailingName {
	const char *name;
	Failing entry;
};

constexpr FailingName kFailingNames[] = {
    {"PTAppCreate", Failing::AppCreate},
    {"PTWindowCreate", Failing::WindowCreate},
    {"PTWindowDestroy", Failing::WindowDestroy},
    {"PTAppDestroy", Failing::AppDestroy},
    {"PTAppExit", Failing::AppExit},
    {"PTWindowSetNextFrame", Failing::SetNextFrame},
};

// One bit per entry, so arming an entry twice before its next call still fails only one call.
// Atomic because arming and taking use no other lock.
std::atomic<unsigned> armed{0};

unsigned bit(Failing entry)
{
	return 1u << unsigned(entry);
}

} // namespace

// Clears the entry's bit and tests it in the mask from before the clearing, as one atomic step: of
// several calls racing on one armed entry exactly one gets true, and the bits of other entries
// stay armed.
bool takeFailure(Failing entry)
{
	return armed.fetch_and(~bit(entry)) & bit(entry);
}

} // namespace PT

using namespace PT;

extern "C" {

PTRC PictoraTestFailNext(const char *entry)
{
	if (!entry) {
		armed = 0;
		return PT_OK;
	}
	for (const FailingName &row : kFailingNames) {
		if (std::strcmp(row.name, entry) == 0) {
			armed.fetch_or(bit(row.entry));
			return PT_OK;
		}
	}
	return PT_ERR_INVALID_ARG;
}

PTRC PictoraTestDescribeWindow(PTWindow window, PictoraTestWindowState *state)
{
	auto w = Handles::instance().find(window);
	if (!w)
		return PT_ERR_BAD_HANDLE;
	if (!state)
		return PT_ERR_INVALID_ARG;
	// The task shares ownership of this record because call() may give up with PT_ERR_TIMEOUT
	// while the task still runs later; writing straight into the caller's record could then reach
	// memory that is gone.
	auto seen = std::make_shared<PictoraTestWindowState>();
	PTRC rc = VideoThread::instance().call([w, seen] {
		describeScreen(*w, *seen);
		return PT_OK;
	});
	if (rc == PT_OK)
		*state = *seen;
	return rc;
}

PTRC PictoraTestProperty(PTWindow window, PTProperty property, PTbool *value)
{
	auto w = Handles::instance().find(window);
	if (!w)
		return PT_ERR_BAD_HANDLE;
	std::lock_guard lock(w->m);
	auto it = w->properties.find(property);
	if (!value || it == w->properties.end())
		return PT_ERR_INVALID_ARG;
	*value = it->second;
	return PT_OK;
}

PTRC PictoraTestSignalCount(PTWindow window, PTSignal signal, uint32_t *count)
{
	auto w = Handles::instance().find(window);
	if (!w)
		return PT_ERR_BAD_HANDLE;
	if (!count)
		return PT_ERR_INVALID_ARG;
	std::lock_guard lock(w->m);
	// A signal that never came counts as 0 and succeeds, unlike a property that was never set,
	// which is an error.
	auto it = w->signals.find(signal);
	*count = it == w->signals.end() ? 0 : it->second;
	return PT_OK;
}

PTbool PictoraTestInLoop(PTApp app)
{
	auto a = Handles::instance().find(app);
	if (!a)
		return 0;
	std::lock_guard lock(a->m);
	return a->inExec;
}

PTRC PictoraTestCloseWindow(PTWindow window)
{
	auto w = Handles::instance().find(window);
	if (!w)
		return PT_ERR_BAD_HANDLE;
	// This only queues the close. The video thread polls events after the batch of tasks holding
	// this one, so a PictoraTestDescribeWindow made from another thread after this returns already
	// finds the close handled.
	return VideoThread::instance().call([w] { return queueUserClose(*w); });
}

uint64_t PictoraTestStaleHandleCalls(void)
{
	return Handles::instance().staleLookups();
}

PTRC PictoraTestVideoDriver(char *name, uint32_t size)
{
	if (!name || size == 0)
		return PT_ERR_INVALID_ARG;
	// A name longer than the buffer is cut to size - 1 characters and still terminated.
	std::snprintf(name, size, "%s", VideoThread::instance().driver().c_str());
	return PT_OK;
}

} // extern "C"
