#pragma once
// The application's own origin in WebKit: its scheme is answered from the
// local content on worker threads, and every WebKit call stays on the main
// thread.

#include <webkit/webkit.h>

#include <memory>
#include <string>

#include "core/local_request.hpp"

namespace brindlewick::shell::gtk {

// Registers the scheme with `context` (once, before any of its web views
// loads) and marks it secure, so that https pages may navigate to it.
void register_local_scheme(WebKitWebContext* context, std::shared_ptr<const local_site> site);

// Remembers the URL a web view was created with: local responses to that web
// view allow exactly that URL's origin.
void remember_creation_url(WebKitWebView* webview, const std::string& url);

}  // namespace brindlewick::shell::gtk
