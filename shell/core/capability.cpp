/*
 * Turns the JSON capability document into an access_grant, throwing std::runtime_error with a
 * dotted path such as "capability.grants[2].callers[0]" at the first defect. The window and
 * webview label lists are read first, because every rule copies them. Each grant expands to one
 * command_rule per command key per caller, filed under the key in the allowed map, or in the
 * denied map for refusals. All rules from one grant share a single scope object.
 */
#include "core/capability.hpp"

#include <fmt/format.h>

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "core/json_reader.hpp"
#include "core/origin_pattern.hpp"

namespace brindlewick::shell {
namespace {

using rule_map = std::map<std::string, std::vector<command_rule>, std::less<>>;

// The labels every rule of the document admits.
struct labels {
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
};

[[noreturn]] void defect(const std::string& where, const std::string& what) {
    // The location and the description are both part of the message, so a failure names exactly
    // where the document is wrong.
    throw std::runtime_error(fmt::format("the access capability is not valid: {}: {}", where, what));
}

bool plain_name(std::string_view text) {
    // Allows only lowercase letters, digits, '_' and '-', and at least one character, so "App" or
    // "a.b" is rejected.
    return !text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") == std::string_view::npos;
}

// "plugin:" family "|" command, or a program command's bare name.
void check_key(const std::string& key, const std::string& where) {
    constexpr std::string_view prefix = "plugin:";
    if (key.starts_with(prefix)) {
        const auto bar = key.find('|');
        // The key is split at its first '|', and both sides must be plain names:
        // "plugin:app|version" passes, while "plugin:app" and "plugin:App|x" fail.
        if (bar == std::string::npos || !plain_name(std::string_view(key).substr(prefix.size(), bar - prefix.size())) ||
            !plain_name(std::string_view(key).substr(bar + 1)))
            defect(where, fmt::format("\"{}\" is not of the form plugin:FAMILY|COMMAND", key));
    } else if (!plain_name(key)) {
        defect(where, fmt::format("\"{}\" is not a command name", key));
    }
}

std::vector<std::string> command_keys(const nlohmann::json& commands, const std::string& where) {
    std::vector<std::string> keys;
    // The object form must be {"set": "core:default"} and expands to the core default keys; any
    // other set name is a defect.
    if (commands.is_object()) {
        json_reader reader(commands, where);
        std::string set;
        reader.text("set", set);
        if (set != "core:default") defect(where + ".set", fmt::format("unknown command set \"{}\"", set));
        for (auto key : core_default_set()) keys.emplace_back(key);
        return keys;
    }
    if (!commands.is_array()) defect(where, "expected a list of command keys or {\"set\": NAME}");
    for (const auto& key : commands) {
        if (!key.is_string()) defect(where, "expected a list of command keys");
        check_key(key.get<std::string>(), where);
        keys.push_back(key.get<std::string>());
    }
    return keys;
}

// One rule per caller, in the document's order, with the shared labels.
std::vector<command_rule> caller_rules(const nlohmann::json& callers, const std::string& where, const labels& shared) {
    // An empty or non-list callers value is a defect, so every grant yields at least one rule per
    // key.
    if (!callers.is_array() || callers.empty()) defect(where, "expected a non-empty list of callers");
    std::vector<command_rule> rules;
    for (std::size_t i = 0; i < callers.size(); ++i) {
        const auto at = fmt::format("{}[{}]", where, i);
        command_rule rule;
        // The labels are copied into each rule rather than shared.
        rule.window_patterns = shared.windows;
        rule.webview_patterns = shared.webviews;
        // Only the exact string "local" is accepted; any other string falls to the defect branch.
        if (callers[i] == "local") {
            rule.caller_context = command_rule::context::local;
        } else if (callers[i].is_object()) {
            json_reader reader(callers[i], at);
            std::string text;
            reader.text("origin", text);
            auto pattern = parse_origin_pattern(text);
            // An origin pattern that parse_origin_pattern rejects is reported with that function's
            // own error text.
            if (!pattern) defect(at + ".origin", pattern.error());
            rule.caller_context = command_rule::context::remote;
            rule.origin = pattern.value();
        } else {
            defect(at, "expected \"local\" or {\"origin\": PATTERN}");
        }
        rules.push_back(std::move(rule));
    }
    return rules;
}

std::vector<url_scope_entry> scope_entries(json_reader& reader, const char* key) {
    std::vector<url_scope_entry> entries;
    const auto* list = reader.member(key);
    // An absent list yields no entries.
    if (!list) return entries;
    if (!list->is_array()) reader.defect(key, "expected a list of {\"url\": GLOB}");
    for (std::size_t i = 0; i < list->size(); ++i) {
        json_reader entry((*list)[i], fmt::format("{}[{}]", reader.path(key), i));
        url_scope_entry value;
        entry.text("url", value.url);
        entry.text("app", value.app);
        // Each entry's url must be a non-empty glob.
        if (value.url.empty()) entry.defect("url", "expected a non-empty glob");
        entries.push_back(std::move(value));
    }
    return entries;
}

void add_grants(const nlohmann::json* grants, const std::string& where, const labels& shared, rule_map& target,
                bool scopes_allowed) {
    if (!grants) return;
    if (!grants->is_array()) defect(where, "expected a list");
    for (std::size_t i = 0; i < grants->size(); ++i) {
        const auto at = fmt::format("{}[{}]", where, i);
        json_reader reader((*grants)[i], at);
        const auto* commands = reader.member("commands");
        const auto* callers = reader.member("callers");
        if (!commands || !callers) defect(at, "expected \"commands\" and \"callers\"");
        std::shared_ptr<const url_scope> scope;
        if (const auto* data = reader.member("scope")) {
            // A scope is accepted only in the allowed list; one under "denied" is a defect.
            if (!scopes_allowed) reader.defect("scope", "a refusal carries no scope");
            json_reader scope_reader(*data, reader.path("scope"));
            auto value = std::make_shared<url_scope>();
            value->allow = scope_entries(scope_reader, "allow");
            value->deny = scope_entries(scope_reader, "deny");
            scope = std::move(value);
        }
        const auto rules = caller_rules(*callers, at + ".callers", shared);
        for (const auto& key : command_keys(*commands, at + ".commands")) {
            auto& list = target[key];
            // Every command key gets every caller's rule, so two keys and three callers add six
            // rules, all with the same scope pointer, or a null one when there is no scope.
            for (auto rule : rules) {
                rule.key = key;
                rule.scope = scope;
                list.push_back(std::move(rule));
            }
        }
    }
}

}  // namespace

access_grant resolve_access_grant(std::string_view capability_document) {
    nlohmann::json document;
    try {
        // Parse errors are rethrown as std::runtime_error with the parser's message.
        document = nlohmann::json::parse(capability_document);
    } catch (const nlohmann::json::parse_error& error) {
        throw std::runtime_error(std::string("the access capability does not parse: ") + error.what());
    }
    access_grant grant;
    labels shared;
    json_reader reader(document, "capability");
    std::string ignored;
    // The identifier and description are read and discarded.
    reader.text("identifier", ignored);
    reader.text("description", ignored);
    // The labels must be read before add_grants, which copies them into each rule.
    reader.texts("windows", shared.windows);
    reader.texts("webviews", shared.webviews);
    reader.flag("appRulesPresent", grant.app_rules_present);
    add_grants(reader.member("grants"), "capability.grants", shared, grant.allowed, true);
    add_grants(reader.member("denied"), "capability.denied", shared, grant.denied, false);
    return grant;
}

}  // namespace brindlewick::shell
