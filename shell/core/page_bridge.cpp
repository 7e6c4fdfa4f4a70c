#include "core/page_bridge.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "core/access_check.hpp"
#include "core/origin_pattern.hpp"

namespace brindlewick::shell {
namespace {

constexpr std::string_view plugin_prefix = "plugin:";

// Compares without an early exit, so that the time taken does not tell how
// much of a guessed key was right.
bool same_key(std::string_view a, std::string_view b) {
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    const auto length = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < length; ++i) {
        const auto x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const auto y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= static_cast<unsigned char>(x ^ y);
    }
    return difference == 0;
}

}  // namespace

std::string not_allowed_text(std::string_view command) { return fmt::format("Command {} not allowed by ACL", command); }

std::string not_found_text(std::string_view command) { return fmt::format("Command {} not found", command); }

// Only the first characters of the received key are shown: enough to tell
// one stale page from another, never enough to put a key that the sender
// almost had right, or the run's own key, into a log.
std::string wrong_key_line(std::string_view received_key) {
    constexpr std::size_t shown = 8;
    std::string printable;
    for (unsigned char c : received_key.substr(0, shown)) {
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"')
            printable += static_cast<char>(c);
        else
            printable += fmt::format("\\x{:02x}", c);
    }
    return fmt::format("page bridge: dropped a call with a wrong invoke key (received \"{}{}\", {} bytes)", printable,
                       received_key.size() > shown ? "..." : "", received_key.size());
}

page_bridge::page_bridge(app_handle app, std::string invoke_key, command_handler commands, facility_commands facilities,
                         diagnostic_sink diagnostics)
    : m_app(std::move(app)),
      m_invoke_key(std::move(invoke_key)),
      m_commands(std::move(commands)),
      m_facilities(std::move(facilities)),
      m_diagnostics(std::move(diagnostics)) {}

void page_bridge::write_to_standard_error(std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(stderr);
}

void page_bridge::admit(bridge_request request, const call_site& site, call_responder responder) const {
    const auto from = classify_caller(request.page_address);
    if (!same_key(request.invoke_key, m_invoke_key)) {
        m_diagnostics(wrong_key_line(request.invoke_key));
        return;
    }
    auto decision = check_access(m_app.context().grant, request.command, site.window_label, site.webview_label, from);
    if (!decision.admitted) {
        responder.reject(not_allowed_text(request.command));
        return;
    }
    dispatch(invoke_call{std::move(request.command), std::move(request.payload), std::move(responder),
                         std::move(decision.rules)});
}

void page_bridge::dispatch(invoke_call call) const {
    if (call.command.starts_with(plugin_prefix)) {
        const auto found = m_facilities.find(call.command);
        if (found == m_facilities.end()) {
            call.responder.reject(not_found_text(call.command));
            return;
        }
        found->second(call, m_app);
        return;
    }
    if (!m_commands || !m_commands(call, m_app)) call.responder.reject(not_found_text(call.command));
}

// Local content is ours and may always read its answers. A remote page may
// when at least one rule could admit its origin; any other page cannot read
// answers on this scheme at all (its calls fall back and are refused there).
std::string page_bridge::readable_by(std::string_view origin) const {
    const auto from = classify_caller(origin);
    if (from.is_local()) return std::string(origin);
    for (const auto& [key, rules] : m_app.context().grant.allowed)
        for (const auto& rule : rules)
            if (rule.caller_context == command_rule::context::remote && rule.origin &&
                origin_matches(*rule.origin, origin))
                return std::string(origin);
    return {};
}

}  // namespace brindlewick::shell
