/*
 * Reads and writes semantic versions. The parser cuts off build metadata at the first "+", then a
 * pre-release at the first "-" of what remains. It validates each of those as dot-separated
 * identifiers and requires the rest to be three decimal numbers. Formatting emits the parts in the
 * same order and omits empty optional parts, so "1.2.3-rc.1+sha.5" reads back unchanged.
 */
#include "core/semantic_version.hpp"

#include <charconv>
#include <string>

namespace brindlewick::shell {
namespace {

bool is_identifier(std::string_view part, bool numeric_without_leading_zero) {
    if (part.empty()) return false;
    bool all_digits = true;
    for (char c : part) {
        const bool digit = c >= '0' && c <= '9';
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
        if (!digit && !letter) return false;
        all_digits = all_digits && digit;
    }
    // With the flag set, an all-digit part such as "01" is refused, while "0" and "0a" pass.
    return !(numeric_without_leading_zero && all_digits && part.size() > 1 && part[0] == '0');
}

bool dot_separated(std::string_view text, bool numeric_without_leading_zero) {
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        // An empty part fails, so "rc..1" or a trailing dot is refused; at the last part dot is
        // npos and substr takes the rest.
        if (!is_identifier(text.substr(start, dot - start), numeric_without_leading_zero)) return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

bool parse_number(std::string_view text, std::uint64_t& out) {
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
    // A number beyond 64 bits makes from_chars report out of range, which fails the parse.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc{} && end == text.data() + text.size();
}

}  // namespace

result<semantic_version> parse_semantic_version(std::string_view text) {
    const auto invalid = [&](std::string_view why) {
        return fail("invalid version \"" + std::string(text) + "\": " + std::string(why));
    };
    semantic_version version;
    std::string_view core = text;
    // Cutting at "+" first keeps a hyphen inside build metadata, as in "1.0.0+a-b", out of the
    // pre-release.
    if (const auto plus = core.find('+'); plus != std::string_view::npos) {
        version.build = core.substr(plus + 1);
        if (!dot_separated(version.build, false)) return invalid("malformed build metadata");
        core = core.substr(0, plus);
    }
    if (const auto dash = core.find('-'); dash != std::string_view::npos) {
        version.pre_release = core.substr(dash + 1);
        if (!dot_separated(version.pre_release, true)) return invalid("malformed pre-release");
        core = core.substr(0, dash);
    }
    const auto first = core.find('.');
    const auto second = first == std::string_view::npos ? first : core.find('.', first + 1);
    if (second == std::string_view::npos) return invalid("expected MAJOR.MINOR.PATCH");
    if (!parse_number(core.substr(0, first), version.major) ||
        !parse_number(core.substr(first + 1, second - first - 1), version.minor) ||
        !parse_number(core.substr(second + 1), version.patch))
        return invalid("expected MAJOR.MINOR.PATCH of numbers without leading zeros");
    return version;
}

std::string format_semantic_version(const semantic_version& version) {
    auto text = std::to_string(version.major) + '.' + std::to_string(version.minor) + '.' + std::to_string(version.patch);
    if (!version.pre_release.empty()) text += '-' + version.pre_release;
    if (!version.build.empty()) text += '+' + version.build;
    return text;
}

}  // namespace brindlewick::shell
