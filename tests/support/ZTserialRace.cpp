// Serial-port races between child processes: a barrier per round, every answer reported back
// through a pipe, the winner released or killed holding the port.
#include "support/ZTserialRace.h"

#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ZTciIface.h"

namespace
{

constexpr int kReady = 1;          // a report before the claim: the board is open
constexpr int kAnswerWaitMs = 30000; // a contender that says nothing for this long has hung

struct tReport {
	int contender;
	int rc;
};

bool readReport(int fd, tReport &report)
{
	pollfd p{fd, POLLIN, 0};
	if (::poll(&p, 1, kAnswerWaitMs) != 1)
		return false;
	return ::read(fd, &report, sizeof report) == ssize_t(sizeof report);
}

void say(int fd, int contender, int rc)
{
	const tReport report{contender, rc};
	(void)!::write(fd, &report, sizeof report);
}

// A contender: opens the board once, then claims the port on every 'g'; a winner lets go on
// 'r' (and says so) or is killed holding it; 'q' ends it.
[[noreturn]] void contend(const tZTserialRace &race, int contender, int reports, int orders)
{
	tCIp h = nullptr;
	const tCIRC opened = CiVFGopen(race.deviceIndex, 1, &h);
	say(reports, contender, opened == kCIEnoErr ? kReady : opened);
	if (opened != kCIEnoErr)
		_exit(1);
	for (char order = 0; ::read(orders, &order, 1) == 1;) {
		if (order == 'q') {
			CiVFGclose(h);
			_exit(0);
		}
		if (order == 'g')
			say(reports, contender,
			    CiCLinit(h, race.dataBits, race.parity, race.stopBits, race.baudMultiple));
		else if (order == 'r')
			say(reports, contender, CiCLterm(h) == kCIEnoErr ? kReady : kCIEfailureErr);
	}
	_exit(2);
}

// The contenders of a race and the pipe they all report through.
class cPool
{
public:
	explicit cPool(const tZTserialRace &race) : mRace(race)
	{
		int ends[2] = {-1, -1};
		if (::pipe(ends) == 0) {
			mReports = ends[0];
			mReportsIn = ends[1];
		}
		mChildren.assign(size_t(race.contenders), -1);
		mOrders.assign(size_t(race.contenders), -1);
	}
	~cPool()
	{
		for (size_t k = 0; k < mChildren.size(); ++k)
			end(k, true);
		for (int fd : {mReports, mReportsIn})
			if (fd >= 0)
				::close(fd);
	}
	cPool(const cPool &) = delete;
	cPool &operator=(const cPool &) = delete;

