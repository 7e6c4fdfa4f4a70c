// Origin patterns of the access capability and the URLs they are matched
// against: the first line is the pattern, the rest the page address.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/origin_pattern.hpp"
#include "core/url.hpp"

using namespace brindlewick::shell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto split = text.find('\n');
    const auto pattern_text = text.substr(0, split);
    const auto address = split == std::string_view::npos ? std::string_view{} : text.substr(split + 1);

    if (auto url = parse_absolute_url(address)) {
        (void)origin_of(url.value());
        // A normalised URL parses again to itself.
        auto again = parse_absolute_url(url->text);
        if (!again || again->text != url->text) __builtin_trap();
    }
    (void)wildcard_match(pattern_text, address);
    if (auto pattern = parse_origin_pattern(pattern_text)) (void)origin_matches(pattern.value(), address);
    return 0;
}
