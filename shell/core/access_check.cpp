/*
 * Decides whether a page may invoke a command key. check_access first asks is_tested whether the
 * grant applies at all; if it does not, the call is admitted with an empty rule list. Otherwise
 * find_admitting_rules refuses a denied or unknown key at once. For a known key it keeps each rule
 * whose caller context fits the caller and whose web-view or window label globs match.
 */
#include "core/access_check.hpp"

#include <fnmatch.h>

#include "core/app_origin.hpp"
#include "core/origin_pattern.hpp"
#include "core/url.hpp"

namespace brindlewick::shell {
namespace {

constexpr std::string_view plugin_prefix = "plugin:";

bool context_matches(const command_rule& rule, const caller& from) {
    // Local rules admit only local callers. Remote rules admit only remote callers, and a rule
    // without an origin pattern admits none.
    if (rule.caller_context == command_rule::context::local) return from.is_local();
    return !from.is_local() && rule.origin && origin_matches(*rule.origin, from.address);
}

bool any_label_matches(const std::vector<std::string>& patterns, std::string_view label) {
    for (const auto& pattern : patterns)
        if (label_matches(pattern, label)) return true;
    return false;
}

}  // namespace

bool label_matches(const std::string& pattern, std::string_view label) {
    // With flags 0, "*" also spans "/". The label is copied because fnmatch needs a NUL-terminated
    // string.
    return fnmatch(pattern.c_str(), std::string(label).c_str(), 0) == 0;
}

// Only the application's own origin counts as local content. The host also
// serves the bridge's "ipc" scheme, but that scheme answers calls and never
// holds a page of ours, so an address on it is treated as remote (and is
// admitted by no rule).
caller classify_caller(std::string_view page_address) {
    auto url = parse_absolute_url(page_address);
    // The scheme, host "localhost" and no port must all hold; for instance an address on the right
    // scheme with an explicit port counts as remote.
    if (url && url->scheme == app_scheme && url->host == "localhost" && !url->port)
        return caller::local_content(std::string(page_address));
    return caller::remote(std::string(page_address));
}

std::vector<const command_rule*> find_admitting_rules(const access_grant& grant, std::string_view key,
                                                      std::string_view window_label, std::string_view webview_label,
                                                      const caller& from) {
    // A denial wins over any allow rule for the same key.
    if (grant.denied.contains(key)) return {};
    const auto found = grant.allowed.find(key);
    if (found == grant.allowed.end()) return {};
    std::vector<const command_rule*> kept;
    for (const auto& rule : found->second) {
        if (!context_matches(rule, from)) continue;
        // Either label may admit the rule; web-view patterns are tried first.
        if (any_label_matches(rule.webview_patterns, webview_label) ||
            any_label_matches(rule.window_patterns, window_label))
            kept.push_back(&rule);
    }
    return kept;
}

bool is_tested(const access_grant& grant, std::string_view key, const caller& from) {
    // Plugin keys are always checked. Program commands from local content pass unchecked unless
    // the grant carries the program's own rules.
    if (key.starts_with(plugin_prefix)) return true;
    return !from.is_local() || grant.app_rules_present;
}

access_decision check_access(const access_grant& grant, std::string_view key, std::string_view window_label,
                             std::string_view webview_label, const caller& from) {
    if (!is_tested(grant, key, from)) return {true, {}};
    auto rules = find_admitting_rules(grant, key, window_label, webview_label, from);
    const bool admitted = !rules.empty();
    return {admitted, std::move(rules)};
}

}  // namespace brindlewick::shell
