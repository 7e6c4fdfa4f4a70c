#pragma once

#include <webkit/webkit.h>

#include <string>

namespace brindlewick::shell::gtk {

// The application's own persistent network session. Its website data lives in
// folders named after the application's identifier under the user's data and
// cache folders, apart from other WebKit programs, and its cookies are kept
// there too, so that all of it survives a restart.
WebKitNetworkSession* make_persistent_session(const std::string& identifier);

}  // namespace brindlewick::shell::gtk
