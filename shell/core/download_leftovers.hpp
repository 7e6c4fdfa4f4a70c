#pragma once
// What a download that never completed leaves behind, and its removal.
// WebKit removes the files of a download that fails, but drops a download
// whose network process ended without a word: the empty file at its
// destination and its partial file would stay, the first looking like a
// finished download.

#include <filesystem>
#include <optional>

#include "brindlewick/shell/download_naming.hpp"

namespace brindlewick::shell {

// The regular file now at `path`, if there is one; links are not followed.
std::optional<noted_file> note_file(const std::filesystem::path& path);

// Removes the file at the noted path while it is still the noted file and
// still empty, and answers whether it did: bytes under a download's final
// name are never removed.
bool remove_if_unwritten(const noted_file& file);

// Removes the file at the noted path while it is still the noted file,
// whatever it holds, and answers whether it did.
bool remove_if_unchanged(const noted_file& file);

}  // namespace brindlewick::shell
