// Builds a window and its web view from a window definition and routes the
// web view's callbacks to the program's policies.

#include <fmt/format.h>

#include <cmath>

#include "core/bridge_scripts.hpp"
#include "gtk/gtk_application.hpp"
#include "gtk/gtk_local_scheme.hpp"
#include "gtk/gtk_bridge.hpp"
#include "gtk/gtk_heap_trim.hpp"
#include "gtk/gtk_menu_focus.hpp"
#include "gtk/gtk_placement.hpp"
#include "gtk/gtk_webview_hooks.hpp"
#include "gtk/gtk_window_identity.hpp"

namespace brindlewick::shell {

struct window_builder::impl {
    gtk::gtk_app* app = nullptr;
    window_definition definition;
    gtk::webview_hooks hooks;
};

namespace {

int logical_pixels(double value) { return static_cast<int>(std::lround(value)); }

WebKitSettings* make_settings(const window_definition& definition) {
    auto* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, definition.devtools.value_or(false));
    webkit_settings_set_enable_tabs_to_links(settings, TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_enable_javascript(settings, !definition.javascript_disabled);
    if (definition.user_agent) webkit_settings_set_user_agent(settings, definition.user_agent->c_str());
    return settings;
}

GtkWidget* make_webview(WebKitNetworkSession* session, const window_definition& definition) {
    auto settings = gtk::g_object_ptr<WebKitSettings>::adopt(make_settings(definition));
    auto* webview = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW,
                                            "network-session", session,
                                            "settings", settings.get(),
                                            nullptr));
    gtk_widget_set_hexpand(webview, TRUE);
    gtk_widget_set_vexpand(webview, TRUE);
    // The minimum belongs to the content area: the window adds its menu bar.
    gtk_widget_set_size_request(webview, logical_pixels(definition.min_width.value_or(0)),
                                logical_pixels(definition.min_height.value_or(0)));
    return webview;
}

// The toolkit's interactive inspector would be developer tools for anyone at
// the keyboard (Debian enables its key binding by default): application
// windows answer the binding without opening it.
gboolean refuse_debugging(GtkWindow*, gboolean) { return FALSE; }

void refuse_interactive_debugging() {
    static const bool overridden = [] {
        g_signal_override_class_handler("enable-debugging", GTK_TYPE_APPLICATION_WINDOW, G_CALLBACK(refuse_debugging));
        return true;
    }();
    (void)overridden;
}

GtkWindow* make_window(GtkApplication* app, const window_definition& definition) {
    auto* window = GTK_WINDOW(gtk_application_window_new(app));
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), FALSE);
    gtk_window_set_title(window, definition.title.c_str());
    gtk_window_set_resizable(window, definition.resizable);
    gtk_window_set_decorated(window, definition.decorations);
    gtk_window_set_deletable(window, definition.closable);
    if (!definition.devtools.value_or(false)) refuse_interactive_debugging();
    return window;
}

// The menu bar sits above the web view, so the window's default height is
// the content height plus the menu bar's natural height.
int add_menu_bar(GtkApplication* app, GtkWindow* window, GtkWidget* box, GtkWidget* webview) {
    auto* model = gtk_application_get_menubar(app);
    if (!model) return 0;
    auto* menubar = gtk_popover_menu_bar_new_from_model(model);
    gtk_box_prepend(GTK_BOX(box), menubar);
    gtk::return_focus_after_menus(window, menubar, webview);
    int height = 0;
    gtk_widget_measure(menubar, GTK_ORIENTATION_VERTICAL, -1, nullptr, &height, nullptr, nullptr);
    return height;
}

void show_application_identity_for(gtk::gtk_app& app, GtkWindow* window) {
    const auto handle = app.handle();
    gtk::show_application_identity(window, handle.config().identifier, handle.context().default_window_icon);
}

std::string initial_address(const page_address& url) {
    if (url.type == page_address::kind::external) return url.text;
    return gtk::local_content_address(url.text);
}

}  // namespace

window_builder::window_builder(std::unique_ptr<impl> state) : m_impl(std::move(state)) {}
window_builder::window_builder(window_builder&&) noexcept = default;
window_builder& window_builder::operator=(window_builder&&) noexcept = default;
window_builder::~window_builder() = default;

result<window_builder> window_builder::make(application& app, window_definition definition) {
    if (definition.label.empty()) return fail("a window needs a label");
    auto state = std::make_unique<impl>();
    state->app = &gtk::gtk_app::of(app);
    state->definition = std::move(definition);
    return window_builder(std::move(state));
}

window_builder& window_builder::on_new_window(new_window_handler handler) {
    m_impl->hooks.new_window = std::move(handler);
    return *this;
}

window_builder& window_builder::on_download(download_handler handler) {
    m_impl->hooks.download = std::move(handler);
    return *this;
}

result<window_handles> window_builder::build() && {
    auto& app = *m_impl->app;
    const auto& definition = m_impl->definition;
    if (!app.claim_label(definition.label))
        return fail(fmt::format("a window with label `{}` already exists", definition.label));

    auto* window = make_window(app.native(), definition);
    auto* webview = make_webview(app.network_session(), definition);
    auto* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(content), webview);
    gtk_window_set_child(window, content);
    m_impl->hooks.label = definition.label;
    m_impl->hooks.app = std::make_unique<app_handle>(app.handle());
    gtk::attach_webview_hooks(WEBKIT_WEB_VIEW(webview), std::move(m_impl->hooks));
    gtk::attach_page_bridge(WEBKIT_WEB_VIEW(webview), app.bridge(), {definition.label, definition.label});
    const auto* opener = app.handle().opener();
    gtk::inject_page_scripts(WEBKIT_WEB_VIEW(webview), facility_page_scripts(opener ? &opener->options() : nullptr));
    gtk::trim_heap_after_loads(WEBKIT_WEB_VIEW(webview));
    // The load starts the web content process, the longest step before the
    // page shows: the menu bar is built, and the window shown, while that
    // process starts. Whatever must see the first navigation (the policies,
    // the bridge, the page scripts) is attached above.
    const auto address = initial_address(definition.url);
    gtk::remember_creation_url(WEBKIT_WEB_VIEW(webview), address);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(webview), address.c_str());

    const int menubar_height = add_menu_bar(app.native(), window, content, webview);
    gtk_window_set_default_size(window, logical_pixels(definition.width),
                                logical_pixels(definition.height) + menubar_height);
    show_application_identity_for(app, window);
    if (definition.center) gtk::center_when_mapped(window);
    if (definition.maximized) gtk_window_maximize(window);
    if (definition.fullscreen) gtk_window_fullscreen(window);
    gtk_widget_grab_focus(webview);
    if (definition.visible) gtk_window_present(window);
    return window_handles{definition.label, definition.label};
}

}  // namespace brindlewick::shell
