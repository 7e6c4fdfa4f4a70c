#pragma once
// URL parsing for the places where outside or embedded text becomes an address.

#include <optional>
#include <string>
#include <string_view>

#include "brindlewick/shell/result.hpp"

namespace brindlewick::shell {

struct parsed_url {
    std::string text;  // normalised serialisation
    std::string scheme;
    std::string host;  // empty when the URL has none
    std::optional<std::string> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// Parses an absolute URL. The error text says why it does not parse.
result<parsed_url> parse_absolute_url(std::string_view text);

// "scheme://host[:port]" of a URL, or "null" for a URL without a host.
std::string origin_of(const parsed_url& url);

}  // namespace brindlewick::shell
