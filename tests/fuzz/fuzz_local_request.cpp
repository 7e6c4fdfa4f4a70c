// Requests for the application's own origin: any URL a web view may ask for,
// served from the real stub content.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/local_request.hpp"

namespace brindlewick::embedded {
shell::local_content local_content();
}  // namespace brindlewick::embedded

using namespace brindlewick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const shell::local_site site{embedded::local_content(), std::string("default-src 'self'"),
                                        []() -> shell::result<std::uint64_t> { return std::uint64_t{42}; }};
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Relative text too, so the parser meets every shape; and the same text
    // behind the app origin, which is where the web view's requests come from.
    (void)shell::requested_local_path(text);
    (void)shell::serve_local_request(site, text, "brindle://localhost/");
    const auto on_origin = "brindle://localhost/" + std::string(text);
    const auto response = shell::serve_local_request(site, on_origin, "brindle://localhost/");
    if (response.status < 100 || response.status > 599) __builtin_trap();
    return 0;
}
