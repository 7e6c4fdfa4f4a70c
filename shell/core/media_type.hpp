#pragma once
// The media type of a locally served body: its leading bytes decide first,
// the requested path's extension only when they are not conclusive.

#include <optional>
#include <string_view>

namespace brindlewick::shell {

// The type that the body's leading bytes identify, if any. Text with a
// byte-order mark counts as "text/plain".
std::optional<std::string_view> sniff_media_type(std::string_view body);

// The type for a path's extension; "text/html" for an unknown one or none.
std::string_view media_type_for_extension(std::string_view path);

// Sniffs first; falls back to the extension of `requested_path` when the
// body is not recognised or recognised only as "text/plain".
std::string_view media_type_of(std::string_view body, std::string_view requested_path);

}  // namespace brindlewick::shell
