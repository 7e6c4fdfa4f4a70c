/*
 * Picks and reserves download destinations. first_free_name only proposes a name that nothing
 * currently holds, numbering "{stem} ({n}){extension}" from 1 upward. reserve_download_path makes
 * the actual claim by creating the file exclusively, and it returns the device and inode of the
 * file it created.
 */
#include "brindlewick/shell/download_naming.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>
#include <string>
#include <system_error>

#include "brindlewick/shell/downloads_folder.hpp"
#include "brindlewick/shell/paths.hpp"
#include "core/os_error.hpp"

namespace brindlewick::shell {
namespace {

namespace fs = std::filesystem;

// A file name split at its first ".": the numbered names are
// "{stem} ({n}){extension}".
struct numbered_name {
    fs::path folder;
    std::string stem;
    std::string extension;

    fs::path with_number(unsigned number) const {
        return folder / fmt::format("{} ({}){}", stem, number, extension);
    }
};

// Split at the first dot, so "report.tar.gz" numbers as "report (1).tar.gz", and "notes", which
// has no dot, becomes "notes (1)".
numbered_name split_for_numbering(const fs::path& folder, const fs::path& name) {
    const std::string& text = name.native();
    const auto dot = text.find('.');
    if (dot == std::string::npos) return {folder, text, {}};
    return {folder, text.substr(0, dot), text.substr(dot)};
}

// The folder that holds the path's file-name component, with a trailing
// separator or "." component of the path disregarded.
fs::path containing_folder(const fs::path& path) {
    // For "/a/b/" the empty file name is dropped to reach "/a/b", and its parent "/a" is returned.
    // The has_relative_path test stops the loop at a root.
    fs::path trimmed = path;
    while (trimmed.has_relative_path() && (trimmed.filename().empty() || trimmed.filename() == "."))
        trimmed = trimmed.parent_path();
    return trimmed.parent_path();
}

bool something_exists(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);  // follows symbolic links
}

// Creates the file only if nothing, not even a dangling link, has the name,
// and notes which file it is. Returns 0 or the errno value.
int create_exclusively(const fs::path& path, noted_file& created_file) {
    // O_EXCL fails with EEXIST even for a dangling link, which something_exists counts as free, so
    // this open is the real test.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) return errno;
    struct stat created {};
    const int error = ::fstat(descriptor, &created) == 0 ? 0 : errno;
    ::close(descriptor);
    // If the created file cannot be identified, it is unlinked so that no unnoted empty file
    // remains.
    if (error != 0) {
        ::unlink(path.c_str());
        return error;
    }
    created_file = {path, static_cast<std::uint64_t>(created.st_dev), static_cast<std::uint64_t>(created.st_ino)};
    return 0;
}

}  // namespace

fs::path download_base_folder() {
    if (auto downloads = locate_downloads_folder()) return std::move(downloads).value();
    std::error_code error;
    auto working = fs::current_path(error);
    // Falls back to the working directory, then to an empty path if that cannot be read.
    if (error) return {};
    return working;
}

fs::path first_free_name(const fs::path& path) {
    const auto name = file_name_component(path);
    if (!name || !something_exists(path)) return path;
    const auto numbering = split_for_numbering(containing_folder(path), *name);
    for (unsigned number = 1;; ++number) {
        auto candidate = numbering.with_number(number);
        if (!something_exists(candidate)) return candidate;
    }
}

fs::path propose_download_path(const fs::path& base, const fs::path& suggested_name) {
    return first_free_name(base / suggested_name);
}

result<noted_file> reserve_download_path(const fs::path& path) {
    const auto name = file_name_component(path);
    if (!path.is_absolute() || !name)
        return fail(fmt::format("a download cannot be saved at \"{}\"", path_text(path)));
    const auto numbering = split_for_numbering(containing_folder(path), *name);
    auto candidate = numbering.folder / *name;
    noted_file reserved;
    // The unnumbered name is tried first, then (1), (2) and onward until a create succeeds. Any
    // error other than EEXIST ends the search.
    for (unsigned number = 1;; ++number) {
        const int error = create_exclusively(candidate, reserved);
        if (error == 0) return reserved;
        if (error != EEXIST) return fail(os_error_text(error));
        candidate = numbering.with_number(number);
    }
}

}  // namespace brindlewick::shell
