// The control channel of each host link of a physical board (ZT_CHANNEL_LOCK): one open holds it
// at a time, whichever node of the board it opened; a take sleeps until the channel is handed to
// it, the longest waiter first, and a holder's file released with the channel held gives it up.
#include "sim/ZTsimLocal.h"

#include "base/ZTclock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <iterator>

namespace ZTsim
{

namespace
{

// A waiter looks again this often when nobody hands it the channel: a holder that died gives
// nothing, and its file's release is seen only by a look.
constexpr uint64_t kLookNs = 20000000;

tChannel &channelOf(tHeader *h, uint32_t node, uint32_t link)
{
	return h->boards[h->nodes[node].cfg.board % kMaxNodes].channels[link];
}

// Wake-ups a request defers until its board's lock is let go, so the woken waiter does not
// find the lock still held.
thread_local cDeferredChannelWakes *gDeferred = nullptr;

void wakeWord(uint32_t *word)
{
	syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

void wakeOpen(tHeader *h, uint32_t open)
{
	uint32_t *word = &h->opens[open].channelWake;
	__atomic_add_fetch(word, 1, __ATOMIC_RELEASE);
	if (gDeferred && gDeferred->count < std::size(gDeferred->words))
		gDeferred->words[gDeferred->count++] = word;
	else
		wakeWord(word);
}

// The holder lets the channel go: the longest waiter has it next, woken to claim it unless it
// is `running`, the open whose take this is.
void handOver(tHeader *h, tChannel &ch, uint32_t running = 0)
{
	ch.holder = 0;
	tChannelWaiter *next = nullptr;
	for (tChannelWaiter &w : ch.waiters)
		if (w.open && (!next || w.ticket < next->ticket))
			next = &w;
	if (!next)
		return;
	ch.holder = next->open;
	*next = tChannelWaiter{};
	if (ch.holder != running)
		wakeOpen(h, ch.holder - 1);
}

tChannelWaiter *placeOf(tChannel &ch, uint32_t open)
{
	for (tChannelWaiter &w : ch.waiters)
		if (w.open == open)
			return &w;
	return nullptr;
}

// The holder's take answers: a transaction left unfinished is told with the time its answer
// may still take. From now on the channel counts as in flight until the holder gives it
// finished, and that earlier answer stays due should this holder die too. (A waiter that died
// before it claimed the channel changes nothing.)
void claim(tChannel &ch, uint32_t self, tZTreqChannelLock *r)
{
	const uint64_t now = nowNs();
	r->flags = r->waitOutMs = 0;
	if (ch.unfinished) {
		r->flags = ch.unfinished == self ? kZTchannelOwnUnfinished : kZTchannelUnfinished;
		if (ch.dueNs > now)
			r->waitOutMs = uint32_t(std::min<uint64_t>((ch.dueNs - now + 999999) / 1000000,
			                                           UINT32_MAX));
	} else {
		ch.dueNs = now;
	}
	ch.unfinished = self;
	ch.dueNs = std::max(ch.dueNs, now + uint64_t(r->answerMs) * 1000000u);
}

// One try of a take (board lock held): 0 taken, kChannelWait in line. `look`: the holder is
// looked at, in case its process died holding the channel.
int tryTake(tHeader *h, const tLocalOpen &lo, tZTreqChannelLock *r, bool look)
{
	tChannel &ch = channelOf(h, lo.node, r->link);
	const uint32_t self = lo.open + 1;
	if (ch.holder && ch.holder != self && look) {
		const tOpen &o = h->opens[ch.holder - 1];
		if (!o.inUse || openGone(o))
			handOver(h, ch, self); // its file's release, seen late
	}
	if (ch.holder != self) {
		tChannelWaiter *mine = placeOf(ch, self);
		if (!mine) {
			if (!(mine = placeOf(ch, 0)))
				return EAGAIN; // every open of the set in line already
			*mine = tChannelWaiter{self, ++ch.tickets};
		}
		if (!ch.holder)
			handOver(h, ch, self); // to the longest waiter, this one when it is alone
	}
	if (ch.holder == self) {
		claim(ch, self, r);
		return 0;
	}
	return kChannelWait;
}

} // namespace

cDeferredChannelWakes::cDeferredChannelWakes() : outer(gDeferred)
{
	gDeferred = this;
}

cDeferredChannelWakes::~cDeferredChannelWakes()
{
	gDeferred = outer;
	for (uint32_t k = 0; k < count; k++)
		wakeWord(words[k]);
}

int channelRequest(tHeader *h, const tLocalOpen &lo, tZTreqChannelLock *r)
{
	if (r->link >= kChannelLinks)
		return EINVAL;
	tChannel &ch = channelOf(h, lo.node, r->link);
	const uint32_t self = lo.open + 1;
	switch (r->operation) {
	case kZTchannelTake:
		if (ch.holder == self)
			return EDEADLK;
		return tryTake(h, lo, r, false);
	case kZTchannelGive:
		if (ch.holder != self)
			return EPERM;
		if (r->flags & kZTchannelFinished)
			ch.unfinished = 0;
		handOver(h, ch);
		return 0;
	case kZTchannelMark:
		if (ch.holder != self)
			return EPERM;
		ch.dueNs = std::max(ch.dueNs, nowNs() + uint64_t(r->answerMs) * 1000000u);
		return 0;
	default:
		return EINVAL;
	}
}

int waitForChannel(tHeader *h, const tLocalOpen &lo, tZTreqChannelLock *r, uint32_t seen,
                   uint64_t sequence, uint32_t kept)
{
	// In real time, also on a virtual clock: the holder's transaction takes real time.
	const tZTclockSource &clock = ZTclock::system();
	const uint64_t deadline = clock.monotonicNs() + uint64_t(r->timeoutMs) * 1000000u;
	uint32_t *word = &h->opens[lo.open].channelWake;
	for (;;) {
		const uint64_t now = clock.monotonicNs();
		const uint64_t sleepNs = std::min(deadline > now ? deadline - now : 0, kLookNs);
		const timespec t = {time_t(sleepNs / 1000000000u), long(sleepNs % 1000000000u)};
		const long rc = syscall(SYS_futex, word, FUTEX_WAIT, seen, &t, nullptr, 0);
		const bool look = rc != 0 && errno == ETIMEDOUT; // nobody handed it over meanwhile
		cDeferredChannelWakes wakes;
		cBoardLock lock(h, lo.node);
		if (!live(h, lo))
			return ENODEV;
		seen = __atomic_load_n(word, __ATOMIC_ACQUIRE);
		int e = tryTake(h, lo, r, look);
		if (e == kChannelWait && clock.monotonicNs() < deadline)
			continue;
		if (e == kChannelWait) {
			if (tChannelWaiter *mine = placeOf(channelOf(h, lo.node, r->link), lo.open + 1))
				*mine = tChannelWaiter{};
			e = ETIMEDOUT;
		}
		// The request log keeps how the take ended.
		tRequestSlot &log = h->requests[sequence % kRequestLogSize];
		if (log.sequence == sequence) {
			log.error = e;
			std::memcpy(log.bytes + kept, r, kept);
		}
		return e;
	}
}

void releaseChannels(tHeader *h, uint32_t open)
{
	const uint32_t self = open + 1;
	for (uint32_t link = 0; link < kChannelLinks; link++) {
		tChannel &ch = channelOf(h, h->opens[open].node, link);
		if (tChannelWaiter *mine = placeOf(ch, self))
			*mine = tChannelWaiter{};
		if (ch.holder == self)
			handOver(h, ch); // an unfinished transaction stays so
	}
}

} // namespace ZTsim
