#pragma once
// Authorisation of page calls against the resolved grant.

#include <string>
#include <string_view>
#include <vector>

#include "brindlewick/shell/access.hpp"

namespace brindlewick::shell {

// Local content is a page of the application's own origin: its scheme and
// its host "localhost". Every other page is remote, its address kept.
caller classify_caller(std::string_view page_address);

// The rules of the key that admit the caller in this window or web view, in
// their stored order; empty when none does (or the key is denied).
std::vector<const command_rule*> find_admitting_rules(const access_grant& grant, std::string_view key,
                                                      std::string_view window_label, std::string_view webview_label,
                                                      const caller& from);

// Whether the grant is consulted for this call at all: "plugin:" keys
// always; program commands for remote callers, or for every caller when the
// capability carries the program's own rules.
bool is_tested(const access_grant& grant, std::string_view key, const caller& from);

struct access_decision {
    bool admitted = false;
    std::vector<const command_rule*> rules;  // empty for an untested call
};

access_decision check_access(const access_grant& grant, std::string_view key, std::string_view window_label,
                             std::string_view webview_label, const caller& from);

// Window and web-view patterns: globs matched whole and case-sensitively.
bool label_matches(const std::string& pattern, std::string_view label);

}  // namespace brindlewick::shell