	// Starts contender k and waits until it has the board open.
	bool start(int k)
	{
		int orders[2];
		if (mReports < 0 || ::pipe(orders) != 0)
			return false;
		const pid_t child = ::fork();
		if (child == 0) {
			::close(orders[1]);
			::close(mReports);
			contend(mRace, k, mReportsIn, orders[0]);
		}
		::close(orders[0]);
		mOrders[size_t(k)] = orders[1];
		mChildren[size_t(k)] = child;
		tReport report{};
		return child > 0 && readReport(mReports, report) && report.contender == k &&
		       report.rc == kReady;
	}
	bool order(int k, char what) { return ::write(mOrders[size_t(k)], &what, 1) == 1; }
	bool report(tReport &r) { return readReport(mReports, r); }
	// Ends contender k: killed, or told to quit; true when it ended that way.
	bool end(size_t k, bool kill)
	{
		if (mChildren[k] <= 0)
			return true;
		if (kill)
			::kill(mChildren[k], SIGKILL);
		else
			order(int(k), 'q');
		int status = -1;
		const bool reaped = ::waitpid(mChildren[k], &status, 0) == mChildren[k];
		mChildren[k] = -1;
		::close(mOrders[k]);
		mOrders[k] = -1;
		return reaped &&
		       (kill ? WIFSIGNALED(status) : WIFEXITED(status) && WEXITSTATUS(status) == 0);
	}

private:
	const tZTserialRace &mRace;
	int mReports = -1, mReportsIn = -1;
	std::vector<pid_t> mChildren;
	std::vector<int> mOrders;
};

std::string oneRound(const tZTserialRace &race, cPool &pool, int round)
{
	const std::string at = "round " + std::to_string(round) + ": ";
	// All have the board open: let them claim at once.
	for (int k = 0; k < race.contenders; ++k)
		if (!pool.order(k, 'g'))
			return at + "cannot start a contender";
	std::vector<int> answers(size_t(race.contenders), 1);
	int winner = -1, winners = 0;
	tReport report{};
	for (int k = 0; k < race.contenders; ++k) {
		if (!pool.report(report) || report.contender < 0 || report.contender >= race.contenders)
			return at + "a contender did not answer";
		answers[size_t(report.contender)] = report.rc;
		if (report.rc == kCIEnoErr) {
			winner = report.contender;
			++winners;
		}
	}
	std::string said;
	for (int rc : answers)
		said += " " + std::to_string(rc);
	if (winners != 1)
		return at + std::to_string(winners) + " owners; answers" + said;
	for (int rc : answers)
		if (rc != kCIEnoErr && rc != kCIEresourceBusy)
			return at + "answers" + said;

	if (race.killEvery > 0 && round % race.killEvery == race.killEvery - 1) {
		// Reaped before the next round: a zombie still answers kill(pid, 0).
		if (!pool.end(size_t(winner), true) || !pool.start(winner))
			return at + "cannot replace the killed owner";
		return "";
	}
	if (!pool.order(winner, 'r') || !pool.report(report) || report.rc != kReady)
		return at + "the winner could not let go";
	return "";
}

// The port is free or its owner is dead: a claim here must succeed and release it again.
std::string claimAndRelease(const tZTserialRace &race, const char *when)
{
	tCIp h = nullptr;
	if (CiVFGopen(race.deviceIndex, 1, &h) != kCIEnoErr)
		return std::string(when) + ": cannot open the board";
	const tCIRC rc = CiCLinit(h, race.dataBits, race.parity, race.stopBits, race.baudMultiple);
	const tCIRC released = rc == kCIEnoErr ? CiCLterm(h) : kCIEnoErr;
	CiVFGclose(h);
	if (rc != kCIEnoErr || released != kCIEnoErr)
		return std::string(when) + ": the port is stuck (" + std::to_string(rc) + ", " +
		       std::to_string(released) + ")";
	return "";
}

const char *gDeathPoint = nullptr;

int dieAtTheDeathPoint(const char *format, ...)
{
	if (gDeathPoint && format && std::strstr(format, gDeathPoint))
		::raise(SIGKILL);
	return 0;
}

// The report and order pipes of a test with one owner; false, with none left open, if refused.
bool openPipes(int reports[2], int orders[2])
{
	if (::pipe(reports) != 0)
		return false;
	if (::pipe(orders) == 0)
		return true;
	::close(reports[0]);
	::close(reports[1]);
	return false;
}

tCIRC claimPort(const tZTserialRace &settings, tCIp h)
{
	return CiCLinit(h, settings.dataBits, settings.parity, settings.stopBits,
	                settings.baudMultiple);
}

// In a forked child: makes a new PID namespace and runs `body` as its first process; says
// `noNamespace` with errno when that is refused, and `innerPid` (when given) with its id.
template <class Body>
[[noreturn]] void inNewPidNamespace(int reports, int noNamespace, Body body, int innerPid = -1)
{
	if (::unshare(CLONE_NEWPID) != 0) {
		say(reports, noNamespace, errno);
		_exit(0);
	}
	const pid_t inner = ::fork();
	if (inner == 0)
		body();
	if (innerPid >= 0)
		say(reports, innerPid, int(inner));
	::waitpid(inner, nullptr, 0);
	_exit(0);
}

// An owner's child: claims the port, then tells on every order whether it is still its own.
[[noreturn]] void ownThePort(const tZTserialRace &settings, int reports, int orders, int claimed,
                             int stillOurs)
{
	tCIp h = nullptr;
	const tCIRC rc = CiVFGopen(settings.deviceIndex, 1, &h);
	say(reports, claimed, rc == kCIEnoErr ? claimPort(settings, h) : rc);
	for (char order = 0; ::read(orders, &order, 1) == 1;) {
		tCIU8 byte = 0;
		tCIU32 count = 0;
		say(reports, stillOurs, CiCLreadBytes(h, 1, &count, &byte));
	}
	_exit(0);
}

} // namespace

