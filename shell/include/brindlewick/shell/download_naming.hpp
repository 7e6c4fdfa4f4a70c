#pragma once
// Where a download is saved: the proposed name, numbered while it is taken,
// and the reservation that keeps two downloads off one name.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "brindlewick/shell/result.hpp"

namespace brindlewick::shell {

// The folder that downloads are proposed in: the user's Downloads folder,
// else the current working folder, else an empty path.
std::filesystem::path download_base_folder();

// `path` when nothing exists there, else the first of "stem (1).ext",
// "stem (2).ext", ... in the same folder at which nothing exists, following
// symbolic links. The stem is the file name up to its first "." and the
// extension the rest, so "archive.tar.gz" numbers as "archive (1).tar.gz".
// A path without a file-name component is returned unchanged.
std::filesystem::path first_free_name(const std::filesystem::path& path);

// The base folder joined with the suggested name (an absolute name replaces
// the folder), numbered while the name is taken.
std::filesystem::path propose_download_path(const std::filesystem::path& base, const std::filesystem::path& suggested_name);

// A regular file, and which file it was when noted: once its name holds
// another file (renamed over it, or removed and made anew) it is no longer it.
struct noted_file {
    std::filesystem::path path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// Creates an empty file at `path`, or at the first numbered name that can be
// created, exclusively: the name then belongs to this download and no other
// download or file can be given it. Fails with the operating system's error
// text, or when the path is not absolute or has no file name.
result<noted_file> reserve_download_path(const std::filesystem::path& path);

}  // namespace brindlewick::shell
