#pragma once
// Origin patterns of the access capability: the URL-pattern syntax as far as
// the capability needs it, that is literal components and "*" wildcards.

#include <string_view>

#include "brindlewick/shell/access.hpp"
#include "brindlewick/shell/result.hpp"

namespace brindlewick::shell {

// Parses "scheme://host[:port][/path][?search][#hash]". A missing or empty
// search or hash becomes "*", and so does a missing or empty pathname or one
// of exactly "/". Named groups, regular-expression groups, braces, modifiers,
// escapes, credentials and relative patterns are refused with the reason,
// never read as something that matches.
result<origin_pattern> parse_origin_pattern(std::string_view text);

// Whether an absolute address satisfies the pattern. An address that does
// not parse as an absolute URL (an opaque "null" origin, say) satisfies none.
bool origin_matches(const origin_pattern& pattern, std::string_view address);

// "*" matches any run of characters, "/" and "." included; everything else
// is compared literally.
bool wildcard_match(std::string_view pattern, std::string_view text);

}  // namespace brindlewick::shell
