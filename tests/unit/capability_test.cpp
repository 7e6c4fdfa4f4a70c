// The capability document, resolved into the grant, and its origin patterns.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/origin_pattern.hpp"
#include "grant_fixture.hpp"

namespace brindlewick::shell {
namespace {

using ::testing::HasSubstr;
using testing::capability_text;
using testing::service_grant;

// The window shell's default set, written out family by family.
const std::vector<std::pair<std::string, std::vector<std::string>>> default_set_table = {
    {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
             "platform_version", "version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
              "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
              "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
              "set_text", "text"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
              "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
              "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
                "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
                "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
                "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point",
                "outer_position", "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme",
                "title"}},
};

// The origin pattern every remote rule of the service grant is expected to carry: scheme https,
// host service.test, an empty port standing for the default, and wildcards in every other part, in
// the field order the parse rows below use.
const origin_pattern service_pattern{"https", "*", "*", "service.test", "", "*", "*", "*"};

// Remote rules carry the service pattern and local rules none. Every rule of the service grant is
// limited to the main window with no webview pattern, and with_scope says whether the rule carries
// a URL scope.
void expect_rule(const command_rule& rule, command_rule::context context, bool with_scope) {
    EXPECT_EQ(rule.caller_context, context) << rule.key;
    if (context == command_rule::context::remote)
        EXPECT_EQ(rule.origin, service_pattern) << rule.key;
    else
        EXPECT_FALSE(rule.origin.has_value()) << rule.key;
    EXPECT_EQ(rule.window_patterns, std::vector<std::string>{"main"}) << rule.key;
    EXPECT_TRUE(rule.webview_patterns.empty()) << rule.key;
    EXPECT_EQ(rule.scope != nullptr, with_scope) << rule.key;
}

// The default set has 92 keys across nine families. Each is granted twice, a local rule first and
// a remote rule second, while the three program commands and open_url are remote only. allowed
// iterates in key order, so its keys compare against the sorted list. The open_url scope allows
// mailto, tel, http and https URLs and denies nothing.
TEST(ResolvedGrant, MatchesTheDesignedTables) {
    const auto& grant = service_grant();
    std::set<std::string> platform_keys;
    for (const auto& [family, commands] : default_set_table)
        for (const auto& command : commands) platform_keys.insert("plugin:" + family + "|" + command);
    // The set would silently merge a duplicated entry, so this count catches a doubled or dropped
    // command in the table (8+4+5+22+8+1+12+4+28).
    ASSERT_EQ(platform_keys.size(), 92u);

    std::vector<std::string> expected_keys(platform_keys.begin(), platform_keys.end());
    for (const char* key : {"download_dir", "open_download", "reveal_download", "plugin:opener|open_url"})
        expected_keys.emplace_back(key);
    std::ranges::sort(expected_keys);
    std::vector<std::string> keys;
    for (const auto& [key, rules] : grant.allowed) keys.push_back(key);
    EXPECT_EQ(keys, expected_keys);  // the map's order is the keys' order

    for (const auto& key : platform_keys) {
        const auto& rules = grant.allowed.at(key);
        ASSERT_EQ(rules.size(), 2u) << key;
        expect_rule(rules[0], command_rule::context::local, false);
        expect_rule(rules[1], command_rule::context::remote, false);
    }
    for (const char* key : {"download_dir", "open_download", "reveal_download"}) {
        const auto& rules = grant.allowed.at(key);
        ASSERT_EQ(rules.size(), 1u) << key;
        expect_rule(rules[0], command_rule::context::remote, false);
    }
    const auto& open_url = grant.allowed.at("plugin:opener|open_url");
    ASSERT_EQ(open_url.size(), 1u);
    expect_rule(open_url[0], command_rule::context::remote, true);
    const url_scope expected_scope{{{"mailto:*", {}}, {"tel:*", {}}, {"http://*", {}}, {"https://*", {}}}, {}};
    EXPECT_EQ(*open_url[0].scope, expected_scope);

    EXPECT_TRUE(grant.denied.empty());
    EXPECT_FALSE(grant.app_rules_present);
    // core_default_set must hold exactly these keys, in any order.
    EXPECT_EQ(std::set<std::string>(core_default_set().begin(), core_default_set().end()), platform_keys);
}

TEST(ResolvedGrant, AServiceOriginWithAPortNamesThatPortOnly) {
    // A non-default port in the service origin is kept in the pattern, so only that port matches.
    const auto grant = resolve_access_grant(capability_text("https://127.0.0.1:47443"));
    const auto& pattern = *grant.allowed.at("download_dir").front().origin;
    EXPECT_EQ(pattern.hostname, "127.0.0.1");
    EXPECT_EQ(pattern.port, "47443");
}

struct pattern_row {
    const char* text;
    origin_pattern expected;
};

class OriginPatternParse : public ::testing::TestWithParam<pattern_row> {};

// Parsing lowercases scheme and host and drops port 443. An empty path, query or fragment and any
// omitted part become *, while a non-default port, path, query, fragment and a bracketed IPv6 host
// are kept as written.
TEST_P(OriginPatternParse, FillsTheDefaults) {
    auto parsed = parse_origin_pattern(GetParam().text);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed.value(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, OriginPatternParse,
    ::testing::Values(pattern_row{"https://service.test", {"https", "*", "*", "service.test", "", "*", "*", "*"}},
                      pattern_row{"https://service.test/", {"https", "*", "*", "service.test", "", "*", "*", "*"}},
                      pattern_row{"https://service.test/?#", {"https", "*", "*", "service.test", "", "*", "*", "*"}},
                      pattern_row{"HTTPS://Service.TEST:443", {"https", "*", "*", "service.test", "", "*", "*", "*"}},
                      pattern_row{"https://service.test:8443/app/*?x=1#top",
                                  {"https", "*", "*", "service.test", "8443", "/app/*", "x=1", "top"}},
                      pattern_row{"*://*.service.test:*", {"*", "*", "*", "*.service.test", "*", "*", "*", "*"}},
                      pattern_row{"http://[::1]:8080", {"http", "*", "*", "[::1]", "8080", "*", "*", "*"}}));

class UnsupportedOriginPattern : public ::testing::TestWithParam<const char*> {};

// Each of these means something in the full URL-pattern syntax that a
// literal reading would get wrong; start-up must stop instead.
TEST_P(UnsupportedOriginPattern, StopsStartUpWithTheReason) {
    // The text must fail both in the parser and inside a whole capability document, whose error
    // names the reason and the pattern.
    EXPECT_FALSE(parse_origin_pattern(GetParam()));
    auto text = capability_text(GetParam());
    try {
        (void)resolve_access_grant(text);
        FAIL() << "resolved " << GetParam();
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("unsupported origin pattern"));
        EXPECT_THAT(error.what(), HasSubstr(GetParam()));
    }
}

// Refused forms: no scheme, a path parameter, a regex group, alternation, a repeat modifier,
// credentials, a non-numeric port, an empty host, a host with a space, a wildcard inside an IPv6
// address and a non-ASCII host.
INSTANTIATE_TEST_SUITE_P(Patterns, UnsupportedOriginPattern,
                         ::testing::Values("service.test", "//service.test", "https://service.test/:page",
                                           "https://service.test/(.*)", "https://{www.,}service.test",
                                           "https://service.test/a+",
                                           "https://user:pw@service.test", "https://service.test:https",
                                           "https://", "https://service test", "https://[::1*]",
                                           "https://сервис.test"));

// Each malformed document throws runtime_error whose message contains the listed fragment.
// Covered: an unknown command set, a plugin key without a command part, a name with a space, an
// unknown caller word, an empty callers list, a grant without callers, an unknown top-level
// setting, and a scope on a denied entry.
TEST(CapabilityDocument, DefectsStopStartUpWithAMessage) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{", "does not parse"},
        {R"({"grants": [{"commands": {"set": "core:everything"}, "callers": ["local"]}]})", "unknown command set"},
        {R"({"grants": [{"commands": ["plugin:app"], "callers": ["local"]}]})", "plugin:FAMILY|COMMAND"},
        {R"({"grants": [{"commands": ["Download Dir"], "callers": ["local"]}]})", "is not a command name"},
        {R"({"grants": [{"commands": ["download_dir"], "callers": ["everyone"]}]})", "expected \"local\""},
        {R"({"grants": [{"commands": ["download_dir"], "callers": []}]})", "non-empty list of callers"},
        {R"({"grants": [{"commands": ["download_dir"]}]})", "expected \"commands\" and \"callers\""},
        {R"({"grants": [], "webview": []})", "unknown setting"},
        {R"({"denied": [{"commands": ["x"], "callers": ["local"], "scope": {}}]})", "carries no scope"},
    };
    for (const auto& [document, message] : cases) {
        try {
            (void)resolve_access_grant(document);
            ADD_FAILURE() << "resolved " << document;
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), HasSubstr(message)) << document;
        }
    }
}

// A key that is both granted and denied stays in both maps; the refusal is applied when access is
// checked, as the access tests show.
TEST(CapabilityDocument, ADeniedKeyIsResolvedIntoTheDeniedMap) {
    const auto grant = resolve_access_grant(
        R"({"windows": ["main"], "grants": [{"commands": ["download_dir"], "callers": ["local"]}],
            "denied": [{"commands": ["download_dir"], "callers": ["local"]}]})");
    EXPECT_EQ(grant.allowed.size(), 1u);
    EXPECT_EQ(grant.denied.size(), 1u);
}

}  // namespace
}  // namespace brindlewick::shell
