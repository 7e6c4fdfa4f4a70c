#pragma once
// Fitting a locally served HTML page and its security policy together: each
// nonce token in the page becomes a fresh nonce, and the policy's script-src
// and style-src admit exactly those nonces and the page's build-time hashes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "brindlewick/shell/local_content.hpp"
#include "brindlewick/shell/result.hpp"

namespace brindlewick::shell {

// Directives in the order in which they appear; each with its sources.
using directive_map = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Splits a policy at ";", trims each piece and splits it at spaces. Empty
// pieces are skipped; of two directives with one name the first counts, as
// in the browser.
directive_map parse_directives(std::string_view policy);

// "name source source; name; ..."
std::string serialize_directives(const directive_map& directives);

// Where nonces come from: a fresh random number for every call.
using nonce_source = result<std::uint64_t> (*)();

struct processed_page {
    std::string body;
    std::string policy;  // the Content-Security-Policy header value
};

// `page` is the page's text (valid UTF-8); `global` and `own` are the policy
// additions that apply to every page and to this one. Fails only when no
// nonce can be drawn.
result<processed_page> process_page(std::string page, std::string_view policy,
                                    std::span<const policy_addition> global, std::span<const policy_addition> own,
                                    nonce_source draw_nonce);

}  // namespace brindlewick::shell
