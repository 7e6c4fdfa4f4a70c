#pragma once

#include <string>

#include "brindlewick/shell/result.hpp"

namespace brindlewick::shell {

// A fresh key for this run: 32 bytes from the operating system's secure
// random source (getrandom), written as 64 lower-case hex digits.
result<std::string> make_invoke_key();

}  // namespace brindlewick::shell
