// What answering a request for the stub page costs, against the bare Brotli
// decompression of the same entry measured in the same run.

#include <brotli/decode.h>

#include <string>

#include "core/local_request.hpp"
#include "ratio_reporter.hpp"

namespace brindlewick::embedded {
shell::local_content local_content();
}  // namespace brindlewick::embedded

namespace {

using namespace brindlewick;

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

BRINDLEWICK_BASELINE(bare_brotli_decompress);
BRINDLEWICK_COMPARED_WITH(os_random_nonce, bare_brotli_decompress);
BRINDLEWICK_COMPARED_WITH(serve_stub_page, bare_brotli_decompress);
BRINDLEWICK_COMPARED_WITH(serve_stub_page_by_fallback, bare_brotli_decompress);

}  // namespace
