// Who may call what: the access check against the real grant.

#include <gtest/gtest.h>

#include "core/access_check.hpp"
#include "grant_fixture.hpp"

namespace brindlewick::shell {
namespace {

using testing::service_grant;

// Checks check_access and is_tested against the shared service grant over a table of callers,
// window labels and command keys. It then probes find_admitting_rules on small grants resolved
// inline, and how classify_caller sorts page addresses into local and remote. Each access_row
// holds a description, the key, one label, the caller and the expected decision. The label is
// passed as both window and webview. tested defaults to true and is set false only for rows where
// local content calls a program command, which is admitted untested.
struct access_row {
    const char* what;
    const char* key;
    const char* window;
    caller from;
    bool admitted;
    bool tested = true;
};

// A full page address of the service; the rows below show that matching ignores path, query and
// fragment and treats port 443 as the default, not that it compares text.
const caller service_home = caller::remote("https://service.test/");
// An address on the application's own scheme and host, which classify_caller reports as local (see
// the last test).
const caller local_page = caller::local_content("brindle://localhost/index.html");

class AccessCheck : public ::testing::TestWithParam<access_row> {};

TEST_P(AccessCheck, AdmitsOnlyWhatTheGrantAllows) {
    const auto& row = GetParam();
    const auto decision = check_access(service_grant(), row.key, row.window, row.window, row.from);
    EXPECT_EQ(decision.admitted, row.admitted) << row.what;
    EXPECT_EQ(is_tested(service_grant(), row.key, row.from), row.tested) << row.what;
    // Only an admitted and tested call must name at least one admitting rule; untested admissions
    // are not checked for rules.
    if (row.admitted && row.tested) {
        EXPECT_FALSE(decision.rules.empty()) << row.what;
    }
}

// Each admitted form is paired with near misses: exact host only, no subdomain or suffix match,
// https only, only the default port, a whole and case-sensitive window label, and plugin keys
// limited to the default set plus open_url from the service.
INSTANTIATE_TEST_SUITE_P(
    Callers, AccessCheck,
    ::testing::Values(
        access_row{"the service's home page", "download_dir", "main", service_home, true},
        access_row{"the service's bare origin, as an Origin header carries it", "open_download", "main",
                   caller::remote("https://service.test"), true},
        access_row{"any path, query and fragment of the service", "reveal_download", "main",
                   caller::remote("https://service.test/reports/2024/?page=2&sort=name#row-5"), true},
        access_row{"the default port written out", "download_dir", "main", caller::remote("https://service.test:443/"),
                   true},
        access_row{"another host", "download_dir", "main", caller::remote("https://other.test/"), false},
        access_row{"a subdomain of the service", "download_dir", "main", caller::remote("https://www.service.test/"),
                   false},
        access_row{"a host that merely ends like the service", "download_dir", "main",
                   caller::remote("https://evilservice.test/"), false},
        access_row{"the service without TLS", "download_dir", "main", caller::remote("http://service.test/"), false},
        access_row{"the service on an explicit port", "download_dir", "main",
                   caller::remote("https://service.test:8443/"), false},
        access_row{"an opaque origin", "download_dir", "main", caller::remote("null"), false},
        access_row{"a window other than main", "download_dir", "settings", service_home, false},
        access_row{"a window label in another letter case", "download_dir", "Main", service_home, false},
        access_row{"a window label that only begins with main", "download_dir", "main2", service_home, false},
        access_row{"a platform command of the default set from the service", "plugin:window|title", "main",
                   service_home, true},
        access_row{"local content calling a platform command", "plugin:app|version", "main", local_page, true},
        access_row{"local content calling a program command, untested", "download_dir", "main", local_page, true,
                   false},
        access_row{"local content calling an unknown program command, untested", "nope", "main", local_page, true,
                   false},
        access_row{"local content in another window, program command still untested", "download_dir", "settings",
                   local_page, true, false},
        access_row{"local content calling a platform command in another window", "plugin:app|version", "settings",
                   local_page, false},
        access_row{"a plugin key outside the set, from the service", "plugin:fs|read_file", "main", service_home,
                   false},
        access_row{"a plugin key outside the set, from local content", "plugin:opener|open_path", "main",
                   local_page, false},
        access_row{"the open-URL command from the service", "plugin:opener|open_url", "main", service_home, true},
        access_row{"the open-URL command from local content", "plugin:opener|open_url", "main", local_page, false},
        access_row{"the print command", "plugin:webview|print", "main", service_home, false},
        access_row{"a program command not in the grant, from the service", "nope", "main", service_home, false},
        access_row{"a program command in another letter case, from the service", "Download_dir", "main",
                   service_home, false}));

TEST(AccessCheck, TheOpenUrlRuleCarriesItsScope) {
    // open_url is admitted by exactly one rule, and that rule carries a URL scope with four
    // allowed entries, the ones the capability test spells out.
    const auto decision = check_access(service_grant(), "plugin:opener|open_url", "main", "main", service_home);
    ASSERT_EQ(decision.rules.size(), 1u);
    ASSERT_NE(decision.rules[0]->scope, nullptr);
    EXPECT_EQ(decision.rules[0]->scope->allow.size(), 4u);
}

// The denied entry lists only local callers, yet the service is refused as well: a denied key is
// refused for every caller, not just the callers named with it.
TEST(AccessCheck, ADeniedKeyIsRefusedForEveryCaller) {
    const auto grant = resolve_access_grant(
        R"({"windows": ["*"], "grants": [{"commands": ["plugin:app|name"], "callers": ["local", {"origin": "https://*"}]}],
            "denied": [{"commands": ["plugin:app|name"], "callers": ["local"]}]})");
    EXPECT_TRUE(find_admitting_rules(grant, "plugin:app|name", "main", "main", local_page).empty());
    EXPECT_TRUE(find_admitting_rules(grant, "plugin:app|name", "main", "main", service_home).empty());
}

// With an empty windows list, a matching webview pattern alone admits; the fourth argument is the
// webview label, so "inner-1" matches "inner-*" and "outer" does not.
TEST(AccessCheck, AWebViewPatternAloneAdmits) {
    const auto grant = resolve_access_grant(
        R"({"windows": [], "webviews": ["inner-*"], "grants": [{"commands": ["plugin:app|name"], "callers": ["local"]}]})");
    EXPECT_EQ(find_admitting_rules(grant, "plugin:app|name", "main", "inner-1", local_page).size(), 1u);
    EXPECT_TRUE(find_admitting_rules(grant, "plugin:app|name", "main", "outer", local_page).empty());
}

// The service grant has app_rules_present false, which is why local content gets program commands
// untested above; once it is set, download_dir is checked and has only a remote rule.
TEST(AccessCheck, WithTheProgramsOwnRulesLocalContentIsTestedToo) {
    auto grant = service_grant();
    grant.app_rules_present = true;
    EXPECT_FALSE(check_access(grant, "download_dir", "main", "main", local_page).admitted);
}

// Local means the brindle scheme on host localhost with any path, query or fragment. The same host
// on another scheme, another host, an opaque origin or an empty address is remote, and the address
// is kept verbatim.
TEST(CallerClassification, OnlyTheApplicationsOwnOriginIsLocal) {
    EXPECT_TRUE(classify_caller("brindle://localhost").is_local());
    EXPECT_TRUE(classify_caller("brindle://localhost/index.html?x#y").is_local());
    EXPECT_FALSE(classify_caller("brindle://elsewhere/index.html").is_local());
    EXPECT_FALSE(classify_caller("ipc://localhost/download_dir").is_local());
    EXPECT_FALSE(classify_caller("https://localhost/").is_local());
    EXPECT_FALSE(classify_caller("null").is_local());
    EXPECT_FALSE(classify_caller("").is_local());
    EXPECT_EQ(classify_caller("https://service.test/a").address, "https://service.test/a");
}

}  // namespace
}  // namespace brindlewick::shell
