#pragma once

#include <string>
#include <vector>

namespace quellary::bench {

// A comparison printed after the benchmarks: the real time per iteration of one benchmark
// divided by that of another (and by divisor), beside the most it may be.
struct Ratio {
    std::string title;
    std::string numerator; // function and arguments, e.g. "BM_Load/1000"
    std::string denominator;
    double goal;          // the ratio passes when at most this; 0 for a figure shown for comparison
    double divisor = 1.0; // what the plain quotient is divided by, e.g. a ratio of sizes
};

// A limit on one benchmark's real time per iteration.
struct TimeLimit {
    std::string title;
    std::string benchmark;
    double seconds;
};

// Runs the benchmarks that the command line selects (Google Benchmark's flags), prints each as
// usual, then prints one line per ratio and limit, starting "ratio:" or "limit:", with "ok" or
// "MISSED". Returns 0 unless the command line was wrong; a missed goal is reported, not fatal,
// since the figures depend on the machine.
int runBenchmarks(int argc, char** argv, const std::vector<Ratio>& ratios,
                  const std::vector<TimeLimit>& limits = {});

} // namespace quellary::bench
