// Messages over the fallback channel: any text the page posts.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/bridge_protocol.hpp"
#include "brindlewick/shell/call_arguments.hpp"

using namespace brindlewick;

// Any text is decoded as a fallback message posted by a remote page.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto decoded = shell::decode_fallback_message(text, "https://service.test/");
    // A refused message still has its error text built into a console script.
    if (!decoded) {
        (void)shell::console_error_script(decoded.error());
        return 0;
    }
    (void)shell::string_argument(decoded->command, "path", decoded->payload);
    (void)shell::fallback_answer_script(decoded->callback, decoded->command);
    return 0;
}
