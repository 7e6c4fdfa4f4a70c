#include "gtk/gtk_application.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "core/facility_commands.hpp"
#include "core/invoke_key.hpp"
#include "core/menu_model.hpp"
#include "core/semantic_version.hpp"
#include "gtk/gtk_bridge.hpp"
#include "gtk/gtk_menu.hpp"
#include "gtk/gtk_local_scheme.hpp"
#include "gtk/gtk_renderer_choice.hpp"
#include "gtk/gtk_tls_trust.hpp"
#include "gtk/gtk_website_data.hpp"

namespace brindlewick::shell::gtk {
namespace {

// The setup hook runs inside a GLib signal emission, a context that a fatal
// error must not unwind through: the only honest way out is to abort.
[[noreturn]] void abort_with(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fprintf(stderr, "the application cannot continue after a failure during setup; aborting\n");
    std::fflush(stderr);
    std::abort();
}

// Desktop application ids follow D-Bus name rules; the identifier is derived
// from the service's host so that it already does, but check before use.
result<std::string> application_id(const std::string& identifier) {
    if (!g_application_id_is_valid(identifier.c_str()))
        return fail("the application identifier \"" + identifier + "\" is not a valid application id");
    return identifier;
}

}  // namespace

gtk_app::gtk_app(app_context context, application_builder::registrations registrations)
    : m_state(std::make_shared<app_state>()), m_registrations(std::move(registrations)) {
    m_state->context = std::move(context);
    m_state->opener = m_registrations.opener;
}

gtk_app& gtk_app::of(application& app) { return static_cast<gtk_app&>(app); }

const app_config& gtk_app::config() const { return m_state->context.config; }

app_handle gtk_app::handle() const { return app_handle(m_state); }

bool gtk_app::claim_label(const std::string& label) { return m_labels.insert(label).second; }

result<void> gtk_app::build() {
    // The program name becomes the window's class, which desktop entries match.
    g_set_prgname(config().identifier.c_str());
    choose_renderers();
    if (!gtk_init_check()) return fail("the windowing system could not be initialised: no display could be opened");
    auto key = make_invoke_key();
    if (!key) return std::move(key).take_error();
    m_bridge = std::make_shared<page_bridge>(handle(), std::move(key.value()), m_registrations.commands,
                                             registered_facility_commands(m_registrations.opener));
    auto id = application_id(config().identifier);
    if (!id) return std::move(id).take_error();
    g_set_application_name(config().product_name.c_str());
    m_native = g_object_ptr<GtkApplication>::adopt(gtk_application_new(id.value().c_str(), G_APPLICATION_DEFAULT_FLAGS));
    // The program bundles no resources (its menu is built in code). Without a
    // base path the toolkit looks for none, and it does not load the icon
    // theme and its style sheet while registering, ahead of the page's load.
    g_application_set_resource_base_path(G_APPLICATION(m_native.get()), nullptr);
    g_signal_connect(m_native.get(), "startup", G_CALLBACK(startup_callback), this);
    g_signal_connect(m_native.get(), "activate", G_CALLBACK(on_activate), this);
    GError* raw_error = nullptr;
    if (!g_application_register(G_APPLICATION(m_native.get()), nullptr, &raw_error)) {
        g_error_ptr error(raw_error);
        return fail(error ? error->message : "the application could not be registered");
    }
    // A second start only asks the first instance to show its window and
    // ends: it shows no menu of its own.
    if (g_application_get_is_remote(G_APPLICATION(m_native.get()))) return {};
    // GTK takes a menu bar only from a registered application; no window
    // exists yet, so every window is built with it.
    return install_standard_menu();
}

// The menu is built once, before any window exists, and never changes.
result<void> gtk_app::install_standard_menu() {
    const auto& package = m_state->context.package;
    const char* running_name = g_get_application_name();
    const auto bar = standard_menu_bar(package.name, running_name ? running_name : "");
    return install_menu_bar(m_native.get(), bar,
                            {package.name, format_semantic_version(package.version), m_state->context.default_window_icon});
}

int gtk_app::run() { return g_application_run(G_APPLICATION(m_native.get()), 0, nullptr); }

void gtk_app::startup_callback(GApplication*, gpointer self) { static_cast<gtk_app*>(self)->on_startup(); }

void gtk_app::on_startup() {
    m_session = g_object_ptr<WebKitNetworkSession>::adopt(make_persistent_session(config().identifier));
    trust_extra_certificates(m_session.get());
    // Every web view of the shell uses the default web context, so
    // registering there, before the first window, serves the origin to all.
    const auto& context = m_state->context;
    register_local_scheme(webkit_web_context_get_default(),
                          std::make_shared<const local_site>(local_site{
                              .content = context.content,
                              .content_security_policy = context.config.security.content_security_policy,
                          }));
    register_ipc_scheme(webkit_web_context_get_default(), m_bridge);
}

// Activated again when the program is started a second time in the same
// session: that start ends at once and this instance shows its window.
void gtk_app::on_activate(GApplication*, gpointer self) {
    auto& app = *static_cast<gtk_app*>(self);
    if (app.m_setup_done) {
        app.present_first_window();
        return;
    }
    app.m_setup_done = true;
    app.create_configured_windows();
    app.call_setup_hook();
}

void gtk_app::present_first_window() {
    auto* windows = gtk_application_get_windows(m_native.get());
    if (windows) gtk_window_present(GTK_WINDOW(windows->data));
}

void gtk_app::create_configured_windows() {
    for (const auto& definition : config().windows) {
        if (!definition.create) continue;
        auto builder = window_builder::make(*this, definition);
        if (!builder) abort_with("Failed to setup app: " + builder.error());
        auto built = std::move(builder.value()).build();
        if (!built) abort_with("Failed to setup app: " + built.error());
    }
}

void gtk_app::call_setup_hook() {
    if (!m_registrations.setup_hook) return;
    try {
        auto outcome = m_registrations.setup_hook(*this);
        if (!outcome) abort_with("Failed to setup app: error encountered during setup hook: " + outcome.error());
    } catch (const std::exception& error) {
        abort_with(std::string("fatal error in the setup hook: ") + error.what());
    }
}

}  // namespace brindlewick::shell::gtk
