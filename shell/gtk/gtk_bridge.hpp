#pragma once
// The page bridge on WebKitGTK: the "ipc" scheme, the bridge's page scripts
// and the fallback script-message handler. Decisions are the core's
// page_bridge; this only translates WebKit objects to and from it.

#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <vector>

#include "core/page_bridge.hpp"

namespace brindlewick::shell::gtk {

// Registers the "ipc" scheme once for the web context that every web view
// of the application shares, as secure (so that an https page may call it
// without mixed-content blocking) and CORS-enabled (so that a page of
// another origin may fetch from it at all; which origins may read the
// answers is decided per request).
void register_ipc_scheme(WebKitWebContext* context, std::shared_ptr<const page_bridge> bridge);

// Injects the bridge's scripts into the web view's main frame and connects
// its fallback channel.
void attach_page_bridge(WebKitWebView* webview, std::shared_ptr<const page_bridge> bridge, call_site site);

// Injects scripts at the start of every main-frame document, after the bridge's.
void inject_page_scripts(WebKitWebView* webview, const std::vector<std::string>& scripts);

}  // namespace brindlewick::shell::gtk
