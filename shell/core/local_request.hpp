#pragma once
// Answers the requests that web views make for the application's own origin
// from the embedded local content. Plain values in and out: the backend only
// carries them between the web view and a worker thread.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "brindlewick/shell/local_content.hpp"
#include "core/os_entropy.hpp"
#include "core/page_policy.hpp"

namespace brindlewick::shell {

struct local_response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // in the order sent
    std::string body;
};

// Everything serving needs. Immutable once built, so any number of threads
// may serve from one instance without a lock.
struct local_site {
    local_content content;
    std::optional<std::string> content_security_policy;
    nonce_source draw_nonce = os_random_u64;
};

// `request_url` is the full URL of the request; `webview_url` is the URL the
// requesting web view was created with, whose origin the response allows.
// Never fails outward: a request that cannot be answered gets status 500.
local_response serve_local_request(const local_site& site, std::string_view request_url,
                                   std::string_view webview_url);

// The path that a request URL names inside the local content: "index.html"
// for the origin itself, otherwise the decoded path without its leading "/".
std::string requested_local_path(std::string_view request_url);

}  // namespace brindlewick::shell
