#include "bench/ratio_report.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace quellary::bench {
namespace {

// The console report, plus the real seconds per iteration of every benchmark run, by function
// name and arguments. With repetitions the median is taken.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    // Plain text: the report is read in logs as often as in a terminal.
    CollectingReporter()
        : ConsoleReporter(OO_Tabular)
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations <= 0)
                continue;
            // The function and its arguments: "BM_Load/1000", without "repeats:3/real_time".
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            const double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median")
                    m_medians[name] = seconds;
            } else {
                m_seconds[name] = seconds;
            }
        }
    }

    // Seconds per iteration, or a negative number when the benchmark did not run.
    double secondsOf(const std::string& name) const
    {
        if (const auto median = m_medians.find(name); median != m_medians.end())
            return median->second;
        const auto found = m_seconds.find(name);
        return found == m_seconds.end() ? -1.0 : found->second;
    }

private:
    std::map<std::string, double> m_seconds;
    std::map<std::string, double> m_medians;
};

} // namespace

int runBenchmarks(int argc, char** argv, const std::vector<Ratio>& ratios,
                  const std::vector<TimeLimit>& limits)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n");
    for (const Ratio& ratio : ratios) {
        const double top = reporter.secondsOf(ratio.numerator);
        const double bottom = reporter.secondsOf(ratio.denominator);
        if (top < 0 || bottom <= 0) {
            std::printf("ratio: %s: not measured\n", ratio.title.c_str());
            continue;
        }
        const double value = top / bottom / ratio.divisor;
        if (ratio.goal <= 0) {
            std::printf("ratio: %s: %.2f (for comparison)\n", ratio.title.c_str(), value);
            continue;
        }
        std::printf("ratio: %s: %.2f (goal <= %.2f) %s\n", ratio.title.c_str(), value, ratio.goal,
                    value <= ratio.goal ? "ok" : "MISSED");
    }
    for (const TimeLimit& limit : limits) {
        const double seconds = reporter.secondsOf(limit.benchmark);
        if (seconds < 0) {
            std::printf("limit: %s: not measured\n", limit.title.c_str());
            continue;
        }
        std::printf("limit: %s: %.2f ms (goal < %.0f ms) %s\n", limit.title.c_str(), seconds * 1e3,
                    limit.seconds * 1e3, seconds < limit.seconds ? "ok" : "MISSED");
    }
    std::fflush(stdout);
    return 0;
}

} // namespace quellary::bench
