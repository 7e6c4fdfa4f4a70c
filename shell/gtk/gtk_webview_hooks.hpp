#pragma once
// The program's policies and the shell's own handlers, attached to one web view.

#include <webkit/webkit.h>

#include <memory>
#include <string>

#include "brindlewick/shell/application.hpp"
#include "core/app_origin.hpp"

namespace brindlewick::shell::gtk {

using shell::local_content_address;

struct webview_hooks {
    std::string label;
    std::unique_ptr<app_handle> app;
    new_window_handler new_window;
    download_handler download;
};

// Keeps the hooks alive as long as the web view and connects its signals.
void attach_webview_hooks(WebKitWebView* webview, webview_hooks hooks);

}  // namespace brindlewick::shell::gtk
