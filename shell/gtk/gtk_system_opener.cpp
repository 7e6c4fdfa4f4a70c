// The system opener on a freedesktop desktop: xdg-open for URLs and files, the
// FileManager1 D-Bus interface for showing a file in its folder.

#include <gio/gio.h>

#include <fmt/format.h>

#include "brindlewick/shell/log.hpp"
#include "brindlewick/shell/opener.hpp"
#include "core/detached_process.hpp"
#include "core/file_url.hpp"
#include "gtk/gobject_ptr.hpp"
#include "gtk/gtk_opener_tool.hpp"

namespace brindlewick::shell {
namespace {

constexpr const char* file_manager_name = "org.freedesktop.FileManager1";
constexpr const char* file_manager_path = "/org/freedesktop/FileManager1";

// Asks the session's file manager to show the item selected in its folder.
// Without a callback GIO sends the call with "no reply expected": the outcome
// is not observed, and a desktop without a file manager is not an error
// that the page could act on.
void show_items(const std::string& uri) {
    GError* raw_error = nullptr;
    auto bus = gtk::g_object_ptr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
    gtk::g_error_ptr error(raw_error);
    if (!bus) {
        log::emit(log::level::warn, "opener",
                  fmt::format("cannot reach the session bus to show {}: {}", uri, error ? error->message : "unknown error"));
        return;
    }
    const char* uris[] = {uri.c_str(), nullptr};
    g_dbus_connection_call(bus.get(), file_manager_name, file_manager_path, file_manager_name, "ShowItems",
                           g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                           nullptr, nullptr);
}

class desktop_opener final : public system_opener {
public:
    desktop_opener(opener_options options, std::filesystem::path tool) : m_options(options), m_tool(std::move(tool)) {}

    result<void> open_detached(std::string_view target) const override { return launch_detached(m_tool, target); }

    result<void> reveal_in_file_manager(const std::filesystem::path& file) const override {
        auto url = canonical_file_url(file);
        if (!url) return std::move(url).take_error();
        show_items(url.value());
        return {};
    }

    const opener_options& options() const override { return m_options; }

private:
    opener_options m_options;
    std::filesystem::path m_tool;
};

}  // namespace

std::shared_ptr<system_opener> make_system_opener(opener_options options) {
    return std::make_shared<desktop_opener>(options, gtk::opener_tool_path());
}

}  // namespace brindlewick::shell
