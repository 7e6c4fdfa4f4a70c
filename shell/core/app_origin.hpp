#pragma once
// The application's own origin: a custom scheme with the fixed host
// "localhost", answered from the embedded local content.

#include <string>
#include <string_view>

namespace brindlewick::shell {

inline constexpr std::string_view app_scheme = "brindle";
inline constexpr std::string_view app_origin_prefix = "brindle://localhost";

// The address of a path inside the local content.
inline std::string local_content_address(std::string_view path) {
    std::string address(app_origin_prefix);
    if (path.empty() || path.front() != '/') address += '/';
    address += path;
    return address;
}

}  // namespace brindlewick::shell
