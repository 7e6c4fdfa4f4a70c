#pragma once
// The GTK application behind the shell's application interface.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <set>
#include <string>

#include "brindlewick/shell/builder.hpp"
#include "core/app_state.hpp"
#include "core/page_bridge.hpp"
#include "gtk/gobject_ptr.hpp"

namespace brindlewick::shell::gtk {

class gtk_app final : public application {
public:
    gtk_app(app_context context, application_builder::registrations registrations);

    // Initialises GTK and registers the application. Fails with the
    // toolkit's reason (no display, an invalid identifier, a bus error).
    result<void> build();
    // Runs the event loop; returns the exit status once it has stopped.
    int run();

    const app_config& config() const override;
    app_handle handle() const override;

    GtkApplication* native() const { return m_native.get(); }
    WebKitNetworkSession* network_session() const { return m_session.get(); }
    const command_handler& commands() const { return m_registrations.commands; }
    // Made when the application is built; one invoke key per run.
    const std::shared_ptr<const page_bridge>& bridge() const { return m_bridge; }

    // Window labels are unique for the life of the application.
    bool claim_label(const std::string& label);

    static gtk_app& of(application& app);

private:
    void on_startup();
    static void startup_callback(GApplication* native, gpointer self);
    static void on_activate(GApplication* native, gpointer self);
    result<void> install_standard_menu();
    void create_configured_windows();
    void present_first_window();
    void call_setup_hook();

    std::shared_ptr<app_state> m_state;
    application_builder::registrations m_registrations;
    std::shared_ptr<const page_bridge> m_bridge;
    g_object_ptr<GtkApplication> m_native;
    g_object_ptr<WebKitNetworkSession> m_session;
    std::set<std::string> m_labels;
    bool m_setup_done = false;
};

}  // namespace brindlewick::shell::gtk
