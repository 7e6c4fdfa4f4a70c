#pragma once
// Bytes to text the way browsers do it: invalid UTF-8 never fails, it
// becomes U+FFFD, and percent-decoding leaves malformed escapes alone.

#include <string>
#include <string_view>

namespace brindlewick::shell {

// Copies `bytes`, replacing each maximal invalid UTF-8 subsequence by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// Decodes "%XX" escapes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace brindlewick::shell