std::string ZTserialRaceRun(const tZTserialRace &race)
{
	{
		cPool pool(race);
		for (int k = 0; k < race.contenders; ++k)
			if (!pool.start(k))
				return "a contender did not open the board";
		for (int round = 0; round < race.rounds; ++round)
			if (std::string fault = oneRound(race, pool, round); !fault.empty())
				return fault;
		for (size_t k = 0; k < size_t(race.contenders); ++k)
			if (!pool.end(k, false))
				return "contender " + std::to_string(k) + " ended badly";
	}
	return claimAndRelease(race, "after the rounds");
}

std::string ZTserialDieInsideInit(const tZTserialRace &settings, const char *deathPoint)
{
	const pid_t child = ::fork();
	if (child < 0)
		return "no fork";
	if (child == 0) {
		tCIp h = nullptr;
		if (CiVFGopen(settings.deviceIndex, 1, &h) != kCIEnoErr)
			_exit(1);
		gDeathPoint = deathPoint;
		CiSetDebug(h, tCIU32(-1), dieAtTheDeathPoint);
		CiCLinit(h, settings.dataBits, settings.parity, settings.stopBits,
		         settings.baudMultiple);
		_exit(2); // never reached the death point
	}
	int status = -1;
	if (::waitpid(child, &status, 0) != child)
		return "lost the child";
	if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
		return std::string("did not die at '") + deathPoint + "' (" +
		       std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
	return claimAndRelease(settings, deathPoint);
}

std::string ZTserialClaimFromAnotherNamespace(const tZTserialRace &settings)
{
	enum { kClaimed, kStillOurs, kNoNamespace, kInOtherNamespace };
	int reports[2], orders[2];
	if (!openPipes(reports, orders))
		return "no pipe";
	const pid_t owner = ::fork();
	if (owner == 0)
		ownThePort(settings, reports[1], orders[0], kClaimed, kStillOurs);
	::close(orders[0]);
	std::string fault;
	tReport report{};
	if (owner < 0 || !readReport(reports[0], report) || report.rc != kCIEnoErr)
		fault = "the owner could not claim the port (" + std::to_string(report.rc) + ")";

	// The claimant is the first process of a new PID namespace.
	if (fault.empty()) {
		const pid_t outer = ::fork();
		if (outer == 0)
			inNewPidNamespace(reports[1], kNoNamespace, [&] {
				tCIp h = nullptr;
				tCIRC rc = CiVFGopen(settings.deviceIndex, 1, &h);
				if (rc == kCIEnoErr) {
					rc = claimPort(settings, h);
					CiVFGclose(h);
				}
				say(reports[1], kInOtherNamespace, rc);
				_exit(0);
			});
		if (outer < 0 || !readReport(reports[0], report))
			fault = "the claimant in a new PID namespace did not answer";
		else if (report.contender == kNoNamespace)
			fault = std::string("skip: no new PID namespace here (") +
			        std::strerror(report.rc) + ")";
		else if (report.rc != kCIEresourceBusy)
			fault = "a claimant in another PID namespace got the port of a live owner (" +
			        std::to_string(report.rc) + ")";
		if (outer > 0)
			::waitpid(outer, nullptr, 0);
	}
	if (fault.empty() && (::write(orders[1], "c", 1) != 1 || !readReport(reports[0], report) ||
	                      report.rc != kCIEnoErr))
		fault = "the owner lost its port (" + std::to_string(report.rc) + ")";

	if (owner > 0) {
		::kill(owner, SIGKILL);
		::waitpid(owner, nullptr, 0);
	}
	for (int fd : {reports[0], reports[1], orders[1]})
		::close(fd);
	return fault.empty() ? claimAndRelease(settings, "after the owner died") : fault;
}

