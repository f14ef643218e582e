// The ratio-printing benchmark main: a console reporter that also keeps every run's time.
#include "ZTbenchRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

// The repetitions of all cases are run in a shuffled order unless the command line says
// otherwise: a goal's case and its baseline then meet the machine's slow and fast spells alike.
constexpr const char *kDefaultInterleaving = "--benchmark_enable_random_interleaving=true";

// The name of a run without the repetition count, so goals name a case the same way with or
// without repetitions.
std::string caseName(const benchmark::BenchmarkReporter::Run &run)
{
	std::string name = run.benchmark_name();
	const std::string::size_type at = name.find("/repeats:");
	if (at != std::string::npos) {
		const std::string::size_type end = name.find('/', at + 1);
		name.erase(at, end == std::string::npos ? std::string::npos : end - at);
	}
	return name;
}

class cKeepingReporter : public benchmark::ConsoleReporter
{
public:
	// Every repetition is kept; the console shows the aggregates of a repeated case only.
	void ReportRuns(const std::vector<Run> &runs) override
	{
		std::vector<Run> shown;
		for (const Run &run : runs) {
			if (run.run_type == Run::RT_Iteration && !run.error_occurred &&
			    run.iterations > 0)
				mSeconds[caseName(run)].push_back(run.real_accumulated_time /
				                                  double(run.iterations));
			if (run.run_type == Run::RT_Aggregate || run.repetitions <= 1 ||
			    run.error_occurred)
				shown.push_back(run);
		}
		if (!shown.empty())
			ConsoleReporter::ReportRuns(shown);
	}

	// The median time per iteration of every case that ran.
	std::map<std::string, double> medians() const
	{
		std::map<std::string, double> out;
		for (auto [name, times] : mSeconds) {
			std::sort(times.begin(), times.end());
			const size_t n = times.size();
			out[name] = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
		}
		return out;
	}

private:
	std::map<std::string, std::vector<double>> mSeconds;
};

bool names(int argc, char **argv, const char *option)
{
	for (int i = 1; i < argc; i++)
		if (std::strncmp(argv[i], option, std::strlen(option)) == 0)
			return true;
	return false;
}

} // namespace

int ZTbenchMain(int argc, char **argv, std::initializer_list<tZTbenchRatio> goals,
                unsigned repetitions)
{
	std::vector<char *> args(argv, argv + argc);
	// Repetitions when the command line names none: a goal is judged on the median, so that
	// one disturbed run neither meets nor misses it.
	std::string repeat = "--benchmark_repetitions=" + std::to_string(repetitions);
	if (!names(argc, argv, "--benchmark_repetitions"))
		args.push_back(repeat.data());
	if (!names(argc, argv, "--benchmark_enable_random_interleaving"))
		args.push_back(const_cast<char *>(kDefaultInterleaving));
	int count = int(args.size());
	args.push_back(nullptr);
	benchmark::Initialize(&count, args.data());
	if (benchmark::ReportUnrecognizedArguments(count, args.data()))
		return 1;
	cKeepingReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();
	const std::map<std::string, double> seconds = reporter.medians();
	for (const tZTbenchRatio &goal : goals) {
		auto measured = seconds.find(goal.measured);
		if (!goal.baseline) {
			if (measured == seconds.end())
				continue;
			if (goal.limit <= 0)
				std::printf("time %s = %.3f us (median)\n", goal.measured,
				            measured->second * 1e6);
			else
				std::printf("time %s = %.3f us (median; goal <= %.3f us): %s\n",
				            goal.measured, measured->second * 1e6, goal.limit * 1e6,
				            ZTbenchVerdict(measured->second, goal).c_str());
			continue;
		}
		auto baseline = seconds.find(goal.baseline);
		if (measured == seconds.end() || baseline == seconds.end() || baseline->second <= 0)
			continue;
		const double ratio = measured->second / baseline->second;
		if (goal.limit <= 0)
			std::printf("ratio %s / %s = %.2f (medians)\n", goal.measured, goal.baseline,
			            ratio);
		else
			std::printf("ratio %s / %s = %.2f (medians; goal <= %.2f): %s\n",
			            goal.measured, goal.baseline, ratio, goal.limit,
			            ZTbenchVerdict(ratio, goal).c_str());
	}
	return 0;
}

// "met, margin 23 %", "met, margin 4 % (under 10 %)" or "MISSED".
std::string ZTbenchVerdict(double figure, const tZTbenchRatio &goal)
{
	if (figure > goal.limit)
		return "MISSED";
	const double way = goal.limit - goal.floor;
	const double margin = way > 0 ? (goal.limit - figure) / way : 0;
	char text[64];
	std::snprintf(text, sizeof text, "met, margin %.0f %%%s", margin * 100,
	              margin < 0.1 ? " (under 10 %)" : "");
	return text;
}
