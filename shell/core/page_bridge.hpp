#pragma once
// The host side of the page bridge: admission and dispatch of decoded calls.
// Platform-neutral; a backend hands it decoded requests and carries its
// answers back to the page.

#include <functional>
#include <string>
#include <string_view>

#include "brindlewick/shell/application.hpp"
#include "brindlewick/shell/bridge.hpp"
#include "core/bridge_protocol.hpp"

namespace brindlewick::shell {

// Where a call was made: the labels of the window and web view.
struct call_site {
    std::string window_label;
    std::string webview_label;
};

class page_bridge {
public:
    using diagnostic_sink = std::function<void(std::string_view line)>;

    page_bridge(app_handle app, std::string invoke_key, command_handler commands, facility_commands facilities,
                diagnostic_sink diagnostics = write_to_standard_error);

    // The run's key, for the page script only: it is never logged.
    const std::string& invoke_key() const { return m_invoke_key; }

    // Admission of one call: classify the caller, compare the key, check
    // access, dispatch. Every path answers through the responder exactly
    // once, except a wrong key: the call is dropped unanswered.
    void admit(bridge_request request, const call_site& site, call_responder responder) const;

    // The origin that may read answers on the "ipc" scheme: the caller's own
    // origin when some rule of the grant could admit that caller, else empty.
    std::string readable_by(std::string_view origin) const;

    static void write_to_standard_error(std::string_view line);

private:
    void dispatch(invoke_call call) const;

    app_handle m_app;
    std::string m_invoke_key;
    command_handler m_commands;
    facility_commands m_facilities;
    diagnostic_sink m_diagnostics;
};

// The texts that a refused or unknown call receives.
std::string not_allowed_text(std::string_view command);
std::string not_found_text(std::string_view command);

// The line written when a call with a wrong key is dropped. It names the
// received key (shortened, control characters escaped) and never the run's.
std::string wrong_key_line(std::string_view received_key);

}  // namespace brindlewick::shell