std::string ZTserialOwnerInAnotherNamespace(const tZTserialRace &settings)
{
	enum { kOwnerPid, kClaimed, kStillOurs, kNoNamespace };
	int reports[2], orders[2];
	if (!openPipes(reports, orders))
		return "no pipe";
	// The owner is the first process of a new PID namespace; its parent tells its id here.
	const pid_t outer = ::fork();
	if (outer == 0)
		inNewPidNamespace(
		    reports[1], kNoNamespace,
		    [&] { ownThePort(settings, reports[1], orders[0], kClaimed, kStillOurs); },
		    kOwnerPid);
	std::string fault;
	pid_t owner = -1;
	bool claimed = false;
	tReport report{};
	for (int k = 0; fault.empty() && k < 2 && !(owner > 0 && claimed); ++k) {
		if (outer < 0 || !readReport(reports[0], report))
			fault = "the owner in a new PID namespace did not answer";
		else if (report.contender == kNoNamespace)
			fault = std::string("skip: no new PID namespace here (") +
			        std::strerror(report.rc) + ")";
		else if (report.contender == kOwnerPid)
			owner = pid_t(report.rc);
		else if (report.rc != kCIEnoErr)
			fault = "the owner could not claim the port (" + std::to_string(report.rc) +
			        ")";
		else
			claimed = true;
	}

	tCIp h = nullptr;
	if (fault.empty() && CiVFGopen(settings.deviceIndex, 1, &h) != kCIEnoErr)
		fault = "cannot open the board";
	if (fault.empty()) {
		if (tCIRC rc = claimPort(settings, h); rc != kCIEresourceBusy)
			fault = "a claimant outside got the port of a live owner (" +
			        std::to_string(rc) + ")";
		else if (tCIp fresh = nullptr;
		         CiVFGopen(settings.deviceIndex, 1, &fresh) != kCIEnoErr)
			fault = "cannot open the board anew";
		else if (rc = claimPort(settings, fresh), CiVFGclose(fresh), rc != kCIEresourceBusy)
			fault = "a board opened anew got the port of a live owner (" +
			        std::to_string(rc) + ")";
		else if (::write(orders[1], "c", 1) != 1 || !readReport(reports[0], report) ||
		         report.contender != kStillOurs || report.rc != kCIEnoErr)
			fault = "the owner lost its port (" + std::to_string(report.rc) + ")";
	}

	if (owner > 0)
		::kill(owner, SIGKILL);
	if (outer > 0)
		::waitpid(outer, nullptr, 0);
	// The owner's end frees the port; the board opened before finds it without opening again.
	if (fault.empty()) {
		const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		tCIRC rc = claimPort(settings, h);
		while (rc == kCIEresourceBusy && std::chrono::steady_clock::now() < until) {
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
			rc = claimPort(settings, h);
		}
		if (rc != kCIEnoErr)
			fault = "the dead owner's port stays claimed (" + std::to_string(rc) + ")";
		else if (CiCLterm(h) != kCIEnoErr)
			fault = "the port taken over cannot be let go";
	}
	if (h)
		CiVFGclose(h);
	for (int fd : {reports[0], reports[1], orders[0], orders[1]})
		::close(fd);
	return fault.empty() ? claimAndRelease(settings, "after the owner died") : fault;
}
