#pragma once
// The address under which the file manager is asked to show an item.

#include <filesystem>
#include <string>

#include "brindlewick/shell/result.hpp"

namespace brindlewick::shell {

// The file URL of the item's canonical path: links followed, "." and ".."
// resolved, the item must exist. Fails with the operating system's error
// text. The path becomes text as everywhere else (invalid UTF-8 replaced).
result<std::string> canonical_file_url(const std::filesystem::path& item);

}  // namespace brindlewick::shell
