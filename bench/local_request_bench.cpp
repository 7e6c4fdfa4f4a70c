// What answering a request for the stub page costs, against the bare Brotli
// decompression of the same entry measured in the same run.
//
//   brindlewick_bench [google benchmark options]
// prints the usual table and then the ratio of each benchmark to the baseline.

#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "core/local_request.hpp"

namespace brindlewick::embedded {
shell::local_content local_content();
}  // namespace brindlewick::embedded

namespace {

using namespace brindlewick;

constexpr const char* baseline_name = "bare_brotli_decompress";

const shell::local_site& stub_site() {
    static const shell::local_site site{
        embedded::local_content(),
        "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
        "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'",
    };
    return site;
}

// The baseline: one-shot decompression of the stored page into a buffer of
// the known size, with nothing else around it.
void bare_brotli_decompress(benchmark::State& state) {
    auto stored = stub_site().content.table.at(0).compressed;
    std::string page(4096, '\0');
    for (auto _ : state) {
        std::size_t size = page.size();
        auto result = BrotliDecoderDecompress(stored.size(), stored.data(), &size,
                                              reinterpret_cast<std::uint8_t*>(page.data()));
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(page.data());
    }
}

void os_random_nonce(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(shell::os_random_u64());
}

// The whole answer: decompression, a nonce, the policy header, the media type.
void serve_stub_page(benchmark::State& state) {
    const auto& site = stub_site();
    for (auto _ : state)
        benchmark::DoNotOptimize(shell::serve_local_request(site, "brindle://localhost/", "https://service.test/"));
}

// A path that misses three candidates before the index page is found.
void serve_stub_page_by_fallback(benchmark::State& state) {
    const auto& site = stub_site();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            shell::serve_local_request(site, "brindle://localhost/reports/2024/march/", "https://service.test/"));
}

BENCHMARK(bare_brotli_decompress);
BENCHMARK(os_random_nonce);
BENCHMARK(serve_stub_page);
BENCHMARK(serve_stub_page_by_fallback);

// Keeps each benchmark's CPU time per iteration for the ratios: the median
// when repetitions were asked for (--benchmark_repetitions), else the one run.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.error_occurred) continue;
            const auto& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                m_nanoseconds[name] = run.GetAdjustedCPUTime();
                m_from_median.insert(name);
            } else if (run.run_type == Run::RT_Iteration && !m_from_median.contains(name)) {
                m_nanoseconds[name] = run.GetAdjustedCPUTime();
            }
        }
    }
    void print_ratios() const {
        auto baseline = m_nanoseconds.find(baseline_name);
        if (baseline == m_nanoseconds.end() || baseline->second <= 0) return;
        std::printf("\nratio to %s (%.1f ns):\n", baseline_name, baseline->second);
        for (const auto& [name, nanoseconds] : m_nanoseconds)
            std::printf("  %-32s %10.1f ns  x%.2f\n", name.c_str(), nanoseconds, nanoseconds / baseline->second);
    }

private:
    std::map<std::string, double> m_nanoseconds;
    std::set<std::string> m_from_median;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
