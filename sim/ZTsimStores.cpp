// Stores of bytes into memory the simulated driver keeps for a node (a descriptor slot, the flash
// a ZT_FLASH_WRITE fills, the dual-port memory): whole or not at all, whoever dies.
#include "sim/ZTsimDriver.h"

#include "sim/ZTsimRegisterModel.h"

#include <cstring>

namespace ZTsim
{

namespace
{

// A whole store into its place, with what goes with it (board lock held). Done again from the
// start when a death cut it short: each step sets what it sets, whatever ran before.
void applyStore(tHeader *h, const tStoreChange &c)
{
	tNode &n = h->nodes[c.node];
	switch (c.target) {
	case kStoreSlot:
		if (c.full)
			std::memcpy(n.slots[c.index], c.bytes, kZTdescBlockSize);
		else
			std::memset(n.slots[c.index], 0, kZTdescBlockSize);
		n.slotFull[c.index] = c.full;
		if (c.index == 6)
			n.serialOpen = c.serialOpen;
		n.dyn.descCounter = c.counter;
		break;
	case kStoreFlash:
		std::memcpy(n.flash, c.bytes, c.length);
		n.flashTotal = c.total;
		if (n.dyn.setupLevel == kSetupNoFirmware)
			n.dyn.setupLevel = kSetupInitialised; // the firmware counts as loaded
		stepPoint();
		// The firmware runs the whole physical board: every frame grabber on it starts afresh.
		for (uint32_t i = 0; i < h->nodeCount; i++) {
			tNode &other = h->nodes[i];
			if (other.cfg.kind != kZentrel || other.cfg.board != n.cfg.board)
				continue;
			if (other.cfg.hasFirmwareSwitch)
				other.dyn.switchSetting = other.cfg.firmwareSwitch;
			cRegisterContext ctx(*h, i);
			registerModel(other.cfg.statics.boardType).firmwareWritten(ctx);
			stepPoint();
		}
		break;
	case kStoreDPM:
		std::memcpy(n.dpm + c.index, c.bytes, c.length);
		break;
	default:
		break;
	}
}

// A record as only a store of this driver leaves it: its place within the node's memory.
bool fits(const tHeader *h, const tStoreChange &c)
{
	if (c.node >= h->nodeCount || h->nodes[c.node].cfg.kind != kZentrel)
		return false;
	switch (c.target) {
	case kStoreSlot:
		return c.index < kSlots;
	case kStoreFlash:
		return c.length <= kFlashKeep;
	case kStoreDPM:
		return c.length % 4 == 0 && uint64_t(c.index) + c.length / 4 <= kDPMWords;
	default:
		return false;
	}
}

} // namespace

int32_t nextDescCounter(int32_t counter)
{
	return (counter == -1 || counter == INT32_MAX) ? 1 : counter + 1;
}

tStoreChange &beginStore(tHeader *h, uint32_t node, uint32_t target, uint32_t index)
{
	tStoreChange &c = boardOf(h, node).store;
	__atomic_store_n(&c.stage, uint32_t(kChangeMaking), __ATOMIC_RELEASE);
	c.node = node;
	c.target = target;
	c.index = index;
	c.length = c.total = c.full = c.serialOpen = 0;
	c.counter = 0;
	return c;
}

void publishStore(tHeader *h, tStoreChange &c)
{
	stepPoint();
	__atomic_store_n(&c.stage, uint32_t(kChangeWhole), __ATOMIC_RELEASE);
	stepPoint();
	applyStore(h, c);
	__atomic_store_n(&c.stage, uint32_t(kChangeNone), __ATOMIC_RELEASE);
	stepPoint();
}

void finishStoreChange(tHeader *h, tBoard &b)
{
	tStoreChange &c = b.store;
	if (__atomic_load_n(&c.stage, __ATOMIC_ACQUIRE) == kChangeWhole && fits(h, c))
		applyStore(h, c);
	__atomic_store_n(&c.stage, uint32_t(kChangeNone), __ATOMIC_RELEASE);
}

} // namespace ZTsim
