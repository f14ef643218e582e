// The shared state of a board set: its lock, reset, process liveness and time.
#include "sim/ZTsimState.h"

#include "board/core/ZTclock.h"
#include "sim/ZTsimLocal.h"
#include "sim/ZTsimRegisterModel.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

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

cLock::cLock(tHeader *h) : h_(h)
{
	int rc = pthread_mutex_lock(&h_->lock);
	if (rc == EOWNERDEAD)
		pthread_mutex_consistent(&h_->lock); // the state is plain data; take it as it is
}

cLock::~cLock()
{
	pthread_mutex_unlock(&h_->lock);
	runContentTasks();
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

uint64_t processStartTime(int32_t pid)
{
	std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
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

bool processAlive(int32_t pid, uint64_t startTime)
{
	if (pid <= 0)
		return false;
	if (kill(pid, 0) != 0 && errno == ESRCH)
		return false;
	uint64_t now = processStartTime(pid);
	return now != 0 && now == startTime;
}

void recountWaiters(tHeader *h, uint32_t node)
{
	uint32_t waiting = 0;
	for (const tOpen &o : h->opens)
		if (o.inUse && o.node == node)
			waiting += o.waiting;
	h->nodes[node].waiters = waiting;
}

void reapDeadOpens(tHeader *h)
{
	for (uint32_t i = 0; i < kMaxOpens; i++) {
		tOpen &o = h->opens[i];
		if (!o.inUse || o.pid == selfPid() || processAlive(o.pid, o.startTime))
			continue;
		tNode &n = h->nodes[o.node];
		if (n.claimOpen == int32_t(i))
			n.claimOpen = -1;
		int32_t pid = o.pid;
		uint32_t node = o.node;
		o = tOpen{};
		recountWaiters(h, node);
		releaseUserMemory(h, node, pid);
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
		for (uint32_t j = 0; j < count; j++)
			if (nodes[j].kind == kZentrel && nodes[j].board == n.cfg.board &&
			    nodes[j].statics.isMaster)
				d.masterIndex = int32_t(j);
		d.switchSetting = n.cfg.switchSetting;
		d.descCounter = 1;
		d.setupLevel = n.cfg.setupLevel;
		d.transitionSeq = 1;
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
	h->requestSeq = 0;
	h->driverLogCount = 0;
}

int takeFault(tHeader *h, uint32_t node, uint32_t point)
{
	for (tFault &f : h->faults) {
		if (!f.inUse || f.point != point || (f.node != node && f.node != kMaxNodes))
			continue;
		int e = f.error;
		if (f.count > 0 && --f.count == 0)
			f = tFault{};
		return e;
	}
	return 0;
}

} // namespace ZTsim
