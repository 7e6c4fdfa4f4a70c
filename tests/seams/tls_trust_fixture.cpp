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

void trust_extra_certificates(WebKitNetworkSession* session) {
    const auto pem = test_fixture::certificate_pem();
    GError* raw_error = nullptr;
    auto certificate = g_object_ptr<GTlsCertificate>::adopt(g_tls_certificate_new_from_pem(
        reinterpret_cast<const char*>(pem.data()), static_cast<gssize>(pem.size()), &raw_error));
    if (!certificate) {
        g_error_ptr error(raw_error);
        g_error("the fixture certificate does not load: %s", error ? error->message : "unknown error");
    }
    for (const char* host : {"localhost", "127.0.0.1"})
        webkit_network_session_allow_tls_certificate_for_host(session, certificate.get(), host);
}

}  // namespace brindlewick::shell::gtk
