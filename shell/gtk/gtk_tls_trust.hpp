#pragma once
// Which certificates the web view trusts beside the system's store. The
// production program trusts only the system's store; test builds link a
// variant that adds their fixture's own test certificate.

#include <webkit/webkit.h>

namespace brindlewick::shell::gtk {

void trust_extra_certificates(WebKitNetworkSession* session);

}  // namespace brindlewick::shell::gtk
