// The Downloads-folder commands that the page may call.

#include "program.hpp"

namespace brindlewick {

// Non-UTF-8 bytes of the path become U+FFFD when the answer is written.
shell::result<std::string> download_dir(const shell::app_handle& app) {
    auto folder = app.downloads_folder();
    if (!folder) return std::move(folder).take_error();
    return folder->string();
}

shell::result<void> open_download(const shell::app_handle&, const std::string&) {
    return shell::fail("opening downloaded files is not available yet");
}

shell::result<void> reveal_download(const shell::app_handle&, const std::string&) {
    return shell::fail("revealing downloaded files is not available yet");
}

}  // namespace brindlewick
