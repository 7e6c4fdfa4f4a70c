#pragma once
// Everything start-up hands to the shell, as one immutable value.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brindlewick/shell/access.hpp"
#include "brindlewick/shell/config.hpp"
#include "brindlewick/shell/local_content.hpp"

namespace brindlewick::shell {

enum class page_isolation { plain };

struct app_context {
    app_config config;
    package_info package;
    window_icon default_window_icon;
    shell::local_content content;
    access_grant grant;
    page_isolation isolation = page_isolation::plain;
    std::vector<std::string> extra_page_scripts;
};

// The documents embedded into the executable at build time.
struct embedded_documents {
    std::string_view app_config;
    std::string_view capability;
    std::span<const std::uint8_t> icon_rgba;
    shell::local_content content;
};

// Parses and resolves the embedded documents. Throws std::runtime_error with
// a message naming the defect when a document or a value in it is malformed.
app_context build_app_context(const embedded_documents& documents);

}  // namespace brindlewick::shell
