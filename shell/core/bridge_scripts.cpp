/*
 * Builds the page scripts from embedded byte spans. Each script is a function expression that gets
 * called with its JSON settings, and facility scripts are added without settings.
 */
#include "core/bridge_scripts.hpp"

#include <cstdint>
#include <span>

#include <nlohmann/json.hpp>

#include "core/bridge_protocol.hpp"

namespace brindlewick::shell::scripts {
std::span<const std::uint8_t> bridge_internals_js();
std::span<const std::uint8_t> bridge_transport_js();
std::span<const std::uint8_t> link_click_js();
}  // namespace brindlewick::shell::scripts

namespace brindlewick::shell {
namespace {

std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Each script is a function expression; the settings become its argument.
std::string applied(std::string_view function_expression, const std::string& settings) {
    std::string script(function_expression);
    while (!script.empty() && (script.back() == '\n' || script.back() == ' ')) script.pop_back();
    return script + "(" + settings + ");\n";
}

}  // namespace

std::vector<std::string> bridge_page_scripts(const bridge_script_settings& settings) {
    // Only the transport is given the key.
    const auto labels = json_text({{"windowLabel", settings.window_label}, {"webviewLabel", settings.webview_label}});
    const auto transport = json_text({{"invokeKey", settings.invoke_key}});
    return {applied(as_text(scripts::bridge_internals_js()), labels),
            applied(as_text(scripts::bridge_transport_js()), transport)};
}

std::vector<std::string> facility_page_scripts(const opener_options* opener) {
    std::vector<std::string> scripts;
    // A null opener, or one with link_click_script off, gives an empty list.
    if (opener && opener->link_click_script) scripts.emplace_back(as_text(scripts::link_click_js()));
    return scripts;
}

}  // namespace brindlewick::shell
