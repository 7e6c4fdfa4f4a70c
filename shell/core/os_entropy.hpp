#pragma once
// Fresh random numbers from the operating system's entropy source.

#include <cstdint>

#include "brindlewick/shell/result.hpp"

namespace brindlewick::shell {

// A random unsigned 64-bit number made from 8 bytes of getrandom(2). Fails
// with "{description} (os error {code})" when the system cannot supply them.
result<std::uint64_t> os_random_u64();

}  // namespace brindlewick::shell
