// The shared state of a board set: its lock, reset, process liveness and time.
#include "sim/ZTsimState.h"

#include "base/ZTclock.h"
#include "sim/ZTsimLocal.h"
#include "sim/ZTsimRegisterModel.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace ZTsim
{

tLocal &local()
{
	static tLocal *l = new tLocal; // outlives static destructors of other objects
	return *l;
}

tHeader *active()
{
	return local().h;
}

namespace
{

thread_local int tlLocksHeld = 0;

// What the kernel does for a lock whose holder died does not cover every moment: a waiter that
// was woken to take the lock and dies before it does, while a third process takes it without
// marking waiters, leaves the others asleep on a lock that is free again, with nobody to wake
// them. So no wait lasts longer than this before the lock is looked at again.
constexpr long kLockRetryNs = 20'000'000;

void lockRobust(pthread_mutex_t *m)
{
	int rc;
	do {
		timespec until{};
		clock_gettime(CLOCK_MONOTONIC, &until);
		until.tv_nsec += kLockRetryNs;
		if (until.tv_nsec >= 1'000'000'000) {
			until.tv_sec++;
			until.tv_nsec -= 1'000'000'000;
		}
		rc = pthread_mutex_clocklock(m, CLOCK_MONOTONIC, &until);
	} while (rc == ETIMEDOUT);
	if (rc == EOWNERDEAD)
		pthread_mutex_consistent(m); // plain data; the next holder ends a change left under way
	tlLocksHeld++;
}

// The changes a board's last holder left under way are ended before anyone looks at the board,
// the one a change may be a step of last (a release sets up anew and empties the serial slot).
void endLeftChange(tHeader *h, tBoard &b)
{
	if (__atomic_load_n(&b.change.stage, __ATOMIC_ACQUIRE) != kChangeNone)
		finishSetupChange(h, b);
	if (__atomic_load_n(&b.store.stage, __ATOMIC_ACQUIRE) != kChangeNone)
		finishStoreChange(h, b);
	if (__atomic_load_n(&b.release.open, __ATOMIC_ACQUIRE) != 0)
		finishOpenRelease(h, b);
}

void unlockRobust(pthread_mutex_t *m)
{
	pthread_mutex_unlock(m);
	// Pixels are written with no lock held at all.
	if (--tlLocksHeld == 0)
		runContentTasks();
}


} // namespace

void initRobustMutex(pthread_mutex_t *m)
{
	pthread_mutexattr_t a;
	pthread_mutexattr_init(&a);
	pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
	pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
	pthread_mutex_init(m, &a);
	pthread_mutexattr_destroy(&a);
}

cLock::cLock(tHeader *h) : h_(h)
{
	lockRobust(&h_->lock);
}

cLock::~cLock()
{
	unlockRobust(&h_->lock);
}

cBoardLock::cBoardLock(tHeader *h, uint32_t node) : m_(&boardOf(h, node).lock)
{
	lockRobust(m_);
	endLeftChange(h, boardOf(h, node));
}

cBoardLock::~cBoardLock()
{
	unlockRobust(m_);
}

cWholeSetLock::cWholeSetLock(tHeader *h) : h_(h)
{
	for (tBoard &b : h_->boards) {
		lockRobust(&b.lock);
		endLeftChange(h_, b);
	}
	lockRobust(&h_->lock);
}

cWholeSetLock::~cWholeSetLock()
{
	unlockRobust(&h_->lock);
	for (uint32_t b = kMaxNodes; b-- > 0;)
		unlockRobust(&h_->boards[b].lock);
}

std::string bufferSegmentName(const std::string &shmName, uint32_t node, uint32_t generation)
{
	return shmName + "-b" + std::to_string(node) + "-" + std::to_string(generation);
}

std::string flashSegmentName(const std::string &shmName, uint32_t board)
{
	return shmName + "-f" + std::to_string(board);
}

std::string wakeSocketName(const std::string &shmName, pid_t pid)
{
	return shmName + "-w" + std::to_string(pid);
}

std::string lockSegmentName(const std::string &shmName)
{
	return shmName + "-l";
}

namespace
{

// The start of the process whose stat file is `path`; 0 when it is gone or a zombie.
uint64_t startTimeIn(const std::string &path)
{
	std::ifstream f(path);
	std::string all;
	if (!std::getline(f, all))
		return 0;
	// The command name may hold blanks; fields count from the last ')'.
	size_t close = all.rfind(')');
	if (close == std::string::npos)
		return 0;
	std::stringstream rest(all.substr(close + 2));
	std::string field;
	char state = 0;
	uint64_t start = 0;
	for (int i = 3; rest >> field; i++) {
		if (i == 3)
			state = field[0];
		if (i == 22) {
			start = std::strtoull(field.c_str(), nullptr, 10);
			break;
		}
	}
	if (state == 'Z' || state == 'X')
		return 0;
	return start ? start : 1;
}

// /proc mounted for a parent PID namespace lists this process under another id in "NSpid".
bool procNamesOwnNamespace()
{
	std::ifstream f("/proc/self/status");
	for (std::string line; std::getline(f, line);)
		if (line.rfind("NSpid:", 0) == 0) {
			std::stringstream ids(line.substr(6));
			long first = 0, more = 0;
			return ids >> first && first == long(getpid()) && !(ids >> more);
		}
	return false;
}

} // namespace

const tSelf &thisProcess()
{
	// Read once per thread and process: a forked child reads its own.
	thread_local pid_t cachedPid = 0;
	thread_local tSelf cached{};
	if (cachedPid != selfPid()) {
		cachedPid = selfPid();
		struct stat st;
		cached.startTime = startTimeIn("/proc/self/stat");
		cached.pidNs = stat("/proc/self/ns/pid", &st) == 0 ? uint64_t(st.st_ino) : 0;
		cached.procIsOwn = procNamesOwnNamespace();
	}
	return cached;
}

bool processAlive(int32_t pid, uint64_t startTime, uint64_t pidNs)
{
	if (pid <= 0)
		return false;
	const tSelf &me = thisProcess();
	if (pidNs != me.pidNs)
		return true;
	if (kill(pid, 0) != 0 && errno == ESRCH)
		return false;
	if (!me.procIsOwn)
		return true;
	uint64_t now = startTimeIn("/proc/" + std::to_string(pid) + "/stat");
	return now != 0 && now == startTime;
}

namespace
{

// The lock segment as this process looks at it, opened when first needed: it exists once an
// open took a byte.
int lockProbe()
{
	tLocal &l = local();
	int fd = l.lockProbe.load(std::memory_order_acquire);
	if (fd >= 0)
		return fd;
	fd = openOwnSegment(lockSegmentName(l.shmName), O_RDWR);
	if (fd < 0)
		return -1;
	int none = -1;
	if (!l.lockProbe.compare_exchange_strong(none, fd, std::memory_order_acq_rel)) {
		::close(fd);
		return none;
	}
	return fd;
}

} // namespace

int lockByteFree(uint64_t byte)
{
	const int fd = byte && byte <= uint64_t(INT64_MAX) ? lockProbe() : -1;
	if (fd < 0)
		return -1;
	struct flock f {};
	f.l_type = F_WRLCK;
	f.l_whence = SEEK_SET;
	f.l_start = off_t(byte);
	f.l_len = 1;
	if (fcntl(fd, F_OFD_GETLK, &f) != 0)
		return -1;
	return f.l_type == F_UNLCK ? 1 : 0;
}

bool openGone(const tOpen &o)
{
	// The byte speaks for any namespace; the id rule still finds an opener whose byte a forked
	// child keeps held, or that has none.
	return lockByteFree(o.lockByte) == 1 || !processAlive(o.pid, o.startTime, o.pidNs);
}

void recountWaiters(tHeader *h, uint32_t node)
{
	uint32_t waiting = 0;
	forEachOpen(h, node, [&](uint32_t, const tOpen &o) { waiting += o.waiting; });
	h->nodes[node].waiters = waiting;
}

bool isOpenOf(const tHeader *h, uint32_t node, uint32_t open)
{
	return open < kMaxOpens && (h->nodes[node].openBits[open / 32] >> (open % 32)) & 1u;
}

void linkOpen(tHeader *h, uint32_t node, uint32_t open)
{
	h->nodes[node].openBits[open / 32] |= 1u << (open % 32);
}

namespace
{

// The steps of a release, each one such that doing it again changes nothing more: a release
// that a death cut short is done again from the start.
void endOpen(tHeader *h, const tOpenRelease &r)
{
	const uint32_t open = r.open - 1, node = r.node;
	tNode &n = h->nodes[node];
	if (n.claimOpen == int32_t(open))
		n.claimOpen = -1;
	// As a driver frees at a file's release what the file held: the port is free again.
	releaseSerialClaim(h, node, open);
	n.openBits[open / 32] &= ~(1u << (open % 32));
	recountWaiters(h, node);
	stepPoint();
	// A driver stops the DMA of a node its last opener released, and a dead process's, so the
	// next process finds the board free.
	releaseOpener(h, node, open + 1, r.died != 0);
	stepPoint();
	// A close of this process's returns once its writes into what the close lets go are done.
	if (r.pid == selfPid())
		revokeWrites(node);
	releaseUserMemory(h, node, open + 1);
	stepPoint();
	if (n.startOpen == open + 1)
		n.startOpen = 0;
	if (n.setupOpen == open + 1)
		n.setupOpen = 0;
	cLock lock(h);
	h->opens[open] = tOpen{};
}

} // namespace

void releaseOpen(tHeader *h, uint32_t open, bool died)
{
	const tOpen &o = h->opens[open];
	const uint32_t node = o.node;
	if (!isOpenOf(h, node, open))
		return;
	tOpenRelease &r = boardOf(h, node).release;
	r.node = node;
	r.pid = o.pid;
	r.died = died;
	__atomic_store_n(&r.open, open + 1, __ATOMIC_RELEASE);
	stepPoint();
	endOpen(h, r);
	__atomic_store_n(&r.open, 0u, __ATOMIC_RELEASE);
}

void finishOpenRelease(tHeader *h, tBoard &b)
{
	tOpenRelease &r = b.release;
	if (r.open && r.open <= kMaxOpens && r.node < h->nodeCount)
		endOpen(h, r);
	__atomic_store_n(&r.open, 0u, __ATOMIC_RELEASE);
}

void reapNode(tHeader *h, uint32_t node)
{
	const pid_t self = selfPid();
	std::vector<uint32_t> dead;
	forEachOpen(h, node, [&](uint32_t i, const tOpen &o) {
		if (o.pid != self && openGone(o))
			dead.push_back(i);
	});
	for (uint32_t i : dead)
		releaseOpen(h, i, true);
}

void releaseGoneSerialOwner(tHeader *h, uint32_t node)
{
	const uint32_t holder = h->nodes[node].serialOpen;
	if (!holder || !isOpenOf(h, node, holder - 1))
		return;
	const tOpen &o = h->opens[holder - 1];
	if (o.pid != selfPid() && lockByteFree(o.lockByte) == 1)
		releaseOpen(h, holder - 1, true);
}

void reapDeadOpens(tHeader *h)
{
	for (uint32_t node = 0; node < h->nodeCount; node++) {
		cBoardLock lock(h, node);
		reapNode(h, node);
		// An open takes its slot and links it to its node under both locks: a slot of this
		// node still unlinked now belongs to an opener that died in between.
		cLock table(h);
		for (uint32_t i = 0; i < kMaxOpens; i++)
			if (h->opens[i].inUse && h->opens[i].node == node && !isOpenOf(h, node, i))
				h->opens[i] = tOpen{};
	}
}

namespace
{

pid_t gSelfPid = 0;

void forgetPid()
{
	gSelfPid = 0;
}

} // namespace

pid_t selfPid()
{
	static const int registered = pthread_atfork(nullptr, nullptr, forgetPid);
	(void)registered;
	pid_t pid = __atomic_load_n(&gSelfPid, __ATOMIC_RELAXED);
	if (pid == 0) {
		pid = getpid();
		__atomic_store_n(&gSelfPid, pid, __ATOMIC_RELAXED);
	}
	return pid;
}

uint64_t nowNs()
{
	return ZTclock::monotonicNs();
}

void resetState(tHeader *h, const tNodeConfig *nodes, uint32_t count, bool fresh)
{
	h->nodeCount = count;
	h->generation++;
	// Nodes beyond the set are never touched; a fresh segment is zero already, and writing
	// zeros would only make the kernel back every page of it.
	for (uint32_t i = 0; i < count; i++) {
		tNode &n = h->nodes[i];
		if (!fresh)
			std::memset(&n, 0, sizeof n);
		n.cfg = nodes[i];
		n.cfg.statics.serialRingSize = kSerialRing;
		n.claimOpen = -1;
		n.frameSignal = -1;
		n.blockCount = 1;
		n.userDMApid = 0;
		tZTstatusDynamic &d = n.dyn;
		d.masterIndex = -1;
		n.boardSlot = 0;
		for (uint32_t j = 0; j < count; j++)
			if (nodes[j].kind == kZentrel && nodes[j].board == n.cfg.board) {
				if (nodes[j].statics.isMaster)
					d.masterIndex = int32_t(j);
				if (j < i)
					n.boardSlot++;
			}
		d.switchSetting = n.cfg.switchSetting;
		d.descCounter = 1;
		d.setupLevel = n.cfg.setupLevel;
		d.transitionSeq = 1;
		d.setupGeneration = 1;
		d.stateWord = 1;
		for (uint32_t s = 0; s < kSignals; s++)
			n.signals[s].pollBits = kPollGn2;
		// By board number, which may exceed the node count; of the model area only what
		// a model used, so that a reset does not make the kernel back the whole area.
		tBoard &b = h->boards[n.cfg.board % kMaxNodes];
		if (!fresh) {
			std::memset(b.words, 0, sizeof b.words);
			std::memset(b.model, 0, b.modelUsed);
		}
		b.modelUsed = 0;
	}
	for (uint32_t i = 0; i < count; i++) {
		tNode &n = h->nodes[i];
		if (n.cfg.kind != kZentrel)
			continue;
		cRegisterContext ctx(*h, i);
		registerModel(n.cfg.statics.boardType).reset(ctx);
	}
	if (!fresh) {
		std::memset(h->opens, 0, sizeof h->opens);
		std::memset(h->faults, 0, sizeof h->faults);
	}
	__atomic_store_n(&h->faultCount, 0, __ATOMIC_RELEASE);
	h->requestSeq = 0;
	h->driverLogCount = 0;
}

namespace
{

std::atomic<uint32_t> gDieAt{0};  // the point at which this process ends itself, 0 none
std::atomic<uint32_t> gPassed{0}; // points passed since the last dieAtStep
std::atomic<int> gDieSignal{SIGKILL};

} // namespace

void stepPoint()
{
	const uint32_t passed = gPassed.fetch_add(1, std::memory_order_relaxed) + 1;
	if (passed == gDieAt.load(std::memory_order_relaxed))
		raise(gDieSignal.load(std::memory_order_relaxed));
}

int dieAtStep(unsigned step, int signal)
{
	gDieAt.store(0, std::memory_order_relaxed);
	const uint32_t passed = gPassed.exchange(0, std::memory_order_relaxed);
	gDieSignal.store(signal, std::memory_order_relaxed);
	gDieAt.store(step, std::memory_order_relaxed);
	return int(std::min<uint32_t>(passed, INT32_MAX));
}

int takeFault(tHeader *h, uint32_t node, uint32_t point)
{
	if (__atomic_load_n(&h->faultCount, __ATOMIC_ACQUIRE) == 0)
		return 0;
	cLock lock(h);
	for (tFault &f : h->faults) {
		if (!f.inUse || f.point != point || (f.node != node && f.node != kMaxNodes))
			continue;
		int e = f.error;
		if (f.count > 0 && --f.count == 0) {
			f = tFault{};
			__atomic_sub_fetch(&h->faultCount, 1, __ATOMIC_ACQ_REL);
		}
		return e;
	}
	return 0;
}

} // namespace ZTsim
