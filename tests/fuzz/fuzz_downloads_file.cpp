// Names that a page hands to the Downloads-folder commands, under any home
// folder: the first line of the input is HOME, the rest is the name.
//
// The answer is checked against a reduction of our own, done on the text
// alone: the name is accepted exactly when its reduced path begins, part for
// part and byte for byte, with the reduced folder, and the answer is that
// path. A name holding a NUL byte is never accepted: the system would read
// the path only up to it, which is not the path that was checked.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_state.hpp"
#include "program.hpp"

using namespace brindlewick;

namespace {

struct reduced_text {
    bool absolute = false;
    std::vector<std::string_view> parts;

    std::string text() const {
        std::string joined = absolute ? "/" : "";
        for (std::size_t index = 0; index < parts.size(); ++index) {
            if (index > 0) joined += '/';
            joined += parts[index];
        }
        return joined;
    }
};

reduced_text reduce(std::string_view path) {
    reduced_text reduced{!path.empty() && path.front() == '/', {}};
    while (!path.empty()) {
        const auto slash = path.find('/');
        const auto part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part != "..") {
            reduced.parts.push_back(part);
        } else if (!reduced.parts.empty() && reduced.parts.back() != "..") {
            reduced.parts.pop_back();
        } else if (!reduced.absolute) {
            reduced.parts.push_back(part);
        }
    }
    return reduced;
}

bool begins_with(const reduced_text& path, const reduced_text& folder) {
    if (path.absolute != folder.absolute || path.parts.size() < folder.parts.size()) return false;
    for (std::size_t index = 0; index < folder.parts.size(); ++index)
        if (path.parts[index] != folder.parts[index]) return false;
    return true;
}

const shell::app_handle& app() {
    static const shell::app_handle handle(std::make_shared<shell::app_state>());
    return handle;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto line_end = input.find('\n');
    const std::string home(input.substr(0, line_end));  // setenv reads it up to a NUL
    const auto name = line_end == std::string_view::npos ? std::string_view{} : input.substr(line_end + 1);
    ::setenv("HOME", home.c_str(), 1);

    const auto folder = app().downloads_folder();
    const auto file = downloads_file(app(), name);
    if (!folder) {
        if (file || file.error() != "unknown path") __builtin_trap();
        return 0;
    }

    const std::string& folder_text = folder->native();
    const std::string joined = !name.empty() && name.front() == '/' ? std::string(name)
                                                                    : folder_text + "/" + std::string(name);
    const auto expected = reduce(joined);
    const bool inside = begins_with(expected, reduce(folder_text)) && name.find('\0') == std::string_view::npos;

    if (!file) {
        if (inside || file.error() != "путь вне каталога «Загрузки»") __builtin_trap();
        return 0;
    }
    if (!inside || file->native() != expected.text()) __builtin_trap();
    return 0;
}
