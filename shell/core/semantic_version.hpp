#pragma once

#include <string_view>

#include "brindlewick/shell/config.hpp"
#include "brindlewick/shell/result.hpp"

namespace brindlewick::shell {

// MAJOR.MINOR.PATCH with optional "-pre.release" and "+build" parts; numeric
// parts without leading zeros.
result<semantic_version> parse_semantic_version(std::string_view text);

}  // namespace brindlewick::shell
