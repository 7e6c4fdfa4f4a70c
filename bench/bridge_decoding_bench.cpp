// What decoding one page call costs on each transport, against the bare
// parse of the JSON that carries it, measured in the same run.

#include <nlohmann/json.hpp>

#include <string>

#include "core/bridge_protocol.hpp"
#include "ratio_reporter.hpp"

namespace {

using namespace brindlewick::shell;

const std::string argument_body = R"({"path":"/home/user/Downloads/quarterly report (2).pdf"})";
const std::string run_key = "4f9c2a7be01d4c53a8e6f1b2c3d4e5f6";

// A call as the web view hands it over, with the headers a browser adds.
const scheme_request& scheme_call() {
    static const scheme_request request = [] {
        scheme_request call{"POST", "ipc://localhost/open_download", {}, {}};
        call.headers = {{"Accept", "*/*"},
                        {"Content-Type", "application/json"},
                        {"Ipc-Callback", "3141592653"},
                        {"Ipc-Error", "2718281828"},
                        {"Ipc-Invoke-Key", run_key},
                        {"Origin", "https://service.test"},
                        {"Referer", "https://service.test/reports/2024/"},
                        {"User-Agent", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)"}};
        call.body.assign(argument_body.begin(), argument_body.end());
        return call;
    }();
    return request;
}

const std::string fallback_envelope = R"({"cmd":"open_download","callback":3141592653,"error":2718281828,)"
                                      R"("payload":)" + argument_body + R"(,"options":{},"invokeKey":")" + run_key +
                                      "\"}";

// The baseline: the JSON parse that any decoding of the call must do.
void bare_json_parse_of_arguments(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(argument_body));
}

// The baseline of the fallback channel, whose envelope carries the items
// that the scheme carries in headers: the parse of the whole envelope.
void bare_json_parse_of_envelope(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(fallback_envelope));
}

void decode_scheme_call(benchmark::State& state) {
    const auto& request = scheme_call();
    for (auto _ : state) benchmark::DoNotOptimize(decode_scheme_request(request));
}

void decode_fallback_call(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(decode_fallback_message(fallback_envelope, "https://service.test/"));
}

void decode_escaped_command_name(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(decode_command_name("plugin%3Aopener%7Copen_url"));
}

}  // namespace

BRINDLEWICK_BASELINE(bare_json_parse_of_arguments);
BRINDLEWICK_COMPARED_WITH(decode_scheme_call, bare_json_parse_of_arguments);
BRINDLEWICK_BASELINE(bare_json_parse_of_envelope);
BRINDLEWICK_COMPARED_WITH(decode_fallback_call, bare_json_parse_of_envelope);
BRINDLEWICK_COMPARED_WITH(decode_escaped_command_name, bare_json_parse_of_arguments);
