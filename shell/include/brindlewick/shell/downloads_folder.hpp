#pragma once

#include <filesystem>

#include "brindlewick/shell/result.hpp"

namespace brindlewick::shell {

// The user's Downloads folder: HOME when set and not empty, else the home
// folder of the real user's database entry, joined with "Downloads". The
// folder is neither tested for existence nor created.
result<std::filesystem::path> locate_downloads_folder();

}  // namespace brindlewick::shell
