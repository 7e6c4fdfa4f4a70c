/*
 * Makes a run's invoke key from 32 random bytes written as 64 hex digits.
 */
#include "core/invoke_key.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <cstdint>

namespace brindlewick::shell {

result<std::string> make_invoke_key() {
    std::array<std::uint8_t, 32> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may fill fewer bytes than asked, so the loop resumes at the offset reached. It
        // retries on EINTR and fails on any other error.
        const auto got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(std::string("no secure random bytes for the invoke key: ") + std::strerror(errno) +
                        " (os error " + std::to_string(errno) + ")");
        }
        filled += static_cast<std::size_t>(got);
    }
    constexpr char digits[] = "0123456789abcdef";
    std::string key;
    for (auto byte : bytes) {
        // High nibble first, so a byte 0xa7 becomes "a7".
        key += digits[byte >> 4];
        key += digits[byte & 0xf];
    }
    return key;
}

}  // namespace brindlewick::shell
