/*
 * Draws 64 random bits from getrandom(2), retrying reads that are interrupted or short, and turns
 * any other failure into text with the errno code.
 */
#include "core/os_entropy.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace brindlewick::shell {

result<std::uint64_t> os_random_u64() {
    std::array<unsigned char, 8> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        auto got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            int code = errno;
            // Workers call this concurrently: strerror(3) is not thread-safe.
            std::array<char, 256> buffer{};
            const char* text = strerror_r(code, buffer.data(), buffer.size());
            return fail(fmt::format("{} (os error {})", text, code));
        }
        // getrandom can return fewer bytes than asked; the next read continues where this one
        // stopped.
        filled += static_cast<std::size_t>(got);
    }
    std::uint64_t value = 0;
    // Big-endian assembly: the first byte drawn ends up in the top eight bits.
    for (auto byte : bytes) value = (value << 8) | byte;
    return value;
}

}  // namespace brindlewick::shell
