#include "gtk/gtk_heap_trim.hpp"

#include <malloc.h>

namespace brindlewick::shell::gtk {
namespace {

// Long enough for the frames that follow the load event to be drawn and
// their buffers released.
constexpr guint settle_milliseconds = 1000;

gboolean trim(gpointer) {
    malloc_trim(0);
    return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    g_timeout_add_full(G_PRIORITY_LOW, settle_milliseconds, trim, nullptr, nullptr);
}

}  // namespace

void trim_heap_after_loads(WebKitWebView* webview) {
    g_signal_connect(webview, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace brindlewick::shell::gtk
