#pragma once
// Starting a desktop tool that outlives its request and is never waited for.

#include <filesystem>
#include <string_view>

#include "brindlewick/shell/result.hpp"

namespace brindlewick::shell {

// Runs `tool` with `target` as its only argument, detached: in a new
// session, not a child of this process, with standard input, output and
// error on the null device, and without a shell. Returns as soon as the tool
// has started; what it does afterwards is not observed. Fails with the
// operating system's error text when a step up to the start of the tool
// fails, and refuses a target that begins with "-", which the tool would
// read as an option, or that holds a NUL byte, which would cut it short.
result<void> launch_detached(const std::filesystem::path& tool, std::string_view target);

}  // namespace brindlewick::shell
