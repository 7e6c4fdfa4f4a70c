// The access capability document, resolved into the grant and consulted.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "core/access_check.hpp"
#include "core/capability.hpp"

using namespace brindlewick::shell;

// Any bytes form a capability document; a std::runtime_error is the expected refusal, while
// another exception or a crash is a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    access_grant grant;
    try {
        grant = resolve_access_grant(text);
    } catch (const std::runtime_error&) {
        return 0;  // a defect named at start-up
    }
    // Each resolved grant is checked for a remote page, the app's own origin and the text "null",
    // against a plugin command and a plain one; answers are discarded.
    for (const auto* page : {"https://service.test/", "brindle://localhost/index.html", "null"}) {
        const auto from = classify_caller(page);
        (void)check_access(grant, "plugin:app|version", "main", "main", from);
        (void)check_access(grant, "open_file", "main", "main", from);
    }
    return 0;
}
