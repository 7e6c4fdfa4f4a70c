/*
 * Parses a restricted URL-pattern text into one glob string per component and matches absolute
 * addresses against them. parse_origin_pattern splits the text into scheme, authority, path, query
 * and fragment. It refuses any syntax beyond literal text and "*", lower-cases scheme and host,
 * drops a port equal to the scheme's default, and turns an empty path, query or fragment into "*".
 * origin_matches normalises a parsed address the same way and requires wildcard_match to succeed
 * on all six components.
 */
#include "core/origin_pattern.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "core/url.hpp"

namespace brindlewick::shell {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The characters with a meaning of their own in the URL-pattern syntax that
// this parser does not implement. Reading them literally would silently
// widen or narrow the rule, so they are refused.
constexpr std::string_view unsupported_syntax = ":(){}\\+?";

result<void> check_component(std::string_view name, std::string_view value, std::string_view also_refused = {}) {
    for (unsigned char c : value) {
        // The check is per byte, so a multi-byte UTF-8 character is refused at its first byte.
        if (c <= 0x20 || c >= 0x7f)
            return fail(fmt::format("the {} \"{}\" holds a space, a control or a non-ASCII character", name, value));
        // `also_refused` adds characters for a component: the hostname adds "/#[]" and the hash
        // adds "#".
        if (unsupported_syntax.find(static_cast<char>(c)) != std::string_view::npos ||
            also_refused.find(static_cast<char>(c)) != std::string_view::npos)
            return fail(fmt::format("the {} \"{}\" uses \"{}\", which origin patterns do not support "
                                    "(only literal text and \"*\" are)",
                                    name, value, static_cast<char>(c)));
    }
    return {};
}

std::string_view default_port(std::string_view protocol) {
    // Any other scheme, including "*", has no default, so a port written on such a pattern is kept
    // as written.
    if (protocol == "https" || protocol == "wss") return "443";
    if (protocol == "http" || protocol == "ws") return "80";
    return {};
}

result<void> split_authority(std::string_view authority, origin_pattern& pattern) {
    // An "@" anywhere in the authority is refused.
    if (authority.find('@') != std::string_view::npos)
        return fail("user names and passwords in origin patterns are not supported");
    std::string_view host = authority;
    std::string_view port;
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        if (close == std::string_view::npos) return fail("unterminated IPv6 address");
        // After "]" there may be nothing or ":port": "[::1]:8080" gives host "[::1]" and port
        // "8080".
        port = host.substr(close + 1);
        host = host.substr(0, close + 1);
        if (!port.empty() && !port.starts_with(':')) return fail("unexpected text after the IPv6 address");
        if (!port.empty()) port.remove_prefix(1);
        const auto inside = host.substr(1, host.size() - 2);
        // The brackets stay in the stored host; inside them only hex digits, ":" and "." pass, so
        // "*" is refused.
        if (inside.empty() || inside.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos)
            return fail(fmt::format("\"{}\" is not an IPv6 address (wildcards are not supported there)", host));
    } else {
        // The first ":" splits a plain host from its port: "example.com:8080" gives "example.com"
        // and "8080".
        if (const auto colon = host.find(':'); colon != std::string_view::npos) {
            port = host.substr(colon + 1);
            host = host.substr(0, colon);
        }
        if (auto ok = check_component("hostname", host, "/#[]"); !ok) return ok;
    }
    if (host.empty()) return fail("the pattern names no host");
    // An empty port, "*" or all digits pass; "8a" is refused.
    if (!port.empty() && port != "*" && port.find_first_not_of("0123456789") != std::string_view::npos)
        return fail(fmt::format("the port \"{}\" is neither a number nor \"*\"", port));
    pattern.hostname = lower(host);
    pattern.port = port == default_port(pattern.protocol) ? std::string() : std::string(port);
    return {};
}

}  // namespace

// A glob where only "*" is special and every other character compares exactly, case included. On a
// mismatch after a star, the star absorbs one more text character and matching resumes just after
// it: "*.example.com" matches "a.b.example.com". An empty pattern matches only empty text.
bool wildcard_match(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

result<origin_pattern> parse_origin_pattern(std::string_view text) {
    const auto refused = [&](const std::string& why) {
        return fail(fmt::format("unsupported origin pattern \"{}\": {}", text, why));
    };
    const auto separator = text.find("://");
    // The scheme must be non-empty and followed by "://", so "//host" and "host" are refused.
    if (separator == std::string_view::npos || separator == 0)
        return refused("expected an absolute pattern such as \"https://host\"");
    origin_pattern pattern;
    const auto protocol = text.substr(0, separator);
    // Accepts "*" or a name made of letters, digits, "+", "-" and "." that starts with a letter.
    if (protocol != "*" && (protocol.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.") !=
                                std::string_view::npos ||
                            !std::isalpha(static_cast<unsigned char>(protocol.front()))))
        return refused("the scheme must be a plain scheme name or \"*\"");
    pattern.protocol = lower(protocol);

    std::string_view rest = text.substr(separator + 3);
    std::string_view hash, search;
    // The fragment is cut first, so a "?" inside it stays part of the hash.
    if (const auto at = rest.find('#'); at != std::string_view::npos) {
        hash = rest.substr(at + 1);
        rest = rest.substr(0, at);
    }
    if (const auto at = rest.find('?'); at != std::string_view::npos) {
        search = rest.substr(at + 1);
        rest = rest.substr(0, at);
    }
    const auto slash = rest.find('/');
    const auto authority = rest.substr(0, slash);
    const auto pathname = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);

    if (auto ok = split_authority(authority, pattern); !ok) return refused(ok.error());
    if (auto ok = check_component("pathname", pathname); !ok) return refused(ok.error());
    if (auto ok = check_component("search", search); !ok) return refused(ok.error());
    if (auto ok = check_component("hash", hash, "#"); !ok) return refused(ok.error());
    pattern.pathname = pathname.empty() || pathname == "/" ? "*" : std::string(pathname);
    pattern.search = search.empty() ? "*" : std::string(search);
    pattern.hash = hash.empty() ? "*" : std::string(hash);
    return pattern;
}

bool origin_matches(const origin_pattern& pattern, std::string_view address) {
    auto url = parse_absolute_url(address);
    if (!url) return false;
    const auto protocol = lower(url->scheme);
    std::string port = url->port.value_or("");
    if (port == default_port(protocol)) port.clear();
    // An address without a path (an Origin header) has the empty pathname.
    const std::string& pathname = url->path;
    // Host and scheme compare lower-cased on both sides; pathname, query and fragment compare
    // exactly, so pattern "/app" matches "/app" but not "/app/x", which needs "/app*".
    return wildcard_match(pattern.protocol, protocol) && wildcard_match(pattern.hostname, lower(url->host)) &&
           wildcard_match(pattern.port, port) && wildcard_match(pattern.pathname, pathname) &&
           wildcard_match(pattern.search, url->query.value_or("")) &&
           wildcard_match(pattern.hash, url->fragment.value_or(""));
}

}  // namespace brindlewick::shell
