/*
 * Rewrites a served page and its Content-Security-Policy together. parse_directives turns the
 * policy into an ordered list of directives. replace_tokens swaps each nonce token in the page for
 * a decimal nonce from the caller's source. admit then adds 'self', those nonces and the matching
 * additions to script-src or style-src, creating the directive at the end when the policy lacks
 * it, and serialize_directives writes the list back. Script tokens are replaced and admitted
 * before style tokens, and the first nonce failure aborts with no result.
 */
#include "core/page_policy.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

namespace brindlewick::shell {
namespace {

std::string_view trim(std::string_view text) {
    constexpr std::string_view white = " \t\n\f\r";
    auto first = text.find_first_not_of(white);
    // Empty or all-whitespace input yields an empty view, which split then turns into one empty
    // word.
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(white);
    return text.substr(first, last - first + 1);
}

// Empty pieces are kept: "a;;b;" gives "a", "", "b" and "", so callers must skip them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (;;) {
        auto at = text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + 1);
    }
}

std::string decimal(std::uint64_t value) {
    // Twenty digits suffice for the largest 64-bit value, so to_chars cannot run out of room here.
    char digits[24];
    auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    return std::string(digits, end);
}

// Replaces every `token` in `page`, from the start, by its own fresh nonce.
result<std::vector<std::string>> replace_tokens(std::string& page, std::string_view token, nonce_source draw_nonce) {
    std::vector<std::string> nonces;
    for (auto at = page.find(token); at != std::string::npos; at = page.find(token, at)) {
        auto value = draw_nonce();
        if (!value) return std::move(value).take_error();
        nonces.push_back(decimal(value.value()));
        page.replace(at, token.size(), nonces.back());
        // Searching resumes after the inserted nonce, so its digits are never rescanned as part of
        // a token.
        at += nonces.back().size();
    }
    return nonces;
}

// Directive names compare without regard to ASCII case, as browsers do.
bool same_name(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

directive_map::iterator find_directive(directive_map& directives, std::string_view name) {
    return std::find_if(directives.begin(), directives.end(), [&](const auto& d) { return same_name(d.first, name); });
}

std::vector<std::string>& directive(directive_map& directives, std::string_view name) {
    auto found = find_directive(directives, name);
    if (found != directives.end()) return found->second;
    return directives.emplace_back(std::string(name), std::vector<std::string>{}).second;
}

void admit(directive_map& directives, std::string_view name, const std::vector<std::string>& nonces,
           const std::vector<std::string>& sources) {
    // With nothing to add, the policy stays untouched, even when it lacks the directive.
    if (nonces.empty() && sources.empty()) return;
    auto& list = directive(directives, name);
    // 'self' is added once; a policy that already lists it keeps a single copy.
    if (std::find(list.begin(), list.end(), "'self'") == list.end()) list.emplace_back("'self'");
    for (const auto& nonce : nonces) list.push_back("'nonce-" + nonce + "'");
    list.insert(list.end(), sources.begin(), sources.end());
}

std::vector<std::string> sources_of(policy_addition::kind type, std::span<const policy_addition> global,
                                    std::span<const policy_addition> own) {
    std::vector<std::string> sources;
    // Global additions come before the page's own, each list in its given order.
    for (auto list : {global, own})
        for (const auto& addition : list)
            if (addition.type == type) sources.push_back(addition.source);
    return sources;
}

}  // namespace

directive_map parse_directives(std::string_view policy) {
    directive_map directives;
    for (auto piece : split(policy, ';')) {
        std::vector<std::string> words;
        for (auto word : split(trim(piece), ' '))
            if (!word.empty()) words.emplace_back(word);
        if (words.empty()) continue;
        auto name = words.front();
        // The case-insensitive lookup keeps the first of "script-src a; Script-Src b" and drops
        // the second; the kept name retains its original case.
        if (find_directive(directives, name) != directives.end()) continue;
        words.erase(words.begin());
        directives.emplace_back(std::move(name), std::move(words));
    }
    return directives;
}

std::string serialize_directives(const directive_map& directives) {
    std::string text;
    for (const auto& [name, sources] : directives) {
        if (!text.empty()) text += "; ";
        text += name;
        for (const auto& source : sources) text += " " + source;
    }
    return text;
}

result<processed_page> process_page(std::string page, std::string_view policy,
                                    std::span<const policy_addition> global, std::span<const policy_addition> own,
                                    nonce_source draw_nonce) {
    auto directives = parse_directives(policy);
    auto script_nonces = replace_tokens(page, script_nonce_token, draw_nonce);
    if (!script_nonces) return std::move(script_nonces).take_error();
    // The lookup is case-insensitive, so an existing "Script-Src" receives the additions under its
    // own spelling.
    admit(directives, "script-src", script_nonces.value(), sources_of(policy_addition::kind::script, global, own));
    auto style_nonces = replace_tokens(page, style_nonce_token, draw_nonce);
    if (!style_nonces) return std::move(style_nonces).take_error();
    admit(directives, "style-src", style_nonces.value(), sources_of(policy_addition::kind::style, global, own));
    return processed_page{std::move(page), serialize_directives(directives)};
}

}  // namespace brindlewick::shell
