// The context of this executable, from the documents embedded at build time.

#include <cstdint>
#include <span>
#include <string_view>

#include "program.hpp"

namespace brindlewick::embedded {
std::span<const std::uint8_t> app_config_document();
std::span<const std::uint8_t> capability_document();
std::span<const std::uint8_t> window_icon_rgba();
shell::local_content local_content();
}  // namespace brindlewick::embedded

namespace brindlewick {
namespace {

std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

shell::app_context make_app_context() {
    return shell::build_app_context({
        .app_config = as_text(embedded::app_config_document()),
        .capability = as_text(embedded::capability_document()),
        .icon_rgba = embedded::window_icon_rgba(),
        .content = embedded::local_content(),
    });
}

}  // namespace brindlewick
