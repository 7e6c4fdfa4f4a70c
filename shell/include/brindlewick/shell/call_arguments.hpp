#pragma once
// Decoding of a call's arguments from its payload, with the texts that the
// page receives when an argument is missing or of another type.

#include <optional>
#include <string>
#include <string_view>

#include "brindlewick/shell/bridge.hpp"
#include "brindlewick/shell/result.hpp"

namespace brindlewick::shell {

// The string member `key` of the payload.
result<std::string> string_argument(std::string_view command, std::string_view key, const call_payload& payload);

// The string member `key` when present and not null.
result<std::optional<std::string>> optional_string_argument(std::string_view command, std::string_view key,
                                                            const call_payload& payload);

}  // namespace brindlewick::shell
