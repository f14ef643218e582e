// The ratio-printing benchmark main: a console reporter that also keeps every run's time.
#include "ZTbenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{

class cKeepingReporter : public benchmark::ConsoleReporter
{
public:
	void ReportRuns(const std::vector<Run> &runs) override
	{
		for (const Run &run : runs)
			if (run.run_type == Run::RT_Iteration && !run.error_occurred &&
			    run.iterations > 0)
				mSeconds[run.benchmark_name()] =
				    run.real_accumulated_time / double(run.iterations);
		ConsoleReporter::ReportRuns(runs);
	}
	const std::map<std::string, double> &seconds() const { return mSeconds; }

private:
	std::map<std::string, double> mSeconds;
};

} // namespace

int ZTbenchMain(int argc, char **argv, std::initializer_list<tZTbenchRatio> goals)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	cKeepingReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();
	for (const tZTbenchRatio &goal : goals) {
		auto measured = reporter.seconds().find(goal.measured);
		if (!goal.baseline) {
			if (measured == reporter.seconds().end())
				continue;
			if (goal.limit <= 0)
				std::printf("time %s = %.3f us\n", goal.measured,
				            measured->second * 1e6);
			else
				std::printf("time %s = %.3f us (goal <= %.3f us): %s\n",
				            goal.measured, measured->second * 1e6, goal.limit * 1e6,
				            measured->second <= goal.limit ? "met" : "MISSED");
			continue;
		}
		auto baseline = reporter.seconds().find(goal.baseline);
		if (measured == reporter.seconds().end() || baseline == reporter.seconds().end() ||
		    baseline->second <= 0)
			continue;
		const double ratio = measured->second / baseline->second;
		if (goal.limit <= 0)
			std::printf("ratio %s / %s = %.2f\n", goal.measured, goal.baseline, ratio);
		else
			std::printf("ratio %s / %s = %.2f (goal <= %.2f): %s\n", goal.measured,
			            goal.baseline, ratio, goal.limit,
			            ratio <= goal.limit ? "met" : "MISSED");
	}
	return 0;
}
