/*
 * Turns a request URL for the application's own origin into a response built from the embedded,
 * compressed local content. The path is cut from the URL, percent-decoded and looked up through a
 * chain of fallback keys, decompressing the entry found. When a content security policy is
 * configured, a found HTML page is rewritten by process_page, which also yields the policy header.
 * Every response carries an Access-Control-Allow-Origin taken from the web view's URL. Any
 * failure, including a thrown exception, becomes a logged 500 plain-text response.
 */
#include "core/local_request.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <exception>

#include "brindlewick/shell/log.hpp"
#include "core/app_origin.hpp"
#include "core/brotli_decode.hpp"
#include "core/media_type.hpp"
#include "core/text_decoding.hpp"
#include "core/url.hpp"

namespace brindlewick::shell {
namespace {

constexpr std::string_view log_target = "brindlewick::local_content";

struct found_asset {
    std::string key;
    std::string bytes;
};

// Table keys begin with "/", so "app.js" and "/app.js" both become "/app.js".
std::string key_of(std::string_view candidate) {
    return candidate.starts_with('/') ? std::string(candidate) : "/" + std::string(candidate);
}

// Decompresses afresh on every lookup: the content is never kept in
// decompressed form. An entry that does not decompress counts as absent.
std::optional<found_asset> lookup(const local_content& content, std::string key) {
    // A linear scan over the table; when keys repeat, the first equal entry wins.
    auto entry = std::find_if(content.table.begin(), content.table.end(),
                              [&](const content_entry& e) { return e.key == key; });
    if (entry == content.table.end()) return std::nullopt;
    auto bytes = brotli_decompress(entry->compressed);
    if (!bytes) return std::nullopt;
    return found_asset{std::move(key), std::move(*bytes)};
}

std::string fallback_message(std::size_t candidate, const std::string& path) {
    switch (candidate) {
        case 1: return fmt::format("Asset `{}` not found; fallback to {}.html", path, path);
        case 2: return fmt::format("Asset `{}` not found; fallback to {}/index.html", path, path);
        default: return fmt::format("Asset `{}` not found; fallback to index.html", path);
    }
}

// Tries the path itself, then as a page, then as a folder with an index
// page, and finally the root index page; says so at each fallback.
std::optional<found_asset> find_asset(const local_content& content, const std::string& path) {
    // For path "docs" the keys tried are "/docs", "/docs.html", "/docs/index.html" and
    // "/index.html", so a path that misses everywhere gets the root page when one exists.
    const std::array<std::string, 4> candidates = {path, path + ".html", path + "/index.html", "index.html"};
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // Formatted only when someone listens: requests are frequent, loggers rare.
        if (i > 0 && log::enabled(log::level::debug))
            log::emit(log::level::debug, log_target, fallback_message(i, path));
        if (auto found = lookup(content, key_of(candidates[i]))) return found;
    }
    return std::nullopt;
}

// An address that does not parse as an absolute URL allows only the literal origin "null".
std::string allowed_origin(std::string_view webview_url) {
    auto url = parse_absolute_url(webview_url);
    return url ? origin_of(url.value()) : "null";
}

local_response failure_response(std::string allowed, std::string text) {
    log::emit(log::level::error, log_target, text);
    return {500, {{"Access-Control-Allow-Origin", std::move(allowed)}, {"Content-Type", "text/plain"}},
            std::move(text)};
}

local_response serve(const local_site& site, std::string_view request_url, const std::string& allowed) {
    auto path = requested_local_path(request_url);
    auto asset = find_asset(site.content, path);
    // Reached only when not even the root index page is present or decompresses.
    if (!asset) return failure_response(allowed, "asset not found: " + path);

    std::string body = std::move(asset->bytes);
    std::optional<std::string> policy;
    // The test uses the key actually found, so a request for "docs" answered by "/docs.html" is
    // still processed as a page.
    if (asset->key.ends_with(".html") && site.content_security_policy) {
        auto own = site.content.page_additions.find(asset->key);
        // An empty span stands for a page with no additions of its own.
        std::span<const policy_addition> own_additions;
        if (own != site.content.page_additions.end()) own_additions = own->second;
        auto page = process_page(to_valid_utf8(body), *site.content_security_policy,
                                 site.content.global_additions, own_additions, site.draw_nonce);
        // A page that fails processing is never served unprocessed; the error text becomes the 500
        // body.
        if (!page) return failure_response(allowed, page.error());
        body = std::move(page->body);
        policy = std::move(page->policy);
    }

    local_response response;
    response.headers.emplace_back("Access-Control-Allow-Origin", allowed);
    // Sniffing sees the processed body; only when it is inconclusive does the requested path's
    // extension decide, not the found key's, so "docs" served from "/docs.html" relies on sniffing
    // or on the extensionless default "text/html".
    response.headers.emplace_back("Content-Type", std::string(media_type_of(body, path)));
    if (policy) response.headers.emplace_back("Content-Security-Policy", std::move(*policy));
    response.body = std::move(body);
    return response;
}

}  // namespace

std::string requested_local_path(std::string_view request_url) {
    // Query and fragment are cut before decoding, so an encoded "%3F" stays part of the path.
    auto url = request_url.substr(0, request_url.find_first_of("?#"));
    std::string_view raw;
    // A URL outside the application's origin leaves `raw` empty and therefore maps to
    // "index.html".
    if (url.starts_with(app_origin_prefix)) raw = url.substr(app_origin_prefix.size());
    // Only one trailing slash is removed: "docs/" becomes "docs".
    if (raw.ends_with('/')) raw.remove_suffix(1);
    auto path = to_valid_utf8(percent_decode(raw));
    if (path.empty()) return "index.html";
    // Only one leading slash is dropped, matching the form that key_of adds back.
    if (path.front() == '/') path.erase(0, 1);
    return path;
}

local_response serve_local_request(const local_site& site, std::string_view request_url,
                                   std::string_view webview_url) {
    // Set before the try so the catch can still answer with the origin if it was already worked
    // out; if allowed_origin itself throws, the response allows "null".
    std::string allowed = "null";
    try {
        allowed = allowed_origin(webview_url);
        return serve(site, request_url, allowed);
    } catch (const std::exception& error) {
        // Out of memory or a library failure: still answer, never leave the
        // web view waiting.
        return failure_response(allowed, error.what());
    }
}

}  // namespace brindlewick::shell
