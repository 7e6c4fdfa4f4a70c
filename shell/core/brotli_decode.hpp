#pragma once
// Decompression of the Brotli streams stored in the local content table.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace brindlewick::shell {

// The decompressed bytes, or nothing when `stream` is not exactly one
// complete, valid Brotli stream (truncated, corrupt, or followed by extra bytes).
std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> stream);

}  // namespace brindlewick::shell
