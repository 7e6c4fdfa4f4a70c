#pragma once
// Turns the local content folder into the C++ source of the embedded content
// table: every file Brotli-compressed under its absolute key, and for every
// HTML page the hash sources that admit its inline scripts. Build-time only;
// failures are exceptions that end the generator with a message.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace brindlewick::tools {

// Where the pages name the service's origin; replaced while reading.
inline constexpr std::string_view origin_placeholder = "@BRINDLEWICK_SERVICE_ORIGIN@";

struct content_file {
    std::string key;    // "/" + the path inside the folder, "/" as separator
    std::string bytes;  // the file as it will be served
};

// Throws unless `origin` is "https://host" or "https://host:port" with a
// plain DNS host: it is written into a script's string literal.
void check_service_origin(std::string_view origin);

// Every regular file below `folder`, sorted by key, with the placeholder
// replaced by `origin`.
std::vector<content_file> read_content_folder(const std::filesystem::path& folder, std::string_view origin);

// The text of every inline script element (one without a "src" attribute):
// exactly the characters between its start tag and its end tag. Scripts
// inside comments are not scripts.
std::vector<std::string> inline_scripts(std::string_view html);

// "'sha256-" + Base64(SHA-256(script)) + "'".
std::string script_hash_source(std::string_view script);

// For each HTML page ("*.html"), the hash sources of its inline scripts.
std::map<std::string, std::vector<std::string>> script_hashes(const std::vector<content_file>& files);

std::string brotli_compress(std::string_view bytes);

// The C++ source that defines brindlewick::embedded::local_content().
std::string content_source(const std::vector<content_file>& files,
                           const std::map<std::string, std::vector<std::string>>& hashes);

}  // namespace brindlewick::tools
