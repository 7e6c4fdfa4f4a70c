// Paths are bytes; pages and other programs receive text. Invalid UTF-8 is
// replaced the way the Encoding Standard's decoder does it: each maximal
// subpart of an ill-formed sequence becomes one U+FFFD.

#include <cstdint>
#include <string_view>

#include "brindlewick/shell/paths.hpp"

namespace brindlewick::shell {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

struct lead_byte {
    std::size_t length = 0;  // 0: the byte cannot start a sequence
    std::uint8_t second_low = 0x80;
    std::uint8_t second_high = 0xBF;
};

// The second byte's range excludes overlong forms, surrogates and values
// beyond U+10FFFF.
lead_byte classify(std::uint8_t byte) {
    if (byte >= 0xC2 && byte <= 0xDF) return {2};
    if (byte == 0xE0) return {3, 0xA0, 0xBF};
    if (byte == 0xED) return {3, 0x80, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF) return {3};
    if (byte == 0xF0) return {4, 0x90, 0xBF};
    if (byte >= 0xF1 && byte <= 0xF3) return {4};
    if (byte == 0xF4) return {4, 0x80, 0x8F};
    return {};
}

// How many bytes starting at `at` form a valid sequence (`complete` set), or
// else the length of the maximal ill-formed subpart, at least 1.
std::size_t scan_sequence(std::string_view bytes, std::size_t at, bool& complete) {
    const auto lead = classify(static_cast<std::uint8_t>(bytes[at]));
    complete = false;
    if (lead.length == 0) return 1;
    std::size_t taken = 1;
    while (taken < lead.length && at + taken < bytes.size()) {
        const auto byte = static_cast<std::uint8_t>(bytes[at + taken]);
        const bool second = taken == 1;
        const std::uint8_t low = second ? lead.second_low : 0x80;
        const std::uint8_t high = second ? lead.second_high : 0xBF;
        if (byte < low || byte > high) return taken;
        ++taken;
    }
    complete = taken == lead.length;
    return taken;
}

}  // namespace

std::string path_text(const std::filesystem::path& path) {
    const std::string_view bytes = path.native();
    std::string text;
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (static_cast<std::uint8_t>(bytes[at]) < 0x80) {
            text += bytes[at++];
            continue;
        }
        bool complete = false;
        const std::size_t length = scan_sequence(bytes, at, complete);
        if (complete)
            text.append(bytes.substr(at, length));
        else
            text.append(replacement_character);
        at += length;
    }
    return text;
}

}  // namespace brindlewick::shell
