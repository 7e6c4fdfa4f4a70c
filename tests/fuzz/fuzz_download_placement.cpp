// The name that a server suggests for a download (any text up to a NUL byte,
// as the web view hands it over), proposed in the Downloads folder and then
// pinned there by the program's download policy.
//
// Wherever the proposal points, the download either goes directly into the
// Downloads folder under one plain file name, or has no file name at all and
// is then refused when its file is reserved. Nothing is ever created here:
// the reservation refuses such a path before it touches the file system.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "brindlewick/shell/download_naming.hpp"
#include "brindlewick/shell/paths.hpp"
#include "core/app_state.hpp"
#include "program.hpp"

using namespace brindlewick;
namespace fs = std::filesystem;

namespace {

// A home folder with an empty Downloads folder and one file beside it, so
// that proposals outside the folder meet a taken name too.
struct home_folder {
    home_folder() {
        std::string pattern = (fs::temp_directory_path() / "brindlewick-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) __builtin_trap();
        path = pattern;
        fs::create_directories(path / "Downloads");
        fs::create_directories(path / "taken");
        ::setenv("HOME", path.c_str(), 1);
    }
    ~home_folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const home_folder home;
    static const shell::webview_ref webview{"main", shell::app_handle(std::make_shared<shell::app_state>())};
    const fs::path downloads = home.path / "Downloads";

    const std::string suggested(reinterpret_cast<const char*>(data), size);
    shell::download_event event;
    event.url = "https://service.test/report";
    event.destination = shell::propose_download_path(shell::download_base_folder(), suggested.c_str());
    if (!download_policy(webview, event)) __builtin_trap();  // the policy always allows

    const auto name = shell::file_name_component(event.destination);
    if (!name) {
        if (shell::reserve_download_path(event.destination)) __builtin_trap();
        return 0;
    }
    const auto& text = name->native();
    if (text.empty() || text == "." || text == ".." || text.find('/') != std::string::npos ||
        event.destination.native() != downloads.native() + "/" + text)
        __builtin_trap();
    return 0;
}
