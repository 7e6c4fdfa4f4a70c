/*
 * Keeps a CPU time per iteration for each benchmark and, after the run, prints it as a ratio to
 * its group's baseline. The registration macros call compare_with during static initialisation, so
 * the name-to-baseline table is filled before main starts. ReportRuns collects timings as the
 * library reports them. print_ratios, called once the run is over, groups the timings by baseline
 * and divides each member's median by the baseline's median.
 */
#include "ratio_reporter.hpp"

#include <algorithm>
#include <cstdio>

namespace brindlewick::bench {
namespace {

// Benchmark name → the baseline of its group; a baseline maps to itself.
std::map<std::string, std::string>& baselines() {
    // A function-local static is built on its first call, so registrations from other files'
    // static initialisers find it ready whatever order the files initialise in.
    static std::map<std::string, std::string> table;
    return table;
}

}  // namespace

// An empty sample gives 0 instead of dereferencing the end iterator.
double smallest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double largest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

bool compare_with(const char* benchmark_name, const char* baseline_name) {
    baselines()[benchmark_name] = baseline_name;
    // Mapping the baseline to itself puts it in its own group; registering the same pair again
    // just overwrites the entries.
    baselines()[baseline_name] = baseline_name;
    return true;
}

void ratio_reporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
        if (run.error_occurred) continue;
        const auto& name = run.run_name.function_name;
        const double nanoseconds = run.GetAdjustedCPUTime();
        auto& timing = m_timings[name];
        // Aggregate rows replace the per-run value; once a name has had aggregates, later single
        // runs no longer overwrite its median, min and max.
        if (run.run_type == Run::RT_Aggregate) {
            m_from_repetitions.insert(name);
            if (run.aggregate_name == "median") timing.median = nanoseconds;
            if (run.aggregate_name == "min") timing.min = nanoseconds;
            if (run.aggregate_name == "max") timing.max = nanoseconds;
        } else if (!m_from_repetitions.contains(name)) {
            timing = {nanoseconds, nanoseconds, nanoseconds};
        }
    }
}

void ratio_reporter::print_ratios() const {
    std::map<std::string, std::map<std::string, timing>> groups;
    for (const auto& [name, timing] : m_timings) {
        auto baseline = baselines().find(name);
        if (baseline != baselines().end()) groups[baseline->second][name] = timing;
    }
    for (const auto& [baseline, members] : groups) {
        auto base = members.find(baseline);
        // Skips a group whose baseline was not run, was filtered out or measured zero, so nothing
        // is divided by zero.
        if (base == members.end() || base->second.median <= 0) continue;
        const auto& floor = base->second;
        std::printf("\nratio to %s: %.1f ns (%.1f-%.1f)\n", baseline.c_str(), floor.median, floor.min, floor.max);
        for (const auto& [name, timing] : members)
            if (name != baseline)
                std::printf("  %-40s %10.1f ns (%.1f-%.1f)  x%.2f\n", name.c_str(), timing.median, timing.min,
                            timing.max, timing.median / floor.median);
    }
}

}  // namespace brindlewick::bench
