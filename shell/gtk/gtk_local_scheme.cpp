#include "gtk/gtk_local_scheme.hpp"

#include <fmt/format.h>

#include <string_view>

#include "brindlewick/shell/log.hpp"
#include "core/app_origin.hpp"
#include "gtk/gobject_ptr.hpp"

namespace brindlewick::shell::gtk {
namespace {

constexpr const char* creation_url_key = "brindlewick-creation-url";
// Enough to answer a page and its subresources side by side; the pool's
// threads are not the main thread and never touch a WebKit object.
constexpr int worker_threads = 4;

struct scheme_handler {
    std::shared_ptr<const local_site> site;
    GMainContext* main_context = nullptr;  // where requests are finished
    GThreadPool* pool = nullptr;
};

// One request in flight. Created and destroyed on the main thread; the
// worker reads `url` and `webview_url` and writes only `response`.
struct pending_request {
    g_object_ptr<WebKitURISchemeRequest> request;
    std::string url;
    std::string webview_url;
    std::shared_ptr<const local_site> site;
    GMainContext* main_context = nullptr;
    local_response response;
};

std::string creation_url_of(WebKitURISchemeRequest* request) {
    auto* webview = webkit_uri_scheme_request_get_web_view(request);
    if (!webview) return {};
    auto* url = static_cast<const char*>(g_object_get_data(G_OBJECT(webview), creation_url_key));
    return url ? url : "";
}

g_object_ptr<WebKitURISchemeResponse> to_webkit(local_response& response) {
    auto* body = new std::string(std::move(response.body));
    auto* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer data) { delete static_cast<std::string*>(data); }, body);
    auto stream = g_object_ptr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    auto size = static_cast<gint64>(g_bytes_get_size(bytes));
    g_bytes_unref(bytes);
    auto answer = g_object_ptr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status), nullptr);
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
        if (name == "Content-Type") webkit_uri_scheme_response_set_content_type(answer.get(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes the headers
    return answer;
}

// Main thread: hands the finished response to the web view. Finishing a
// request on any other thread can abort the process.
gboolean finish_on_main_thread(gpointer data) {
    std::unique_ptr<pending_request> pending(static_cast<pending_request*>(data));
    auto answer = to_webkit(pending->response);
    webkit_uri_scheme_request_finish_with_response(pending->request.get(), answer.get());
    return G_SOURCE_REMOVE;
}

// Worker thread: builds the response from plain values only.
void serve_on_worker(gpointer data, gpointer) {
    auto* pending = static_cast<pending_request*>(data);
    pending->response = serve_local_request(*pending->site, pending->url, pending->webview_url);
    // A source attached to the main context is always dispatched by the main
    // loop. g_main_context_invoke() is not enough: a worker for which the
    // default context is also its thread-default one may acquire it between
    // two iterations of the loop and run the callback itself.
    auto* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, finish_on_main_thread, pending, nullptr);
    g_source_attach(source, pending->main_context);
    g_source_unref(source);
}

// Main thread: WebKit asks for a URL of the scheme.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& handler = *static_cast<scheme_handler*>(data);
    auto pending = std::make_unique<pending_request>();
    pending->request = g_object_ptr<WebKitURISchemeRequest>::retain(request);
    pending->url = webkit_uri_scheme_request_get_uri(request);
    pending->webview_url = creation_url_of(request);
    pending->site = handler.site;
    pending->main_context = handler.main_context;
    GError* raw_error = nullptr;
    // On failure GLib still keeps the task queued for a later thread.
    if (!g_thread_pool_push(handler.pool, pending.release(), &raw_error)) {
        g_error_ptr error(raw_error);
        log::emit(log::level::error, "brindlewick::local_content",
                  fmt::format("no worker thread for a local request: {}", error ? error->message : "unknown"));
    }
}

}  // namespace

void register_local_scheme(WebKitWebContext* context, std::shared_ptr<const local_site> site) {
    auto* handler = new scheme_handler{std::move(site), g_main_context_default(), nullptr};
    // Non-exclusive threads: GLib shares idle ones and creates up to the limit.
    handler->pool = g_thread_pool_new(serve_on_worker, nullptr, worker_threads, FALSE, nullptr);
    const std::string scheme(app_scheme);
    // The handler lives as long as the web context, which is the process.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_scheme_request, handler, nullptr);
    auto* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void remember_creation_url(WebKitWebView* webview, const std::string& url) {
    g_object_set_data_full(G_OBJECT(webview), creation_url_key, g_strdup(url.c_str()), g_free);
}

}  // namespace brindlewick::shell::gtk
