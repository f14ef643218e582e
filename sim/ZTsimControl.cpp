// The simulator's control entries for tests, tools and Python: state, faults, logs, time.
#include "ZTsim.h"

#include "base/ZTclock.h"
#include "sim/ZTsimDriver.h"
#include "sim/ZTsimRegisterModel.h"
#include "sim/ZTsimSeam.h"

#include <signal.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace ZTsim;

namespace
{

// Status fields are read and written as whole 32-bit words, so the offset must be a multiple of 4.
// For a 16-byte record, 12 passes while 14 and 16 are refused.
bool fieldOffset(unsigned offset, unsigned size)
{
	return offset % 4 == 0 && offset + 4 <= size;
}

// The order is part of the numbering: ZTSimFaultPointName gives these two the indices 0 and 1 and
// starts the request names at 2.
const char *const kPointNames[] = {"open", "mmap"};

// The logs are rings: of `total` entries written the last `size` are kept, oldest first.
uint64_t keptCount(uint64_t total, uint32_t size)
{
	return total < size ? total : size;
}

// Turns an index counted from the oldest kept entry into a ring position. This relies on entry n
// being stored at n % size. With total 10 and size 4, entries 6 to 9 are kept, and index 0 gives
// (10 - 4 + 0) % 4 = 2, where entry 6 lies. An empty log refuses every index.
bool ringSlot(uint64_t total, uint32_t size, unsigned index, uint64_t &slot)
{
	uint64_t kept = keptCount(total, size);
	if (index >= kept)
		return false;
	slot = (total - kept + index) % size;
	return true;
}

} // namespace

