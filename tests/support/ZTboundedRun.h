// Runs one call that takes a file name in a child process of its own and measures it: what it
// answered and said, the CPU time and the memory the call took. A call that waits for ever or
// reads without end is ended by a watchdog (wall time, or the child's memory), not the test.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct tZTboundedRun {
	bool answered = false; // the call returned, and the child ended by itself
	std::string ended;     // else why: "no answer in time", "memory past ...", "signal N", ...
	long answer = 0;
	double cpuSeconds = 0; // the call's, in all the child's threads
	long rssGrowthKiB = 0; // the child's peak during the call over its resident size before
	std::string said;      // the log texts pushed and the lines written to stderr, one a line
};

// Margins no loaded machine reaches: a call that waits on a FIFO waits for ever, and one that
// reads a device or a sparse file whole takes gigabytes.
constexpr double kZTboundedCpuSeconds = 5;
constexpr long kZTboundedRssKiB = 200 * 1024;

// `prepare` runs in the child before the call, unmeasured; `call` may add to what is said.
// The children share the parent's simulated board set, as any process of a test does.
tZTboundedRun ZTrunBounded(const std::function<long(std::string &said)> &call,
                           const std::function<void()> &prepare = {});

// A program run in the child, `argv[0]` its path (its whole run measured, as its own process),
// with its exit status as the answer and its stderr as what it said.
tZTboundedRun ZTrunBoundedProgram(const std::vector<std::string> &argv);
