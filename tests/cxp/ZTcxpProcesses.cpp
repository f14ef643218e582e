/*
 * Counts how a caller's CoaXPress accesses are answered, and runs test bodies in forked children
 * that share those counts with the parent. Each check writes or sets something and reads it back,
 * or reads a known value, then sorts the outcome into wrong, refused or failed. A child's counts
 * and its stop and ready flags lie in one shared mapping made before the fork. The child raises
 * ready and polls stop; the parent waits for the one, sets the other, and reads the counts once
 * the child has ended.
 */
#include "ZTcxpProcesses.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <new>
#include <thread>

namespace
{

constexpr tCIU32 kStandard = 0x0, kMagic = 0xC0A79AE5u;

} // namespace

void tZTanswerCounts::note(const char *format, tCIU32 a, tCIU32 b, tCIU32 c)
{
	// An empty first string marks that nothing is noted yet, so later wrong answers are counted
	// but not described.
	if (!first[0])
		std::snprintf(first, sizeof first, format, a, b, c);
}

void tZTanswerCounts::ownWord(tCIp h, tCIU32 link, tCIU32 address, tCIU32 value,
                              tCIRC expectRefusal)
{
	++accesses;
	tCIRC rc = CiCXPwriteReg(h, link, address, value);
	// Starts as the complement, so a read that reports success without storing a value counts as
	// wrong.
	tCIU32 got = ~value;
	if (rc == kCIEnoErr)
		rc = CiCXPreadReg(h, link, address, &got);
	if (rc == kCIEnoErr && got != value) {
		++wrong;
		note("0x%X read back 0x%X, written 0x%X", address, got, value);
	} else if (rc != kCIEnoErr && expectRefusal && rc == expectRefusal) {
		++refused;
	} else if (rc != kCIEnoErr) {
		++failed;
	}
}

void tZTanswerCounts::standard(tCIp h, tCIU32 link, tCIRC expectRefusal)
{
	++accesses;
	tCIU32 got = 0;
	const tCIRC rc = CiCXPreadReg(h, link, kStandard, &got);
	if (rc == kCIEnoErr && got != kMagic) {
		++wrong;
		// The format must use up all three arguments of note(): %.0u prints nothing for 0.
		note("Standard read 0x%X on link %u%.0u", got, link, 0);
	} else if (rc != kCIEnoErr && expectRefusal && rc == expectRefusal) {
		++refused;
	} else if (rc != kCIEnoErr) {
		++failed;
	}
}

void tZTanswerCounts::ownBlock(tCIp h, tCIU32 link, tCIU32 address,
                               const std::vector<tCIU8> &bytes)
{
	++accesses;
	std::vector<tCIU8> out(bytes), back(bytes.size(), 0);
	const tCIU32 size = tCIU32(bytes.size());
	tCIU32 n = 0;
	tCIRC rc = CiCXPwriteData(h, link, address, out.data(), size);
	if (rc == kCIEnoErr)
		rc = CiCXPreadData(h, link, address, back.data(), size, &n);
	if (rc == kCIEnoErr && (n != size || back != bytes)) {
		++wrong;
		size_t at = 0;
		while (at < back.size() && back[at] == bytes[at])
			++at;
		// When the bytes agree and only the count differs, the index equals the block's size.
		note("block 0x%X: %u bytes back, the first wrong at %u", address, n, tCIU32(at));
	} else if (rc != kCIEnoErr) {
		++failed;
	}
}

void tZTanswerCounts::linkWord(tCIp h, tCIU32 word, tCIU32 kind)
{
	++accesses;
	tCIU32 got = 0;
	tCIRC rc = CiCXPsetLink(h, word);
	if (rc == kCIEnoErr)
		rc = CiCXPgetLink(h, &got);
	// Callers share the link word, so another caller's tag may come back; only the low kind bits
	// must match, and 0 means none is set.
	if (rc == kCIEnoErr && got && (got & kCiCXPlinkBitMask) != kind) {
		++wrong;
		note("link word 0x%X read, 0x%X set%.0u", got, word, 0);
	} else if (rc != kCIEnoErr) {
		++failed;
	}
}

void tZTanswerCounts::add(const tZTanswerCounts &other)
{
	accesses += other.accesses;
	failed += other.failed;
	wrong += other.wrong;
	refused += other.refused;
	bringUps += other.bringUps;
	bringUpsFailed += other.bringUpsFailed;
	forks += other.forks;
	if (!first[0])
		std::snprintf(first, sizeof first, "%s", other.first);
}

std::string tZTanswerCounts::text() const
{
	char line[320];
	// Fits whole: four counts of up to 11 characters, 51 of fixed text and 159 of first make 254.
	std::snprintf(line, sizeof line, "%d accesses, %d failed, %d wrong, %d refused%s%s",
	              accesses, failed, wrong, refused, first[0] ? "; first wrong: " : "", first);
	return line;
}

cZTchild::cZTchild(std::function<int(cZTchild &)> body)
{
	// Mapped before the fork, so that parent and child see the same pages. On failure pid_ stays
	// -1 and started() is false.
	void *shared = mmap(nullptr, sizeof(tShared), PROT_READ | PROT_WRITE,
	                    MAP_SHARED | MAP_ANONYMOUS, -1, 0);
	if (shared == MAP_FAILED)
		return;
	shared_ = new (shared) tShared;
	pid_ = fork();
	// _exit keeps the child from running the test process's exit handlers and from flushing its
	// copied stdio buffers.
	if (pid_ == 0)
		_exit(body(*this));
}

cZTchild::~cZTchild()
{
	if (pid_ > 0) {
		::kill(pid_, SIGKILL);
		waitpid(pid_, nullptr, 0);
	}
	if (shared_)
		munmap(shared_, sizeof(tShared));
}

bool cZTchild::running() const
{
	siginfo_t info{};
	// WNOWAIT leaves an ended child to be reaped by finish(), reap() or the destructor; si_pid
	// stays 0 while it runs.
	return pid_ > 0 && waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
	       info.si_pid == 0;
}

bool cZTchild::stopAsked() const
{
	return __atomic_load_n(&shared_->stop, __ATOMIC_ACQUIRE) != 0;
}

void cZTchild::ready()
{
	__atomic_store_n(&shared_->ready, 1, __ATOMIC_RELEASE);
}

bool cZTchild::awaitReady(double seconds)
{
	const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
	while (!__atomic_load_n(&shared_->ready, __ATOMIC_ACQUIRE)) {
		// A child that ended without getting ready cuts the wait short.
		if (!running() || std::chrono::steady_clock::now() >= until)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

int cZTchild::finish(double seconds)
{
	if (pid_ <= 0)
		return 255;
	__atomic_store_n(&shared_->stop, 1, __ATOMIC_RELEASE);
	const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
	int status = 0;
	pid_t got = 0;
	while ((got = waitpid(pid_, &status, WNOHANG)) == 0 &&
	       std::chrono::steady_clock::now() < until)
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	if (got != pid_) {
		::kill(pid_, SIGKILL);
		waitpid(pid_, &status, 0);
		pid_ = -1;
		return 255;
	}
	// The number may be reused once reaped, so forgetting it keeps later calls from signalling a
	// stranger.
	pid_ = -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

void cZTchild::signal(int number) const
{
	// Without this check a pid_ of -1 would make kill() signal every process the user may reach.
	if (pid_ > 0)
		::kill(pid_, number);
}

bool cZTchild::reap()
{
	if (pid_ <= 0)
		return true;
	// Blocks without a time limit, so the child must already be ending.
	if (waitpid(pid_, nullptr, 0) != pid_)
		return false;
	pid_ = -1;
	return true;
}
