// The page's commands for the Downloads folder. Both file commands accept
// only names that stay inside the folder; the check works on the text of the
// path, so a link inside the folder passes and is then followed by the tool
// or the file manager.

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>

#include "brindlewick/shell/paths.hpp"
#include "program.hpp"

namespace brindlewick {
namespace {

constexpr const char* outside_the_folder = "путь вне каталога «Загрузки»";

const shell::system_opener& opener_of(const shell::app_handle& app) {
    const auto* opener = app.opener();
    if (!opener) {
        // Start-up registers the opener before anything can call a command.
        std::fputs("the system opener is not registered\n", stderr);
        std::abort();
    }
    return *opener;
}

}  // namespace

shell::result<std::string> download_dir(const shell::app_handle& app) {
    auto folder = app.downloads_folder();
    if (!folder) return shell::fail("unknown path");
    return shell::path_text(folder.value());
}

shell::result<std::filesystem::path> downloads_file(const shell::app_handle& app, std::string_view name) {
    auto folder = app.downloads_folder();
    if (!folder) return shell::fail("unknown path");
    // The system reads a path only up to a NUL byte, so "..\0" would reach it
    // as the folder's parent although its text lies inside: no such name
    // designates anything in the folder.
    if (name.find('\0') != std::string_view::npos) return shell::fail(outside_the_folder);
    // An absolute name replaces the folder; an empty one designates it.
    const auto reduced = shell::lexically_reduce(folder.value() / std::filesystem::path(name));
    if (!shell::lies_within(reduced, shell::lexically_reduce(folder.value())))
        return shell::fail(outside_the_folder);
    return reduced;
}

shell::result<void> open_download(const shell::app_handle& app, const std::string& name) {
    auto file = downloads_file(app, name);
    if (!file) return std::move(file).take_error();
    struct stat metadata {};
    if (::stat(file->c_str(), &metadata) != 0) return shell::fail(fmt::format("Файл не найден в «Загрузках»: {}", name));
    return opener_of(app).open_detached(shell::path_text(file.value()));
}

shell::result<void> reveal_download(const shell::app_handle& app, const std::string& name) {
    auto file = downloads_file(app, name);
    if (!file) return std::move(file).take_error();
    return opener_of(app).reveal_in_file_manager(file.value());
}

}  // namespace brindlewick
