/*
 * Notes a regular file by device and inode, and later removes it only while the path still names
 * that same file.
 */
#include "core/download_leftovers.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace brindlewick::shell {
namespace {

// The regular file at the noted path, when it is still the noted one.
std::optional<struct stat> still_noted(const noted_file& file) {
    struct stat found {};
    if (::lstat(file.path.c_str(), &found) != 0 || !S_ISREG(found.st_mode)) return std::nullopt;
    // A matching device and inode show that the path was not replaced by another file since it was
    // noted. A link or a missing file fails the lstat or regular-file test above.
    if (static_cast<std::uint64_t>(found.st_dev) != file.device || static_cast<std::uint64_t>(found.st_ino) != file.inode)
        return std::nullopt;
    return found;
}

}  // namespace

std::optional<noted_file> note_file(const std::filesystem::path& path) {
    struct stat found {};
    if (::lstat(path.c_str(), &found) != 0 || !S_ISREG(found.st_mode)) return std::nullopt;
    return noted_file{path, static_cast<std::uint64_t>(found.st_dev), static_cast<std::uint64_t>(found.st_ino)};
}

bool remove_if_unwritten(const noted_file& file) {
    const auto found = still_noted(file);
    // A non-empty file is kept, so bytes already written survive.
    return found && found->st_size == 0 && ::unlink(file.path.c_str()) == 0;
}

bool remove_if_unchanged(const noted_file& file) {
    return still_noted(file) && ::unlink(file.path.c_str()) == 0;
}

}  // namespace brindlewick::shell
