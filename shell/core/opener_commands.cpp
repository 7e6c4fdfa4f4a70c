#include "core/opener_commands.hpp"

#include <thread>

#include "brindlewick/shell/call_arguments.hpp"
#include "core/url_scope.hpp"

namespace brindlewick::shell {
namespace {

// Allowed when the scope of at least one admitting rule allows it; a rule
// without a scope allows nothing.
bool scope_allows(const invoke_call& call, const std::string& url, const std::optional<std::string>& app) {
    for (const auto* rule : call.admitted_by)
        if (rule && rule->scope && url_scope_admits(*rule->scope, url, app)) return true;
    return false;
}

}  // namespace

std::string not_allowed_to_open_text(std::string_view url, const std::optional<std::string>& app) {
    std::string text = "Not allowed to open url " + std::string(url);
    if (app) text += " with " + *app;
    return text;
}

facility_command open_url_command(std::shared_ptr<const system_opener> opener) {
    return [opener = std::move(opener)](invoke_call& call, const app_handle&) {
        auto url = string_argument(call.command, "url", call.payload);
        if (!url) return call.responder.reject(url.error());
        auto app = optional_string_argument(call.command, "with", call.payload);
        if (!app) return call.responder.reject(app.error());
        if (!scope_allows(call, url.value(), app.value()))
            return call.responder.reject(not_allowed_to_open_text(url.value(), app.value()));
        // Starting a process must not hold up the page's other calls or the
        // window; the answer follows as soon as the handler has started.
        std::thread([opener, target = std::move(url).value(), responder = call.responder]() mutable {
            auto started = opener->open_detached(target);
            if (started)
                responder.resolve(nullptr);
            else
                responder.reject(started.error());
        }).detach();
    };
}

}  // namespace brindlewick::shell
