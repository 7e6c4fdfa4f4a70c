#include "core/os_error.hpp"

#include <fmt/format.h>

#include <system_error>

namespace brindlewick::shell {

std::string os_error_text(int code) {
    // The system category's message is strerror's text, obtained thread-safely.
    return fmt::format("{} (os error {})", std::system_category().message(code), code);
}

}  // namespace brindlewick::shell
