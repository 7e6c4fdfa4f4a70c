#pragma once
// The wire form of page calls: requests on the "ipc" scheme, messages over
// the fallback channel, and the answers to both.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "brindlewick/shell/bridge.hpp"
#include "brindlewick/shell/result.hpp"

namespace brindlewick::shell {

inline constexpr std::string_view ipc_scheme = "ipc";

// Header names, compared without regard to case as HTTP does.
namespace ipc_header {
inline constexpr std::string_view callback = "Ipc-Callback";
inline constexpr std::string_view error = "Ipc-Error";
inline constexpr std::string_view invoke_key = "Ipc-Invoke-Key";
inline constexpr std::string_view outcome = "Ipc-Outcome";
}  // namespace ipc_header

using header_list = std::vector<std::pair<std::string, std::string>>;

// One request on the "ipc" scheme, as the web view hands it over.
struct scheme_request {
    std::string method;
    std::string url;
    header_list headers;
    raw_bytes body;
};

// A call as the host receives it, from either transport.
struct bridge_request {
    std::string command;
    std::uint32_t callback = 0;
    std::uint32_t error = 0;
    call_payload payload;
    header_list headers;
    std::string page_address;
    std::string invoke_key;
};

// An answer on the "ipc" scheme.
struct scheme_response {
    int status = 200;
    std::string content_type;
    header_list headers;
    std::string body;
};

// The header's value, or nothing; names compare without regard to case.
std::optional<std::string_view> find_header(const header_list& headers, std::string_view name);

// Decodes a call request. A defect (a missing or malformed item, another
// method, an unsupported content type, a JSON body that does not parse) is
// the plain-text description that the page receives.
result<bridge_request> decode_scheme_request(const scheme_request& request);

// Whether the request is a CORS preflight, answered without a call.
bool is_preflight(const scheme_request& request);

// Answers. `allowed_origin` is the caller's origin when the page may read
// the answer, and empty when it may not.
scheme_response preflight_response(const scheme_request& request, std::string_view allowed_origin);
scheme_response defect_response(std::string_view text, std::string_view allowed_origin);
scheme_response answer_response(bool success, const nlohmann::json& value, std::string_view allowed_origin);

// Decodes one fallback message. The page address is the one the platform
// attributes the message to. A defect is reported to the page's console.
result<bridge_request> decode_fallback_message(std::string_view text, std::string page_address);

// The script that delivers an answer over the fallback channel.
std::string fallback_answer_script(std::uint32_t callback, const nlohmann::json& value);
std::string console_error_script(std::string_view text);

// Percent-decoding of the command name; invalid UTF-8 becomes U+FFFD.
std::string decode_command_name(std::string_view encoded);

// The JSON text of a value; invalid UTF-8 in strings becomes U+FFFD.
std::string json_text(const nlohmann::json& value);

}  // namespace brindlewick::shell
