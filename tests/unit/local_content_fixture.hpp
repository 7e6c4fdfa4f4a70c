#pragma once
// The stub folder as the unit tests see it: generated at build time for the
// origin below, exactly as the program's own build generates it.

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "brindlewick/shell/local_content.hpp"

namespace brindlewick::embedded {
shell::local_content local_content();
}  // namespace brindlewick::embedded

namespace brindlewick::test {

inline constexpr std::string_view service_origin = "https://service.test";

inline constexpr std::string_view configured_policy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
    "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The stub page as written in the repository, with the service's origin in
// place of the placeholder: what the generated table must hold.
inline std::string stub_page_as_built() {
    auto page = read_file(BRINDLEWICK_SOURCE_DIR "/stub/index.html");
    constexpr std::string_view placeholder = "@BRINDLEWICK_SERVICE_ORIGIN@";
    auto at = page.find(placeholder);
    if (at != std::string::npos) page.replace(at, placeholder.size(), service_origin);
    return page;
}

}  // namespace brindlewick::test
