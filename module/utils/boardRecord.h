// The board an acquisition object and every copy made of it share: handle, open flag, lock.
#pragma once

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
};
using ZTboardRef = std::shared_ptr<ZTboardRecord>;

} // namespace ZTpy
