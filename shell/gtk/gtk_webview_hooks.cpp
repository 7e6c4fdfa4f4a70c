#include "gtk/gtk_webview_hooks.hpp"

#include "core/url.hpp"
#include "gtk/gtk_downloads.hpp"

namespace brindlewick::shell::gtk {
namespace {

webview_hooks& hooks_of(gpointer data) { return *static_cast<webview_hooks*>(data); }

// A page asked for a new window. No web view is ever returned: the answer
// "deny" is the only one this shell can give without a second window.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto& hooks = hooks_of(data);
    if (!hooks.new_window) return nullptr;
    auto* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!uri) return nullptr;
    auto url = parse_absolute_url(uri);
    if (!url) return nullptr;
    (void)hooks.new_window(new_window_request{url->text, window_features{}});
    return nullptr;
}

// The web content process ended unexpectedly: load the page again in the
// same web view so that the window never shows a dead page.
void on_web_process_terminated(WebKitWebView* webview, WebKitWebProcessTerminationReason, gpointer) {
    webkit_web_view_reload(webview);
}

}  // namespace

void attach_webview_hooks(WebKitWebView* webview, webview_hooks hooks) {
    auto* stored = new webview_hooks(std::move(hooks));
    g_object_set_data_full(G_OBJECT(webview), "brindlewick-hooks", stored,
                           [](gpointer data) { delete static_cast<webview_hooks*>(data); });
    g_signal_connect(webview, "create", G_CALLBACK(on_create), stored);
    g_signal_connect(webview, "web-process-terminated", G_CALLBACK(on_web_process_terminated), stored);
    attach_downloads(webview, *stored);
}

}  // namespace brindlewick::shell::gtk
