// The live-handle registry: cells in chunks that are never freed, a live set, a quarantine.
#include "board/core/ZThandleRegistry.h"

#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace
{

constexpr unsigned kChunkCells = 256;

struct tRegistry {
	std::mutex lock;
	std::vector<std::unique_ptr<tCIinterface[]>> chunks;
	unsigned usedInLastChunk = kChunkCells;
	std::unordered_map<const tCIinterface *, cZTVFG *> live; // cell -> owner
	std::deque<tCIinterface *> dead; // oldest first
};

// Never destroyed: objects with static storage may still release their cells at exit.
tRegistry &registry()
{
	static tRegistry *r = new tRegistry;
	return *r;
}

// Given out only when memory ran out; never live, so every check refuses it.
tCIinterface gNoCell{};

tCIinterface *freshCell(tRegistry &r)
{
	if (r.dead.size() > cZThandleRegistry::kQuarantine) {
		tCIinterface *cell = r.dead.front();
		r.dead.pop_front();
		return cell;
	}
	if (r.usedInLastChunk == kChunkCells) {
		r.chunks.push_back(std::make_unique<tCIinterface[]>(kChunkCells));
		r.usedInLastChunk = 0;
	}
	return &r.chunks.back()[r.usedInLastChunk++];
}

} // namespace

tCIinterface &cZThandleRegistry::Acquire(cZTVFG *owner)
{
	tRegistry &r = registry();
	std::lock_guard<std::mutex> guard(r.lock);
	try {
		r.live.reserve(r.live.size() + 1);
		tCIinterface *cell = freshCell(r);
		*cell = {};
		r.live.emplace(cell, owner);
		return *cell;
	} catch (const std::bad_alloc &) {
		return gNoCell;
	}
}

void cZThandleRegistry::Release(tCIinterface &cell)
{
	tRegistry &r = registry();
	std::lock_guard<std::mutex> guard(r.lock);
	cell = {};
	if (r.live.erase(&cell) == 0)
		return;
	try {
		r.dead.push_back(&cell);
	} catch (const std::bad_alloc &) {
		// The cell is simply never given out again.
	}
}

bool cZThandleRegistry::Lookup(const tCIinterface *handle, tCIinterface *cell, cZTVFG **owner)
{
	tRegistry &r = registry();
	std::lock_guard<std::mutex> guard(r.lock);
	const auto found = r.live.find(handle);
	if (found == r.live.end())
		return false;
	*cell = *handle;
	*owner = found->second;
	return true;
}

unsigned cZThandleRegistry::LiveCount()
{
	tRegistry &r = registry();
	std::lock_guard<std::mutex> guard(r.lock);
	return unsigned(r.live.size());
}
