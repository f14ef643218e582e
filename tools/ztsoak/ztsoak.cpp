// ztsoak: one process per node of the simulator's default set, each acquiring continuously for
// a while and taking its frames in order; an overrun is met as an application meets it (the
// most recent frame, then delivery from the frame after it). Prints what each process took and
// fails when a process stopped taking good frames: its set-up failed, it took no good frame,
// an overrun was not followed by a good frame within the recovery bound, a failure other than
// an overrun or a time-out came again and again, or it went without a good frame for longer
// than the recovery bound after its first one (its last stretch included).
//
//   ztsoak [--seconds S] [--nodes N,N,...] [--samples DIR]
//
// --samples names the folder of the sample files (build/samples). The processes set up
// one after another (a Tessel's second frame grabber after its first), then acquire side by side.
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ZTci.h"
#include "ZTexampleHints.h"
#include "ZTsim.h"

namespace
{

constexpr tCIU32 kBuffers = 8;
constexpr int kWaitMs = 2000;
// A process that takes no good frame for this long after an overrun has not recovered.
constexpr double kRecoverySeconds = 10.0;
// Failures other than overruns and time-outs in a row that end a process.
constexpr unsigned long long kFailuresInARow = 1000;

struct tNodeRun {
	unsigned node;
	const char *family;
	const char *cameraFile; // nullptr: the board configuration names it (first generation)
};

const tNodeRun kRuns[] = {
    {0, "Pilar", nullptr},
    {1, "PilarDIF", nullptr},
    {2, "Tessel 0", nullptr},
    {3, "Tessel 1", nullptr},
    {6, "Hollis", "CXPArea640x480x8.ztml"},
    {8, "Orvik", "OrvikArea640x480x8.ztml"},
    {10, "Ulo", "CXPArea640x480x8.ztml"},
    {11, "Rowan", "CXPArea640x480x8.ztml"},
};

// What one process counted; it travels to the parent through a pipe.
struct tTally {
	tCIRC setup = kCIEnoErr; // the first failing set-up step's code
	char step[32] = "";
	unsigned long long good = 0, overwritten = 0, bad = 0;
	unsigned long long overruns = 0, timeouts = 0, errors = 0;
	tCIRC lastError = kCIEnoErr;
	unsigned long long longestOverrunRun = 0; // overrun answers in a row
	double longestRecovery = 0;               // seconds from an overrun to the next good frame
	double longestDrought = 0; // seconds without a good frame after the first, to the end too
	int stuck = 0;                            // no good frame after an overrun, or failures
};

double now()
{
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

class cAcquisition
{
public:
	explicit cAcquisition(const tNodeRun &run) : mRun(run) {}
	~cAcquisition()
	{
		if (!mHandle)
			return;
		CiAqAbort(mHandle);
		if (mBuffers)
			CiUnmapFrameBuffers(mHandle);
		CiVFGclose(mHandle);
	}

	// Opens, brings up, sets up buffers and starts; false (the tally says why) on a failure.
	bool setUp()
	{
		char file[64] = "";
		if (mRun.cameraFile)
			std::snprintf(file, sizeof file, "%s", mRun.cameraFile);
		tCIU32 frames = 0, bits = 0, x = 0, width = 0, y = 0;
		return step("open", CiVFGopen(mRun.node, 1, &mHandle)) &&
		       step("camera file", mRun.cameraFile ? CiVFGapplyCameraFile(mHandle, file)
		                                           : CiVFGinitialize(mHandle, nullptr)) &&
		       step("buffers", CiDrvrBuffConfigure(mHandle, kBuffers, 0, 0, 0, 0)) &&
		       step("geometry", CiBufferInterrogate(mHandle, &frames, &bits, &x, &width, &y,
		                                            &mHeight, &mStride)) &&
		       step("map", CiMapFrameBuffers(mHandle, 0, &mMapped, &mBuffers)) &&
		       step("start", CiAqStart(mHandle, 0));
	}

	// Takes frames in order until `seconds` have passed or the process no longer recovers.
	void run(double seconds)
	{
		const uint64_t frameBytes = uint64_t(mStride) * mHeight;
		const double end = now() + seconds;
		double overrunAt = -1; // the first overrun since the last good frame
		double goodAt = -1;    // the last good frame
		unsigned long long overrunRun = 0, failureRun = 0;
		while (now() < end && !mTally.stuck) {
			if (overrunAt >= 0 && now() - overrunAt > kRecoverySeconds)
				mTally.stuck = 1;
			tCIRC rc = CiWaitNextUndeliveredFrame(mHandle, kWaitMs);
			tCIU32 id = 0;
			tCIU8 *frame = nullptr;
			if (rc == kCIEnoErr)
				rc = CiGetOldestNotDeliveredFrame(mHandle, &id, &frame);
			if (rc == kCIEdmaOverrunErr) {
				++mTally.overruns;
				mTally.longestOverrunRun =
				    std::max(mTally.longestOverrunRun, ++overrunRun);
				if (overrunAt < 0)
					overrunAt = now();
				// What an application does: on from the most recent frame.
				tCIU32 recent = 0;
				tCIU8 *pointer = nullptr;
				if (CiGetMostRecentFrame(mHandle, &recent, &pointer) == kCIEnoErr)
					CiResetDelivered(mHandle, recent + 1);
				continue;
			}
			if (rc == kCIEtimeoutErr) {
				++mTally.timeouts;
				continue;
			}
			if (rc != kCIEnoErr) {
				++mTally.errors;
				mTally.lastError = rc;
				if (++failureRun >= kFailuresInARow)
					mTally.stuck = 1;
				continue;
			}
			overrunRun = failureRun = 0;
			uint32_t pattern = 0;
			if (ZTSimCheckFrame(frame, frameBytes, &pattern) == 0 && pattern == id) {
				++mTally.good;
				const double at = now();
				if (goodAt >= 0)
					mTally.longestDrought = std::max(mTally.longestDrought, at - goodAt);
				goodAt = at;
				if (overrunAt >= 0)
					mTally.longestRecovery =
					    std::max(mTally.longestRecovery, now() - overrunAt);
				overrunAt = -1;
				continue;
			}
			// A frame the ring wrapped onto while it was checked is lost, not wrong.
			tCIU32 left = 0;
			if (CiGetUndeliveredCount(mHandle, &left) == kCIEnoErr &&
			    left + 1 >= mMapped)
				++mTally.overwritten;
			else
				++mTally.bad;
		}
		if (goodAt >= 0)
			mTally.longestDrought = std::max(mTally.longestDrought, now() - goodAt);
	}

	const tTally &tally() const { return mTally; }

private:
	bool step(const char *name, tCIRC rc)
	{
		if (rc == kCIEnoErr)
			return true;
		mTally.setup = rc;
		std::snprintf(mTally.step, sizeof mTally.step, "%s", name);
		return false;
	}

	const tNodeRun mRun;
	tCIp mHandle = nullptr;
	tCIU32 mHeight = 0, mStride = 0, mMapped = 0;
	tCIU8 **mBuffers = nullptr;
	tTally mTally;
};

// The numbers of a list "0,1,..."; false when an entry is not a number.
bool parseNodes(const std::string &list, std::vector<unsigned> &out)
{
	if (list.empty())
		return false;
	for (size_t at = 0; at < list.size();) {
		const size_t comma = std::min(list.find(',', at), list.size());
		const std::string entry = list.substr(at, comma - at);
		char *end = nullptr;
		out.push_back(unsigned(std::strtoul(entry.c_str(), &end, 10)));
		if (entry.empty() || *end)
			return false;
		at = comma + 1;
	}
	return true;
}

void usage(FILE *out)
{
	std::fprintf(out, "usage: ztsoak [--seconds S] [--nodes N,N,...] [--samples DIR]\n"
	                  "  --seconds S    how long each process acquires (default 300)\n"
	                  "  --nodes N,...  the nodes to acquire on, of");
	for (const tNodeRun &r : kRuns)
		std::fprintf(out, "%s%u", &r == kRuns ? " " : ",", r.node);
	std::fprintf(out,
	             " (default: all)\n"
	             "  --samples DIR  the folder of the sample files (default build/samples)\n"
	             "  -h, --help     this text\n");
}

int badArguments(const std::string &why)
{
	std::fprintf(stderr, "ztsoak: %s\n", why.c_str());
	usage(stderr);
	return 2;
}

const char *verdictOf(bool got, const tTally &t)
{
	if (!got)
		return "died";
	if (t.setup != kCIEnoErr)
		return "set-up failed";
	if (t.stuck)
		return t.errors ? "STUCK in failures" : "STUCK in overruns";
	if (t.good == 0)
		return "no good frame";
	if (t.longestDrought > kRecoverySeconds)
		return "STALLED without good frames";
	return t.bad ? "bad frames" : "ok";
}

} // namespace

int main(int argc, char **argv)
{
	double seconds = 300;
	std::vector<unsigned> nodes;
	std::string samples = "build/samples";
	for (int i = 1; i < argc; ++i) {
		const std::string a = argv[i];
		if (a == "--help" || a == "-h") {
			usage(stdout);
			return 0;
		}
		if (a != "--seconds" && a != "--nodes" && a != "--samples")
			return badArguments("unknown option '" + a + "'");
		if (i + 1 >= argc)
			return badArguments(a + " needs a value");
		const std::string value = argv[++i];
		if (a == "--seconds") {
			char *end = nullptr;
			seconds = std::strtod(value.c_str(), &end);
			if (value.empty() || *end || !(seconds > 0))
				return badArguments("--seconds takes a number of seconds, not '" +
				                    value + "'");
		} else if (a == "--nodes") {
			nodes.clear();
			if (!parseNodes(value, nodes))
				return badArguments("--nodes takes node numbers separated by ',', not '" +
				                    value + "'");
		} else {
			samples = value;
		}
	}
	for (unsigned node : nodes)
		if (std::none_of(std::begin(kRuns), std::end(kRuns),
		                 [node](const tNodeRun &r) { return r.node == node; }))
			return badArguments("no node " + std::to_string(node) + " to acquire on");
	std::vector<tNodeRun> runs;
	for (const tNodeRun &r : kRuns)
		if (nodes.empty() || std::find(nodes.begin(), nodes.end(), r.node) != nodes.end())
			runs.push_back(r);

	const std::string name = "/ztsim-soak-" + std::to_string(getpid());
	setenv("ZENTREL_SIM", "default", 1);
	setenv("ZENTREL_SIM_NAME", name.c_str(), 1);
	setenv("ZENTREL_INSTALL_DIRS", samples.c_str(), 1);
	int result = 0;
	if (ZTSimActivate("default", name.c_str()) != 0 || ZTSimReset() != 0) {
		std::fprintf(stderr, "ztsoak: cannot make the board set %s\n", name.c_str());
		result = 1;
	}

	struct tChild {
		pid_t pid;
		int fd;
		tNodeRun run;
	};
	std::vector<tChild> children;
	for (const tNodeRun &r : runs) {
		if (result)
			break;
		int p[2];
		if (pipe(p) != 0)
			return 1;
		const pid_t pid = fork();
		if (pid == 0) {
			close(p[0]);
			cAcquisition a(r);
			const bool ready = a.setUp();
			if (!ready) {
				// A file that was not found: which, and the folders searched.
				const std::string who = "ztsoak: node " + std::to_string(r.node);
				ZTexampleFileHint(who.c_str(), a.tally().setup, r.cameraFile,
				                  r.node);
			}
			(void)!write(p[1], ready ? "r" : "f", 1);
			if (ready)
				a.run(seconds);
			const tTally t = a.tally();
			(void)!write(p[1], &t, sizeof t);
			_exit(0);
		}
		close(p[1]);
		children.push_back({pid, p[0], r});
		char ready = 0;
		(void)!read(p[0], &ready, 1); // the next one sets up after this one
	}

	std::printf("%-5s %-9s %9s %6s %5s %9s %11s %9s %8s %7s  %s\n", "node", "family", "good",
	            "lost", "bad", "overruns", "in a row", "recovery", "timeouts", "errors",
	            "verdict");
	int failures = 0;
	for (const tChild &c : children) {
		tTally t;
		const bool got = read(c.fd, &t, sizeof t) == ssize_t(sizeof t);
		close(c.fd);
		waitpid(c.pid, nullptr, 0);
		const char *verdict = verdictOf(got, t);
		failures += std::strcmp(verdict, "ok") != 0;
		if (got && t.setup != kCIEnoErr) {
			std::printf("%-5u %-9s %s: %s (%d)\n", c.run.node, c.run.family, t.step,
			            CiErrStr(t.setup), t.setup);
			continue;
		}
		std::printf("%-5u %-9s %9llu %6llu %5llu %9llu %11llu %8.2fs %8llu %7llu  %s",
		            c.run.node, c.run.family, t.good, t.overwritten, t.bad, t.overruns,
		            t.longestOverrunRun, t.longestRecovery, t.timeouts, t.errors, verdict);
		if (t.errors)
			std::printf(" (last error: %s)", CiErrStr(t.lastError));
		std::printf("\n");
	}
	ZTSimDeactivate();
	ZTSimDestroy(name.c_str());
	if (!result)
		std::printf("ztsoak: %zu processes for %.0f s each, %d failed\n", children.size(),
		            seconds, failures);
	return result || failures ? 1 : 0;
}
