// The simulator behind the device seam: attaching a board set, descriptors, mmap, poll, wakes.
#include "sim/ZTsimSeam.h"

#include "base/ZTclock.h"
#include "board/core/ZTdeviceSeam.h"
#include "sim/ZTsimDriver.h"
#include "sim/ZTsimLocal.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <set>
#include <vector>

namespace ZTsim
{

namespace
{

constexpr uint32_t kMagic = 0x5A545349u; // "ZTSI"
constexpr uint32_t kLayout = 13;

int fail(int e)
{
	errno = e;
	return -1;
}

// Node number of "/dev/video<n>", or -1 for any other path.
int videoNode(const char *path)
{
	if (!path || std::strncmp(path, "/dev/video", 10) != 0)
		return -1;
	const char *p = path + 10;
	if (*p < '0' || *p > '9')
		return -1;
	long n = 0;
	for (; *p >= '0' && *p <= '9'; p++) {
		n = n * 10 + (*p - '0');
		if (n > 1000000)
			return -1;
	}
	return *p == '\0' ? int(n) : -1;
}

// ---- wakes -------------------------------------------------------------------------------

struct tThreadWaker {
	int fd = -1;
	~tThreadWaker()
	{
		if (fd >= 0)
			::close(fd);
	}
};
thread_local tThreadWaker threadWaker;

int waiterFd()
{
	if (threadWaker.fd < 0)
		threadWaker.fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	return threadWaker.fd;
}

void drainFd(int fd)
{
	uint8_t buf[256];
	while (::read(fd, buf, sizeof buf) > 0) {
	}
}

sockaddr_un socketAddress(const std::string &shmName, pid_t pid, socklen_t &len)
{
	sockaddr_un a{};
	a.sun_family = AF_UNIX;
	std::string name = wakeSocketName(shmName, pid);
	if (!name.empty() && name[0] == '/')
		name.erase(0, 1);
	size_t n = std::min(name.size(), sizeof a.sun_path - 2);
	std::memcpy(a.sun_path + 1, name.data(), n); // abstract namespace: no file to clean up
	len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + n);
	return a;
}

// This process's wake socket (made anew in a forked child). Local lock held.
int processSocket(tLocal &l)
{
	if (l.socket >= 0 && l.socketPid == selfPid())
		return l.socket;
	if (l.socket >= 0)
		::close(l.socket); // the parent's, inherited through fork
	l.socket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	l.socketPid = selfPid();
	if (l.socket >= 0) {
		socklen_t len = 0;
		sockaddr_un a = socketAddress(l.shmName, selfPid(), len);
		if (bind(l.socket, reinterpret_cast<sockaddr *>(&a), len) != 0) {
			::close(l.socket);
			l.socket = -1;
		}
	}
	return l.socket;
}

void wakeLocalWaiters(tLocal &l)
{
	std::lock_guard<std::recursive_mutex> g(l.m);
	uint64_t one = 1;
	for (int fd : l.waiters)
		(void)!::write(fd, &one, sizeof one);
}

// ---- attaching ---------------------------------------------------------------------------

std::string defaultShmName(const std::string &spec)
{
	uint32_t hash = 2166136261u;
	for (unsigned char ch : spec)
		hash = (hash ^ ch) * 16777619u;
	char buf[64];
	std::snprintf(buf, sizeof buf, "/ztsim-u%u-%08x", unsigned(getuid()), hash);
	return buf;
}

// A refusal of the set's own segment says whose it is; other failures pass through.
int refusedSet(const std::string &name, int e, std::string *why)
{
	if (why && e == EACCES)
		*why = "the board set " + name + " " + *why;
	return e;
}

int mapExisting(const std::string &name, tHeader *&h, std::string *why = nullptr)
{
	int fd = openOwnSegment(name, O_RDWR, why);
	if (fd < 0)
		return refusedSet(name, errno, why);
	// The creator sizes and fills the segment; wait a bounded time for it.
	struct stat st {
	};
	for (int i = 0; i < 2000; i++) {
		if (fstat(fd, &st) == 0 && size_t(st.st_size) >= sizeof(tHeader))
			break;
		usleep(1000);
	}
	if (size_t(st.st_size) < sizeof(tHeader)) {
		::close(fd);
		return EAGAIN;
	}
	void *p = ::mmap(nullptr, sizeof(tHeader), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	::close(fd);
	if (p == MAP_FAILED)
		return refusedSet(name, errno, why);
	h = static_cast<tHeader *>(p);
	for (int i = 0; i < 2000 && !__atomic_load_n(&h->ready, __ATOMIC_ACQUIRE); i++)
		usleep(1000);
	if (!__atomic_load_n(&h->ready, __ATOMIC_ACQUIRE) || h->magic != kMagic ||
	    h->layout != kLayout) {
		::munmap(p, sizeof(tHeader));
		h = nullptr;
		return EPROTO;
	}
	return 0;
}

int createNew(const std::string &name, const std::string &spec, const tNodeConfig *nodes,
              uint32_t count, tHeader *&h, std::string *why)
{
	int fd = createOwnSegment(name, O_RDWR);
	if (fd < 0)
		return refusedSet(name, errno, why);
	// The lock segment is the set's too: one another user made first would let that user end
	// or keep alive any open.
	if (int lockFd = openOrCreateOwnSegment(lockSegmentName(name), O_RDWR, why); lockFd >= 0) {
		::close(lockFd);
	} else {
		int e = errno;
		::close(fd);
		shm_unlink(name.c_str());
		if (why && e == EACCES)
			*why = "the lock segment " + lockSegmentName(name) + " " + *why;
		return e;
	}
	if (ftruncate(fd, off_t(sizeof(tHeader))) != 0) {
		int e = errno;
		::close(fd);
		shm_unlink(name.c_str());
		return refusedSet(name, e, why);
	}
	void *p = ::mmap(nullptr, sizeof(tHeader), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	::close(fd);
	if (p == MAP_FAILED) {
		int e = errno;
		shm_unlink(name.c_str());
		return refusedSet(name, e, why);
	}
	h = static_cast<tHeader *>(p);
	h->magic = kMagic;
	h->layout = kLayout;
	initRobustMutex(&h->lock);
	for (tBoard &b : h->boards)
		initRobustMutex(&b.lock);
	std::snprintf(h->spec, sizeof h->spec, "%s", spec.c_str());
	resetState(h, nodes, count, true);
	__atomic_store_n(&h->ready, 1, __ATOMIC_RELEASE);
	return 0;
}

// ---- clock -------------------------------------------------------------------------------

double virtualRealtime()
{
	static const double base =
	    ZTclock::system().realtimeSeconds() - double(ZTclock::system().monotonicNs()) / 1e9;
	tHeader *h = active();
	uint64_t ns =
	    h ? __atomic_load_n(&h->virtualNs, __ATOMIC_ACQUIRE) : ZTclock::system().monotonicNs();
	return base + double(ns) / 1e9;
}

uint64_t virtualMonotonic()
{
	tHeader *h = active();
	return h ? __atomic_load_n(&h->virtualNs, __ATOMIC_ACQUIRE)
	         : ZTclock::system().monotonicNs();
}

void virtualSleep(uint64_t us)
{
	if (tHeader *h = active())
		__atomic_add_fetch(&h->virtualNs, us * 1000u, __ATOMIC_ACQ_REL);
}

const tZTclockSource virtualClock = {virtualRealtime, virtualMonotonic, virtualSleep};

// ---- lock bytes --------------------------------------------------------------------------

// This process's byte of the set's lock segment: write-locked once per set on a description of
// the segment that is attached, and its owner checked, once per set. Every open the process makes
// names it, and the kernel lets it go when the process ends, in whatever PID namespace, so a
// look at one byte tells whether an open's process lives; opens and closes cost no system call
// for it. A forked child lets its copy of the description go at once and takes a byte of its
// own, so that a byte stays held only while the process that made the opens lives.
std::mutex gHoldLock;
int gHold = -1;
uint64_t gByte = 0;   // held through gHold; 0 none
// The set whose lock segment gHold is; never destroyed, as a register model.
std::string &holdSet()
{
	static auto *set = new std::string;
	return *set;
}

// The descriptions of the lock segment an open's node locks go through, by open, each made at
// the open's first lock: two opens' locks conflict even in one process. `owner` names the open.
struct tNodeLocks {
	std::atomic<int> fd{-1};
	std::atomic<uint64_t> owner{0};
};
tNodeLocks nodeLocks[kMaxOpens];
std::atomic<uint64_t> gOpenSerial{0};

// Every lock of this process's own state is held across a fork, in the order they nest, so that
// the child's copy of what they guard is whole and no thread of the parent, which the child does
// not have, holds one there: a child's request never waits for ever, as none does on a driver.
void lockForFork()
{
	local().m.lock();
	gHoldLock.lock();
	lockSegmentsForFork();
}

void unlockAfterFork()
{
	unlockSegmentsAfterFork();
	gHoldLock.unlock();
	local().m.unlock();
}

void dropInheritedLocks()
{
	if (gHold >= 0)
		::close(gHold);
	gHold = -1;
	gByte = 0;
	holdSet().clear();
	unlockSegmentsAfterFork();
	gHoldLock.unlock();
	for (tNodeLocks &held : nodeLocks)
		if (int fd = held.fd.exchange(-1); fd >= 0)
			::close(fd);
	// Taken by the thread that forked, a recursive lock answers only that thread, which has
	// another id in the child: it is made anew.
	new (&local().m) std::recursive_mutex;
}

// Whether `fd` is the segment now under `name`: a set removed and made anew has a lock segment
// of its own, on which a byte held through the old one is free to anyone.
bool segmentIsCurrent(int fd, const std::string &name)
{
	const int now = openOwnSegment(name, O_RDONLY);
	struct stat a {
	}, b{};
	const bool same = now >= 0 && fstat(fd, &a) == 0 && fstat(now, &b) == 0 &&
	                  a.st_dev == b.st_dev && a.st_ino == b.st_ino;
	if (now >= 0)
		::close(now);
	return same;
}

// This process's byte for the opens of set `shmName`, taken the first time the process asks for
// that set, and again when it attaches the set (`attaching`) and finds its lock segment made anew
// since; 0 when none could be had then (it is not asked again: the opens are told by their
// process ids).
uint64_t processLockByte(tHeader *h, const std::string &shmName, bool attaching = false)
{
	static const int registered = pthread_atfork(lockForFork, unlockAfterFork, dropInheritedLocks);
	(void)registered;
	std::lock_guard<std::mutex> g(gHoldLock);
	if (holdSet() == shmName &&
	    (!attaching || gHold < 0 || segmentIsCurrent(gHold, lockSegmentName(shmName))))
		return gByte;
	if (gHold >= 0)
		::close(gHold);
	gByte = 0;
	holdSet() = shmName;
	gHold = openOrCreateOwnSegment(lockSegmentName(shmName), O_RDWR);
	// A byte another description still holds (an older set's opener) is passed over.
	for (int tries = 0; gHold >= 0 && tries < 16; tries++) {
		const uint64_t byte = __atomic_add_fetch(&h->lockSerial, 1, __ATOMIC_ACQ_REL);
		struct flock f {};
		f.l_type = F_WRLCK;
		f.l_whence = SEEK_SET;
		f.l_start = off_t(byte);
		f.l_len = 1;
		if (fcntl(gHold, F_OFD_SETLK, &f) == 0) {
			gByte = byte;
			break;
		}
		if (errno != EAGAIN && errno != EACCES)
			break;
	}
	return gByte;
}

// An open's node locks go when the open has gone from the table, never before.
void dropNodeLocks(const tLocalOpen &lo)
{
	if (lo.open >= kMaxOpens)
		return;
	uint64_t mine = lo.serial;
	tNodeLocks &held = nodeLocks[lo.open];
	if (held.owner.compare_exchange_strong(mine, 0))
		if (int fd = held.fd.exchange(-1); fd >= 0)
			::close(fd);
}

// The description the open's node locks go through, made at its first lock; -1 when none can
// be had.
int nodeLockFd(const tLocalOpen &lo)
{
	tNodeLocks &held = nodeLocks[lo.open];
	if (held.owner.load() == lo.serial)
		if (int fd = held.fd.load(); fd >= 0)
			return fd;
	const int fd = openOwnSegment(lockSegmentName(local().shmName), O_RDWR);
	if (fd < 0)
		return -1;
	// An open that a reset ended may have left its own here; it goes now.
	if (int stale = held.fd.exchange(fd); stale >= 0)
		::close(stale);
	held.owner.store(lo.serial);
	return fd;
}

// ---- the six calls -----------------------------------------------------------------------

// The open a descriptor names is still its own (board lock held).
bool live(const tHeader *h, const tLocalOpen &lo)
{
	return lo.generation == h->generation && isOpenOf(h, lo.node, lo.open) &&
	       h->opens[lo.open].pid == lo.pid;
}

bool lookup(int fd, tLocalOpen &out)
{
	tLocal &l = local();
	std::lock_guard<std::recursive_mutex> g(l.m);
	auto it = l.fds.find(fd);
	if (it == l.fds.end())
		return false;
	out = it->second;
	return true;
}

int simOpen(const char *path, int flags)
{
	int node = videoNode(path);
	tLocal &l = local();
	tHeader *h = l.h;
	if (node < 0 || !h)
		return ::open(path, flags | O_CLOEXEC);
	// Every video node belongs to the board set: a gap never reaches a real device.
	if (uint32_t(node) >= h->nodeCount || h->nodes[node].cfg.kind == kAbsent)
		return fail(ENOENT);
	// The board's lock comes before the set's and this process's, never inside them.
	int efd = -1;
	tLocalOpen entry{};
	for (int round = 0; efd < 0; round++) {
		if (round == 1)
			reapDeadOpens(h); // a full table: every board's dead opens go, then look again
		cBoardLock lock(h, uint32_t(node));
		reapNode(h, uint32_t(node)); // what a dead opener left is gone before anyone looks
		if (int e = takeFault(h, uint32_t(node), kFaultOpen))
			return fail(e);
		uint32_t slot = kMaxOpens;
		{
			cLock table(h);
			for (uint32_t i = 0; i < kMaxOpens; i++)
				if (!h->opens[i].inUse) {
					slot = i;
					h->opens[i] = tOpen{};
					h->opens[i].inUse = 1;
					h->opens[i].pid = selfPid();
					h->opens[i].node = uint32_t(node);
					break;
				}
		}
		if (slot == kMaxOpens) {
			if (round > 0)
				return fail(EMFILE);
			continue;
		}
		efd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
		if (efd >= 0 && efd < 3) {
			// A descriptor of 0 looks like "none" to callers; keep clear of the
			// standard three.
			int moved = fcntl(efd, F_DUPFD_CLOEXEC, 3);
			::close(efd);
			efd = moved;
		}
		tOpen &o = h->opens[slot];
		if (efd < 0) {
			int e = errno;
			cLock table(h);
			o = tOpen{};
			return fail(e);
		}
		o.startTime = thisProcess().startTime;
		o.pidNs = thisProcess().pidNs;
		// Held before the open is linked: a look never finds a live open's byte free.
		o.lockByte = processLockByte(h, l.shmName);
		o.write = (flags & O_ACCMODE) != O_RDONLY;
		tNode &n = h->nodes[node];
		for (uint32_t c = 0; c < kZTicCount; c++)
			o.seen[c] =
			    n.dyn.counters[c]; // a new open sees only what happens from now on
		linkOpen(h, uint32_t(node), slot);
		entry = tLocalOpen{slot, h->generation, uint32_t(node), o.write != 0, selfPid(), ++gOpenSerial};
	}
	std::lock_guard<std::recursive_mutex> g(l.m);
	l.fds[efd] = entry;
	processSocket(l);
	return efd;
}

int simClose(int fd)
{
	tLocal &l = local();
	tLocalOpen lo{};
	{
		std::lock_guard<std::recursive_mutex> g(l.m);
		auto it = l.fds.find(fd);
		if (it == l.fds.end())
			return ::close(fd);
		lo = it->second;
		l.fds.erase(it);
	}
	tHeader *h = l.h;
	// A forked child closes only its copy; the open belongs to the process that made it.
	if (h && lo.pid == selfPid()) {
		{
			cBoardLock lock(h, lo.node);
			if (lo.generation == h->generation)
				releaseOpen(h, lo.open, false);
		}
		dropNodeLocks(lo);
	}
	return ::close(fd);
}

int simIoctl(int fd, unsigned long code, void *record)
{
	tLocalOpen lo{};
	if (!lookup(fd, lo))
		return ::ioctl(fd, code, record);
	tHeader *h = active();
	if (!h || lo.generation != h->generation)
		return fail(ENODEV);
	uint32_t c = uint32_t(code);
	if (!record)
		return fail(EFAULT);
	if (c == ZT_STATE_TRANSITION) {
		const uint32_t want = static_cast<const tZTreqStateTransition *>(record)->state & kZTstateMask;
		if (want == 2 || want == 4) {
			prepareStartUnlocked(h, lo.node);
			(void)waiterFd(); // the starting thread's waits find their waker made
		}
	}
	bool notify = false;
	int e = 0;
	{
		cBoardLock lock(h, lo.node);
		if (!live(h, lo))
			return fail(ENODEV); // its process died and the open was reaped
		cNow now;
		catchUp(h, lo.node, now, notify);
		uint32_t size = requestName(c) ? ZTrequestSize(c) : 0;
		if (c == ZT_VIDIOC_QUERYCAP)
			size = sizeof(tZTcapability);
		const uint64_t seq = __atomic_fetch_add(&h->requestSeq, 1, __ATOMIC_ACQ_REL);
		// Every field is set and only the record's own bytes are kept (the reader's copy
		// reads zero past them): no clearing of the whole entry on every request.
		tRequestSlot &log = h->requests[seq % kRequestLogSize];
		log.sequence = seq;
		log.error = 0;
		log.pid = selfPid();
		log.fd = fd;
		log.node = lo.node;
		log.code = c;
		log.size = size;
		uint32_t keep = std::min<uint32_t>(size, ZT_SIM_LOG_RECORD_MAX);
		// Knowing the bound, the compiler copies with a string instruction whose start-up
		// costs more than these short records: the library's copy is left to choose.
		asm("" : "+r"(keep));
		std::memcpy(log.bytes, record, keep);
		e = takeFault(h, lo.node, c);
		if (!e)
			e = handleRequest(h, lo, fd, c, record, notify);
		log.error = e;
		std::memcpy(log.bytes + keep, record, keep);
		// Nobody polls this node: there is no one to wake.
		if (notify && h->nodes[lo.node].waiters == 0)
			notify = false;
	}
	if (notify)
		notifyNode(h, lo.node);
	return e ? fail(e) : 0;
}

int simMunmap(void *addr, size_t length)
{
	tLocal &l = local();
	tHeader *h = l.h;
	int node = -1;
	{
		std::lock_guard<std::recursive_mutex> g(l.m);
		auto it = l.userMaps.find(uintptr_t(addr));
		if (it != l.userMaps.end()) {
			node = int(it->second);
			l.userMaps.erase(it);
		}
	}
	int rc = ::munmap(addr, length);
	if (rc == 0 && node >= 0 && h) {
		cBoardLock lock(h, uint32_t(node));
		if (h->nodes[node].mapCount)
			h->nodes[node].mapCount--;
	}
	return rc;
}

void *simMmap(void *addr, size_t length, int prot, int flags, int fd, off_t offset)
{
	tLocalOpen lo{};
	if (!lookup(fd, lo))
		return ::mmap(addr, length, prot, flags, fd, offset);
	tHeader *h = active();
	if (!h || lo.generation != h->generation) {
		errno = ENODEV;
		return MAP_FAILED;
	}
	void *p = MAP_FAILED;
	int e = mapBuffers(h, lo, addr, length, prot, flags, offset, p);
	if (e) {
		errno = e;
		return MAP_FAILED;
	}
	tLocal &l = local();
	std::lock_guard<std::recursive_mutex> g(l.m);
	l.userMaps[uintptr_t(p)] = lo.node;
	return p;
}

int simPoll(struct pollfd *fds, nfds_t count, int timeoutMs)
{
	tLocal &l = local();
	tHeader *h = l.h;
	std::vector<nfds_t> sim;
	std::vector<tLocalOpen> opens;
	for (nfds_t i = 0; i < count; i++) {
		tLocalOpen lo{};
		if (fds[i].fd >= 0 && lookup(fds[i].fd, lo)) {
			sim.push_back(i);
			opens.push_back(lo);
		}
	}
	if (sim.empty() || !h)
		return ::poll(fds, count, timeoutMs);

	// The real descriptors, then this thread's waker and the process's wake socket.
	std::vector<pollfd> real;
	std::vector<nfds_t> realIndex;
	for (nfds_t i = 0; i < count; i++)
		if (std::find(sim.begin(), sim.end(), i) == sim.end()) {
			real.push_back(fds[i]);
			realIndex.push_back(i);
		}
	int waker = waiterFd();
	int sock = -1;
	{
		std::lock_guard<std::recursive_mutex> g(l.m);
		sock = processSocket(l);
		if (waker >= 0)
			l.waiters.push_back(waker);
	}
	auto unregister = [&]() {
		std::lock_guard<std::recursive_mutex> g(l.m);
		auto it = std::find(l.waiters.begin(), l.waiters.end(), waker);
		if (it != l.waiters.end())
			l.waiters.erase(it);
	};
	const uint64_t start = nowNs();
	const uint64_t deadline =
	    timeoutMs < 0 ? UINT64_MAX : start + uint64_t(timeoutMs) * 1000000u;
	bool counted = false;
	std::vector<uint8_t> waitingOn(sim.size(), 0);
	int result = 0;

	for (;;) {
		if (waker >= 0)
			drainFd(waker);
		// Look at the simulated descriptors; a hit is consumed (edge per open).
		int ready = 0;
		uint64_t due = UINT64_MAX;
		bool notify = false;
		// Each descriptor under its own board's lock, at the time read under it (another
		// visit may have accounted later frames while this one waited for the lock); one that
		// finds nothing counts itself waiting in the same look, so that a frame after it
		// wakes it.
		for (size_t k = 0; k < sim.size(); k++) {
			pollfd &p = fds[sim[k]];
			const tLocalOpen &lo = opens[k];
			cBoardLock lock(h, lo.node);
			p.revents = 0;
			if (!live(h, lo)) {
				p.revents = POLLNVAL;
			} else {
				cNow at;
				catchUp(h, lo.node, at, notify);
				p.revents = short(pollBitsFor(h, lo.open, true, uint16_t(p.events)));
				due = std::min(due, nextFrameDue(h, lo.node));
				if (!p.revents && !counted) {
					h->opens[lo.open].waiting++;
					recountWaiters(h, lo.node);
					waitingOn[k] = 1;
				}
			}
			if (p.revents)
				ready++;
		}
		counted = true;
		if (notify)
			for (const tLocalOpen &lo : opens)
				notifyNode(h, lo.node);

		const uint64_t now = nowNs();
		// As a driver's interrupt would, the sleep ends when the next frame is due, to the
		// nanosecond (a millisecond time-out would take a frame up to a period late).
		bool forever = false;
		uint64_t waitNs = 0;
		if (!ready) {
			uint64_t until = std::min(deadline, due);
			if (until == UINT64_MAX)
				forever = true;
			else if (until > now)
				waitNs = until - now;
			if (h->virtualTime && until != UINT64_MAX) {
				// Virtual time: jump to the next frame or the time-out instead of
				// sleeping.
				if (until > now)
					__atomic_store_n(&h->virtualNs, until, __ATOMIC_RELEASE);
				waitNs = 0;
			}
		}
		const struct timespec wait = {time_t(waitNs / 1000000000u), long(waitNs % 1000000000u)};
		std::vector<pollfd> set = real;
		if (waker >= 0)
			set.push_back({waker, POLLIN, 0});
		if (sock >= 0)
			set.push_back({sock, POLLIN, 0});
		int rc = ::ppoll(set.data(), nfds_t(set.size()), forever ? nullptr : &wait, nullptr);
		if (rc < 0) {
			result = -1;
			break;
		}
		int realReady = 0;
		for (size_t k = 0; k < real.size(); k++) {
			fds[realIndex[k]].revents = set[k].revents;
			if (set[k].revents)
				realReady++;
		}
		if (sock >= 0 && (set.back().revents & POLLIN)) {
			drainFd(sock);
			wakeLocalWaiters(
			    l); // the wake came from another process: pass it to every waiter
		}
		if (ready || realReady) {
			result = ready + realReady;
			break;
		}
		if (nowNs() >= deadline) {
			result = 0;
			break;
		}
	}
	for (size_t k = 0; k < sim.size(); k++) {
		if (!waitingOn[k])
			continue;
		const tLocalOpen &lo = opens[k];
		cBoardLock lock(h, lo.node);
		if (live(h, lo) && h->opens[lo.open].waiting) {
			h->opens[lo.open].waiting--;
			recountWaiters(h, lo.node);
		}
	}
	unregister();
	return result;
}

// A lock on a node as the kernel keeps it on the device's inode: a range of the node's own
// stretch of the lock segment, taken on the open's own description of that segment, so that
// two opens conflict even in one process and a dead opener's locks go with it.
constexpr off_t kNodeLockBase = off_t(1) << 40, kNodeLockSpan = off_t(1) << 32;

int simLock(int fd, int command, struct flock *range)
{
	tLocalOpen lo{};
	if (!lookup(fd, lo))
		return ::fcntl(fd, command, range);
	if (command != F_OFD_SETLK && command != F_OFD_SETLKW && command != F_OFD_GETLK)
		return fail(EINVAL);
	if (!range)
		return fail(EFAULT);
	tHeader *h = local().h;
	if (!h || lo.generation != __atomic_load_n(&h->generation, __ATOMIC_ACQUIRE))
		return fail(ENODEV);
	const int lockFd = lo.pid == selfPid() ? nodeLockFd(lo) : -1;
	if (lockFd < 0)
		return fail(ENOLCK); // a forked child's copy lets its locks go
	if (range->l_type == F_WRLCK && !lo.write)
		return fail(EBADF);
	if (range->l_whence != SEEK_SET || range->l_start < 0 || range->l_len < 0 ||
	    range->l_start >= kNodeLockSpan || range->l_len > kNodeLockSpan - range->l_start)
		return fail(EINVAL);
	const off_t base = kNodeLockBase + kNodeLockSpan * off_t(lo.node);
	struct flock f = *range;
	f.l_start += base;
	if (f.l_len == 0)
		f.l_len = kNodeLockSpan - range->l_start;
	if (::fcntl(lockFd, command, &f) != 0)
		return -1;
	if (command == F_OFD_GETLK) {
		*range = f;
		if (f.l_type != F_UNLCK)
			range->l_start = f.l_start - base;
	}
	return 0;
}

const tZTdeviceSeam simSeam = {simOpen, simClose, simIoctl, simMmap, simMunmap, simPoll, simLock};

// Serves no video node at all: ZENTREL_SIM named a board set that could not be used.
int brokenOpen(const char *path, int flags)
{
	if (videoNode(path) >= 0)
		return fail(ENOENT);
	return ::open(path, flags | O_CLOEXEC);
}
const tZTdeviceSeam brokenSeam = {brokenOpen, ::close, simIoctl, simMmap, simMunmap, simPoll};

} // namespace

void notifyNode(tHeader *h, uint32_t node)
{
	tLocal &l = local();
	std::set<pid_t> pids;
	{
		// A poller counts itself waiting in the same locked look that found nothing ready,
		// so with no waiter counted there is nobody to wake.
		cBoardLock lock(h, node);
		if (h->nodes[node].waiters == 0)
			return;
		forEachOpen(h, node, [&](uint32_t, const tOpen &o) { pids.insert(o.pid); });
	}
	wakeLocalWaiters(l);
	int sock = -1;
	{
		std::lock_guard<std::recursive_mutex> g(l.m);
		sock = processSocket(l);
	}
	if (sock < 0)
		return;
	char one = 'w';
	for (pid_t pid : pids) {
		if (pid == selfPid())
			continue;
		socklen_t len = 0;
		sockaddr_un a = socketAddress(l.shmName, pid, len);
		(void)!sendto(sock, &one, 1, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&a), len);
	}
}

std::string setName(const std::string &spec, const char *nameIn)
{
	const char *envName = std::getenv("ZENTREL_SIM_NAME");
	std::string name = nameIn ? nameIn : (envName && *envName ? envName : defaultShmName(spec));
	if (name.empty() || name[0] != '/')
		name = "/" + name;
	if (name.size() > 200 || name.find('/', 1) != std::string::npos)
		return "";
	return name;
}

int activate(const char *specIn, const char *nameIn, std::string *whyOut)
{
	const char *envSpec = std::getenv("ZENTREL_SIM");
	std::string spec = specIn ? specIn : (envSpec ? envSpec : "");
	if (spec.empty())
		return EINVAL;
	std::string why;
	// The reason goes to the caller when it asks for it, else on a line of its own.
	auto refuse = [&](int e) {
		if (whyOut)
			*whyOut = why;
		else if (!why.empty())
			std::fprintf(stderr, "ztsim: %s\n", why.c_str());
		return e;
	};
	std::vector<tNodeConfig> nodes(kMaxNodes);
	uint32_t count = 0;
	if (!parseBoardSet(spec, nodes.data(), count, why))
		return refuse(EINVAL);
	std::string name = setName(spec, nameIn);
	if (name.empty())
		return EINVAL;

	tLocal &l = local();
	std::lock_guard<std::recursive_mutex> g(l.m);
	if (l.h)
		deactivate();
	// The segments a new set's first reset makes (a camera's description) are named after it.
	l.shmName = name;
	tHeader *h = nullptr;
	std::string segment;
	int e = createNew(name, spec, nodes.data(), count, h, &segment);
	if (e == EEXIST) {
		e = mapExisting(name, h, &segment);
		if (e == EPROTO) {
			// A segment of an older layout, this user's own: replace it.
			shm_unlink(name.c_str());
			e = createNew(name, spec, nodes.data(), count, h, &segment);
		}
	}
	if (e) {
		l.shmName.clear();
		if (e == EACCES)
			why = segment + "; not attached";
		return refuse(e);
	}
	l.h = h;
	l.size = sizeof(tHeader);
	l.spec = spec;
	// Once per set, not per open: its lock segment, whose owner is looked at here, and this
	// process's byte of it.
	processLockByte(h, name, true);
	if (h->virtualTime)
		ZTclock::install(&virtualClock);
	ZTinstallDeviceSeam(&simSeam);
	return 0;
}

int deactivate()
{
	tLocal &l = local();
	std::lock_guard<std::recursive_mutex> g(l.m);
	if (!l.h)
		return ENODEV;
	ZTinstallDeviceSeam(nullptr);
	ZTclock::install(nullptr);
	if (int probe = l.lockProbe.exchange(-1); probe >= 0)
		::close(probe);
	for (auto &b : l.buffers)
		if (b.second.address)
			::munmap(b.second.address, b.second.length);
	l.buffers.clear();
	::munmap(l.h, l.size);
	l.h = nullptr;
	return 0;
}

int reset()
{
	tLocal &l = local();
	tHeader *h = l.h;
	if (!h)
		return ENODEV;
	std::vector<tNodeConfig> nodes(kMaxNodes);
	uint32_t count = 0;
	std::string why;
	if (!parseBoardSet(h->spec, nodes.data(), count, why))
		return EINVAL;
	{
		cWholeSetLock lock(h);
		revokeWrites(kMaxNodes); // this process's writes end before their memory goes
		for (uint32_t i = 0; i < kMaxNodes; i++)
			releaseDriverBuffers(h, i);
		resetState(h, nodes.data(), count);
	}
	std::lock_guard<std::recursive_mutex> g(l.m);
	l.user.clear();
	return 0;
}

int useVirtualTime(bool on)
{
	tHeader *h = active();
	if (!h)
		return ENODEV;
	if (on) {
		if (!h->virtualTime)
			__atomic_store_n(&h->virtualNs, ZTclock::system().monotonicNs(),
			                 __ATOMIC_RELEASE);
		h->virtualTime = 1;
		ZTclock::install(&virtualClock);
	} else {
		h->virtualTime = 0;
		ZTclock::install(nullptr);
	}
	return 0;
}

int destroySet(const std::string &name)
{
	tHeader *h = nullptr;
	if (mapExisting(name, h) == 0) {
		for (uint32_t node = 0; node < kMaxNodes; node++)
			if (h->nodes[node].dmaKind == kDMAdriver && h->nodes[node].dmaGeneration)
				shm_unlink(
				    bufferSegmentName(name, node, h->nodes[node].dmaGeneration)
				        .c_str());
		::munmap(h, sizeof(tHeader));
	}
	for (uint32_t board = 0; board < kMaxNodes; board++) {
		shm_unlink(flashSegmentName(name, board).c_str());
		for (uint32_t slot = 0; slot < kCameraSlots; slot++)
			shm_unlink(cameraXmlSegmentName(name, board, slot).c_str());
	}
	shm_unlink(lockSegmentName(name).c_str());
	return shm_unlink(name.c_str()) == 0 ? 0 : errno;
}

int descriptorCount()
{
	tLocal &l = local();
	std::lock_guard<std::recursive_mutex> g(l.m);
	return int(l.fds.size());
}

} // namespace ZTsim

const tZTdeviceSeam *ZTsimSeamFromEnvironment()
{
	const char *spec = std::getenv("ZENTREL_SIM");
	if (!spec || !*spec)
		return nullptr;
	// Reached from the library's first device call, behind a C entry: nothing may escape.
	std::string why;
	try {
		if (ZTsim::activate(spec, nullptr, &why) == 0)
			return &ZTsim::simSeam;
	} catch (const std::exception &e) {
		why = std::string("cannot be attached: ") + e.what();
	}
	// One line, naming the variable: a file's reason begins with its name.
	if (why.empty())
		std::fprintf(stderr, "ztsim: ZENTREL_SIM=%s is not a usable board set; no video nodes\n",
		             spec);
	else if (why.rfind(spec, 0) == 0)
		std::fprintf(stderr, "ztsim: ZENTREL_SIM=%s; no video nodes\n", why.c_str());
	else
		std::fprintf(stderr, "ztsim: ZENTREL_SIM=%s: %s; no video nodes\n", spec, why.c_str());
	return &ZTsim::brokenSeam;
}
