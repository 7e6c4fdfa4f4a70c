#include "core/text_decoding.hpp"

#include <cstddef>
#include <optional>

namespace brindlewick::shell {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// The number of bytes of the sequence that starts with `lead`, and the range
// its second byte must lie in (which rules out overlong forms, surrogates and
// code points above U+10FFFF). Zero length: `lead` starts no sequence.
struct sequence_shape {
    std::size_t length = 0;
    unsigned char second_min = 0x80;
    unsigned char second_max = 0xBF;
};

sequence_shape shape_of(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {2};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {3};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    if (lead >= 0xF1 && lead <= 0xF3) return {4};
    return {};
}

// How many bytes from `at` form a valid sequence (all of it), or how many
// form the longest valid prefix of one (then the caller replaces them).
std::size_t valid_prefix(std::string_view bytes, std::size_t at, const sequence_shape& shape) {
    std::size_t taken = 1;
    for (; taken < shape.length && at + taken < bytes.size(); ++taken) {
        auto byte = static_cast<unsigned char>(bytes[at + taken]);
        bool second = taken == 1;
        unsigned char min = second ? shape.second_min : 0x80;
        unsigned char max = second ? shape.second_max : 0xBF;
        if (byte < min || byte > max) break;
    }
    return taken;
}

std::optional<int> hex_value(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return std::nullopt;
}

}  // namespace

std::string to_valid_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t run_start = 0;  // valid bytes not yet copied start here
    std::size_t at = 0;
    while (at < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[at]);
        if (lead < 0x80) {
            ++at;
            continue;
        }
        auto shape = shape_of(lead);
        auto taken = shape.length == 0 ? 1 : valid_prefix(bytes, at, shape);
        if (taken == shape.length) {
            at += taken;
            continue;
        }
        text.append(bytes.substr(run_start, at - run_start));
        text += replacement_character;
        at += taken;
        run_start = at;
    }
    text.append(bytes.substr(run_start));
    return text;
}

std::string percent_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '%' && at + 2 < text.size()) {
            auto high = hex_value(text[at + 1]);
            auto low = hex_value(text[at + 2]);
            if (high && low) {
                bytes += static_cast<char>(*high * 16 + *low);
                at += 2;
                continue;
            }
        }
        bytes += text[at];
    }
    return bytes;
}

}  // namespace brindlewick::shell
