// Test seam: the end-to-end build trusts its fixture service's own test
// certificate for the fixture's host names, and nothing else beyond the
// system's store. The production program never links this file.

#include <cstdint>
#include <span>
#include <string>

#include "gtk/gobject_ptr.hpp"
#include "gtk/gtk_tls_trust.hpp"

namespace brindlewick::test_fixture {
std::span<const std::uint8_t> certificate_pem();
}

namespace brindlewick::shell::gtk {
namespace {

constexpr unsigned renewal_interval_ms = 500;

struct fixture_trust {
    g_object_ptr<WebKitNetworkSession> session;
    g_object_ptr<GTlsCertificate> certificate;
};

void allow(const fixture_trust& trust) {
    for (const char* host : {"localhost", "127.0.0.1"})
        webkit_network_session_allow_tls_certificate_for_host(trust.session.get(), trust.certificate.get(), host);
}

gboolean renew(gpointer data) {
    allow(*static_cast<const fixture_trust*>(data));
    return G_SOURCE_CONTINUE;
}

}  // namespace

void trust_extra_certificates(WebKitNetworkSession* session) {
    const auto pem = test_fixture::certificate_pem();
    GError* raw_error = nullptr;
    auto certificate = g_object_ptr<GTlsCertificate>::adopt(g_tls_certificate_new_from_pem(
        reinterpret_cast<const char*>(pem.data()), static_cast<gssize>(pem.size()), &raw_error));
    if (!certificate) {
        g_error_ptr error(raw_error);
        g_error("the fixture certificate does not load: %s", error ? error->message : "unknown error");
    }
    auto* trust = new fixture_trust{g_object_ptr<WebKitNetworkSession>::retain(session), std::move(certificate)};
    allow(*trust);
    // WebKit keeps the certificates allowed for a session in its network
    // process only: a network process started after the first one ended (the
    // tests kill it) knows none of them. Allowing them again and again keeps
    // the fixture trusted as lastingly as the production program's system
    // store is.
    g_timeout_add_full(G_PRIORITY_DEFAULT_IDLE, renewal_interval_ms, renew, trust,
                       [](gpointer data) { delete static_cast<fixture_trust*>(data); });
}

}  // namespace brindlewick::shell::gtk
