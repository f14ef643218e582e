// The simulated driver's requests: status, device flags, state machine, registers, store.
#include "sim/ZTsimDriver.h"

#include "sim/ZTsimLocal.h"
#include "sim/ZTsimRegisterModel.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace ZTsim
{

namespace
{

struct tRequestInfo {
	uint32_t code;
	const char *name;
	bool write; // refused with EPERM on a read-only open
};

constexpr tRequestInfo kRequests[] = {
    {ZT_VIDIOC_QUERYCAP, "VIDIOC_QUERYCAP", false},
    {ZT_SET_DEVICE_FLAGS, "ZT_SET_DEVICE_FLAGS", false},
    {ZT_DRIVER_LOG, "ZT_DRIVER_LOG", false},
    {ZT_GET_STATUS_STATIC, "ZT_GET_STATUS_STATIC", false},
    {ZT_GET_STATUS_DYNAMIC, "ZT_GET_STATUS_DYNAMIC", false},
    {ZT_FLASH_WRITE, "ZT_FLASH_WRITE", true},
    {ZT_REGISTER_READ, "ZT_REGISTER_READ", false},
    {ZT_REGISTER_WRITE, "ZT_REGISTER_WRITE", true},
    {ZT_REGISTER_WRITE_IF_MATCH, "ZT_REGISTER_WRITE_IF_MATCH", true},
    {ZT_SET_DMA_FRAME_COUNT, "ZT_SET_DMA_FRAME_COUNT", true},
    {ZT_USER_DMA_SETUP, "ZT_USER_DMA_SETUP", true},
    {ZT_EOF_POLLING, "ZT_EOF_POLLING", true},
    {ZT_SIGNAL_QUEUE, "ZT_SIGNAL_QUEUE", false},
    {ZT_SIGNAL_PENDING, "ZT_SIGNAL_PENDING", false},
    {ZT_CTAB_WRITE, "ZT_CTAB_WRITE", true},
    {ZT_CTAB_READ, "ZT_CTAB_READ", false},
    {ZT_DESC_SET, "ZT_DESC_SET", true},
    {ZT_DESC_GET, "ZT_DESC_GET", false},
    {ZT_CLEAR_EVENTS, "ZT_CLEAR_EVENTS", true},
    {ZT_STATE_TRANSITION, "ZT_STATE_TRANSITION", true},
    {ZT_SERIAL_DATA_GET, "ZT_SERIAL_DATA_GET", false},
    {ZT_MISC_DRVR_INFO, "ZT_MISC_DRVR_INFO", false},
    {ZT_ADVISE_START_DMA, "ZT_ADVISE_START_DMA", true},
    {ZT_SET_MODE, "ZT_SET_MODE", true},
    {ZT_SET_BUFF_AVAIL, "ZT_SET_BUFF_AVAIL", true},
    {ZT_GET_BUFF_STATUS, "ZT_GET_BUFF_STATUS", false},
    {ZT_GET_BUFF_ID, "ZT_GET_BUFF_ID", false},
    {ZT_GET_XINFO, "ZT_GET_XINFO", false},
    {ZT_SPECIAL_DRVR_IO, "ZT_SPECIAL_DRVR_IO", false},
    {ZT_DPM_IO, "ZT_DPM_IO", true},
    {ZT_SPECIAL_TEST, "ZT_SPECIAL_TEST", false},
    {ZT_OOB_IOCTL, "ZT_OOB_IOCTL", false},
};

constexpr size_t kRequestCount = sizeof kRequests / sizeof kRequests[0];

// Every request's code has its own low byte: one slot each, looked up on every request.
constexpr auto kRequestSlots = [] {
	std::array<uint8_t, 256> slots{};
	slots.fill(uint8_t(kRequestCount));
	for (size_t i = 0; i < kRequestCount; i++)
		slots[kRequests[i].code & 0xFF] = uint8_t(i);
	return slots;
}();
static_assert([] {
	for (size_t i = 0; i < kRequestCount; i++)
		if (kRequestSlots[kRequests[i].code & 0xFF] != i)
			return false;
	return true;
}());

const tRequestInfo *findRequest(uint32_t code)
{
	const uint8_t slot = kRequestSlots[code & 0xFF];
	return slot < kRequestCount && kRequests[slot].code == code ? &kRequests[slot] : nullptr;
}

uint32_t openCount(const tHeader *h, uint32_t node, uint32_t *waiting)
{
	uint32_t n = 0, w = 0;
	forEachOpen(h, node, [&](uint32_t, const tOpen &o) {
		n++;
		w += o.waiting;
	});
	if (waiting)
		*waiting = w;
	return n;
}

bool inHole(tHeader *h, uint32_t node, uint32_t reg)
{
	const tNodeConfig &c = h->nodes[node].cfg;
	for (uint32_t i = 0; i < c.holeCount; i++)
		if (reg >= c.holes[i][0] && reg <= c.holes[i][1])
			return true;
	cRegisterContext ctx(*h, node);
	return ctx.model().isHole(ctx, reg);
}

// Register number checks shared by the three register requests.
int checkRegister(tHeader *h, uint32_t node, uint32_t reg)
{
	if (reg >= h->nodes[node].cfg.statics.registerCount)
		return EINVAL;
	if (inHole(h, node, reg))
		return EFAULT;
	return 0;
}

int querycap(tHeader *h, uint32_t node, void *record)
{
	const tNodeConfig &c = h->nodes[node].cfg;
	uint8_t *b = static_cast<uint8_t *>(record);
	std::memset(b, 0, sizeof(tZTcapability));
	const char *name = c.kind == kForeign ? c.foreignDriver : kZTdriverName;
	std::strncpy(reinterpret_cast<char *>(b + 16), name, 11);
	uint32_t version = c.kind == kForeign ? 0x00060100u : c.version;
	std::memcpy(b + 28, &version, 4);
	// The card name follows, as a V4L2 driver would give it; nothing reads it.
	std::strncpy(reinterpret_cast<char *>(b + 32),
	             c.kind == kForeign ? "camera" : c.statics.fgName, 71);
	return 0;
}

int setDeviceFlags(tHeader *h, const tLocalOpen &lo, const uint32_t *word)
{
	tNode &n = h->nodes[lo.node];
	if (*word & ~(kZTdevFlagDebugMask | kZTdevFlagExclusive))
		return EINVAL;
	if (*word & kZTdevFlagExclusive) {
		if (!lo.write)
			return EPERM;
		reapNode(h, lo.node); // a dead claimant's claim ends with it, and so do dead openers
		if (n.claimOpen >= 0 && n.claimOpen != int32_t(lo.open))
			return EPERM;
		n.claimOpen = int32_t(lo.open);
	} else if (n.claimOpen == int32_t(lo.open)) {
		n.claimOpen = -1;
	}
	n.debugLevel = *word & kZTdevFlagDebugMask;
	return 0;
}

int driverLog(tHeader *h, const tZTreqDriverLog *r)
{
	if (!r->text)
		return EFAULT;
	if (r->length > 4096)
		return EINVAL;
	cLock lock(h); // one log for the whole set
	tDriverLogEntry &e = h->driverLog[h->driverLogCount % kDriverLogSize];
	e.level = r->level;
	size_t keep = r->length < kDriverLogText - 1 ? r->length : kDriverLogText - 1;
	std::memset(e.text, 0, sizeof e.text);
	std::memcpy(e.text, reinterpret_cast<const void *>(uintptr_t(r->text)), keep);
	h->driverLogCount++;
	return 0;
}

bool allowedFrom(uint32_t current, uint32_t a, uint32_t b, uint32_t c)
{
	return current == a || current == b || current == c;
}

int stateTransition(tHeader *h, uint32_t node, uint32_t open,
                    const tZTreqStateTransition *r, bool &notify)
{
	tNode &n = h->nodes[node];
	if (r->sequence != n.dyn.transitionSeq)
		return EINVAL;
	uint32_t want = r->state & kZTstateMask;
	if (r->state & ~(kZTstateMask | kZTstateAborted | kZTstateSIP))
		return ERANGE;
	uint32_t cur = n.dyn.stateWord & kZTstateMask;
	switch (want) {
	case 1:
		break;
	case 2:
		if (r->argument == 0)
			return ERANGE;
		if (!allowedFrom(cur, 1, 3, 7))
			return EBUSY;
		break;
	case 4:
		if (!allowedFrom(cur, 1, 3, 7))
			return EBUSY;
		break;
	case 6:
		if (cur != 4)
			return EBUSY;
		if (r->argument != 1)
			return ERANGE;
		break;
	default:
		return ERANGE; // 3, 5 and 7 are the driver's own moves
	}
	if (want == 2 || want == 4) {
		h->nodes[node].startOpen = open + 1;
		prepareStart(h, node);
	}
	enterState(h, node, r->state, r->argument);
	notify = true;
	return 0;
}

int ctab(tHeader *h, uint32_t node, tZTreqCTAB *r, bool write)
{
	if (r->offset != 0 && r->offset != 256)
		return EINVAL;
	if (r->count == 0 || r->count > 256)
		return EINVAL;
	if (!r->entries)
		return EFAULT;
	uint32_t *user = reinterpret_cast<uint32_t *>(uintptr_t(r->entries));
	uint32_t *table = h->nodes[node].ctab + r->offset;
	if (write) {
		cRegisterContext ctx(*h, node);
		if (int e = ctx.model().ctabWrite(ctx, r->offset, r->count))
			return e;
		std::memcpy(table, user, r->count * 4);
	} else {
		std::memcpy(user, table, r->count * 4);
	}
	return 0;
}

// Slots 0x40000004 and 0x40000005 are the firmware loaders' names of slots 4 and 5.
bool slotIndex(uint32_t slot, uint32_t &index)
{
	if (slot == 0x40000004u || slot == 0x40000005u)
		slot &= 0xFu;
	if (slot >= kSlots)
		return false;
	index = slot;
	return true;
}

int descSet(tHeader *h, uint32_t node, uint32_t open, const tZTreqDescSet *r)
{
	tNode &n = h->nodes[node];
	uint32_t s = 0;
	if (!slotIndex(r->slot, s))
		return EINVAL;
	if (r->list ? r->size != kZTdescBlockSize : r->size != 0)
		return EINVAL;
	// A serial-port claim must be built on the store the claimer last saw. Emptying the slot
	// is not a claim: the reset of a lost store empties it with argument 0.
	if (s == 6 && r->list && int32_t(r->argument) != n.dyn.descCounter)
		return EINVAL;
	// The block, the slot's state, the claim and the counter change as one.
	tStoreChange &c = beginStore(h, node, kStoreSlot, s);
	if (r->list) {
		std::memcpy(c.bytes, reinterpret_cast<const void *>(uintptr_t(r->list)),
		            kZTdescBlockSize);
		c.full = 1;
		c.length = kZTdescBlockSize;
	}
	// The claim belongs to the open that stored it, whichever object asks for it later.
	if (s == 6)
		c.serialOpen = r->list ? open + 1 : 0;
	c.counter = nextDescCounter(n.dyn.descCounter);
	publishStore(h, c);
	return 0;
}

int descGet(tHeader *h, uint32_t node, const tZTreqDescGet *r)
{
	tNode &n = h->nodes[node];
	uint32_t s = 0;
	if (!slotIndex(r->slot, s) || r->size != kZTdescBlockSize)
		return EINVAL;
	if (!r->buffer)
		return EFAULT;
	if (!n.slotFull[s])
		return EBUSY;
	std::memcpy(reinterpret_cast<void *>(uintptr_t(r->buffer)), n.slots[s], kZTdescBlockSize);
	return 0;
}

} // namespace

// Exclusive write: while one open holds it, the writing requests and writable maps of every other
// open are refused, so nobody else reconfigures the board or writes its frames under its holder.
// A holder that died without closing is looked for only here, on the way to a refusal.
bool heldByAnother(tHeader *h, const tLocalOpen &lo)
{
	const tNode &n = h->nodes[lo.node];
	if (n.claimOpen < 0 || n.claimOpen == int32_t(lo.open))
		return false;
	reapNode(h, lo.node);
	return n.claimOpen >= 0 && n.claimOpen != int32_t(lo.open);
}

void releaseSerialClaim(tHeader *h, uint32_t node, uint32_t open)
{
	tNode &n = h->nodes[node];
	if (n.serialOpen != open + 1)
		return;
	tStoreChange &c = beginStore(h, node, kStoreSlot, 6); // empty, the claim ended
	c.counter = nextDescCounter(n.dyn.descCounter);
	publishStore(h, c);
}

const char *requestName(uint32_t code)
{
	const tRequestInfo *r = findRequest(code);
	return r ? r->name : nullptr;
}

const char *requestNameAt(unsigned index)
{
	return index < kRequestCount ? kRequests[index].name : nullptr;
}

uint32_t requestCodeOf(const char *name)
{
	for (const tRequestInfo &r : kRequests)
		if (std::strcmp(r.name, name) == 0)
			return r.code;
	return 0;
}

void fillDynamic(tHeader *h, uint32_t node, int32_t open, tZTstatusDynamic &d)
{
	tNode &n = h->nodes[node];
	d = n.dyn;
	d.deviceFlags = n.debugLevel | (open >= 0 && n.claimOpen == open ? kZTdevFlagExclusive : 0);
	d.openCount = openCount(h, node, &d.waitCount);
	d.serialRead = n.serialEnds.first();
	d.serialWrite = n.serialEnds.next();
	d.userBuffer = (n.dmaKind == kDMAnone || n.dmaKind == kDMAdriver) ? 0 : n.userAddress;
}

int handleRequest(tHeader *h, const tLocalOpen &lo, int, uint32_t code, void *record, bool &notify)
{
	tNode &n = h->nodes[lo.node];
	const tRequestInfo *info = findRequest(code);
	if (!info)
		return ENOTTY;
	if (code == ZT_VIDIOC_QUERYCAP)
		return querycap(h, lo.node, record);
	if (n.cfg.kind != kZentrel || code == ZT_OOB_IOCTL)
		return ENOTTY;
	if (info->write && (!lo.write || heldByAnother(h, lo)))
		return EPERM;

	switch (code) {
	case ZT_GET_STATUS_STATIC:
		std::memcpy(record, &n.cfg.statics, sizeof n.cfg.statics);
		return 0;
	case ZT_GET_STATUS_DYNAMIC:
		// The counter and slot 6 tell the serial claim: a claim whose opener died is gone
		// before either is read, as a driver frees it at once at the release.
		releaseGoneSerialOwner(h, lo.node);
		fillDynamic(h, lo.node, int32_t(lo.open), *static_cast<tZTstatusDynamic *>(record));
		return 0;
	case ZT_SET_DEVICE_FLAGS:
		return setDeviceFlags(h, lo, static_cast<const uint32_t *>(record));
	case ZT_DRIVER_LOG:
		return driverLog(h, static_cast<const tZTreqDriverLog *>(record));
	case ZT_STATE_TRANSITION:
		return stateTransition(h, lo.node, lo.open,
		                       static_cast<const tZTreqStateTransition *>(record), notify);
	case ZT_REGISTER_READ: {
		auto *r = static_cast<tZTreqRegRead *>(record);
		if (int e = checkRegister(h, lo.node, r->reg))
			return e;
		cRegisterContext ctx(*h, lo.node);
		r->value = ctx.model().read(ctx, r->reg);
		return 0;
	}
	case ZT_REGISTER_WRITE: {
		auto *r = static_cast<const tZTreqRegWrite *>(record);
		if (int e = checkRegister(h, lo.node, r->reg))
			return e;
		cRegisterContext ctx(*h, lo.node);
		ctx.model().write(ctx, r->reg, r->value, r->mask);
		notify = true;
		return 0;
	}
	case ZT_REGISTER_WRITE_IF_MATCH: {
		auto *r = static_cast<const tZTreqRegWriteIfMatch *>(record);
		if (int e = checkRegister(h, lo.node, r->reg))
			return e;
		cRegisterContext ctx(*h, lo.node);
		const cRegisterModel &m = ctx.model();
		uint32_t now = m.read(ctx, r->reg);
		bool match = false;
		for (const auto &p : r->compare)
			if (p.mask != 0 && (now & p.mask) == p.value)
				match = true;
		if (!match)
			return EAGAIN;
		m.write(ctx, r->reg, r->value, r->writeMask);
		notify = true;
		return 0;
	}
	case ZT_CTAB_WRITE:
		return ctab(h, lo.node, static_cast<tZTreqCTAB *>(record), true);
	case ZT_CTAB_READ:
		return ctab(h, lo.node, static_cast<tZTreqCTAB *>(record), false);
	case ZT_DESC_SET:
		releaseGoneSerialOwner(h, lo.node);
		return descSet(h, lo.node, lo.open, static_cast<const tZTreqDescSet *>(record));
	case ZT_DESC_GET:
		releaseGoneSerialOwner(h, lo.node);
		return descGet(h, lo.node, static_cast<const tZTreqDescGet *>(record));
	default:
		return handleAcquisitionRequest(h, lo, code, record, notify);
	}
}

} // namespace ZTsim
