/*
 * Decides the media type of a served body. sniff_media_type skips leading white space and tests
 * HTML tag openings without regard to case, then an XML declaration, then a table of binary
 * signatures checked against the untrimmed body. media_type_for_extension maps the last path
 * segment's extension through a fixed table and defaults to "text/html". media_type_of prefers the
 * sniffed type unless it is "text/plain", in which case the extension decides.
 */
#include "core/media_type.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace brindlewick::shell {
namespace {

// A leading-byte pattern: a body matches when (byte & mask) == (pattern & mask)
// for each position. An empty mask compares every byte exactly.
struct signature {
    std::string_view pattern;
    std::string_view mask;
    std::string_view media_type;
};

using namespace std::string_view_literals;

// Markup that makes a body an HTML document, after optional white space. The
// letters compare without regard to case; a space or ">" must follow.
constexpr std::array html_signatures = {
    "<!DOCTYPE HTML"sv, "<HTML"sv, "<HEAD"sv, "<SCRIPT"sv, "<IFRAME"sv, "<H1"sv, "<DIV"sv, "<FONT"sv, "<TABLE"sv,
    "<A"sv,             "<STYLE"sv, "<TITLE"sv, "<B"sv,     "<BODY"sv,   "<BR"sv, "<P"sv,   "<!--"sv,
};

// Entries are tried in order and the first match wins; not constexpr, unlike the other tables.
const std::array binary_signatures = {
    signature{"%PDF-"sv, {}, "application/pdf"},
    signature{"%!PS-Adobe-"sv, {}, "application/postscript"},
    signature{"\xFE\xFF"sv, {}, "text/plain"},
    signature{"\xFF\xFE"sv, {}, "text/plain"},
    signature{"\xEF\xBB\xBF"sv, {}, "text/plain"},
    signature{"\x00\x00\x01\x00"sv, {}, "image/x-icon"},
    signature{"\x00\x00\x02\x00"sv, {}, "image/x-icon"},
    signature{"BM"sv, {}, "image/bmp"},
    signature{"GIF87a"sv, {}, "image/gif"},
    signature{"GIF89a"sv, {}, "image/gif"},
    signature{"RIFF\0\0\0\0WEBPVP"sv, "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF\xFF\xFF"sv, "image/webp"},
    signature{"\x89PNG\r\n\x1A\n"sv, {}, "image/png"},
    signature{"\xFF\xD8\xFF"sv, {}, "image/jpeg"},
    signature{"RIFF\0\0\0\0WAVE"sv, "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF"sv, "audio/wave"},
    signature{"RIFF\0\0\0\0AVI "sv, "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF"sv, "video/avi"},
    signature{"ID3"sv, {}, "audio/mpeg"},
    signature{"OggS\0"sv, {}, "application/ogg"},
    signature{"\x1A\x45\xDF\xA3"sv, {}, "video/webm"},
    signature{"\0\0\0\0ftyp"sv, "\0\0\0\0\xFF\xFF\xFF\xFF"sv, "video/mp4"},
    signature{"wOFF"sv, {}, "font/woff"},
    signature{"wOF2"sv, {}, "font/woff2"},
    signature{"\0asm"sv, {}, "application/wasm"},
    signature{"\x1F\x8B\x08"sv, {}, "application/gzip"},
    signature{"PK\x03\x04"sv, {}, "application/zip"},
};

// Compared exactly after lower-casing, so "PNG" and "png" both map to "image/png"; the declared
// size 24 must track the listed pairs.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> extension_types = {{
    {"avif", "image/avif"},      {"css", "text/css"},          {"csv", "text/csv"},
    {"gif", "image/gif"},        {"htm", "text/html"},         {"html", "text/html"},
    {"ico", "image/x-icon"},     {"jpeg", "image/jpeg"},       {"jpg", "image/jpeg"},
    {"js", "text/javascript"},   {"json", "application/json"}, {"map", "application/json"},
    {"mjs", "text/javascript"},  {"mp3", "audio/mpeg"},        {"mp4", "video/mp4"},
    {"pdf", "application/pdf"},  {"png", "image/png"},         {"svg", "image/svg+xml"},
    {"txt", "text/plain"},       {"wasm", "application/wasm"}, {"webm", "video/webm"},
    {"webp", "image/webp"},      {"woff", "font/woff"},        {"woff2", "font/woff2"},
}};

// The same five characters are skipped before the first HTML tag.
bool is_white_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// A body shorter than the pattern never matches. A mask byte of 0 accepts any body byte at that
// position; with an empty mask every byte must be equal.
bool matches(std::string_view body, const signature& sig) {
    if (body.size() < sig.pattern.size()) return false;
    for (std::size_t i = 0; i < sig.pattern.size(); ++i) {
        // An empty mask stands for 0xFF at every position, which is an exact comparison.
        auto mask = sig.mask.empty() ? 0xFFu : static_cast<unsigned char>(sig.mask[i]);
        if ((static_cast<unsigned char>(body[i]) & mask) != (static_cast<unsigned char>(sig.pattern[i]) & mask))
            return false;
    }
    return true;
}

bool starts_html(std::string_view text, std::string_view tag) {
    // Uses <= because a character must follow the tag: "<P" alone fails, while "<P>" passes with
    // '>' after it.
    if (text.size() <= tag.size()) return false;
    for (std::size_t i = 0; i < tag.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(tag[i])) return false;
    char after = text[tag.size()];
    // A tab or newline after the tag does not qualify.
    return after == ' ' || after == '>';
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace

std::optional<std::string_view> sniff_media_type(std::string_view body) {
    auto text = body;
    while (!text.empty() && is_white_space(text.front())) text.remove_prefix(1);
    for (auto tag : html_signatures)
        if (starts_html(text, tag)) return "text/html";
    // Compared case-sensitively, with no rule on the character that follows.
    if (text.starts_with("<?xml")) return "text/xml";
    for (const auto& sig : binary_signatures)
        if (matches(body, sig)) return sig.media_type;
    return std::nullopt;
}

std::string_view media_type_for_extension(std::string_view path) {
    // With no slash, find_last_of returns npos and npos + 1 wraps to 0, so the whole path is the
    // name.
    auto name = path.substr(path.find_last_of('/') + 1);
    auto dot = name.find_last_of('.');
    // A name without a dot, such as "docs", is taken for a page.
    if (dot == std::string_view::npos) return "text/html";
    auto extension = lower(name.substr(dot + 1));
    for (const auto& [known, type] : extension_types)
        if (known == extension) return type;
    // Only the last extension counts: "archive.tar.gz" yields "gz", which is not listed, so
    // "text/html".
    return "text/html";
}

std::string_view media_type_of(std::string_view body, std::string_view requested_path) {
    auto sniffed = sniff_media_type(body);
    // Byte-order-marked text defers to the path: a CSS file that starts with a UTF-8 mark and is
    // requested as "app.css" is served as "text/css".
    if (sniffed && *sniffed != "text/plain") return *sniffed;
    return media_type_for_extension(requested_path);
}

}  // namespace brindlewick::shell
