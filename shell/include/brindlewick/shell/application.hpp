#pragma once
// What the program sees of the running application: a shareable handle, the
// window builder and the records that the web-view policies receive.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "brindlewick/shell/config.hpp"
#include "brindlewick/shell/context.hpp"
#include "brindlewick/shell/opener.hpp"
#include "brindlewick/shell/result.hpp"

namespace brindlewick::shell {

struct app_state;

// A cheap, shareable reference to the running application.
class app_handle {
public:
    explicit app_handle(std::shared_ptr<const app_state> state);

    const app_context& context() const;
    const app_config& config() const;

    // The registered system opener, or null when none was registered.
    const system_opener* opener() const;

    // The path service: the user's Downloads folder, looked up afresh.
    result<std::filesystem::path> downloads_folder() const;

private:
    std::shared_ptr<const app_state> m_state;
};

struct window_features {
    std::optional<logical_size> size;
    std::optional<logical_position> position;
};

struct new_window_request {
    std::string url;  // absolute URL, already parsed by the web-view layer
    window_features features;
};

enum class new_window_answer { allow, deny };

struct download_event {
    enum class kind { requested, finished };
    kind type = kind::requested;
    std::string url;
    std::filesystem::path destination;          // requested: may be replaced
    std::optional<std::filesystem::path> path;  // finished: never set here
    bool success = false;                       // finished
};

// The web view that a policy is consulted for.
struct webview_ref {
    std::string label;
    app_handle app;
};

using new_window_handler = std::function<new_window_answer(new_window_request request)>;
using download_handler = std::function<bool(const webview_ref& webview, download_event& event)>;

struct window_handles {
    std::string window_label;
    std::string webview_label;
};

class application;

// Builds one window and its web view from a window definition.
class window_builder {
public:
    static result<window_builder> make(application& app, window_definition definition);
    window_builder(window_builder&&) noexcept;
    window_builder& operator=(window_builder&&) noexcept;
    ~window_builder();

    window_builder& on_new_window(new_window_handler handler);
    window_builder& on_download(download_handler handler);
    result<window_handles> build() &&;

    struct impl;

private:
    explicit window_builder(std::unique_ptr<impl> state);
    std::unique_ptr<impl> m_impl;
};

// The running application as the setup hook receives it.
class application {
public:
    virtual ~application() = default;
    virtual const app_config& config() const = 0;
    virtual app_handle handle() const = 0;
};

}  // namespace brindlewick::shell
