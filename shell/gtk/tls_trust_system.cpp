/*
 * Adds nothing: the session keeps trusting the system's store alone.
 */
#include "gtk/gtk_tls_trust.hpp"

namespace brindlewick::shell::gtk {

void trust_extra_certificates(WebKitNetworkSession*) {}

}  // namespace brindlewick::shell::gtk
