/*
 * Converts page calls between their wire forms and bridge_request. decode_scheme_request checks an
 * "ipc" request item by item and stops at the first defect, whose text becomes the body of
 * defect_response. decode_fallback_message reads the same fields from one JSON message. Answers go
 * back through answer_response or preflight_response on the scheme, or as scripts on the fallback
 * channel. Page-bound text passes through valid_utf8 or json_text, so malformed UTF-8 in a request
 * comes back as U+FFFD rather than raw bytes.
 */
#include "core/bridge_protocol.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cctype>

namespace brindlewick::shell {
namespace {

bool same_name(std::string_view a, std::string_view b) {
    // The lengths must match before the byte-wise std::tolower comparison, so "content-type"
    // equals "Content-Type" but a prefix never matches.
    return a.size() == b.size() && std::ranges::equal(a, b, [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Length of the valid UTF-8 sequence at the start of text, or 0.
std::size_t utf8_sequence(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Precondition: text is non-empty, since the lead byte is read unconditionally; valid_utf8
    // calls this only inside its non-empty loop.
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // The second byte's range narrows for some leads. 0xE0 needs at least 0xA0 and 0xF0 at least
    // 0x90, which rejects overlong forms. 0xED stays at or below 0x9F, which excludes surrogates,
    // and 0xF4 at or below 0x8F, which stays within U+10FFFF. For example, E0 80 80 gives 0.
    unsigned char low = 0x80, high = 0xBF;
    if (lead < 0x80) return 1;
    // Leads 0xC0 and 0xC1 fall to the else branch and give 0, as do 0xF5 and above and lone
    // continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

std::string valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        // An invalid byte becomes one U+FFFD and only that byte is skipped: "a\xFFb" becomes a,
        // U+FFFD, b.
        if (const auto length = utf8_sequence(text)) {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
        } else {
            out.append("\xEF\xBF\xBD");
            text.remove_prefix(1);
        }
    }
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

result<std::uint32_t> callback_id(const header_list& headers, std::string_view name) {
    const auto value = find_header(headers, name);
    if (!value) return fail(fmt::format("the request has no {} header", name));
    std::uint32_t id = 0;
    const auto text = trim(*value);
    // from_chars rejects a sign and any value above 4294967295. Requiring the parse to end at the
    // text's end makes "12x" a defect, while " 7 " is trimmed and gives 7.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        return fail(fmt::format("the {} header \"{}\" is not an unsigned 32-bit number", name, valid_utf8(text)));
    return id;
}

// The path of an "ipc" URL, without the query and fragment.
result<std::string_view> url_path(std::string_view url) {
    constexpr std::string_view prefix = "ipc://";
    if (url.size() < prefix.size() || !same_name(url.substr(0, prefix.size()), prefix))
        return fail("the request is not on the ipc scheme");
    auto rest = url.substr(prefix.size());
    rest = rest.substr(0, rest.find_first_of("?#"));
    const auto slash = rest.find('/');
    return slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
}

result<call_payload> decode_body(const scheme_request& request) {
    const auto content_type = find_header(request.headers, "Content-Type");
    if (!content_type) return call_payload(request.body);
    // Parameters after ';' are dropped, so "application/json; charset=utf-8" is read as JSON.
    const auto essence = trim(content_type->substr(0, content_type->find(';')));
    if (same_name(essence, "application/octet-stream")) return call_payload(request.body);
    if (!same_name(essence, "application/json"))
        return fail(fmt::format("unsupported content type \"{}\": expected application/json or application/octet-stream",
                                valid_utf8(*content_type)));
    // An empty JSON body stands for an empty object. With exceptions off, a body that does not
    // parse yields a discarded value instead of throwing.
    if (request.body.empty()) return call_payload(nlohmann::json::object());
    auto parsed = nlohmann::json::parse(request.body.begin(), request.body.end(), nullptr, false);
    if (parsed.is_discarded()) return fail("the request's JSON body does not parse");
    return call_payload(std::move(parsed));
}

void add_cors(scheme_response& response, std::string_view allowed_origin) {
    if (allowed_origin.empty()) return;
    response.headers.emplace_back("Access-Control-Allow-Origin", allowed_origin);
    // Expose-Headers lets the page's script read Ipc-Outcome. Vary: Origin keeps caches from
    // reusing an answer across origins.
    response.headers.emplace_back("Access-Control-Expose-Headers", ipc_header::outcome);
    response.headers.emplace_back("Vary", "Origin");
}

}  // namespace

std::optional<std::string_view> find_header(const header_list& headers, std::string_view name) {
    // The first match in list order wins; later values of a repeated header are never seen.
    for (const auto& [key, value] : headers)
        if (same_name(key, name)) return std::string_view(value);
    return std::nullopt;
}

std::string decode_command_name(std::string_view encoded) {
    std::string bytes;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        // Only '%' followed by two hex digits is decoded; "%zz" or a trailing "%4" is copied
        // literally. For example, "plugin%3Aapp" gives "plugin:app".
        if (encoded[i] == '%' && i + 2 < encoded.size() && hex_value(encoded[i + 1]) >= 0 &&
            hex_value(encoded[i + 2]) >= 0) {
            bytes += static_cast<char>(hex_value(encoded[i + 1]) * 16 + hex_value(encoded[i + 2]));
            i += 2;
        } else {
            bytes += encoded[i];
        }
    }
    return valid_utf8(bytes);
}

std::string json_text(const nlohmann::json& value) {
    // Compact output with non-ASCII kept as UTF-8; the replace handler writes U+FFFD for invalid
    // UTF-8 instead of throwing.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool is_preflight(const scheme_request& request) { return request.method == "OPTIONS"; }

result<bridge_request> decode_scheme_request(const scheme_request& request) {
    // Checks run in a fixed order (method, URL, command, both ids, invoke key, Origin, body), and
    // only the first failure is reported.
    if (request.method != "POST")
        return fail(fmt::format("calls are made with POST, not {}", valid_utf8(request.method)));
    auto path = url_path(request.url);
    if (!path) return std::move(path).take_error();
    bridge_request call;
    // The leading slash is dropped before decoding; an empty path stays empty and fails the next
    // check.
    call.command = decode_command_name(path->empty() ? path.value() : path->substr(1));
    if (call.command.empty()) return fail("the request names no command");
    auto callback = callback_id(request.headers, ipc_header::callback);
    if (!callback) return std::move(callback).take_error();
    auto error = callback_id(request.headers, ipc_header::error);
    if (!error) return std::move(error).take_error();
    const auto key = find_header(request.headers, ipc_header::invoke_key);
    if (!key) return fail(fmt::format("the request has no {} header", ipc_header::invoke_key));
    const auto origin = find_header(request.headers, "Origin");
    if (!origin) return fail("the request has no Origin header");
    auto payload = decode_body(request);
    if (!payload) return std::move(payload).take_error();
    call.callback = callback.value();
    call.error = error.value();
    call.invoke_key = std::string(*key);
    call.page_address = std::string(*origin);
    call.payload = std::move(payload.value());
    call.headers = request.headers;
    return call;
}

scheme_response preflight_response(const scheme_request& request, std::string_view allowed_origin) {
    // Without an allowed origin the 204 carries no CORS headers, so the browser refuses the call
    // that would follow.
    scheme_response response{204, "text/plain", {}, {}};
    if (allowed_origin.empty()) return response;
    add_cors(response, allowed_origin);
    response.headers.emplace_back("Access-Control-Allow-Methods", "POST");
    // The page may add headers of its own to a call; it asks for them here.
    if (const auto asked = find_header(request.headers, "Access-Control-Request-Headers"))
        response.headers.emplace_back("Access-Control-Allow-Headers", *asked);
    response.headers.emplace_back("Access-Control-Max-Age", "600");
    return response;
}

scheme_response defect_response(std::string_view text, std::string_view allowed_origin) {
    scheme_response response{400, "text/plain; charset=utf-8", {{std::string(ipc_header::outcome), "error"}},
                             valid_utf8(text)};
    add_cors(response, allowed_origin);
    return response;
}

scheme_response answer_response(bool success, const nlohmann::json& value, std::string_view allowed_origin) {
    // A command's rejection still answers 200; only Ipc-Outcome tells "ok" from "error".
    scheme_response response{200, "application/json",
                             {{std::string(ipc_header::outcome), success ? "ok" : "error"}}, json_text(value)};
    add_cors(response, allowed_origin);
    return response;
}

result<bridge_request> decode_fallback_message(std::string_view text, std::string page_address) {
    auto message = nlohmann::json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return fail("the ipc message is not a JSON object");
    const auto text_member = [&](const char* name) -> const nlohmann::json* {
        const auto found = message.find(name);
        return found != message.end() && found->is_string() ? &*found : nullptr;
    };
    const auto id_member = [&](const char* name) -> std::optional<std::uint32_t> {
        const auto found = message.find(name);
        // Only a non-negative integer up to UINT32_MAX counts as an id. Negatives, floats and
        // strings such as "5" give nothing, and 4294967296 is refused rather than wrapped.
        if (found == message.end() || !found->is_number_unsigned() || found->get<std::uint64_t>() > UINT32_MAX)
            return std::nullopt;
        return static_cast<std::uint32_t>(found->get<std::uint64_t>());
    };
    const auto* command = text_member("cmd");
    const auto* key = text_member("invokeKey");
    const auto callback = id_member("callback");
    const auto error = id_member("error");
    // Unlike the scheme path, "cmd" is taken as given, with no percent-decoding; an empty one
    // counts as missing.
    if (!command || command->get_ref<const std::string&>().empty())
        return fail("the ipc message has no command name (\"cmd\")");
    if (!callback || !error) return fail("the ipc message has no valid \"callback\" and \"error\" ids");
    if (!key) return fail("the ipc message has no invoke key");
    bridge_request call;
    call.command = command->get<std::string>();
    call.callback = *callback;
    call.error = *error;
    call.invoke_key = key->get<std::string>();
    call.page_address = std::move(page_address);
    const auto payload = message.find("payload");
    // A missing payload becomes an empty object. Here the payload is always JSON, and headers stay
    // empty.
    call.payload = payload == message.end() ? nlohmann::json::object() : *payload;
    return call;
}

std::string fallback_answer_script(std::uint32_t callback, const nlohmann::json& value) {
    return fmt::format("window.__HOST_INTERNALS__.runCallback({}, {});", callback, json_text(value));
}

std::string console_error_script(std::string_view text) {
    // Wrapping the text as a JSON string escapes its quotes and newlines before it enters the
    // script.
    return fmt::format("console.error({});", json_text(nlohmann::json(valid_utf8(text))));
}

}  // namespace brindlewick::shell
