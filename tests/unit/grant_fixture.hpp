/*
 * Reads the capability template from the source tree and replaces every occurrence of the
 * service-origin placeholder with the given origin. The resulting text is then resolved into an
 * access_grant. service_grant builds that grant once, on its first call, and returns the same
 * static object afterwards.
 */
#pragma once
// The real capability document as a build for https://service.test/ sees it.

#include <fstream>
#include <sstream>
#include <string>

#include "core/capability.hpp"

namespace brindlewick::shell::testing {

inline std::string capability_text(const std::string& service_origin = "https://service.test") {
    std::ifstream in(BRINDLEWICK_SOURCE_DIR "/config/capability.json.in");
    std::stringstream buffer;
    buffer << in.rdbuf();
    auto text = buffer.str();
    const std::string placeholder = "@BRINDLEWICK_SERVICE_ORIGIN@";
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder))
        text.replace(at, placeholder.size(), service_origin);
    return text;
}

inline const access_grant& service_grant() {
    static const access_grant grant = resolve_access_grant(capability_text());
    return grant;
}

}  // namespace brindlewick::shell::testing
