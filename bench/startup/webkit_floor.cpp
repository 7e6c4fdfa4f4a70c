// The floor of the start-up and memory benchmarks: the same web engine with
// nothing of ours around it. One 1400 × 900 window, one web view in the
// default network session, one address. No application object, no menu, no
// settings, no scripts.
//
//   webkit_floor URL [CERTIFICATE.pem]
//
// A certificate given as the second argument is trusted for the URL's host
// and for 127.0.0.1, the way the end-to-end build of the program trusts the
// fixture service's certificate; it is read before the window is made.

#include <webkit/webkit.h>

#include <cstdio>

namespace {

bool trust_certificate(const char* url, const char* pem_path) {
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(pem_path, &error);
    if (!certificate) {
        std::fprintf(stderr, "webkit_floor: %s: %s\n", pem_path, error->message);
        g_error_free(error);
        return false;
    }
    GUri* uri = g_uri_parse(url, G_URI_FLAGS_NONE, nullptr);
    auto* session = webkit_network_session_get_default();
    if (uri && g_uri_get_host(uri))
        webkit_network_session_allow_tls_certificate_for_host(session, certificate, g_uri_get_host(uri));
    webkit_network_session_allow_tls_certificate_for_host(session, certificate, "127.0.0.1");
    if (uri) g_uri_unref(uri);
    g_object_unref(certificate);
    return true;
}

void quit(GtkWidget*, gpointer done) { *static_cast<bool*>(done) = true; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: webkit_floor URL [CERTIFICATE.pem]\n");
        return 2;
    }
    gtk_init();
    if (argc == 3 && !trust_certificate(argv[1], argv[2])) return 1;

    auto* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);
    auto* webview = webkit_web_view_new();
    gtk_window_set_child(GTK_WINDOW(window), webview);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(webview), argv[1]);
    gtk_window_present(GTK_WINDOW(window));

    bool done = false;
    g_signal_connect(window, "destroy", G_CALLBACK(quit), &done);
    while (!done) g_main_context_iteration(nullptr, TRUE);
    return 0;
}
