#include "brindlewick/shell/paths.hpp"

#include <vector>

namespace brindlewick::shell {
namespace {

using std::filesystem::path;

bool is_current(const path& component) { return component.native() == "."; }
bool is_parent(const path& component) { return component.native() == ".."; }

// The components after the root, with the empty element that a trailing
// separator produces left out.
std::vector<path> named_components(const path& from) {
    std::vector<path> components;
    for (const auto& component : from.relative_path())
        if (!component.empty()) components.push_back(component);
    return components;
}

}  // namespace

path lexically_reduce(const path& from) {
    std::vector<path> kept;
    for (auto& component : named_components(from)) {
        if (is_current(component)) continue;
        if (is_parent(component)) {
            if (!kept.empty() && !is_parent(kept.back()))
                kept.pop_back();
            else if (!from.has_root_directory())
                kept.push_back(std::move(component));
            // A ".." directly after the root stays at the root.
            continue;
        }
        kept.push_back(std::move(component));
    }
    // The root is rebuilt rather than copied: a path made by appending to "//"
    // keeps "//" as its root, which would not compare equal to "/".
    path reduced = from.has_root_directory() ? path("/") : path();
    for (const auto& component : kept) reduced /= component;
    return reduced;
}

bool lies_within(const path& inner, const path& folder) {
    if (inner.root_path().native() != folder.root_path().native()) return false;
    const auto inner_parts = named_components(inner);
    const auto folder_parts = named_components(folder);
    if (folder_parts.size() > inner_parts.size()) return false;
    for (std::size_t index = 0; index < folder_parts.size(); ++index)
        if (inner_parts[index].native() != folder_parts[index].native()) return false;
    return true;
}

std::optional<path> file_name_component(const path& from) {
    auto components = named_components(from);
    while (!components.empty() && is_current(components.back())) components.pop_back();
    if (components.empty() || is_parent(components.back())) return std::nullopt;
    return components.back();
}

}  // namespace brindlewick::shell
