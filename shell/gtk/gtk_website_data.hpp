#pragma once

#include <webkit/webkit.h>

namespace brindlewick::shell::gtk {

// Keeps cookies in the default session's persistent data folder, beside the
// rest of the website data, so that they survive a restart.
void keep_cookies(WebKitNetworkSession* session);

}  // namespace brindlewick::shell::gtk
