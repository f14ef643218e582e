// The board an acquisition object and every copy made of it share: handle, open flag, lock.
#pragma once

#include "module/utils/viewRange.h"

#include "ZTciTypes.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace ZTpy
{

// One record per successful open. Copies of an acquisition object (display, CoaXPress device)
// hold the same record, so a Close through any of them closes the board once and the others
// see it closed instead of using a dead handle.
struct ZTboardRecord {
	tCIp handle = nullptr;
	std::atomic<bool> open{false}; // changed only with `lock` held
	std::mutex lock;               // one C-interface call at a time on this board
	// The board maps frame buffers for us, and the range the views of that set-up read; both
	// changed with the interpreter lock held.
	bool mapped = false;
	std::shared_ptr<ZTviewRange> views;

	// The buffers are gone: their views read zeros from now on.
	void dropViews()
	{
		mapped = false;
		if (views)
			views->retire();
		views.reset();
	}
};
using ZTboardRef = std::shared_ptr<ZTboardRecord>;

} // namespace ZTpy
