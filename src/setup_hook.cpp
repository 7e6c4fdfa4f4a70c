#include "program.hpp"

namespace brindlewick {

shell::result<void> setup_hook(shell::application& app) {
    // An empty list is a defect of the build: at() makes it a fatal error.
    shell::window_definition definition = app.config().windows.at(0);
    auto handle = app.handle();
    auto builder = shell::window_builder::make(app, std::move(definition));
    if (!builder) return std::move(builder).take_error();
    builder->on_new_window([handle](shell::new_window_request request) {
        return new_window_policy(handle, std::move(request));
    });
    builder->on_download(download_policy);
    auto built = std::move(builder.value()).build();
    if (!built) return std::move(built).take_error();
    return {};
}

}  // namespace brindlewick
