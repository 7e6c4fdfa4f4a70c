#pragma once
// The page scripts of the bridge, ready to inject at document start into the
// main frame, in this order: the internals, then the transport.

#include <string>
#include <string_view>
#include <vector>

#include "brindlewick/shell/opener.hpp"

namespace brindlewick::shell {

struct bridge_script_settings {
    std::string_view invoke_key;
    std::string_view window_label;
    std::string_view webview_label;
};

std::vector<std::string> bridge_page_scripts(const bridge_script_settings& settings);

// The scripts of the registered facilities, injected after the bridge's: the
// opener's link-click script when it is switched on.
std::vector<std::string> facility_page_scripts(const opener_options* opener);

}  // namespace brindlewick::shell
