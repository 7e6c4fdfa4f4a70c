#include "core/url_scope.hpp"

#include <fnmatch.h>

namespace brindlewick::shell {
namespace {

bool entry_matches(const url_scope_entry& entry, const std::string& url, const std::optional<std::string>& app) {
    if (entry.app != app) return false;
    // No FNM_PATHNAME: "*" runs across "/" as well.
    return fnmatch(entry.url.c_str(), url.c_str(), 0) == 0;
}

bool any_matches(const std::vector<url_scope_entry>& entries, const std::string& url,
                 const std::optional<std::string>& app) {
    for (const auto& entry : entries)
        if (entry_matches(entry, url, app)) return true;
    return false;
}

}  // namespace

bool url_scope_admits(const url_scope& scope, std::string_view url, const std::optional<std::string>& app) {
    const std::string text(url);
    // A URL with a NUL byte would be cut short by the C matcher.
    if (text.find('\0') != std::string::npos) return false;
    return any_matches(scope.allow, text, app) && !any_matches(scope.deny, text, app);
}

}  // namespace brindlewick::shell
