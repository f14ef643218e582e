// A benchmark main that prints each goal as the ratio of a measured case to its baseline.
#pragma once

#include <initializer_list>
#include <string>

// A goal: the real time per iteration of `measured` over that of `baseline`, both benchmark
// names as Google Benchmark reports them (with their arguments, "BM_Walk/4"), at most `limit`.
// Without a baseline the goal is the time itself, at most `limit` seconds; a limit of 0 only
// prints the figure.
// A goal is met with margin when the figure stays a tenth of the way from its limit: the way
// runs from `floor`, the least the figure can be (0 unless the baseline is a bound the measured
// case cannot beat, such as a line's own time), to the limit.
struct tZTbenchRatio {
	const char *measured;
	const char *baseline;
	double limit;
	double floor = 0;
};

// Runs the benchmarks selected on the command line in `repetitions` rounds, each case once per
// round and the cases of a round in a shuffled order (unless the command line names its own
// repetitions or interleaving: then as it says, in one round), then prints one line per goal
// whose two cases ran: "ratio measured / baseline = r (median of nearest pairs; goal <=
// limit): met, margin m %" ("met, margin m % (under 10 %)" or "MISSED"), the ratio of each run
// of the measured case to the baseline's run nearest it in the run order, the median of those;
// or "time measured = t us (median; ...)". With the command line's repetitions the ratio is
// that of the two cases' medians.
// A program whose figures swing with the machine asks for more rounds than five, and may ask for
// shorter runs (`minTime`, Google Benchmark's --benchmark_min_time, "0.05" seconds: unless the
// command line names its own), so that the nearest pairs lie a moment apart.
int ZTbenchMain(int argc, char **argv, std::initializer_list<tZTbenchRatio> goals,
                unsigned repetitions = 5, const char *minTime = nullptr);

// The end of a goal line, for benchmarks with a main of their own: "met, margin m %",
// "met, margin m % (under 10 %)" or "MISSED" for `figure` against the goal's limit and floor.
std::string ZTbenchVerdict(double figure, const tZTbenchRatio &goal);
