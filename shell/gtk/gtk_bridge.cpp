#include "gtk/gtk_bridge.hpp"

#include <string>

#include "core/bridge_scripts.hpp"
#include "core/committed_page.hpp"
#include "gtk/gobject_ptr.hpp"
#include "gtk/gtk_main_thread.hpp"

namespace brindlewick::shell::gtk {
namespace {

constexpr const char* state_key = "brindlewick-page-bridge";
constexpr std::size_t body_limit = 64 * 1024 * 1024;

// What the bridge keeps per web view.
struct view_state {
    std::shared_ptr<const page_bridge> bridge;
    call_site site;
    // The fallback channel attributes every message to this page; see
    // on_fallback_message.
    committed_page page;
};

view_state* state_of(WebKitWebView* webview) {
    return webview ? static_cast<view_state*>(g_object_get_data(G_OBJECT(webview), state_key)) : nullptr;
}

// A reference to a web view that does not keep it alive.
class weak_view {
public:
    explicit weak_view(WebKitWebView* webview) { g_weak_ref_init(&m_ref, webview); }
    ~weak_view() { g_weak_ref_clear(&m_ref); }
    weak_view(const weak_view&) = delete;
    weak_view& operator=(const weak_view&) = delete;
    g_object_ptr<WebKitWebView> get() {
        return g_object_ptr<WebKitWebView>::adopt(static_cast<WebKitWebView*>(g_weak_ref_get(&m_ref)));
    }

private:
    GWeakRef m_ref;
};

void run_script(WebKitWebView* webview, const std::string& script) {
    webkit_web_view_evaluate_javascript(webview, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

// ---- the "ipc" scheme -------------------------------------------------------

header_list read_headers(WebKitURISchemeRequest* request) {
    header_list headers;
    if (auto* native = webkit_uri_scheme_request_get_http_headers(request))
        soup_message_headers_foreach(
            native,
            [](const char* name, const char* value, gpointer list) {
                static_cast<header_list*>(list)->emplace_back(name, value);
            },
            &headers);
    return headers;
}

// The request body. WebKit hands it over as an in-memory stream.
bool read_body(WebKitURISchemeRequest* request, raw_bytes& body) {
    auto stream = g_object_ptr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    if (!stream) return true;
    std::uint8_t chunk[16384];
    while (true) {
        const auto got = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, nullptr);
        if (got < 0 || body.size() + static_cast<std::size_t>(got) > body_limit) return false;
        if (got == 0) return true;
        body.insert(body.end(), chunk, chunk + got);
    }
}

void finish(WebKitURISchemeRequest* request, const scheme_response& answer) {
    auto bytes = g_bytes_new(answer.body.data(), answer.body.size());
    auto stream = g_object_ptr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    auto response = g_object_ptr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", answer.content_type.c_str());
    for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_ipc_request(WebKitURISchemeRequest* native, gpointer) {
    auto* state = state_of(webkit_uri_scheme_request_get_web_view(native));
    scheme_request request;
    const char* method = webkit_uri_scheme_request_get_http_method(native);
    request.method = method ? method : "GET";
    request.url = webkit_uri_scheme_request_get_uri(native);
    request.headers = read_headers(native);
    const auto origin = std::string(find_header(request.headers, "Origin").value_or(""));
    const auto readable = state ? state->bridge->readable_by(origin) : std::string();
    if (!state) return finish(native, defect_response("the request does not come from a web view of this application", {}));
    if (is_preflight(request)) return finish(native, preflight_response(request, readable));
    if (!read_body(native, request.body)) return finish(native, defect_response("the request body cannot be read", readable));
    auto decoded = decode_scheme_request(request);
    if (!decoded) return finish(native, defect_response(decoded.error(), readable));

    // The answer may come from another thread; it finishes the request on the
    // main thread. A call that is never answered keeps its request pending.
    auto held = g_object_ptr<WebKitURISchemeRequest>::retain(native);
    call_responder responder([held, readable](bool success, const nlohmann::json& value) {
        auto answer = answer_response(success, value, readable);
        on_main_thread([held, answer = std::move(answer)] { finish(held.get(), answer); });
    });
    state->bridge->admit(std::move(decoded.value()), state->site, std::move(responder));
}

// ---- the fallback channel -------------------------------------------------

// WebKitGTK's script-message handler does not say which frame posted the
// message, so the caller is classified by the address of the document that
// the main frame has committed. An embedded frame of another origin is
// therefore taken for the main page; it cannot call anything all the same,
// because the bridge's scripts (and with them the invoke key) are injected
// into the main frame only and a wrong key is dropped. The address changes
// only when a new document commits, not when a navigation merely starts, so
// a page that is about to be replaced cannot borrow its successor's origin.
void on_fallback_message(WebKitUserContentManager*, JSCValue* value, gpointer data) {
    auto* webview = static_cast<WebKitWebView*>(data);
    auto* state = state_of(webview);
    if (!state || !jsc_value_is_string(value)) return;  // a message that is not text is ignored
    g_string_ptr text(jsc_value_to_string(value));
    auto decoded = decode_fallback_message(text.get(), state->page.address());
    if (!decoded) return run_script(webview, console_error_script(decoded.error()));

    auto view = std::make_shared<weak_view>(webview);
    const auto generation = state->page.generation();
    const auto callback = decoded->callback;
    const auto error = decoded->error;
    call_responder responder([view, generation, callback, error](bool success, const nlohmann::json& answer) {
        auto script = fallback_answer_script(success ? callback : error, answer);
        on_main_thread([view, generation, script = std::move(script)] {
            auto target = view->get();
            auto* current = state_of(target.get());
            if (current && current->page.generation() == generation) run_script(target.get(), script);
        });
    });
    state->bridge->admit(std::move(decoded.value()), state->site, std::move(responder));
}

void on_load_changed(WebKitWebView* webview, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    const char* uri = webkit_web_view_get_uri(webview);
    state_of(webview)->page.commit(uri ? uri : "");
}

void on_uri_changed(WebKitWebView* webview, GParamSpec*, gpointer) {
    if (const char* uri = webkit_web_view_get_uri(webview)) state_of(webview)->page.same_document(uri);
}

void add_page_script(WebKitUserContentManager* manager, const std::string& source) {
    auto* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

}  // namespace

void register_ipc_scheme(WebKitWebContext* context, std::shared_ptr<const page_bridge> bridge) {
    auto* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(ipc_scheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(ipc_scheme).c_str());
    // The web views find their bridge through their own state; the context
    // only keeps the bridge alive.
    webkit_web_context_register_uri_scheme(
        context, std::string(ipc_scheme).c_str(), on_ipc_request,
        new std::shared_ptr<const page_bridge>(std::move(bridge)),
        [](gpointer data) { delete static_cast<std::shared_ptr<const page_bridge>*>(data); });
}

void attach_page_bridge(WebKitWebView* webview, std::shared_ptr<const page_bridge> bridge, call_site site) {
    auto* manager = webkit_web_view_get_user_content_manager(webview);
    for (const auto& script : bridge_page_scripts({bridge->invoke_key(), site.window_label, site.webview_label}))
        add_page_script(manager, script);
    auto* state = new view_state{std::move(bridge), std::move(site), {}};
    g_object_set_data_full(G_OBJECT(webview), state_key, state,
                           [](gpointer data) { delete static_cast<view_state*>(data); });
    webkit_user_content_manager_register_script_message_handler(manager, "ipc", nullptr);
    g_signal_connect_object(manager, "script-message-received::ipc", G_CALLBACK(on_fallback_message), webview,
                            G_CONNECT_DEFAULT);
    g_signal_connect(webview, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect(webview, "notify::uri", G_CALLBACK(on_uri_changed), nullptr);
}

void inject_page_scripts(WebKitWebView* webview, const std::vector<std::string>& scripts) {
    auto* manager = webkit_web_view_get_user_content_manager(webview);
    for (const auto& script : scripts) add_page_script(manager, script);
}

}  // namespace brindlewick::shell::gtk
