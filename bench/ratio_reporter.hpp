#pragma once
// Prints, after Google Benchmark's usual table, each benchmark's time as a
// ratio to the baseline of its group, measured in the same run.

#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace brindlewick::bench {

// Declares that `benchmark_name` is compared with `baseline_name`. Called
// from each benchmark file before the run (see BRINDLEWICK_COMPARED_WITH).
bool compare_with(const char* benchmark_name, const char* baseline_name);

// The minimum and the maximum over the repetitions, added to the statistics
// that --benchmark_repetitions reports.
double smallest(const std::vector<double>& values);
double largest(const std::vector<double>& values);

// A benchmark's CPU time per iteration: the median over the repetitions
// (with their minimum and maximum), or the one run.
struct timing {
    double median = 0;
    double min = 0;
    double max = 0;
};

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    void print_ratios() const;

private:
    std::map<std::string, timing> m_timings;
    std::set<std::string> m_from_repetitions;
};

}  // namespace brindlewick::bench

// Registers a baseline, and a benchmark together with its baseline.
#define BRINDLEWICK_BASELINE(function)                                 \
    BENCHMARK(function)                                                \
        ->ComputeStatistics("min", &::brindlewick::bench::smallest)    \
        ->ComputeStatistics("max", &::brindlewick::bench::largest)
#define BRINDLEWICK_COMPARED_WITH(function, baseline)                                             \
    BRINDLEWICK_BASELINE(function);                                                               \
    [[maybe_unused]] static const bool function##_compared = ::brindlewick::bench::compare_with( \
        #function, #baseline)
