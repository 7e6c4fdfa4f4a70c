#pragma once

#include <string>
#include <string_view>

#include "brindlewick/shell/config.hpp"
#include "brindlewick/shell/result.hpp"

namespace brindlewick::shell {

// MAJOR.MINOR.PATCH with optional "-pre.release" and "+build" parts; numeric
// parts without leading zeros.
result<semantic_version> parse_semantic_version(std::string_view text);

// The text form that parse_semantic_version reads back: "0.1.5", "1.2.3-rc.1+sha.5".
std::string format_semantic_version(const semantic_version& version);

}  // namespace brindlewick::shell
