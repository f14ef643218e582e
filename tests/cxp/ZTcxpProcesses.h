// Processes of the channel tests: a body run in a forked child, asked to stop and handing back
// its counts of checked answers through memory shared with the parent.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZTci.h"

// What one caller saw of its answers: each register access it made, those that failed, those
// that answered success with another value than the one written (or the magic), the first of
// those in words.
struct tZTanswerCounts {
	int accesses = 0;
	int failed = 0;
	int wrong = 0;
	int refused = 0; // refused with the code the test expected
	int bringUps = 0, bringUpsFailed = 0, forks = 0;
	char first[160] = {};
	// A write of `value` to `address` on `link`, read back; `expectRefusal` the code a refused
	// access must give (0: every failure counts as failed).
	void ownWord(tCIp h, tCIU32 link, tCIU32 address, tCIU32 value, tCIRC expectRefusal = 0);
	// A read of the camera's Standard register, whose answer is the magic.
	void standard(tCIp h, tCIU32 link, tCIRC expectRefusal = 0);
	// A block write of `bytes` to `address`, read back whole.
	void ownBlock(tCIp h, tCIU32 link, tCIU32 address, const std::vector<tCIU8> &bytes);
	// A link word set, then read: one of the form every caller sets (`kind` in its low bits,
	// a caller's tag above), or none.
	void linkWord(tCIp h, tCIU32 word, tCIU32 kind);
	void note(const char *format, tCIU32 a, tCIU32 b, tCIU32 c);
	// Adds another caller's counts (the first wrong answer kept is the earlier one's).
	void add(const tZTanswerCounts &other);
	std::string text() const;
};

class cZTchild
{
public:
	// Runs `body` in a new process: it returns the child's exit code and may fill the counts.
	explicit cZTchild(std::function<int(cZTchild &)> body);
	~cZTchild(); // kills and reaps a child that still runs
	cZTchild(const cZTchild &) = delete;
	cZTchild &operator=(const cZTchild &) = delete;

	pid_t pid() const { return pid_; }
	bool started() const { return pid_ > 0; }
	// In the parent: whether it still runs (an ended child stays to be reaped).
	bool running() const;
	// In the child: whether the parent asked it to stop; that it is ready (opened, say).
	bool stopAsked() const;
	void ready();
	// In the parent: waits until the child is ready, at most `seconds`: whether it is.
	bool awaitReady(double seconds = 60);
	// The counts, written by the child, read by the parent once it ended.
	tZTanswerCounts &counts() { return shared_->counts; }
	// Asks the child to stop and waits for it, at most `seconds` of real time (then it is
	// killed): its exit code, 255 when it did not exit by itself.
	int finish(double seconds = 120);
	void signal(int number) const;
	// Waits for a child that was killed: true once it is gone.
	bool reap();

private:
	struct tShared {
		tZTanswerCounts counts;
		int stop = 0;
		int ready = 0;
	};
	pid_t pid_ = -1;
	tShared *shared_ = nullptr;
};

// A handle closed when it goes, as a failed assertion leaves its test.
struct tZTcloseBoard {
	void operator()(tCIp h) const { CiVFGclose(h); }
};
using tZTboard = std::unique_ptr<tCIinterface, tZTcloseBoard>;
