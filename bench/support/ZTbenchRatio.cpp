// The ratio-printing benchmark main: runs the cases in rounds and keeps every run's time and
// its place in the run order.
#include "ZTbenchRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

using tRun = benchmark::BenchmarkReporter::Run;

// The name of a run without the repetition count, so goals name a case the same way with or
// without repetitions.
std::string caseName(const tRun &run)
{
	std::string name = run.benchmark_name();
	const std::string::size_type at = name.find("/repeats:");
	if (at != std::string::npos) {
		const std::string::size_type end = name.find('/', at + 1);
		name.erase(at, end == std::string::npos ? std::string::npos : end - at);
	}
	return name;
}

double median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	const size_t n = v.size();
	return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One run of a case: its time per iteration and its place in the order the runs were made.
struct tKept {
	size_t order;
	double seconds;
	tRun run;
};

class cKeepingReporter : public benchmark::ConsoleReporter
{
public:
	// Rounds: each case runs once per round and the console shows, at the end, the run of each
	// case whose time is the median. Otherwise the console shows what it always does, the
	// aggregates of a repeated case.
	explicit cKeepingReporter(bool rounds) : mRounds(rounds) {}

	bool ReportContext(const Context &context) override
	{
		if (mContextShown)
			return true;
		mContextShown = true;
		return ConsoleReporter::ReportContext(context);
	}

	void ReportRuns(const std::vector<Run> &runs) override
	{
		std::vector<Run> shown;
		for (const Run &run : runs) {
			const bool timed = run.run_type == Run::RT_Iteration && !run.error_occurred &&
			                   run.iterations > 0;
			if (timed) {
				const std::string name = caseName(run);
				auto &kept = mKept[name];
				if (kept.empty())
					mNames.push_back(name);
				kept.push_back({mOrder++, run.real_accumulated_time / double(run.iterations),
				                run});
			}
			if (run.error_occurred ||
			    (!mRounds && (run.run_type == Run::RT_Aggregate || run.repetitions <= 1)))
				shown.push_back(run);
		}
		if (!shown.empty())
			ConsoleReporter::ReportRuns(shown);
	}

	// The median run of each case, in the order the cases first ran.
	void ShowMedianRuns()
	{
		for (const std::string &name : mNames) {
			std::vector<tKept> kept = mKept[name];
			std::sort(kept.begin(), kept.end(),
			          [](const tKept &a, const tKept &b) { return a.seconds < b.seconds; });
			ConsoleReporter::ReportRuns({kept[(kept.size() - 1) / 2].run});
		}
	}

	const std::vector<tKept> *runs(const char *name) const
	{
		auto it = mKept.find(name);
		return it == mKept.end() ? nullptr : &it->second;
	}

private:
	bool mRounds;
	bool mContextShown = false;
	size_t mOrder = 0;
	std::vector<std::string> mNames;
	std::map<std::string, std::vector<tKept>> mKept;
};

// Each run of `measured` over the run of `baseline` made nearest to it (the mean of the two
// when one comes as near before as the other after), the median of those ratios: a slow or
// fast spell of the machine then falls on both sides of a ratio.
double pairedRatio(const std::vector<tKept> &measured, const std::vector<tKept> &baseline)
{
	std::vector<double> ratios;
	for (const tKept &m : measured) {
		size_t best = SIZE_MAX;
		double sum = 0;
		int count = 0;
		for (const tKept &b : baseline) {
			const size_t d = m.order > b.order ? m.order - b.order : b.order - m.order;
			if (d < best) {
				best = d;
				sum = 0;
				count = 0;
			}
			if (d == best) {
				sum += b.seconds;
				count++;
			}
		}
		if (count && sum > 0)
			ratios.push_back(m.seconds / (sum / count));
	}
	return ratios.empty() ? 0 : median(ratios);
}

double medianTime(const std::vector<tKept> &runs)
{
	std::vector<double> seconds;
	for (const tKept &r : runs)
		seconds.push_back(r.seconds);
	return median(seconds);
}

bool names(int argc, char **argv, const char *option)
{
	for (int i = 1; i < argc; i++)
		if (std::strncmp(argv[i], option, std::strlen(option)) == 0)
			return true;
	return false;
}

} // namespace

int ZTbenchMain(int argc, char **argv, std::initializer_list<tZTbenchRatio> goals,
                unsigned repetitions, const char *minTime)
{
	std::vector<char *> args(argv, argv + argc);
	std::string shortRuns;
	if (minTime && !names(argc, argv, "--benchmark_min_time")) {
		shortRuns = std::string("--benchmark_min_time=") + minTime;
		args.push_back(shortRuns.data());
	}
	// Unless the command line says how to repeat, every case runs once per round, the cases of
	// a round in a shuffled order, so that a case's runs and its baseline's lie close together
	// in time.
	const bool rounds = !names(argc, argv, "--benchmark_repetitions") &&
	                    !names(argc, argv, "--benchmark_enable_random_interleaving") &&
	                    !names(argc, argv, "--benchmark_list_tests");
	if (rounds) {
		static char once[] = "--benchmark_repetitions=1";
		static char shuffled[] = "--benchmark_enable_random_interleaving=true";
		args.push_back(once);
		args.push_back(shuffled);
	}
	int count = int(args.size());
	args.push_back(nullptr);
	benchmark::Initialize(&count, args.data());
	if (benchmark::ReportUnrecognizedArguments(count, args.data()))
		return 1;
	cKeepingReporter reporter(rounds);
	for (unsigned r = 0; r < (rounds ? std::max(repetitions, 1u) : 1u); r++)
		benchmark::RunSpecifiedBenchmarks(&reporter);
	if (rounds)
		reporter.ShowMedianRuns();
	benchmark::Shutdown();
	const char *kind = rounds ? "median of nearest pairs" : "medians";
	for (const tZTbenchRatio &goal : goals) {
		const std::vector<tKept> *measured = reporter.runs(goal.measured);
		if (!measured)
			continue;
		if (!goal.baseline) {
			const double seconds = medianTime(*measured);
			if (goal.limit <= 0)
				std::printf("time %s = %.3f us (median)\n", goal.measured, seconds * 1e6);
			else
				std::printf("time %s = %.3f us (median; goal <= %.3f us): %s\n",
				            goal.measured, seconds * 1e6, goal.limit * 1e6,
				            ZTbenchVerdict(seconds, goal).c_str());
			continue;
		}
		const std::vector<tKept> *baseline = reporter.runs(goal.baseline);
		if (!baseline)
			continue;
		double ratio = 0;
		if (rounds)
			ratio = pairedRatio(*measured, *baseline);
		else if (const double base = medianTime(*baseline); base > 0)
			ratio = medianTime(*measured) / base;
		if (ratio <= 0)
			continue;
		if (goal.limit <= 0)
			std::printf("ratio %s / %s = %.2f (%s)\n", goal.measured, goal.baseline, ratio,
			            kind);
		else
			std::printf("ratio %s / %s = %.2f (%s; goal <= %.2f): %s\n", goal.measured,
			            goal.baseline, ratio, kind, goal.limit,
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
