#pragma once
// Operations on the text of paths. None of them consults the file system, so
// a symbolic link counts as whatever its own path says.

#include <filesystem>
#include <optional>
#include <string>

namespace brindlewick::shell {

// Reduces a path without consulting the file system: runs of separators count
// as one, a trailing separator is ignored, "." components are dropped and each
// ".." removes the component before it ("/.." is "/"; a relative path keeps
// the ".." components that have nothing left to remove).
std::filesystem::path lexically_reduce(const std::filesystem::path& path);

// True when `path` begins with every component of `folder`. Components
// compare as exact byte strings: "/a/bc" does not lie within "/a/b" and case
// counts. Both paths are expected to be reduced already.
bool lies_within(const std::filesystem::path& path, const std::filesystem::path& folder);

// The path's final component, ignoring trailing separators and a trailing "."
// component. A path that is empty, is the root, or ends in ".." has none.
std::optional<std::filesystem::path> file_name_component(const std::filesystem::path& path);

// The path's bytes read as UTF-8, each invalid sequence replaced by U+FFFD.
// Every path that becomes text for a page or for another program goes
// through here.
std::string path_text(const std::filesystem::path& path);

}  // namespace brindlewick::shell