extern "C" {

int ZTSimActivate(const char *spec, const char *shmName)
{
	return activate(spec, shmName);
}
int ZTSimDeactivate(void)
{
	return deactivate();
}
int ZTSimReset(void)
{
	return reset();
}
int ZTSimIsActive(void)
{
	return active() ? 1 : 0;
}

int ZTSimDestroy(const char *shmName)
{
	if (!shmName)
		return EINVAL;
	// The leading slash is optional for the caller: "sim" and "/sim" name the same set.
	return destroySet(shmName[0] == '/' ? shmName : std::string("/") + shmName);
}

int ZTSimNodeCount(void)
{
	tHeader *h = active();
	return h ? int(h->nodeCount) : 0;
}

int ZTSimNodeKind(unsigned node)
{
	tHeader *h = active();
	// With no active set, or a node past the end, the answer is the same as for a configured gap,
	// so a caller cannot tell these apart.
	if (!h || node >= h->nodeCount)
		return kAbsent;
	return int(h->nodes[node].cfg.kind);
}

int ZTSimSetStatusField(unsigned node, unsigned record, unsigned offset, uint32_t value)
{
	return onZentrelNode(node, [&](tHeader &, tNode &n) {
		// Record 0 selects the static part of the node's configuration and record 1 its dynamic
		// state; other numbers end in EINVAL.
		if (record == 0) {
			if (!fieldOffset(offset, sizeof n.cfg.statics))
				return EINVAL;
			std::memcpy(reinterpret_cast<uint8_t *>(&n.cfg.statics) + offset, &value,
			            4);
			return 0;
		}
		// The buffer set-up belongs to the DMA requests: the driver sizes its buffers by
		// it.
		bool setup = offset >= offsetof(tZTstatusDynamic, setup) &&
		             offset < offsetof(tZTstatusDynamic, setup) + sizeof(tZTbufferSetup);
		// The flags and the two counts cannot be set here either, though ZTSimGetStatusField reads
		// them like other fields.
		if (record != 1 || !fieldOffset(offset, sizeof n.dyn) || setup ||
		    offset == offsetof(tZTstatusDynamic, deviceFlags) ||
		    offset == offsetof(tZTstatusDynamic, openCount) ||
		    offset == offsetof(tZTstatusDynamic, waitCount))
			return EINVAL;
		std::memcpy(reinterpret_cast<uint8_t *>(&n.dyn) + offset, &value, 4);
		return 0;
	});
}

int ZTSimGetStatusField(unsigned node, unsigned record, unsigned offset, uint32_t *value)
{
	if (!value)
		return EINVAL;
	return onZentrelNode(node, [&](tHeader &h, tNode &n) {
		if (record == 0) {
			if (!fieldOffset(offset, sizeof n.cfg.statics))
				return EINVAL;
			std::memcpy(value, reinterpret_cast<uint8_t *>(&n.cfg.statics) + offset, 4);
			return 0;
		}
		if (record != 1 || !fieldOffset(offset, sizeof n.dyn))
			return EINVAL;
		tZTstatusDynamic d;
		// The value comes from the record fillDynamic builds, not straight from n.dyn, so it need
		// not equal the raw word stored there.
		fillDynamic(&h, node, -1, d);
		std::memcpy(value, reinterpret_cast<uint8_t *>(&d) + offset, 4);
		return 0;
	});
}

int ZTSimSetCounter(unsigned node, unsigned counter, uint32_t value)
{
	if (counter >= kZTicCount)
		return EINVAL;
	return onZentrelNode(node, [&](tHeader &, tNode &n) {
		n.dyn.counters[counter] = value;
		return 0;
	});
}

int ZTSimSetSetupLevel(unsigned node, uint32_t level)
{
	return onZentrelNode(node, [&](tHeader &, tNode &n) {
		n.dyn.setupLevel = level;
		return 0;
	});
}

int ZTSimSetStateBits(unsigned node, uint32_t setBits, uint32_t clearBits)
{
	return onZentrelNode(node, [&](tHeader &h, tNode &n) {
		// Clearing comes before setting, so a bit in both masks ends up set: state 0x5 with clear
		// 0x4 and set 0x6 gives 0x7. The snapshot count is passed on as it stands.
		enterState(&h, node, (n.dyn.stateWord & ~clearBits) | setBits, n.snapshotLeft);
		return 0;
	});
}

int ZTSimSetDescCounter(unsigned node, int32_t counter)
{
	if (counter == 0)
		return EINVAL; // 0 means "stale" to the library; the driver never reports it
	return onZentrelNode(node, [&](tHeader &, tNode &n) {
		n.dyn.descCounter = counter;
		return 0;
	});
}

const char *ZTSimFaultPointName(unsigned index)
{
	if (index < 2)
		return kPointNames[index];
	return requestNameAt(index - 2);
}

int ZTSimInjectFault(unsigned node, const char *point, int error, int count)
{
	if (!point || error <= 0 || count < -1)
		return EINVAL;
	uint32_t code = 0;
	if (std::strcmp(point, "open") == 0)
		code = kFaultOpen;
	else if (std::strcmp(point, "mmap") == 0)
		code = kFaultMmap;
	else if (!(code = requestCodeOf(point)))
		return EINVAL;
	return ZTSimFailRequest(node, code, error, count);
}

int ZTSimFailRequest(unsigned node, uint32_t code, int error, int count)
{
	tHeader *h = active();
	if (!h)
		return ENODEV;
	if (error <= 0 || count < -1 || (code > kFaultMmap && !requestName(code)))
		return EINVAL;
	// 0xFFFFFFFF is kept as node kMaxNodes, a number no real node can have because parseText stops
	// at kMaxNodes - 1. It therefore skips the ENXIO check.
	uint32_t target = node == 0xFFFFFFFFu ? kMaxNodes : node;
	if (target != kMaxNodes && target >= h->nodeCount)
		return ENXIO;
	cLock lock(h);
	// An earlier fault for the same node and point goes first. A repeated call thus replaces it
	// instead of adding a second one, and its slot is free again even when the table was full.
	for (tFault &f : h->faults)
		if (f.inUse && f.node == target && f.point == code)
			f = tFault{};
	// e doubles as the "still to place" flag: ENOSPC until a free slot is found, then 0, which
	// stops further slots being filled. A count of 0 starts at 0, so the call only removes.
	int e = count == 0 ? 0 : ENOSPC;
	for (tFault &f : h->faults)
		if (!f.inUse && e) {
			f = tFault{1, target, code, error, count};
			e = 0;
		}
	uint32_t inUse = 0;
	for (const tFault &f : h->faults)
		inUse += f.inUse ? 1 : 0;
	// Recounted from the table and stored last, so whoever acquires the new count also sees the
	// entries behind it.
	__atomic_store_n(&h->faultCount, inUse, __ATOMIC_RELEASE);
	return e;
}

int ZTSimClearFaults(void)
{
	tHeader *h = active();
	if (!h)
		return ENODEV;
	cLock lock(h);
	std::memset(h->faults, 0, sizeof h->faults);
	__atomic_store_n(&h->faultCount, 0, __ATOMIC_RELEASE);
	return 0;
}

int ZTSimDieAtStep(unsigned step)
{
	return ZTsim::dieAtStep(step, SIGKILL);
}

int ZTSimStopAtStep(unsigned step)
{
	// Unlike the SIGKILL above, a process stopped this way still exists and can be resumed with
	// SIGCONT.
	return ZTsim::dieAtStep(step, SIGSTOP);
}

int ZTSimRegisterPeek(unsigned node, uint32_t reg, uint32_t *value)
{
	if (!value)
		return EINVAL;
	return onZentrelNode(node, [&](tHeader &h, tNode &n) {
		if (reg >= n.cfg.statics.registerCount)
			return EINVAL;
		cRegisterContext ctx(h, node);
		*value = ctx.model().peek(ctx, reg);
		return 0;
	});
}

int ZTSimRegisterPoke(unsigned node, uint32_t reg, uint32_t value)
{
	return onZentrelNode(node, [&](tHeader &h, tNode &n) {
		if (reg >= n.cfg.statics.registerCount)
			return EINVAL;
		cRegisterContext ctx(h, node);
		ctx.model().poke(ctx, reg, value);
		return 0;
	});
}

int ZTSimUsePlainRegisters(unsigned node, int on)
{
	return onZentrelNode(node, [&](tHeader &, tNode &n) {
		n.plainRegisters = on ? 1 : 0;
		return 0;
	});
}

int ZTSimDescPeek(unsigned node, uint32_t slot, void *buffer, uint32_t size)
{
	if (!buffer || size < kZTdescBlockSize)
		return EINVAL;
	// These two codes are aliases for slots 4 and 5, taken from their low four bits. Other large
	// values fall through to the range check.
	if (slot == 0x40000004u || slot == 0x40000005u)
		slot &= 0xF;
	if (slot >= kSlots)
		return EINVAL;
	return onZentrelNode(node, [&](tHeader &, tNode &n) {
		if (!n.slotFull[slot])
			return ENODATA;
		std::memcpy(buffer, n.slots[slot], kZTdescBlockSize);
		return 0;
	});
}

int ZTSimCtabPeek(unsigned node, uint32_t offset, uint32_t *entries, uint32_t count)
{
	// Subtracting avoids the wrap that offset + count could have: 10 + 0xFFFFFFFF would come out
	// as 9. The offset test must come first, or the subtraction itself could wrap.
	if (!entries || offset > kCtabEntries || count > kCtabEntries - offset)
		return EINVAL;
	return onZentrelNode(node, [&](tHeader &, tNode &n) {
		std::memcpy(entries, n.ctab + offset, count * 4);
		return 0;
	});
}

int ZTSimDriverLogCount(void)
{
	tHeader *h = active();
	if (!h)
		return 0;
	cLock lock(h);
	return int(keptCount(h->driverLogCount, kDriverLogSize));
}

// Index 0 is the oldest kept entry, so once the ring is full each new message shifts what an index
// refers to between calls.
int ZTSimDriverLogText(unsigned index, uint32_t *level, char *text, unsigned size)
{
	tHeader *h = active();
	if (!h)
		return ENODEV;
	if (!text || size == 0)
		return EINVAL;
	cLock lock(h);
	uint64_t slot = 0;
	if (!ringSlot(h->driverLogCount, kDriverLogSize, index, slot))
		return ENOENT;
	const tDriverLogEntry &e = h->driverLog[slot];
	if (level)
		*level = e.level;
	// strncpy writes no terminator when the message fills the space, hence the explicit one below.
	std::strncpy(text, e.text, size - 1);
	text[size - 1] = '\0';
	return 0;
}

int ZTSimRequestLogCount(void)
{
	tHeader *h = active();
	if (!h)
		return 0;
	return int(keptCount(__atomic_load_n(&h->requestSeq, __ATOMIC_ACQUIRE), kRequestLogSize));
}

int ZTSimRequestLogEntry(unsigned index, tZTsimRequestEntry *entry)
{
	tHeader *h = active();
	if (!h)
		return ENODEV;
	if (!entry)
		return EINVAL;
	uint64_t slot = 0;
	if (!ringSlot(__atomic_load_n(&h->requestSeq, __ATOMIC_ACQUIRE), kRequestLogSize, index,
	              slot))
		return ENOENT;
	const tRequestSlot &s = h->requests[slot];
	*entry = tZTsimRequestEntry{s.sequence, s.pid, s.fd, s.node, s.code, s.error, s.size, {}, {}};
	// The driver keeps only a record's own bytes: past them the copy reads zero.
	const uint32_t keep = std::min<uint32_t>(s.size, ZT_SIM_LOG_RECORD_MAX);
	// The request's bytes and the answer's bytes lie back to back, each keep long: for a size of
	// 24 the answer starts at byte 24. Longer records are cut to ZT_SIM_LOG_RECORD_MAX, while the
	// entry's size still gives the full length.
	std::memcpy(entry->in, s.bytes, keep);
	std::memcpy(entry->out, s.bytes + keep, keep);
	return 0;
}

int ZTSimRequestLogClear(void)
{
	tHeader *h = active();
	if (!h)
		return ENODEV;
	// Only the sequence goes back to 0. The old slots keep their contents, but ringSlot refuses
	// them until new requests are counted.
	__atomic_store_n(&h->requestSeq, 0, __ATOMIC_RELEASE);
	return 0;
}

int ZTSimUseVirtualTime(int on)
{
	return useVirtualTime(on != 0);
}

int ZTSimAdvanceTime(uint64_t ns)
{
	tHeader *h = active();
	if (!h)
		return ENODEV;
	if (!h->virtualTime)
		return EINVAL;
	// Time moves before the nodes are notified, so a waiter woken by the loop below finds the new
	// time.
	__atomic_add_fetch(&h->virtualNs, ns, __ATOMIC_ACQ_REL);
	for (uint32_t n = 0; n < h->nodeCount; n++)
		notifyNode(h, n);
	return 0;
}

int ZTSimOpenDescriptorCount(void)
{
	return descriptorCount();
}

} // extern "C"
