#pragma once
// Downloads of one web view: which navigations become downloads and where
// WebKit saves them, decided by core and the program's download handler.

#include <webkit/webkit.h>

#include "gtk/gtk_webview_hooks.hpp"

namespace brindlewick::shell::gtk {

// Routes the web view's downloads to hooks.download. The hooks must live as
// long as the web view. A web view without a download handler gets no
// downloads: they are cancelled before anything is written.
void attach_downloads(WebKitWebView* webview, const webview_hooks& hooks);

}  // namespace brindlewick::shell::gtk
