#include "gtk/gtk_downloads.hpp"

#include <optional>
#include <string>

#include "brindlewick/shell/download_naming.hpp"
#include "brindlewick/shell/log.hpp"
#include "core/content_disposition.hpp"
#include "core/download_leftovers.hpp"
#include "core/url.hpp"

namespace brindlewick::shell::gtk {
namespace {

constexpr const char* hooks_key = "brindlewick-download-hooks";
constexpr const char* session_watched_key = "brindlewick-downloads-watched";

// One download, from its start until WebKit lets go of it. It copies what it
// needs from the hooks, because the web view may be gone before the download
// ends.
struct download_job {
    download_handler handler;
    std::optional<webview_ref> webview;
    std::string url;           // set once the handler has been asked
    std::optional<noted_file> destination;  // the empty file that holds the name
    std::optional<noted_file> partial;      // where WebKit writes the bytes meanwhile
    bool asked = false;
    bool failed = false;
    bool completed = false;

    download_job() = default;
    download_job(const download_job&) = delete;
    download_job& operator=(const download_job&) = delete;
    // WebKit removes the files of a download that fails, but a download whose
    // network process ended is dropped without a word, neither failed nor
    // finished, and its files stay: the empty one under the final name would
    // look like a finished download.
    ~download_job() {
        if (completed) return;
        if (destination) remove_if_unwritten(*destination);
        if (partial) remove_if_unchanged(*partial);
    }
};

// WebKit writes a download to this file beside its destination and renames
// it over the destination when the download completes.
std::filesystem::path partial_file_of(const std::filesystem::path& destination) {
    return destination.string() + ".wkdownload";
}

download_job& job_of(gpointer data) { return *static_cast<download_job*>(data); }

bool responds_with_attachment(WebKitURIResponse* response) {
    auto* headers = webkit_uri_response_get_http_headers(response);
    const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    return disposition && is_attachment_disposition(disposition);
}

// A response that is an attachment or that the web view cannot display is
// saved instead. Links with a download attribute need nothing here: WebKit
// turns those navigations into downloads itself.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    const auto& hooks = *static_cast<const webview_hooks*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE || !hooks.download) return FALSE;
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    auto* response = webkit_response_policy_decision_get_response(response_decision);
    if (!responds_with_attachment(response) && webkit_response_policy_decision_is_mime_type_supported(response_decision))
        return FALSE;
    webkit_policy_decision_download(decision);
    return TRUE;
}

void refuse(WebKitDownload* download) { webkit_download_cancel(download); }

// WebKit deletes the destination of a failed download and, unless allowed to
// overwrite, fails on an existing one: so it is only ever given a file that
// was created for this download a moment ago.
void save_at(WebKitDownload* download, download_job& job, const std::filesystem::path& destination) {
    auto reserved = reserve_download_path(destination);
    if (!reserved) {
        log::emit(log::level::error, "downloads", "cannot save the download: " + reserved.error());
        refuse(download);
        return;
    }
    job.destination = std::move(reserved).value();
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, job.destination->path.c_str());
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer data) {
    auto& job = job_of(data);
    auto* request = webkit_download_get_request(download);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    auto url = parse_absolute_url(uri ? uri : "");
    if (!job.handler || !url) {
        refuse(download);
        return TRUE;
    }
    job.url = url->text;
    job.asked = true;
    download_event event;
    event.type = download_event::kind::requested;
    event.url = job.url;
    event.destination = propose_download_path(download_base_folder(), suggested_name ? suggested_name : "");
    if (!job.handler(*job.webview, event)) {
        refuse(download);
        return TRUE;
    }
    save_at(download, job, event.destination);
    return TRUE;
}

// WebKit has replaced the reserved file with an empty one of its own and
// started its partial file: both now belong to this download.
void on_created_destination(WebKitDownload*, gchar*, gpointer data) {
    auto& job = job_of(data);
    if (!job.destination) return;
    if (auto own = note_file(job.destination->path)) job.destination = std::move(own);
    job.partial = note_file(partial_file_of(job.destination->path));
}

void on_failed(WebKitDownload*, GError*, gpointer data) { job_of(data).failed = true; }

void on_finished(WebKitDownload*, gpointer data) {
    auto& job = job_of(data);
    job.completed = !job.failed;
    if (!job.asked) return;
    download_event event;
    event.type = download_event::kind::finished;
    event.url = job.url;
    event.success = !job.failed;
    (void)job.handler(*job.webview, event);
}

void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer) {
    auto* job = new download_job;
    g_object_set_data_full(G_OBJECT(download), "brindlewick-download-job", job,
                           [](gpointer data) { delete static_cast<download_job*>(data); });
    auto* webview = webkit_download_get_web_view(download);
    const auto* hooks = webview ? static_cast<const webview_hooks*>(g_object_get_data(G_OBJECT(webview), hooks_key)) : nullptr;
    if (hooks && hooks->download) {
        job->handler = hooks->download;
        job->webview.emplace(webview_ref{hooks->label, *hooks->app});
    }
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), job);
    g_signal_connect(download, "created-destination", G_CALLBACK(on_created_destination), job);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), job);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), job);
}

// Downloads start on the network session, shared by the web views: watch it once.
void watch_session(WebKitNetworkSession* session) {
    if (!session || g_object_get_data(G_OBJECT(session), session_watched_key)) return;
    g_object_set_data(G_OBJECT(session), session_watched_key, GINT_TO_POINTER(1));
    g_signal_connect(session, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace

void attach_downloads(WebKitWebView* webview, const webview_hooks& hooks) {
    g_object_set_data(G_OBJECT(webview), hooks_key, const_cast<webview_hooks*>(&hooks));
    g_signal_connect(webview, "decide-policy", G_CALLBACK(on_decide_policy), const_cast<webview_hooks*>(&hooks));
    watch_session(webkit_web_view_get_network_session(webview));
}

}  // namespace brindlewick::shell::gtk
