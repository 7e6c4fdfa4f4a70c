// What deciding whether a page may make a call costs, against the least that
// any origin check must do, measured in the same run.

#include <boost/url/parse.hpp>

#include <string>

#include "core/access_check.hpp"
#include "grant_fixture.hpp"
#include "ratio_reporter.hpp"

namespace {

using namespace brindlewick::shell;

using testing::service_grant;

constexpr std::string_view service_page_address = "https://service.test/reports/2024/?page=2";
const caller service_page = caller::remote(std::string(service_page_address));
const caller other_host = caller::remote("https://other.test/");

// The baseline: finding the key's rules and parsing the caller's address
// once, and nothing else.
void bare_lookup_and_address_parse(benchmark::State& state) {
    const auto& grant = service_grant();
    for (auto _ : state) {
        benchmark::DoNotOptimize(grant.allowed.find(std::string_view("download_dir")));
        benchmark::DoNotOptimize(boost::urls::parse_uri(service_page_address));
    }
}

void find_admitting_rules_program_command(benchmark::State& state) {
    const auto& grant = service_grant();
    for (auto _ : state)
        benchmark::DoNotOptimize(find_admitting_rules(grant, "download_dir", "main", "main", service_page));
}

void find_admitting_rules_platform_command(benchmark::State& state) {
    const auto& grant = service_grant();
    for (auto _ : state)
        benchmark::DoNotOptimize(find_admitting_rules(grant, "plugin:window|title", "main", "main", service_page));
}

// A refusal walks every rule of the key without a match.
void find_admitting_rules_refused_host(benchmark::State& state) {
    const auto& grant = service_grant();
    for (auto _ : state)
        benchmark::DoNotOptimize(find_admitting_rules(grant, "download_dir", "main", "main", other_host));
}

// The whole decision for one call: classifying the page, then the check.
void classify_and_check_access(benchmark::State& state) {
    const auto& grant = service_grant();
    for (auto _ : state) {
        const auto from = classify_caller(service_page_address);
        benchmark::DoNotOptimize(check_access(grant, "download_dir", "main", "main", from));
    }
}

}  // namespace

BRINDLEWICK_BASELINE(bare_lookup_and_address_parse);
BRINDLEWICK_COMPARED_WITH(find_admitting_rules_program_command, bare_lookup_and_address_parse);
BRINDLEWICK_COMPARED_WITH(find_admitting_rules_platform_command, bare_lookup_and_address_parse);
BRINDLEWICK_COMPARED_WITH(find_admitting_rules_refused_host, bare_lookup_and_address_parse);
BRINDLEWICK_COMPARED_WITH(classify_and_check_access, bare_lookup_and_address_parse);
